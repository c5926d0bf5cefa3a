// Frame pacing and the frame tick's clocks, on the fake frame clock.
#include <gtest/gtest.h>

#include <string>

#include "assets/room.h"
#include "assets/room_table.h"
#include "core/runtime_flags.h"
#include "platform/clock/frame_clock.h"
#include "run/event_dispatch.h"
#include "run/frame_hooks.h"
#include "run/game_clock.h"
#include "run/game_flow.h"
#include "run/main_loop.h"
#include "run/runner_state.h"
#include "vm/gc.h"

namespace {

// One row is the arguments of FramePacing_Compute and the two results expected. The elapsed time
// and the sleep are in microseconds, the refresh in Hz. In the table a swap interval of -1 goes
// with rows that have no vertical blanks.
struct PacingCase {
  const char* what;
  bool fixed;
  int32_t speed;
  int64_t elapsed;
  bool vblank;
  bool vsync;
  float refresh;
  int64_t sleep;
  int32_t swap;
};

TEST(FramePacingTest, WaitAndSwapInterval) {
  // Where the timer waits, the sleep is 1000000 / speed, rounded down, less the elapsed time: 60
  // with 4000 elapsed gives 16666 - 4000 = 12666. A row expects a sleep of 0 where vertical blanks
  // do the pacing.
  const PacingCase cases[] = {
      {"60 on 60 Hz with vsync: presenting paces", true, 60, 0, true, true, 60, 0, 1},
      {"30 on 60 Hz: two blanks per frame", true, 30, 0, true, true, 60, 0, 2},
      {"30 on 60 Hz without vsync", true, 30, 0, true, false, 60, 0, 2},
      {"60 on 144 Hz: 2.4 is no multiple, the timer waits", true, 60, 0, true, true, 144, 16666, 1},
      {"15 on 75 Hz: five blanks is too many", true, 15, 0, true, false, 75, 66666, 0},
      {"59.94 Hz is near enough to 60", true, 60, 0, true, true, 59.94f, 0, 1},
      {"speed above ten times the refresh", true, 700, 0, true, false, 60, 0, 0},
      {"without vertical blanks the timer waits", true, 60, 4000, false, true, 60, 12666, -1},
      {"a long frame waits nothing", true, 60, 20000, false, false, 60, 0, -1},
      {"the wait is at most a second", true, 1, 0, false, false, 60, 1000000, -1},
      {"no fixed speed: no wait", false, 60, 0, false, false, 60, 0, -1},
      {"no fixed speed keeps the vsync interval", false, 60, 0, true, true, 60, 0, 1},
  };
  for (const PacingCase& c : cases) {
    SCOPED_TRACE(c.what);
    const FramePacing p =
        FramePacing_Compute(c.fixed, c.speed, c.elapsed, c.vblank, c.vsync, c.refresh);
    EXPECT_EQ(p.sleepTime, c.sleep);
    EXPECT_EQ(p.swapInterval, c.swap);
  }
}

class FrameTickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GC_SetEnabled(false);
    g_FrameHooks = FrameHooks{};
    // Starts on a whole second, 5000000 µs, which the frames-per-second test relies on.
    FrameClock_UseFake(5000000);
    g_RunRoom = nullptr;
    g_RunState = 1;
    RoomChangeRequest = -1;
    FrameCounter = 0;
    g_RunnerGlobals.debuggerPaused = 0;
  }
  // These globals outlive the fixture, so a runtime flag or speed left set would change the pacing
  // of later tests.
  void TearDown() override {
    g_NewerRuntime = false;
    g_GameClock.SetFps(0);
    g_FrameHooks = FrameHooks{};
    FrameClock_UseSystem();
  }
};

TEST_F(FrameTickTest, AFixedGameSpeedStepsExactlyAndSleepsTheRestOfTheFrame) {
  g_NewerRuntime = true;
  g_GameClock.SetFps(60);
  Run_BeginMainLoop();
  for (int frame = 0; frame < 3; ++frame) {
    FrameClock_Advance(5000);  // the frame's work
    EXPECT_EQ(Run_FrameTick(), 60);
    EXPECT_EQ(g_GameClock.Delta(), 16666);
    // Elapsed time leaves out the previous frame's sleep, so it stays 5000 in every round.
    EXPECT_EQ(FrameElapsed, 5000);
    EXPECT_EQ(FrameClock_LastSleep(), 16666 - 5000);
  }
  EXPECT_EQ(FrameCounter, 3u);
}

TEST_F(FrameTickTest, NoGameSpeedMeansNoWaitAndTheMeasuredSpeed) {
  g_NewerRuntime = true;
  g_GameClock.SetFps(0);
  Run_BeginMainLoop();
  FrameClock_Advance(20000);
  Run_FrameTick();
  FrameClock_Advance(20000);
  // 1000000 / 20000 µs gives 50.
  EXPECT_EQ(Run_FrameTick(), 50);
  EXPECT_EQ(FrameClock_SleepCount(), 0);
}

TEST_F(FrameTickTest, FramesPerSecondAreCountedOverWholeSeconds) {
  Run_BeginMainLoop();  // older runtime, no room: 60
  // Nothing advances the clock here; the tick's own sleep moves the fake time by 16666 each round,
  // 999960 in all.
  for (int frame = 0; frame < 60; ++frame) Run_FrameTick();
  EXPECT_EQ(Fps, 0);  // 60 × 16666 µs is just short of the next whole second
  Run_FrameTick();
  EXPECT_EQ(Fps, 60);
  // The tick that closes the second counts as the first frame of the next one.
  EXPECT_EQ(FramesThisSecond, 1);
}

TEST_F(FrameTickTest, AClockThatGoesBackNeverGivesANegativeElapsedTime) {
  Run_BeginMainLoop();
  Run_FrameTick();
  FrameClock_SetFakeTime(1000000);  // well before the last frame
  Run_FrameTick();
  EXPECT_EQ(FrameElapsed, 0);
  EXPECT_EQ(FrameClock_LastSleep(), 16666);
  // The second restarts at the new time. Left in the future, its start would hold up the count
  // until the clock caught up.
  EXPECT_EQ(SecondStart, LastFrameTime);
}

TEST_F(FrameTickTest, TheRoomSpeedPacesTheOlderRuntime) {
  CRoom room;
  room.speed = 0;
  g_RunRoom = &room;
  Run_BeginMainLoop();
  EXPECT_EQ(Run_FrameTick(), 1);
  EXPECT_EQ(room.speed, 1);  // raised in the room itself
  room.speed = 30;
  EXPECT_EQ(Run_FrameTick(), 30);
  EXPECT_EQ(FrameClock_LastSleep(), 33333);
  // The room is a local and TearDown leaves this pointer alone, so it is dropped before the room
  // dies.
  g_RunRoom = nullptr;
}

TEST_F(FrameTickTest, AStoppedRunOrAHeldGameRunsNoFrame) {
  static int frames = 0;
  // A static keeps its value when the test is repeated in one process.
  frames = 0;
  g_FrameHooks.StartFrame = [] { ++frames; };
  Run_BeginMainLoop();
  g_RunnerGlobals.debuggerPaused = 1;
  Run_FrameTick();
  EXPECT_EQ(frames, 0);
  // A paused tick is still counted, though no frame starts; the stopped one below leaves the
  // counter at 1.
  EXPECT_EQ(FrameCounter, 1u);
  g_RunnerGlobals.debuggerPaused = 0;
  g_RunState = 0;
  EXPECT_EQ(Run_FrameTick(), 60);
  EXPECT_EQ(frames, 0);
  EXPECT_EQ(FrameCounter, 1u);
}

TEST_F(FrameTickTest, ADisplayResetWaitsOutItsCountdown) {
  static std::string seen;
  seen.clear();
  g_FrameHooks.DisplayPreReset = [] { seen += "p"; };
  g_FrameHooks.ResetDisplay = [] { seen += "R"; };
  DisplayResetCountdown = 3;
  Run_BeginMainLoop();
  // Three ticks use up the countdown, two before the reset and one doing it; the fourth shows that
  // nothing repeats at zero.
  for (int i = 0; i < 4; ++i) Run_FrameTick();
  EXPECT_EQ(seen, "ppR");
  EXPECT_EQ(DisplayResetCountdown, 0);
}

}  // namespace
