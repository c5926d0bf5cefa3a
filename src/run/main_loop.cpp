// The main loop's state and the frame tick.
#include "run/main_loop.h"

#include <cmath>
#include <ctime>

#include "assets/room.h"
#include "assets/room_table.h"
#include "core/hook.h"
#include "core/memory_manager.h"
#include "core/runtime_flags.h"
#include "core/value_convert.h"
#include "platform/clock/frame_clock.h"
#include "run/event_dispatch.h"
#include "run/frame_hooks.h"
#include "run/frame_step.h"
#include "run/game_clock.h"
#include "run/game_flow.h"
#include "run/pass_standard.h"
#include "run/runner_state.h"

// Runs one turn of the main loop and holds its timing state. Run_FrameTick measures the time since
// the previous frame's work began, waits out the rest of the frame through FramePacing_Compute,
// then runs the step, presents, and acts on RoomChangeRequest. The wait comes before the work, so
// a quit noticed while sleeping stops the tick before another step. Renderer, audio and profiler
// are reached through g_FrameHooks, with a default answer where a hook is unset.
int32_t StepCounter = 0;
int32_t g_CursorImageIndex = 0;
int32_t CurrentRoomIndex = -1;
int32_t Fps = 0;
int32_t AsyncLoadMap = -1;
int32_t EventDataMap = -1;

int64_t LastFrameTime = 0;
int64_t FrameStartTime = 0;
int64_t FrameElapsed = 0;
int64_t SleepTime = 0;
int32_t TargetSpeed = 60;
// Frame-clock reading taken when the current count in FramesThisSecond began.
int64_t SecondStart = 0;
int32_t FramesThisSecond = 0;
int64_t WallClockSeconds = 0;
uint64_t FrameCounter = 0;
int32_t DisplayResetCountdown = 0;

FrameHooks g_FrameHooks;

namespace {

// Writes the minimum of 1 back into the room, so later readers of room->speed see the corrected
// value too.
int32_t RoomSpeed() {
  CRoom* room = g_RunRoom;
  if (!room) return 60;
  if (room->speed < 1) room->speed = 1;
  return room->speed;
}

bool DebuggerHoldsGame() {
  return g_RunnerGlobals.debuggerPaused || Ask(g_FrameHooks.DebuggerHoldsGame, false);
}

}  // namespace

FramePacing FramePacing_Compute(bool fixedSpeed, int32_t targetSpeed, int64_t elapsed,
                                bool useVBlank, bool vsync, float refreshRate) {
  FramePacing p{0, -1};
  if (fixedSpeed && targetSpeed > 0) {
    // What is left of the frame: at 60 per second with 5000 microseconds used, 16666.67 - 5000
    // gives a wait of 11666. A late frame gives 0.
    float s = 1000000.0f / float(targetSpeed) - float(elapsed);
    if (s < 0) s = 0;
    s = float(int64_t(s));
    // elapsed can be negative once profiler overhead is taken off, so the wait is capped at one
    // second.
    if (s > 1000000.0f) s = 1000000.0f;
    p.sleepTime = int64_t(s);
  }
  if (!useVBlank) return p;
  p.swapInterval = vsync ? 1 : 0;
  if (!fixedSpeed || targetSpeed <= 0) return p;
  const float r = refreshRate / float(targetSpeed);
  float f = std::floor(r), d = r - f;
  // d becomes the distance to the nearest whole number: 59 Hz at speed 60 gives 0.983, which is
  // taken as 1 with d about 0.017.
  if (d > 1 - d) {
    f = std::ceil(r);
    d = 1 - d;
  }
  const int n = int(f);
  // 120 Hz at speed 60 gives n = 2, so presenting every second refresh replaces the sleep. 144 Hz
  // gives 2.4, too far from a whole number, and keeps the sleep.
  if (d < 0.1f && n < 5) {
    p.sleepTime = 0;
    // n can be 0 when the speed is far above the refresh rate; the vsync interval then stands.
    p.swapInterval = n > p.swapInterval ? n : p.swapInterval;
  }
  return p;
}

int32_t Run_CurrentTargetSpeed() {
  if (g_NewerRuntime) return Double_SaturateInt32(g_GameClock.GetFps());
  return RoomSpeed();
}

bool Run_HandleRoomChangeRequest() {
  switch (RoomChangeRequest) {
    case -1:
      return false;
    case -100:
    case -400:
      g_RunState = 0;
      return true;
    case -200:
      Run_EndGame();
      Call(g_FrameHooks.GamepadRestartNotice);
      Call(g_FrameHooks.DebugRestart);
      Run_StartFirstRoom();
      return false;
    case -300:
      Run_LoadPendingGame();
      return false;
    default:
      // Any other negative value, or the index of a room that does not exist, names no
      // room (a damaged saved game could hold one): it is dropped rather than ending the
      // current room for nothing.
      if (RoomChangeRequest < 0 || !Room_Exists(RoomChangeRequest)) {
        RoomChangeRequest = -1;
        return false;
      }
      Run_SwitchRoom(RoomChangeRequest);
      return false;
  }
}

int32_t Run_FrameTick() {
  const FrameHooks& h = g_FrameHooks;
  StringScratch_Reset();
  Call(h.ProfilerFrameStart);
  MemoryManager_NextFrame();

  FrameStartTime = FrameClock_Now();
  // If the clock stepped back, the elapsed time becomes 0 instead of negative.
  if (FrameStartTime < LastFrameTime) LastFrameTime = FrameStartTime;

  bool fixedSpeed = true;
  TargetSpeed = 60;
  if (g_NewerRuntime) {
    g_GameClock.Update();
    if (g_GameClock.Fps() > 0) {
      TargetSpeed = Double_SaturateInt32(g_GameClock.GetFps());
    } else {
      // A game clock at 0 means no target speed: nothing is waited, and TargetSpeed stays 60.
      fixedSpeed = false;
    }
  } else {
    TargetSpeed = RoomSpeed();
  }

  WallClockSeconds = int64_t(time(nullptr));
  FrameElapsed = FrameStartTime - LastFrameTime;
  const bool profiling = Ask(h.ProfilerRunning, false);
  if (profiling && h.ProfilerOverhead) FrameElapsed -= h.ProfilerOverhead();

  if (Ask(h.FrameWaitingOn, true)) {
    // Without a renderer the vertical-blank wait counts as fallen back to sleeping.
    const bool useVBlank = Ask(h.TimingMethodDefault, true) && !Ask(h.VBlankFellBackToSleep, true);
    const float refresh = Ask(h.DisplayRefreshRate, 60.0f);
    const FramePacing pacing = FramePacing_Compute(fixedSpeed, TargetSpeed, FrameElapsed, useVBlank,
                                                   Ask(h.VSyncOn, false), refresh);
    SleepTime = pacing.sleepTime;
    if (pacing.swapInterval >= 0) Call(h.SetSwapInterval, int(pacing.swapInterval));
    Call(h.MarkerOpen, "TimingWait", 0xFF804040u);
    {
      PassProfileScope section(6, 20);
      FrameClock_Sleep(SleepTime, true);
    }
    Call(h.MarkerClose);
  } else {
    // Nothing sleeps on this path; SleepTime only records what the wait would have been.
    SleepTime =
        fixedSpeed
            ? FramePacing_Compute(true, TargetSpeed, FrameElapsed, false, false, 60.0f).sleepTime
            : 0;
  }

  if (g_RunState == 0) {
    Call(h.ProfilerFrameEnd);
    return 60;
  }

  const int64_t now = FrameClock_Now();
  // Taken after the wait, so the next tick's elapsed time covers this frame's work but not its
  // sleep.
  LastFrameTime = now;
  if (now < SecondStart) SecondStart = now;
  // Compares whole clock seconds: from 5900000 to 6010000 the second changes from 5 to 6, though
  // only 0.11 s passed. The present frame is counted in the new second.
  if (now / 1000000 > SecondStart / 1000000) {
    Fps = FramesThisSecond;
    FramesThisSecond = 0;
    SecondStart = now;
  }
  ++FramesThisSecond;

  Call(h.AudioTick);

  if (!DebuggerHoldsGame()) {
    // A countdown of 3 gives two ticks of DisplayPreReset and the reset on the third. It stands
    // still while the debugger holds the game.
    if (DisplayResetCountdown > 1) {
      Call(h.DisplayPreReset);
      --DisplayResetCountdown;
    } else if (DisplayResetCountdown == 1) {
      Call(h.ResetDisplay);
      DisplayResetCountdown = 0;
    }
    Call(h.StartFrame);
    if (Ask(h.ProfilerRunning, false)) Call(h.ProfilerBeginStep);
    Run_FrameStep();
    if (Ask(h.ProfilerRunning, false)) Call(h.ProfilerEndStep);
    Call(h.DrawVirtualButtons);
    // A frame after which the room changes is not presented.
    Call(h.EndFrame, RoomChangeRequest < 0 && g_RunnerGlobals.drawEvents);
    // Replaces any room request with the one that ends the run. EndFrame has already been decided
    // from the earlier request.
    if (g_PendingGamePath) RoomChangeRequest = -400;
    if (Run_HandleRoomChangeRequest()) return 60;
  }

  Call(h.ProfilerFrameEnd);
  Call(h.DebugTick);
  ++FrameCounter;
  // Read again because the step or a room switch may have changed the speed since pacing.
  return Run_CurrentTargetSpeed();
}

void Run_FrameTickSlot() {
  Run_FrameTick();
}
