// Writes PHILTRONE's game data file and its font's project file into a folder:
//   philtrone_datagen <folder> <TrueType face>
// Each file is written whole or not at all (a temporary file beside it, then renamed).
#include <unistd.h>
#include <cstdio>
#include <exception>
#include <string>

#include "gamedata/philtrone/philtrone_data.h"

namespace {

bool WriteWhole(const std::string& path, const void* data, size_t size) {
  const std::string temporary = path + ".tmp";
  FILE* f = std::fopen(temporary.c_str(), "wb");
  if (!f) {
    std::perror(temporary.c_str());
    return false;
  }
  const bool written =
      std::fwrite(data, 1, size, f) == size && std::fflush(f) == 0 && fsync(fileno(f)) == 0;
  if (std::fclose(f) != 0 || !written || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::perror(path.c_str());
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: philtrone_datagen <output folder> <TrueType face>\n");
    return 2;
  }
  try {
    const gamedata::philtrone::GameFiles files =
        gamedata::philtrone::BuildGameFiles({.facePath = argv[2]});
    const std::string folder = std::string(argv[1]) + "/";
    if (!WriteWhole(folder + "f_main.vx", files.fontProject.data(), files.fontProject.size()) ||
        !WriteWhole(folder + "data.win", files.dataWin.data(), files.dataWin.size()))
      return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "philtrone_datagen: %s\n", e.what());
    return 1;
  }
  return 0;
}
