// The fixture game run in-process with the drawing modules: each tick draws a frame and
// presents it on the offscreen window.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gfx/d3d_globals.h"
#include "gfx/frame.h"
#include "io/game_window.h"
#include "platform/gpu/swap_chain.h"
#include "platform/window/window.h"
#include "run/fixture_games.h"
#include "run/main_loop.h"
#include "run/runner_fixture_functions.h"
#include "support/renderer_fixture.h"
#include "support/runner_harness.h"
#include "support/test_support.h"

namespace {

// Runs a game file written to a temporary folder through RunnerHarness, with one do-nothing body
// standing in for each compiled function, so no game code draws or changes state. Both tests start
// the harness with StartWithDrawing, step it with Tick, then read the outcome from the renderer's
// and window's globals. Those globals are set up by the start, so a failed start ends the test
// before they are touched.
RValue& Nothing(CInstance*, CInstance*, RValue& result, int, RValue**) {
  return result;
}

TEST(DrawingHarnessTest, ThreeTicksPresentThreeBlackFrames) {
  CompiledFunctionEntry functions[kFixtureCodeCount];
  for (int i = 0; i < kFixtureCodeCount; ++i) functions[i] = {kFixtureNames[i], Nothing, nullptr};
  // Declared before the harness, so it is destroyed after it, as is the function table above.
  kvtest::TempDir dir;
  const std::string game = dir.File("game.win");
  kvtest::WriteTwoRoomGame(game, true);
  kvtest::RunnerHarness h(functions, kFixtureCodeCount);
  ASSERT_TRUE(h.StartWithDrawing(game));
  ASSERT_NE(g_GameWindow, nullptr);
  ASSERT_NE(GR_D3D_Device, nullptr);
  EXPECT_TRUE(g_WindowNotYetShown);
  // Drops whatever start-up recorded, so the counts below cover the three ticks alone.
  h.ClearProbes();
  EXPECT_EQ(h.Tick(3), 3);
  const std::vector<std::string>& p = h.Probes();
  EXPECT_EQ(std::count(p.begin(), p.end(), "present"), 3);
  EXPECT_EQ(std::count(p.begin(), p.end(), "start frame"), 3);
  EXPECT_FALSE(g_WindowNotYetShown);
  EXPECT_TRUE(g_GameWindow->IsVisible());
  const std::vector<uint32_t> pixels = kvtest::RendererTest::ReadBackBuffer();
  // all_of is true for an empty range, so an empty read would otherwise pass as black.
  ASSERT_FALSE(pixels.empty());
  // The mask drops the alpha byte: 0xFF000000 counts as black, 0xFF000001 does not.
  EXPECT_TRUE(
      std::all_of(pixels.begin(), pixels.end(), [](uint32_t c) { return (c & 0x00FFFFFFu) == 0; }));
  h.Finish();
  EXPECT_EQ(GR_D3D_Device, nullptr);
  EXPECT_EQ(g_GameWindow, nullptr);
}

}  // namespace

namespace {

// A size asked for by the window code is applied by the frame ticks' display reset.
TEST(DrawingHarnessTest, PendingWindowSizeIsAppliedWhenTheCountdownEnds) {
  CompiledFunctionEntry functions[kFixtureCodeCount];
  for (int i = 0; i < kFixtureCodeCount; ++i) functions[i] = {kFixtureNames[i], Nothing, nullptr};
  kvtest::TempDir dir;
  const std::string game = dir.File("game.win");
  kvtest::WriteTwoRoomGame(game, true);
  kvtest::RunnerHarness h(functions, kFixtureCodeCount);
  ASSERT_TRUE(h.StartWithDrawing(game));
  ASSERT_NE(g_SwapChain, nullptr);
  EXPECT_EQ(g_SwapChain->width(), 640);
  EXPECT_EQ(h.Tick(1), 1);
  g_WindowSizes.pendingWidth = 320;
  g_WindowSizes.pendingHeight = 240;
  // Two ticks take the count from 3 to 1, and the third reaches 0 and resizes the swap chain.
  DisplayResetCountdown = 3;
  EXPECT_EQ(h.Tick(2), 2);  // the window moves to the size; the render size follows
  EXPECT_EQ(DisplayResetCountdown, 1);
  EXPECT_EQ(g_GameWindow->ClientSize(), (WindowSize{320, 240}));
  EXPECT_EQ(g_RenderWidth, 320);
  EXPECT_EQ(g_SwapChain->width(), 640);
  EXPECT_EQ(h.Tick(1), 1);  // the reset itself
  EXPECT_EQ(DisplayResetCountdown, 0);
  EXPECT_EQ(g_SwapChain->width(), 320);
  EXPECT_EQ(g_SwapChain->height(), 240);
  EXPECT_EQ(g_BackBufferWidth, 320);
  // The reset uses up the request, leaving -1 in place of the 320 asked for.
  EXPECT_EQ(g_WindowSizes.pendingWidth, -1);
}

}  // namespace
