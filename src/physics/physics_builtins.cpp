// The physics built-ins: the world, fixture definitions, bodies of instances, joints and
// particles, each checking what it needs, converting pixels and degrees and calling one
// operation of the physics world.
//
// Particle flags (physics_particle_create, physics_particle_set_flags, the draw type mask):
//   0 water, 4 wall (never moves), 16 viscous (velocity averaged with its neighbours).
// Group flags (physics_particle_group_begin, physics_particle_set_group_flags):
//   1 solid (other particles are pushed out of it), 2 rigid (moves as one body).
// Data flags (physics_particle_get_data and the group and single forms): 1 flags (u32),
//   2 position (two f32), 4 velocity (two f32), 8 colour (u32 ARGB), 16 category (s32).
#include "physics/physics_builtins.h"

#include <box2d/b2_fixture.h>

#include <vector>

#include "assets/instance_iterator.h"
#include "assets/object.h"
#include "assets/room.h"
#include "assets/room_table.h"
#include "core/builtin_signature.h"
#include "core/runtime_flags.h"
#include "core/rvalue.h"
#include "core/value_convert.h"
#include "data/buffer_table.h"
#include "data/ds_list.h"
#include "data/ds_tables.h"
#include "physics/builtin_args.h"
#include "physics/particle_solver.h"
#include "physics/physics_checks.h"
#include "physics/physics_fixture.h"
#include "physics/physics_joints.h"
#include "physics/physics_object.h"
#include "physics/physics_world.h"
#include "run/game_clock.h"
#include "run/instance_lists.h"
#include "run/instance_map.h"
#include "vm/function_registry.h"
#include "vm/instance.h"
#include "vm/runtime_error.h"

namespace {

// Carries calls of the physics built-ins to the room's CPhysicsWorld, through a table at the end
// that pairs each name with a routine and an argument count. A routine reads its arguments through
// PhysicsArgs and finds the world, body, fixture, joint or buffer with a Need helper, which raises
// an error when it is missing, so the pointer is then used without a null test. Fixture shapes and
// body points are multiplied by the world's scale here, while joint and particle lengths are
// mostly handed on as given. The usual order of calls is world, fixture definition, shape and
// points, then binding, since shape sizes need the scale. Routines with a result often store -1 or
// 0 first, so a value is in place if a later step fails.
constexpr float kBuiltinsPi = 3.1415927f;
// Factor from degrees to radians: 90 * kDegrees is about 1.571.
constexpr float kDegrees = kBuiltinsPi / 180.0f;

// Marked noreturn, as are the three below, so the compiler accepts that code after a failed test
// is not reached.
[[noreturn]] void NoWorld() {
  VM_ThrowError("The current room does not have a physics world representation");
}
[[noreturn]] void NoWorldFor(const char* name) {
  VM_ThrowError("%s() The current room does not have a physics world representation", name);
}
[[noreturn]] void NoBodyFor(const char* name) {
  VM_ThrowError("%s: An instance does not have an associated physics representation", name);
}
[[noreturn]] void NoSelfBody() {
  VM_ThrowError("The instance does not have an associated physics representation");
}

// May be null, for callers that choose their own error message; the Need forms raise one.
CPhysicsWorld* World() {
  return Physics_RoomWorld();
}
CPhysicsWorld* NeedWorld() {
  CPhysicsWorld* w = World();
  if (!w) NoWorld();
  return w;
}
// Same lookup as NeedWorld, but the message names the built-in that was called.
CPhysicsWorld* NeedWorldFor(const char* name) {
  CPhysicsWorld* w = World();
  if (!w) NoWorldFor(name);
  return w;
}
// N before W: rows that need a room to make a world in.
CPhysicsWorld* NeedRoomAndWorld() {
  // Tested before the world, so a missing room is reported as such and not as a missing world.
  if (!g_RunRoom) VM_ThrowError("No room is available to create a physics world for");
  return NeedWorld();
}
CPhysicsObject* NeedSelfBody(CInstance* self) {
  // Instance_OfSelf comes first because self may be the global object, from which physicsObject
  // must not be read.
  if (!Instance_OfSelf(self) || !self->physicsObject) NoSelfBody();
  return self->physicsObject;
}
CPhysicsFixture* NeedFixture(int32_t id) {
  // Definitions are known to callers by number, so each use looks the number up again and a
  // deleted one is noticed.
  CPhysicsFixture* f = PhysicsFixture_Find(id);
  if (!f) VM_ThrowError("The physics fixture does not exist");
  return f;
}
CPhysicsJoint* NeedJoint(int32_t id) {
  CPhysicsJoint* j = PhysicsJoint_Find(id);
  if (!j) VM_ThrowError("A joint does not exist");
  return j;
}
IBuffer* NeedBuffer(int32_t index) {
  IBuffer* b = Buffer_Get(index);
  if (!b) VM_ThrowError("Illegal Buffer Index");
  return b;
}
// The global target (-5) names the global object, which is no instance.
bool Usable(const CInstance* i) {
  // Filters what an instance iterator yields: instances marked destroyed or deactivated are left
  // out of binding, removal and overlap tests.
  return Instance_OfSelf(i) &&
         !(i->instanceFlags & (kInstanceFlagDestroyed | kInstanceFlagDeactivated));
}

// ---- World ----

KV_BUILTIN(F_PhysicsWorldCreate) {
  PhysicsArgs a{args, argc};
  CRoom* room = g_RunRoom;
  if (!room) VM_ThrowError("No room is available to create a physics world for");
  const float scale = a.F(0);
  // Every length and position is multiplied or divided by the scale.
  if (!Physics_Check(Physics_Usable(scale) && scale > 0.0f, L"b2IsValid(scale) && scale > 0.0f"))
    return;
  // The newer runtime takes the rate from the game clock, a double that is saturated to fit
  // int32_t; otherwise the room's own speed is used.
  const int32_t speed = g_NewerRuntime ? Double_SaturateInt32(g_GameClock.GetFps()) : room->speed;
  // A second call in the same room keeps the world with its bodies and changes only scale and
  // speed. Bodies already made keep their size and position in world units, so they stand for
  // other pixel values afterwards.
  if (auto* w = static_cast<CPhysicsWorld*>(room->physicsWorld)) {
    w->scale = scale;
    w->updateSpeed = PhysicsWorld_BoundUpdateSpeed(speed);
    return;
  }
  room->physicsWorld = new CPhysicsWorld(scale, speed);
}

KV_BUILTIN(F_PhysicsWorldGravity) {
  PhysicsArgs a{args, argc};
  // The two components are passed on unscaled, so gravity is given in world units.
  NeedRoomAndWorld()->SetGravity(a.F(0), a.F(1));
}

KV_BUILTIN(F_PhysicsWorldUpdateSpeed) {
  PhysicsArgs a{args, argc};
  CPhysicsWorld* w = NeedRoomAndWorld();
  const int32_t speed = a.I(0);
  // A speed above the limit is refused, not clamped: the earlier value stays.
  if (Physics_Check(speed <= kPhysicsMaxUpdateSpeed, L"speed <= 10000")) w->updateSpeed = speed;
}

KV_BUILTIN(F_PhysicsWorldUpdateIterations) {
  PhysicsArgs a{args, argc};
  CPhysicsWorld* w = NeedRoomAndWorld();
  const int32_t iterations = a.I(0);
  // Both bounds must hold, or the old count stays. Zero is accepted.
  if (Physics_Check(iterations >= 0, L"iterations >= 0") &&
      Physics_Check(iterations <= kPhysicsMaxIterations, L"iterations <= 1000"))
    w->iterations = iterations;
}

KV_BUILTIN(F_PhysicsWorldDrawDebug) {
  PhysicsArgs a{args, argc};
  NeedWorld()->DrawDebug(int32_t(a.U(0)));
}

KV_BUILTIN(F_PhysicsPauseEnable) {
  PhysicsArgs a{args, argc};
  // Needs an existing world, since the pause state is a field of it.
  NeedWorldFor("physics_pause_enable")->paused = a.B(0);
}

// ---- Fixture definitions ----

KV_BUILTIN(F_PhysicsFixtureCreate) {
  // Hands out the new definition's id, the handle the other fixture built-ins take as their first
  // argument.
  PhysicsArgs_SetNumber(result, PhysicsFixture_Create()->id);
}

KV_BUILTIN(F_PhysicsFixtureSetKinematic) {
  PhysicsArgs a{args, argc};
  // Can only switch the mark on. It has no effect on a definition with positive density, because
  // BindFixture tests density first.
  NeedFixture(a.I(0))->kinematic = true;
}

KV_BUILTIN(F_PhysicsFixtureSetAwake) {
  PhysicsArgs a{args, argc};
  NeedFixture(a.I(0))->awake = a.B(1);
}

KV_BUILTIN(F_PhysicsFixtureSetDensity) {
  PhysicsArgs a{args, argc};
  // Stored as given. BindFixture is where a negative or non-finite density is caught, and it then
  // returns -1 without making a body.
  NeedFixture(a.I(0))->def->density = a.F(1);
}

KV_BUILTIN(F_PhysicsFixtureSetRestitution) {
  PhysicsArgs a{args, argc};
  NeedFixture(a.I(0))->def->restitution = a.F(1);
}

KV_BUILTIN(F_PhysicsFixtureSetFriction) {
  PhysicsArgs a{args, argc};
  const float f = a.F(1);
  // Negative friction becomes 0. A NaN is not less than 0 and passes through, to be refused by
  // BindFixture.
  NeedFixture(a.I(0))->def->friction = f < 0.0f ? 0.0f : f;
}

KV_BUILTIN(F_PhysicsFixtureSetCollisionGroup) {
  PhysicsArgs a{args, argc};
  // Keeps the low 16 bits and reads them as signed: -1 becomes 65535 and then -1 again, while
  // 65536 becomes 0.
  NeedFixture(a.I(0))->groupIndex = int16_t(a.I(1) & 0xFFFF);
}

KV_BUILTIN(F_PhysicsFixtureSetSensor) {
  PhysicsArgs a{args, argc};
  NeedFixture(a.I(0))->def->isSensor = a.B(1);
}

KV_BUILTIN(F_PhysicsFixtureSetLinearDamping) {
  PhysicsArgs a{args, argc};
  // Damping belongs to a body, not a fixture: BindFixture uses it when this definition creates the
  // body, and only checks it when adding to an existing one.
  NeedFixture(a.I(0))->linearDamping = a.F(1);
}

KV_BUILTIN(F_PhysicsFixtureSetAngularDamping) {
  PhysicsArgs a{args, argc};
  NeedFixture(a.I(0))->angularDamping = a.F(1);
}

KV_BUILTIN(F_PhysicsFixtureSetCircleShape) {
  PhysicsArgs a{args, argc};
  CPhysicsFixture* f = NeedFixture(a.I(0));
  // The fixture is looked up on the line before, so a bad id is reported ahead of a missing world.
  // A radius of 24 pixels at scale 0.1 is stored as 2.4.
  f->SetCircleShape(a.F(1) * NeedWorld()->scale);
}

KV_BUILTIN(F_PhysicsFixtureSetBoxShape) {
  PhysicsArgs a{args, argc};
  CPhysicsFixture* f = NeedFixture(a.I(0));
  // The scale is read once and applied now, so a later change of the world's scale does not alter
  // a shape already set.
  const float s = NeedWorld()->scale;
  f->SetBoxShape(a.F(1) * s, a.F(2) * s);
}

KV_BUILTIN(F_PhysicsFixtureSetEdgeShape) {
  PhysicsArgs a{args, argc};
  CPhysicsFixture* f = NeedFixture(a.I(0));
  const float s = NeedWorld()->scale;
  // Two end points, each as x and y; all four numbers are scaled.
  f->SetEdgeShape(a.F(1) * s, a.F(2) * s, a.F(3) * s, a.F(4) * s);
}

KV_BUILTIN(F_PhysicsFixtureSetPolygonShape) {
  PhysicsArgs a{args, argc};
  // Takes no points itself: they follow one by one through F_PhysicsFixtureAddPoint. No world is
  // needed yet, since there is nothing to scale.
  NeedFixture(a.I(0))->SetPolygonShape();
}

KV_BUILTIN(F_PhysicsFixtureSetChainShape) {
  PhysicsArgs a{args, argc};
  NeedFixture(a.I(0))->SetChainShape(a.B(1));
}

KV_BUILTIN(F_PhysicsFixtureAddPoint) {
  PhysicsArgs a{args, argc};
  CPhysicsFixture* f = NeedFixture(a.I(0));
  const float s = NeedWorld()->scale;
  // AddPoint reports a refused point by returning false, and that becomes an error whose text
  // states the rules. Eight is the library's usual limit for polygon corners.
  if (!f->AddPoint(a.F(1) * s, a.F(2) * s))
    VM_ThrowError(
        "The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 "
        "points");
}

void Bind(RValue& result, CInstance* self, CInstance* other, const PhysicsArgs& a, float ox,
          float oy) {
  // -1 stands as the result if an error follows or if no instance matches the target.
  PhysicsArgs_SetNumber(result, -1);
  CPhysicsFixture* f = NeedFixture(a.I(0));
  CPhysicsWorld* w = g_RunRoom ? World() : nullptr;
  if (!w) VM_ThrowError("Cannot bind a fixture if no physics world exists for the current room");
  int32_t last = -1;
  CInstanceIterator it;
  std::vector<CInstance*> targets;
  // The targets are gathered before the first binding, so the iterator has finished by the time
  // instances are changed.
  for (it.Init(a.I(1), self, other, false); CInstance* i = it.Current(); it.Advance())
    if (Usable(i)) targets.push_back(i);
  // The definition is bound to each target in turn, and only the last index survives: with three
  // targets the caller gets the third one's, or -1 if that binding was refused. Passing false for
  // keep shifts the shape by the offset and leaves the body on the instance.
  for (CInstance* i : targets) last = w->BindFixture(f, i, ox, oy, false);
  PhysicsArgs_SetNumber(result, last);
}

KV_BUILTIN(F_PhysicsFixtureBind) {
  Bind(result, self, other, PhysicsArgs{args, argc}, 0.0f, 0.0f);
}

KV_BUILTIN(F_PhysicsFixtureBindExt) {
  PhysicsArgs a{args, argc};
  // The offsets stay in pixels here because BindFixture scales them; scaling them twice would pull
  // the shape towards the body.
  Bind(result, self, other, a, a.F(2), a.F(3));
}

KV_BUILTIN(F_PhysicsFixtureDelete) {
  PhysicsArgs a{args, argc};
  // Fixtures already bound have their own clone of the shape and their own filter record, so they
  // do not depend on the definition any more.
  PhysicsFixture_Delete(a.I(0));
}

// ---- Bodies of instances ----

KV_BUILTIN(F_PhysicsApplyForce) {
  PhysicsArgs a{args, argc};
  // The body is resolved before the world, so a missing body is the error reported when both are
  // missing.
  CPhysicsObject* o = NeedSelfBody(self);
  const float s = NeedWorld()->scale;
  // Only the point is scaled; the force is in world units. At scale 0.1 the pixel point (100, 50)
  // becomes (10, 5).
  o->ApplyForce(a.F(0) * s, a.F(1) * s, a.F(2), a.F(3));
}

KV_BUILTIN(F_PhysicsApplyImpulse) {
  PhysicsArgs a{args, argc};
  CPhysicsObject* o = NeedSelfBody(self);
  const float s = NeedWorld()->scale;
  o->ApplyImpulse(a.F(0) * s, a.F(1) * s, a.F(2), a.F(3));
}

KV_BUILTIN(F_PhysicsApplyAngularImpulse) {
  PhysicsArgs a{args, argc};
  CPhysicsObject* o = NeedSelfBody(self);
  // Called for its error alone; an angular impulse has no length to scale.
  NeedWorld();
  o->ApplyAngularImpulse(a.F(0));
}

KV_BUILTIN(F_PhysicsApplyLocalForce) {
  PhysicsArgs a{args, argc};
  CPhysicsObject* o = NeedSelfBody(self);
  const float s = NeedWorld()->scale;
  // The point is an offset from the body's origin in the body's own axes, but still given in
  // pixels, so it is scaled like a room position.
  o->ApplyLocalForce(a.F(0) * s, a.F(1) * s, a.F(2), a.F(3));
}

KV_BUILTIN(F_PhysicsApplyLocalImpulse) {
  PhysicsArgs a{args, argc};
  CPhysicsObject* o = NeedSelfBody(self);
  const float s = NeedWorld()->scale;
  o->ApplyLocalImpulse(a.F(0) * s, a.F(1) * s, a.F(2), a.F(3));
}

KV_BUILTIN(F_PhysicsApplyTorque) {
  PhysicsArgs a{args, argc};
  NeedSelfBody(self)->ApplyTorque(a.F(0));
}

KV_BUILTIN(F_PhysicsMassProperties) {
  PhysicsArgs a{args, argc};
  CPhysicsObject* o = NeedSelfBody(self);
  const float s = NeedWorld()->scale;
  // The centre is scaled, while mass and inertia are not. The inertia must therefore be given in
  // world units and about the body's origin, as SetMassData expects.
  o->SetMassData(a.F(0), a.F(1) * s, a.F(2) * s, a.F(3));
}

KV_BUILTIN(F_PhysicsDrawDebug) {
  CPhysicsWorld* w = NeedWorld();
  // An instance without a body draws nothing and raises no error. The inverse scale leads from
  // world units back to pixels: 0.1 gives a factor of 10.
  if (Instance_OfSelf(self) && self->physicsObject) self->physicsObject->DrawDebug(1.0f / w->scale);
}

KV_BUILTIN(F_PhysicsTestOverlap) {
  PhysicsArgs a{args, argc};
  PhysicsArgs_SetNumber(result, 0);
  NeedSelfBody(self);
  CPhysicsWorld* w = NeedWorld();
  const float s = w->scale;
  // The angle is converted without a change of sign, unlike the image angle in BindFixture, so it
  // is an angle as the body itself holds it.
  const float x = a.F(0) * s, y = a.F(1) * s, angle = a.F(2) * kDegrees;
  int32_t target = a.I(3);
  // -1 is replaced by the caller's own id. The test then compares its shapes at the given place
  // with those same shapes where they are now.
  if (target == -1) target = self->id;
  CInstanceIterator it;
  for (it.Init(target, self, other, false); CInstance* i = it.Current(); it.Advance()) {
    if (!Usable(i)) continue;
    // Stops at the first hit, since one overlap settles the answer.
    if (w->TestOverlap(self, i, x, y, angle)) {
      PhysicsArgs_SetNumber(result, 1);
      return;
    }
  }
}

KV_BUILTIN(F_PhysicsRemoveFixture) {
  PhysicsArgs a{args, argc};
  PhysicsArgs_SetNumber(result, -1);
  if (!g_RunRoom || !World())
    VM_ThrowError("Cannot bind a fixture if no physics world exists for the current room");
  const int32_t index = a.I(1);
  std::vector<CInstance*> targets;
  CInstanceIterator it;
  // Gathers first and removes later, as Bind does. Instances without a body are left out, so if
  // none qualifies the result remains -1.
  for (it.Init(a.I(0), self, other, false); CInstance* i = it.Current(); it.Advance())
    if (Usable(i) && i->physicsObject) targets.push_back(i);
  // The body is tested again because the list was built before any removal. Each removal
  // overwrites the result, so it tells about the last target: 1 if the fixture went, 0 if the
  // index was unknown or the removal refused.
  for (CInstance* i : targets)
    if (i->physicsObject)
      PhysicsArgs_SetNumber(result, i->physicsObject->RemoveFixture(index) ? 1 : 0);
}

KV_BUILTIN(F_PhysicsGetFriction) {
  PhysicsArgs a{args, argc};
  PhysicsArgs_SetNumber(result, -1);
  // An index the body does not know gives 0, not -1; the -1 stands only when there is no body to
  // ask.
  PhysicsArgs_SetNumber(result, NeedSelfBody(self)->GetFriction(a.I(0)));
}

KV_BUILTIN(F_PhysicsGetDensity) {
  PhysicsArgs a{args, argc};
  PhysicsArgs_SetNumber(result, -1);
  PhysicsArgs_SetNumber(result, NeedSelfBody(self)->GetDensity(a.I(0)));
}

KV_BUILTIN(F_PhysicsGetRestitution) {
  PhysicsArgs a{args, argc};
  PhysicsArgs_SetNumber(result, -1);
  PhysicsArgs_SetNumber(result, NeedSelfBody(self)->GetRestitution(a.I(0)));
}

KV_BUILTIN(F_PhysicsSetFriction) {
  PhysicsArgs a{args, argc};
  PhysicsArgs_SetNumber(result, 0);
  const float f = a.F(1);
  // Clamped here because SetFriction itself checks only that the value is finite.
  NeedSelfBody(self)->SetFriction(a.I(0), f < 0.0f ? 0.0f : f);
}

KV_BUILTIN(F_PhysicsSetDensity) {
  PhysicsArgs a{args, argc};
  PhysicsArgs_SetNumber(result, 0);
  // A negative density is refused further down and the old one stays. An accepted one changes the
  // mass of the whole body.
  NeedSelfBody(self)->SetDensity(a.I(0), a.F(1));
}

KV_BUILTIN(F_PhysicsSetRestitution) {
  PhysicsArgs a{args, argc};
  PhysicsArgs_SetNumber(result, 0);
  // Passed on unclamped; SetRestitution leaves the old value when the new one is not finite.
  NeedSelfBody(self)->SetRestitution(a.I(0), a.F(1));
}

// ---- Joints ----

// -1 self, -2 other, below 100000 the first instance of that object, else an instance id.
CInstance* JointInstance(int32_t value, CInstance* self, CInstance* other) {
  if (value == -1) return self;
  if (value == -2) return other;
  // For example, 7 gives the first instance of object 7, while 100003 is looked up as an instance
  // id. An object that is missing or has no instances gives null, which the caller turns into an
  // error.
  if (value < 100000) {
    CObject* o = Object_FindByIndex(value);
    return o && o->instances.first ? o->instances.first->item : nullptr;
  }
  return InstanceIdMap_Find(value);
}

// What a joint routine needs once its checks are done. The pointers are borrowed: the world and
// the instances keep ownership.
struct PhysicsJointParties {
  CPhysicsWorld* world;
  CPhysicsObject* a;
  CPhysicsObject* b;
};

PhysicsJointParties JointParties(RValue& result, CInstance* self, CInstance* other,
                                 const PhysicsArgs& a, const char* name) {
  // Shared start of the joint creators: the result is -1 until a joint has been made.
  PhysicsArgs_SetNumber(result, -1);
  const int32_t first = a.I(0), second = a.I(1);
  CInstance* ia = JointInstance(first, self, other);
  if (!ia) VM_ThrowError("Unable to find instance: %d", first);
  CInstance* ib = JointInstance(second, self, other);
  if (!ib) VM_ThrowError("Unable to find instance: %d", second);
  CPhysicsWorld* w = World();
  // When a body and the world are both missing, the world is reported, since without one no body
  // could exist. The built-in's name is used only when a world is there and a body is not.
  if (!ia->physicsObject || !ib->physicsObject) {
    if (w) NoBodyFor(name);
    NoWorld();
  }
  if (!w) NoWorld();
  return {w, ia->physicsObject, ib->physicsObject};
}

KV_BUILTIN(F_PhysicsJointDistanceCreate) {
  PhysicsArgs a{args, argc};
  auto p = JointParties(result, self, other, a, "physics_joint_distance_create");
  // The numbers go to the world as given; unlike fixture shapes, no scale is applied at this
  // level.
  PhysicsArgs_SetNumber(
      result, p.world->CreateDistanceJoint(p.a, p.b, a.F(2), a.F(3), a.F(4), a.F(5), a.B(6)));
}

KV_BUILTIN(F_PhysicsJointRopeCreate) {
  PhysicsArgs a{args, argc};
  auto p = JointParties(result, self, other, a, "physics_rope_distance_create");
  // Indices 0 and 1 were used up by JointParties, so the joint's own values start at 2 in each of
  // these creators.
  PhysicsArgs_SetNumber(
      result, p.world->CreateRopeJoint(p.a, p.b, a.F(2), a.F(3), a.F(4), a.F(5), a.F(6), a.B(7)));
}

KV_BUILTIN(F_PhysicsJointRevoluteCreate) {
  PhysicsArgs a{args, argc};
  auto p = JointParties(result, self, other, a, "physics_joint_revolute_create");
  // Arguments 4 and 5 are the turning limits and are converted from degrees, so 90 arrives as
  // about 1.571. The remaining numbers are passed on unchanged.
  PhysicsArgs_SetNumber(result, p.world->CreateRevoluteJoint(
                                    p.a, p.b, a.F(2), a.F(3), a.F(4) * kDegrees, a.F(5) * kDegrees,
                                    a.B(6), a.F(7), a.F(8), a.B(9), a.B(10)));
}

KV_BUILTIN(F_PhysicsJointPrismaticCreate) {
  PhysicsArgs a{args, argc};
  auto p = JointParties(result, self, other, a, "physics_joint_prismatic_create");
  // Nothing is converted to radians here: a prismatic joint slides along an axis, so its limits
  // are distances.
  PhysicsArgs_SetNumber(
      result, p.world->CreatePrismaticJoint(p.a, p.b, a.F(2), a.F(3), a.F(4), a.F(5), a.F(6),
                                            a.F(7), a.B(8), a.F(9), a.F(10), a.B(11), a.B(12)));
}

KV_BUILTIN(F_PhysicsJointPulleyCreate) {
  PhysicsArgs a{args, argc};
  auto p = JointParties(result, self, other, a, "physics_joint_pulley_create");
  PhysicsArgs_SetNumber(
      result, p.world->CreatePulleyJoint(p.a, p.b, a.F(2), a.F(3), a.F(4), a.F(5), a.F(6), a.F(7),
                                         a.F(8), a.F(9), a.F(10), a.B(11)));
}

KV_BUILTIN(F_PhysicsJointWheelCreate) {
  PhysicsArgs a{args, argc};
  auto p = JointParties(result, self, other, a, "physics_joint_wheel_create");
  PhysicsArgs_SetNumber(
      result, p.world->CreateWheelJoint(p.a, p.b, a.F(2), a.F(3), a.F(4), a.F(5), a.B(6), a.F(7),
                                        a.F(8), a.F(9), a.F(10), a.B(11)));
}

KV_BUILTIN(F_PhysicsJointGearCreate) {
  PhysicsArgs a{args, argc};
  auto p = JointParties(result, self, other, a, "physics_joint_gear_create");
  // Both lookups are there for their errors; CreateGearJoint takes the ids. A gear couples two
  // existing joints, so those must be made first.
  NeedJoint(a.I(2));
  NeedJoint(a.I(3));
  PhysicsArgs_SetNumber(result, p.world->CreateGearJoint(p.a, p.b, a.I(2), a.I(3), a.F(4)));
}

KV_BUILTIN(F_PhysicsJointWeldCreate) {
  PhysicsArgs a{args, argc};
  auto p = JointParties(result, self, other, a, "physics_joint_weld_create");
  // Argument 4 is passed as given, with no conversion from degrees at this level.
  PhysicsArgs_SetNumber(
      result, p.world->CreateWeldJoint(p.a, p.b, a.F(2), a.F(3), a.F(4), a.F(5), a.F(6), a.B(7)));
}

KV_BUILTIN(F_PhysicsJointFrictionCreate) {
  PhysicsArgs a{args, argc};
  auto p = JointParties(result, self, other, a, "physics_joint_friction_create");
  PhysicsArgs_SetNumber(
      result, p.world->CreateFrictionJoint(p.a, p.b, a.F(2), a.F(3), a.F(4), a.F(5), a.B(6)));
}

KV_BUILTIN(F_PhysicsJointEnableMotor) {
  PhysicsArgs a{args, argc};
  PhysicsJoint_EnableMotor(NeedJoint(a.I(0)), a.B(1));
}

KV_BUILTIN(F_PhysicsJointGetValue) {
  PhysicsArgs a{args, argc};
  // The second argument selects which value of the joint is read; the choice is resolved in
  // PhysicsJoint_GetValue.
  PhysicsArgs_SetNumber(result, PhysicsJoint_GetValue(NeedJoint(a.I(0)), a.I(1)));
}

KV_BUILTIN(F_PhysicsJointSetValue) {
  PhysicsArgs a{args, argc};
  // Uses the same kind of selector as the getter, followed by the new value.
  PhysicsJoint_SetValue(NeedJoint(a.I(0)), a.I(1), a.F(2));
}

KV_BUILTIN(F_PhysicsJointDelete) {
  PhysicsArgs a{args, argc};
  // The id is passed on without NeedJoint, so the error raised at this level is the one for a
  // missing world.
  PhysicsJoint_Delete(NeedWorld(), a.I(0));
}

// ---- Particles ----

KV_BUILTIN(F_PhysicsParticleCreate) {
  PhysicsArgs a{args, argc};
  PhysicsArgs_SetNumber(result, -1);
  CPhysicsWorld* w = NeedWorldFor("physics_particle_create");
  // Positions and velocities are not scaled here. Argument 0 is the particle flag mask listed at
  // the top of the file, read as unsigned so that its bits can be combined.
  PhysicsArgs_SetNumber(
      result, w->CreateParticle(a.U(0), a.F(1), a.F(2), a.F(3), a.F(4), a.I(5), a.F(6), a.I(7)));
}

KV_BUILTIN(F_PhysicsParticleDelete) {
  PhysicsArgs a{args, argc};
  // Particles are addressed by the number that physics_particle_create returned.
  NeedWorldFor("physics_particle_delete")->DeleteParticle(a.I(0));
}

KV_BUILTIN(F_PhysicsParticleDeleteRegionCircle) {
  PhysicsArgs a{args, argc};
  // The three numbers are handed over unscaled, as in the box and polygon forms.
  NeedWorldFor("physics_particle_delete_region_circle")
      ->DeleteParticlesInCircle(a.F(0), a.F(1), a.F(2));
}

KV_BUILTIN(F_PhysicsParticleDeleteRegionBox) {
  PhysicsArgs a{args, argc};
  NeedWorldFor("physics_particle_delete_region_box")
      ->DeleteParticlesInBox(a.F(0), a.F(1), a.F(2), a.F(3));
}

KV_BUILTIN(F_PhysicsParticleDeleteRegionPoly) {
  PhysicsArgs a{args, argc};
  CPhysicsWorld* w = NeedWorldFor("physics_particle_delete_region_poly");
  CDS_List* list = DsList_Get(a.I(0));
  // The list holds coordinates two by two, so the halving drops an odd last entry: 7 entries give
  // 3 pairs, and 6 numbers are read.
  const int32_t pairs = list->Size() / 2;
  // An empty list, or one with a single entry, ends here without deleting anything.
  if (pairs == 0) return;
  std::vector<float> points(size_t(pairs) * 2);
  // Copies the values into one flat float array, the layout handed to the world. The vector lives
  // until the call returns.
  for (int32_t i = 0; i < pairs * 2; ++i) points[size_t(i)] = float(RValue_ToReal(list->GetAt(i)));
  w->DeleteParticlesInPolygon(points.data(), pairs);
}

KV_BUILTIN(F_PhysicsParticleSetFlags) {
  PhysicsArgs a{args, argc};
  // Addresses one particle, where the next routine reaches particles by category.
  NeedWorldFor("physics_particle_set_flags")->SetParticleFlags(a.I(0), a.U(1));
}

KV_BUILTIN(F_PhysicsParticleSetCategoryFlags) {
  PhysicsArgs a{args, argc};
  NeedWorldFor("physics_particle_set_category_flags")->SetParticleFlagsByCategory(a.I(0), a.U(1));
}

KV_BUILTIN(F_PhysicsParticleDraw) {
  PhysicsArgs a{args, argc};
  // The first argument is a mask of particle flags that selects what to draw.
  NeedWorldFor("physics_particles_draw")->DrawParticles(a.U(0), a.I(1), a.I(2), a.I(3));
}

KV_BUILTIN(F_PhysicsParticleDrawExt) {
  PhysicsArgs a{args, argc};
  // Argument 6 is an angle and the only one converted, from degrees to radians.
  NeedWorldFor("physics_particles_draw")
      ->DrawParticlesExt(a.U(0), a.I(1), a.I(2), a.I(3), a.F(4), a.F(5), a.F(6) * kDegrees, a.I(7),
                         a.F(8));
}

KV_BUILTIN(F_PhysicsParticleCount) {
  PhysicsArgs_SetNumber(result, -1);
  // Read straight from the solver, so it reflects creations and deletions made so far.
  PhysicsArgs_SetNumber(result, NeedWorldFor("physics_particle_count")->particles->Count());
}

KV_BUILTIN(F_PhysicsParticleGetData) {
  PhysicsArgs a{args, argc};
  PhysicsArgs_SetNumber(result, -1);
  CPhysicsWorld* w = NeedWorldFor("physics_particle_data");
  // The mask picks the fields written per particle. With 6, that is 2 | 4, position and velocity
  // are written as four f32 values, 16 bytes. The data goes to the buffer, and the result stays
  // -1.
  w->WriteAllParticleData(NeedBuffer(a.I(0)), a.U(1));
}

KV_BUILTIN(F_PhysicsParticleGetDataParticle) {
  PhysicsArgs a{args, argc};
  PhysicsArgs_SetNumber(result, -1);
  CPhysicsWorld* w = NeedWorldFor("physics_particle_get_data_particle");
  // Same field mask as the form for the whole world, here for a single particle. The world is
  // looked up before the buffer, so its error comes first.
  w->WriteOneParticleData(a.I(0), NeedBuffer(a.I(1)), a.U(2));
}

KV_BUILTIN(F_PhysicsParticleGroupBegin) {
  PhysicsArgs a{args, argc};
  // Starts a description that the shape calls below add to; the group is completed by
  // physics_particle_group_end. The calls therefore belong together in that order, between begin
  // and end.
  NeedWorldFor("physics_particle_group_begin")
      ->BeginParticleGroup(a.U(0), a.U(1), a.F(2), a.F(3), a.F(4), a.F(5), a.F(6), a.F(7), a.I(8),
                           a.F(9), a.F(10), a.I(11));
}

KV_BUILTIN(F_PhysicsParticleGroupCircle) {
  PhysicsArgs a{args, argc};
  NeedWorldFor("physics_particle_group_circle")->SetParticleGroupCircle(a.F(0));
}

KV_BUILTIN(F_PhysicsParticleGroupBox) {
  PhysicsArgs a{args, argc};
  NeedWorldFor("physics_particle_group_box")->SetParticleGroupBox(a.F(0), a.F(1));
}

KV_BUILTIN(F_PhysicsParticleGroupPolygon) {
  // Takes no corners itself: they are added through F_PhysicsParticleGroupAddPoint.
  NeedWorldFor("physics_particle_group_polygon")->SetParticleGroupPolygon();
}

KV_BUILTIN(F_PhysicsParticleGroupAddPoint) {
  PhysicsArgs a{args, argc};
  // One corner per call. The pair is passed on unscaled.
  NeedWorldFor("physics_particle_group_add_point")->AddParticleGroupPoint(a.F(0), a.F(1));
}

KV_BUILTIN(F_PhysicsParticleGroupEnd) {
  PhysicsArgs_SetNumber(result, -1);
  // Closes the description opened by begin and returns what EndParticleGroup gives. The -1 set
  // before it remains if there is no world.
  PhysicsArgs_SetNumber(result, NeedWorldFor("physics_particle_group_end")->EndParticleGroup());
}

KV_BUILTIN(F_PhysicsParticleGroupJoin) {
  PhysicsArgs a{args, argc};
  // Both arguments are group numbers, handed on in the order given.
  NeedWorldFor("physics_particle_group_join")->JoinParticleGroups(a.I(0), a.I(1));
}

KV_BUILTIN(F_PhysicsParticleGroupDelete) {
  PhysicsArgs a{args, argc};
  NeedWorldFor("physics_particle_group_delete")->DeleteParticleGroup(a.I(0));
}

KV_BUILTIN(F_PhysicsParticleGroupCount) {
  PhysicsArgs a{args, argc};
  PhysicsArgs_SetNumber(result, -1);
  PhysicsArgs_SetNumber(
      result, NeedWorldFor("physics_particle_group_count")->GetParticleGroupCount(a.I(0)));
}

KV_BUILTIN(F_PhysicsParticleGroupGetData) {
  PhysicsArgs a{args, argc};
  PhysicsArgs_SetNumber(result, -1);
  CPhysicsWorld* w = NeedWorldFor("physics_particle_group_get_data");
  // Takes the same field mask as physics_particle_get_data, limited to one group.
  w->WriteGroupParticleData(a.I(0), NeedBuffer(a.I(1)), a.U(2));
}

// The group readers: one routine per name, each with its own error name.
template <typename Read>
void GroupRead(RValue& result, const PhysicsArgs& a, const char* name, Read read) {
  // The result is set before the world is looked up, so it reads -1 when that lookup raises its
  // error. The reader then gets a world that is known to exist and the group number from argument
  // 0.
  PhysicsArgs_SetNumber(result, -1);
  CPhysicsWorld* w = NeedWorldFor(name);
  PhysicsArgs_SetNumber(result, read(w, a.I(0)));
}

KV_BUILTIN(F_PhysicsParticleGroupGetMass) {
  // The lambda widens the value to double; the other group readers follow the same pattern.
  GroupRead(result, PhysicsArgs{args, argc}, "physics_particle_group_get_mass",
            [](CPhysicsWorld* w, int32_t g) { return double(w->GetParticleGroupMass(g)); });
}

KV_BUILTIN(F_PhysicsParticleGroupGetInertia) {
  GroupRead(result, PhysicsArgs{args, argc}, "physics_particle_group_get_inertia",
            [](CPhysicsWorld* w, int32_t g) { return double(w->GetParticleGroupInertia(g)); });
}

KV_BUILTIN(F_PhysicsParticleGroupGetCentreX) {
  // The flag picks the coordinate: false for x here, true for y in the next routine. The velocity
  // and position readers use it the same way.
  GroupRead(
      result, PhysicsArgs{args, argc}, "physics_particle_group_get_centre_x",
      [](CPhysicsWorld* w, int32_t g) { return double(w->GetParticleGroupCentre(g, false)); });
}

KV_BUILTIN(F_PhysicsParticleGroupGetCentreY) {
  GroupRead(result, PhysicsArgs{args, argc}, "physics_particle_group_get_centre_y",
            [](CPhysicsWorld* w, int32_t g) { return double(w->GetParticleGroupCentre(g, true)); });
}

KV_BUILTIN(F_PhysicsParticleGroupGetVelX) {
  GroupRead(
      result, PhysicsArgs{args, argc}, "physics_particle_group_get_vel_x",
      [](CPhysicsWorld* w, int32_t g) { return double(w->GetParticleGroupVelocity(g, false)); });
}

KV_BUILTIN(F_PhysicsParticleGroupGetVelY) {
  GroupRead(
      result, PhysicsArgs{args, argc}, "physics_particle_group_get_vel_y",
      [](CPhysicsWorld* w, int32_t g) { return double(w->GetParticleGroupVelocity(g, true)); });
}

KV_BUILTIN(F_PhysicsParticleGroupGetAngVel) {
  // Passed back as the world gives it; no conversion to degrees is made here.
  GroupRead(
      result, PhysicsArgs{args, argc}, "physics_particle_group_get_ang_vel",
      [](CPhysicsWorld* w, int32_t g) { return double(w->GetParticleGroupAngularVelocity(g)); });
}

KV_BUILTIN(F_PhysicsParticleGroupGetX) {
  GroupRead(
      result, PhysicsArgs{args, argc}, "physics_particle_group_get_x",
      [](CPhysicsWorld* w, int32_t g) { return double(w->GetParticleGroupPosition(g, false)); });
}

KV_BUILTIN(F_PhysicsParticleGroupGetY) {
  GroupRead(
      result, PhysicsArgs{args, argc}, "physics_particle_group_get_y",
      [](CPhysicsWorld* w, int32_t g) { return double(w->GetParticleGroupPosition(g, true)); });
}

KV_BUILTIN(F_PhysicsParticleGroupGetAngle) {
  GroupRead(result, PhysicsArgs{args, argc}, "physics_particle_group_get_angle",
            [](CPhysicsWorld* w, int32_t g) { return double(w->GetParticleGroupAngle(g)); });
}

KV_BUILTIN(F_PhysicsParticleGetGroupFlags) {
  // A double holds whole numbers up to 2^53 exactly, so a 32-bit mask loses no bits.
  GroupRead(result, PhysicsArgs{args, argc}, "physics_particle_get_group_flags",
            [](CPhysicsWorld* w, int32_t g) { return double(w->GetParticleGroupFlags(g)); });
}

KV_BUILTIN(F_PhysicsParticleSetGroupFlags) {
  PhysicsArgs a{args, argc};
  // The value is a mask of the group flags from the top of the file: 3 asks for solid and rigid
  // together.
  NeedWorldFor("physics_particle_set_group_flags")->SetParticleGroupFlags(a.I(0), a.U(1));
}

// The world's particle settings.
KV_BUILTIN(F_PhysicsParticleGetMaxCount) {
  PhysicsArgs_SetNumber(result, -1);
  // The settings in this part are fields of the world's solver, so they apply to the world as a
  // whole and not to one group.
  PhysicsArgs_SetNumber(result, NeedWorldFor("physics_particle_max_count")->particles->maxCount);
}

KV_BUILTIN(F_PhysicsParticleGetRadius) {
  PhysicsArgs_SetNumber(result, -1);
  CPhysicsWorld* w = NeedWorldFor("physics_particle_radius");
  // The radius is kept in world units and divided back to pixels. Setting 20 at scale 0.1 stores
  // 2, and reading it gives 20 again.
  PhysicsArgs_SetNumber(result, w->particles->radius / w->scale);
}

KV_BUILTIN(F_PhysicsParticleGetDensity) {
  PhysicsArgs_SetNumber(result, -1);
  PhysicsArgs_SetNumber(result, NeedWorldFor("physics_particle_density")->particles->density);
}

KV_BUILTIN(F_PhysicsParticleGetDamping) {
  PhysicsArgs_SetNumber(result, -1);
  PhysicsArgs_SetNumber(result, NeedWorldFor("physics_particle_damping")->particles->damping);
}

KV_BUILTIN(F_PhysicsParticleGetGravityScale) {
  PhysicsArgs_SetNumber(result, -1);
  PhysicsArgs_SetNumber(result,
                        NeedWorldFor("physics_particle_gravity_scale")->particles->gravityScale);
}

KV_BUILTIN(F_PhysicsParticleSetMaxCount) {
  PhysicsArgs a{args, argc};
  // Stored directly, without a check or a change to particles that already exist.
  NeedWorldFor("physics_particle_set_max_count")->particles->maxCount = a.I(0);
}

KV_BUILTIN(F_PhysicsParticleSetRadius) {
  PhysicsArgs a{args, argc};
  CPhysicsWorld* w = NeedWorldFor("physics_particle_set_radius");
  // The test below works on the scaled value. A NaN fails the comparison too, so it leaves the old
  // radius in place like zero or a negative number, without an error.
  const float r = a.F(0) * w->scale;
  // A radius of 0 or less would make every neighbour search and lattice degenerate.
  if (r > 0.0f) w->particles->radius = r;
}

KV_BUILTIN(F_PhysicsParticleSetDensity) {
  PhysicsArgs a{args, argc};
  CPhysicsWorld* w = NeedWorldFor("physics_particle_set_density");
  const float density = a.F(0);
  // A non-finite value is refused and the old density stays.
  if (Physics_CheckFinite(density)) w->particles->density = density;
}

KV_BUILTIN(F_PhysicsParticleSetDamping) {
  PhysicsArgs a{args, argc};
  CPhysicsWorld* w = NeedWorldFor("physics_particle_set_damping");
  const float damping = a.F(0);
  if (Physics_CheckFinite(damping)) w->particles->damping = damping;
}

KV_BUILTIN(F_PhysicsParticleSetGravityScale) {
  PhysicsArgs a{args, argc};
  CPhysicsWorld* w = NeedWorldFor("physics_particle_set_gravity_scale");
  const float scale = a.F(0);
  // This factor applies to gravity for particles; it is unrelated to the world's pixel scale,
  // despite the local name.
  if (Physics_CheckFinite(scale)) w->particles->gravityScale = scale;
}

// Each row gives the public name, the routine and the number of arguments. A routine reads its
// arguments by position, so a change in what it reads has to be matched here.
const BuiltinEntry kPhysicsBuiltins[] = {
    {"physics_world_create", F_PhysicsWorldCreate, 1},
    {"physics_world_gravity", F_PhysicsWorldGravity, 2},
    {"physics_world_update_speed", F_PhysicsWorldUpdateSpeed, 1},
    {"physics_world_update_iterations", F_PhysicsWorldUpdateIterations, 1},
    {"physics_world_draw_debug", F_PhysicsWorldDrawDebug, 1},
    {"physics_pause_enable", F_PhysicsPauseEnable, 1},
    {"physics_fixture_create", F_PhysicsFixtureCreate, 0},
    {"physics_fixture_set_kinematic", F_PhysicsFixtureSetKinematic, 1},
    {"physics_fixture_set_awake", F_PhysicsFixtureSetAwake, 2},
    {"physics_fixture_set_density", F_PhysicsFixtureSetDensity, 2},
    {"physics_fixture_set_restitution", F_PhysicsFixtureSetRestitution, 2},
    {"physics_fixture_set_friction", F_PhysicsFixtureSetFriction, 2},
    {"physics_fixture_set_collision_group", F_PhysicsFixtureSetCollisionGroup, 2},
    {"physics_fixture_set_sensor", F_PhysicsFixtureSetSensor, 2},
    {"physics_fixture_set_linear_damping", F_PhysicsFixtureSetLinearDamping, 2},
    {"physics_fixture_set_angular_damping", F_PhysicsFixtureSetAngularDamping, 2},
    {"physics_fixture_set_circle_shape", F_PhysicsFixtureSetCircleShape, 2},
    {"physics_fixture_set_box_shape", F_PhysicsFixtureSetBoxShape, 3},
    {"physics_fixture_set_edge_shape", F_PhysicsFixtureSetEdgeShape, 5},
    {"physics_fixture_set_polygon_shape", F_PhysicsFixtureSetPolygonShape, 1},
    {"physics_fixture_set_chain_shape", F_PhysicsFixtureSetChainShape, 2},
    {"physics_fixture_add_point", F_PhysicsFixtureAddPoint, 3},
    {"physics_fixture_bind", F_PhysicsFixtureBind, 2},
    {"physics_fixture_bind_ext", F_PhysicsFixtureBindExt, 4},
    {"physics_fixture_delete", F_PhysicsFixtureDelete, 1},
    {"physics_apply_force", F_PhysicsApplyForce, 4},
    {"physics_apply_impulse", F_PhysicsApplyImpulse, 4},
    {"physics_apply_angular_impulse", F_PhysicsApplyAngularImpulse, 1},
    {"physics_apply_local_force", F_PhysicsApplyLocalForce, 4},
    {"physics_apply_local_impulse", F_PhysicsApplyLocalImpulse, 4},
    {"physics_apply_torque", F_PhysicsApplyTorque, 1},
    {"physics_mass_properties", F_PhysicsMassProperties, 4},
    {"physics_draw_debug", F_PhysicsDrawDebug, 0},
    {"physics_test_overlap", F_PhysicsTestOverlap, 4},
    {"physics_remove_fixture", F_PhysicsRemoveFixture, 2},
    {"physics_get_friction", F_PhysicsGetFriction, 1},
    {"physics_get_density", F_PhysicsGetDensity, 1},
    {"physics_get_restitution", F_PhysicsGetRestitution, 1},
    {"physics_set_friction", F_PhysicsSetFriction, 2},
    {"physics_set_density", F_PhysicsSetDensity, 2},
    {"physics_set_restitution", F_PhysicsSetRestitution, 2},
    {"physics_joint_distance_create", F_PhysicsJointDistanceCreate, 7},
    {"physics_joint_rope_create", F_PhysicsJointRopeCreate, 8},
    {"physics_joint_revolute_create", F_PhysicsJointRevoluteCreate, 11},
    {"physics_joint_prismatic_create", F_PhysicsJointPrismaticCreate, 13},
    {"physics_joint_pulley_create", F_PhysicsJointPulleyCreate, 12},
    {"physics_joint_wheel_create", F_PhysicsJointWheelCreate, 12},
    {"physics_joint_gear_create", F_PhysicsJointGearCreate, 5},
    {"physics_joint_weld_create", F_PhysicsJointWeldCreate, 8},
    {"physics_joint_friction_create", F_PhysicsJointFrictionCreate, 7},
    {"physics_joint_enable_motor", F_PhysicsJointEnableMotor, 2},
    {"physics_joint_get_value", F_PhysicsJointGetValue, 2},
    {"physics_joint_set_value", F_PhysicsJointSetValue, 3},
    {"physics_joint_delete", F_PhysicsJointDelete, 1},
    {"physics_particle_create", F_PhysicsParticleCreate, 8},
    {"physics_particle_delete", F_PhysicsParticleDelete, 1},
    {"physics_particle_delete_region_circle", F_PhysicsParticleDeleteRegionCircle, 3},
    {"physics_particle_delete_region_box", F_PhysicsParticleDeleteRegionBox, 4},
    {"physics_particle_delete_region_poly", F_PhysicsParticleDeleteRegionPoly, 1},
    {"physics_particle_set_flags", F_PhysicsParticleSetFlags, 2},
    {"physics_particle_set_category_flags", F_PhysicsParticleSetCategoryFlags, 2},
    {"physics_particle_draw", F_PhysicsParticleDraw, 4},
    {"physics_particle_draw_ext", F_PhysicsParticleDrawExt, 9},
    {"physics_particle_count", F_PhysicsParticleCount, 0},
    {"physics_particle_get_data", F_PhysicsParticleGetData, 2},
    {"physics_particle_get_data_particle", F_PhysicsParticleGetDataParticle, 3},
    {"physics_particle_group_begin", F_PhysicsParticleGroupBegin, 12},
    {"physics_particle_group_circle", F_PhysicsParticleGroupCircle, 2},
    {"physics_particle_group_box", F_PhysicsParticleGroupBox, 3},
    {"physics_particle_group_polygon", F_PhysicsParticleGroupPolygon, 1},
    {"physics_particle_group_add_point", F_PhysicsParticleGroupAddPoint, 3},
    {"physics_particle_group_end", F_PhysicsParticleGroupEnd, 0},
    {"physics_particle_group_join", F_PhysicsParticleGroupJoin, 2},
    {"physics_particle_group_delete", F_PhysicsParticleGroupDelete, 1},
    {"physics_particle_group_count", F_PhysicsParticleGroupCount, 1},
    {"physics_particle_group_get_data", F_PhysicsParticleGroupGetData, 3},
    {"physics_particle_group_get_mass", F_PhysicsParticleGroupGetMass, 1},
    {"physics_particle_group_get_inertia", F_PhysicsParticleGroupGetInertia, 1},
    {"physics_particle_group_get_centre_x", F_PhysicsParticleGroupGetCentreX, 1},
    {"physics_particle_group_get_centre_y", F_PhysicsParticleGroupGetCentreY, 1},
    {"physics_particle_group_get_vel_x", F_PhysicsParticleGroupGetVelX, 1},
    {"physics_particle_group_get_vel_y", F_PhysicsParticleGroupGetVelY, 1},
    {"physics_particle_group_get_ang_vel", F_PhysicsParticleGroupGetAngVel, 1},
    {"physics_particle_group_get_x", F_PhysicsParticleGroupGetX, 1},
    {"physics_particle_group_get_y", F_PhysicsParticleGroupGetY, 1},
    {"physics_particle_group_get_angle", F_PhysicsParticleGroupGetAngle, 1},
    {"physics_particle_set_group_flags", F_PhysicsParticleSetGroupFlags, 2},
    {"physics_particle_get_group_flags", F_PhysicsParticleGetGroupFlags, 1},
    {"physics_particle_get_max_count", F_PhysicsParticleGetMaxCount, 0},
    {"physics_particle_get_radius", F_PhysicsParticleGetRadius, 0},
    {"physics_particle_get_density", F_PhysicsParticleGetDensity, 0},
    {"physics_particle_get_damping", F_PhysicsParticleGetDamping, 0},
    {"physics_particle_get_gravity_scale", F_PhysicsParticleGetGravityScale, 0},
    {"physics_particle_set_max_count", F_PhysicsParticleSetMaxCount, 1},
    {"physics_particle_set_radius", F_PhysicsParticleSetRadius, 1},
    {"physics_particle_set_density", F_PhysicsParticleSetDensity, 1},
    {"physics_particle_set_damping", F_PhysicsParticleSetDamping, 1},
    {"physics_particle_set_gravity_scale", F_PhysicsParticleSetGravityScale, 1},
};
// Stops the build when a row is added or lost without changing the number here.
static_assert(sizeof(kPhysicsBuiltins) / sizeof(kPhysicsBuiltins[0]) == 98,
              "the physics family has 98 names");

}  // namespace

// Adds the whole table in one call; the table is constant and static, so its rows stay valid for
// the whole run.
void Physics_RegisterFunctions() {
  Function_AddAll(kPhysicsBuiltins);
}
