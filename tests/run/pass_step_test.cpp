// The step, alarm and timeline passes.
#include <functional>
#include <vector>

#include "instance_fixture.h"
#include "run/event_numbers.h"
#include "run/pass_events.h"

namespace {

using kvtest::EventTest;

TEST_F(EventTest, InstancesCreatedDuringAPassWaitForTheNext) {
  MakeObjects({{"spawner", -1, {{kEvStep, 0}}}, {"spawned", 0}});
  CInstance* s = Make(0);
  int made = 0;
  actions[{0, kEvStep, 0}] = [&](CInstance* self, CInstance*) {
    if (self->object_index == 0 && made++ == 0) Make(1);
  };
  Run_PerformStepEvents(kEvStepNormal);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].self, s->id);
  log.clear();
  Run_PerformStepEvents(kEvStepNormal);
  EXPECT_EQ(log.size(), 2u);  // the spawner and, inheriting its handler, the spawned one
}

TEST_F(EventTest, StepPassWalksListedObjectsAndTheirOwnInstances) {
  MakeObjects({{"a", -1, {{kEvStep, 1}}}, {"b"}, {"c", -1, {{kEvStep, 1}}}});
  CInstance* c1 = Make(2, -5);
  CInstance* a1 = Make(0, 3);
  Make(1);
  CInstance* a2 = Make(0, 1);
  CInstance* dead = Make(0);
  dead->instanceFlags |= kInstanceFlagDestroyed;
  Run_PerformStepEvents(kEvStepBegin);
  std::vector<int> selves;
  for (auto& l : log) selves.push_back(l.self);
  // Object order first, then the order instances were added; depth plays no part.
  EXPECT_EQ(selves, (std::vector<int>{a1->id, a2->id, c1->id}));
}

// A pass decides on an instance from one field that every change of the destroyed and
// deactivated flags must keep up to date, whichever way the flags are written; other
// flags play no part, and an instance made during a pass still waits for the next one
// after it was excluded and let back in.
TEST_F(EventTest, AStepPassSkipsExactlyTheDestroyedAndDeactivatedHoweverTheFlagsAreWritten) {
  MakeObjects({{"a", -1, {{kEvStep, 0}}}});
  struct Case {
    const char* name;
    std::function<void(CInstance*)> write;
    bool stepped;
  };
  const Case cases[] = {
      {"untouched", [](CInstance*) {}, true},
      {"destroyed", [](CInstance* i) { i->instanceFlags |= kInstanceFlagDestroyed; }, false},
      {"deactivated", [](CInstance* i) { Instance_SetDeactivated(i, true); }, false},
      {"deactivated and activated again",
       [](CInstance* i) {
         Instance_SetDeactivated(i, true);
         Instance_SetDeactivated(i, false);
       },
       true},
      {"destroyed, then the flag cleared",
       [](CInstance* i) {
         i->instanceFlags |= kInstanceFlagDestroyed | kInstanceFlagBBoxDirty;
         i->instanceFlags &= ~kInstanceFlagDestroyed;
       },
       true},
      {"other flags set and cleared on a destroyed one",
       [](CInstance* i) {
         i->instanceFlags |= kInstanceFlagDestroyed;
         i->instanceFlags |= kInstanceFlagVisible | kInstanceFlagSolid;
         i->instanceFlags &= ~(kInstanceFlagVisible | kInstanceFlagBBoxDirty);
       },
       false},
      {"a whole word assigned",
       [](CInstance* i) { i->instanceFlags = kInstanceFlagDeactivated | kInstanceFlagVisible; },
       false},
      {"a whole word assigned back",
       [](CInstance* i) {
         i->instanceFlags = kInstanceFlagDestroyed | kInstanceFlagDeactivated;
         i->instanceFlags = kInstanceFlagVisible;
       },
       true},
      {"toggled once", [](CInstance* i) { i->instanceFlags ^= kInstanceFlagDeactivated; }, false},
      {"toggled twice",
       [](CInstance* i) {
         i->instanceFlags ^= kInstanceFlagDestroyed;
         i->instanceFlags ^= kInstanceFlagDestroyed;
       },
       true},
  };
  std::vector<int> expected;
  for (const Case& c : cases) {
    CInstance* i = Make(0);
    c.write(i);
    if (c.stepped) expected.push_back(i->id);
  }
  // A copy takes the flags of its source along with its part in the passes.
  CInstance* destroyedSource = Make(0);
  destroyedSource->instanceFlags |= kInstanceFlagDestroyed;
  CInstance* copyOfDestroyed = Make(0);
  copyOfDestroyed->CopyFrom(destroyedSource, true);
  CInstance* liveSource = Make(0);
  expected.push_back(liveSource->id);
  CInstance* copyOfLive = Make(0);
  copyOfLive->instanceFlags |= kInstanceFlagDeactivated;
  copyOfLive->CopyFrom(liveSource, true);
  expected.push_back(copyOfLive->id);

  // One made during a pass, excluded and let back in before the next pass begins, is
  // still new to the pass it was made in.
  CInstance* late = nullptr;
  uint64_t lateMadeAt = 0;
  actions[{0, kEvStep, 0}] = [&](CInstance*, CInstance*) {
    if (late) return;
    lateMadeAt = InstanceSerial;
    late = Make(0);
    late->instanceFlags |= kInstanceFlagDeactivated;
    late->instanceFlags &= ~kInstanceFlagDeactivated;
  };
  Run_PerformStepEvents(kEvStepNormal);
  std::vector<int> selves;
  for (auto& l : log) selves.push_back(l.self);
  EXPECT_EQ(selves, expected);
  ASSERT_NE(late, nullptr);
  EXPECT_EQ(late->CreationSerial(), lateMadeAt);
  log.clear();
  Run_PerformStepEvents(kEvStepNormal);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().self, late->id);
}

TEST_F(EventTest, AlarmsCountDownAndFireAtZero) {
  MakeObjects({{"a", -1, {{kEvAlarm, 0}, {kEvAlarm, 11}}}, {"b"}});
  CInstance* x = Make(0);
  CInstance* y = Make(1);  // no alarm handlers: its alarms stay
  struct Case {
    int start;
    int after;
    bool fires;
  };
  const Case cases[] = {{-1, -1, false}, {0, -1, false}, {1, 0, true}, {2, 1, false}};
  for (const Case& c : cases) {
    x->ExtrasForWrite().alarm[0] = c.start;
    x->ExtrasForWrite().alarm[11] = c.start;
    y->ExtrasForWrite().alarm[0] = c.start;
    log.clear();
    Run_PerformAlarmEvents();
    EXPECT_EQ(x->Extras().alarm[0], c.after) << c.start;
    EXPECT_EQ(x->Extras().alarm[11], c.after) << c.start;
    EXPECT_EQ(y->Extras().alarm[0], c.start) << c.start;
    ASSERT_EQ(log.size(), c.fires ? 2u : 0u) << c.start;
    if (c.fires) {
      EXPECT_EQ(log[0].number, 0);
      EXPECT_EQ(log[1].number, 11);
    }
  }
}

TEST_F(EventTest, AnInstanceCreatedByAnAlarmDoesNotCountDownInThatPass) {
  MakeObjects({{"a", -1, {{kEvAlarm, 0}, {kEvAlarm, 1}}}});
  CInstance* x = Make(0);
  CInstance* made = nullptr;
  actions[{0, kEvAlarm, 0}] = [&](CInstance*, CInstance*) {
    made = Make(0);
    made->ExtrasForWrite().alarm[1] = 1;
  };
  x->ExtrasForWrite().alarm[0] = 1;
  Run_PerformAlarmEvents();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->Extras().alarm[1], 1);
  Run_PerformAlarmEvents();
  EXPECT_EQ(made->Extras().alarm[1], 0);
}

class TimelineTest : public EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    MakeObjects({{"a"}});
    timeline_ = TimeLine_Add();
    for (int step : {0, 1, 5, 9, 10}) AddMoment(step);
    inst_ = Make(0);
    inst_->instanceFlags |= kInstanceFlagTimelineRunning;
    Instance_SetTimelineIndex(inst_, timeline_);
    Instance_SetTimelinePosition(inst_, 0);
    Instance_SetTimelinePrevious(inst_, 0);
  }
  void AddMoment(int step) {
    TimeLine_Data(timeline_)->AddLoadedMoment(step, new CEvent(new CCode(0, 0), timeline_));
  }
  // The steps of the moments run by one advance.
  std::vector<int> Advance() {
    log.clear();
    Run_AdvanceTimelines();
    std::vector<int> steps;
    for (auto& l : log) steps.push_back(l.number);
    return steps;
  }
  int timeline_ = -1;
  CInstance* inst_ = nullptr;
};

TEST_F(TimelineTest, AdvancesInBothDirectionsAndLoops) {
  struct Case {
    float position, speed;
    bool loops;
    std::vector<int> ran;
    float after;
  };
  const Case cases[] = {
      {0, 1, false, {0}, 1},
      {1, 1, false, {1}, 2},
      {0, 6, false, {0, 1, 5}, 6},
      {9.5f, 1, false, {10}, 10.5f},
      {10, 1, true, {10}, 0},  // past the last step: back to 0
      {10, 1, false, {10}, 11},
      {10, -1, false, {10}, 9},  // backwards: 10 down to, not
                                 // including, 9
      {5, -5, false, {5, 1}, 0},
      {0.5f, -1, true, {}, 10},     // below 0: to the last step
      {9.5f, -1, false, {}, 8.5f},  // the first moment at or after 8.5 is not run
      {3, 0, false, {}, 3},
  };
  for (const Case& c : cases) {
    Instance_SetTimelinePosition(inst_, c.position);
    Instance_SetTimelinePrevious(inst_, c.position);
    Instance_SetTimelineSpeed(inst_, c.speed);
    if (c.loops) {
      inst_->instanceFlags |= kInstanceFlagTimelineLoops;
    } else {
      inst_->instanceFlags &= ~kInstanceFlagTimelineLoops;
    }
    EXPECT_EQ(Advance(), c.ran) << c.position << " speed " << c.speed;
    EXPECT_EQ(Instance_GetTimelinePosition(inst_), c.after) << c.position << " speed " << c.speed;
    EXPECT_EQ(Instance_GetTimelinePrevious(inst_), c.position);
  }
}

TEST_F(TimelineTest, SpeedZeroRunsTheMomentsAScriptJumpedOver) {
  Instance_SetTimelineSpeed(inst_, 0);
  EXPECT_EQ(Advance(), (std::vector<int>{}));  // from previous 0 up to position 0: nothing
  Instance_SetTimelinePosition(inst_, 10);     // as a script would
  EXPECT_EQ(Advance(), (std::vector<int>{0, 1, 5, 9}));
  EXPECT_EQ(Instance_GetTimelinePosition(inst_), 10.0f);
  EXPECT_EQ(Instance_GetTimelinePrevious(inst_), 10.0f);
  // A moment that moves the position keeps its move.
  Instance_SetTimelinePosition(inst_, 1);
  actions[{timeline_, kEvTimelineMoment, 1}] = [&](CInstance* self, CInstance*) {
    Instance_SetTimelinePosition(self, 7);
  };
  Instance_SetTimelineSpeed(inst_, 1);
  EXPECT_EQ(Advance(), (std::vector<int>{1}));
  EXPECT_EQ(Instance_GetTimelinePosition(inst_), 7.0f);
}

TEST_F(TimelineTest, OnlyRunningTimelinesOfLiveInstancesAdvance) {
  inst_->instanceFlags &= ~kInstanceFlagTimelineRunning;
  EXPECT_TRUE(Advance().empty());
  inst_->instanceFlags |= kInstanceFlagTimelineRunning | kInstanceFlagDeactivated;
  EXPECT_TRUE(Advance().empty());
  inst_->instanceFlags &= ~kInstanceFlagDeactivated;
  Instance_SetTimelineIndex(inst_, 77);
  EXPECT_TRUE(Advance().empty());
  Instance_SetTimelineIndex(inst_, timeline_);
  EXPECT_EQ(Advance(), (std::vector<int>{0}));
}

}  // namespace
