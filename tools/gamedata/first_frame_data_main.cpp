// Writes the first-frame scene to the path given: first_frame_data <path>. The file is
// written whole or not at all (a temporary file beside it, then renamed).
#include <cstdio>
#include <string>
#include <unistd.h>

#include "gamedata/first_frame.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: first_frame_data <output path>\n");
    return 2;
  }
  gamedata::GameDataWriter w;
  gamedata::WriteFirstFrameScene(w, {});
  const std::vector<uint8_t> bytes = w.Build();
  const std::string path = argv[1], temporary = path + ".tmp";
  FILE* f = std::fopen(temporary.c_str(), "wb");
  if (!f) {
    std::perror(temporary.c_str());
    return 1;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() &&
                       std::fflush(f) == 0 && fsync(fileno(f)) == 0;
  if (std::fclose(f) != 0 || !written || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::perror(path.c_str());
    std::remove(temporary.c_str());
    return 1;
  }
  return 0;
}
