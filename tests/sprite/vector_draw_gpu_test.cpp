// Vector sprites drawn on a 64 x 32 target, point-sampled, worked out by hand: a solid
// rectangle through the colour transform, a linear gradient across a rectangle, clipping by
// a mask item and the stencil left clear afterwards, and tiling.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/sprite_table.h"
#include "gamedata/sprite_chunk.h"
#include "gfx/console_capture.h"
#include "gfx/draw_state.h"
#include "gfx/draw_target_fixture.h"
#include "gfx/primitives.h"
#include "gfx/render_state.h"
#include "gfx/texture_records.h"
#include "sprite/graphics_builtins.h"
#include "sprite/sprite.h"
#include "sprite/sprite_canvas.h"
#include "sprite/sprite_module.h"
#include "sprite/vector_sprite.h"

namespace {

using gamedata::VectorFillSpec;
using gamedata::VectorItemSpec;
using gamedata::VectorRecordSpec;
using gamedata::VectorShapeSpec;
using gamedata::VectorSubshapeSpec;

constexpr int kW = 64, kH = 32;

// A subshape filling the rectangle x0 .. x1, y0 .. y1 (pixels) with fill style 0.
VectorSubshapeSpec Rect(float x0, float y0, float x1, float y1) {
  VectorSubshapeSpec s;
  s.fillStyle = 0;
  s.fillPoints = {x0 * 20, y0 * 20, x1 * 20, y0 * 20, x1 * 20, y1 * 20, x0 * 20, y1 * 20};
  s.fillTriangles = {0, 1, 2, 0, 2, 3};
  return s;
}

VectorShapeSpec Solid(uint32_t colour, VectorSubshapeSpec sub) {
  VectorShapeSpec shape;
  shape.groups = {{.fills = {VectorFillSpec{.type = 1, .colour = colour}}, .subshapes = {sub}}};
  return shape;
}

class VectorDrawTest : public kvtest::SpriteCanvasTest {
 protected:
  VectorDrawTest() : SpriteCanvasTest(kW, kH) {}
  void SetUp() override {
    SpriteCanvasTest::SetUp();
    savedAA_ = g_VectorAntialias;
    g_VectorAntialias = false;
  }
  void TearDown() override {
    g_VectorAntialias = savedAA_;
    SpriteCanvasTest::TearDown();
  }
  CSprite* Make(const VectorRecordSpec& record) {
    CSprite* s = Sprite_Data(Sprite_New());
    const auto bytes = gamedata::WriteVectorRecord(record);
    EXPECT_TRUE(s->LoadVector(bytes.data(), uint32_t(bytes.size()), 0, 0));
    s->kind = kSpriteVector;
    return s;
  }

  bool savedAA_ = false;
};

TEST_F(VectorDrawTest, SolidRectangleThroughTheColourTransform) {
  VectorRecordSpec record;
  record.shapes = {Solid(0xFF204080u, Rect(0, 0, 8, 4))};
  record.right = 160;
  record.bottom = 80;
  VectorItemSpec item;
  item.mul[1] = 128;  // green halved
  item.add[2] = 16;   // blue raised
  item.add[3] = 1;    // alpha 254 raised to 255
  record.frames = {{.items = {item}}};
  CSprite* s = Make(record);
  s->Draw(0, 10, 20, 1, 1, 0, 0xFFFFFF, 1);
  const auto px = Canvas();
  // byte = add + (mul x ((c x draw) >> 8)) >> 8 with draw 255:
  // red 0x80 -> 127, green 0x40 -> 63 -> 31, blue 0x20 -> 31 + 16 = 47, alpha 254 + 1.
  const uint32_t expected = kvtest::Rgba(127, 31, 47, 255);
  for (int y = 20; y < 24; ++y)
    for (int x = 10; x < 18; ++x) EXPECT_EQ(At(px, x, y), expected) << x << "," << y;
  for (auto [x, y] : {std::pair{9, 21}, {18, 21}, {12, 19}, {12, 24}}) EXPECT_EQ(At(px, x, y), 0u);

  // The draw colour multiplies in: red 0x80 under a draw red of 0x80 gives 64.
  GR_D3D_Clear(0, 1.0f, 0, 1);
  s->Draw(0, 0, 0, 2, 1, 0, 0x0000080, 1);
  const auto px2 = Canvas();
  EXPECT_EQ(At(px2, 15, 1) & 0xFF, 64u);  // xscale 2: 16 pixels wide
  EXPECT_EQ(At(px2, 16, 1), 0u);
}

TEST_F(VectorDrawTest, LinearGradientAcrossTheShape) {
  // Points 0 .. 64 pixels map to gradient space -16384 .. 16384, the ramp's 0 .. 1.
  VectorShapeSpec shape;
  VectorFillSpec g{.type = 2, .kind = 0};
  const float W = 64 * 20;
  g.matrix[0] = 32768.0f / W;
  g.matrix[2] = -16384.0f;
  g.entries = {{0, 0xFF000000u}, {255, 0xFFFFFFFFu}};
  shape.groups = {{.fills = {g}, .subshapes = {Rect(0, 0, 64, 2)}}};
  VectorRecordSpec record;
  record.shapes = {shape};
  record.right = W;
  record.bottom = 40;
  record.frames = {{.items = {VectorItemSpec{}}}};
  CSprite* s = Make(record);
  s->Draw(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
  const auto px = Canvas();
  // Column i samples ramp texel 4i + 2; its grey is (255 x t >> 8) with t = ratio x 256 / 255.
  for (int i : {0, 10, 31, 63}) {
    const int ratio = 4 * i + 2;
    const uint32_t t = uint32_t(ratio * 256 / 255);
    const uint32_t grey = (255u * t >> 8);
    EXPECT_EQ(At(px, i, 0) & 0xFF, grey) << i;
  }
}

TEST_F(VectorDrawTest, MaskItemClipsTheDepthsUpToItsClipDepth) {
  // A mask over columns 0 .. 3 (clip depth 5); rows of items at depths 3, 4 and 6.
  VectorRecordSpec record;
  record.shapes = {Solid(0xFFFFFFFFu, Rect(0, 0, 4, 6)), Solid(0xFF0000FFu, Rect(0, 0, 8, 2)),
                   Solid(0xFF00FF00u, Rect(0, 2, 8, 4)), Solid(0xFFFF0000u, Rect(0, 4, 8, 6))};
  record.right = 160;
  record.bottom = 120;
  // Alpha 255 lands as 254; each item adds 1 back so that blending keeps the bytes.
  const auto item = [](int shape, int depth) {
    VectorItemSpec i{.shape = shape, .depth = depth};
    i.add[3] = 1;
    return i;
  };
  VectorItemSpec mask{.shape = 0, .depth = 1, .clipDepth = 5};
  record.frames = {{.items = {mask, item(1, 3), item(2, 4), item(3, 6)}}};
  CSprite* s = Make(record);
  GR_D3D_Clear(0, 1.0f, 0, 3);
  s->Draw(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
  auto px = Canvas();
  const uint32_t red = kvtest::Rgba(254, 0, 0, 255), green = kvtest::Rgba(0, 254, 0, 255);
  const uint32_t blue = kvtest::Rgba(0, 0, 254, 255);
  EXPECT_EQ(At(px, 1, 0), red);
  EXPECT_EQ(At(px, 6, 0), 0u);  // outside the mask
  EXPECT_EQ(At(px, 1, 3), green);
  EXPECT_EQ(At(px, 6, 3), 0u);
  EXPECT_EQ(At(px, 1, 5), blue);  // depth 6: the mask is gone
  EXPECT_EQ(At(px, 6, 5), blue);
  EXPECT_EQ(At(px, 1, 8), 0u);  // the mask itself writes no colour

  // The stencil is 0 everywhere again: a quad tested for equality with 0 covers it all.
  GR_D3D_Clear(0, 1.0f, 0, 1);
  g_States.SetRenderState(kRS_StencilEnable, 1);
  g_States.SetRenderState(kRS_StencilFunc, 3);
  g_States.SetRenderState(kRS_StencilRef, 0);
  g_States.SetRenderState(kRS_StencilPass, 1);
  GR_Draw_RectangleColour(0, 0, kW - 1, kH - 1, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, false);
  px = Canvas();
  g_States.SetRenderState(kRS_StencilEnable, 0);
  for (auto [x, y] : {std::pair{1, 0}, {1, 3}, {6, 3}, {1, 5}, {40, 20}})
    EXPECT_NE(At(px, x, y), 0u) << x << "," << y;
}

TEST_F(VectorDrawTest, TiledAcrossTheRegion) {
  VectorRecordSpec record;
  record.shapes = {Solid(0xFFFFFFFFu, Rect(0, 0, 2, 2))};
  record.right = 80;  // 4 x 4 frame, 2 x 2 solid in its corner
  record.bottom = 80;
  record.frames = {{.items = {VectorItemSpec{}}}};
  CSprite* s = Make(record);
  s->DrawTiled(0, 1, 0, 1, 1, true, false, 0, 0, kW, kH, 0xFFFFFF, 1);
  const auto px = Canvas();
  // Tiles every 4 pixels from x 1 (wrapped to -3): solid columns 1, 2, 5, 6, ...; rows 0, 1.
  for (int x : {1, 2, 5, 6, 61, 62}) EXPECT_NE(At(px, x, 0), 0u) << x;
  for (int x : {0, 3, 4, 7, 63}) EXPECT_EQ(At(px, x, 0), 0u) << x;
  EXPECT_EQ(At(px, 1, 4), 0u);  // not tiled down
}

}  // namespace

namespace {

// More points than the scratch space holds: the subshape is skipped with its console line,
// and the rest of the shape still draws.
TEST_F(VectorDrawTest, OversizedSubshapesAreSkippedWithTheirLine) {
  kvtest::DebugConsoleCapture console;
  VectorSubshapeSpec big = Rect(0, 0, 8, 2);
  big.fillPoints.resize(size_t(kVectorMaxPoints + 1) * 2, 0.0f);
  VectorSubshapeSpec aa = Rect(0, 2, 8, 4);
  aa.fillEdgeOffsets.resize(size_t(kVectorMaxPoints + 1) * 2, 0.0f);
  aa.fillEdgeStrips = {0, 1};
  VectorShapeSpec shape;
  shape.groups = {{.fills = {VectorFillSpec{.type = 1, .colour = 0xFFFFFFFFu}},
                   .subshapes = {big, aa, Rect(0, 4, 8, 6)}}};
  VectorRecordSpec record;
  record.shapes = {shape};
  record.right = 160;
  record.bottom = 120;
  record.frames = {{.items = {VectorItemSpec{}}}};
  CSprite* s = Make(record);
  g_VectorAntialias = true;
  s->Draw(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
  const auto px = Canvas();
  EXPECT_NE(console.text().find("SWF subshape has too many verts!!\n"), std::string::npos);
  EXPECT_NE(console.text().find("SWF subshape has too many aa verts!!\n"), std::string::npos);
  EXPECT_EQ(At(px, 3, 1), 0u);
  EXPECT_EQ(At(px, 3, 3), 0u);
  EXPECT_NE(At(px, 3, 5), 0u);
}

}  // namespace

namespace {

// A bitmap fill of a 2 x 2 palette bitmap (record version 7, data in the record) stretched
// over an 8 x 8 rectangle: each texel covers a 4 x 4 block.
TEST_F(VectorDrawTest, BitmapFillFromAPaletteBitmap) {
  VectorShapeSpec bitmap{.type = 2,
                         .id = 7,
                         .kind = 5,
                         .width = 2,
                         .height = 2,
                         .image = {0, 1, 0, 0, 1, 0, 0, 0},
                         .palette = {0, 0, 255, 255, 255, 0, 0, 255}};  // red, then blue
  VectorFillSpec fill{.type = 3, .kind = 1, .bitmapId = 7};
  fill.matrix[0] = fill.matrix[4] = 2.0f / 160.0f;  // twentieths of a pixel to bitmap pixels
  VectorShapeSpec shape;
  shape.groups = {{.fills = {fill}, .subshapes = {Rect(0, 0, 8, 8)}}};
  VectorRecordSpec record;
  record.version = 7;
  record.shapes = {bitmap, shape};
  record.right = 160;
  record.bottom = 160;
  record.frames = {{.items = {VectorItemSpec{.shape = 1}}}};
  CSprite* s = Make(record);
  ASSERT_GE(s->vectorData->shapes[0].texture, 0);
  EXPECT_EQ(s->vectorData->shapes[1].groups[0].fills[0].bitmapShape, 0);
  s->Draw(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
  const auto px = Canvas();
  const uint32_t red = kvtest::Rgba(255, 0, 0, 255), blue = kvtest::Rgba(0, 0, 255, 255);
  struct Case {
    int x, y;
    uint32_t colour;
  } cases[] = {{1, 1, red}, {3, 3, red}, {5, 1, blue}, {1, 5, blue}, {6, 6, red}, {9, 1, 0u}};
  for (const Case& c : cases) EXPECT_EQ(At(px, c.x, c.y), c.colour) << c.x << "," << c.y;
}

}  // namespace
