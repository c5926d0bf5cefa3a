// The uv array of a tile set's texture-page entry on a real texture page.
#include <gtest/gtest.h>

#include <vector>

#include "core/value_array.h"
#include "gfx/quad_drawing.h"
#include "gfx/texture_records.h"
#include "room/layer_builtins_tileset.h"
#include "sprite/sprite_module.h"

namespace {

// Checks the uv array of an entry on a page made from raw pixels. Textures are global, so they are
// freed on both sides of the test.
class TileSetUVs : public ::testing::Test {
 protected:
  void SetUp() override {
    Sprite_RegisterModule();
    GR_Texture_FreeAll();
  }
  void TearDown() override { GR_Texture_FreeAll(); }
};

TEST_F(TileSetUVs, EntryOnAPaddedPage) {
  // 100 x 50 pixels sit on a 128 x 64 device texture.
  const std::vector<uint8_t> px(100 * 50 * 4, 0x40);
  const int32_t page = GR_Texture_CreateFromPixels(100, 50, px.data(), uint32_t(px.size()));
  ASSERT_TRUE(GR_Texture_Exists(page));
  TexturePageEntry e{};
  e.x = 16;
  e.y = 8;
  e.width = 20;
  e.height = 10;
  e.xOffset = 2;
  e.yOffset = 3;
  e.cropWidth = 24;
  e.cropHeight = 12;
  e.originalWidth = 40;
  e.originalHeight = 40;
  e.texturePage = int16_t(page);
  RValue uvs;
  TileSet_ReturnEntryUVs(uvs, &e);
  ASSERT_EQ(uvs.Kind(), uint32_t(KIND_ARRAY));
  ASSERT_EQ(Array_Length(uvs.arr), 8);
  // Edges are divided by the device size, not by 100 x 50, and use the crop size: (16 + 24) / 128
  // and (8 + 12) / 64. Offsets stay in pixels, and the last two are 20 / 40 and 10 / 40.
  const double expected[8] = {16.0 / 128, 8.0 / 64, 40.0 / 128, 20.0 / 64, 2, 3, 0.5, 0.25};
  for (int i = 0; i < 8; ++i) EXPECT_DOUBLE_EQ(Array_Entry(uvs.arr, i)->val, expected[i]) << i;
}

}  // namespace
