// Frame pacing on the fake clock with a stand-in for the output's vertical-blank wait.
#include <gtest/gtest.h>

#include "console_capture.h"
#include "gfx/frame.h"
#include "platform/clock/frame_clock.h"
#include "run/main_loop.h"

namespace {

int64_t g_waitLength = 0;
int g_waits = 0;

// Moves the fake clock on by g_waitLength microseconds, so the pacing code measures a wait of
// exactly that length.
bool FakeWait() {
  ++g_waits;
  FrameClock_SetFakeTime(FrameClock_Now() + g_waitLength);
  return true;
}

class PacingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FrameClock_UseFake(1000000);
    g_VBlankWaitHook = FakeWait;
    g_waits = 0;
    g_waitLength = 100;
    // 60 frames a second on a 120 Hz display: a frame lasts 16 666 microseconds, a refresh 8 333,
    // and each frame spans two refreshes.
    g_GameSpeed = 60;
    g_RefreshRate = 120.0f;
    g_SwapIntervalN = 2;
    g_LastPacingEnd = -1;
    g_PacingDrift = 0;
    g_RevertedToSleep = false;
    DisplayResetCountdown = 0;
    GR_D3D_ClearWaitSamples();
  }
  void TearDown() override {
    g_VBlankWaitHook = nullptr;
    FrameClock_UseSystem();
  }
};

TEST_F(PacingTest, SleepsUntilShortlyBeforeTheFrameIsDueThenWaits) {
  GR_D3D_WaitForVBlank();  // the first call only sets the last end
  const int64_t last = g_LastPacingEnd;
  // The first call waits too, so the count starts again here. With a wait length of 0 the clock
  // then shows only the sleep.
  g_waits = 0;
  g_waitLength = 0;
  EXPECT_FALSE(GR_D3D_WaitForVBlank());
  // 16 666 - 0.9 x 8 333 microseconds after the last end.
  EXPECT_EQ(FrameClock_Now() - last, 9166);
  EXPECT_EQ(g_waits, 1);
  // The frame came 7 500 microseconds early: the drift carries it, bounded by one period.
  EXPECT_EQ(g_PacingDrift, 7500);
}

TEST_F(PacingTest, LateFramePresentsAtOnceWithoutWaiting) {
  GR_D3D_WaitForVBlank();
  g_waits = 0;
  FrameClock_SetFakeTime(FrameClock_Now() + 20000);
  const int64_t before = FrameClock_Now();
  EXPECT_TRUE(GR_D3D_WaitForVBlank());
  EXPECT_EQ(FrameClock_Now(), before);
  EXPECT_EQ(g_waits, 0);
  // The frame is 3 334 microseconds late. The next one would bring the drift to -3334 + 16666 -
  // 40000 = -26668, which is why the clamp below applies.
  EXPECT_EQ(g_PacingDrift, 16666 - 20000);
  FrameClock_SetFakeTime(FrameClock_Now() + 40000);
  EXPECT_TRUE(GR_D3D_WaitForVBlank());
  EXPECT_EQ(g_PacingDrift, -8333);  // clamped to one refresh period
}

TEST_F(PacingTest, NoWholeRatioMeansNoWait) {
  g_SwapIntervalN = 0;
  GR_D3D_WaitForVBlank();
  EXPECT_TRUE(GR_D3D_WaitForVBlank());
  // The count was not cleared after the first call, so it covers both.
  EXPECT_EQ(g_waits, 0);
}

TEST_F(PacingTest, TheTenthLongWaitRevertsToSleeping) {
  kvtest::DebugConsoleCapture console;
  // The limit is 1.1 x 8 333, about 9 166 microseconds, so 9 200 is just over it.
  g_waitLength = 9200;  // longer than 1.1 refresh periods
  for (int i = 0; i < 9; ++i) GR_D3D_WaitForVBlank();
  EXPECT_EQ(GR_D3D_WaitOutOfBoundsCount(), 9);
  EXPECT_FALSE(g_RevertedToSleep);
  GR_D3D_WaitForVBlank();
  EXPECT_TRUE(g_RevertedToSleep);
  EXPECT_EQ(console.text(), "Vsync wait times out of bounds - reverting to sleep based timing\n");
  // Reverting also empties the sample ring.
  EXPECT_EQ(GR_D3D_WaitSampleCount(), 0);
}

TEST_F(PacingTest, RingKeepsTheLatestFiftyNineWaits) {
  g_waitLength = 9200;
  // Five long waits stay below the ten that cause a revert, and the 80 short ones are more than
  // the ring holds, so they push the long ones out.
  for (int i = 0; i < 5; ++i) GR_D3D_WaitForVBlank();
  g_waitLength = 10;
  for (int i = 0; i < 80; ++i) GR_D3D_WaitForVBlank();
  EXPECT_EQ(GR_D3D_WaitSampleCount(), 59);
  EXPECT_EQ(GR_D3D_WaitOutOfBoundsCount(), 0);  // the long ones dropped out
  EXPECT_FALSE(g_RevertedToSleep);
}

TEST_F(PacingTest, WithoutAnOutputWaitPacingRevertsToSleep) {
  kvtest::DebugConsoleCapture console;
  g_VBlankWaitHook = nullptr;
  // With no hook there is nothing to wait on, so the very first call reverts.
  EXPECT_FALSE(GR_D3D_WaitForVBlank());
  EXPECT_TRUE(g_RevertedToSleep);
  EXPECT_EQ(console.text(),
            "Vsync timing not supported in this output configuration - reverting to "
            "sleep-based timing\n");
}

TEST_F(PacingTest, ResetCountdownOfOneNeitherSleepsNorWaits) {
  DisplayResetCountdown = 1;
  GR_D3D_WaitForVBlank();
  const int64_t before = FrameClock_Now();
  EXPECT_FALSE(GR_D3D_WaitForVBlank());
  EXPECT_EQ(FrameClock_Now(), before);
  EXPECT_EQ(g_waits, 0);
  // The countdown is global and TearDown does not restore it.
  DisplayResetCountdown = 0;
}

}  // namespace
