// Picking an instance for the debugger: a fresh left press over the room takes the first
// live instance under the mouse, in the room's order.
#include <gtest/gtest.h>

#include "assets/room.h"
#include "debug/debug_link.h"
#include "io/input.h"
#include "io/view_mapping.h"
#include "run/collision_fixture.h"

class DebugPick : public kvtest::CollisionTest {
 protected:
  void SetUp() override {
    CollisionTest::SetUp();
    MakeSpriteObjects({{"crate"}, {"big"}}, {0, 2});  // 8 px and 24 px squares
    g_IOPending = PendingInput{};
    g_DebugLink.pickedInstance = -1;
    g_DebugLink.previousLeftButton = 0;
    g_IOPending.mouseX = 20;
    g_IOPending.mouseY = 20;
    // Where the mouse lies in the room, as the room maps it.
    g_RunRoom = &room_;
    room_.width = 640;
    room_.height = 480;
    Window_MapMouseToRoom(20, 20, &rx_, &ry_);
  }
  void TearDown() override {
    g_IOPending = PendingInput{};
    g_DebugLink.pickedInstance = -1;
    g_DebugLink.previousLeftButton = 0;
    CollisionTest::TearDown();
  }
  // The left button as the window side last saw it, then the link's look.
  int32_t Press(bool held) {
    g_IOPending.down[0] = held ? 1 : 0;
    Debug_PickInstance();
    return g_DebugLink.pickedInstance;
  }
  int32_t rx_ = 0, ry_ = 0;
};

TEST_F(DebugPick, AFreshPressTakesTheFirstLiveInstanceUnderTheMouse) {
  CInstance* away = Make(0, 0, float(rx_ + 100), float(ry_ + 100));
  CInstance* gone = Make(0, 0, float(rx_ - 2), float(ry_ - 2));
  CInstance* under = Make(1, 0, float(rx_ - 10), float(ry_ - 10));
  CInstance* behind = Make(0, 0, float(rx_ - 4), float(ry_ - 4));
  (void)away;
  (void)behind;
  gone->instanceFlags |= kInstanceDestroyed;
  EXPECT_EQ(Press(true), under->id);
  // Held, it picks nothing new: moving another instance under it changes nothing.
  under->instanceFlags |= kInstanceDeactivated;
  EXPECT_EQ(Press(true), under->id);
  EXPECT_EQ(Press(false), under->id);
  // The next press passes the deactivated one by.
  EXPECT_EQ(Press(true), behind->id);
  // A press over nothing picks nothing.
  behind->instanceFlags |= kInstanceDestroyed;
  Press(false);
  EXPECT_EQ(Press(true), -1);
}
