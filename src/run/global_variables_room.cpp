// The current room: its index and requests to change it, the room order, size,
// caption, speed, persistence and its active instances.
#include <algorithm>
#include <cstring>

#include "assets/room.h"
#include "assets/room_table.h"
#include "core/console.h"
#include "core/runtime_flags.h"
#include "core/rvalue.h"
#include "core/value_convert.h"
#include "run/event_dispatch.h"
#include "run/game_clock.h"
#include "run/global_variables_support.h"
#include "run/main_loop.h"
#include "run/runner_state.h"
#include "vm/instance.h"
#include "vm/runtime_error.h"

namespace kvglobals {
namespace {

// Lets scripts read and change the running room through g_RunRoom, and ask for a move to another
// room through RoomChangeRequest. With no room loaded, getters of the room's own numbers report
// -1, the caption reads as "", and the matching setters ignore the value. Speed is the exception:
// in the newer runtime it belongs to g_GameClock and needs no room. RoomRoutines passes the table
// of these routines to the registration.
constexpr int32_t kRequestEndAfterError = -400;
constexpr double kNoInstance = -4;

bool GetRoom(CInstance*, int, RValue* result) {
  return SetNumber(result, g_RunRoom ? CurrentRoomIndex : -1);
}

bool SetRoom(CInstance*, int, RValue* value) {
  const int32_t room = Round(value);
  if (!Room_Exists(room)) {
    // When the error cannot stop the script the game ends instead of going nowhere.
    if (g_ErrorsSuppressed) RoomChangeRequest = kRequestEndAfterError;
    VM_ThrowError("Unexisting room number: %d", room);
  }
  // Only a request is recorded. CurrentRoomIndex is untouched here, so a script that reads room
  // straight after assigning it still gets the old index.
  RoomChangeRequest = room;
  g_RunnerGlobals.transitionKind = 0;
  return true;
}

bool GetRoomFirst(CInstance*, int, RValue* result) {
  return SetNumber(result, Room_First());
}

bool GetRoomLast(CInstance*, int, RValue* result) {
  return SetNumber(result, Room_Last());
}

bool GetTransitionKind(CInstance*, int, RValue* result) {
  return SetNumber(result, g_RunnerGlobals.transitionKind);
}

// Whatever is written, the kind ends up as 0 and a message goes to the debug console on each
// write.
bool SetTransitionKind(CInstance*, int, RValue* value) {
  g_RunnerGlobals.transitionKind = Round(value);
  DebugConsole->Output(
      "BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn "
      "SV_TransitionKind() .\n");
  g_RunnerGlobals.transitionKind = 0;
  return true;
}

bool GetTransitionSteps(CInstance*, int, RValue* result) {
  return SetNumber(result, 0);
}

// Accepts and discards the value, so an assignment is no error, and the getter reports 0
// regardless.
bool SetTransitionSteps(CInstance*, int, RValue*) {
  return true;
}

bool GetRoomWidth(CInstance*, int, RValue* result) {
  return SetNumber(result, g_RunRoom ? g_RunRoom->width : -1);
}

// Changes the record of the running room only and does nothing else, such as moving instances.
bool SetRoomWidth(CInstance*, int, RValue* value) {
  if (g_RunRoom) g_RunRoom->width = Round(value);
  return true;
}

bool GetRoomHeight(CInstance*, int, RValue* result) {
  return SetNumber(result, g_RunRoom ? g_RunRoom->height : -1);
}

bool SetRoomHeight(CInstance*, int, RValue* value) {
  if (g_RunRoom) g_RunRoom->height = Round(value);
  return true;
}

bool GetRoomCaption(CInstance*, int, RValue* result) {
  return SetText(result, g_RunRoom ? g_RunRoom->caption.c_str() : "");
}

bool SetRoomCaption(CInstance*, int, RValue* value) {
  if (!g_RunRoom) return true;
  const char* text = RValue_GetString(value);
  // The null test is needed because a string must not be assigned from a null pointer.
  g_RunRoom->caption = text ? text : "";
  return true;
}

bool GetRoomSpeed(CInstance*, int, RValue* result) {
  if (g_NewerRuntime) return SetNumber(result, g_GameClock.GetFps());
  return SetNumber(result, g_RunRoom ? g_RunRoom->speed : -1);
}

bool SetRoomSpeed(CInstance*, int, RValue* value) {
  // The check uses the rounded value, so 0.4 becomes 0 and raises the error, while 0.7 becomes 1
  // and passes. What is stored differs by runtime: the clock receives the unrounded number, but
  // the room keeps the truncated one, so 29.9 is stored as 29.
  if (Round(value) <= 0) VM_ThrowError("Trying to set the room speed to a value <= 0.");
  if (g_NewerRuntime) {
    g_GameClock.SetFps(Number(value));
  } else if (g_RunRoom) {
    // A value just under one passes the check but truncates to no frames at all; the
    // pacing divides by the speed, so one frame per second is the least kept.
    g_RunRoom->speed = std::max(1, Double_TruncInt32(Number(value)));
  }
  return true;
}

bool GetRoomPersistent(CInstance*, int, RValue* result) {
  return SetNumber(result, g_RunRoom ? (g_RunRoom->persistent ? 1 : 0) : -1);
}

bool SetRoomPersistent(CInstance*, int, RValue* value) {
  if (g_RunRoom) g_RunRoom->persistent = AboveHalf(value);
  return true;
}

bool GetInstanceCount(CInstance*, int, RValue* result) {
  return SetNumber(result, g_RunRoom ? g_RunRoom->active.count : -1);
}

bool GetInstanceId(CInstance*, int arrayIndex, RValue* result) {
  // INT32_MIN marks an access without an index and means the first instance. Other negative
  // indices give kNoInstance.
  const int32_t wanted = arrayIndex == INT32_MIN ? 0 : arrayIndex;
  if (!g_RunRoom || wanted < 0) return SetNumber(result, kNoInstance);
  CInstance* instance = g_RunRoom->active.first;
  // Walks the active list from its head, so the cost grows with the index. With three active
  // instances, index 2 reaches the third, and index 3 runs off the end and yields kNoInstance.
  for (int32_t i = 0; instance && i < wanted; ++i) instance = instance->roomNext;
  return SetNumber(result, instance ? instance->id : kNoInstance);
}

// Rows with a null setter are read-only. The rest accept writes, even where the value is then
// dropped.
const Routines kRoomRoutines[] = {
    {"room", GetRoom, SetRoom},
    {"room_first", GetRoomFirst, nullptr},
    {"room_last", GetRoomLast, nullptr},
    {"transition_kind", GetTransitionKind, SetTransitionKind},
    {"transition_steps", GetTransitionSteps, SetTransitionSteps},
    {"room_width", GetRoomWidth, SetRoomWidth},
    {"room_height", GetRoomHeight, SetRoomHeight},
    {"room_caption", GetRoomCaption, SetRoomCaption},
    {"room_speed", GetRoomSpeed, SetRoomSpeed},
    {"room_persistent", GetRoomPersistent, SetRoomPersistent},
    {"instance_count", GetInstanceCount, nullptr},
    {"instance_id", GetInstanceId, nullptr},
};

}  // namespace

const Routines* RoomRoutines(int* count) {
  *count = int(sizeof kRoomRoutines / sizeof kRoomRoutines[0]);
  return kRoomRoutines;
}

}  // namespace kvglobals
