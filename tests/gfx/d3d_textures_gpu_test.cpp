// Device textures: sizes, padding, generated mips, lazy device objects, multisampled
// targets with depth, the render-target levels and the guards of the texture stages.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/support_dialogs.h"
#include "draw_target_fixture.h"
#include "gfx/d3d_textures.h"
#include "vm/runtime_error.h"

namespace {

using kvtest::Rgba;

// Collects what the debug console is given.
struct CapturedConsole : tagIConsole {
  // Cuts a message at 1023 characters. Calls are appended, so a test can search everything written
  // since it last cleared the text.
  void Output(const char* format, ...) override {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    text += buffer;
  }
  std::string text;
};

class TextureTest : public kvtest::DrawTargetTest {
 protected:
  void SetUp() override {
    DrawTargetTest::SetUp();
    saved_ = DebugConsole;
    DebugConsole = &console_;
  }
  // Undoes SetUp in reverse. The console must be put back before the fixture dies, or DebugConsole
  // would point at a destroyed member.
  void TearDown() override {
    DebugConsole = saved_;
    DrawTargetTest::TearDown();
  }
  // Fills the texture with colours that vary by position, so that misplaced texels show up. The
  // caller has to free the result.
  D3DTexture* FromPixels(int w, int h, int mipCap, uint32_t options = 0) {
    D3DTexture* t = GR_D3D_CreateTexture(w, h, mipCap, options, 6);
    std::vector<uint32_t> px(size_t(w) * h);
    for (size_t i = 0; i < px.size(); ++i)
      px[i] = Rgba(uint32_t(i * 7 % 256), uint32_t(i % 200), 9, 255);
    GR_D3D_UpdateTexture(t, w, h, px.data());
    return t;
  }
  CapturedConsole console_;
  tagIConsole* saved_ = nullptr;
};

TEST_F(TextureTest, SizesRoundUpToPowersOfTwoWithinTheLargest) {
  const int largest = GR_D3D_GetMaxTextureSize();
  EXPECT_GE(largest, 2048);
  // Zero rounds up to 1 and a power of two stays as it is. One below the largest size rounds up to
  // it and one above is cut down to it, so the limit itself is a power of two.
  const std::pair<int, int> cases[] = {
      {100, 128}, {0, 1}, {1, 1}, {2048, 2048}, {largest - 1, largest}, {largest + 1, largest}};
  for (auto [n, expected] : cases) EXPECT_EQ(GR_D3D_RoundTextureSize(n), expected) << n;
}

TEST_F(TextureTest, AnUploadRepeatsTheLastColumnIntoThePadding) {
  const uint32_t px[6] = {1, 2, 3, 4, 5, 6};  // 3 x 2
  D3DTexture* t = GR_D3D_CreateTexture(3, 2, 0, 0, 6);
  ASSERT_EQ(t->width, 4);
  ASSERT_EQ(t->height, 2);
  GR_D3D_UpdateTexture(t, 3, 2, px);
  // The stored rows are four texels wide: 1 2 3 3, then 4 5 6 6.
  auto* stored = reinterpret_cast<const uint32_t*>(t->pixels);
  EXPECT_EQ(std::vector<uint32_t>(stored, stored + 8),
            (std::vector<uint32_t>{1, 2, 3, 3, 4, 5, 6, 6}));
  GR_D3D_EnsureTexture(t, false, 0);
  ASSERT_NE(t->device, nullptr);
  EXPECT_EQ(ReadRGBA(*t->device->texture), (std::vector<uint32_t>{1, 2, 3, 3, 4, 5, 6, 6}));
  // A region upload reaches the device texture; one outside changes nothing.
  reinterpret_cast<uint32_t*>(t->pixels)[5] = 77;
  // Texel 5 of a four-wide texture is x = 1, y = 1 (1 * 4 + 1), just the one this region covers.
  // The region at 9, 9 lies wholly outside and still reports success.
  EXPECT_TRUE(GR_D3D_UpdateTextureRegion(t, 1, 1, 1, 1));
  EXPECT_TRUE(GR_D3D_UpdateTextureRegion(t, 9, 9, 4, 4));
  EXPECT_EQ(ReadRGBA(*t->device->texture)[5], 77u);
  GR_D3D_FreeTexture(t);
}

TEST_F(TextureTest, MipLevelsFollowTheModeAndTheCap) {
  struct Case {
    int w, h, cap, mode;
    uint32_t options;
    int levels;
  };
  // A cap of 1 allows one level below the base and a cap of 0 sets no limit: 256 halves down to 1
  // in nine levels. The longer side decides, so 64 x 1 has seven. Mode 1 makes mips, modes 0 and
  // -1 make none, and mode 2 makes them only for a marked texture.
  const Case cases[] = {
      {256, 256, 1, 1, 0, 2},  {256, 256, 0, 1, 0, 9}, {64, 1, 0, 1, 0, 7},
      {256, 256, 0, 0, 0, 1},  {256, 256, 0, 2, 0, 1}, {256, 256, 0, 2, kD3DTexMarkedForMips, 9},
      {256, 256, 0, -1, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " cap " + std::to_string(c.cap) +
                 " mode " + std::to_string(c.mode));
    D3DTexture* t = FromPixels(c.w, c.h, c.cap, c.options);
    GR_D3D_EnsureTexture(t, false, c.mode);
    ASSERT_NE(t->device, nullptr);
    EXPECT_EQ(t->device->desc.mip_levels, c.levels);
    GR_D3D_FreeTexture(t);
  }
}

TEST_F(TextureTest, GeneratedLevelsAverageTheirTexelsRoundingDown) {
  // 64 x 1: every level halves the row, each texel the mean of a pair.
  std::vector<uint32_t> row(64);
  // Red reaches 63 * 3 = 189 and green goes down to 192, so no channel wraps. Neighbours differ by
  // odd amounts, which brings out the rounding: red 0 and 3 average to 1, not 2.
  for (int i = 0; i < 64; ++i) row[size_t(i)] = Rgba(uint32_t(i * 3), uint32_t(255 - i), 1, 255);
  D3DTexture* t = GR_D3D_CreateTexture(64, 1, 0, 0, 6);
  GR_D3D_UpdateTexture(t, 64, 1, row.data());
  GR_D3D_EnsureTexture(t, false, 1);
  // Each expected level is computed from the rounded level before it, not from the original row,
  // so the rounding losses add up as they do in the texture.
  std::vector<uint32_t> level = row;
  for (int l = 1; l < 7; ++l) {
    std::vector<uint32_t> next(level.size() / 2);
    for (size_t i = 0; i < next.size(); ++i)
      for (int c = 0; c < 4; ++c) {
        // Each channel is averaged on its own. Averaging whole words would carry bits from one
        // channel into the next.
        uint32_t a = level[2 * i] >> (8 * c) & 0xFF, b = level[2 * i + 1] >> (8 * c) & 0xFF;
        next[i] |= ((a + b) / 2) << (8 * c);
      }
    EXPECT_EQ(ReadRGBA(*t->device->texture, l), next) << "level " << l;
    level = next;
  }
  // 2 x 2 to 1 x 1: the mean of four, rounding down.
  const uint32_t four[4] = {Rgba(1, 0, 0, 255), Rgba(2, 0, 0, 255), Rgba(2, 0, 0, 255),
                            Rgba(2, 3, 0, 255)};
  D3DTexture* q = GR_D3D_CreateTexture(2, 2, 0, 0, 6);
  GR_D3D_UpdateTexture(q, 2, 2, four);
  GR_D3D_EnsureTexture(q, false, 1);
  // Red is (1 + 2 + 2 + 2) / 4 = 1.75 and green 3 / 4. Rounding to nearest would give 2 and 1
  // instead of 1 and 0.
  EXPECT_EQ(ReadRGBA(*q->device->texture, 1), std::vector<uint32_t>{Rgba(1, 0, 0, 255)});
  GR_D3D_FreeTexture(t);
  GR_D3D_FreeTexture(q);
}

TEST_F(TextureTest, MarkedOnlyModeRemakesAnUnmarkedTextureWithoutMips) {
  D3DTexture* t = FromPixels(16, 16, 0);
  GR_D3D_EnsureTexture(t, false, 1);
  ASSERT_EQ(t->device->desc.mip_levels, 5);
  g_States.SetSamplerState(0, kSS_MipEnable, 2);
  // Binding checks the device texture against the stage's mip state. The five levels made for mode
  // 1 do not suit mode 2 on an unmarked texture, so it is made again with one.
  GR_D3D_SetTexture(0, t);
  EXPECT_EQ(t->device->desc.mip_levels, 1);
  // Empties the stage first, so that it does not go on holding the texture about to be freed.
  GR_D3D_SetTexture(0, nullptr);
  GR_D3D_FreeTexture(t);
}

TEST_F(TextureTest, FlushingReleasesAndTheNextUseRemakes) {
  D3DTexture* kept = FromPixels(4, 4, 0, kD3DTexKeepOnFlush);
  D3DTexture* plain = FromPixels(4, 4, 0);
  GR_D3D_EnsureTexture(kept, false, 0);
  GR_D3D_EnsureTexture(plain, false, 0);
  EXPECT_TRUE(plain->flags & kD3DTexFlagResident);
  // Flushing drops only the device object. The pixels in memory stay, and the prefetch below
  // rebuilds the texture from them.
  GR_D3D_FlushAllTextures(false);
  EXPECT_NE(kept->device, nullptr);
  EXPECT_EQ(plain->device, nullptr);
  EXPECT_FALSE(plain->flags & kD3DTexFlagResident);
  GR_D3D_PrefetchTexture(plain);
  ASSERT_NE(plain->device, nullptr);
  EXPECT_EQ(ReadRGBA(*plain->device->texture)[0], reinterpret_cast<uint32_t*>(plain->pixels)[0]);
  GR_D3D_FreeTexture(kept);
  GR_D3D_FreeTexture(plain);
}

TEST_F(TextureTest, RawBlobsAreDecodedOnFirstUse) {
  struct {
    // Four header words followed by the pixels, with no padding between them, so sizeof raw is the
    // exact length of the blob.
    uint32_t tag = 0x20574152, width = 2, height = 1, format = 0;
    uint32_t pixels[2] = {Rgba(1, 2, 3, 4), Rgba(5, 6, 7, 8)};
  } raw;
  D3DTextureReport report;
  D3DTexture* t = GR_D3D_CreateTextureFromImage(&raw, sizeof raw, &report, true);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(report.width, 2);
  EXPECT_EQ(report.bitsPerPixel, 32);
  // The report is filled from the header alone; no device texture exists until the first
  // EnsureTexture.
  EXPECT_EQ(t->device, nullptr);
  GR_D3D_EnsureTexture(t, false, 0);
  ASSERT_NE(t->device, nullptr);
  EXPECT_EQ(ReadRGBA(*t->device->texture), (std::vector<uint32_t>{raw.pixels[0], raw.pixels[1]}));
  GR_D3D_FreeTexture(t);
  // A header claiming more pixels than the blob holds uploads none.
  raw.height = 1000;
  t = GR_D3D_CreateTextureFromImage(&raw, sizeof raw, &report, true);
  // 2 x 1000 pixels would need 8000 bytes and the blob holds 8. The check here is that making and
  // freeing the texture get through.
  GR_D3D_EnsureTexture(t, false, 0);
  GR_D3D_FreeTexture(t);
  // Neither "RAW " nor PNG: no texture.
  raw.tag = 0x12345678;
  EXPECT_EQ(GR_D3D_CreateTextureFromImage(&raw, sizeof raw, &report, true), nullptr);
}

TEST_F(TextureTest, MultisampledTargetsResolveForSampling) {
  // A global setting, read when the target is made. It goes back to 0 at the end so that later
  // tests get single-sampled targets.
  g_MultisampleLevel = 4;
  D3DTexture* t = GR_D3D_CreateTexture(8, 8, 0, kD3DTexRenderTarget | kD3DTexWantsDepth, 6);
  GR_D3D_EnsureTexture(t, false, -1);
  ASSERT_NE(t->device, nullptr);
  EXPECT_TRUE(t->device->flags & kDevTexMultisampled);
  ASSERT_NE(t->device->depthView, nullptr);
  EXPECT_EQ(t->device->depth->desc().sample_count, 4);
  ASSERT_TRUE(GR_D3D_PushRenderTargets());
  GR_D3D_SetRenderTarget(0, t);
  GR_D3D_Clear(Rgba(9, 99, 199, 255), 1.0f, 0, 3);
  FullQuad16(Rgba(250, 0, 0, 255));
  // The quad is only batched so far. It must be drawn before the pop, while t is still the target.
  GR_VertexBuilder_Flush();
  GR_D3D_PopRenderTargets();
  EXPECT_TRUE(t->device->flags & kDevTexUnresolved);
  // Passing true asks for the resolve: the flag is cleared and the single-sampled texture, which
  // is what ReadRGBA reads, gets the drawn colour.
  GR_D3D_EnsureTexture(t, true, -1);
  EXPECT_FALSE(t->device->flags & kDevTexUnresolved);
  // Texel 27 is x = 3, y = 3 (3 * 8 + 3), where the quad has replaced the clear colour.
  EXPECT_EQ(ReadRGBA(*t->device->texture)[27], Rgba(250, 0, 0, 255));
  g_MultisampleLevel = 0;
  GR_D3D_FreeTexture(t);
}

TEST_F(TextureTest, LevelsPushEightTimesAndPopToLevelZero) {
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(GR_D3D_PushRenderTargets()) << i;
  EXPECT_FALSE(GR_D3D_PushRenderTargets());
  EXPECT_EQ(g_RenderTargetLevel, 8);
  // A push hands the current colour target on to the new level, so the fixture's target is still
  // there after eight of them.
  EXPECT_EQ(g_RenderTargetLevels[8].colour[0], target);
  // Two pops more than there were pushes: at level 0 a pop still succeeds and changes nothing.
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(GR_D3D_PopRenderTargets());
  EXPECT_EQ(g_RenderTargetLevel, 0);
  // The colour slots are 0 to 3, so 4 is refused.
  EXPECT_FALSE(GR_D3D_SetRenderTarget(4, target));
}

TEST_F(TextureTest, AStageRefusesTheTextureBeingDrawnInto) {
  D3DTexture* surface = GR_D3D_CreateTexture(4, 4, 0, kD3DTexRenderTarget, 6);
  // At level 0 no check is made.
  GR_D3D_SetTexture(0, surface);
  EXPECT_EQ(g_StageTextures[0], surface);
  GR_D3D_SetTexture(0, nullptr);
  ASSERT_TRUE(GR_D3D_PushRenderTargets());
  GR_D3D_SetRenderTarget(0, surface);
  // Cleared so that the search finds only what the next call writes.
  console_.text.clear();
  GR_D3D_SetTexture(0, surface);
  EXPECT_EQ(g_StageTextures[0], nullptr);
  // A texture bound as colour target 0 is reported in the depth buffer wording. The surface
  // wording comes for slot 1 below, once slot 0 has been emptied.
  EXPECT_NE(
      console_.text.find("Trying to set texture that is also bound as depth buffer - bailing"),
      std::string::npos);
  GR_D3D_SetRenderTarget(0, nullptr);
  GR_D3D_SetRenderTarget(1, surface);
  console_.text.clear();
  GR_D3D_SetTexture(0, surface);
  EXPECT_NE(console_.text.find("Trying to set texture that is also bound as surface - bailing"),
            std::string::npos);
  // Freeing a texture that is still a target is refused.
  EXPECT_THROW(GR_D3D_FreeTexture(surface), VXKVLException);
  // With the level gone the surface is no longer a target, so the same call that threw now
  // succeeds.
  GR_D3D_PopRenderTargets();
  EXPECT_TRUE(GR_D3D_FreeTexture(surface));
  // The screen target may be freed while it is the frame's target.
  GR_D3D_SetRenderTarget(0, ScreenRenderTarget);
  EXPECT_TRUE(GR_D3D_FreeTexture(ScreenRenderTarget));
  EXPECT_EQ(g_RenderTargetLevels[0].colour[0], nullptr);
  // The screen target is made anew and the fixture's target returns to slot 0, where the test
  // found it.
  GR_D3D_CreateScreenRenderTarget();
  GR_D3D_SetRenderTarget(0, target);
}

// Kept at file scope because CountBox, a plain function, has no other place for its count.
int g_boxes = 0;
int CountBox(const char*, const char*) {
  return ++g_boxes;
}

TEST_F(TextureTest, ATooLargeTextureShowsItsBoxOnce) {
  g_boxes = 0;
  auto saved = Support_MessageBoxHook;
  Support_MessageBoxHook = CountBox;
  D3DTexture* t = GR_D3D_CreateTexture(16385, 2, 0, kD3DTexRenderTarget, 6);
  // Each call tries again and fails, leaving the device null, but only the first may show the box.
  for (int i = 0; i < 3; ++i) GR_D3D_EnsureTexture(t, false, -1);
  Support_MessageBoxHook = saved;
  EXPECT_EQ(t->device, nullptr);
  EXPECT_EQ(g_boxes, 1);
  // The message gives the size as requested: this render target was neither rounded up nor cut
  // down to the largest size.
  EXPECT_NE(
      console_.text.find("Attempting to create a texture of size 16385 x 2 in SetupD3DTexture"),
      std::string::npos);
  // Bound to a stage it shows white.
  GR_D3D_SetTexture(2, t);
  EXPECT_EQ(g_StageTextures[2], nullptr);
  GR_D3D_FreeTexture(t);
}

}  // namespace
