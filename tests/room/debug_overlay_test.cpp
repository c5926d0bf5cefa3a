// Timing markers on the fake clock: the frame rate from "Total", markers past the limit,
// the frame counter, the overlay's text widths and tap sequences, and the one flags word
// set by the command line, the options file and show_debug_overlay.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "core/support.h"
#include "gfx/d3d_globals.h"
#include "platform/clock/frame_clock.h"
#include "room/debug_overlay.h"
#include "run/command_line.h"
#include "run/misc_builtins.h"
#include "sprite/builtin_images.h"
#include "sprite/font.h"

namespace {

class DebugTimingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FrameClock_UseFake(1000000);
    g_DebugOverlayFlags = 0;
    g_FpsReal = 0;
  }
  void TearDown() override {
    FrameClock_UseSystem();
    g_DebugOverlayFlags = 0;
  }
};

TEST_F(DebugTimingTest, TotalGivesTheFrameRate) {
  DebugTiming_Reset();
  FrameClock_Advance(16000);
  DebugOverlay_Draw();
  EXPECT_FLOAT_EQ(g_FpsReal, 62.5f);
  // A frame that took no time keeps the last rate.
  DebugTiming_Reset();
  DebugOverlay_Draw();
  EXPECT_FLOAT_EQ(g_FpsReal, 62.5f);
}

TEST_F(DebugTimingTest, FrameCounterAdvancesOncePerStep) {
  const uint32_t before = g_FrameCounter;
  DebugTiming_Reset();
  DebugOverlay_Draw();
  DebugOverlay_Draw();  // a step without a frame start opens and closes one itself
  EXPECT_EQ(g_FrameCounter, before + 2);
}

TEST_F(DebugTimingTest, MarkersPastTheLimitDoNotCutTotalShort) {
  DebugTiming_Reset();
  DebugTiming_Begin(0xFF00FF00u, "Outer");
  FrameClock_Advance(10);
  for (int i = 0; i < 1100; ++i) {
    DebugTiming_Begin(0xFF0000FFu, "Inner");
    DebugTiming_End();
  }
  EXPECT_EQ(DebugTiming_MarkerCount(), kTimingMarkerCount);
  // The dropped markers' ends closed nothing: "Outer" and "Total" are still open.
  EXPECT_EQ(DebugTiming_Marker(1)->end, DebugTiming_Marker(1)->start);
  FrameClock_Advance(500);
  DebugTiming_End();  // "Outer"
  EXPECT_EQ(DebugTiming_Marker(1)->end - DebugTiming_Marker(1)->start, 510u);
  FrameClock_Advance(19490);
  DebugOverlay_Draw();
  EXPECT_EQ(DebugTiming_Marker(0)->end - DebugTiming_Marker(0)->start, 20000u);
  EXPECT_FLOAT_EQ(g_FpsReal, 50.0f);
  // Ends with nothing open do nothing.
  DebugTiming_End();
  DebugTiming_End();
}

TEST_F(DebugTimingTest, NestingDeeperThanTheStackIsBalanced) {
  DebugTiming_Reset();
  for (int i = 0; i < 1500; ++i) DebugTiming_Begin(0xFFFFFFFFu, "Deep");
  for (int i = 0; i < 1500; ++i) DebugTiming_End();
  FrameClock_Advance(8000);
  DebugOverlay_Draw();
  EXPECT_FLOAT_EQ(g_FpsReal, 125.0f);
}

TEST_F(DebugTimingTest, TabsStopAtMultiplesOf64) {
  const int32_t digit = kDebugFontGlyphs[('6' - 32) * 4 + 2];
  const int32_t f = kDebugFontGlyphs[('f' - 32) * 4 + 2];
  struct Case {
    const char* text;
    int32_t width;
  } cases[] = {
      {"\t", 64},
      {"6\t", 64},
      {"66\t\t6", 128 + digit},
      {"6f", digit + f},
      {"\x01\x7F", kDebugFontGlyphs[(127 - 32) * 4 + 2]},  // below 33 draws nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DebugOverlay_GetTextWidth(c.text, int32_t(std::strlen(c.text))), c.width);
  }
}

TEST_F(DebugTimingTest, TapSequencesCompleteOnlyInOrder) {
  const TapCell seq[3] = {{0, 0, 0}, {9, 9, 0}, {5, 5, 1}};
  // 100 x 100 display: the cell is a tenth of each side.
  const int32_t w = g_DisplayWidth, h = g_DisplayHeight;
  g_DisplayWidth = g_DisplayHeight = 100;
  EXPECT_FALSE(DebugOverlay_Tap(seq, 3, 5, 5));
  EXPECT_FALSE(DebugOverlay_Tap(seq, 3, 95, 95));
  EXPECT_TRUE(DebugOverlay_Tap(seq, 3, 45, 62));  // (4, 6) within one of (5, 5)
  // A wrong tap starts over.
  EXPECT_FALSE(DebugOverlay_Tap(seq, 3, 5, 5));
  EXPECT_FALSE(DebugOverlay_Tap(seq, 3, 50, 50));
  EXPECT_FALSE(DebugOverlay_Tap(seq, 3, 95, 95));
  EXPECT_FALSE(DebugOverlay_Tap(seq, 3, 5, 5));
  EXPECT_FALSE(DebugOverlay_Tap(seq, 3, 150, 95));  // outside the grid resets too
  EXPECT_FALSE(DebugOverlay_Tap(seq, 3, 55, 55));
  g_DisplayWidth = w;
  g_DisplayHeight = h;
}

// An options file of fixed values.
struct Options : OptionsReader {
  std::map<std::string, int> values;
  int ReadInt(const char* section, const char* key, int def) override {
    auto it = values.find(std::string(section) + "." + key);
    return it == values.end() ? def : it->second;
  }
};

TEST_F(DebugTimingTest, OneFlagsWordForEverySource) {
  ParseCommandLine("-debug");
  EXPECT_EQ(g_DebugOverlayFlags, 2u);
  ParseCommandLine("-audiodebug");
  EXPECT_EQ(g_DebugOverlayFlags, 0x10u);
  ParseCommandLine("");
  Options ini;
  ini.values["DEFAULT.Debug"] = 1;
  CmdLine_ApplyOptionsDefaults(&ini);
  EXPECT_EQ(g_DebugOverlayFlags, 2u);
  EXPECT_TRUE(g_DebugMode);
  g_DebugMode = false;
}

}  // namespace
