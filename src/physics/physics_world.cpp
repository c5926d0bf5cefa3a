// The room's physics world: creation, copying, destruction, gravity and the per-frame
// update with its sub-steps, path movement, dead-body removal and instance sync.
#include "physics/physics_world.h"

#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_world.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "assets/room.h"
#include "assets/room_table.h"
#include "physics/particle_solver.h"
#include "physics/physics_checks.h"
#include "physics/physics_contacts.h"
#include "physics/physics_debug_draw.h"
#include "physics/physics_joints.h"
#include "physics/physics_object.h"
#include "run/event_dispatch.h"
#include "run/event_numbers.h"
#include "run/game_flow.h"
#include "run/instance_lists.h"
#include "run/instance_variables.h"
#include "run/motion.h"
#include "run/pass_standard.h"
#include "run/rtree.h"
#include "vm/instance.h"

namespace {

// Wraps a library world and keeps it in step with the room's instances. Each frame, path movement
// pushes instance positions into bodies, dead bodies are removed, the library and the particles
// step together, and the results are copied back before contacts are processed. Bodies find their
// instance through the library's user data, and instances find their body through the physics
// object. A list of live worlds leads from a library world back to its wrapper.
constexpr float kWorldPi = 3.1415927f;

// Kept to the very end, as rooms may destroy their worlds after every other static.
std::vector<CPhysicsWorld*>& LiveWorlds() {
  static auto* worlds = new std::vector<CPhysicsWorld*>;
  return *worlds;
}

}  // namespace

CInstance* Physics_BodyInstance(const b2Body* body) {
  return reinterpret_cast<CInstance*>(const_cast<b2Body*>(body)->GetUserData().pointer);
}

CPhysicsWorld* Physics_RoomWorld() {
  return g_RunRoom ? static_cast<CPhysicsWorld*>(g_RunRoom->physicsWorld) : nullptr;
}

CPhysicsWorld* Physics_WorldOf(const b2World* world) {
  for (CPhysicsWorld* w : LiveWorlds())
    if (w->world == world) return w;
  return nullptr;
}

// Bounds only from above. Zero or a negative speed passes through, and PhysicsWorldUpdate then
// takes no steps.
int32_t PhysicsWorld_BoundUpdateSpeed(int32_t speed) {
  return std::min(speed, kPhysicsMaxUpdateSpeed);
}

// Members are initialised in the order they are declared, so world must stay declared before
// particles, whose solver is built from it. The 10 contacts allocated here must agree with the
// initial contactCapacity. The library does not own the listeners, filter and debug drawer it is
// given, so Destroy deletes them.
CPhysicsWorld::CPhysicsWorld(float pixelScale, int32_t speed)
    : contacts(new PhysicsContact[10]),
      world(new b2World(b2Vec2(0.0f, 10.0f))),
      updateSpeed(PhysicsWorld_BoundUpdateSpeed(speed)),
      scale(pixelScale),
      contactFilter(new PhysicsContactFilter),
      destructionListener(new PhysicsDestructionListener),
      contactIndex(PhysicsContactIndex_Create()),
      particles(new ParticleSolver(world)),
      groupDef(new ParticleGroupDef) {
  contactListener = new CRunnerContactListener(this);
  world->SetContactListener(contactListener);
  for (PhysicsCategory& c : categories) c = PhysicsCategory{};
  debugRender = new CPhysicsDebugRender(this);
  world->SetDebugDraw(debugRender);
  world->SetContactFilter(contactFilter);
  world->SetDestructionListener(destructionListener);
  LiveWorlds().push_back(this);
}

// The pause flag and collision categories start afresh. The caller owns the result.
CPhysicsWorld* CPhysicsWorld::CreateFromWorld(const CPhysicsWorld& other) {
  auto* w = new CPhysicsWorld(other.scale, other.updateSpeed);
  w->iterations = other.iterations;
  w->world->SetGravity(other.world->GetGravity());
  return w;
}

CPhysicsWorld::~CPhysicsWorld() {
  Destroy();
}

void CPhysicsWorld::Destroy() {
  for (int32_t i = 0; i < particleGroupSlots; ++i) {
    if (particleGroups[i]) particles->DestroyGroup(particleGroups[i]);
    particleGroups[i] = nullptr;
  }
  delete[] particleGroups;
  particleGroups = nullptr;
  particleGroupSlots = 0;
  // The groups go before the solver that holds them, and the solver before the world it was built
  // on.
  delete particles;
  particles = nullptr;
  delete groupDef->shape;
  delete groupDef;
  groupDef = nullptr;
  // Detached before it is deleted, because destroying bodies that touch would otherwise report the
  // end of contact to a freed listener.
  world->SetContactListener(nullptr);
  delete contactListener;
  contactListener = nullptr;
  // DestroyInstanceBodies walks the current room's instances, so it is of use only when this is
  // that room's world.
  if (Physics_RoomWorld() == this) DestroyInstanceBodies();
  // No joint id outlives its world.
  PhysicsJoint_DeleteWorld(this);
  // Bodies of instances outside the current room go with the world: their objects keep
  // no pointer into it, and the fixtures' filter records are freed.
  for (b2Body* b = world->GetBodyList(); b; b = b->GetNext()) {
    CInstance* inst = Physics_BodyInstance(b);
    if (inst && inst->physicsObject && inst->physicsObject->body == b)
      inst->physicsObject->body = nullptr;
    // Deleting a library world does not call the destruction listener, so the filter records must
    // be released by hand here.
    for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) Physics_ReleaseFixtureFilter(f);
  }
  delete world;
  world = nullptr;
  delete debugRender;
  delete[] contacts;
  delete contactFilter;
  delete destructionListener;
  PhysicsContactIndex_Delete(contactIndex);
  std::vector<CPhysicsWorld*>& live = LiveWorlds();
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

// A sleeping body is not moved by the step and would not feel the new pull until something woke
// it.
void CPhysicsWorld::SetGravity(float gx, float gy) {
  if (!Physics_CheckFinite(gx, gy)) return;
  world->SetGravity(b2Vec2(gx, gy));
  if (gx == 0.0f && gy == 0.0f) return;
  for (b2Body* b = world->GetBodyList(); b; b = b->GetNext())
    if (b->GetType() == b2_dynamicBody) b->SetAwake(true);
}

void CPhysicsWorld::MovePathInstances() {
  CRoom* room = g_RunRoom;
  if (!room) return;
  for (CInstance* i = room->active.first; i;) {
    // Read before the event runs, as its code may take the instance out of the list.
    CInstance* next = i->roomNext;
    if (i->pathState) {
      if (Motion_AdvancePath(i)) Event_Perform(i, i, kEvOther, kOtherEndOfPath);
      // Looked up after the event, which may have removed the body. Dynamic bodies are not moved
      // here, so the simulation keeps control of them.
      CPhysicsObject* p = i->physicsObject;
      if (p && p->body && p->body->GetType() != b2_dynamicBody)
        p->SetPosition(i->x * scale, i->y * scale);
    }
    i = next;
  }
}

// Runs before the steps, so the previous position it stores is where the body stood at the start
// of the frame. The successor is read first because releasing an instance destroys its body.
void CPhysicsWorld::RemoveDeadBodies() {
  for (b2Body* b = world->GetBodyList(); b;) {
    b2Body* next = b->GetNext();
    CInstance* inst = Physics_BodyInstance(b);
    if (inst && inst->physicsObject && inst->physicsObject->body == b) {
      if (inst->instanceFlags & kInstanceFlagDestroyed) {
        Physics_ReleaseInstanceBody(inst);
      } else {
        const b2Vec2& p = b->GetPosition();
        inst->physicsObject->previousX = p.x;
        inst->physicsObject->previousY = p.y;
      }
    }
    b = next;
  }
}

void CPhysicsWorld::SyncInstancesFromBodies() {
  for (b2Body* b = world->GetBodyList(); b; b = b->GetNext()) {
    CInstance* inst = Physics_BodyInstance(b);
    if (!inst || !inst->physicsObject) continue;
    const float a = b->GetAngle();
    const float ox = inst->physicsObject->offsetX, oy = inst->physicsObject->offsetY;
    float rx = 0.0f, ry = 0.0f;
    // The offset is in pixels in the body's frame, so it is turned by the body's angle and added
    // after the position is divided by the scale. An offset of (10, 0) at a quarter turn adds (0,
    // 10).
    if (ox != 0.0f || oy != 0.0f) {
      const float c = std::cos(a), s = std::sin(a);
      rx = ox * c - oy * s;
      ry = ox * s + oy * c;
    }
    const b2Vec2& p = b->GetPosition();
    inst->x = p.x / scale + rx;
    inst->y = p.y / scale + ry;
    // The library's angle grows clockwise with y pointing down, hence the turned sign.
    Instance_SetImageAngle(inst, -a * 180.0f / kWorldPi);
    // The position was written directly, so the bounding box and the tree entry have to be marked
    // stale here.
    inst->instanceFlags |= kInstanceFlagBBoxDirty;
    RTree_MarkInstanceDirty(inst);
  }
}

// Does nothing while the world is locked, and the object then keeps its body. Fixtures are
// forgotten and their records freed first, as destroying the body frees the fixtures. The physics
// object itself is not deleted.
void CPhysicsWorld::DestroyBody(CPhysicsObject* object) {
  if (!object || !object->body || !Physics_CheckUnlocked(world)) return;
  for (b2Fixture* f = object->body->GetFixtureList(); f; f = f->GetNext()) {
    ForgetFixture(f);
    Physics_ReleaseFixtureFilter(f);
  }
  world->DestroyBody(object->body);
  object->body = nullptr;
}

void CPhysicsWorld::DestroyInstanceBodies() {
  CRoom* room = g_RunRoom;
  if (!room) return;
  for (CInstance* i = room->active.first; i;) {
    CInstance* next = i->roomNext;
    CPhysicsObject* p = i->physicsObject;
    // An instance of the room may have its body in another world, and that body is left alone.
    if (p && p->body && p->body->GetWorld() == world) Physics_ReleaseInstanceBody(i);
    i = next;
  }
}

void PhysicsWorldUpdate(CPhysicsWorld* w, int32_t speed, bool pathFlag) {
  PassProfileScope profile(6, 6);
  if (!w || speed <= 0) return;
  // Paths advance even when the world is paused.
  if (pathFlag) w->MovePathInstances();
  if (w->paused) return;
  w->RemoveDeadBodies();
  if (w->updateSpeed > 0) {
    const float step = 1.0f / float(w->updateSpeed);
    // Counts the steps in this frame, with a last partial step for the fraction. At 60 updates and
    // 40 frames a second it is 1.5: one step of 1/60 and one of 1/120, together 1/40 of a second.
    // At 30 updates and 60 frames it is 0.5, a single step of 1/60.
    float remainder = float(w->updateSpeed) / float(speed);
    while (remainder > 0.0f) {
      const float dt = remainder > 1.0f ? step : remainder * step;
      w->world->Step(dt, w->iterations, w->iterations);
      w->particles->Step(dt);
      remainder -= 1.0f;
    }
  }
  // Also reached when no step was taken, so applied forces do not pile up from frame to frame.
  w->world->ClearForces();
  w->ReleaseEmptyParticleGroups();
  // Comes before the contacts, so they are processed with the instances at their new places.
  w->SyncInstancesFromBodies();
  w->ProcessContacts();
}
