// Shapes, clears, the primitive builder, path drawing and vertex buffers drawn on the
// offscreen device, with every covered pixel worked out by hand. The target is 16 x 16
// with a projection of one unit per pixel, y down.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/path.h"
#include "gfx/draw_state.h"
#include "gfx/draw_target_fixture.h"
#include "gfx/gfx_module.h"
#include "gfx/primitives.h"
#include "gfx/vertex_buffers.h"
#include "gfx/vertex_formats.h"
#include "platform/gpu/device.h"
#include "run/function_game.h"
#include "run/motion_planning.h"
#include "sprite/graphics_builtins.h"
#include "sprite/sprite_module.h"
#include "support/builtin_call.h"

namespace kvtest {
namespace {

constexpr int kW = 16;
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;

class PrimitivesTest : public DrawTargetTest {
 protected:
  void SetUp() override {
    DrawTargetTest::SetUp();
    UseCanvas(kW, kW, true);
    g_DrawColour = kOpaqueWhite;
    g_DrawAlpha = 255;
    g_DrawDepth = 0.0f;
    Sprite_RegisterModule();
    EnsureBuiltins("draw_clear", Graphics_RegisterBuiltins);
  }
  void TearDown() override {
    GR_VertexBuilder_Flush();
    VertexBuffer_FreeAll();
    DrawTargetTest::TearDown();
  }
  // The lit pixels as a picture, for readable failures.
  std::string Picture(const std::vector<uint32_t>& p) const {
    std::string s;
    for (int y = 0; y < kW; ++y) {
      for (int x = 0; x < kW; ++x) s += At(p, x, y) ? '#' : '.';
      s += '\n';
    }
    return s;
  }
};

TEST_F(PrimitivesTest, FilledRectangleCoversTheSecondCornerAfterTheOffset) {
  struct Case {
    float x1, y1, x2, y2;
    int first, last;  // covered pixels in both directions
  };
  for (const Case& c : {Case{0, 0, 10, 10, 0, 10}, Case{10, 10, 0, 0, 1, 9}}) {
    GR_D3D_Clear(0, 1.0f, 0, 3);
    GR_Draw_Rectangle(c.x1, c.y1, c.x2, c.y2, false);
    const auto p = Canvas();
    for (int y = 0; y < kW; ++y)
      for (int x = 0; x < kW; ++x) {
        const bool inside = x >= c.first && x <= c.last && y >= c.first && y <= c.last;
        ASSERT_EQ(At(p, x, y), inside ? kOpaqueWhite : 0u)
            << "rectangle " << c.x1 << "," << c.y1 << " pixel " << x << "," << y << "\n"
            << Picture(p);
      }
  }
}

// mp_grid_draw through the rectangle the graphics module gives motion planning: a free
// cell green, a blocked one red, read back from the target.
TEST_F(PrimitivesTest, MotionPlanningGridDrawsItsCells) {
  Gfx_RegisterModule();
  ASSERT_NE(g_MotionPlanningHooks.drawRectangle, nullptr);
  FunctionGame_ClearProvided();
  MotionPlanning_ProvideGameFunctions();
  EnsureBuiltins("mp_grid_draw", Function_Game);
  const int32_t grid = MPGrid_Create(0, 4, 2, 1, 8, 8);  // two 8 x 8 cells from y 4
  MPGrid_Get(grid)->SetCell(1, 0, -1);
  GR_D3D_Clear(0, 1.0f, 0, 3);
  CallBuiltin("mp_grid_draw", {RValue(grid)});
  GR_VertexBuilder_Flush();
  const auto p = Canvas();
  const uint32_t green = 0xFF008000u, red = 0xFF0000FFu;
  struct Case {
    int x, y;
    uint32_t colour;
  };
  for (const Case c : {Case{1, 6, green}, Case{7, 11, green}, Case{9, 6, red}, Case{15, 11, red},
                       Case{4, 1, 0u}, Case{12, 14, 0u}})
    EXPECT_EQ(At(p, c.x, c.y), c.colour) << c.x << "," << c.y << "\n" << Picture(p);
  MPGrid_Destroy(grid);
  FunctionGame_ClearProvided();
}

TEST_F(PrimitivesTest, DrawClearIsOpaqueWhateverTheAlpha) {
  GR_Draw_SetAlpha(0.25f);
  CallBuiltin("draw_clear", {RValue(255)});
  const auto p = Canvas();
  EXPECT_EQ(At(p, 0, 0), 0xFF0000FFu);
  EXPECT_EQ(At(p, 15, 15), 0xFF0000FFu);
  CallBuiltin("draw_clear_alpha", {RValue(0xFF0000), RValue(0.5)});
  EXPECT_EQ(At(Canvas(), 3, 3), 0x7FFF0000u);
}

TEST_F(PrimitivesTest, FilledTriangleCoversTheHandCountedPixels) {
  GR_Draw_Triangle(0, 0, 10, 0, 0, 10, false);
  const auto p = Canvas();
  int lit = 0;
  for (int y = 0; y < kW; ++y)
    for (int x = 0; x < kW; ++x) {
      const bool inside = x >= 1 && y >= 1 && x + y <= 10;
      lit += At(p, x, y) != 0;
      ASSERT_EQ(At(p, x, y) != 0, inside) << x << "," << y << "\n" << Picture(p);
    }
  EXPECT_EQ(lit, 45);
}

TEST_F(PrimitivesTest, HealthBarColourBlendsThroughTheMiddle) {
  const uint32_t red = 0x0000FF, blue = 0xFF0000;
  const uint32_t mid = GR_Colour_Merge(red, blue, 0.5);
  EXPECT_EQ(mid, 0x800080u);
  struct Case {
    float amount;
    uint32_t colour;
    int lastX;  // last covered column of the bar (x1 0, x2 10)
  };
  // 25: the min-mid blend at 0.5 (255/128 -> 191.5 -> 192, 0/128 -> 64); 100: max.
  for (const Case& c : {Case{25, 0xFF4000C0u, 2}, Case{100, 0xFFFF0000u, 10}}) {
    GR_D3D_Clear(0, 1.0f, 0, 3);
    GR_Draw_Healthbar(0, 0, 10, 10, c.amount, 0, red, mid, blue, 0, false, false);
    const auto p = Canvas();
    EXPECT_EQ(At(p, 0, 5), c.colour) << c.amount;
    EXPECT_EQ(At(p, c.lastX, 5), c.colour) << c.amount;
    EXPECT_EQ(At(p, c.lastX + 1, 5), 0u) << c.amount << "\n" << Picture(p);
  }
  // Amount 0 with back and border shows only the back and its black outline.
  GR_D3D_Clear(0, 1.0f, 0, 3);
  GR_Draw_Healthbar(0, 0, 10, 10, 0, 0x00FF00, red, mid, blue, 0, true, true);
  EXPECT_EQ(At(Canvas(), 5, 5), 0xFF00FF00u);
}

TEST_F(PrimitivesTest, PrimitiveBuilderKeepsAtMostTheStoreAndRefusesUnknownTextures) {
  // One vertex of a line strip is no primitive.
  GR_Draw_PrimitiveBegin(kPrimLineStrip, -1);
  GR_Draw_Vertex(2, 2);
  GR_Draw_PrimitiveEnd();
  for (uint32_t v : Canvas()) ASSERT_EQ(v, 0u);

  GR_Draw_PrimitiveBegin(kPrimPointList, -1);
  for (int i = 0; i < 1002; ++i) GR_Draw_Vertex(0.5f, 0.5f);
  EXPECT_EQ(GR_Draw_PrimitiveCount(), kPrimitiveStoreVertices);
  GR_Draw_PrimitiveEnd();
  EXPECT_EQ(At(Canvas(), 0, 0), kOpaqueWhite);

  EXPECT_EQ(ErrorOf([] {
              CallBuiltin("draw_primitive_begin_texture", {RValue(4), RValue(100)});
            }).find("Illegal texture supplied."),
            0u);
  EXPECT_EQ(GR_Draw_PrimitiveCount(), 0);
}

TEST_F(PrimitivesTest, DrawPathLightsTheLineOfATwoPointPath) {
  const int32_t index = Path_Add();
  CPath* path = Path_Data(index);
  path->SetClosed(false);
  path->AddPoint(0.0f, 5.5f, 100.0f);
  path->AddPoint(12.0f, 5.5f, 100.0f);
  // Length 12: three vertices at 0, 4 and 8.
  CallBuiltin("draw_path", {RValue(index), RValue(0), RValue(0), RValue(true)});
  const auto p = Canvas();
  for (int x = 1; x <= 6; ++x) EXPECT_EQ(At(p, x, 5), kOpaqueWhite) << x << "\n" << Picture(p);
  EXPECT_EQ(At(p, 3, 2), 0u);
  EXPECT_EQ(ErrorOf([] {
              CallBuiltin("draw_path", {RValue(100000), RValue(0), RValue(0), RValue(true)});
            }).find("Trying to drawn non-existing path."),
            0u);
  EXPECT_TRUE(Path_Delete(index));
}

// A position-and-colour format, and two triangles written into a vertex buffer.
struct Vertex12 {
  float x, y;
  uint32_t colour;
};
const Vertex12 kTriangles[6] = {{2, 2, 0xFF00FF00u},   {12, 2, 0xFF00FF00u}, {2, 12, 0xFF00FF00u},
                                {14, 14, 0xFF0000FFu}, {8, 14, 0xFF0000FFu}, {14, 8, 0xFF0000FFu}};

uint32_t PositionColourFormat() {
  CallBuiltin("vertex_format_begin", {});
  CallBuiltin("vertex_format_add_position", {});
  CallBuiltin("vertex_format_add_colour", {});
  return uint32_t(Num(CallBuiltin("vertex_format_end", {})));
}

int32_t FilledBuffer(uint32_t format) {
  const int32_t vb = VertexBuffer_Create(256);
  VertexBuffer_Begin(vb, int32_t(format));
  for (const Vertex12& v : kTriangles) {
    VertexBuffer_WritePosition(vb, v.x, v.y);
    VertexBuffer_WriteColour(vb, v.colour & 0xFFFFFFu, 1.0f);
  }
  VertexBuffer_End(vb);
  return vb;
}

TEST_F(PrimitivesTest, SubmittedBufferDrawsWhatTheBuilderDraws) {
  EnsureBuiltins("vertex_format_begin", VertexFormat_RegisterBuiltins);
  EnsureBuiltins("vertex_submit", VertexBuffer_RegisterBuiltins);
  GR_Draw_PrimitiveBegin(kPrimTriangleList, -1);
  for (const Vertex12& v : kTriangles) GR_Draw_VertexColour(v.x, v.y, v.colour & 0xFFFFFFu, 1.0f);
  GR_Draw_PrimitiveEnd();
  const auto built = Canvas();
  ASSERT_EQ(At(built, 3, 3), 0xFF00FF00u) << Picture(built);

  const uint32_t format = PositionColourFormat();
  const int32_t vb = FilledBuffer(format);
  GR_D3D_Clear(0, 1.0f, 0, 3);
  CallBuiltin("vertex_submit", {RValue(vb), RValue(4), RValue(-1)});
  EXPECT_EQ(Canvas(), built) << Picture(Canvas());

  // Frozen, and again after its device buffer went away (as on a lost device).
  CallBuiltin("vertex_freeze", {RValue(vb)});
  ASSERT_TRUE(VertexBuffer_Get(vb)->frozen);
  for (int round = 0; round < 2; ++round) {
    GR_D3D_Clear(0, 1.0f, 0, 3);
    CallBuiltin("vertex_submit", {RValue(vb), RValue(4), RValue(-1)});
    EXPECT_EQ(Canvas(), built) << "round " << round << "\n" << Picture(Canvas());
    VertexBuffer_ReleaseDeviceBuffers();
  }
  VertexFormat_Delete(format);
}

// Two quads, their corners repeated either way round the batch indexes (top left, top
// right, bottom right, bottom right, bottom left, top left; or the diagonal first: top
// left, bottom right, top right, bottom right, top left, bottom left), each its own colour.
void WriteQuads(int32_t vb, uint32_t format, bool diagonalFirst, uint32_t firstColour) {
  struct Quad {
    float x0, y0, x1, y1;
    uint32_t colour;
  };
  const Quad quads[2] = {{1, 1, 9, 6, firstColour}, {6, 4, 15, 15, 0x0000FFu}};
  VertexBuffer_Begin(vb, int32_t(format));
  for (const Quad& q : quads) {
    const float tl[2] = {q.x0, q.y0}, tr[2] = {q.x1, q.y0}, br[2] = {q.x1, q.y1},
                bl[2] = {q.x0, q.y1};
    const float* closing[6] = {tl, tr, br, br, bl, tl};
    const float* diagonal[6] = {tl, br, tr, br, tl, bl};
    for (const float* c : diagonalFirst ? diagonal : closing) {
      VertexBuffer_WritePosition(vb, c[0], c[1]);
      VertexBuffer_WriteColour(vb, q.colour, 0.5f);
    }
  }
  VertexBuffer_End(vb);
}

// A buffer submitted again unchanged draws from a device copy of its quads; what it draws
// stays what the batch drew from its bytes, and a rewrite of the buffer, or the loss of
// its device copies, is never drawn from a stale copy.
TEST_F(PrimitivesTest, AnUnchangedBufferDrawsFromItsKeptQuadsWhatTheBatchDrew) {
  EnsureBuiltins("vertex_format_begin", VertexFormat_RegisterBuiltins);
  EnsureBuiltins("vertex_submit", VertexBuffer_RegisterBuiltins);
  g_States.SetRenderState(kRS_AlphaBlendEnable, 1);
  const uint32_t format = PositionColourFormat();
  auto submit = [&](int32_t vb) {
    GR_D3D_Clear(0xFF202020u, 1.0f, 0, 3);
    CallBuiltin("vertex_submit", {RValue(vb), RValue(4), RValue(-1)});
    return Canvas();
  };
  for (bool diagonalFirst : {false, true}) {
    SCOPED_TRACE(diagonalFirst ? "diagonal first" : "closing");
    // What the batch draws from the bytes: a buffer submitted once.
    const int32_t green = VertexBuffer_Create(256), red = VertexBuffer_Create(256);
    WriteQuads(green, format, diagonalFirst, 0x00FF00u);
    WriteQuads(red, format, diagonalFirst, 0xFF0000u);
    const auto greenOnce = submit(green), redOnce = submit(red);
    ASSERT_NE(greenOnce, redOnce);
    EXPECT_EQ(VertexBuffer_Get(green)->quads, nullptr);

    const int32_t vb = VertexBuffer_Create(256);
    WriteQuads(vb, format, diagonalFirst, 0x00FF00u);
    for (int round = 0; round < 3; ++round) EXPECT_EQ(submit(vb), greenOnce) << round;
    EXPECT_NE(VertexBuffer_Get(vb)->quads, nullptr);
    // The same vertices, indexed from the device copy: no bytes through the batch.
    GR_D3D_Clear(0xFF202020u, 1.0f, 0, 3);
    const int allocations = g_BatchStats.allocationsThisFrame;
    const uint64_t indexed = g_GpuCounters.indexed_draws;
    CallBuiltin("vertex_submit", {RValue(vb), RValue(4), RValue(-1)});
    EXPECT_EQ(g_BatchStats.allocationsThisFrame, allocations);
    EXPECT_EQ(g_GpuCounters.indexed_draws - indexed, 1u);
    EXPECT_EQ(Canvas(), greenOnce);

    WriteQuads(vb, format, diagonalFirst, 0xFF0000u);
    EXPECT_EQ(VertexBuffer_Get(vb)->quads, nullptr);
    for (int round = 0; round < 3; ++round) EXPECT_EQ(submit(vb), redOnce) << round;
    VertexBuffer_ReleaseDeviceBuffers();
    EXPECT_EQ(VertexBuffer_Get(vb)->quads, nullptr);
    for (int round = 0; round < 3; ++round) EXPECT_EQ(submit(vb), redOnce) << round;
    for (int32_t b : {green, red, vb}) VertexBuffer_Destroy(VertexBuffer_Get(b));
  }
  // Triangles that are not quads draw through the batch every time.
  const int32_t triangles = FilledBuffer(format);
  const auto once = submit(triangles);
  for (int round = 0; round < 3; ++round) EXPECT_EQ(submit(triangles), once) << round;
  EXPECT_EQ(VertexBuffer_Get(triangles)->quads, nullptr);
  VertexFormat_Delete(format);
}

}  // namespace
}  // namespace kvtest
