// Shown virtual keys drawn into a 160 x 120 window and read back: white where a key is,
// scaled from GUI coordinates into the drawn area.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gfx/d3d_device.h"
#include "gfx/d3d_globals.h"
#include "gfx/frame.h"
#include "gfx/pixel_readback.h"
#include "gfx/vertex_batch.h"
#include "io/game_window.h"
#include "io/virtual_keys.h"
#include "platform/window/window.h"
#include "room/frame_draw.h"
#include "run/runner_state.h"
#include "support/renderer_fixture.h"

namespace {

constexpr int kW = 160, kH = 120;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

class VirtualKeyDrawTest : public kvtest::RendererTest {
 protected:
  // The globals are saved before any is changed, and g_GameWindow only borrows the fixture's
  // window.
  void SetUp() override {
    RendererTest::SetUp();
    savedGlobals_ = g_RunnerGlobals;
    g_RunnerGlobals.applicationSurface = kApplicationSurfaceNone;
    g_RunnerGlobals.applicationSurfaceWidth = g_RunnerGlobals.applicationSurfaceHeight = 0;
    // Leaves the GUI size unset, so a test that wants one sets it after this.
    FrameDraw_Reset();
    GR_D3D_BeginFrame();
    g_GameWindow = window();
    IO_AllocateVirtualKeys();
  }
  void TearDown() override {
    IO_FreeVirtualKeys();
    g_GameWindow = nullptr;
    GR_D3D_FinishFrame();
    FrameDraw_Reset();
    g_RunnerGlobals = savedGlobals_;
    RendererTest::TearDown();
  }
  // Sets the corners and flags only. Width and height are left as taken, since the expected pixels
  // follow from the corners.
  static void Show(int32_t x, int32_t y, int32_t right, int32_t bottom) {
    VirtualButton* b = IO_TakeVirtualButton();
    b->x = x;
    b->y = y;
    b->right = right;
    b->bottom = bottom;
    b->flags = kVirtualKeyInUse | kVirtualKeyShown;
  }
  // Clears to opaque black first, so a white pixel can only come from a key. The flush has to come
  // before the read, or vertices still in the batch would be missing from the pixels.
  std::vector<uint32_t> Drawn() {
    GR_D3D_Clear(0xFF000000u, 1.0f, 0, 3);
    IO_DrawVirtualButtons();
    GR_VertexBuilder_Flush();
    std::vector<uint32_t> out(size_t(kW) * kH);
    EXPECT_TRUE(GR_D3D_ReadScreenPixels(0, 0, kW, kH, out.data()));
    return out;
  }
  // Rows are kW pixels long from the top: (41, 31) is element 31 * 160 + 41 = 5001.
  static uint32_t At(const std::vector<uint32_t>& px, int x, int y) {
    return px[size_t(y) * kW + x];
  }
  RunnerGlobals savedGlobals_{};
};

// The key covers x 40 to 80 and y 30 to 60. The samples lie one or two pixels to either side of
// its edges, so an exact edge pixel decides nothing. The hidden key spans (100, 0) to (150, 100),
// around the last sample.
TEST_F(VirtualKeyDrawTest, WithTheGuiSizeUnsetAKeyIsDrawnAtItsClientPosition) {
  Show(40, 30, 80, 60);
  VirtualButton* hidden = IO_TakeVirtualButton();
  *hidden = {kVirtualKeyInUse, hidden->index, 100, 0, 150, 100, 50, 100, 0, 0, 0, 0};
  const auto px = Drawn();
  EXPECT_EQ(At(px, 41, 31), kWhite);
  EXPECT_EQ(At(px, 78, 58), kWhite);
  EXPECT_NE(At(px, 38, 45), kWhite);
  EXPECT_NE(At(px, 82, 45), kWhite);
  EXPECT_NE(At(px, 60, 62), kWhite);
  EXPECT_NE(At(px, 120, 50), kWhite);  // in use but not shown
}

// The scale is 160 / 80 = 2 and 120 / 60 = 2, so the corners (40, 30) and (80, 60) land on (80,
// 60) and (160, 120). The last two samples lie just left of and just above that area.
TEST_F(VirtualKeyDrawTest, AGuiOfHalfTheClientSizeDrawsKeysTwiceAsLarge) {
  g_FrameDraw.guiWidth = 80;
  g_FrameDraw.guiHeight = 60;
  Show(40, 30, 80, 60);
  const auto px = Drawn();
  EXPECT_EQ(At(px, 82, 62), kWhite);
  EXPECT_EQ(At(px, 158, 118), kWhite);
  EXPECT_NE(At(px, 78, 90), kWhite);
  EXPECT_NE(At(px, 120, 58), kWhite);
}

}  // namespace
