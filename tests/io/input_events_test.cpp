// The keyboard and mouse performers on instances made in code: who gets the event, and
// the mouse-over state behind mouse enter and leave.
#include "run/instance_fixture.h"

#include "io/input_events.h"
#include "io/view_mapping.h"
#include "run/bbox.h"
#include "run/event_numbers.h"
#include "run/pass_events.h"

namespace {

using kvtest::EventTest;

// The tests set the mouse position in the room, run a performer and compare the log of instance
// ids and event numbers. Sprite facts come from a hook, so no sprite asset is needed.
class PerformerTest : public EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    g_BBoxHooks = BBoxHooks{};
    // Sprite 0: a 32 x 32 box from the instance's position.
    g_BBoxHooks.spriteFacts = [](int32_t sprite, BBoxSpriteFacts* out) {
      if (sprite != 0) return false;
      *out = {0, 0, 31, 31, 0, 0, 1, false, false};
      return true;
    };
    // Far outside every box, so that nothing is under the mouse until a test moves it.
    MouseAt(-1000, -1000);
  }
  void TearDown() override {
    g_BBoxHooks = BBoxHooks{};
    MouseAt(0, 0);
    EventTest::TearDown();
  }
  CInstance* MakeBox(int object, float x, float y) {
    CInstance* i = Make(object, 0, x, y);
    i->sprite_index = 0;
    // Without a stale mark the box could still be the one from before the sprite was set.
    i->instanceFlags |= kInstanceFlagBBoxDirty;
    return i;
  }
  static void MouseAt(int32_t x, int32_t y) {
    g_MouseRoomX = x;
    g_MouseRoomY = y;
  }
  std::vector<std::pair<int, int>> SelfAndNumber() const {
    std::vector<std::pair<int, int>> out;
    for (auto& l : log) out.push_back({l.self, l.number});
    return out;
  }
};

TEST_F(PerformerTest, EnterOnTheStageAfterCreationUnderTheMouseLeaveWhenItGoes) {
  MakeObjects({{"hover", -1, {{kEvMouse, kEvMouseEnter}, {kEvMouse, kEvMouseLeave}}}});
  MouseAt(10, 10);
  CInstance* under = MakeBox(0, 0, 0);
  CInstance* elsewhere = MakeBox(0, 200, 200);
  // Creating an instance under the mouse does not count as entering; the state changes in the
  // first update.
  EXPECT_EQ(IO_MouseOverState(under), kMouseNotOver);
  using E = std::vector<std::pair<int, int>>;
  struct Stage {
    const char* what;
    int32_t mx, my;
    E events;
  } stages[] = {
      {"created under the mouse", 10, 10, E{{under->id, kEvMouseEnter}}},
      {"still over", 12, 12, E{}},
      {"moved away", 100, 100, E{{under->id, kEvMouseLeave}}},
      {"onto the other", 210, 210, E{{elsewhere->id, kEvMouseEnter}}},
  };
  // The stages build on each other: each expects only what changed since the one before, so their
  // order matters.
  for (const Stage& s : stages) {
    SCOPED_TRACE(s.what);
    log.clear();
    MouseAt(s.mx, s.my);
    IO_UpdateMouseEnterLeave();
    EXPECT_EQ(SelfAndNumber(), s.events);
  }
}

TEST_F(PerformerTest, AnObjectWithBothEventsIsUpdatedOncePerStage) {
  // Enter only on object 0, both on object 1: each instance's state moves once.
  MakeObjects({{"enter", -1, {{kEvMouse, kEvMouseEnter}}},
               {"both", -1, {{kEvMouse, kEvMouseEnter}, {kEvMouse, kEvMouseLeave}}}});
  CInstance* both = MakeBox(1, 0, 0);
  MouseAt(5, 5);
  IO_UpdateMouseEnterLeave();
  // The value works out to 3 << 2 | 1 = 13, the state after a single move from "not over". The
  // object has two events, yet the update must run once.
  EXPECT_EQ(IO_MouseOverState(both), int16_t((2 ^ 1) << 2 | 1));
  EXPECT_EQ(SelfAndNumber(), (std::vector<std::pair<int, int>>{{both->id, kEvMouseEnter}}));
}

TEST_F(PerformerTest, ADeactivatedInstanceKeepsItsState) {
  MakeObjects({{"hover", -1, {{kEvMouse, kEvMouseEnter}, {kEvMouse, kEvMouseLeave}}}});
  CInstance* i = MakeBox(0, 0, 0);
  MouseAt(5, 5);
  i->instanceFlags |= kInstanceFlagDeactivated;
  IO_UpdateMouseEnterLeave();
  EXPECT_TRUE(log.empty());
  // The update passed over the instance although the mouse was on it. The enter event is therefore
  // still due and comes in the first update after reactivation.
  EXPECT_EQ(IO_MouseOverState(i), kMouseNotOver);
  i->instanceFlags &= ~kInstanceFlagDeactivated;
  IO_UpdateMouseEnterLeave();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].number, kEvMouseEnter);
}

TEST_F(PerformerTest, MouseEventsAtTheMouseReachOnlyTheInstancesUnderIt) {
  MakeObjects({{"button", -1, {{kEvMouse, kEvLeftPress}}}});
  CInstance* a = MakeBox(0, 0, 0);
  MakeBox(0, 100, 0);
  CInstance* c = MakeBox(0, 16, 16);
  // Inside the boxes 0 to 31 and 16 to 47, but left of the one that starts at x = 100.
  MouseAt(20, 20);
  IO_PerformMouseEventAtMouse(kEvLeftPress);
  EXPECT_EQ(SelfAndNumber(),
            (std::vector<std::pair<int, int>>{{a->id, kEvLeftPress}, {c->id, kEvLeftPress}}));
  log.clear();
  Run_StandardPass(kEvMouse, kEvLeftPress);  // the frame step's own pass reaches all
  EXPECT_EQ(log.size(), 3u);
}

TEST_F(PerformerTest, AnInstanceMadeByAKeyboardHandlerMissesThatEvent) {
  MakeObjects({{"typist", -1, {{kEvKeyboard, 65}, {kEvKeyPress, 65}, {kEvKeyRelease, 65}}}});
  CInstance* first = Make(0);
  for (int type : {kEvKeyboard, kEvKeyPress, kEvKeyRelease}) {
    SCOPED_TRACE(type);
    // Drops the action of the previous round, so only the current event type creates an instance.
    actions.clear();
    actions[{0, type, 65}] = [this](CInstance*, CInstance*) {
      // The log already holds the running event here, so size 1 means the first receiver. Later
      // ones create nothing, which limits each round to one new instance.
      if (log.size() == 1) Make(0);
    };
    log.clear();
    Run_StandardPass(type, 65);  // as the frame step's keyboard handling runs it
    ASSERT_GE(log.size(), 1u);
    EXPECT_EQ(log[0].self, first->id);
    // Earlier rounds made instances that do get the event; the one made now does not.
    size_t created = 0;
    for (CInstance* i = room_.active.first; i; i = i->roomNext) ++created;
    // The rounds end with 2, 3 and 4 instances and log 1, 2 and 3 events.
    EXPECT_EQ(log.size(), created - 1);
  }
}

}  // namespace
