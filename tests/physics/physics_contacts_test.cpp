// Contacts and collision events: one event per touching pair and frame, sensors without
// points, the manifold limit of a record, and a record whose events destroy an instance.
#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "core/console.h"
#include "physics/physics_contacts.h"
#include "physics/physics_game.h"
#include "physics/physics_object.h"
#include "physics/physics_world.h"
#include "run/instance_commands.h"
#include "run/instance_lists.h"

namespace {

using kvphysicstest::g_PhysicsGameEvents;
using kvphysicstest::PhysicsBoxObject;
using kvphysicstest::PhysicsGame;

// Keeps what the debug console prints while it stands in its place.
struct PhysicsDebugCapture : tagIConsole {
  // Swaps itself in for the global console on construction and puts the old one back on
  // destruction, so captures that overlap must end in reverse order of their making.
  PhysicsDebugCapture() : saved(DebugConsole) { DebugConsole = this; }
  ~PhysicsDebugCapture() override { DebugConsole = saved; }
  PhysicsDebugCapture(const PhysicsDebugCapture&) = delete;
  PhysicsDebugCapture& operator=(const PhysicsDebugCapture&) = delete;
  void Output(const char* format, ...) override {
    // Each call keeps at most 1023 characters, as vsnprintf cuts the rest off and still ends the
    // text with a null.
    char buffer[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    text += buffer;
  }
  tagIConsole* saved;
  std::string text;
};

// The event lambdas capture nothing, so they count into this one global log, which the tests then
// compare before and after a tick.
struct PhysicsContactLog {
  int eventsA = 0, eventsFloor = 0;
  std::vector<int> points;
};
PhysicsContactLog g_PhysicsContactLog;

class PhysicsContactsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gamedata::ObjectSpec a = PhysicsBoxObject("obj_a", 8, 0.5f);
    // The sub of an event is the index of the other object in game_.objects, and its code is the
    // slot in g_PhysicsGameEvents. Here object 0 reacts to object 1 through slot 0, and the floor
    // the other way round through slot 1.
    a.events = {{.type = 4, .sub = 1, .code = 0}};
    gamedata::ObjectSpec floor = PhysicsBoxObject("obj_floor", 8, 0);
    // The floor stands at y 300, so its top edge is at 290. The box at y 282 with a half size of 8
    // ends at 290 as well, which puts the two in contact from the start.
    floor.points = {{-200, -10}, {200, -10}, {200, 10}, {-200, 10}};
    floor.events = {{.type = 4, .sub = 0, .code = 1}};
    game_.objects = {a, floor};
    // The box starts resting on the floor.
    game_.room.instances = {{.x = 200, .y = 282, .object = 0, .id = 100001},
                            {.x = 200, .y = 300, .object = 1, .id = 100002}};
    // The log is global and outlives each fixture, so counts from an earlier test must be cleared
    // here.
    g_PhysicsContactLog = PhysicsContactLog{};
    // Set here and not earlier because the PhysicsGame constructor empties all slots; the member
    // game_ is already built when SetUp runs.
    g_PhysicsGameEvents[0] = [](CInstance* self, CInstance*) {
      ++g_PhysicsContactLog.eventsA;
      g_PhysicsContactLog.points.push_back(Physics_RoomWorld()->GetCollisionPointCount(self));
    };
    g_PhysicsGameEvents[1] = [](CInstance*, CInstance*) { ++g_PhysicsContactLog.eventsFloor; };
  }
  PhysicsGame game_;
};

TEST_F(PhysicsContactsTest, OneEventForEachInstanceInEveryFrameTheyTouch) {
  ASSERT_TRUE(game_.Start());
  int framesWithEvents = 0;
  for (int frame = 0; frame < 20; ++frame) {
    // A copy of the whole log, so that the differences below belong to this frame alone.
    const PhysicsContactLog before = g_PhysicsContactLog;
    ASSERT_EQ(game_.Tick(1), 1);
    const int a = g_PhysicsContactLog.eventsA - before.eventsA;
    const int floor = g_PhysicsContactLog.eventsFloor - before.eventsFloor;
    EXPECT_LE(a, 1) << frame;
    EXPECT_EQ(a, floor) << frame;
    // With at most one event a frame, the sum is the number of frames that had one; up to five of
    // the twenty may go without.
    framesWithEvents += a;
  }
  EXPECT_GE(framesWithEvents, 15);
  ASSERT_FALSE(g_PhysicsContactLog.points.empty());
  EXPECT_EQ(g_PhysicsContactLog.points.back(), 2);  // a box flat on the floor
  // Outside the events nothing is read.
  EXPECT_EQ(game_.World()->GetCollisionPointCount(game_.Of(0).at(0)), 0);
}

TEST_F(PhysicsContactsTest, ASensorReportsItsOverlapWithoutPoints) {
  // The specs must be changed before Start, which writes them into the game data it then loads.
  game_.objects[0].sensor = true;
  // From y 200 the lower edge is at 208, so the box has to fall 82 pixels before it meets the
  // floor at 290.
  game_.room.instances[0].y = 200;
  ASSERT_TRUE(game_.Start());
  game_.Tick(120);
  ASSERT_GE(g_PhysicsContactLog.eventsA, 1);
  for (int n : g_PhysicsContactLog.points) EXPECT_EQ(n, 0);
  EXPECT_GT(game_.Of(0).at(0)->y, 320.0f);  // a sensor passes through
}

TEST_F(PhysicsContactsTest, AnInstanceDestroyedByTheFirstEventStillGetsItsOwn) {
  // Replaces the handler from SetUp, while slot 1 goes on counting the floor's events. The floor
  // is destroyed while the pair's second event is still due.
  g_PhysicsGameEvents[0] = [](CInstance*, CInstance* other) {
    ++g_PhysicsContactLog.eventsA;
    Command_InstanceDestroy(other);
  };
  ASSERT_TRUE(game_.Start());
  // Looked up before the tick, since the floor may have left the room's list afterwards.
  CInstance* floor = game_.Of(1).at(0);
  ASSERT_EQ(game_.Tick(1), 1);
  EXPECT_EQ(g_PhysicsContactLog.eventsA, 1);
  EXPECT_EQ(g_PhysicsContactLog.eventsFloor, 1);
  EXPECT_TRUE(floor->instanceFlags & kInstanceFlagDestroyed || game_.Of(1).empty());
  game_.Tick(3);
  EXPECT_EQ(g_PhysicsContactLog.eventsA, 1);  // the floor's body went with it
  // Only the box's body remains of the two.
  EXPECT_EQ(game_.World()->world->GetBodyCount(), 1);
}

TEST(PhysicsContactStackTest, NineSubStepsKeepEightManifoldsAndWarnOnce) {
  // 540 steps a second against an update for 60 gives nine sub-steps in one call, one more than
  // the eight manifolds a record holds.
  CPhysicsWorld w(0.1f, 9 * 60);
  b2BodyDef bd;
  b2Body* ground = w.world->CreateBody(&bd);
  b2PolygonShape wide;
  wide.SetAsBox(5, 0.5f);
  b2FixtureDef fd;
  fd.shape = &wide;
  auto* everything = new PhysicsFixtureFilter{1, 0xFFFFFFFF, 0};
  fd.userData.pointer = reinterpret_cast<uintptr_t>(everything);
  ground->CreateFixture(&fd);
  // The definitions are reused for the second body and fixture; Box2D copies what it needs on
  // creation, so the ground is not affected.
  bd.type = b2_dynamicBody;
  // The box reaches from -1.49 to -0.49 and the ground begins at -0.5, so they overlap by 0.01 and
  // touch from the first sub-step.
  bd.position.Set(0, -0.99f);
  b2Body* box = w.world->CreateBody(&bd);
  b2PolygonShape small;
  small.SetAsBox(0.5f, 0.5f);
  fd.shape = &small;
  fd.density = 1;
  fd.userData.pointer = reinterpret_cast<uintptr_t>(new PhysicsFixtureFilter{1, 0xFFFFFFFF, 0});
  box->CreateFixture(&fd);
  PhysicsDebugCapture capture;
  PhysicsWorldUpdate(&w, 60, false);
  // The whole text is compared, so a second warning would fail as surely as none.
  EXPECT_EQ(capture.text, "WARNING: Too many manifolds in collision\n");
  EXPECT_EQ(w.contactCount, 0);
  EXPECT_EQ(w.contacts[0].manifoldCount, 8);  // the popped record stays readable
  EXPECT_EQ(w.contacts[0].manifolds[7].pointCount, 2);
  // The sign depends on which fixture comes first in the contact, so only the size is checked.
  EXPECT_NEAR(std::abs(w.contacts[0].worldManifolds[0].normalY), 1.0f, 1e-5);
}

TEST(PhysicsContactStackTest, PointLookupsCountAcrossManifolds) {
  CPhysicsWorld w(0.5f, 60);
  b2BodyDef bd;
  b2Body* a = w.world->CreateBody(&bd);
  b2Body* b = w.world->CreateBody(&bd);
  b2CircleShape c;
  c.m_radius = 1;
  b2Fixture* fa = a->CreateFixture(&c, 0);
  b2Fixture* fb = b->CreateFixture(&c, 0);
  CInstance* self = reinterpret_cast<CInstance*>(&c);  // only compared, never read
  // The lookups recognise an instance by the pointer in its body's user data.
  a->GetUserData().pointer = reinterpret_cast<uintptr_t>(self);
  PhysicsContact r{};
  r.manifoldCount = 2;
  r.fixtureA = fa;
  r.fixtureB = fb;
  r.manifolds[0].pointCount = 2;
  r.manifolds[1].pointCount = 2;
  // The normal comes first, then two points in world units. At a scale of 0.5 the second point (6,
  // 8) reads as (12, 16) pixels.
  r.worldManifolds[0] = {1, 0, 2, 4, 6, 8};
  r.worldManifolds[1] = {0, 1, 10, 12, 14, 16};
  w.currentContact = &r;
  float x = 0, y = 0;
  EXPECT_EQ(w.GetCollisionPointCount(self), 4);
  EXPECT_TRUE(w.GetCollisionPoint(self, 1, &x, &y));
  EXPECT_EQ(x, 12.0f);
  EXPECT_EQ(y, 16.0f);
  // Indexes run on through the manifolds: 2 is the first point of the second one, x 10 / 0.5 = 20,
  // and 3 takes that manifold's normal (0, 1). Valid indexes are 0 to 3.
  EXPECT_TRUE(w.GetCollisionPoint(self, 2, &x, &y));
  EXPECT_EQ(x, 20.0f);
  EXPECT_TRUE(w.GetCollisionNormal(self, 3, &x, &y));
  EXPECT_EQ(y, 1.0f);
  EXPECT_FALSE(w.GetCollisionPoint(self, 4, &x, &y));
  EXPECT_FALSE(w.GetCollisionPoint(self, -1, &x, &y));
  // A removed fixture ends the lookups of the record.
  w.ForgetFixture(fb);
  EXPECT_EQ(r.fixtureB, nullptr);
  EXPECT_EQ(w.GetCollisionPointCount(self), 0);
  // The record is a local that ends before the world does, and the user data is no real instance,
  // so both pointers are cleared before the world is torn down.
  w.currentContact = nullptr;
  a->GetUserData().pointer = 0;
}

}  // namespace
