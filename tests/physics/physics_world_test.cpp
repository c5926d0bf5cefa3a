// The world's frame: its sub-steps against a bare library world stepped by hand, the sync
// of instances from bodies, path movement while paused, gravity and sleep, and copies.
#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gamedata/asset_chunks.h"
#include "physics/physics_checks.h"
#include "physics/physics_game.h"
#include "physics/physics_object.h"
#include "physics/physics_world.h"
#include "run/motion.h"

namespace {

using kvphysicstest::PhysicsBoxObject;
using kvphysicstest::PhysicsGame;

// Both worlds get the same body from this one function, so a difference in the results can only
// come from the stepping. The shape may be a local because the library clones it into the fixture,
// and the world owns the body.
b2Body* PhysicsWorldFaller(b2World* world) {
  b2BodyDef bd;
  bd.type = b2_dynamicBody;
  bd.position.Set(1.0f, 2.0f);
  b2Body* b = world->CreateBody(&bd);
  b2CircleShape c;
  c.m_radius = 0.5f;
  b->CreateFixture(&c, 1.0f);
  return b;
}

// Positions and speeds are compared exactly, which works because both worlds take the same steps
// in the same order, with bit-equal step lengths.
TEST(PhysicsWorldTest, SubStepsAddUpToOneFrame) {
  struct Case {
    int32_t updateSpeed, fps;
    std::vector<float> steps;
  };
  // A frame covers updateSpeed / fps steps, whole ones first and then the rest. 60 at 45 frames is
  // 1.333 steps, so one full step and a third of one; 30 at 60 frames is a single half step. A
  // zero on either side means no step.
  const Case cases[] = {
      {60, 60, {1.0f / 60}},
      {30, 60, {0.5f * (1.0f / 30)}},
      {60, 45, {1.0f / 60, (60.0f / 45 - 1) * (1.0f / 60)}},
      {60, 0, {}},
      {0, 60, {}},
      // Made at a game speed past the most steps a second: it steps at the most, one part
      // of a step a frame, and the frame's time stays whole.
      {2000000000, 20000, {0.5f * (1.0f / 10000)}},
  };
  for (const Case& c : cases) {
    CPhysicsWorld ours(0.1f, c.updateSpeed);
    b2Body* mine = PhysicsWorldFaller(ours.world);
    b2World peer(b2Vec2(0.0f, 10.0f));
    b2Body* theirs = PhysicsWorldFaller(&peer);
    PhysicsWorldUpdate(&ours, c.fps, false);
    for (float dt : c.steps) peer.Step(dt, 10, 10);
    EXPECT_EQ(mine->GetPosition().y, theirs->GetPosition().y) << c.updateSpeed << "@" << c.fps;
    EXPECT_EQ(mine->GetLinearVelocity().y, theirs->GetLinearVelocity().y);
  }
}

// The library's own gravity setter wakes no body, so the waking for a gravity other than zero is
// the wrapper's doing. Without it a sleeping body would hang still under the new pull.
TEST(PhysicsWorldTest, ZeroGravityLeavesSleepersAsleep) {
  CPhysicsWorld w(0.1f, 60);
  b2Body* b = PhysicsWorldFaller(w.world);
  b->SetAwake(false);
  w.SetGravity(0, 0);
  EXPECT_FALSE(b->IsAwake());
  EXPECT_EQ(w.world->GetGravity().y, 0.0f);
  w.SetGravity(0, 5);
  EXPECT_TRUE(b->IsAwake());
}

TEST(PhysicsWorldTest, ACopyHasTheSettingsAndNoBodies) {
  CPhysicsWorld w(0.25f, 45);
  w.iterations = 7;
  w.SetGravity(3, -2);
  // The source needs a body of its own, or a count of zero in the copy would prove nothing.
  PhysicsWorldFaller(w.world);
  // The copy belongs to the caller, who deletes it.
  CPhysicsWorld* copy = CPhysicsWorld::CreateFromWorld(w);
  EXPECT_EQ(copy->world->GetBodyCount(), 0);
  EXPECT_EQ(copy->scale, 0.25f);
  EXPECT_EQ(copy->updateSpeed, 45);
  EXPECT_EQ(copy->iterations, 7);
  EXPECT_EQ(copy->world->GetGravity().x, 3.0f);
  EXPECT_EQ(copy->world->GetGravity().y, -2.0f);
  delete copy;
}

class PhysicsWorldGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game_.objects = {PhysicsBoxObject("obj_box", 8, 0.5f)};
    game_.room.instances = {{.x = 100, .y = 50, .object = 0, .id = 100001}};
  }
  PhysicsGame game_;
};

TEST_F(PhysicsWorldGameTest, AFallingInstanceFollowsTheBareWorld) {
  // Cleared first, so that finding the handler set after the start shows that the load put it
  // there.
  g_PhysicsCheckHook = nullptr;
  ASSERT_TRUE(game_.Start());
  EXPECT_EQ(g_PhysicsCheckHook, &Physics_AssertHandler);  // installed by the game's load
  CPhysicsWorld* w = game_.World();
  ASSERT_NE(w, nullptr);
  std::vector<CInstance*> boxes = game_.Of(0);
  ASSERT_EQ(boxes.size(), 1u);
  ASSERT_NE(boxes[0]->physicsObject, nullptr);
  const b2Body* body = boxes[0]->physicsObject->body;
  EXPECT_EQ(body->GetType(), b2_dynamicBody);
  b2World peer(b2Vec2(0.0f, 10.0f));
  b2BodyDef bd;
  bd.type = b2_dynamicBody;
  // The bare body starts where the game placed its own, and its box of 0.8 metres is the object's
  // 8 pixels times the scale of 0.1.
  bd.position = body->GetPosition();
  b2Body* theirs = peer.CreateBody(&bd);
  b2PolygonShape box;
  box.SetAsBox(0.8f, 0.8f);
  theirs->CreateFixture(&box, 0.5f);
  const float startY = boxes[0]->y;
  // Sixty frames are one second, in which a body falls 0.5 * 10 * 1 = 5 metres or 50 pixels. The
  // bound of 40 further down leaves room for the stepping error.
  for (int frame = 0; frame < 60; ++frame) {
    ASSERT_EQ(game_.Tick(1), 1);
    peer.Step(1.0f / 60, 10, 10);
  }
  EXPECT_NEAR(body->GetPosition().y, theirs->GetPosition().y, 1e-6);
  // The instance is kept in pixels, so it is multiplied by the scale to compare it with the body
  // in metres.
  EXPECT_NEAR(boxes[0]->y * w->scale, theirs->GetPosition().y, 1e-5);
  EXPECT_GT(boxes[0]->y, startY + 40);  // about half of g t squared
}

TEST_F(PhysicsWorldGameTest, AQuarterTurnOfTheBodyIsMinusNinetyDegrees) {
  ASSERT_TRUE(game_.Start());
  CInstance* inst = game_.Of(0).at(0);
  b2Body* body = inst->physicsObject->body;
  body->SetTransform(b2Vec2(3.0f, 4.0f), 3.1415927f / 2);
  game_.World()->SyncInstancesFromBodies();
  EXPECT_NEAR(inst->image_angle, -90.0f, 1e-4);
  EXPECT_FLOAT_EQ(inst->x, 30.0f);  // no offset: exactly the body's position
  EXPECT_FLOAT_EQ(inst->y, 40.0f);
}

TEST_F(PhysicsWorldGameTest, APausedWorldStillMovesKinematicPathFollowers) {
  // Zero density together with the kinematic flag makes the body kinematic, which the check after
  // the start confirms.
  game_.objects[0].density = 0;
  game_.objects[0].kinematic = true;
  game_.objects[0].events = {{.type = 7, .sub = 8, .code = 0}};  // end of path
  game_.paths = {{.name = "pth_line", .points = {{100, 50, 100}, {110, 50, 100}}}};
  // The counter is static because the event handler cannot capture, and it is reset by hand so
  // that a repeated run starts from zero.
  static int ends;
  ends = 0;
  kvphysicstest::g_PhysicsGameEvents[0] = [](CInstance*, CInstance*) { ++ends; };
  ASSERT_TRUE(game_.Start());
  CInstance* inst = game_.Of(0).at(0);
  CPhysicsWorld* w = game_.World();
  ASSERT_EQ(inst->physicsObject->body->GetType(), b2_kinematicBody);
  w->paused = true;
  Motion_StartPath(inst, 0, 4, 1, 0, false, 0);
  ASSERT_NE(inst->pathState, nullptr);
  PhysicsWorldUpdate(w, 60, true);
  // One update moves the instance 4 pixels along the path, from 100 to 104, and the body is
  // carried along to 10.4 metres.
  EXPECT_NEAR(inst->x, 104.0f, 1e-3);
  EXPECT_NEAR(inst->physicsObject->body->GetPosition().x, 10.4f, 1e-4);
  EXPECT_NEAR(inst->physicsObject->body->GetPosition().y, 5.0f, 1e-5);
  // The path is 10 pixels long, so the updates reach 4, 8 and then past the end. The end event
  // comes with the third one and only once.
  PhysicsWorldUpdate(w, 60, true);
  PhysicsWorldUpdate(w, 60, true);
  EXPECT_EQ(ends, 1);
  // Nothing else ran: the paused world was not stepped.
  EXPECT_EQ(inst->physicsObject->body->GetLinearVelocity().x, 0.0f);
}

}  // namespace
