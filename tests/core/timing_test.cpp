/*
 * Tests the sleep functions and the clock by swapping the hooks behind them: g_TimerWaitHook
 * records the waits asked for, with or without performing them, and g_PumpMessagesHook counts
 * message pumping. The SleepTest fixture clears the records and starts the clock before a test,
 * then puts the hooks and the margin back, so settings do not leak into the next one. Waits are in
 * microseconds, while g_SleepMargin counts milliseconds.
 */
#include "core/timing.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Records the timer waits a sleep asks for, then waits them for real.
std::vector<int64_t> g_waits;
// Returns at once, so a test can ask for seconds of sleep without spending them.
void RecordWait(int64_t us) {
  g_waits.push_back(us);
}
void RecordAndWait(int64_t us) {
  g_waits.push_back(us);
  Timing_TimerWait(us);
}
int g_pumps = 0;
void CountPump() {
  ++g_pumps;
}

class SleepTest : public testing::Test {
 protected:
  void SetUp() override {
    g_waits.clear();
    g_pumps = 0;
    savedMargin_ = g_SleepMargin;
    Timing_Init();
  }
  void TearDown() override {
    g_TimerWaitHook = Timing_TimerWait;
    g_PumpMessagesHook = nullptr;
    g_SleepMargin = savedMargin_;
  }
  int savedMargin_ = 10;
};

TEST_F(SleepTest, ClockStartsNearZeroAndNeverFallsBack) {
  int64_t first = Timing_Time();
  EXPECT_GE(first, 0);
  EXPECT_LT(first, 100000);
  int64_t last = first;
  for (int i = 0; i < 10000; ++i) {
    int64_t now = Timing_Time();
    ASSERT_GE(now, last);
    last = now;
  }
}

TEST_F(SleepTest, NothingOrNegativeReturnsWithoutATimer) {
  g_TimerWaitHook = RecordWait;
  for (bool precise : {false, true}) {
    Support_Sleep(0, precise);
    Support_Sleep(-5, precise);
    Timing_Sleep(-1000000, precise);
  }
  EXPECT_TRUE(g_waits.empty());
}

TEST_F(SleepTest, LongSleepsAreCutToThreeSeconds) {
  g_TimerWaitHook = RecordWait;
  Support_Sleep(5000000, false);
  Support_Sleep(3000000, false);
  // One microsecond below the limit passes unchanged, which places the cut exactly at 3000000.
  Support_Sleep(2999999, false);
  EXPECT_EQ(g_waits, (std::vector<int64_t>{3000000, 3000000, 2999999}));
}

TEST_F(SleepTest, PreciseWithinTheMarginOnlySpins) {
  g_TimerWaitHook = RecordWait;
  g_PumpMessagesHook = CountPump;
  g_SleepMargin = 1;
  int64_t start = Timing_Time();
  // Above the 1 ms margin only 500 us remain, less than a whole millisecond, so the timer is not
  // asked and the full time is spun.
  Support_Sleep(1500, true);
  EXPECT_GE(Timing_Time() - start, 1500);
  EXPECT_TRUE(g_waits.empty());
  EXPECT_GT(g_pumps, 0) << "the main thread pumps messages while it spins";
}

TEST_F(SleepTest, PreciseWaitsTheWholeMillisecondsAboveTheMargin) {
  g_TimerWaitHook = RecordAndWait;
  g_SleepMargin = 2;
  int64_t start = Timing_Time();
  // 10000 us less the 2 ms margin leaves one timer wait of 8000 us.
  Timing_Sleep(10000, true);
  EXPECT_GE(Timing_Time() - start, 10000);
  EXPECT_EQ(g_waits, (std::vector<int64_t>{8000}));
}

TEST_F(SleepTest, OtherThreadsDoNotPump) {
  g_PumpMessagesHook = CountPump;
  g_SleepMargin = 10;
  // 500 us lie inside the 10 ms margin, so this thread spins, which on the main thread would pump.
  std::thread t([] { Support_Sleep(500, true); });
  t.join();
  EXPECT_EQ(g_pumps, 0);
}

TEST_F(SleepTest, ImpreciseSleepWaitsOnTheTimer) {
  int64_t start = Timing_Time();
  Support_Sleep(2000, false);
  EXPECT_GE(Timing_Time() - start, 2000);
}

}  // namespace
