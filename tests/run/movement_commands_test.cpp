// The movement commands: snapping, wrapping, the motion vector, random placement, and
// contact, outside and bounce against solid instances.
#include "run/movement_commands.h"

#include <cmath>
#include <limits>

#include "commands_fixture.h"
#include "core/random.h"
#include "run/collision_queries.h"
#include "run/motion.h"

namespace kvtest {
namespace {

class MovementTest : public CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    MakeObjects({{"mover"}, {"wall"}});
    room_.width = 320;
    room_.height = 200;
    g_RunRoom = &room_;
  }
};

TEST_F(MovementTest, SnapRoundsHalvesToEvenAndPlaceSnappedAllowsAThousandth) {
  struct Case {
    float x, y, hsnap, vsnap, toX, toY;
  };
  const Case cases[] = {{48, 7, 32, 0, 64, 7},
                        {80, 7, 32, 0, 64, 7},
                        {47, 47, 32, 32, 32, 32},
                        {-48, 10, 32, 4, -64, 8},
                        {13, 13, 0, -2, 13, 13}};
  for (const Case& k : cases) {
    CInstance* i = Make(0, 0, k.x, k.y);
    Call("move_snap", i, {k.hsnap, k.vsnap});
    EXPECT_EQ(i->x, k.toX) << k.x;
    EXPECT_EQ(i->y, k.toY) << k.y;
  }
  struct Snapped {
    float x, y, hsnap, vsnap;
    double answer;
  };
  const Snapped snapped[] = {{32.0005f, 0, 16, 0, 1},
                             {32.01f, 0, 16, 0, 0},
                             {33, 5, 0, 0, 1},
                             {32, 5, 16, 4, 0},
                             {31.9995f, 8, 16, 4, 1}};
  for (const Snapped& k : snapped) {
    CInstance* i = Make(0, 0, k.x, k.y);
    EXPECT_EQ(Number("place_snapped", i, {k.hsnap, k.vsnap}), k.answer) << k.x << "," << k.y;
  }
}

TEST_F(MovementTest, WrapMovesAcrossTheRoomByItsSizeAndTwiceTheMargin) {
  struct Case {
    float x, y;
    bool hor, vert;
    float margin, toX, toY;
  };
  const Case cases[] = {
      {-1, 5, true, false, 0, 319, 5},      {321, 5, true, true, 0, 1, 5},
      {-11, -11, true, true, 10, 329, 209}, {-9, 5, true, false, 10, -9, 5},
      {5, 201, false, true, 0, 5, 1},       {-1, -1, false, false, 0, -1, -1},
  };
  for (const Case& k : cases) {
    CInstance* i = Make(0, 0, k.x, k.y);
    Call("move_wrap", i, {k.hor ? 1 : 0, k.vert ? 1 : 0, k.margin});
    EXPECT_EQ(i->x, k.toX) << k.x << "," << k.y;
    EXPECT_EQ(i->y, k.toY) << k.x << "," << k.y;
  }
}

TEST_F(MovementTest, MotionSetAddAndTowardsPoint) {
  CInstance* i = Make(0, 0, 10, 10);
  Call("motion_set", i, {90, 3});
  EXPECT_EQ(i->direction, 90);
  EXPECT_EQ(i->hspeed, 0);
  EXPECT_EQ(i->vspeed, -3);
  Call("motion_add", i, {0, 4});
  EXPECT_NEAR(i->speed, 5, 1e-5);
  EXPECT_NEAR(i->direction, 36.8699, 1e-3);
  EXPECT_NEAR(i->hspeed, 4, 1e-5);
  Call("move_towards_point", i, {10, 30, 2});
  EXPECT_EQ(i->direction, 270);
  EXPECT_EQ(i->speed, 2);
  EXPECT_EQ(i->vspeed, 2);
  EXPECT_EQ(i->hspeed, 0);
}

TEST_F(MovementTest, RandomPlacementKeepsTheBoxInsideAndSnaps) {
  Random_SetSeed(7);
  CInstance* i = MakeBox(0, 0, 0, 20, 10);
  for (int n = 0; n < 50; ++n) {
    Call("move_random", i, {8, 5});
    BBox_Refresh(i);
    EXPECT_GE(i->bbox_left, 0);
    EXPECT_LE(i->bbox_right, 320);
    EXPECT_GE(i->bbox_top, 0);
    EXPECT_LE(i->bbox_bottom, 200);
    EXPECT_EQ(std::fmod(i->x, 8.0f), 0);
    EXPECT_EQ(std::fmod(i->y, 5.0f), 0);
  }
  // A box one pixel wider and higher than the room leaves a range of 0: its start.
  CInstance* wide = MakeBox(0, 50, 50, 321, 201);
  Call("move_random", wide, {0, 0});
  EXPECT_EQ(wide->x, 0);
  EXPECT_EQ(wide->y, 0);
  // A position that is no number or past the integers gives a range the draw can take
  // (the sanitizer run sees any conversion out of range).
  for (float at : {std::nanf(""), std::numeric_limits<float>::infinity(), 3e9f}) {
    Motion_SetPosition(i, at, at);
    Call("move_random", i, {0, 0});
    EXPECT_TRUE(std::isnan(i->x) || std::isinf(i->x) || std::fabs(i->x) < 4e9f) << at;
  }
  g_RunRoom = nullptr;
  Call("move_random", wide, {0, 0});
  EXPECT_EQ(wide->x, 0);
}

TEST_F(MovementTest, InTheOpenContactRunsItsStepsAndOutsideAndBounceStay) {
  CInstance* i = Make(0, 0, 10, 10);
  Call("move_contact_solid", i, {0, 5});
  EXPECT_EQ(i->x, 15);
  Call("move_contact_all", i, {90, 0});  // 0 means 1000 unit steps
  EXPECT_NEAR(i->y, 10 - 1000, 1e-2);
  // No number counts as none given; a distance past a hundred thousand steps ends there.
  struct Distance {
    double given;
    float moved;
  };
  const Distance distances[] = {{std::nan(""), 1000},
                                {-std::numeric_limits<double>::infinity(), 1000},
                                {std::numeric_limits<double>::infinity(), 100000},
                                {1e30, 100000},
                                {3e9, 100000}};
  for (const Distance& d : distances) {
    Motion_SetPosition(i, 10, 10);
    Call("move_contact_solid", i, {0, d.given});
    EXPECT_EQ(i->x, 10 + d.moved) << d.given;
  }
  Motion_SetPosition(i, 10, 10);
  Call("move_outside_all", i, {0, 5});
  EXPECT_EQ(i->x, 10);
  Call("move_bounce_solid", i, {0});
  Call("move_bounce_all", i, {1});
  EXPECT_EQ(i->speed, 0);
  EXPECT_EQ(i->direction, 0);
  EXPECT_EQ(i->x, 10);
}

TEST_F(MovementTest, EveryCommandRefusesAnotherKindOfSelf) {
  auto* s = new VXObjectBase(0, KIND_UNSET);
  CInstance* notInstance = reinterpret_cast<CInstance*>(s);
  for (const char* name : {"move_snap", "move_wrap", "motion_set", "move_contact_solid",
                           "move_bounce_all", "place_snapped"})
    EXPECT_EQ(ErrorOf(name, notInstance, {1, 1, 1}), "current self is not an instance") << name;
  delete s;
}

TEST_F(MovementTest, ContactOutsideAndBounceAgainstSolids) {
  MakeBox(1, 100, 0, 10, 200, true);  // a solid wall x 100..109
  CInstance* i = MakeBox(0, 80, 50, 8, 8);
  Call("move_contact_solid", i, {0, 100});
  EXPECT_EQ(i->x, 92);  // box 92..99 touches the wall
  // From inside the wall: contact does not move, outside leaves it.
  Motion_SetPosition(i, 101, 50);
  Call("move_contact_solid", i, {0, 100});
  EXPECT_EQ(i->x, 101);
  Call("move_outside_solid", i, {180, 100});
  EXPECT_EQ(i->x, 92);
  // A floor below: h free, v blocked, only vspeed turns.
  MakeBox(1, 0, 150, 320, 10, true);
  CInstance* b = MakeBox(0, 40, 138, 8, 8);
  Motion_SetHSpeed(b, 3);
  Motion_SetVSpeed(b, 5);
  Call("move_bounce_solid", b, {0});
  EXPECT_EQ(b->hspeed, 3);
  EXPECT_EQ(b->vspeed, -5);
}

TEST_F(MovementTest, BounceOffAWallOnTheRight) {
  MakeBox(1, 100, 0, 10, 200, true);  // a solid wall x 100..109
  // Plain: h blocked, v free, so only hspeed turns. Advanced: the nearest free headings
  // either side lie the same way round from 0, so the new heading is straight back.
  for (int advanced = 0; advanced < 2; ++advanced) {
    CInstance* i = MakeBox(0, 92, 50, 8, 8);
    Call("motion_set", i, {0, 4});
    Call("move_bounce_solid", i, {advanced});
    EXPECT_NEAR(i->direction, 180, 1e-3) << advanced;
    EXPECT_NEAR(i->hspeed, -4, 1e-5) << advanced;
    EXPECT_NEAR(i->vspeed, 0, 1e-5) << advanced;
    EXPECT_EQ(i->x, 92) << advanced;
  }
  // Nothing ahead: the advanced form changes nothing.
  CInstance* free = MakeBox(0, 20, 50, 8, 8);
  Call("motion_set", free, {30, 4});
  Call("move_bounce_solid", free, {1});
  EXPECT_NEAR(free->direction, 30, 1e-4);
}

TEST_F(MovementTest, CopyOfACollidingInstanceIsFoundAtOnce) {
  CInstance* wall = MakeBox(1, 60, 60, 10, 10, true);
  CInstance* copy = Command_InstanceCopy(wall, false);
  ASSERT_NE(copy, nullptr);
  CInstance* probe = MakeBox(0, 0, 0, 4, 4);
  Command_InstanceDestroy(wall);
  EXPECT_TRUE(Command_PlaceMeeting(probe, 1, 62, 62));
}

}  // namespace
}  // namespace kvtest
