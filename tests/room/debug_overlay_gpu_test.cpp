// The overlay's marker bars drawn on a 160 x 128 display and read back: a marker that
// starts 33 333 microseconds into the frame starts at half the width; bars hidden again by
// show_debug_overlay after "-debug"; and a marker past the limit that draws nothing.
#include <gtest/gtest.h>

#include <vector>

#include "gfx/d3d_globals.h"
#include "gfx/draw_target_fixture.h"
#include "gfx/render_state.h"
#include "gfx/texture_records.h"
#include "platform/clock/frame_clock.h"
#include "room/debug_overlay.h"
#include "run/command_line.h"
#include "run/misc_builtins.h"
#include "sprite/builtin_images.h"
#include "sprite/font.h"
#include "sprite/sprite_module.h"
#include "support/builtin_call.h"

namespace {

constexpr int kW = 160, kH = 128;
constexpr uint32_t kGreen = 0xFF00FF00u;

void RegisterOverlayOnly() {
  MiscFunctions_RegisterFirst(false);
}

class OverlayDrawTest : public kvtest::DrawTargetTest {
 protected:
  void SetUp() override {
    DrawTargetTest::SetUp();
    Sprite_RegisterModule();
    EmbeddedImage_RegisterBuiltin();
    GR_Texture_FreeAll();
    UseCanvas(kW, kH, false);
    g_DisplayWidth = kW;
    g_DisplayHeight = kH;
    FrameClock_UseFake(5000000);
    DebugOverlay_Init();
    g_DebugOverlayFlags = 0;
    kvtest::EnsureBuiltins("show_debug_overlay", RegisterOverlayOnly);
  }
  void TearDown() override {
    GR_VertexBuilder_Flush();
    g_DebugOverlayFlags = 0;
    FrameClock_UseSystem();
    DebugFont_Forget();
    GR_Texture_FreeAll();
    DrawTargetTest::TearDown();
  }
  // One frame: a green marker from 33 333 to 50 000 microseconds, the frame 60 000 long.
  void Frame() {
    DebugTiming_Reset();
    FrameClock_Advance(33333);
    DebugTiming_Begin(kGreen, "Green");
    FrameClock_Advance(16667);
    DebugTiming_End();
    FrameClock_Advance(10000);
    DebugOverlay_Draw();
  }
};

TEST_F(OverlayDrawTest, MarkerBarsStartAtTheirTime) {
  g_DebugOverlayFlags = kOverlayBars;
  Frame();
  const auto px = Canvas();
  // 33 333 of 66 666.664 microseconds: half the width.
  // The white ticks stand at the quarters (pixel 79 or 80, 119 or 120).
  EXPECT_EQ(At(px, 80, 17), kGreen);
  EXPECT_EQ(At(px, 78, 17) & 0xFFFFFFu, 0x000080u);  // "Total" under it
  EXPECT_EQ(At(px, 118, 17), kGreen);                // to 50 000: three quarters
  EXPECT_EQ(At(px, 121, 17) & 0xFFFFFFu, 0x000080u);
  EXPECT_EQ(At(px, 79, 9), 0xFFFFFFFFu);       // a tick above the bars
  EXPECT_EQ(At(px, 146, 17) & 0xFFFFFFu, 0u);  // past "Total"'s end at 60 000 (144)
}

TEST_F(OverlayDrawTest, DebugThenHiddenDrawsNoBars) {
  ParseCommandLine("-debug");
  ASSERT_EQ(g_DebugOverlayFlags, 2u);
  kvtest::CallBuiltin("show_debug_overlay", {RValue(0.0)});
  Frame();
  const auto px = Canvas();
  for (int x = 0; x < kW; ++x) EXPECT_EQ(At(px, x, 17), 0u) << x;
  g_DebugMode = false;
}

TEST_F(OverlayDrawTest, MarkerPastTheLimitDrawsNothing) {
  g_DebugOverlayFlags = kOverlayBars;
  DebugTiming_Reset();
  for (int i = 1; i < kTimingMarkerCount; ++i) {
    DebugTiming_Begin(0xFF0000FFu, "Filler");
    DebugTiming_End();
  }
  FrameClock_Advance(33333);
  DebugTiming_Begin(kGreen, "Late");  // the 1025th
  FrameClock_Advance(16667);
  DebugTiming_End();
  FrameClock_Advance(10000);
  DebugOverlay_Draw();
  EXPECT_EQ(DebugTiming_Marker(0)->end - DebugTiming_Marker(0)->start, 60000u);
  const auto px = Canvas();
  for (int x = 0; x < kW; ++x) EXPECT_NE(At(px, x, 17), kGreen) << x;
}

TEST_F(OverlayDrawTest, HeaderPanelWithItsRunnerLine) {
  g_DebugOverlayFlags = kOverlayHeader;
  Frame();
  const auto px = Canvas();
  // The panel, 100 rows high: black, blended at alpha 0xC0 over the empty target.
  EXPECT_EQ(At(px, 5, 95) & 0xFFFFFFu, 0u);
  EXPECT_NE(At(px, 5, 95) >> 24, 0u);
  EXPECT_EQ(At(px, 5, 100), 0u);
  auto bright = [&](int x, int y) { return (At(px, x, y) & 0xFF) > 128; };
  // The runner line at row 40; "CLOSE" starts 80 from the right at row 80, nothing left
  // of it on its rows.
  int lit = 0;
  for (int y = 40; y < 53; ++y)
    for (int x = 0; x < kW; ++x) lit += bright(x, y);
  EXPECT_GT(lit, 60);
  int close = 0;
  for (int y = 80; y < 93; ++y)
    for (int x = kW - 80; x < kW - 40; ++x) close += bright(x, y);
  EXPECT_GT(close, 5);
  for (int y = 80; y < 93; ++y)
    for (int x = 0; x < kW - 81; ++x) EXPECT_FALSE(bright(x, y)) << x << "," << y;
}

// Releases of the left button at scripted places, one a step.
std::vector<std::pair<int32_t, int32_t>> g_releases;
bool ScriptedRelease(int32_t* x, int32_t* y) {
  if (g_releases.empty()) return false;
  *x = g_releases.front().first;
  *y = g_releases.front().second;
  g_releases.erase(g_releases.begin());
  return true;
}

TEST_F(OverlayDrawTest, HeaderTogglesAndClose) {
  const auto saved = g_DebugOverlayHooks.LeftReleased;
  g_DebugOverlayHooks.LeftReleased = ScriptedRelease;
  struct Case {
    const char* what;
    uint32_t before;
    std::pair<int32_t, int32_t> at;
    uint32_t after;
  } cases[] = {
      {"FPS toggle on", kOverlayHeader | kOverlayToggles, {20, 15}, 0xBu},
      {"FPS toggle off", 0xBu, {11, 11}, 0x9u},
      {"AUDIO toggle", 0x9u, {30, 40}, 0x19u},
      {"AUDIO edge is outside", 0x9u, {10, 30}, 0x9u},
      {"CLOSE", 0x1Bu, {kW - 50, 88}, 0x12u},
      {"CLOSE right edge is outside", 0x1u, {kW - 16, 88}, 0x1u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_DebugOverlayFlags = c.before;
    g_releases = {c.at};
    Frame();
    EXPECT_EQ(g_DebugOverlayFlags, c.after);
  }
  g_DebugOverlayHooks.LeftReleased = saved;
}

}  // namespace
