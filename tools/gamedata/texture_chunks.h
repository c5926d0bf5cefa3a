// Writers of the embedded-image chunk (EMBI) and the texture-group chunk (TGIN).
//
//   gamedata::WriteEmbeddedImages(w, {{.name = "pt_shape_disk", .image = MakeRawBlob(...)}});
//   gamedata::WriteTextureGroups(w, {{.name = "Default", .textures = {0, 1}}});
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "gamedata/game_data_writer.h"

namespace gamedata {

struct EmbeddedImageSpec {
  std::string name = {};            // empty: no name (offset 0)
  std::vector<uint8_t> image = {};  // an image blob; empty: no image (offset 0)
};
// The images are stored in the chunk after the table, each 4-byte aligned.
void WriteEmbeddedImages(GameDataWriter& w, const std::vector<EmbeddedImageSpec>& images,
                         uint32_t version = 1);

struct TextureGroupSpec {
  std::string name = {};
  std::vector<uint32_t> textures = {};  // texture-page numbers (positions in TXTR)
  std::vector<uint32_t> sprites = {};
  std::vector<uint32_t> skeletonSprites = {};
  std::vector<uint32_t> fonts = {};
  std::vector<uint32_t> tileSets = {};
};
void WriteTextureGroups(GameDataWriter& w, const std::vector<TextureGroupSpec>& groups,
                        uint32_t version = 1);

}  // namespace gamedata
