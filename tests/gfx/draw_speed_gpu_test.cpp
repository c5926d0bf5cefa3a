// What keeps drawing cheap, checked for its results: the built-in pixel-shader variants
// against the one shader that tests alpha and fog at run time, state objects made once per
// description, the depth clear skipped only while nothing wrote depth, and the bound on
// blocking driver calls in one batched frame, quads drawn indexed whichever way round their
// corners repeat, and the back buffer a present leaves and when its copy of the screen
// target is made.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "draw_target_fixture.h"
#include "gfx/d3d_textures.h"
#include "gfx/frame.h"
#include "platform/gpu/device.h"
#include "support/renderer_fixture.h"

namespace {

using kvtest::Rgba;

class DrawSpeedTest : public kvtest::DrawTargetTest {
 protected:
  static float X(float px) { return -1.0f + 2.0f * px / kSize; }
  static float Y(float py) { return 1.0f - 2.0f * py / kSize; }

  // A 2 x 2 texture of four colours and alphas, interpolated and blended.
  static D3DTexture* FourColourTexture() {
    const uint32_t texels[4] = {Rgba(255, 0, 0, 255), Rgba(0, 255, 0, 160), Rgba(0, 0, 255, 60),
                                Rgba(255, 255, 255, 255)};
    D3DTextureReport report;
    D3DTexture* t = GR_D3D_CreateTextureFromPixels(texels, 2, 2, &report);
    GR_SetTextureInterpolation(true);
    g_States.SetRenderState(kRS_AlphaBlendEnable, 1);
    return t;
  }

  // The target after `bytes` (whole vertices of the stride) are drawn unindexed as a
  // triangle list from a buffer of their own over a cleared target.
  std::vector<uint32_t> DrawnUnindexed(const void* bytes, size_t size, int stride, D3DTexture* t) {
    GpuBufferDesc desc;
    desc.byte_width = uint32_t(size);
    desc.bind_flags = kGpuBindVertexBuffer;
    std::shared_ptr<GpuBuffer> buffer;
    EXPECT_EQ(device().CreateBuffer(desc, bytes, &buffer), GpuResult::kOk);
    GR_D3D_Clear(Rgba(10, 20, 30, 255), 1.0f, 0, 1);
    GR_VertexBuilder_Flush();  // the render state reaches the device
    GR_D3D_SetTexture(0, t);
    GR_VertexBuilder_DrawBuffer(kPrimTriangleList, int(size / size_t(stride)), 0, stride, buffer);
    return Pixels();
  }

  // A textured quad over the target (the batch's TL TR BR, BR BL TL order) whose vertex
  // colours, alphas and depths differ by corner, so alpha, texture and fog all vary; or,
  // `white`, with every corner opaque white (then only the texture and depth vary). Drawn
  // through the batch, or `cached` from a quad buffer made of the same vertices.
  void TexturedQuad(D3DTexture* t, bool white = false, bool cached = false) {
    const auto colour = [white](uint32_t c) { return white ? 0xFFFFFFFFu : c; };
    const V24 tl{0, 0, Rgba(255, 255, 255, 255), X(0), Y(0), 0.1f};
    const V24 tr{1, 0, colour(Rgba(255, 128, 0, 90)), X(8), Y(0), 0.4f};
    const V24 br{1, 1, colour(Rgba(0, 255, 255, 200)), X(8), Y(8), 0.9f};
    const V24 bl{0, 1, colour(Rgba(128, 0, 255, 30)), X(0), Y(8), 0.6f};
    const V24 quad[6] = {tl, tr, br, br, bl, tl};
    if (cached) {
      DeviceQuadBuffer buffer;
      ASSERT_TRUE(GR_VertexBuilder_MakeQuadBuffer(quad, 6, 24, &buffer));
      ASSERT_TRUE(GR_VertexBuilder_DrawQuadBuffer(buffer, t));
      return;
    }
    auto* v = static_cast<V24*>(GR_VertexBuilder_Alloc(kPrimTriangleList, t, 24, 6));
    std::memcpy(v, quad, sizeof quad);
  }
  // A flat triangle with the same spread.
  void FlatTriangle() {
    auto* v = static_cast<V16*>(GR_VertexBuilder_Alloc(kPrimTriangleList, nullptr, 16, 3));
    v[0] = {X(0), Y(0), 0.2f, Rgba(255, 0, 0, 250)};
    v[1] = {X(8), Y(2), 0.8f, Rgba(0, 255, 0, 20)};
    v[2] = {X(2), Y(8), 0.5f, Rgba(0, 0, 255, 120)};
  }
  std::vector<uint32_t> DrawScene(D3DTexture* t, bool alphaTest, bool fog, bool white = false,
                                  bool cached = false) {
    g_States.SetRenderState(kRS_AlphaBlendEnable, 0);
    GR_D3D_Clear(Rgba(10, 20, 30, 255), 1.0f, 0, 1);
    g_States.SetRenderState(kRS_AlphaTestEnable, alphaTest ? 1 : 0);
    g_States.SetRenderState(kRS_AlphaRef, 100);
    GR_SetFog(fog, Rgba(0, 200, 0, 0), 0, 1);
    g_States.SetRenderState(kRS_AlphaBlendEnable, 1);
    TexturedQuad(t, white, cached);
    FlatTriangle();
    std::vector<uint32_t> px = Pixels();
    g_States.SetRenderState(kRS_AlphaTestEnable, 0);
    GR_SetFog(false, 0, 0, 1);
    return px;
  }
  // One frame of the sprite benchmark's kind: many rotated textured quads with alpha
  // blending and point sampling, then the screen copied over with blending off.
  void SpriteFrame(D3DTexture* t) {
    g_States.SetRenderState(kRS_AlphaBlendEnable, 1);
    GR_SetTextureInterpolation(false);
    for (int i = 0; i < 3000; ++i) {
      const float a = float(i) * 0.37f, c = std::cos(a) * 0.1f, s = std::sin(a) * 0.1f;
      const float x = -0.8f + 1.6f * float(i % 50) / 50.0f,
                  y = -0.8f + 1.6f * float(i / 50) / 60.0f;
      auto* v = static_cast<V24*>(GR_VertexBuilder_Alloc(kPrimTriangleList, t, 24, 6));
      const V24 tl{0, 0, 0xFFFFFFFFu, x - c + s, y - s - c, 0.5f};
      const V24 tr{1, 0, 0xFFFFFFFFu, x + c + s, y + s - c, 0.5f};
      const V24 br{1, 1, 0xFFFFFFFFu, x + c - s, y + s + c, 0.5f};
      const V24 bl{0, 1, 0xFFFFFFFFu, x - c - s, y - s + c, 0.5f};
      v[0] = tl, v[1] = tr, v[2] = br, v[3] = br, v[4] = bl, v[5] = tl;
    }
    g_States.SetRenderState(kRS_AlphaBlendEnable, 0);
    g_States.SetRenderState(kRS_CullMode, 0);
    auto* v = static_cast<V24*>(GR_VertexBuilder_Alloc(kPrimTriangleStrip, t, 24, 4));
    v[0] = {0, 1, 0xFFFFFFFFu, -1, -1, 0};
    v[1] = {0, 0, 0xFFFFFFFFu, -1, 1, 0};
    v[2] = {1, 1, 0xFFFFFFFFu, 1, -1, 0};
    v[3] = {1, 0, 0xFFFFFFFFu, 1, 1, 0};
    GR_VertexBuilder_Flush();
    g_States.SetRenderState(kRS_AlphaBlendEnable, 1);
    GR_VertexBuilder_Flush();
    GR_VertexBuilder_NewFrame();
  }
};

TEST_F(DrawSpeedTest, ShaderVariantsDrawWhatTheOneShaderDraws) {
  const uint32_t texels[4] = {Rgba(255, 0, 0, 255), Rgba(0, 255, 0, 160), Rgba(0, 0, 255, 60),
                              Rgba(255, 255, 255, 255)};
  D3DTextureReport report;
  D3DTexture* t = GR_D3D_CreateTextureFromPixels(texels, 2, 2, &report);
  GR_SetTextureInterpolation(true);
  struct Case {
    const char* name;
    bool alphaTest, fog, white, cached;
  };
  const Case cases[] = {
      {"neither", false, false, false, false},    {"alpha test", true, false, false, false},
      {"fog", false, true, false, false},         {"both", true, true, false, false},
      {"white", false, false, true, false},       {"white, alpha test", true, false, true, false},
      {"white, fog", false, true, true, false},   {"white, both", true, true, true, false},
      {"cached", false, false, false, true},      {"cached, both", true, true, false, true},
      {"cached white", false, false, true, true}, {"cached white, both", true, true, true, true}};
  std::vector<uint32_t> plain;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_BuiltinShaderVariants = false;
    const std::vector<uint32_t> single = DrawScene(t, c.alphaTest, c.fog, c.white, c.cached);
    g_BuiltinShaderVariants = true;
    const std::vector<uint32_t> variant = DrawScene(t, c.alphaTest, c.fog, c.white, c.cached);
    EXPECT_EQ(variant, single);
    // The switches matter for this scene, so the comparison covers their code.
    if (!c.alphaTest && !c.fog)
      plain = variant;
    else
      EXPECT_NE(variant, plain);
  }
  GR_D3D_FreeTexture(t);
}

// Six-vertex groups that repeat two corners, either way round, draw as four corners
// through the quad indices; what they draw is what the same vertices draw unindexed from a
// buffer. Groups that are not all one way, and fans, are never indexed.
TEST_F(DrawSpeedTest, QuadsEitherWayRoundDrawIndexedAsTheirVerticesDraw) {
  D3DTexture* t = FourColourTexture();
  // Corners: top left, top right, bottom right, bottom left, each its own colour.
  // Corner 4 is corner 2 but for its depth (the last four bytes of a 24-byte vertex).
  const V24 c[5] = {{0, 0, Rgba(255, 255, 255, 255), X(0), Y(0), 0.5f},
                    {1, 0, Rgba(255, 128, 0, 90), X(8), Y(0), 0.5f},
                    {1, 1, Rgba(0, 255, 255, 200), X(8), Y(8), 0.5f},
                    {0, 1, Rgba(128, 0, 255, 30), X(0), Y(8), 0.5f},
                    {1, 1, Rgba(0, 255, 255, 200), X(8), Y(8), 0.25f}};
  struct Case {
    const char* name;
    int kind;
    int corners[6];
    bool indexed;
  };
  const Case cases[] = {
      {"closing", kPrimTriangleList, {0, 1, 2, 2, 3, 0}, true},
      {"back and forth", kPrimTriangleList, {0, 2, 3, 2, 0, 1}, true},
      {"neither", kPrimTriangleList, {0, 1, 2, 0, 2, 3}, false},
      {"a repeat that differs in depth", kPrimTriangleList, {0, 1, 2, 4, 3, 0}, false},
      // As a list it would be a closing quad; as a fan it is four triangles.
      {"fan", kPrimTriangleFan, {0, 1, 2, 2, 3, 0}, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    for (bool textured : {true, false}) {
      SCOPED_TRACE(textured ? "textured" : "flat");
      std::vector<V24> v24;
      std::vector<V16> v16;
      for (int i : k.corners) {
        v24.push_back(c[i]);
        v16.push_back({c[i].x, c[i].y, c[i].z, c[i].colour});
      }
      // The unindexed drawing: the fan as the list of triangles it makes.
      std::vector<int> order = {0, 1, 2, 3, 4, 5};
      if (k.kind == kPrimTriangleFan) order = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 5};
      std::vector<uint8_t> bytes;
      for (int i : order) {
        const uint8_t* at = textured ? reinterpret_cast<const uint8_t*>(&v24[size_t(i)])
                                     : reinterpret_cast<const uint8_t*>(&v16[size_t(i)]);
        bytes.insert(bytes.end(), at, at + (textured ? 24 : 16));
      }
      const std::vector<uint32_t> unindexed =
          DrawnUnindexed(bytes.data(), bytes.size(), textured ? 24 : 16, textured ? t : nullptr);

      GR_D3D_Clear(Rgba(10, 20, 30, 255), 1.0f, 0, 1);
      const uint64_t indexedBefore = g_GpuCounters.indexed_draws;
      void* room = GR_VertexBuilder_Alloc(k.kind, textured ? t : nullptr, textured ? 24 : 16, 6);
      std::memcpy(room, textured ? static_cast<const void*>(v24.data()) : v16.data(),
                  textured ? 6 * 24 : 6 * 16);
      const std::vector<uint32_t> batched = Pixels();
      EXPECT_EQ(g_GpuCounters.indexed_draws - indexedBefore, k.indexed ? 1u : 0u);
      EXPECT_EQ(batched, unindexed);
      EXPECT_NE(unindexed[0], Rgba(10, 20, 30, 255));
    }
  }
  GR_D3D_FreeTexture(t);
}

// A batch the quad writer alone made draws indexed without its vertices being looked at;
// anything else written into the batch puts it back to being looked at, so a group that is
// no quad still draws as the triangles it holds. Each batch is drawn against the same
// vertices unindexed.
TEST_F(DrawSpeedTest, OnlyABatchOfWrittenQuadsAloneSkipsLookingAtItsVertices) {
  D3DTexture* t = FourColourTexture();
  // The corners of the quad at column `at` (0 or 1): top left, top right, bottom right,
  // bottom left, each its own colour.
  auto corners = [](int at, V24 out[4]) {
    const float l = float(8 * at), r = l + 8;
    out[0] = {0, 0, Rgba(255, 255, 255, 255), X(l), Y(0), 0.5f};
    out[1] = {1, 0, Rgba(255, 128, 0, 90), X(r), Y(0), 0.5f};
    out[2] = {1, 1, Rgba(0, 255, 255, 200), X(r), Y(8), 0.5f};
    out[3] = {0, 1, Rgba(128, 0, 255, 30), X(l), Y(8), 0.5f};
  };
  enum Piece { kQuad, kPlainQuad, kPlainNeither, kReturnSix };
  struct Case {
    const char* name;
    std::vector<Piece> pieces;
    bool indexed;
  };
  const Case cases[] = {
      {"written quads", {kQuad, kQuad}, true},
      {"a written quad then no quad", {kQuad, kPlainNeither}, false},
      {"no quad then a written quad", {kPlainNeither, kQuad}, false},
      {"a written quad then a quad from elsewhere", {kQuad, kPlainQuad}, true},
      {"written quads with the last handed back", {kQuad, kQuad, kReturnSix}, true},
      {"no quad handed back before a written quad", {kPlainNeither, kReturnSix, kQuad}, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<V24> kept;  // what the batch holds when it is drawn
    GR_D3D_Clear(Rgba(10, 20, 30, 255), 1.0f, 0, 1);
    GR_VertexBuilder_Flush();
    const uint64_t indexedBefore = g_GpuCounters.indexed_draws, drawsBefore = g_GpuCounters.draws;
    int column = 0;
    for (Piece piece : k.pieces) {
      if (piece == kReturnSix) {
        GR_VertexBuilder_ReturnVertices(6);
        kept.resize(kept.size() - 6);
        --column;
        continue;
      }
      V24 c[4];
      corners(column++, c);
      const int closing[6] = {0, 1, 2, 2, 3, 0}, neither[6] = {0, 1, 2, 0, 2, 3};
      const int* order = piece == kPlainNeither ? neither : closing;
      V24 group[6];
      for (int i = 0; i < 6; ++i) group[i] = c[order[i]];
      void* room = piece == kQuad ? GR_VertexBuilder_AllocQuad(t)
                                  : GR_VertexBuilder_Alloc(kPrimTriangleList, t, 24, 6);
      std::memcpy(room, group, sizeof group);
      kept.insert(kept.end(), group, group + 6);
    }
    GR_VertexBuilder_Flush();
    const std::vector<uint32_t> batched = Pixels();
    const uint64_t draws = g_GpuCounters.draws - drawsBefore;
    EXPECT_GE(draws, 1u);
    EXPECT_EQ(g_GpuCounters.indexed_draws - indexedBefore, k.indexed ? draws : 0u);

    const std::vector<uint32_t> unindexed =
        DrawnUnindexed(kept.data(), kept.size() * sizeof(V24), 24, t);
    EXPECT_EQ(batched, unindexed);
    EXPECT_NE(unindexed[0], Rgba(10, 20, 30, 255));
  }
  GR_D3D_FreeTexture(t);
}

TEST_F(DrawSpeedTest, TheSameStateDescriptionGivesTheSameObject) {
  GpuSamplerDesc point;
  point.min_filter = point.mag_filter = point.mip_filter = GpuFilter::kPoint;
  point.mip_lod_bias = 0.375f;  // a description nothing else in the program makes
  const uint64_t before = g_GpuCounters.states_created;
  std::shared_ptr<GpuSamplerState> a, b, c;
  ASSERT_EQ(device().CreateSamplerState(point, &a), GpuResult::kOk);
  ASSERT_EQ(device().CreateSamplerState(point, &b), GpuResult::kOk);
  GpuSamplerDesc linear = point;
  linear.mag_filter = GpuFilter::kLinear;
  ASSERT_EQ(device().CreateSamplerState(linear, &c), GpuResult::kOk);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_EQ(g_GpuCounters.states_created - before, 2u);

  GpuBlendDesc blend;
  blend.target[0].blend_enable = true;
  std::shared_ptr<GpuBlendState> b1, b2, b3;
  ASSERT_EQ(device().CreateBlendState(blend, &b1), GpuResult::kOk);
  ASSERT_EQ(device().CreateBlendState(blend, &b2), GpuResult::kOk);
  blend.target[0].write_mask = kGpuWriteRed;
  ASSERT_EQ(device().CreateBlendState(blend, &b3), GpuResult::kOk);
  EXPECT_EQ(b1, b2);
  EXPECT_NE(b1, b3);
  GpuDepthStencilDesc depth;
  std::shared_ptr<GpuDepthStencilState> d1, d2;
  ASSERT_EQ(device().CreateDepthStencilState(depth, &d1), GpuResult::kOk);
  ASSERT_EQ(device().CreateDepthStencilState(depth, &d2), GpuResult::kOk);
  EXPECT_EQ(d1, d2);
  GpuRasterizerDesc raster;
  std::shared_ptr<GpuRasterizerState> r1, r2;
  ASSERT_EQ(device().CreateRasterizerState(raster, &r1), GpuResult::kOk);
  ASSERT_EQ(device().CreateRasterizerState(raster, &r2), GpuResult::kOk);
  EXPECT_EQ(r1, r2);
}

TEST_F(DrawSpeedTest, ABatchedFrameMakesNoStateObjectsAfterTheFirstAndBlocksRarely) {
  const uint32_t texels[4] = {Rgba(255, 0, 0, 255), Rgba(0, 255, 0, 255), Rgba(0, 0, 255, 255),
                              Rgba(255, 255, 255, 128)};
  D3DTextureReport report;
  D3DTexture* t = GR_D3D_CreateTextureFromPixels(texels, 2, 2, &report);
  SpriteFrame(t);
  const GpuCounters before = g_GpuCounters;
  const int32_t drawsBefore = g_BatchStats.drawCallsThisFrame;
  SpriteFrame(t);
  // The quads (in one batch or more, as the batch has grown) and the screen copy.
  EXPECT_GE(g_BatchStats.drawCallsThisFrame - drawsBefore, 2);
  EXPECT_EQ(g_GpuCounters.states_created, before.states_created);
  EXPECT_LE(g_GpuCounters.blocking_calls - before.blocking_calls, 10u);
  GR_D3D_FreeTexture(t);
}

TEST_F(DrawSpeedTest, ADepthClearAfterADepthWriteStillClears) {
  auto quad = [&](float z, uint32_t colour) {
    auto* v = static_cast<V16*>(GR_VertexBuilder_Alloc(kPrimTriangleStrip, nullptr, 16, 4));
    v[0] = {-1, -1, z, colour};
    v[1] = {-1, 1, z, colour};
    v[2] = {1, -1, z, colour};
    v[3] = {1, 1, z, colour};
    GR_VertexBuilder_Flush();
  };
  GR_D3D_Clear(Rgba(0, 0, 0, 255), 1.0f, 0, 3);
  GR_D3D_Clear(Rgba(0, 0, 0, 255), 1.0f, 0, 3);  // nothing written between: may be skipped
  g_States.SetRenderState(kRS_ZEnable, 1);
  g_States.SetRenderState(kRS_ZWriteEnable, 1);
  g_States.SetRenderState(kRS_ZFunc, 4);  // less or equal
  quad(0.2f, Rgba(255, 0, 0, 255));
  quad(0.6f, Rgba(0, 255, 0, 255));  // behind: hidden
  EXPECT_EQ(Pixel(3, 3), Rgba(255, 0, 0, 255));
  GR_D3D_Clear(0, 1.0f, 0, 2);  // depth only, after the writes
  quad(0.6f, Rgba(0, 255, 0, 255));
  EXPECT_EQ(Pixel(3, 3), Rgba(0, 255, 0, 255));
  g_States.SetRenderState(kRS_ZEnable, 0);
}

using DrawSpeedRendererTest = kvtest::RendererTest;

// The window is filled from the screen target when the back buffer holds a copy of it:
// after a present the back buffer is that copy, row for row.
TEST_F(DrawSpeedRendererTest, APresentLeavesTheBackBufferACopyOfTheScreenTarget) {
  ASSERT_TRUE(GR_D3D_StartFrame());
  GR_D3D_Clear(Rgba(0, 0, 0, 255), 1.0f, 0, 1);
  GR_D3D_SetViewport(0, 0, 40, 30);
  GR_D3D_Clear(Rgba(200, 10, 20, 255), 1.0f, 0, 1);
  GR_D3D_SetViewport(0, 0, g_BackBufferWidth, g_BackBufferHeight);
  ASSERT_TRUE(GR_D3D_EndFrame(true));
  ASSERT_NE(ScreenRenderTarget, nullptr);
  ASSERT_NE(ScreenRenderTarget->device, nullptr);
  const std::vector<uint32_t> back = ReadBackBuffer();
  const std::vector<uint32_t> screen = ReadTexture(*ScreenRenderTarget->device->texture);
  ASSERT_EQ(back.size(), size_t(g_BackBufferWidth) * size_t(g_BackBufferHeight));
  EXPECT_EQ(back, screen);
  EXPECT_EQ(back[0] & 0xFFFFFFu, Rgba(200, 10, 20, 0));
  EXPECT_EQ(back.back() & 0xFFFFFFu, 0u);
}

// The present fills the window from the screen target and draws nothing into the back
// buffer; the copy is made when the back buffer is next drawn into (under what is drawn)
// or read, and leaves the blend state and viewport of that moment alone.
TEST_F(DrawSpeedRendererTest, TheBackBufferCopyWaitsForADrawingOrAReadOfIt) {
  const int w = g_BackBufferWidth;
  ASSERT_TRUE(GR_D3D_StartFrame());
  GR_D3D_Clear(Rgba(0, 0, 0, 255), 1.0f, 0, 1);
  GR_D3D_SetViewport(0, 0, 40, 30);
  GR_D3D_Clear(Rgba(200, 10, 20, 255), 1.0f, 0, 1);
  GR_D3D_SetViewport(0, 0, w, g_BackBufferHeight);
  GR_D3D_FinishFrame();
  ASSERT_NE(GR_D3D_PresentableScreenTarget(), nullptr);
  const uint64_t draws = g_GpuCounters.draws;
  ASSERT_TRUE(GR_D3D_PresentAndQueryRefresh());
  EXPECT_EQ(g_GpuCounters.draws, draws);

  g_States.SetRenderState(kRS_AlphaBlendEnable, 0);
  GR_D3D_SetViewport(10, 20, 30, 40);
  GR_D3D_PushRenderTargets();
  GR_D3D_SetRenderTarget(0, nullptr);
  EXPECT_EQ(g_GpuCounters.draws, draws + 1);
  EXPECT_EQ(g_States.GetRenderState(kRS_AlphaBlendEnable), 0u);
  EXPECT_EQ(g_DeviceViewport.x, 10);
  EXPECT_EQ(g_DeviceViewport.height, 40);
  GR_D3D_SetViewport(100, 80, 20, 10);
  GR_D3D_Clear(Rgba(0, 0, 250, 255), 1.0f, 0, 1);
  GR_D3D_PopRenderTargets();
  GR_D3D_SetViewport(0, 0, w, g_BackBufferHeight);
  const std::vector<uint32_t> back = ReadBackBuffer();
  ASSERT_EQ(back.size(), size_t(w) * size_t(g_BackBufferHeight));
  EXPECT_EQ(back[0] & 0xFFFFFFu, Rgba(200, 10, 20, 0));
  EXPECT_EQ(back[size_t(29 * w + 39)] & 0xFFFFFFu, Rgba(200, 10, 20, 0));
  EXPECT_EQ(back[size_t(85 * w + 110)] & 0xFFFFFFu, Rgba(0, 0, 250, 0));
  EXPECT_EQ(back.back() & 0xFFFFFFu, 0u);
  // Read again, the back buffer is not copied over a second time.
  const uint64_t after = g_GpuCounters.draws;
  EXPECT_EQ(ReadBackBuffer(), back);
  EXPECT_EQ(g_GpuCounters.draws, after);
}

}  // namespace
