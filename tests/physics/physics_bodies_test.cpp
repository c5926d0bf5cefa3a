// Bodies of instances: binding with an offset, the collision categories made from the
// collision events, a static body set moving, and the category limit.
#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "assets/event_lists.h"
#include "physics/physics_fixture.h"
#include "physics/physics_game.h"
#include "physics/physics_object.h"
#include "physics/physics_world.h"
#include "run/instance_variables_internal.h"
#include "vm/runtime_error.h"

namespace {

using kvphysicstest::g_PhysicsGameEvents;
using kvphysicstest::PhysicsBoxObject;
using kvphysicstest::PhysicsGame;

constexpr float kPhysicsBodiesPi = 3.1415927f;

// Looks the name up in the table of physics variables and calls the setter found there. False can
// mean an unknown name as well as a setter that answered false, so a caller should expect true.
bool PhysicsBodiesSet(CInstance* inst, const char* name, double value) {
  int32_t count = 0;
  const InstanceVariableRoutines* table = InstanceVariables_Physics(&count);
  for (int32_t k = 0; k < count; ++k) {
    if (std::strcmp(table[k].name, name) != 0) continue;
    RValue v(value);
    return table[k].setter(inst, -1, &v);
  }
  return false;
}

TEST(PhysicsBodiesTest, BindingWithAnOffsetMovesTheShapeWithinTheBody) {
  PhysicsGame game;
  gamedata::ObjectSpec plain;
  plain.name = "obj_plain";
  plain.sprite = 0;
  game.objects = {plain};
  game.room.instances = {{.x = 100, .y = 50, .object = 0, .id = 100001}};
  ASSERT_TRUE(game.Start());
  CInstance* inst = game.Of(0).at(0);
  ASSERT_EQ(inst->physicsObject, nullptr);
  // Angles in the room turn the other way from those in the world, so 90 degrees become -pi / 2 in
  // the body.
  inst->image_angle = 90;
  CPhysicsFixture* def = PhysicsFixture_Create();
  def->SetCircleShape(0.5f);
  def->def->density = 1;
  CPhysicsWorld* w = game.World();
  EXPECT_EQ(w->BindFixture(def, inst, 10, 0, false), 0);
  ASSERT_NE(inst->physicsObject, nullptr);
  const b2Body* body = inst->physicsObject->body;
  EXPECT_NEAR(body->GetAngle(), -kPhysicsBodiesPi / 2, 1e-6);
  EXPECT_NEAR(body->GetPosition().x, 10.0f, 1e-5);  // the instance stays at the origin
  EXPECT_NEAR(body->GetPosition().y, 5.0f, 1e-5);
  const auto* circle = static_cast<const b2CircleShape*>(body->GetFixtureList()->GetShape());
  EXPECT_NEAR(circle->m_p.x, 0.0f, 1e-6);
  // The scale is 0.1, as 100 pixels became 10 metres, so the offset of 10 is 1 metre. Turned with
  // the body, the local centre (0, -1) lies 1 metre to the left of the instance: the offset is
  // taken away from the shape's place, not added to it.
  EXPECT_NEAR(circle->m_p.y, -10 * w->scale, 1e-6);
  EXPECT_EQ(static_cast<b2CircleShape*>(def->Shape())->m_p.y, 0.0f);  // the definition kept
  EXPECT_EQ(inst->physicsObject->offsetX, 0.0f);
  EXPECT_EQ(body->GetType(), b2_dynamicBody);

  // A second definition adds a fixture and leaves the body's type alone.
  CPhysicsFixture* still = PhysicsFixture_Create();
  still->SetBoxShape(0.2f, 0.2f);
  EXPECT_EQ(w->BindFixture(still, inst, 0, 0, false), 1);
  EXPECT_EQ(body->GetType(), b2_dynamicBody);
  // The second removal finds nothing at index 1 any more and answers false instead of raising an
  // error.
  EXPECT_TRUE(inst->physicsObject->RemoveFixture(1));
  EXPECT_FALSE(inst->physicsObject->RemoveFixture(1));
  PhysicsFixture_Delete(def->id);
  PhysicsFixture_Delete(still->id);

  // Without a shape nothing is made.
  CPhysicsFixture* empty = PhysicsFixture_Create();
  std::string error;
  try {
    w->BindFixture(empty, inst, 0, 0, false);
  } catch (const VXKVLException& e) {
    error = e.what();
  }
  EXPECT_EQ(error, "No fixture shape data present for obj_plain\n");
  PhysicsFixture_Delete(empty->id);
}

class PhysicsCategoriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gamedata::ObjectSpec a = PhysicsBoxObject("obj_a", 8, 0.5f);
    // Object 0 carries a collision event for object 1 and no event names object 2; the categories
    // are made from that.
    a.events = {{.type = 4, .sub = 1, .code = 0}};
    gamedata::ObjectSpec floor = PhysicsBoxObject("obj_floor", 8, 0);
    // These points replace the 8 pixel box: 400 wide and 20 high around the instance. The density
    // of 0 makes the floor static.
    floor.points = {{-200, -10}, {200, -10}, {200, 10}, {-200, 10}};
    gamedata::ObjectSpec c = PhysicsBoxObject("obj_c", 8, 0.5f);
    game_.objects = {a, floor, c};
    game_.room.instances = {{.x = 100, .y = 100, .object = 0, .id = 100001},
                            {.x = 200, .y = 300, .object = 1, .id = 100002},
                            {.x = 300, .y = 100, .object = 2, .id = 100003}};
    g_PhysicsGameEvents[0] = [](CInstance*, CInstance* other) {
      ++g_events;
      g_lastOther = other->object_index;
    };
    // The counters are static so that the lambda, which captures nothing, can reach them. They
    // outlive each test and are set back here.
    g_events = 0;
    g_lastOther = -1;
  }
  PhysicsGame game_;
  static inline int g_events = 0;
  static inline int g_lastOther = -1;
};

TEST_F(PhysicsCategoriesTest, OnlyObjectsWithACollisionEventBetweenThemCollide) {
  ASSERT_TRUE(game_.Start());
  CInstance* a = game_.Of(0).at(0);
  CInstance* c = game_.Of(2).at(0);
  EXPECT_EQ(a->physicsObject->category, 0);
  EXPECT_EQ(game_.Of(1).at(0)->physicsObject->category, 1);
  EXPECT_EQ(c->physicsObject->category, -1);
  // Each mask holds the bit of the other object's category: 2 is 1 << 1, and 1 is 1 << 0. The
  // event stands on one side only, yet both masks are set.
  EXPECT_EQ(game_.World()->categories[0].mask, 2u);
  EXPECT_EQ(game_.World()->categories[1].mask, 1u);
  game_.Tick(240);
  // The floor's top is at 300 - 10 = 290 and the box's centre rests 8 above it, at 282; anything
  // between 279 and 282.5 is accepted.
  EXPECT_LT(a->y, 300 - 10 - 8 + 0.5f);  // resting on the floor
  EXPECT_GT(a->y, 300 - 10 - 8 - 3.0f);
  EXPECT_GT(c->y, 400.0f);  // fell through
  EXPECT_GT(g_events, 0);
  EXPECT_EQ(g_lastOther, 1);
}

TEST_F(PhysicsCategoriesTest, MovingAStaticBodyMakesItKinematic) {
  ASSERT_TRUE(game_.Start());
  CInstance* floor = game_.Of(1).at(0);
  const b2Body* body = floor->physicsObject->body;
  ASSERT_EQ(body->GetType(), b2_staticBody);
  // Box2D does not move a static body whatever its speed, so the setter has to change the type for
  // the speed to take effect.
  EXPECT_TRUE(PhysicsBodiesSet(floor, "phy_speed_x", 2));
  EXPECT_EQ(body->GetType(), b2_kinematicBody);
  game_.Tick(10);
  EXPECT_NEAR(floor->x, 220.0f, 0.01f);  // 2 pixels a frame
}

TEST(PhysicsBodiesTest, TheThirtyThirdCategoryIsRefused) {
  // Object i stands in pair i, so each of the 33 asks for a category of its own.
  CollisionPair pairs[33];
  for (int32_t i = 0; i < 33; ++i) pairs[i] = {i, 1000 + i, nullptr, nullptr, 1};
  // Pairs an earlier build left to be made are made first, so that they are not made
  // over the ones this test puts in their place.
  int32_t savedCount;
  CollisionPair* saved = const_cast<CollisionPair*>(ObjectLists_CollisionPairs(&savedCount));
  g_CollisionPairs = pairs;
  g_CollisionPairCount = 33;
  CPhysicsWorld w(0.1f, 60);
  for (int32_t i = 0; i < 32; ++i) EXPECT_EQ(w.GetCollisionCategory(i), i);
  EXPECT_EQ(w.GetCollisionCategory(5), 5);  // an object keeps its slot
  std::string error;
  try {
    w.GetCollisionCategory(32);
  } catch (const VXKVLException& e) {
    error = e.what();
  }
  // Put back before the text is checked: pairs is a local array, and the globals would still point
  // at it after the test.
  g_CollisionPairs = saved;
  g_CollisionPairCount = savedCount;
  EXPECT_EQ(error,
            "Unable to assign a collision category for object <undefined>.\nConsider using "
            "parenting to reduce collision overheads where possible.");
}

}  // namespace
