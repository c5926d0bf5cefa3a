// The vertex batch and the built-in shaders on an 8 x 8 target: clears, texturing,
// blend presets, alpha test, fog, lighting, and how requests merge into draw calls.
#include <gtest/gtest.h>

#include <vector>

#include "draw_target_fixture.h"
#include "gfx/d3d_textures.h"

namespace {

using kvtest::Rgba;

class BatchTest : public kvtest::DrawTargetTest {
 protected:
  // Clip-space x and y of a pixel edge.
  static float X(float px) { return -1.0f + 2.0f * px / kSize; }
  static float Y(float py) { return 1.0f - 2.0f * py / kSize; }

  // A flat rectangle in pixels as a triangle list.
  void Rect16(float l, float t, float r, float b, uint32_t colour, float z = 0.5f) {
    auto* v = static_cast<V16*>(GR_VertexBuilder_Alloc(kPrimTriangleList, nullptr, 16, 6));
    const float c[6][2] = {{l, t}, {r, t}, {r, b}, {r, b}, {l, b}, {l, t}};
    for (int i = 0; i < 6; ++i) v[i] = {X(c[i][0]), Y(c[i][1]), z, colour};
  }
  int DrawCalls() {
    GR_VertexBuilder_Flush();
    return g_BatchStats.drawCallsThisFrame;
  }
};

TEST_F(BatchTest, ClearsTheWholeTargetAndJustTheViewport) {
  const uint32_t first = Rgba(10, 20, 30, 255), second = Rgba(200, 100, 50, 255);
  GR_D3D_Clear(first, 1.0f, 0, 1);
  for (uint32_t p : Pixels()) ASSERT_EQ(p, first);
  GR_D3D_SetViewport(2, 2, 4, 4);
  GR_D3D_Clear(second, 1.0f, 0, 1);
  std::vector<uint32_t> px = Pixels();
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      bool inside = x >= 2 && x < 6 && y >= 2 && y < 6;
      EXPECT_EQ(px[size_t(y * kSize + x)], inside ? second : first) << x << "," << y;
    }
}

TEST_F(BatchTest, ATwoByTwoTexturePointSampledGivesBlocks) {
  const uint32_t texels[4] = {Rgba(255, 0, 0, 255), Rgba(0, 255, 0, 255), Rgba(0, 0, 255, 255),
                              Rgba(255, 255, 255, 255)};
  D3DTextureReport report;
  D3DTexture* t = GR_D3D_CreateTextureFromPixels(texels, 2, 2, &report);
  EXPECT_EQ(report.width, 2);
  auto* v = static_cast<V24*>(GR_VertexBuilder_Alloc(kPrimTriangleList, t, 24, 6));
  const float c[6][4] = {{0, 0, 0, 0}, {4, 0, 1, 0}, {4, 4, 1, 1},
                         {4, 4, 1, 1}, {0, 4, 0, 1}, {0, 0, 0, 0}};
  for (int i = 0; i < 6; ++i) v[i] = {c[i][2], c[i][3], 0xFFFFFFFF, X(c[i][0]), Y(c[i][1]), 0.5f};
  std::vector<uint32_t> px = Pixels();
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(px[size_t(y * kSize + x)], texels[(y / 2) * 2 + x / 2]) << x << "," << y;
  EXPECT_EQ(px[size_t(5 * kSize + 5)], 0u);
  GR_D3D_FreeTexture(t);
}

TEST_F(BatchTest, BlendPresetsOnFlatColours) {
  struct Case {
    const char* name;
    int mode;
    uint32_t dest, source, expected;
  };
  const Case cases[] = {
      {"normal", 0, Rgba(0, 0, 255, 255), Rgba(255, 0, 0, 127), Rgba(127, 0, 128, 0)},
      {"add", 1, Rgba(0, 0, 200, 255), Rgba(100, 0, 0, 255), Rgba(100, 0, 200, 0)},
      {"max", 2, Rgba(100, 150, 200, 255), Rgba(255, 0, 0, 255), Rgba(255, 150, 200, 0)},
      {"subtract", 3, Rgba(100, 150, 200, 255), Rgba(255, 0, 0, 255), Rgba(0, 150, 200, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_States.SetRenderState(kRS_AlphaBlendEnable, 0);
    GR_D3D_Clear(c.dest, 1.0f, 0, 1);
    g_States.SetRenderState(kRS_AlphaBlendEnable, 1);
    GR_SetBlendMode(c.mode);
    FullQuad16(c.source);
    EXPECT_EQ(Pixel(3, 3) & 0xFFFFFF, c.expected);
  }
}

TEST_F(BatchTest, AlphaTestKeepsPixelsAboveTheReference) {
  for (uint32_t ref : {99u, 101u}) {
    SCOPED_TRACE(ref);
    GR_D3D_Clear(Rgba(0, 0, 0, 255), 1.0f, 0, 1);
    g_States.SetRenderState(kRS_AlphaTestEnable, 1);
    g_States.SetRenderState(kRS_AlphaRef, ref);
    FullQuad16(Rgba(255, 255, 255, 100));
    EXPECT_EQ(Pixel(4, 4), ref < 100 ? Rgba(255, 255, 255, 100) : Rgba(0, 0, 0, 255));
  }
}

TEST_F(BatchTest, FogPastItsEndGivesTheFogColour) {
  // View-space depth 0.5 lies past a fog range of -2 .. -1.
  GR_SetFog(true, Rgba(0, 255, 0, 0), -2, -1);
  FullQuad16(Rgba(255, 0, 0, 255));
  EXPECT_EQ(Pixel(1, 6), Rgba(0, 255, 0, 255));
  GR_SetFog(false, 0, 0, 1);
  FullQuad16(Rgba(255, 0, 0, 255));
  EXPECT_EQ(Pixel(1, 6), Rgba(255, 0, 0, 255));
}

TEST_F(BatchTest, LitVerticesTakeTheLightAlongTheirNormal) {
  GR_Light_SetAmbient(0);
  GR_Light_DefineDirection(0, 0, 0, 1, Rgba(255, 0, 0, 255));
  GR_Light_Enable(0, true);
  GR_SetLighting(true);
  auto* v = static_cast<V36*>(GR_VertexBuilder_Alloc(kPrimTriangleStrip, nullptr, 36, 4));
  const float c[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
  for (int i = 0; i < 4; ++i) v[i] = {c[i][0], c[i][1], 0.5f, 0, 0, -1, 0xFFFFFFFF, 0, 0};
  EXPECT_EQ(Pixel(2, 5), Rgba(255, 0, 0, 255));
  // Facing away from the light: only the ambient term (black).
  v = static_cast<V36*>(GR_VertexBuilder_Alloc(kPrimTriangleStrip, nullptr, 36, 4));
  for (int i = 0; i < 4; ++i) v[i] = {c[i][0], c[i][1], 0.5f, 0, 0, 1, 0xFFFFFFFF, 0, 0};
  EXPECT_EQ(Pixel(2, 5), Rgba(0, 0, 0, 255));
  GR_SetLighting(false);
  GR_Light_Enable(0, false);
}

TEST_F(BatchTest, RequestsMergeUntilSomethingChanges) {
  // The block grows when a batch overflows it; make it large first. Vertices given back
  // draw nothing.
  GR_VertexBuilder_Alloc(kPrimTriangleList, nullptr, 16, 1024);
  GR_VertexBuilder_ReturnVertices(1024);
  GR_VertexBuilder_Flush();
  g_BatchStats.drawCallsThisFrame = 0;
  g_BatchStats.verticesThisFrame = 0;
  // Two lists that agree: one draw of 12.
  Rect16(0, 0, 4, 4, Rgba(255, 0, 0, 255));
  Rect16(4, 4, 8, 8, Rgba(255, 0, 0, 255));
  EXPECT_EQ(DrawCalls(), 1);
  EXPECT_EQ(g_BatchStats.verticesThisFrame, 12);
  // Strips are never appended to.
  for (int i = 0; i < 2; ++i) {
    auto* v = static_cast<V16*>(GR_VertexBuilder_Alloc(kPrimTriangleStrip, nullptr, 16, 4));
    for (int k = 0; k < 4; ++k) v[k] = {X(float(k & 1)), Y(float(k >> 1)), 0.5f, 0xFFFFFFFF};
  }
  EXPECT_EQ(DrawCalls(), 3);
  // A state change between two lists splits them and reaches only the second.
  GR_D3D_Clear(0, 1.0f, 0, 1);
  Rect16(0, 0, 4, 8, Rgba(255, 0, 0, 255));
  g_States.SetRenderState(kRS_ColourWriteEnable, 0);
  Rect16(4, 0, 8, 8, Rgba(255, 0, 0, 255));
  g_States.SetRenderState(kRS_ColourWriteEnable, 15);
  EXPECT_EQ(DrawCalls(), 5);
  EXPECT_EQ(Pixel(1, 1), Rgba(255, 0, 0, 255));
  EXPECT_EQ(Pixel(6, 1), 0u);
}

TEST_F(BatchTest, AFanIsDrawnAsATriangleList) {
  GR_VertexBuilder_Flush();
  g_BatchStats.drawCallsThisFrame = 0;
  g_BatchStats.verticesThisFrame = 0;
  GR_D3D_Clear(0, 1.0f, 0, 1);
  // A fan of 5 around the top-left corner covering the left half: 0,1,2 0,2,3 0,3,4.
  auto* v = static_cast<V16*>(GR_VertexBuilder_Alloc(kPrimTriangleFan, nullptr, 16, 5));
  const float c[5][2] = {{0, 0}, {4, 0}, {4, 4}, {4, 8}, {0, 8}};
  for (int i = 0; i < 5; ++i) v[i] = {X(c[i][0]), Y(c[i][1]), 0.5f, Rgba(0, 0, 255, 255)};
  EXPECT_EQ(DrawCalls(), 1);
  EXPECT_EQ(g_BatchStats.verticesThisFrame, 9);
  std::vector<uint32_t> px = Pixels();
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x)
      EXPECT_EQ(px[size_t(y * kSize + x)], x < 4 ? Rgba(0, 0, 255, 255) : 0u) << x << "," << y;
  // A fan of two vertices draws nothing.
  v = static_cast<V16*>(GR_VertexBuilder_Alloc(kPrimTriangleFan, nullptr, 16, 2));
  v[0] = v[1] = {0, 0, 0.5f, 0};
  EXPECT_EQ(DrawCalls(), 1);
}

TEST_F(BatchTest, BuffersAreReusedFromTheNextFrame) {
  std::vector<int> buffers;
  for (int frame = 0; frame < 6; ++frame) {
    for (int i = 0; i < 40; ++i) {
      auto* v = static_cast<V16*>(GR_VertexBuilder_Alloc(kPrimTriangleStrip, nullptr, 16, 4000));
      for (int k = 0; k < 4000; ++k) v[k] = {0, 0, 0.5f, 0};
    }
    GR_VertexBuilder_Flush();
    GR_VertexBuilder_NewFrame();
    buffers.push_back(g_BatchStats.ringBuffers);
  }
  // 40 batches of 64 000 bytes need 5 buffers of 576 KiB in a frame; the buffer still
  // current when a frame ends cannot be recycled in the next, so the ring settles at 6.
  EXPECT_EQ(buffers[0], 5);
  EXPECT_EQ(buffers[5], buffers[2]);
  EXPECT_LE(buffers[5], 6);
  EXPECT_EQ(g_BatchStats.mapFailures, 0);
}

}  // namespace
