// Textured quads in pixels on a 160 x 128 target, point-sampled: where page entries land
// with their offsets, parts clipped to the cropped rectangle, tiles and their draw calls,
// corner ids in both triangles, and the background operations over them.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "assets/background.h"
#include "core/runtime_flags.h"
#include "gfx/draw_target_fixture.h"
#include "gfx/quad_drawing.h"
#include "gfx/texture_records.h"
#include "sprite/sprite_module.h"

namespace {

using kvtest::Rgba;

constexpr int kQuadDrawingW = 160, kH = 128;

// Texel (x, y) of the 32 x 32 page.
uint32_t Texel(int x, int y) {
  return Rgba(uint32_t(x * 8), uint32_t(y * 8), 100, 255);
}

class QuadTest : public kvtest::DrawTargetTest {
 protected:
  void SetUp() override {
    DrawTargetTest::SetUp();
    Sprite_RegisterModule();
    GR_Texture_FreeAll();
    UseCanvas(kQuadDrawingW, kH, true);
    std::vector<uint32_t> texels(32 * 32);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) texels[size_t(y * 32 + x)] = Texel(x, y);
    page = GR_Texture_CreateFromPixels(32, 32, texels.data(), 32 * 32 * 4);
    ASSERT_GE(page, 0);
    // An 8 x 8 rectangle of the page at (4, 4), cropped out of a 16 x 16 image at (4, 2).
    entry = {4, 4, 8, 8, 4, 2, 8, 8, 16, 16, int16_t(page)};
  }
  void TearDown() override {
    GR_VertexBuilder_Flush();
    GR_Texture_FreeAll();
    g_ShaderCornerIds = false;
    DrawTargetTest::TearDown();
  }
  int32_t page = -1;
  TexturePageEntry entry{};
};

TEST_F(QuadTest, EntryOffsetsPlaceTheFirstTexel) {
  ASSERT_TRUE(GR_TPE_Draw(&entry, 0, 0, 100, 100, 1, 1, 0, 0xFFFFFF, 1));
  const auto px = Canvas();
  EXPECT_EQ(At(px, 104, 102), Texel(4, 4));
  EXPECT_EQ(At(px, 111, 109), Texel(11, 11));
  EXPECT_EQ(At(px, 103, 102), 0u);
  EXPECT_EQ(At(px, 104, 101), 0u);
  EXPECT_EQ(At(px, 112, 105), 0u);
  TexturePageEntry orphan = entry;
  orphan.texturePage = int16_t(page + 7);
  EXPECT_FALSE(GR_TPE_Draw(&orphan, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
  EXPECT_FALSE(GR_TPE_Draw(nullptr, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
  EXPECT_FALSE(GR_Texture_Draw(page + 7, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
}

TEST_F(QuadTest, PartsStopAtTheCroppedEdge) {
  // (6, 4) .. (26, 24) of the uncropped image: only its 6 x 6 within the crop is drawn.
  using Draw = bool (*)(const TexturePageEntry*, int x, int y);
  const struct {
    const char* name;
    Draw draw;
  } forms[] = {
      {"part",
       [](const TexturePageEntry* e, int x, int y) {
         return GR_TPE_DrawPart(e, 6, 4, 20, 20, float(x), float(y), 1, 1, 0, 0xFFFFFF, 1);
       }},
      {"general",
       [](const TexturePageEntry* e, int x, int y) {
         return GR_TPE_DrawGeneral(e, 6, 4, 20, 20, float(x), float(y), 1, 1, 0, 0xFFFFFF, 0xFFFFFF,
                                   0xFFFFFF, 0xFFFFFF, 1);
       }},
  };
  for (const auto& f : forms) {
    SCOPED_TRACE(f.name);
    GR_D3D_Clear(0, 1.0f, 0, 1);
    ASSERT_TRUE(f.draw(&entry, 20, 20));
    const auto px = Canvas();
    EXPECT_EQ(At(px, 20, 20), Texel(6, 6));
    EXPECT_EQ(At(px, 25, 25), Texel(11, 11));
    EXPECT_EQ(At(px, 26, 20), 0u);
    EXPECT_EQ(At(px, 20, 26), 0u);
    EXPECT_EQ(At(px, 19, 20), 0u);
  }
  // A part wholly before the cropped rectangle draws nothing and still answers true.
  TexturePageEntry inset = entry;
  inset.xOffset = inset.yOffset = 16;
  GR_D3D_Clear(0, 1.0f, 0, 1);
  EXPECT_TRUE(GR_TPE_DrawPart(&inset, 0, 0, 10, 10, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
  for (uint32_t p : Canvas()) ASSERT_EQ(p, 0u);
}

TEST_F(QuadTest, TiledTextureColumnsEachOneDrawCall) {
  GR_VertexBuilder_Flush();
  const int before = g_BatchStats.drawCallsThisFrame;
  ASSERT_TRUE(
      GR_Texture_DrawTiled(page, 0, 0, 10, 0, 1, 1, true, false, 0, 0, 100, 40, 0xFFFFFF, 1));
  const auto px = Canvas();
  EXPECT_EQ(g_BatchStats.drawCallsThisFrame - before, 4);
  // Columns at -22, 10, 42 and 74; nothing from 106 on.
  EXPECT_EQ(At(px, 0, 5), Texel(22, 5));
  EXPECT_EQ(At(px, 10, 5), Texel(0, 5));
  EXPECT_EQ(At(px, 42, 5), Texel(0, 5));
  EXPECT_EQ(At(px, 105, 5), Texel(31, 5));
  EXPECT_EQ(At(px, 106, 5), 0u);
  EXPECT_EQ(At(px, 10, 32), 0u);
  EXPECT_FALSE(
      GR_Texture_DrawTiled(page, 0, 0, 10, 0, 0.01f, 1, true, false, 0, 0, 100, 40, 0xFFFFFF, 1));
}

TEST_F(QuadTest, TiledEntriesFillTheVisibleRectangleInOneReservation) {
  // Tiles every 16 pixels (the uncropped size) from x -6 and y -11; each draws its 8 x 8
  // crop 4 and 2 pixels into the tile, so columns start at -2, 14, 30 ... and rows at
  // -9, 7, 23 ...
  g_VisibleRect = {0, 0, kQuadDrawingW, kH};
  GR_VertexBuilder_Flush();
  const int before = g_BatchStats.drawCallsThisFrame;
  ASSERT_TRUE(GR_TPE_DrawTiled(&entry, 0, 0, 10, 5, 1, 1, true, true, 0, 0, 0, 0, 0xFFFFFF, 1));
  auto px = Canvas();
  EXPECT_EQ(g_BatchStats.drawCallsThisFrame - before, 1);
  EXPECT_EQ(At(px, 14, 7), Texel(4, 4));
  EXPECT_EQ(At(px, 30, 23), Texel(4, 4));
  EXPECT_EQ(At(px, 158, 119), Texel(4, 4));
  EXPECT_EQ(At(px, 0, 7), Texel(6, 4));  // the column reaching in from the left
  EXPECT_EQ(At(px, 0, 0), 0u);
  EXPECT_EQ(At(px, 13, 7), 0u);
  EXPECT_EQ(At(px, 22, 7), 0u);
  // With a perspective camera the image is drawn once, where a plain draw would put it.
  const bool newer = g_NewerRuntime;
  g_NewerRuntime = true;
  g_QuadDrawingHooks.ActiveCameraIsPerspective = [] { return true; };
  GR_D3D_Clear(0, 1.0f, 0, 1);
  ASSERT_TRUE(GR_TPE_DrawTiled(&entry, 0, 0, 10, 5, 1, 1, true, true, 0, 0, 0, 0, 0xFFFFFF, 1));
  px = Canvas();
  g_QuadDrawingHooks.ActiveCameraIsPerspective = nullptr;
  g_NewerRuntime = newer;
  EXPECT_EQ(At(px, 14, 7), Texel(4, 4));
  EXPECT_EQ(At(px, 30, 23), 0u);
  EXPECT_FALSE(
      GR_TPE_DrawTiled(&entry, 0, 0, 10, 5, 0.00001f, 1, true, true, 0, 0, 0, 0, 0xFFFFFF, 1));
  // Tiles a few thousandths of a pixel wide would take billions to fill the view: none
  // are drawn, at once.
  GR_VertexBuilder_Flush();
  const int beforeTiny = g_BatchStats.drawCallsThisFrame;
  EXPECT_TRUE(
      GR_TPE_DrawTiled(&entry, 0, 0, 10, 5, 0.0002f, 0.0002f, true, true, 0, 0, 0, 0, 0xFFFFFF, 1));
  GR_VertexBuilder_Flush();
  EXPECT_EQ(g_BatchStats.drawCallsThisFrame, beforeTiny);
}

TEST_F(QuadTest, TiledDrawsAtNoNumberOrFarOffStayWithinWholePixels) {
  // Scales and places of a script or a damaged file: never a conversion out of range, and
  // nothing drawn where a tile has no size.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  g_VisibleRect = {0, 0, kQuadDrawingW, kH};
  struct Case {
    float x, y, xscale, yscale;
    bool texture;  // the texture's tiles, else the page entry's
    bool drawn;
  };
  const Case cases[] = {
      {10, 0, nan, 1, true, false},       {10, 0, 1, -inf, true, false},
      {nan, 3e38f, 1, 1, true, true},     {-3e38f, nan, inf, 1e30f, true, true},
      {nan, 5, inf, 1, false, true},      {10, nan, 1, 3e38f, false, true},
      {3e38f, -3e38f, 1, 1, false, true},
  };
  for (const Case& c : cases) {
    const bool drawn = c.texture ? GR_Texture_DrawTiled(page, 0, 0, c.x, c.y, c.xscale, c.yscale,
                                                        true, true, 0, 0, 100, 40, 0xFFFFFF, 1)
                                 : GR_TPE_DrawTiled(&entry, 0, 0, c.x, c.y, c.xscale, c.yscale,
                                                    true, true, 0, 0, 0, 0, 0xFFFFFF, 1);
    EXPECT_EQ(drawn, c.drawn) << c.x << " " << c.y << " " << c.xscale << " " << c.yscale;
  }
  GR_VertexBuilder_Flush();
}

TEST_F(QuadTest, CornerIdsAreTheSameInBothTriangles) {
  // A 128 x 128 part of a plain-colour page: the colour's low red and blue bits carry
  // each corner's id, read at pixels on both sides of the shared diagonal.
  std::vector<uint32_t> grey(32 * 32, Rgba(255, 255, 255, 255));
  const int32_t white = GR_Texture_CreateFromPixels(32, 32, grey.data(), 32 * 32 * 4);
  const TexturePageEntry whole{0, 0, 32, 32, 0, 0, 32, 32, 32, 32, int16_t(white)};
  g_ShaderCornerIds = true;
  ASSERT_TRUE(GR_TPE_DrawPart(&whole, 0, 0, 32, 32, 0, 0, 4, 4, 0, 0x808080, 1));
  const auto px = Canvas();
  auto id = [&](int x, int y) {
    const uint32_t p = At(px, x, y);
    return int(p & 1) | int(p >> 16 & 1) << 1;
  };
  EXPECT_EQ(id(0, 0), 0);
  EXPECT_EQ(id(127, 1), 1);  // TR, first triangle
  EXPECT_EQ(id(126, 0), 1);
  EXPECT_EQ(id(127, 2), 1);  // TR, second triangle
  EXPECT_EQ(id(127, 127), 2);
  EXPECT_EQ(id(0, 126), 3);  // BL, first triangle
  EXPECT_EQ(id(1, 127), 3);  // BL, second triangle
  EXPECT_EQ(At(px, 64, 64) & 0xFEFEFE, 0x808080u);
}

TEST_F(QuadTest, BackgroundsDrawThroughTheirEntryOrTheirTexture) {
  CBackground withEntry;
  withEntry.texturePage = reinterpret_cast<uint8_t*>(&entry);
  ASSERT_TRUE(withEntry.DrawPart(4, 2, 8, 8, 30, 40, 1, 1, 0xFFFFFF, 1));
  CBackground plain;
  plain.textureId = page;
  ASSERT_TRUE(
      plain.DrawTile(0, 0, 4, 4, 70, 40, 1, 1, 0, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1));
  ASSERT_TRUE(plain.DrawTiled(0, 0, 1, 1, false, false, 0, 0, 160, 128, 0xFFFFFF, 1));
  CBackground none;
  EXPECT_FALSE(none.DrawPart(0, 0, 4, 4, 0, 0, 1, 1, 0xFFFFFF, 1));
  const auto px = Canvas();
  EXPECT_EQ(At(px, 30, 40), Texel(4, 4));
  EXPECT_EQ(At(px, 73, 43), Texel(3, 3));
  EXPECT_EQ(At(px, 74, 43), 0u);
  EXPECT_EQ(At(px, 31, 0), Texel(31, 0));  // the untiled texture at the origin
}

}  // namespace
