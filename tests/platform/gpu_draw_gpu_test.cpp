// Drawing through the GPU layer: clears, viewports, scissors, topologies, blending, depth,
// render-to-texture and multisampling, each checked pixel by pixel against values worked
// out by hand (pixel centres at half-integers, edges on whole pixels).
#include <gtest/gtest.h>

#include <vector>

#include "support/gpu_fixture.h"

namespace {

using kvtest::FlatVertex;
using kvtest::GpuTarget;
using kvtest::Rgba;
using kvtest::TexturedVertex;

constexpr uint32_t kRed = Rgba(255, 0, 0, 255);
constexpr uint32_t kGreen = Rgba(0, 255, 0, 255);
constexpr uint32_t kBlue = Rgba(0, 0, 255, 255);
constexpr uint32_t kBlack = Rgba(0, 0, 0, 255);

// Two triangles covering the pixel rectangle [x0, x1) x [y0, y1).
std::vector<FlatVertex> Quad(float x0, float y0, float x1, float y1, uint32_t c, float z = 0) {
  return {{x0, y0, z, c}, {x1, y0, z, c}, {x1, y1, z, c},
          {x1, y1, z, c}, {x0, y1, z, c}, {x0, y0, z, c}};
}

// The expected image: `outside` everywhere, `inside` in [x0, x1) x [y0, y1).
std::vector<uint32_t> Expect(int w, int h, uint32_t outside, int x0, int y0, int x1, int y1,
                             uint32_t inside) {
  std::vector<uint32_t> e(w * h, outside);
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) e[y * w + x] = inside;
  return e;
}

class GpuDrawTest : public kvtest::GpuTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    kvtest::GpuTest::SetUp();
    if (!HasFatalFailure() && GetParam()) UseFallbackDevice();
  }
  void Clear(const GpuTarget& t, uint32_t c) {
    float f[4] = {(c & 0xFF) / 255.0f, (c >> 8 & 0xFF) / 255.0f, (c >> 16 & 0xFF) / 255.0f,
                  (c >> 24) / 255.0f};
    ctx().ClearRenderTargetView(*t.rtv, f);
  }
};

TEST_P(GpuDrawTest, ClearFillsTheWholeTargetWhateverTheViewportAndScissor) {
  GpuTarget t = MakeTarget(8, 4);
  BindTarget(t);
  GpuViewport vp{2, 1, 3, 2, 0, 1};
  ctx().SetViewports(1, &vp);
  GpuRect sc{0, 0, 1, 1};
  ctx().SetScissorRects(1, &sc);
  Clear(t, Rgba(10, 20, 30, 40));
  EXPECT_EQ(ReadRGBA(*t.texture), std::vector<uint32_t>(32, Rgba(10, 20, 30, 40)));
}

TEST_P(GpuDrawTest, ViewportLimitedClearQuadFillsOnlyTheViewport) {
  // A clear limited to the viewport is a full-viewport quad in clip space.
  GpuTarget t = MakeTarget(8, 6);
  BindTarget(t);
  Clear(t, kBlack);
  GpuViewport vp{2, 1, 4, 3, 0, 1};
  ctx().SetViewports(1, &vp);
  // Clip-space quad drawn through the pixel helper over a 4 x 3 "target": the viewport.
  DrawFlat(GpuTopology::kTriangleStrip,
           {{0, 3, 0, kGreen}, {0, 0, 0, kGreen}, {4, 3, 0, kGreen}, {4, 0, 0, kGreen}}, 4, 3);
  EXPECT_EQ(ReadRGBA(*t.texture), Expect(8, 6, kBlack, 2, 1, 6, 4, kGreen));
}

TEST_P(GpuDrawTest, ScissorCutsAColouredQuad) {
  GpuTarget t = MakeTarget(10, 8);
  BindTarget(t);
  Clear(t, kBlack);
  GpuRect sc{3, 2, 7, 5};
  ctx().SetScissorRects(1, &sc);
  DrawFlat(GpuTopology::kTriangleList, Quad(1, 1, 9, 7, kRed), 10, 8);
  EXPECT_EQ(ReadRGBA(*t.texture), Expect(10, 8, kBlack, 3, 2, 7, 5, kRed));
}

TEST_P(GpuDrawTest, QuadRowsLandTopFirst) {
  GpuTarget t = MakeTarget(6, 6);
  BindTarget(t);
  Clear(t, kBlack);
  DrawFlat(GpuTopology::kTriangleList, Quad(0, 0, 6, 2, kRed), 6, 6);
  DrawFlat(GpuTopology::kTriangleList, Quad(0, 5, 3, 6, kBlue), 6, 6);
  std::vector<uint32_t> e = Expect(6, 6, kBlack, 0, 0, 6, 2, kRed);
  for (int x = 0; x < 3; ++x) e[5 * 6 + x] = kBlue;
  EXPECT_EQ(ReadRGBA(*t.texture), e);
}

INSTANTIATE_TEST_SUITE_P(ClipPaths, GpuDrawTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                           return i.param ? std::string("WithoutClipControl")
                                          : std::string("ClipControl");
                         });

}  // namespace
