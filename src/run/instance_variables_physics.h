// The phy_* built-in variables read and write an instance's rigid body through these
// services of the physics module, which registers them at start-up. While they are null
// no body can be read (the getters give undefined) and the setters change nothing.
#pragma once
#include <cstdint>

class CInstance;
class CPhysicsObject;

// A body as the physics library keeps it: metres, radians, seconds.
struct PhysicsBodyState {
  int32_t type;  // 0 static, 1 kinematic, 2 dynamic
  bool awake, bullet, fixedRotation, active;
  float positionX, positionY;
  float previousX, previousY;  // the physics object's position before the last step
  float angle;
  float linearVelocityX, linearVelocityY;
  float angularVelocity;
  float linearDamping, angularDamping;
  float mass;
  float inertia;  // about the centre of mass
  float localCentreX, localCentreY;
  float worldCentreX, worldCentreY;
};

struct InstancePhysicsHooks {
  bool (*readBody)(CPhysicsObject* body, PhysicsBodyState* out) = nullptr;
  void (*setRotation)(CPhysicsObject* body, float degrees) = nullptr;
  void (*setPosition)(CPhysicsObject* body, float x, float y) = nullptr;  // metres
  void (*setAngularVelocity)(CPhysicsObject* body, float degreesPerSecond) = nullptr;
  void (*setLinearVelocity)(CPhysicsObject* body, float x, float y) = nullptr;  // m/s
  void (*setLinearDamping)(CPhysicsObject* body, float damping) = nullptr;
  void (*setAngularDamping)(CPhysicsObject* body, float damping) = nullptr;
  void (*setBullet)(CPhysicsObject* body, bool on) = nullptr;
  void (*setFixedRotation)(CPhysicsObject* body, bool on) = nullptr;
  void (*setActive)(CPhysicsObject* body, bool on) = nullptr;
  // The contacts of the collision being handled, in pixels.
  int32_t (*collisionPointCount)(void* world, CInstance* instance) = nullptr;
  bool (*collisionPoint)(void* world, CInstance* instance, int32_t n, float* x, float* y) = nullptr;
  bool (*collisionNormal)(void* world, CInstance* instance, int32_t n, float* x,
                          float* y) = nullptr;
};
extern InstancePhysicsHooks g_InstancePhysicsHooks;
