// The collision stage on small rooms: which pairs are found, from which side, how often,
// and how solid pairs are put back.
#include "run/collision_events.h"

#include "collision_fixture.h"
#include "run/instance_lists.h"

namespace kvtest {
namespace {

class CollisionStage : public CollisionTest {
 protected:
  // 0 and 1 have collision events with each other; 2 is a plain object; 3 has an event
  // with 2 only. All have the 16-pixel square sprite.
  void SetUp() override {
    CollisionTest::SetUp();
    MakeSpriteObjects({{"a", -1, {{kEventCollision, 1}}},
                       {"b", -1, {{kEventCollision, 0}}},
                       {"plain"},
                       {"c", -1, {{kEventCollision, 2}}}},
                      {1, 1, 1, 1});
  }
  // The (self, other) of every collision event run by one stage.
  std::vector<std::pair<int, int>> Stage() {
    log.clear();
    Collision_PerformEvents();
    std::vector<std::pair<int, int>> out;
    for (const Logged& l : log)
      if (l.type == kEventCollision) out.push_back({l.self, l.other});
    return out;
  }
};

TEST_F(CollisionStage, RestingOverlapRaisesEventsEveryFrameFromAlternateSides) {
  CInstance* a = Make(0, 0, 0, 0);
  CInstance* b = Make(1, 0, 8, 8);
  using Events = std::vector<std::pair<int, int>>;
  // Both were created, so both are on the check list: one pair, found from the head
  // (the later instance).
  EXPECT_EQ(Stage(), (Events{{b->id, a->id}, {a->id, b->id}}));
  EXPECT_EQ(CollisionPairList.count, 1);
  // The other side was put back on the list, so the next stage finds the pair from it.
  EXPECT_EQ(Stage(), (Events{{a->id, b->id}, {b->id, a->id}}));
  EXPECT_EQ(Stage(), (Events{{b->id, a->id}, {a->id, b->id}}));
  EXPECT_EQ(CollisionPairList.count, 1);
}

TEST_F(CollisionStage, EventsOnOneSideOnlyStillRunForThatSide) {
  CInstance* c = Make(3, 0, 0, 0);
  CInstance* p = Make(2, 0, 4, 4);  // named by c's event, so it takes part too
  EXPECT_TRUE(Object_FindByIndex(2)->flags & kObjectCollides);
  using Events = std::vector<std::pair<int, int>>;
  // Whichever side the pair is found from, only c has a handler to run.
  for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(Stage(), (Events{{c->id, p->id}}));
}

TEST_F(CollisionStage, DeactivatedCheckListMemberIsDroppedUnsearched) {
  CInstance* a = Make(0, 0, 0, 0);
  CInstance* b = Make(1, 0, 8, 8);
  Instance_SetDeactivated(b, true);
  ASSERT_TRUE(CollisionCheckList_Contains(b));
  EXPECT_TRUE(Stage().empty());
  EXPECT_FALSE(CollisionCheckList_Contains(b));
  EXPECT_FALSE(CollisionCheckList_Contains(a));
}

TEST_F(CollisionStage, SeparatedInstancesRaiseNothing) {
  Make(0, 0, 0, 0);
  Make(1, 0, 17, 0);  // boxes 0..15 and 17..32
  EXPECT_TRUE(Stage().empty());
  EXPECT_EQ(CollisionPairList.count, 0);
}

TEST_F(CollisionStage, TouchingBoxesReachTheExactTest) {
  Object_FindByIndex(0)->spriteIndex = 11;  // precise
  CInstance* a = Make(0, 0, 0, 0);
  CInstance* b = Make(1, 0, 15, 0);  // shares the column x = 15
  static int calls;
  calls = 0;
  g_fakePreciseInstances = [](CInstance*, CInstance*) {
    ++calls;
    return false;
  };
  EXPECT_TRUE(Stage().empty());
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(CollisionPairList.count, 1);
  g_fakePreciseInstances = nullptr;  // the mask says they touch
  Motion_SetPosition(a, 0, 1);
  EXPECT_EQ(Stage().size(), 2u);
  (void)b;
}

TEST_F(CollisionStage, AnimatedPreciseMasksStayOnTheCheckList) {
  g_fakeFrames = 3;
  Object_FindByIndex(0)->spriteIndex = 11;
  CInstance* a = Make(0, 0, 0, 0);
  CInstance* b = Make(1, 0, 100, 100);
  Stage();
  EXPECT_TRUE(CollisionCheckList_Contains(a));
  EXPECT_FALSE(CollisionCheckList_Contains(b));
}

TEST_F(CollisionStage, SolidPairIsPutBackWhenStillOverlappingAfterTheEvents) {
  Object_FindByIndex(1)->flags |= kObjectSolid;
  CInstance* a = Make(0, 0, 0, 0);
  CInstance* wall = Make(1, 0, 20, 0);
  // a stepped from x 0 to x 10 into the wall and keeps going right.
  a->xprevious = 0;
  a->yprevious = 0;
  Motion_SetHSpeed(a, 10);
  Motion_SetPosition(a, 10, 0);
  wall->xprevious = 20;
  wall->yprevious = 0;
  EXPECT_EQ(Stage().size(), 2u);
  EXPECT_EQ(a->x, 0.0f);  // put back: one more step would overlap again
  EXPECT_EQ(wall->x, 20.0f);
}

TEST_F(CollisionStage, SolidPairMovesOnWhenTheEventsSeparateThem) {
  Object_FindByIndex(1)->flags |= kObjectSolid;
  CInstance* a = Make(0, 0, 0, 0);
  Make(1, 0, 20, 0);
  a->xprevious = 0;
  Motion_SetPosition(a, 10, 0);
  // The event turns the instance round.
  actions[{0, kEventCollision, 1}] = [](CInstance* self, CInstance*) {
    Motion_SetHSpeed(self, -4);
  };
  Stage();
  EXPECT_EQ(a->x, -4.0f);
}

TEST_F(CollisionStage, DestroyedInAnEarlierPairSkipsTheLaterOne) {
  CInstance* a = Make(0, 0, 0, 0);
  Make(1, 0, 8, 8);
  Make(1, 0, 4, 4);
  actions[{0, kEventCollision, 1}] = [](CInstance* self, CInstance*) {
    self->instanceFlags |= kInstanceFlagDestroyed;
  };
  int aEvents = 0;
  for (const auto& [self, other] : Stage()) aEvents += self == a->id;
  EXPECT_EQ(aEvents, 1);
}

}  // namespace
}  // namespace kvtest
