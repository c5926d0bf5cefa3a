// Writes seed files for the font file fuzz target into the directory given: both layouts
// of a baked DejaVu Sans font's and of a block font's project file, and atlas
// descriptions (behind the byte 1 that marks that kind of input) of a small hand-made
// atlas and of a distance-field atlas of DejaVu Sans.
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

// The first byte of an atlas description input.
const std::string kAtlasKind(1, '\x01');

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
  Write(dir, "small_atlas.json",
        kAtlasKind +
            "{\"atlas\": {\"size\": 8, \"distanceRange\": 2}, \"metrics\": {\"lineHeight\": "
            "1.25}, \"glyphs\": [{\"unicode\": 32, \"advance\": 0.25}, {\"unicode\": 65, "
            "\"advance\": 0.5, \"planeBounds\": {\"left\": 0.1, \"top\": 0.75}, "
            "\"atlasBounds\": {\"left\": 1, \"top\": 12, \"right\": 7, \"bottom\": 2}}]}");
  try {
    const gamedata::BakedFont face =
        gamedata::BakeTrueTypeFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 8, 32, 126);
    Write(dir, "dejavu_current.vx", gamedata::FontProjectFile(face));
    Write(dir, "dejavu_legacy.vx", gamedata::FontProjectFile(face, gamedata::FontLayout::kLegacy));
    const gamedata::MsdfAtlas atlas =
        gamedata::BakeMsdfAtlas("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 16, 4, 32, 126);
    Write(dir, "dejavu_atlas.json", kAtlasKind + gamedata::MsdfAtlasDescription(atlas));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "no DejaVu seeds: %s\n", e.what());
  }
  return 0;
}
