// Writes seed files for the font project-file fuzz target into the directory given: both
// layouts of a baked DejaVu Sans font and of a block font.
#include <cstdio>
#include <string>

#include "gamedata/font_baker.h"

namespace {

void Write(const std::string& dir, const std::string& name, const std::string& text) {
  const std::string path = dir + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <corpus directory>\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const gamedata::BakedFont blocks =
      gamedata::BakeBlockFont({{'A', 3, 5, 1, 5}, {'B', 4, 7, 0, 6}, {'~', 6, 1, -1, 6}}, 4);
  Write(dir, "blocks_current.vx", gamedata::FontProjectFile(blocks));
  Write(dir, "blocks_legacy.vx", gamedata::FontProjectFile(blocks, gamedata::FontLayout::kLegacy));
  try {
    const gamedata::BakedFont face = gamedata::BakeTrueTypeFont(
        "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 8, 32, 126);
    Write(dir, "dejavu_current.vx", gamedata::FontProjectFile(face));
    Write(dir, "dejavu_legacy.vx", gamedata::FontProjectFile(face, gamedata::FontLayout::kLegacy));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "no DejaVu seeds: %s\n", e.what());
  }
  return 0;
}
