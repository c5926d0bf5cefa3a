// The contacts gathered while the world steps: one record per fixture pair and frame,
// the listener that pushes them, and the filter that decides which fixtures meet.
#pragma once
#include <box2d/b2_collision.h>
#include <box2d/b2_world_callbacks.h>

#include <cstdint>

class CPhysicsWorld;
struct PhysicsContactIndex;

constexpr int32_t kPhysicsContactManifolds = 8;

// A manifold's normal and points in world metres.
struct PhysicsWorldManifold {
  float normalX, normalY;
  float point1X, point1Y;
  float point2X, point2Y;
};

struct PhysicsContact {
  int32_t manifoldCount;
  b2Fixture* fixtureA;  // emptied when the fixture is removed
  b2Fixture* fixtureB;
  b2Manifold manifolds[kPhysicsContactManifolds];
  PhysicsWorldManifold worldManifolds[kPhysicsContactManifolds];
};

struct PhysicsContactStack {
  static void Push(CPhysicsWorld* world, b2Contact* contact);
  static PhysicsContact* Pop(CPhysicsWorld* world);
};

// Sensors are pushed when their overlap begins, solid contacts after each solve.
class CRunnerContactListener : public b2ContactListener {
 public:
  explicit CRunnerContactListener(CPhysicsWorld* world) : world_(world) {}
  void BeginContact(b2Contact* contact) override;
  void EndContact(b2Contact*) override {}
  void PreSolve(b2Contact*, const b2Manifold*) override {}
  void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override;

 private:
  CPhysicsWorld* world_;
};

// Two fixtures meet when each one's mask has the other's category, unless both share a
// non-zero group, which decides alone (positive always, negative never).
class PhysicsContactFilter : public b2ContactFilter {
 public:
  bool ShouldCollide(b2Fixture* a, b2Fixture* b) override;
};

// Frees the records of fixtures and joints the library destroys with their body.
class PhysicsDestructionListener : public b2DestructionListener {
 public:
  void SayGoodbye(b2Joint* joint) override;
  void SayGoodbye(b2Fixture* fixture) override;
};

PhysicsContactIndex* PhysicsContactIndex_Create();
void PhysicsContactIndex_Delete(PhysicsContactIndex* index);
