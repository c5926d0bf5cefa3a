// Fills every hook the physics module serves: the room's world, the frame's update, the
// body set-up's fixture calls, the phy_* variables' body access, the library checks and
// the physics built-ins.
#include "physics/physics_module.h"

#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>

#include <cmath>

#include "assets/room.h"
#include "core/hook.h"
#include "physics/physics_builtins.h"
#include "physics/physics_checks.h"
#include "physics/physics_fixture.h"
#include "physics/physics_object.h"
#include "physics/physics_world.h"
#include "run/frame_hooks.h"
#include "run/instance_variables_physics.h"
#include "run/physics_setup.h"
#include "run/runner_slots.h"
#include "vm/instance.h"

namespace {

// The hooks pass worlds around as void*. The cast checks nothing, so the pointer must be one that
// CreatePhysicsWorld or CopyPhysicsWorld handed out; null stays null.
CPhysicsWorld* WorldOf(void* world) {
  return static_cast<CPhysicsWorld*>(world);
}

CPhysicsFixture* FixtureOf(void* fixture) {
  return static_cast<CPhysicsFixture*>(fixture);
}

// Lets the callers treat a missing object and an object without a body alike.
b2Body* BodyOf(CPhysicsObject* object) {
  return object ? object->body : nullptr;
}

// Destroy has to run before the delete, while the object's members can still be used. The pointer
// is dead afterwards, so the caller must drop it. Null is ignored.
void ReleaseObject(CPhysicsObject* object) {
  if (!object) return;
  object->Destroy();
  delete object;
}

// Copies the values as the library keeps them, in metres and radians, without converting them.
// Without a body it answers false and leaves *out untouched, so the caller must look at the result
// first.
bool ReadBody(CPhysicsObject* object, PhysicsBodyState* out) {
  const b2Body* b = BodyOf(object);
  if (!b) return false;
  out->type = int32_t(b->GetType());
  out->awake = b->IsAwake();
  out->bullet = b->IsBullet();
  out->fixedRotation = b->IsFixedRotation();
  out->active = b->IsEnabled();
  out->positionX = b->GetPosition().x;
  out->positionY = b->GetPosition().y;
  out->previousX = object->previousX;
  out->previousY = object->previousY;
  out->angle = b->GetAngle();
  out->linearVelocityX = b->GetLinearVelocity().x;
  out->linearVelocityY = b->GetLinearVelocity().y;
  out->angularVelocity = b->GetAngularVelocity();
  out->linearDamping = b->GetLinearDamping();
  out->angularDamping = b->GetAngularDamping();
  out->mass = b->GetMass();
  // The offset of the centre of mass moves the inertia from the origin to that centre: with mass
  // 2, centre (3, 4) and a library value of 60, the result is 60 - 2 * 25 = 10.
  const b2Vec2 c = b->GetLocalCenter();
  // The library answers the inertia about the body's origin.
  out->inertia = b->GetInertia() - out->mass * (c.x * c.x + c.y * c.y);
  out->localCentreX = c.x;
  out->localCentreY = c.y;
  out->worldCentreX = b->GetWorldCenter().x;
  out->worldCentreY = b->GetWorldCenter().y;
  return true;
}

void FillRoomHooks() {
  RoomHooks& r = g_RoomHooks;
  Fill(r.CreatePhysicsWorld,
       [](float scale, int32_t fps) -> void* { return new CPhysicsWorld(scale, fps); });
  Fill(r.SetPhysicsGravity, [](void* w, float x, float y) { WorldOf(w)->SetGravity(x, y); });
  Fill(r.CopyPhysicsWorld,
       [](void* w) -> void* { return CPhysicsWorld::CreateFromWorld(*WorldOf(w)); });
  // The room owns its world through a bare pointer, and this is where it ends. Deleting null does
  // nothing, but the gravity and copy hooks need a real world.
  Fill(r.DestroyPhysicsWorld, [](void* w) { delete WorldOf(w); });
}

void FillFrameHooks() {
  Fill(g_FrameHooks.PhysicsWorldUpdate, [](CRoom* room, int32_t speed, bool anyOnPath) {
    // Without a room there is no world to look up, so the update is skipped.
    if (room) PhysicsWorldUpdate(WorldOf(room->physicsWorld), speed, anyOnPath);
  });
  Fill(g_FrameHooks.DestroyPhysicsObject, Physics_ReleaseInstanceBody);
  Fill(Instance_Hooks.destroyPhysicsObject, ReleaseObject);
}

void FillSetupHooks() {
  PhysicsWorldHooks& w = g_PhysicsWorldHooks;
  Fill(w.WorldScale, [](void* world) { return WorldOf(world)->scale; });
  Fill(w.FixtureCreate, []() -> void* { return PhysicsFixture_Create(); });
  Fill(w.FixtureSetPolygonShape, [](void* f) { FixtureOf(f)->SetPolygonShape(); });
  Fill(w.FixtureAddPoint, [](void* f, float x, float y) { FixtureOf(f)->AddPoint(x, y); });
  Fill(w.FixtureSetCircleShape, [](void* f, float r) { FixtureOf(f)->SetCircleShape(r); });
  Fill(w.FixtureSetSettings, [](void* f, const PhysicsFixtureSettings& s) {
    CPhysicsFixture* d = FixtureOf(f);
    // The settings are split: these four go into the library's fixture definition, while the
    // group, dampings and flags below stay in the fixture object itself.
    d->def->density = s.density;
    d->def->restitution = s.restitution;
    d->def->friction = s.friction;
    d->def->isSensor = s.sensor;
    d->groupIndex = s.collisionGroup;
    d->linearDamping = s.linearDamping;
    d->angularDamping = s.angularDamping;
    d->awake = s.awake;
    // Only ever switches the flag on. Settings with kinematic false leave an earlier true in
    // place.
    if (s.kinematic) d->kinematic = true;
  });
  // The object set-up keeps its offset in the physics object.
  Fill(w.BindFixture, [](void* world, void* f, CInstance* inst, float ox, float oy) {
    WorldOf(world)->BindFixture(FixtureOf(f), inst, ox, oy, true);
  });
  // Deletion goes by id, so the id is read from the fixture first and the pointer must not be used
  // again.
  Fill(w.FixtureDelete, [](void* f) { PhysicsFixture_Delete(FixtureOf(f)->id); });
  // The caller forgets the object: it is released whole.
  Fill(w.DestroyBody, [](void*, CPhysicsObject* object) { ReleaseObject(object); });
}

void FillVariableHooks() {
  InstancePhysicsHooks& h = g_InstancePhysicsHooks;
  Fill(h.readBody, ReadBody);
  // This setter and the next three use the object directly and need it to be non-null; those that
  // go through BodyOf do nothing without a body.
  Fill(h.setRotation, [](CPhysicsObject* o, float deg) { o->SetRotation(deg); });
  Fill(h.setPosition, [](CPhysicsObject* o, float x, float y) { o->SetPosition(x, y); });
  Fill(h.setAngularVelocity, [](CPhysicsObject* o, float dps) { o->SetAngularVelocity(dps); });
  Fill(h.setLinearVelocity,
       [](CPhysicsObject* o, float x, float y) { o->SetLinearVelocity(x, y); });
  // A damping the library's body definition would refuse would make the velocities infinite
  // or not numbers at the next step.
  Fill(h.setLinearDamping, [](CPhysicsObject* o, float d) {
    b2Body* b = BodyOf(o);
    // A step divides the velocity by 1 + time step * damping, so at 60 steps a second a damping of
    // -60 would divide by zero. Without a body no check is raised.
    if (b && Physics_Check(Physics_Usable(d) && d >= 0.0f,
                           L"b2IsValid(bd->linearDamping) && bd->linearDamping >= 0.0f"))
      b->SetLinearDamping(d);
  });
  Fill(h.setAngularDamping, [](CPhysicsObject* o, float d) {
    b2Body* b = BodyOf(o);
    if (b && Physics_Check(Physics_Usable(d) && d >= 0.0f,
                           L"b2IsValid(bd->angularDamping) && bd->angularDamping >= 0.0f"))
      b->SetAngularDamping(d);
  });
  Fill(h.setBullet, [](CPhysicsObject* o, bool on) {
    if (b2Body* b = BodyOf(o)) b->SetBullet(on);
  });
  Fill(h.setFixedRotation, [](CPhysicsObject* o, bool on) {
    // Turning again gives the body its inertia back, computed anew by the library.
    b2Body* b = BodyOf(o);
    // The check gets the body's present type, the new flag and an empty mass change, so only the
    // flag differs. If it fails, the body keeps its old setting.
    if (b && Physics_CheckInertia(b, b->GetType(), on, PhysicsMassChange{}))
      b->SetFixedRotation(on);
  });
  Fill(h.setActive, [](CPhysicsObject* o, bool on) {
    b2Body* b = BodyOf(o);
    // Enabling or disabling a body adds or removes its collision data, which the library forbids
    // during a step.
    if (b && Physics_CheckUnlocked(b->GetWorld())) b->SetEnabled(on);
  });
  // A room without a world has no collisions, so the count is 0.
  Fill(h.collisionPointCount,
       [](void* w, CInstance* i) { return w ? WorldOf(w)->GetCollisionPointCount(i) : 0; });
  Fill(h.collisionPoint, [](void* w, CInstance* i, int32_t n, float* x, float* y) {
    // Without a world the answer is false and x and y are not written.
    return w && WorldOf(w)->GetCollisionPoint(i, n, x, y);
  });
  Fill(h.collisionNormal, [](void* w, CInstance* i, int32_t n, float* x, float* y) {
    return w && WorldOf(w)->GetCollisionNormal(i, n, x, y);
  });
}

}  // namespace

// Nothing physical runs here; the call only fills the hooks. It has to come before the first use
// of any of them.
void Physics_RegisterModule() {
  FillRoomHooks();
  FillFrameHooks();
  FillSetupHooks();
  FillVariableHooks();
  // Hands over the function itself without calling it, so the handler is installed only when the
  // slot is called. The registrar below works the same way.
  Fill(g_RunnerSlots.Physics_InstallAssertHandler, Physics_InstallAssertHandler);
  Fill(g_KVLRegistrars.Physics, Physics_RegisterFunctions);
}
