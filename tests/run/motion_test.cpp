// The coupled speed vector, friction and gravity, and following a straight path with
// each end action.
#include "run/motion.h"

#include <gtest/gtest.h>

#include "assets/path.h"
#include "instance_fixture.h"

namespace kvtest {
namespace {

// Drives the motion functions directly on live instances and compares the instance fields
// afterwards. The fixture builds one object, an empty path table and a ready instance; tests that
// loop over a table of cases make a new instance per case, so no speed or path state leaks between
// rows. Free motion is checked through direction, speed, hspeed and vspeed, four views of one
// vector. Path motion is checked through pathState, which a path start fills and each advance
// moves on. Angles run anticlockwise in degrees while y grows downwards, so direction 90 means a
// negative vspeed.
class MotionTest : public EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    // The object must exist before Make(0) can build an instance of it, so inst_ comes last.
    MakeObjects({{"mover"}});
    Path_Init();
    inst_ = Make(0);
  }
  void TearDown() override {
    // Paths are freed before the base fixture goes, the reverse of the order in SetUp.
    Path_Free();
    EventTest::TearDown();
  }
  // A straight open path from (0, 0) to (10, 0); the first point's speed factor given.
  int32_t StraightPath(float firstSpeed = 100) {
    const int32_t index = Path_Add();
    CPath* p = Path_Data(index);
    p->SetKind(0);
    p->SetClosed(false);
    // A factor of 100 is full speed: a path speed of 4 then moves 4 units a step. A factor of 0
    // brings the advance to a standstill at this point.
    p->AddPoint(0, 0, firstSpeed);
    p->AddPoint(10, 0, 100);
    return index;
  }
  CInstance* inst_ = nullptr;
};

TEST_F(MotionTest, SettersKeepTheVectorCoupled) {
  struct Case {
    const char* what;
    // The lambdas in the table capture nothing, so they convert to this plain function pointer.
    void (*apply)(CInstance*);
    float direction, speed, hspeed, vspeed;
  };
  const Case cases[] = {
      {"hspeed 3 vspeed -4",
       [](CInstance* i) {
         Motion_SetHSpeed(i, 3);
         // The second setter must keep the hspeed of the first: 3 across and 4 up give speed 5 at
         // about 53.13 degrees.
         Motion_SetVSpeed(i, -4);
       },
       53.130100f, 5, 3, -4},
      {"vspeed 2 alone", [](CInstance* i) { Motion_SetVSpeed(i, 2); }, 270, 2, 0, 2},
      {"hspeed back to 0",
       [](CInstance* i) {
         Motion_SetHSpeed(i, 1);
         // With both components at 0 the vector has no angle of its own; direction is expected to
         // be 0.
         Motion_SetHSpeed(i, 0);
       },
       0, 0, 0, 0},
      {"direction -90", [](CInstance* i) { Motion_SetDirection(i, -90); }, 270, 0, 0, 0},
      {"direction 450", [](CInstance* i) { Motion_SetDirection(i, 450); }, 90, 0, 0, 0},
      {"speed 2 then direction 90",
       [](CInstance* i) {
         Motion_SetSpeed(i, 2);
         // Turning keeps the speed, so 2 to the right becomes 2 up the screen, a vspeed of -2.
         Motion_SetDirection(i, 90);
       },
       90, 2, 0, -2},
      {"negative speed points backwards",
       [](CInstance* i) {
         Motion_SetDirection(i, 0);
         // The sign stays in speed and direction remains 0; it is not rewritten as speed 3 at 180.
         Motion_SetSpeed(i, -3);
       },
       0, -3, -3, 0},
  };
  for (const Case& c : cases) {
    CInstance* i = Make(0);
    c.apply(i);
    EXPECT_FLOAT_EQ(i->direction, c.direction) << c.what;
    EXPECT_FLOAT_EQ(i->speed, c.speed) << c.what;
    EXPECT_EQ(i->hspeed, c.hspeed) << c.what;  // exact: snapped to whole numbers
    EXPECT_EQ(i->vspeed, c.vspeed) << c.what;
    EXPECT_TRUE(i->instanceFlags & kInstanceFlagBBoxDirty) << c.what;
  }
}

TEST_F(MotionTest, FrictionStopsWithoutReversing) {
  Motion_SetDirection(inst_, 0);
  Motion_SetSpeed(inst_, 0.5f);
  inst_->friction = 1;
  // Friction 1 exceeds speed 0.5. Plain subtraction would give -0.5 and send the instance
  // backwards, so the result must stop at 0, and the second call must leave it there.
  Motion_ApplyFrictionAndGravity(inst_);
  EXPECT_EQ(inst_->speed, 0);
  EXPECT_EQ(inst_->hspeed, 0);
  Motion_ApplyFrictionAndGravity(inst_);
  EXPECT_EQ(inst_->speed, 0);

  Motion_SetSpeed(inst_, -2.5f);  // backwards motion slows towards 0 too
  // For a negative speed friction is added: -2.5 + 1 = -1.5.
  Motion_ApplyFrictionAndGravity(inst_);
  EXPECT_FLOAT_EQ(inst_->speed, -1.5f);
  EXPECT_FLOAT_EQ(inst_->hspeed, -1.5f);
}

TEST_F(MotionTest, GravityFromRest) {
  inst_->gravity = 0.5f;
  Motion_ApplyFrictionAndGravity(inst_);
  // The test sets only the strength, so this 270, straight down, is the value a new instance
  // already holds.
  EXPECT_EQ(inst_->gravity_direction, 270);
  EXPECT_FLOAT_EQ(inst_->vspeed, 0.5f);
  // A tolerance is used because the cosine of 270 degrees need not come out as exactly 0 in
  // floating point.
  EXPECT_NEAR(inst_->hspeed, 0, 1e-6);
  EXPECT_FLOAT_EQ(inst_->direction, 270);
  EXPECT_FLOAT_EQ(inst_->speed, 0.5f);
}

TEST_F(MotionTest, SetPositionMarksTheBoxOnlyWhenMoved) {
  // Cleared by hand so that the next check shows what the call itself did, not what creation left
  // behind.
  inst_->instanceFlags &= ~kInstanceFlagBBoxDirty;
  Motion_SetPosition(inst_, inst_->x, inst_->y);
  EXPECT_FALSE(inst_->instanceFlags & kInstanceFlagBBoxDirty);
  Motion_SetPosition(inst_, 3, 4);
  EXPECT_TRUE(inst_->instanceFlags & kInstanceFlagBBoxDirty);
  EXPECT_EQ(inst_->x, 3);
  EXPECT_EQ(inst_->y, 4);
}

TEST_F(MotionTest, EndActionsOnAStraightPath) {
  struct Step {
    // What Motion_AdvancePath returns: true only on the step that reaches the end.
    bool ended;
    float x, position, pathSpeed;
    int32_t index;
  };
  struct Case {
    const char* what;
    int32_t action;
    std::vector<Step> steps;
  };
  const int32_t path = StraightPath();
  // The path is 10 long, so speed 4 adds 0.4 a step and the third step would reach 1.2. Stop pins
  // the instance at the end and drops the path. Restart goes back to 0 and discards the 2 units of
  // overshoot. Continue sets the position to 0 but leaves x at 10, so the path now runs on from
  // there and the next step gives 14. Reverse stays at position 1 and negates the speed, so the
  // next step gives 6.
  const Case cases[] = {
      {"stop",
       kPathEndStop,
       {{false, 4, 0.4f, 4, path},
        {false, 8, 0.8f, 4, path},
        {true, 10, 1, 4, -1},
        {false, 10, 1, 4, -1}}},
      {"restart",
       kPathEndRestart,
       {{false, 4, 0.4f, 4, path},
        {false, 8, 0.8f, 4, path},
        {true, 0, 0, 4, path},
        {false, 4, 0.4f, 4, path}}},
      {"continue",
       kPathEndContinue,
       {{false, 4, 0.4f, 4, path},
        {false, 8, 0.8f, 4, path},
        {true, 10, 0, 4, path},
        {false, 14, 0.4f, 4, path}}},
      {"reverse",
       kPathEndReverse,
       {{false, 4, 0.4f, 4, path},
        {false, 8, 0.8f, 4, path},
        {true, 10, 1, -4, path},
        {false, 6, 0.6f, -4, path}}},
      {"unknown action stops",
       7,
       {{false, 4, 0.4f, 4, path}, {false, 8, 0.8f, 4, path}, {true, 10, 1, 4, -1}}},
  };
  for (const Case& c : cases) {
    CInstance* i = Make(0);
    Motion_StartPath(i, path, 4, 1, 0, false, c.action);
    ASSERT_EQ(i->pathState->pathIndex, path) << c.what;
    for (size_t n = 0; n < c.steps.size(); ++n) {
      const Step& s = c.steps[n];
      EXPECT_EQ(Motion_AdvancePath(i), s.ended) << c.what << " step " << n;
      EXPECT_FLOAT_EQ(i->x, s.x) << c.what << " step " << n;
      EXPECT_FLOAT_EQ(i->pathState->pathPosition, s.position) << c.what << " step " << n;
      EXPECT_EQ(i->pathState->pathSpeed, s.pathSpeed) << c.what << " step " << n;
      EXPECT_EQ(i->pathState->pathIndex, s.index) << c.what << " step " << n;
      // Following a path moves x directly; a nonzero speed here would let ordinary motion move the
      // instance as well.
      EXPECT_EQ(i->speed, 0) << c.what << " step " << n;
      EXPECT_EQ(i->hspeed, 0) << c.what << " step " << n;
    }
  }
}

TEST_F(MotionTest, PathFollowingShowsTheDirectionOfTravel) {
  const int32_t path = StraightPath();
  Motion_StartPath(inst_, path, -4, 1, 0, false, kPathEndStop);
  EXPECT_EQ(inst_->x, 10);  // a backwards run starts from the end point
  EXPECT_EQ(inst_->pathState->pathPosition, 1);
  Motion_AdvancePath(inst_);
  // One step back from position 1 is 1 - 0.4 = 0.6, which lies at x 6.
  EXPECT_FLOAT_EQ(inst_->x, 6);
  EXPECT_FLOAT_EQ(inst_->direction, 180);
  EXPECT_EQ(inst_->speed, 0);
}

TEST_F(MotionTest, RelativeStartRotatedAndScaled) {
  const int32_t path = StraightPath();
  Motion_SetPosition(inst_, 100, 50);
  Motion_StartPath(inst_, path, 4, 2, 90, true, kPathEndStop);
  // A relative start takes the instance's own position as the path's origin.
  EXPECT_EQ(inst_->pathState->pathXStart, 100);
  EXPECT_EQ(inst_->pathState->pathYStart, 50);
  // Speed counts room units, so 4 at scale 2 uses up 2 path units, and y goes from 50 to 46.
  Motion_AdvancePath(inst_);  // 2 path units at scale 2, turned to point up the screen
  EXPECT_NEAR(inst_->x, 100, 1e-4);
  EXPECT_NEAR(inst_->y, 46, 1e-4);
}

TEST_F(MotionTest, ZeroSpeedFactorHoldsAtTheStartAndReportsEnds) {
  const int32_t path = StraightPath(0);
  Motion_StartPath(inst_, path, 4, 1, 0, false, kPathEndStop);
  for (int n = 0; n < 3; ++n) {
    // With factor 0 no ground is covered, yet each call reports an end. The stop action does not
    // release the path here, so the index stays valid.
    EXPECT_TRUE(Motion_AdvancePath(inst_));
    EXPECT_EQ(inst_->pathState->pathPosition, 0);
    EXPECT_EQ(inst_->pathState->pathIndex, path);
  }
}

TEST_F(MotionTest, StartsThatLeaveNoPath) {
  const int32_t path = StraightPath();
  const int32_t empty = Path_Add();
  struct Case {
    const char* what;
    int32_t path;
    float scale;
  };
  const Case cases[] = {{"negative scale", path, -1},
                        {"zero scale", path, 0},
                        {"missing path", 99, 1},
                        {"zero-length path", empty, 1},
                        {"path_end", -1, 1}};
  for (const Case& c : cases) {
    CInstance* i = Make(0, 0, 5, 5);
    Motion_StartPath(i, c.path, 4, c.scale, 0, false, kPathEndStop);
    EXPECT_EQ(i->pathState->pathIndex, -1) << c.what;
    EXPECT_FALSE(Motion_AdvancePath(i)) << c.what;
    // A valid absolute start would have put the instance at the path's first point, x 0; a refused
    // one leaves it at 5.
    EXPECT_EQ(i->x, 5) << c.what;
  }
}

TEST_F(MotionTest, ScaleSetToZeroMidPathHoldsThePosition) {
  const int32_t path = StraightPath();
  Motion_StartPath(inst_, path, 4, 1, 0, false, kPathEndStop);
  Motion_AdvancePath(inst_);
  // Unlike a start with scale 0, which leaves no path, this change only holds the instance: no end
  // is reported and the position stays at 0.4.
  Motion_SetPathScale(inst_, 0);
  EXPECT_FALSE(Motion_AdvancePath(inst_));
  EXPECT_FLOAT_EQ(inst_->x, 4);
  EXPECT_FLOAT_EQ(inst_->pathState->pathPosition, 0.4f);
}

TEST_F(MotionTest, PathPositionSettersClamp) {
  // No path was started, so the setters must also work on an instance that follows none.
  Motion_SetPathPosition(inst_, 1.5f);
  EXPECT_EQ(inst_->pathState->pathPosition, 1);
  Motion_SetPathPositionPrevious(inst_, -0.5f);
  EXPECT_EQ(inst_->pathState->pathPositionPrevious, 0);
}

TEST_F(MotionTest, ANewRecordHoldsNoPathAndZeroPathValues) {
  // Made by a timeline setter: the path side must not look like a usable path.
  Motion_SetPathEndAction(inst_, 0);
  const CInstancePathTimeline& r = *inst_->pathState;
  // The index has to be -1 and not 0 like the other path fields, since -1 is the value that means
  // no path.
  EXPECT_EQ(r.pathIndex, -1);
  for (float v : {r.pathPosition, r.pathPositionPrevious, r.pathSpeed, r.pathScale,
                  r.pathOrientation, r.pathXStart, r.pathYStart})
    EXPECT_EQ(v, 0);
  EXPECT_EQ(r.timelineIndex, -1);
  EXPECT_EQ(r.timelineSpeed, 1);
}

}  // namespace
}  // namespace kvtest
