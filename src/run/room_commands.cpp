// The room and game commands: they only leave a request for the main loop, which acts
// on it after the current stage (room changes, restart, end), or wait and set the
// scheduler resolution.
#include "assets/game_header.h"
#include "assets/room_table.h"
#include "assets/script.h"
#include "core/runtime_flags.h"
#include "core/rvalue.h"
#include "core/value_convert.h"
#include "platform/clock/frame_clock.h"
#include "run/event_dispatch.h"
#include "run/frame_hooks.h"
#include "run/function_game.h"
#include "run/game_flow.h"
#include "run/main_loop.h"
#include "run/runner_state.h"
#include "run/scheduler.h"
#include "vm/runtime_error.h"

namespace {

bool g_gameEndRunning = false;
bool g_gameEndScriptsDone = false;

void Request(int32_t request) {
  RoomChangeRequest = request;
  g_RunnerGlobals.transitionKind = 0;
}

// A failed room request stops the game loop when the error does not end the script.
[[noreturn]] void RoomError(const char* text) {
  if (g_ErrorsSuppressed) RoomChangeRequest = -400;
  VM_ThrowErrorText(text);
}

// A room that does not exist is never requested: a script that catches the error would
// otherwise leave the main loop a change to nowhere.
void RequestExisting(int32_t room) {
  if (Room_Exists(room)) return Request(room);
  if (g_ErrorsSuppressed) RoomChangeRequest = -400;
  VM_ThrowError("Unexisting room number: %d", room);
}

void F_RoomGoto(RValue&, CInstance*, CInstance*, int, RValue* args) {
  RequestExisting(VXGetInt32(args, 0));
}

void F_RoomGotoPrevious(RValue&, CInstance*, CInstance*, int, RValue*) {
  if (CurrentRoomIndex == Room_First()) RoomError("Moving to previous room before the first room.");
  RequestExisting(Room_Previous(CurrentRoomIndex));
}

void F_RoomGotoNext(RValue&, CInstance*, CInstance*, int, RValue*) {
  if (CurrentRoomIndex == Room_Last()) RoomError("Moving to next room after the last room.");
  RequestExisting(Room_Next(CurrentRoomIndex));
}

void F_RoomRestart(RValue&, CInstance*, CInstance*, int, RValue*) {
  RequestExisting(CurrentRoomIndex);
}

void F_RoomPrevious(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const int32_t n = VXGetInt32(args, 0);
  result = !Room_Exists(n) || n == Room_First() ? -1.0 : double(Room_Previous(n));
}

void F_RoomNext(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const int32_t n = VXGetInt32(args, 0);
  result = !Room_Exists(n) || n == Room_Last() ? -1.0 : double(Room_Next(n));
}

void F_GameEnd(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc > 0) g_ExitCode = VXGetInt32(args, 0);
  Command_GameEnd();
}

void F_GameRestart(RValue&, CInstance*, CInstance*, int, RValue*) {
  RoomChangeRequest = -200;
  if (g_NewerRuntime && g_GameHeader.debugByte == 0 && g_FrameHooks.DebugOutputLine)
    g_FrameHooks.DebugOutputLine(2, "Game restarted");
}

void F_Sleep(RValue&, CInstance*, CInstance*, int, RValue* args) {
  FrameClock_Sleep(int64_t(VXGetInt32(args, 0)) * 1000, false);
}

void F_SchedulerResolutionSet(RValue&, CInstance*, CInstance*, int, RValue* args) {
  Scheduler_SetResolution(VXGetInt32(args, 0));
}

void F_SchedulerResolutionGet(RValue& result, CInstance*, CInstance*, int, RValue*) {
  result = double(int32_t(Scheduler_GetResolution()));
}

void F_TransitionStub(RValue& result, CInstance*, CInstance*, int, RValue*) {
  result = -1.0;
}

const GameFunctionEntry kRoomCommands[] = {
    {"room_goto", F_RoomGoto, 1},
    {"room_goto_previous", F_RoomGotoPrevious, 0},
    {"room_goto_next", F_RoomGotoNext, 0},
    {"room_previous", F_RoomPrevious, 1},
    {"room_next", F_RoomNext, 1},
    {"room_restart", F_RoomRestart, 0},
    {"game_end", F_GameEnd, -1},
    {"game_restart", F_GameRestart, 0},
    {"transition_define", F_TransitionStub, 2},
    {"transition_exists", F_TransitionStub, 1},
    {"sleep", F_Sleep, 1},
    {"scheduler_resolution_set", F_SchedulerResolutionSet, 1},
    {"scheduler_resolution_get", F_SchedulerResolutionGet, 0},
};

}  // namespace

void Command_GameEnd() {
  if (g_gameEndRunning) return;
  if (g_FrameHooks.DebugRestartInProgress && g_FrameHooks.DebugRestartInProgress()) return;
  g_gameEndRunning = true;
  // The game-end scripts run once per game file, however often the game ends.
  if (!g_gameEndScriptsDone) {
    g_gameEndScriptsDone = true;
    try {
      Script_RunGameEnd();
    } catch (...) {
      g_gameEndRunning = false;
      throw;
    }
  }
  g_gameEndRunning = false;
  RoomChangeRequest = -100;
}

void Command_ResetGameEnd() {
  g_gameEndRunning = false;
  g_gameEndScriptsDone = false;
}

void MainLoop_ProvideGameFunctions() {
  FunctionGame_Provide(kRoomCommands, int32_t(sizeof kRoomCommands / sizeof kRoomCommands[0]));
}
