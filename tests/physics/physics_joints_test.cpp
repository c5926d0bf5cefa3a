// Joints: ids, the values read back in the script's units, gear joints and what deleting
// the joints under a gear leaves.
#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "physics/physics_joints.h"
#include "physics/physics_object.h"
#include "physics/physics_world.h"

namespace {

constexpr float kPhysicsJointPi = 3.1415927f;

class PhysicsJointsTest : public ::testing::Test {
 protected:
  // A dynamic box body at (x, y) pixels, wrapped as an instance's physics object.
  CPhysicsObject* Body(float x, float y, b2BodyType type = b2_dynamicBody) {
    b2BodyDef bd;
    bd.type = type;
    // Positions come in pixels and Box2D gets world units: at a scale of 0.1, 100 pixels become
    // 10.
    bd.position.Set(x * world_.scale, y * world_.scale);
    b2Body* b = world_.world->CreateBody(&bd);
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    b->CreateFixture(&box, 1.0f);
    // Held by unique_ptr so that the pointers handed to a test stay valid when the vector grows.
    objects_.push_back(std::make_unique<CPhysicsObject>(b, -1, 0.0f, 0.0f));
    return objects_.back().get();
  }
  void TearDown() override {
    // Runs while world_ still exists, as the bodies belong to it. A test may have destroyed an
    // object already, so Destroy has to accept a second call.
    for (auto& o : objects_) o->Destroy();
  }
  CPhysicsWorld world_{0.1f, 60};
  std::vector<std::unique_ptr<CPhysicsObject>> objects_;
};

TEST_F(PhysicsJointsTest, ADistanceJointReadsAndSetsPixels) {
  CPhysicsObject* a = Body(0, 0);
  CPhysicsObject* b = Body(100, 0);
  // The anchors are in pixels like the bodies' positions, so the joint starts at its full length
  // of 100.
  const int32_t id = world_.CreateDistanceJoint(a, b, 0, 0, 100, 0, false);
  ASSERT_GT(id, 0);
  CPhysicsJoint* j = PhysicsJoint_Find(id);
  ASSERT_NE(j, nullptr);
  EXPECT_EQ(j->joint->GetType(), e_distanceJoint);
  EXPECT_NEAR(PhysicsJoint_GetValue(j, 15), 100.0, 1e-4);
  EXPECT_NEAR(PhysicsJoint_GetValue(j, 2), 100.0, 1e-4);
  PhysicsJoint_SetValue(j, 15, 50);
  EXPECT_NEAR(PhysicsJoint_GetValue(j, 15), 50.0, 1e-4);
  // Both values read back as the script set them, while the Box2D joint itself ends up with a
  // stiffness above zero.
  PhysicsJoint_SetValue(j, 18, 4);
  PhysicsJoint_SetValue(j, 17, 0.5f);
  EXPECT_FLOAT_EQ(float(PhysicsJoint_GetValue(j, 18)), 4.0f);
  EXPECT_FLOAT_EQ(float(PhysicsJoint_GetValue(j, 17)), 0.5f);
  EXPECT_GT(static_cast<b2DistanceJoint*>(j->joint)->GetStiffness(), 0.0f);
  // A field that this kind of joint lacks reads as 0 and raises no error.
  EXPECT_EQ(PhysicsJoint_GetValue(j, 22), 0.0);  // a rope's field
  EXPECT_EQ(PhysicsJoint_GetValue(j, 25), 0.0);

  EXPECT_TRUE(PhysicsJoint_Delete(&world_, id));
  EXPECT_FALSE(PhysicsJoint_Delete(&world_, id));
  // A deleted id is not given out again, so the next joint gets the following number.
  EXPECT_EQ(world_.CreateDistanceJoint(a, b, 0, 0, 100, 0, false), id + 1);
}

TEST_F(PhysicsJointsTest, ARevoluteJointReadsRadiansAndDegrees) {
  CPhysicsObject* a = Body(0, 0, b2_staticBody);
  CPhysicsObject* b = Body(10, 0);
  // The limits go in as radians but are read and set as degrees: -pi/4 reads as -45 and pi/2 as
  // 90. The joint's angle, field 8, stays in radians.
  const int32_t id = world_.CreateRevoluteJoint(a, b, 0, 0, -kPhysicsJointPi / 4,
                                                kPhysicsJointPi / 2, true, 0, 0, false, false);
  CPhysicsJoint* j = PhysicsJoint_Find(id);
  ASSERT_NE(j, nullptr);
  // Turns the body directly without a step, so the angle is exactly known: the other body is
  // static at 0.
  b->body->SetTransform(b->body->GetPosition(), 0.25f);
  EXPECT_NEAR(PhysicsJoint_GetValue(j, 8), 0.25, 1e-6);
  EXPECT_NEAR(PhysicsJoint_GetValue(j, 19), -45.0, 1e-4);
  EXPECT_NEAR(PhysicsJoint_GetValue(j, 20), 90.0, 1e-4);
  EXPECT_EQ(PhysicsJoint_GetValue(j, 21), 1.0);
  PhysicsJoint_SetValue(j, 19, -30);
  EXPECT_NEAR(PhysicsJoint_GetValue(j, 19), -30.0, 1e-4);
  // The field is a switch that reads 1 or 0, and 0.25 counts as off.
  PhysicsJoint_SetValue(j, 21, 0.25f);
  EXPECT_EQ(PhysicsJoint_GetValue(j, 21), 0.0);
  PhysicsJoint_SetValue(j, 7, 3);
  EXPECT_FLOAT_EQ(float(PhysicsJoint_GetValue(j, 7)), 3.0f);
}

TEST_F(PhysicsJointsTest, WeldRopeAndFrictionKeepTheScriptsValues) {
  CPhysicsObject* a = Body(0, 0);
  // The offset (30, 40) puts the bodies 50 pixels, or 5 world units, apart.
  CPhysicsObject* b = Body(30, 40);
  CPhysicsJoint* weld = PhysicsJoint_Find(world_.CreateWeldJoint(a, b, 0, 0, 90, 2, 0.25f, false));
  ASSERT_NE(weld, nullptr);
  // The 90 degrees given to the weld come back as radians with the sign turned.
  EXPECT_NEAR(PhysicsJoint_GetValue(weld, 8), -kPhysicsJointPi / 2, 1e-6);
  EXPECT_FLOAT_EQ(float(PhysicsJoint_GetValue(weld, 18)), 2.0f);
  EXPECT_FLOAT_EQ(float(PhysicsJoint_GetValue(weld, 17)), 0.25f);

  CPhysicsJoint* rope = PhysicsJoint_Find(world_.CreateRopeJoint(a, b, 0, 0, 30, 40, 80, false));
  ASSERT_NE(rope, nullptr);
  EXPECT_EQ(rope->kind, kPhysicsJointRope);
  EXPECT_NEAR(PhysicsJoint_GetValue(rope, 22), 80.0, 1e-4);
  // Field 15 gives the length of a distance joint, but a rope answers 0 there and keeps its
  // greatest length in field 22.
  EXPECT_EQ(PhysicsJoint_GetValue(rope, 15), 0.0);
  PhysicsJoint_SetValue(rope, 22, 60);
  EXPECT_NEAR(PhysicsJoint_GetValue(rope, 22), 60.0, 1e-4);

  CPhysicsJoint* friction = PhysicsJoint_Find(world_.CreateFrictionJoint(a, b, 0, 0, 5, 7, false));
  ASSERT_NE(friction, nullptr);
  EXPECT_FLOAT_EQ(float(PhysicsJoint_GetValue(friction, 24)), 5.0f);
  EXPECT_FLOAT_EQ(float(PhysicsJoint_GetValue(friction, 23)), 7.0f);

  // The rope holds the bodies within its length as the world steps.
  b->body->SetLinearVelocity(b2Vec2(50, 0));
  // Thirty updates are half a second; at 50 units a second a free body would travel 25 units. The
  // rope was set to 60 pixels, so the limit is 6 units with 0.05 of slack for the solver.
  for (int i = 0; i < 30; ++i) PhysicsWorldUpdate(&world_, 60, false);
  EXPECT_LT(b2Distance(a->body->GetPosition(), b->body->GetPosition()), 6.0f + 0.05f);
}

TEST_F(PhysicsJointsTest, AGearNeedsTwoTurningJointsAndGoesWithThem) {
  CPhysicsObject* ground = Body(0, 0, b2_staticBody);
  CPhysicsObject* a = Body(10, 0);
  CPhysicsObject* b = Body(30, 0);
  // The static ground is the first body of both revolute joints, as a Box2D gear expects.
  const int32_t r1 = world_.CreateRevoluteJoint(ground, a, 10, 0, 0, 0, false, 0, 0, false, false);
  const int32_t r2 = world_.CreateRevoluteJoint(ground, b, 30, 0, 0, 0, false, 0, 0, false, false);
  const int32_t d = world_.CreateDistanceJoint(a, b, 10, 0, 30, 0, false);
  // A distance joint does not turn, so the gear is refused with -1. The count is taken after this,
  // which leaves the refusal out of the sums below.
  EXPECT_EQ(world_.CreateGearJoint(a, b, r1, d, 1), -1);
  const int32_t before = PhysicsJoint_Count();
  const int32_t gear = world_.CreateGearJoint(a, b, r1, r2, 2);
  ASSERT_GT(gear, 0);
  EXPECT_EQ(PhysicsJoint_Count(), before + 1);
  EXPECT_EQ(PhysicsJoint_Find(gear)->joint->GetType(), e_gearJoint);
  a->body->SetAngularVelocity(1);
  PhysicsWorldUpdate(&world_, 60, false);

  // A Box2D gear refers to both of its joints, so it must go before either of them. One delete
  // therefore removes two records: before + 1 falls to before - 1.
  EXPECT_TRUE(PhysicsJoint_Delete(&world_, r1));
  EXPECT_EQ(PhysicsJoint_Find(gear), nullptr);
  EXPECT_EQ(PhysicsJoint_Count(), before - 1);
  // The world's own list is searched as well, because a missing record alone would not prove that
  // the Box2D gear is gone.
  for (b2Joint* j = world_.world->GetJointList(); j; j = j->GetNext())
    EXPECT_NE(j->GetType(), e_gearJoint);
  PhysicsWorldUpdate(&world_, 60, false);  // reads no freed joint

  // Destroying a body deletes the records of its joints (and a gear on them) too.
  const int32_t gear2 = world_.CreateGearJoint(a, b, r2, r2, 1);
  ASSERT_GT(gear2, 0);
  // Box2D deletes the joints attached to a body along with it. Here these are r2 and d, and gear2
  // rests on r2.
  b->Destroy();
  EXPECT_EQ(PhysicsJoint_Find(r2), nullptr);
  EXPECT_EQ(PhysicsJoint_Find(gear2), nullptr);
  EXPECT_EQ(PhysicsJoint_Find(d), nullptr);
  PhysicsWorldUpdate(&world_, 60, false);
}

TEST_F(PhysicsJointsTest, DestroyingTheWorldDeletesItsJointRecords) {
  // Made on the heap so that the test can end the world while the joint record is still
  // registered.
  auto* w = new CPhysicsWorld(0.1f, 60);
  b2BodyDef bd;
  bd.type = b2_dynamicBody;
  // Both objects live on the stack and outlast the world, so their destructors run when the bodies
  // are already gone.
  CPhysicsObject a(w->world->CreateBody(&bd), -1, 0, 0);
  bd.position.Set(1, 0);
  CPhysicsObject b(w->world->CreateBody(&bd), -1, 0, 0);
  const int32_t id = w->CreateDistanceJoint(&a, &b, 0, 0, 10, 0, false);
  ASSERT_NE(PhysicsJoint_Find(id), nullptr);
  delete w;
  EXPECT_EQ(PhysicsJoint_Find(id), nullptr);
}

}  // namespace
