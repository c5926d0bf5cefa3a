// Game start, room switching, restart and the frame step, on rooms and objects built in
// code with a fake frame clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "assets/game_header.h"
#include "assets/path.h"
#include "assets/room_table.h"
#include "core/runtime_flags.h"
#include "platform/clock/frame_clock.h"
#include "platform/window/window_event.h"
#include "run/command_line.h"
#include "run/frame_hooks.h"
#include "run/frame_step.h"
#include "run/function_game.h"
#include "run/game_flow.h"
#include "run/instance_fixture.h"
#include "run/main_loop.h"
#include "run/motion.h"
#include "run/runner_state.h"
#include "run/scheduler.h"
#include "vm/function_registry.h"
#include "vm/gc.h"
#include "vm/runtime_error.h"

namespace {

using kvtest::Logged;

// What the hooks and the handlers saw, in order.
std::vector<std::string> g_trace;

void Trace(const std::string& what) {
  g_trace.push_back(what);
}

RValue CallBuiltin(const char* name, std::vector<RValue> args = {}) {
  int index = -1;
  if (!Code_Function_Find(name, &index)) {
    MainLoop_ProvideGameFunctions();
    Function_Game();
    EXPECT_TRUE(Code_Function_Find(name, &index)) << name;
  }
  BuiltinFunctionRecord* record = nullptr;
  TBuiltinRoutine routine = nullptr;
  Code_Function_GetInfo(index, &record, &routine, nullptr);
  RValue result;
  routine(result, nullptr, nullptr, int(args.size()), args.data());
  return result;
}

class GameFlowTest : public kvtest::EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    // The rooms here hold their instances without collector roots: no collection may run.
    GC_SetEnabled(false);
    GameFlow_RegisterHooks();
    g_FrameHooks = FrameHooks{};
    Room_Free();
    g_GameHeader.roomOrder.clear();
    CurrentRoomIndex = -1;
    StepCounter = 0;
    g_RunState = 1;
    g_RunnerGlobals.drawEvents = true;
    g_RunnerGlobals.debuggerPaused = 0;
    FrameClock_UseFake(1000000);
    g_trace.clear();
  }
  void TearDown() override {
    Run_EndGame();
    Run_FreeRunTables();
    Room_Free();
    g_GameHeader.roomOrder.clear();
    g_FrameHooks = FrameHooks{};
    FrameClock_UseSystem();
    CurrentRoomIndex = -1;
    // A request left behind (the game-end marker of a failed room change), or an error
    // raised while errors were suppressed (which stops clean-up events), would change what
    // the next test's commands do.
    RoomChangeRequest = -1;
    g_ErrorRaisedWhileSuppressed = false;
    EventTest::TearDown();
  }

  // A room in the order placing instances of the objects; an id of 0 takes the next one.
  int AddRoom(bool persistent, const std::vector<std::pair<int, int>>& placed) {
    const int r = Room_Add();
    CRoom* t = Room_Data(r);
    t->persistent = persistent;
    for (auto [object, id] : placed) {
      t->AddInstanceEntry(0, 0, object);
      if (id) memcpy(t->instanceEntries.back() + 12, &id, 4);
    }
    g_GameHeader.roomOrder.push_back(r);
    return r;
  }

  static int32_t EntryId(int room, int k) {
    int32_t id;
    memcpy(&id, Room_Data(room)->instanceEntries[size_t(k)] + 12, 4);
    return id;
  }

  static std::vector<Logged> Only(int type, int number) {
    std::vector<Logged> out;
    for (const Logged& l : log)
      if (l.type == type && l.number == number) out.push_back(l);
    return out;
  }
};

TEST_F(GameFlowTest, StartingTheGameCreatesThePlacedInstancesThenGameStartThenRoomStart) {
  MakeObjects({{"a", -1, {{14, 0}, {0, 0}, {7, 2}, {7, 4}}}});
  AddRoom(false, {{0, 0}, {0, 0}});
  Run_StartFirstRoom();
  const int a = EntryId(0, 0), b = EntryId(0, 1);
  const std::vector<Logged> expected = {
      {0, 14, 0, a, a, 0}, {0, 0, 0, a, a, 0}, {0, 14, 0, b, b, 0}, {0, 0, 0, b, b, 0},
      {0, 7, 2, a, a, 0},  {0, 7, 2, b, b, 0}, {0, 7, 4, a, a, 0},  {0, 7, 4, b, b, 0}};
  EXPECT_EQ(log, expected);
  EXPECT_EQ(CurrentRoomIndex, 0);
  ASSERT_NE(g_RunRoom, nullptr);
  EXPECT_EQ(g_RunRoom->active.count, 2);
  EXPECT_TRUE(RoomStarted);
  EXPECT_EQ(RoomChangeRequest, -1);
}

TEST_F(GameFlowTest, ARoomChangeInACreateEventOfTheFirstRoomSwitchesBeforeTheFirstFrame) {
  MakeObjects({{"a", -1, {{0, 0}, {7, 2}, {7, 4}, {7, 5}}}});
  AddRoom(false, {{0, 0}, {0, 0}});
  AddRoom(false, {{0, 0}});
  const int first = EntryId(0, 0), second = EntryId(0, 1), third = EntryId(1, 0);
  actions[{0, 0, 0}] = [&](CInstance* self, CInstance*) {
    if (self->id == first) CallBuiltin("room_goto", {RValue(1)});
  };
  Run_StartFirstRoom();
  // The second placed instance gets no create event, nobody gets game start or room
  // start in the first room, and room end runs for both although a change is pending.
  const std::vector<Logged> expected = {{0, 0, 0, first, first, 0},
                                        {0, 7, 5, first, first, 0},
                                        {0, 7, 5, second, second, 0},
                                        {0, 0, 0, third, third, 0},
                                        {0, 7, 4, third, third, 0}};
  EXPECT_EQ(log, expected);
  EXPECT_EQ(CurrentRoomIndex, 1);
  EXPECT_EQ(g_LiveRooms[0], nullptr);
}

TEST_F(GameFlowTest, ARoomChangeInGameStartLeavesGameStartToPersistentInstances) {
  MakeObjects({{"a", -1, {{7, 2}, {7, 4}}}, {"p", -1, {{7, 2}, {7, 4}}, true}});
  AddRoom(false, {{0, 0}, {1, 0}});
  AddRoom(false, {});
  const int a = EntryId(0, 0), p = EntryId(0, 1);
  actions[{0, 7, 2}] = [](CInstance*, CInstance*) { CallBuiltin("room_goto", {RValue(1)}); };
  Run_StartFirstRoom();
  const std::vector<Logged> expected = {{0, 7, 2, a, a, 0}, {1, 7, 2, p, p, 1}, {1, 7, 4, p, p, 1}};
  EXPECT_EQ(log, expected);
  EXPECT_EQ(CurrentRoomIndex, 1);
  ASSERT_NE(g_RunRoom, nullptr);
  EXPECT_EQ(g_RunRoom->active.count, 1);
}

TEST_F(GameFlowTest, APersistentInstanceTravelsAndTheRoomItLeftIsFreed) {
  MakeObjects({{"a", -1, {{7, 5}}}, {"p", -1, {{7, 5}}, true}});
  AddRoom(false, {{0, 0}, {1, 0}});
  AddRoom(false, {});
  Run_StartFirstRoom();
  const int a = EntryId(0, 0), p = EntryId(0, 1);
  CInstance* traveller = InstanceIdMap_Find(p);
  ASSERT_NE(traveller, nullptr);
  Run_SwitchRoom(1);
  const std::vector<Logged> ends = {{0, 7, 5, a, a, 0}, {1, 7, 5, p, p, 1}};
  EXPECT_EQ(log, ends);
  EXPECT_EQ(g_LiveRooms[0], nullptr);
  ASSERT_NE(g_RunRoom, nullptr);
  EXPECT_EQ(g_RunRoom->active.first, traveller);
  EXPECT_EQ(g_RunRoom->active.count, 1);
  EXPECT_TRUE(traveller->instanceFlags & kInstanceFlagCarried);
  EXPECT_EQ(InstanceIdMap_Find(p), traveller);
  EXPECT_EQ(InstanceIdMap_Find(a), nullptr);
  CObject* object = Object_FindByIndex(1);
  ASSERT_NE(object->instances.first, nullptr);
  EXPECT_EQ(object->instances.first->item, traveller);
  EXPECT_EQ(Run_CarriedCount(), 0);
}

TEST_F(GameFlowTest, RevisitingAPersistentRoomRunsRoomStartButNoCreateEvents) {
  MakeObjects({{"a", -1, {{0, 0}, {7, 4}}}});
  AddRoom(true, {{0, 0}});
  AddRoom(false, {});
  Run_StartFirstRoom();
  const int a = EntryId(0, 0);
  CInstance* kept = InstanceIdMap_Find(a);
  ASSERT_NE(kept, nullptr);
  Run_SwitchRoom(1);
  // While away the room keeps the instance, out of the id map and its object's lists.
  EXPECT_EQ(InstanceIdMap_Find(a), nullptr);
  EXPECT_EQ(Object_FindByIndex(0)->instances.first, nullptr);
  ASSERT_NE(g_LiveRooms[0], nullptr);
  EXPECT_EQ(g_LiveRooms[0]->active.first, kept);
  Run_SwitchRoom(0);
  EXPECT_EQ(InstanceIdMap_Find(a), kept);
  EXPECT_EQ(Only(0, 0).size(), 1u);
  EXPECT_EQ(Only(7, 4).size(), 2u);
  ASSERT_NE(Object_FindByIndex(0)->instances.first, nullptr);
  EXPECT_EQ(Object_FindByIndex(0)->instances.first->item, kept);
}

TEST_F(GameFlowTest, OneIdInTwoRoomsTheRevisitedRoomsOwnInstanceTakesOver) {
  // Room 0 (persistent) places q of a plain object; room 1 places p of a persistent
  // object under the same id. p follows the player back into room 0, where q takes over.
  MakeObjects({{"n", -1, {}}, {"p", -1, {}, true}});
  AddRoom(true, {{0, 0}});
  const int id = EntryId(0, 0);
  AddRoom(false, {{1, id}});
  Run_StartFirstRoom();
  CInstance* q = InstanceIdMap_Find(id);
  ASSERT_NE(q, nullptr);
  Run_SwitchRoom(1);
  CInstance* p = InstanceIdMap_Find(id);
  ASSERT_NE(p, nullptr);
  EXPECT_NE(p, q);
  Run_SwitchRoom(0);
  ASSERT_NE(g_RunRoom, nullptr);
  EXPECT_EQ(g_RunRoom->active.count, 1);
  EXPECT_EQ(g_RunRoom->active.first, q);
  EXPECT_EQ(InstanceIdMap_Find(id), q);
  EXPECT_TRUE(q->instanceFlags & kInstanceFlagCarried);
  // q took the traveller's object along with its state and is filed under it alone: the
  // traveller is gone.
  EXPECT_EQ(q->object_index, 1);
  const auto* node = Object_FindByIndex(1)->instances.first;
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->item, q);
  EXPECT_EQ(node->next, nullptr);
}

TEST_F(GameFlowTest, RequestsOfTheFrameTick) {
  MakeObjects({{"a", -1, {{7, 2}, {7, 3}, {7, 4}}}});
  AddRoom(false, {{0, 0}});
  Run_StartFirstRoom();
  log.clear();

  // Restart: game end, then the first room again with game start and room start, and the
  // loop goes on.
  RoomChangeRequest = -200;
  EXPECT_FALSE(Run_HandleRoomChangeRequest());
  std::vector<int> numbers;
  for (const Logged& l : log) numbers.push_back(l.number);
  EXPECT_EQ(numbers, (std::vector<int>{3, 2, 4}));
  EXPECT_EQ(g_RunState, 1);
  EXPECT_EQ(RoomChangeRequest, -1);
  EXPECT_EQ(CurrentRoomIndex, 0);

  // A saved game to load: input cleared and the file handed over.
  static std::string loaded;
  static int cleared = 0;
  g_FrameHooks.GameSaveLoadFile = [](const char* name) { loaded = name; };
  g_FrameHooks.IOClear = [] { ++cleared; };
  PendingSaveGameName = "slot1.sav";
  RoomChangeRequest = -300;
  EXPECT_FALSE(Run_HandleRoomChangeRequest());
  EXPECT_EQ(loaded, "slot1.sav");
  EXPECT_EQ(cleared, 1);
  EXPECT_EQ(RoomChangeRequest, -1);

  // A negative value outside the table names no room: the room stays.
  CRoom* room = g_RunRoom;
  RoomChangeRequest = -7;
  EXPECT_FALSE(Run_HandleRoomChangeRequest());
  EXPECT_EQ(RoomChangeRequest, -1);
  EXPECT_EQ(g_RunRoom, room);

  for (int request : {-100, -400}) {
    g_RunState = 1;
    RoomChangeRequest = request;
    EXPECT_TRUE(Run_HandleRoomChangeRequest());
    EXPECT_EQ(g_RunState, 0);
  }

  // A pending change of game file ends the run whatever the frame asked for.
  g_RunState = 1;
  RoomChangeRequest = -1;
  CmdLine_SetString(&g_PendingGamePath, "/games/other.win");
  EXPECT_EQ(Run_FrameTick(), 60);
  CmdLine_SetString(&g_PendingGamePath, nullptr);
  EXPECT_EQ(RoomChangeRequest, -400);
  EXPECT_EQ(g_RunState, 0);
}

// ---- The frame step ----------------------------------------------------------------

void InstallTracingHooks() {
  FrameHooks& h = g_FrameHooks;
  h.MarkerOpen = [](const char* name, uint32_t) { Trace(std::string("[") + name); };
  h.MarkerClose = [] { Trace("]"); };
  h.GameSaveApplyQueued = [] { Trace("load"); };
  h.IOUpdate = [] { Trace("input"); };
  h.SequencesBeginStep = [] { Trace("seq begin"); };
  h.NetworkStep = [] { Trace("network"); };
  h.SequencesStep = [] { Trace("seq step"); };
  h.SequencesBroadcast = [] { Trace("broadcast"); };
  h.AsyncProcessRequests = [] { Trace("async"); };
  h.CollisionPerformEvents = [] { Trace("collision"); };
  h.SequencesEndStep = [] { Trace("seq end"); };
  h.ParticlesUpdateAll = [] { Trace("particles"); };
  h.DrawRoom = [] { Trace("draw"); };
  h.StartFrame = [] { Trace("start frame"); };
  h.EndFrame = [](bool present) { Trace(present ? "present" : "no present"); };
}

class FrameStepTest : public GameFlowTest {
 protected:
  void SetUp() override {
    GameFlowTest::SetUp();
    InstallTracingHooks();
  }
  // Handlers trace their events too.
  void TraceEvents(std::initializer_list<std::tuple<int, int, int>> events) {
    for (auto e : events)
      actions[e] = [](CInstance*, CInstance*) {
        Trace("ev " + std::to_string(CurrentEventType) + "," + std::to_string(CurrentEventNumber));
      };
  }
};

TEST_F(FrameStepTest, StagesRunInOrder) {
  MakeObjects({{"a", -1, {{3, 1}, {2, 0}, {3, 0}, {3, 2}, {7, 7}}}});
  AddRoom(false, {{0, 0}});
  Run_StartFirstRoom();
  TraceEvents({{0, 3, 1}, {0, 2, 0}, {0, 3, 0}, {0, 3, 2}, {0, 7, 7}});
  g_RunRoom->active.first->ExtrasForWrite().alarm[0] = 1;
  g_trace.clear();
  g_CursorImageIndex = 0;
  Run_FrameStep();
  const std::vector<std::string> expected = {"[Garbage Collector",
                                             "]",
                                             "load",
                                             "[IO&Vexo",
                                             "input",
                                             "]",
                                             "[Update",
                                             "ev 7,7",  // no sprite: animation end every step
                                             "seq begin",
                                             "ev 3,1",
                                             "network",
                                             "ev 2,0",
                                             "seq step",
                                             "ev 3,0",
                                             "broadcast",
                                             "async",
                                             "collision",
                                             "seq end",
                                             "ev 3,2",
                                             "particles",
                                             "]",
                                             "[Draw",
                                             "draw",
                                             "]",
                                             "[Scroll",
                                             "]",
                                             "[Garbage Collector",
                                             "]"};
  EXPECT_EQ(g_trace, expected);
  EXPECT_EQ(StepCounter, 1);
  // The cursor shows its next image each step: a two-image cursor alternates.
  EXPECT_EQ(g_CursorImageIndex, 1);
  Run_FrameStep();
  EXPECT_EQ(g_CursorImageIndex, 2);
}

TEST_F(FrameStepTest, ARoomChangeInBeginStepSkipsTheRestOfTheFrame) {
  MakeObjects({{"a", -1, {{3, 1}, {3, 0}, {3, 2}}}});
  AddRoom(false, {{0, 0}});
  AddRoom(false, {});
  Run_StartFirstRoom();
  TraceEvents({{0, 3, 0}, {0, 3, 2}});
  actions[{0, 3, 1}] = [](CInstance*, CInstance*) {
    Trace("goto");
    CallBuiltin("room_goto", {RValue(1)});
  };
  g_trace.clear();
  const int32_t steps = StepCounter;
  Run_FrameTick();
  const std::vector<std::string> expected = {
      "[TimingWait", "]", "start frame", "[Garbage Collector", "]",    "load", "[IO&Vexo",
      "input",       "]", "[Update",     "seq begin",          "goto", "]",    "no present"};
  EXPECT_EQ(g_trace, expected);
  EXPECT_EQ(StepCounter, steps);
  EXPECT_EQ(CurrentRoomIndex, 1);
  EXPECT_EQ(RoomChangeRequest, -1);
}

TEST_F(FrameStepTest, AFrozenGameOnlyUpdatesInput) {
  MakeObjects({{"a", -1, {{3, 1}, {2, 0}, {3, 0}}}});
  AddRoom(false, {{0, 0}});
  Run_StartFirstRoom();
  g_FrameHooks.FreezeWhenUnfocused = [] { return true; };
  g_FrameHooks.WindowInFront = [] { return false; };
  CInstance* inst = g_RunRoom->active.first;
  inst->ExtrasForWrite().alarm[0] = 2;
  log.clear();
  g_trace.clear();
  const int32_t cursorImage = g_CursorImageIndex;
  Run_FrameStep();
  EXPECT_EQ(inst->Extras().alarm[0], 2);
  EXPECT_EQ(g_CursorImageIndex, cursorImage);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(g_trace, (std::vector<std::string>{"[Garbage Collector", "]", "load", "[IO&Vexo",
                                               "input", "]"}));
  g_FrameHooks.WindowInFront = [] { return true; };
  Run_FrameStep();
  EXPECT_EQ(inst->Extras().alarm[0], 1);
}

TEST_F(FrameStepTest, AnimationWrapsAndRaisesAnimationEnd) {
  MakeObjects({{"a", -1, {{7, 7}}}});
  AddRoom(false, {{0, 0}, {0, 0}});
  Run_StartFirstRoom();
  g_FrameHooks.SpriteFrameCount = [](int32_t sprite) { return sprite == 0 ? 3 : 0; };
  CInstance* animated = g_RunRoom->active.first;
  CInstance* bare = animated->roomNext;
  animated->sprite_index = 0;
  animated->image_speed = -1;
  animated->image_index = 0;
  struct Step {
    float index;
    bool ended;
  };
  for (Step s : {Step{2, true}, Step{1, false}, Step{0, false}, Step{2, true}}) {
    log.clear();
    Run_AdvanceAnimation(animated);
    EXPECT_FLOAT_EQ(animated->image_index, s.index);
    EXPECT_EQ(Only(7, 7).size(), s.ended ? 1u : 0u);
  }
  // Without a sprite a non-negative index keeps going and animation end fires each step.
  bare->image_speed = 0.5f;
  for (float expected : {0.5f, 1.0f}) {
    log.clear();
    Run_AdvanceAnimation(bare);
    EXPECT_FLOAT_EQ(bare->image_index, expected);
    EXPECT_EQ(Only(7, 7).size(), 1u);
  }
}

TEST_F(FrameStepTest, AResizeSendsDrawEvent65First) {
  MakeObjects({{"a", -1, {{8, 65}, {3, 1}}}});
  AddRoom(false, {{0, 0}});
  Run_StartFirstRoom();
  TraceEvents({{0, 8, 65}, {0, 3, 1}});
  // The window procedure marks a resize; a minimise is no resize. Every record goes on
  // to the input layer's hook.
  int forwarded = 0;
  const FrameHooks saved = g_FrameHooks;
  static int* counter;
  counter = &forwarded;
  g_FrameHooks.WindowEvent = [](const WindowEvent&) { ++*counter; };
  WindowEvent size;
  size.kind = WindowEventKind::kSize;
  size.size_state = SizeState::kMinimised;
  Run_WindowProc(size);
  EXPECT_FALSE(ResizePending);
  size.size_state = SizeState::kRestored;
  size.width = 800;
  size.height = 600;
  Run_WindowProc(size);
  EXPECT_TRUE(ResizePending);
  EXPECT_EQ(forwarded, 2);
  g_FrameHooks = saved;
  g_trace.clear();
  Run_FrameStep();
  EXPECT_FALSE(ResizePending);
  const auto at = [](const char* what) {
    return std::find(g_trace.begin(), g_trace.end(), what) - g_trace.begin();
  };
  EXPECT_LT(at("[Update"), at("ev 8,65"));
  EXPECT_LT(at("ev 8,65"), at("ev 3,1"));
}

// ---- Room and game commands ------------------------------------------------------

std::string GameFlowErrorOf(const char* name, std::vector<RValue> args = {}) {
  try {
    CallBuiltin(name, args);
  } catch (const VXKVLException& e) {
    return e.what();
  }
  return "";
}

TEST_F(GameFlowTest, RoomCommandsRequestRoomsAndReportBadOnes) {
  MakeObjects({{"a", -1, {}}});
  AddRoom(false, {});
  AddRoom(false, {});
  AddRoom(false, {});
  Run_StartFirstRoom();

  CallBuiltin("room_goto_next");
  EXPECT_EQ(RoomChangeRequest, 1);
  Run_HandleRoomChangeRequest();
  CallBuiltin("room_goto_previous");
  EXPECT_EQ(RoomChangeRequest, 0);
  CallBuiltin("room_restart");
  EXPECT_EQ(RoomChangeRequest, 1);
  RoomChangeRequest = -1;

  struct Neighbour {
    int room, next, previous;
  };
  for (Neighbour n : {Neighbour{0, 1, -1}, Neighbour{1, 2, 0}, Neighbour{2, -1, 1},
                      Neighbour{7, -1, -1}, Neighbour{-1, -1, -1}}) {
    EXPECT_EQ(CallBuiltin("room_next", {RValue(n.room)}).val, n.next) << n.room;
    EXPECT_EQ(CallBuiltin("room_previous", {RValue(n.room)}).val, n.previous) << n.room;
  }

  // A room that does not exist is not requested: a script that catches the error goes
  // on with the request it had (none, or an earlier one), never to a room past the table.
  for (int pending : {-1, 2}) {
    RoomChangeRequest = pending;
    for (double room : {9.0, 1811939376.0}) {
      EXPECT_NE(GameFlowErrorOf("room_goto", {RValue(room)}).find("Unexisting room number: "),
                std::string::npos)
          << room;
      EXPECT_EQ(RoomChangeRequest, pending) << room;
    }
  }
  RoomChangeRequest = -1;
  Run_SwitchRoom(2);
  EXPECT_NE(GameFlowErrorOf("room_goto_next").find("Moving to next room after the last room."),
            std::string::npos);
  EXPECT_EQ(RoomChangeRequest, -1);
  Run_SwitchRoom(0);
  EXPECT_NE(
      GameFlowErrorOf("room_goto_previous").find("Moving to previous room before the first room."),
      std::string::npos);
  EXPECT_EQ(RoomChangeRequest, -1);

  // When the error does not end the script, a failed request stops the game loop.
  {
    VMSuppressedErrors suppressed;
    try {
      CallBuiltin("room_goto", {RValue(9)});
    } catch (const VMSuppressedError&) {
    }
  }
  EXPECT_EQ(RoomChangeRequest, -400);
}

// A room order entry that names no room is reached only by a room change, which refuses it
// as a room that does not exist: no request is left, and no table grows to its index.
TEST_F(GameFlowTest, ARoomChangeToAnOrderEntryNamingNoRoomIsRefused) {
  MakeObjects({{"a", -1, {}}});
  AddRoom(false, {});
  AddRoom(false, {});
  struct Case {
    std::vector<int32_t> order;
    int32_t from;
    const char* command;
    const char* error;
    int32_t neighbour;  // what room_next or room_previous gives for the room
  };
  const Case cases[] = {
      {{0, 1, 7}, 1, "room_goto_next", "Unexisting room number: 7", 7},
      {{0, 1, 1811939376}, 1, "room_goto_next", "Unexisting room number: 1811939376", 1811939376},
      {{0, -1, 1}, 1, "room_goto_previous", "Unexisting room number: -1", -1},
      {{0, 7, 1}, 0, "room_goto_next", "Unexisting room number: 7", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    g_GameHeader.roomOrder = c.order;
    Run_StartFirstRoom();
    if (c.from != CurrentRoomIndex) Run_SwitchRoom(c.from);
    const size_t liveRooms = g_LiveRooms.size();
    RoomChangeRequest = -1;
    EXPECT_NE(GameFlowErrorOf(c.command).find(c.error), std::string::npos);
    EXPECT_EQ(RoomChangeRequest, -1);
    EXPECT_EQ(g_LiveRooms.size(), liveRooms);
    // The neighbour is what the order holds.
    const bool next = std::string(c.command) == "room_goto_next";
    EXPECT_EQ(CallBuiltin(next ? "room_next" : "room_previous", {RValue(c.from)}).val,
              double(c.neighbour));
    Run_EndGame();
  }
}

TEST_F(GameFlowTest, GameCommands) {
  g_RunnerGlobals.transitionKind = 5;
  g_ExitCode = 0;
  CallBuiltin("game_end", {RValue(7)});
  EXPECT_EQ(g_ExitCode, 7);
  EXPECT_EQ(RoomChangeRequest, -100);
  CallBuiltin("game_restart");
  EXPECT_EQ(RoomChangeRequest, -200);
  g_ExitCode = 0;
  RoomChangeRequest = -1;

  EXPECT_EQ(CallBuiltin("transition_define", {RValue(1), RValue(2)}).val, -1);
  EXPECT_EQ(CallBuiltin("transition_exists", {RValue(1)}).val, -1);

  const int64_t before = FrameClock_Now();
  CallBuiltin("sleep", {RValue(20)});
  EXPECT_EQ(FrameClock_Now() - before, 20000);

  CallBuiltin("scheduler_resolution_set", {RValue(4)});
  EXPECT_EQ(CallBuiltin("scheduler_resolution_get").val, 4);
  Scheduler_Unset();
  EXPECT_EQ(CallBuiltin("scheduler_resolution_get").val, -1);
}

}  // namespace

namespace {

// ---- Debugger and profiler, data-file test ------------------------------------------

std::vector<std::string> g_debugLines;
int g_captures = 0;

class DebugLinkTest : public GameFlowTest {
 protected:
  void SetUp() override {
    GameFlowTest::SetUp();
    g_debugLines.clear();
    g_captures = 0;
    g_FrameHooks.DebugOutputLine = [](int kind, const char* line) {
      g_debugLines.push_back(std::to_string(kind) + " " + line);
    };
    g_FrameHooks.ProfilerStartCapture = [](const char*, int32_t) { ++g_captures; };
    savedHeader_ = g_GameHeader;
  }
  void TearDown() override {
    g_GameHeader = savedHeader_;
    g_NewerRuntime = false;
    GameFlowTest::TearDown();
  }
  GameHeader savedHeader_;
};

TEST_F(DebugLinkTest, TheProfilerCapturesOnlyADebuggingBuild) {
  MakeObjects({{"a", -1, {}}});
  AddRoom(false, {});
  for (uint8_t debugByte : {0, 1}) {
    g_GameHeader.debugByte = debugByte;
    g_captures = 0;
    g_RunState = 0;
    Run_Start();
    EXPECT_EQ(g_RunState, 1);
    EXPECT_EQ(g_captures, debugByte == 0 ? 1 : 0) << int(debugByte);
    Run_EndGame();
  }
}

TEST_F(DebugLinkTest, ADebuggingBuildReportsRoomSwitchesAndRestarts) {
  MakeObjects({{"a", -1, {}}});
  AddRoom(false, {});
  AddRoom(false, {});
  g_NewerRuntime = true;
  g_GameHeader.debugByte = 0;
  Run_StartFirstRoom();
  Run_SwitchRoom(1);
  Run_SwitchRoom(7);  // no such room: an empty one
  CallBuiltin("game_restart");
  EXPECT_EQ(g_debugLines, (std::vector<std::string>{"2 Room switch from __newroom0 to __newroom1",
                                                    "2 Room switch from __newroom1 to <undefined>",
                                                    "2 Game restarted"}));
  g_debugLines.clear();
  g_GameHeader.debugByte = 1;
  Run_SwitchRoom(0);
  CallBuiltin("game_restart");
  EXPECT_TRUE(g_debugLines.empty());
}

TEST_F(DebugLinkTest, AFailedDataFileTestEndsTheGameAsGameEndDoes) {
  MakeObjects({{"a", -1, {{3, 0}}}});
  AddRoom(false, {{0, 0}});
  Run_StartFirstRoom();
  uint8_t header[128] = {};
  const float speed = 60;
  g_GameHeader.header = header;
  g_GameHeader.headerLength = sizeof header;
  g_GameHeader.gameSpeedField = reinterpret_cast<const uint8_t*>(&speed);
  g_GameHeader.integrityValue = 1;  // the stored value (zero) does not match
  DataFileTestDone = false;
  log.clear();
  Run_FrameStep();
  EXPECT_TRUE(DataFileTestDone);
  EXPECT_EQ(Only(3, 0).size(), 1u);  // the frame itself ran whole
  EXPECT_EQ(RoomChangeRequest, -100);
  EXPECT_EQ(g_RunState, 1);  // the tick ends the run; the process goes on to game end
  RoomChangeRequest = -1;
  Run_FrameStep();  // the test runs once per run
  EXPECT_EQ(RoomChangeRequest, -1);
}

}  // namespace

namespace {

TEST_F(GameFlowTest, ARoomsCreationCodeRunsAfterGameStartOutsideAnyEvent) {
  MakeObjects({{"a", -1, {{0, 0}, {7, 2}, {7, 4}}}});
  const int r = AddRoom(false, {{0, 0}});
  Room_Data(r)->creationCode = new CCode(0, 0);  // freed with the room templates
  const int32_t eventType = CurrentEventType;
  Run_StartFirstRoom();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[1].type, 7);
  EXPECT_EQ(log[1].number, 2);
  // The creation code: no event, no event object, self a throwaway internal instance.
  EXPECT_EQ(log[2].type, -2);
  EXPECT_EQ(log[2].number, -1);
  EXPECT_EQ(log[2].eventObject, -1);
  EXPECT_NE(log[2].self, EntryId(r, 0));
  EXPECT_EQ(log[3].number, 4);
  EXPECT_EQ(CurrentEventType, eventType);  // put back afterwards
  // A revisit of a kept room would not run it again; a non-persistent room runs it anew.
  Run_SwitchRoom(r);
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const Logged& l) { return l.type == -2; }), 2);
}

}  // namespace

namespace {

TEST_F(FrameStepTest, AnInstanceCreatedDuringMotionGetsNoEndOfPathInThatPass) {
  // walker (depth 0) ends its path and creates `late` (depth 5) behind `other` (depth 1),
  // so the motion pass still reaches it; late also ends its path in that pass.
  MakeObjects({{"walker", -1, {{7, 8}}}, {"other", -1, {}}, {"late", -1, {{7, 8}}}});
  AddRoom(false, {});
  Run_StartFirstRoom();
  const int32_t path = Path_Add();
  Path_Data(path)->SetKind(0);
  Path_Data(path)->SetClosed(false);
  Path_Data(path)->AddPoint(0, 0, 100);
  Path_Data(path)->AddPoint(10, 0, 100);
  CInstance* walker = g_RunRoom->CreateInstance(0, 0, 0, 0);
  g_RunRoom->CreateInstance(0, 0, 1, 1);
  Motion_StartPath(walker, path, 20, 1, 0, false, kPathEndStop);
  static CInstance* late = nullptr;
  late = nullptr;
  actions[{0, 7, 8}] = [path](CInstance*, CInstance*) {
    late = g_RunRoom->CreateInstance(0, 0, 5, 2);
    Motion_StartPath(late, path, 20, 1, 0, false, kPathEndStop);
  };
  log.clear();
  EXPECT_FALSE(Run_UpdateMotion(true));
  ASSERT_NE(late, nullptr);
  EXPECT_EQ(late->pathState->pathIndex, -1);  // it reached its end in this pass
  EXPECT_EQ(log, (std::vector<Logged>{{0, 7, 8, walker->id, walker->id, 0}}));
  Path_Free();
}

}  // namespace
