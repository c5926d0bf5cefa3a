/*
 * Drives GameClock from a hand-set microsecond counter, so fixed steps, measured frames and
 * pausing give exact results.
 */
#include "run/game_clock.h"

#include <gtest/gtest.h>

namespace {

int64_t g_now = 0;
int64_t FakeNow() {
  return g_now;
}

// GameClock::Now is a shared function pointer, so the previous one is saved and put back after
// each test.
struct GameClockTest : ::testing::Test {
  void SetUp() override {
    saved = GameClock::Now;
    GameClock::Now = FakeNow;
    g_now = 5000000;
  }
  void TearDown() override { GameClock::Now = saved; }
  int64_t (*saved)();
};

TEST_F(GameClockTest, FixedSpeedStepsTruncatedMicroseconds) {
  GameClock clock;
  clock.SetFps(60);
  EXPECT_EQ(clock.LastTime(), 5000000u);
  clock.Update();
  clock.Update();
  // 1000000 / 60 is 16666.67, cut to 16666; two updates total 33332, not 33333.
  EXPECT_EQ(clock.Delta(), 16666);
  EXPECT_EQ(clock.TotalTime(), 33332u);
  EXPECT_DOUBLE_EQ(clock.GetFps(), 60.0);
}

// A speed so small that its step passes the 64-bit range takes the longest step.
TEST_F(GameClockTest, TinySpeedsTakeTheLongestStep) {
  // At 1e-13 the step would be 1e19 microseconds, above INT64_MAX (about 9.22e18); at 1e-6 it is
  // 1e12 and fits.
  const struct {
    double fps;
    int64_t delta;
  } cases[] = {
      {1e-310, INT64_MAX}, {1.67e-260, INT64_MAX}, {1e-13, INT64_MAX}, {1e-6, 1000000000000}};
  for (const auto& c : cases) {
    GameClock clock;
    clock.SetFps(c.fps);
    clock.Update();
    EXPECT_EQ(clock.Delta(), c.delta) << c.fps;
  }
}

TEST_F(GameClockTest, WithoutSpeedMeasuresRealFramesAndPauseStopsTheTotal) {
  GameClock clock;
  clock.SetFps(0);
  EXPECT_EQ(clock.LastTime(), 0u);
  EXPECT_DOUBLE_EQ(clock.GetFps(), 30.0);  // nothing measured yet
  clock.Update();                          // first frame: from 0 to now
  g_now += 20000;
  clock.Update();
  EXPECT_EQ(clock.Delta(), 20000);
  // 1000000 / 20000 microseconds gives 50.
  EXPECT_DOUBLE_EQ(clock.GetFps(), 50.0);
  const uint64_t total = clock.TotalTime();
  clock.SetPaused(true);
  g_now += 10000;
  clock.Update();
  EXPECT_EQ(clock.TotalTime(), total);
  clock.Reset();
  EXPECT_FALSE(clock.Paused());
  EXPECT_EQ(clock.TotalTime(), 0u);
}

}  // namespace
