// The rigid body of an instance in a room with a physics world, built from its object's
// physics data through the world's calls.
#pragma once
#include <cstdint>

class CInstance;
class CPhysicsObject;
class CRoom;

// What a fixture definition carries besides its shape, and the body settings.
struct PhysicsFixtureSettings {
  float density, restitution, friction;
  int32_t collisionGroup;
  bool sensor;
  float linearDamping, angularDamping;
  bool awake, kinematic;  // kinematic applied only when set
};

// The physics world registers these at start-up; a room's world is opaque here.
// Polygon points and circle radii are handed over in metres, body offsets in pixels.
struct PhysicsWorldHooks {
  float (*WorldScale)(void* world) = nullptr;  // metres per pixel
  void* (*FixtureCreate)() = nullptr;          // CPhysicsFixture
  void (*FixtureSetPolygonShape)(void* fixture) = nullptr;
  void (*FixtureAddPoint)(void* fixture, float x, float y) = nullptr;
  void (*FixtureSetCircleShape)(void* fixture, float radius) = nullptr;
  void (*FixtureSetSettings)(void* fixture, const PhysicsFixtureSettings& settings) = nullptr;
  // Creates the fixture, and the instance's body when it has none.
  void (*BindFixture)(void* world, void* fixture, CInstance* instance, float offsetX,
                      float offsetY) = nullptr;
  void (*FixtureDelete)(void* fixture) = nullptr;  // PhysicsFixture_Delete
  void (*DestroyBody)(void* world, CPhysicsObject* body) = nullptr;
};
extern PhysicsWorldHooks g_PhysicsWorldHooks;

void Instance_CreatePhysicsObject(CInstance* instance, CRoom* room);
void Instance_RecreatePhysicsObject(CInstance* instance, CRoom* room);
