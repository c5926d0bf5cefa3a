// Writes seed texts for the INI fuzz target into the directory given.
#include <cstdio>
#include <string>

// Each text in the list becomes one file, named by its position from seed0 to seed2, and must hold
// no zero byte because fputs stops there.
int main(int argc, char** argv) {
  if (argc < 2) return 1;
  const char* seeds[] = {
      "[Main]\r\nname = left ; comment\r\nquoted = \"left ; comment\"\r\nsingle='it'\r\n"
      "empty=\r\nmulti\nline=joined\r\ndup=first\r\ndup=second\r\n[main]\r\nx=1\r\n",
      "\xEF\xBB\xBF# options\n[Options]\nfullscreen=1\nscale = 2.5 \n[Audio]\nvolume=\"0.8\"\n"
      "[Options]\nfullscreen=0\n",
      "before=ignored\n[s]\nk='say \"hi\"'\nj=\"it's\"\n[t\nu]\n a\tb = c d\t\n[",
  };
  int i = 0;
  for (const char* s : seeds) {
    std::string path = std::string(argv[1]) + "/seed" + std::to_string(i++);
    // Binary mode keeps the mixed \r\n and \n line ends as written.
    if (FILE* f = fopen(path.c_str(), "wb")) {
      fputs(s, f);
      fclose(f);
    }
  }
  return 0;
}
