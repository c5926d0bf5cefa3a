// Writes seed texts for the JSON decoding fuzz target into the directory given.
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  const char* seeds[] = {
      "{ \"a\": 1, \"b\": [1, 2.5, \"x\", null, true, {\"c\": {}}], \"d\": "
      "\"@i64@4000000000000001$i64$\" }",
      "[1, [2, [3, [4]]], {\"k\": \"v\"}]",
      "hello",
      "5",
      "{\"nan\": \"nan\", \"inf\": \"infinity\", \"big\": 1e308, \"neg\": -0.0, \"u\": "
      "\"\\u00e9\\n\"}",
  };
  int i = 0;
  for (const char* s : seeds) {
    // Numbers follow the array order, seed0 to seed4, so a second run overwrites the same files.
    std::string path = std::string(argv[1]) + "/seed" + std::to_string(i++);
    // The directory must already exist, because fopen creates none.
    if (FILE* f = fopen(path.c_str(), "wb")) {
      // Writes neither the terminating null nor a newline, so the file holds just the JSON text.
      fputs(s, f);
      fclose(f);
    }
  }
  return 0;
}
