// Writes seed files for the high-score fuzz target into the directory given: a table of
// ten entries with names of lengths 0 to 9 (every filler length), and one cut short.
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

void U32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += char(v >> (8 * i));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  std::string file = "HISC";
  U32(file, 0);
  for (int i = 0; i < 10; ++i) {
    std::string name(size_t(i), char('a' + i));
    U32(file, uint32_t(name.size()));
    file += name;
    while (name.size() % 4 != 0) {
      file += char(0xF0);
      name += ' ';
    }
    U32(file, uint32_t(1000 - i * 10));
  }
  for (int i = 0; i < 4; ++i) file[4 + i] = char(file.size() >> (8 * i));
  const std::string seeds[] = {file, file.substr(0, 60)};
  int n = 0;
  for (const std::string& s : seeds) {
    std::string path = std::string(argv[1]) + "/seed" + std::to_string(n++);
    if (FILE* f = fopen(path.c_str(), "wb")) {
      fwrite(s.data(), 1, s.size(), f);
      fclose(f);
    }
  }
  return 0;
}
