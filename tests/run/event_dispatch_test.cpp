// Event dispatch: numbering, the pending-room-change rule, the nesting limit, inherited
// handlers and timeline moments.
#include <string>

#include "instance_fixture.h"
#include "run/event_numbers.h"
#include "run/global_variables.h"
#include "vm/constants.h"
#include "vm/runner_hooks.h"

namespace {

using kvtest::EventTest;
using kvtest::Logged;

// Events are sent to instances that the fixture builds, and its log, which gains an entry for each
// handler that runs, shows what was performed, for whom and under which owner. Code placed in
// actions under object, type and number runs inside the event, where the tests look at state that
// is gone once it returns. What decides the outcome is global: RoomChangeRequest, g_RunRoom,
// EventDepth, the CurrentEvent values and a few flags. The first test stands apart and checks the
// event numbers against the script constants of the same meaning.
TEST(EventNumbers, MatchTheScriptConstants) {
  Code_Constant_RegisterBuiltins();
  const std::pair<const char*, int> cases[] = {{"ev_create", kEvCreate},
                                               {"ev_destroy", kEvDestroy},
                                               {"ev_alarm", kEvAlarm},
                                               {"ev_step", kEvStep},
                                               {"ev_collision", kEvCollision},
                                               {"ev_keyboard", kEvKeyboard},
                                               {"ev_mouse", kEvMouse},
                                               {"ev_other", kEvOther},
                                               {"ev_draw", kEvDraw},
                                               {"ev_keypress", kEvKeyPress},
                                               {"ev_keyrelease", kEvKeyRelease},
                                               {"ev_trigger", kEvTrigger},
                                               {"ev_cleanup", kEvCleanUp},
                                               {"ev_gesture", kEvGesture},
                                               {"ev_pre_create", kEvPreCreate},
                                               {"ev_step_normal", kEvStepNormal},
                                               {"ev_step_begin", kEvStepBegin},
                                               {"ev_step_end", kEvStepEnd},
                                               {"ev_left_button", kEvLeftButton},
                                               {"ev_no_button", kEvNoButton},
                                               {"ev_left_press", kEvLeftPress},
                                               {"ev_left_release", kEvLeftRelease},
                                               {"ev_mouse_enter", kEvMouseEnter},
                                               {"ev_mouse_leave", kEvMouseLeave},
                                               {"ev_global_press", kEvGlobalPress},
                                               {"ev_global_release", kEvGlobalRelease},
                                               {"ev_joystick1_left", kEvJoystick1Left},
                                               {"ev_joystick1_button1", kEvJoystick1Button1},
                                               {"ev_joystick2_left", kEvJoystick2Left},
                                               {"ev_joystick2_button1", kEvJoystick2Button1},
                                               {"ev_global_left_button", kEvGlobalLeftButton},
                                               {"ev_global_left_press", kEvGlobalLeftPress},
                                               {"ev_global_left_release", kEvGlobalLeftRelease},
                                               {"ev_mouse_wheel_up", kEvMouseWheelUp},
                                               {"ev_mouse_wheel_down", kEvMouseWheelDown},
                                               {"ev_outside", kEvOutside},
                                               {"ev_boundary", kEvBoundary},
                                               {"ev_user0", kEvUser0},
                                               {"ev_outside_view0", kEvOutsideView0},
                                               {"ev_boundary_view0", kEvBoundaryView0},
                                               {"ev_web_image_load", kEvAsyncFirst}};
  for (auto [name, number] : cases) {
    RValue* v = Code_Constant_Find(name);
    // Ends the test on a missing name, since the next line reads through the pointer.
    ASSERT_NE(v, nullptr) << name;
    EXPECT_EQ(v->val, double(number)) << name;
  }
}

// The table shows three groups while a change is pending. Step, draw and keyboard events do not
// run even for a persistent instance. Other, create, pre-create, destroy and alarm events run when
// the instance or the room is persistent. Clean-up runs in either case.
TEST_F(EventTest, PendingRoomChangeRule) {
  // event type x persistent instance x persistent room -> performed
  struct Case {
    int type, number;
    bool instancePersistent, roomPersistent, runs;
  };
  const Case cases[] = {
      {kEvStep, 0, false, false, false},   {kEvStep, 0, true, false, false},
      {kEvStep, 0, false, true, false},    {kEvOther, 10, false, false, false},
      {kEvOther, 10, true, false, true},   {kEvOther, 10, false, true, true},
      {kEvCreate, 0, true, false, true},   {kEvPreCreate, 0, false, true, true},
      {kEvDestroy, 0, true, true, true},   {kEvAlarm, 3, true, false, true},
      {kEvDraw, 0, true, true, false},     {kEvKeyboard, 65, true, false, false},
      {kEvCleanUp, 0, false, false, true}, {kEvCleanUp, 0, true, true, true},
  };
  std::vector<std::pair<int, int>> events;
  // Some pairs are listed more than once, such as kEvOther 10 three times. The single log entry
  // expected below shows that a repeated registration does not make the handler run twice.
  for (const Case& c : cases) events.push_back({c.type, c.number});
  // The fourth value makes "kept" persistent. Both objects have the same handlers, so persistence
  // is the only difference between them.
  MakeObjects({{"plain", -1, events}, {"kept", -1, events, true}});
  CInstance* plain = Make(0);
  CInstance* kept = Make(1);
  // A room number here means a change is pending and -1 means none.
  RoomChangeRequest = 3;
  for (const Case& c : cases) {
    room_.persistent = c.roomPersistent;
    log.clear();
    CInstance* who = c.instancePersistent ? kept : plain;
    Event_PerformChecked(who, who, who->object_index, c.type, c.number);
    EXPECT_EQ(log.size(), c.runs ? 1u : 0u) << c.type << "," << c.number << " inst "
                                            << c.instancePersistent << " room " << c.roomPersistent;
  }
  // With no change pending everything runs; with no room nothing does.
  RoomChangeRequest = -1;
  log.clear();
  Event_PerformChecked(plain, plain, 0, kEvDraw, 0);
  EXPECT_EQ(log.size(), 1u);
  // The same draw event ran just before, so the log staying at one entry is due to the missing
  // room alone.
  g_RunRoom = nullptr;
  Event_PerformChecked(plain, plain, 0, kEvDraw, 0);
  EXPECT_EQ(log.size(), 1u);
}

// The table above shows clean-up running even with a room change pending, so the empty log here
// comes from the error flag alone.
TEST_F(EventTest, CleanUpIsSkippedAfterAnErrorInTheCurrentRun) {
  MakeObjects({{"a", -1, {{kEvCleanUp, 0}}}});
  CInstance* x = Make(0);
  g_ErrorRaisedWhileSuppressed = true;
  Event_PerformChecked(x, x, 0, kEvCleanUp, 0);
  EXPECT_TRUE(log.empty());
  // The flag is a global, and left set it would suppress clean-up events in later tests.
  g_ErrorRaisedWhileSuppressed = false;
}

TEST_F(EventTest, NestingStopsAtThe33rdEventAndRestoresTheGlobals) {
  MakeObjects({{"a", -1, {{kEvOther, 10}}}});
  CInstance* x = Make(0);
  int deepest = 0;
  // The handler performs its own event again, so the nesting would never end without the limit.
  // The depth is noted before going deeper, because the innermost call does not return normally.
  actions[{0, kEvOther, 10}] = [&](CInstance* self, CInstance* other) {
    deepest = std::max(deepest, EventDepth);
    PerformEvent(self, other, 0, kEvOther, 10);
  };
  // Arbitrary values that no event in this test uses, so finding them again afterwards proves they
  // were restored and not merely left alone.
  CurrentEventType = 42;
  CurrentEventNumber = 43;
  CurrentEventObject = 44;
  std::string message;
  try {
    PerformEvent(x, x, 0, kEvOther, 10);
  } catch (const VXKVLException& e) {
    message = e.what();
  }
  EXPECT_EQ(message,
            "PerformEvent recursion depth failure - check for infinite loops, check objects for "
            "parenting");
  // The outermost event counts as depth 1. The handler runs at depths 1 to 32, and the 33rd call
  // throws before it logs anything or reaches the action, hence 32 entries as well.
  EXPECT_EQ(deepest, 32);
  EXPECT_EQ(log.size(), 32u);
  // The exception passes through all 32 levels, so each has to undo its depth and its event values
  // on the way out, not only on a normal return.
  EXPECT_EQ(EventDepth, 0);
  EXPECT_EQ(CurrentEventType, 42);
  EXPECT_EQ(CurrentEventNumber, 43);
  EXPECT_EQ(CurrentEventObject, 44);
}

TEST_F(EventTest, InheritedHandlerReportsItsOwner) {
  // The second value is the parent's index: grandchild 2 leads to child 1 and that to parent 0.
  // Only the parent handles the step event, so the search has to climb two levels.
  MakeObjects({{"parent", -1, {{kEvStep, 0}}}, {"child", 0}, {"grandchild", 1}});
  CInstance* g = Make(2);
  CInstance* other = Make(1);
  Event_Perform(g, other, kEvStep, 0);
  ASSERT_EQ(log.size(), 1u);
  // The first number is the object of the instance, 2, and the last is the object that owns the
  // handler, 0. The two differ only for inherited handlers.
  EXPECT_EQ(log[0], (Logged{2, kEvStep, 0, g->id, other->id, 0}));
  Event_Perform(nullptr, other, kEvStep, 0);  // no self: nothing
  Event_Perform(g, g, kEvStep, 1);            // no handler: nothing
  EXPECT_EQ(log.size(), 1u);
}

TEST_F(EventTest, PerformForAllSkipsDeadInstancesAndPendingChanges) {
  MakeObjects({{"a", -1, {{kEvOther, 4}}}});
  // The second argument decides the order: y with 0 runs before x with 1 although x was made
  // first. z would come last but is deactivated and gets no event.
  CInstance* x = Make(0, 1);
  CInstance* y = Make(0, 0);
  CInstance* z = Make(0, 2);
  z->instanceFlags |= kInstanceFlagDeactivated;
  Event_PerformForAll(kEvOther, 4);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].self, y->id);
  // When an event goes to all instances, each is its own other.
  EXPECT_EQ(log[0].other, y->id);
  EXPECT_EQ(log[1].self, x->id);
  RoomChangeRequest = 1;
  Event_PerformForAll(kEvOther, 4);
  EXPECT_EQ(log.size(), 2u);
}

TEST_F(EventTest, TimelineMomentSetsTheMomentGlobals) {
  MakeObjects({{"a"}});
  CInstance* x = Make(0);
  const int t = TimeLine_Add();
  // The moment is stored for step 7, while TimeLine_PerformMoment takes its position in the list.
  // Position 0 therefore finds it, and 7 is what the event reports as its number.
  TimeLine_Data(t)->AddLoadedMoment(7, new CEvent(new CCode(0, 0), t));
  TimeLine_PerformMoment(x, x, t, 0);
  ASSERT_EQ(log.size(), 1u);
  // In a timeline moment the last slot, which otherwise names the owning object, holds the
  // timeline's index.
  EXPECT_EQ(log[0], (Logged{0, kEvTimelineMoment, 7, x->id, x->id, t}));
  TimeLine_PerformMoment(x, x, t, 1);   // no such moment
  TimeLine_PerformMoment(x, x, 99, 0);  // no such timeline
  // Room 0 is a real request, so a pending change must not be tested for as a nonzero value.
  RoomChangeRequest = 0;
  TimeLine_PerformMoment(x, x, t, 0);
  EXPECT_EQ(log.size(), 1u);
}

}  // namespace

namespace {

using kvtest::EventTest;

TEST_F(EventTest, ErrorReportsSeeTheInnermostEvent) {
  MakeObjects({{"a", -1, {{kEvAlarm, 4}}}});
  CInstance* x = Make(0);
  VMEventContext seen;
  const char* name = nullptr;
  // The hooks are called from inside the handler, because the current event's values are put back
  // as soon as it ends.
  actions[{0, kEvAlarm, 4}] = [&](CInstance*, CInstance*) {
    g_RunnerHooks.Event_GetCurrent(&seen);
    name = g_RunnerHooks.Event_GetName(seen.eventType, seen.eventNumber);
  };
  Event_Perform(x, x, kEvAlarm, 4);
  EXPECT_EQ(seen.eventType, kEvAlarm);
  EXPECT_EQ(seen.eventNumber, 4);
  EXPECT_EQ(seen.eventObjectIndex, 0);
  // Only the pointer was kept during the event, so this also needs the text to outlive the
  // handler.
  EXPECT_STREQ(name, "Alarm Event for alarm 4");
}

// Alarm 1 returns normally and alarm 2 throws; the caller's flag has to come back on both ways
// out.
TEST_F(EventTest, EventCodeRunsWithTheRelativeFlagClearedAndTheCallersFlagComesBack) {
  MakeObjects({{"a", -1, {{kEvAlarm, 1}, {kEvAlarm, 2}}}});
  CInstance* x = Make(0);
  std::vector<bool> seen;
  actions[{0, kEvAlarm, 1}] = [&](CInstance*, CInstance*) { seen.push_back(g_ArgumentRelative); };
  actions[{0, kEvAlarm, 2}] = [&](CInstance*, CInstance*) {
    seen.push_back(g_ArgumentRelative);
    throw VMError("boom");
  };
  g_ArgumentRelative = true;
  Event_Perform(x, x, kEvAlarm, 1);
  EXPECT_TRUE(g_ArgumentRelative);
  try {
    PerformEvent(x, x, 0, kEvAlarm, 2);
  } catch (const VMError&) {
  }
  EXPECT_TRUE(g_ArgumentRelative);
  // Both handlers saw false although the caller had set true, so the flag was cleared before the
  // code ran.
  EXPECT_EQ(seen, (std::vector<bool>{false, false}));
  g_ArgumentRelative = false;
}

}  // namespace
