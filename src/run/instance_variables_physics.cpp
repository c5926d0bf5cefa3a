// The phy_* built-in variables: an instance's rigid body read in pixels, degrees and
// steps, and written back in the library's metres, radians and seconds.
#include "run/instance_variables_physics.h"

#include <cmath>

#include "assets/object.h"
#include "assets/room.h"
#include "assets/room_table.h"
#include "core/hook.h"
#include "core/runtime_flags.h"
#include "core/value_array.h"
#include "run/game_clock.h"
#include "run/instance_variables_internal.h"
#include "run/physics_setup.h"
#include "vm/instance.h"
#include "vm/runtime_error.h"

// Binds each phy_* name to a getter and, where it can be set, a setter, both stamped from
// templates with a Phy value choosing the quantity. A read runs from GetPhysics to ReadValue,
// which takes a fresh snapshot of the body, or asks the contact hooks, and converts the one value
// wanted. A write runs from SetPhysics, which checks room, world and body, to Write, which
// converts the number and calls one setter hook. No body state is kept between calls; the code
// relies on this hook table, the current room and the game clock.
InstancePhysicsHooks g_InstancePhysicsHooks;

namespace {

constexpr float kPi = 3.1415927f;

// The order carries no meaning, because the table at the end pairs names and values explicitly. A
// new value needs a case in ReadValue, one in Write if it can be set, and a place in NeedsWorld if
// it is scaled.
enum class Phy {
  Rotation,
  PositionX,
  PositionY,
  AngularVelocity,
  LinearVelocityX,
  LinearVelocityY,
  SpeedX,
  SpeedY,
  AngularDamping,
  LinearDamping,
  Bullet,
  FixedRotation,
  Active,
  Mass,
  Inertia,
  ComX,
  ComY,
  Speed,
  Dynamic,
  Kinematic,
  Sleeping,
  PositionXPrevious,
  PositionYPrevious,
  CollisionPoints,
  CollisionX,
  CollisionY,
  NormalX,
  NormalY,
};

// Whether the entry converts through the world's scale or reads its contacts.
constexpr bool NeedsWorld(Phy v) {
  // Write also uses this answer to decide whether to read the body first. A settable
  // single-component entry missing from the list would see a zeroed snapshot there, so setting x
  // would reset y to 0.
  switch (v) {
    case Phy::PositionX:
    case Phy::PositionY:
    case Phy::LinearVelocityX:
    case Phy::LinearVelocityY:
    case Phy::SpeedX:
    case Phy::SpeedY:
    case Phy::ComX:
    case Phy::ComY:
    case Phy::Speed:
    case Phy::PositionXPrevious:
    case Phy::PositionYPrevious:
    case Phy::CollisionPoints:
    case Phy::CollisionX:
    case Phy::CollisionY:
    case Phy::NormalX:
    case Phy::NormalY:
      return true;
    default:
      return false;
  }
}

// Null both when no room is running and when the room has no world; SetPhysics tells the two apart
// by testing g_RunRoom itself.
void* RoomWorld() {
  return g_RunRoom ? g_RunRoom->physicsWorld : nullptr;
}

// Metres per pixel: reads divide by it and writes multiply. With 0.1, a body at 5 metres reads as
// 50 pixels, and writing 50 gives 5 metres again.
float WorldScale(void* world) {
  return Ask(g_PhysicsWorldHooks.WorldScale, 1.0f, world);
}

// The room's speed, or the game clock's for files of the newer runtime.
float StepsPerSecond() {
  if (g_NewerRuntime) return float(g_GameClock.GetFps());
  // The 0 for a missing room never becomes a divisor: the speed entries need a world, which comes
  // from a room, and the other entries ignore the rate.
  return g_RunRoom ? float(g_RunRoom->speed) : 0.0f;
}

float Degrees(float radians) {
  return radians * 180.0f / kPi;
}

// The contact entries take the element index; without one they mean contact 0.
int32_t ContactIndex(int arrayIndex) {
  return arrayIndex == ARRAY_INDEX_NONE ? 0 : arrayIndex;
}

// The hook fills both components in pixels, so no scale is applied and one of the two is kept. A
// missing hook or a refused contact number returns false, which the script sees as undefined.
bool ReadContact(Phy v, void* world, CInstance* inst, int arrayIndex, double* out) {
  const bool normal = v == Phy::NormalX || v == Phy::NormalY;
  auto read =
      normal ? g_InstancePhysicsHooks.collisionNormal : g_InstancePhysicsHooks.collisionPoint;
  float x = 0, y = 0;
  if (!read || !read(world, inst, ContactIndex(arrayIndex), &x, &y)) return false;
  *out = (v == Phy::CollisionX || v == Phy::NormalX) ? x : y;
  return true;
}

// The value of entry v in the script's units; false when there is nothing to read.
bool ReadValue(Phy v, CInstance* inst, void* world, int arrayIndex, double* out) {
  if (v == Phy::CollisionPoints) {
    if (!g_InstancePhysicsHooks.collisionPointCount) return false;
    *out = g_InstancePhysicsHooks.collisionPointCount(world, inst);
    return true;
  }
  // Contact entries leave before the body is read, so they work without the readBody hook.
  if (v == Phy::CollisionX || v == Phy::CollisionY || v == Phy::NormalX || v == Phy::NormalY)
    return ReadContact(v, world, inst, arrayIndex, out);
  PhysicsBodyState b{};
  if (!g_InstancePhysicsHooks.readBody || !g_InstancePhysicsHooks.readBody(inst->physicsObject, &b))
    return false;
  // A null world gets this far only for unscaled entries, which don't use the scale.
  const float scale = world ? WorldScale(world) : 1.0f;
  const float sps = StepsPerSecond();
  switch (v) {
    case Phy::Rotation:
      *out = Degrees(b.angle);
      break;
    case Phy::PositionX:
      *out = b.positionX / scale;
      break;
    case Phy::PositionY:
      *out = b.positionY / scale;
      break;
    case Phy::AngularVelocity:
      *out = Degrees(b.angularVelocity);
      break;
    case Phy::LinearVelocityX:
      *out = b.linearVelocityX / scale;
      break;
    case Phy::LinearVelocityY:
      *out = b.linearVelocityY / scale;
      break;
    // Metres per second become pixels per step: 12 m/s at scale 0.1 is 120 pixels per second, or 2
    // per step at 60 steps per second.
    case Phy::SpeedX:
      *out = b.linearVelocityX / scale / sps;
      break;
    case Phy::SpeedY:
      *out = b.linearVelocityY / scale / sps;
      break;
    case Phy::AngularDamping:
      *out = b.angularDamping;
      break;
    case Phy::LinearDamping:
      *out = b.linearDamping;
      break;
    case Phy::Bullet:
      *out = b.bullet ? 1 : 0;
      break;
    case Phy::FixedRotation:
      *out = b.fixedRotation ? 1 : 0;
      break;
    case Phy::Active:
      *out = b.active ? 1 : 0;
      break;
    case Phy::Mass:
      *out = b.mass;
      break;
    // The parallel axis theorem moves the inertia from the centre of mass to the body's origin.
    // Inertia 2, mass 3 and a local centre of (1, 2) give 2 + 3 * 5 = 17. The result stays in the
    // library's units, as mass does.
    case Phy::Inertia:
      *out =
          b.inertia + b.mass * (b.localCentreX * b.localCentreX + b.localCentreY * b.localCentreY);
      break;
    case Phy::ComX:
      *out = b.worldCentreX / scale;
      break;
    case Phy::ComY:
      *out = b.worldCentreY / scale;
      break;
    // The length of the per-step velocity, so it is never negative: components 3 and 4 give 5.
    case Phy::Speed: {
      const float x = b.linearVelocityX / scale / sps, y = b.linearVelocityY / scale / sps;
      *out = std::sqrt(x * x + y * y);
      break;
    }
    case Phy::Dynamic:
      *out = b.type == 2 ? 1 : 0;
      break;
    case Phy::Kinematic:
      *out = b.type == 1 ? 1 : 0;
      break;
    case Phy::Sleeping:
      *out = b.awake ? 0 : 1;
      break;
    case Phy::PositionXPrevious:
      *out = b.previousX / scale;
      break;
    case Phy::PositionYPrevious:
      *out = b.previousY / scale;
      break;
    default:
      return false;
  }
  return true;
}

// Undefined without a body, and for the scaled entries without a room or a world.
template <Phy V>
bool GetPhysics(CInstance* self, int arrayIndex, RValue* result) {
  CInstance* inst = InstanceVariables_Self(self);
  // The result is left untouched here, whereas the later early exits leave it undefined. The
  // getter returns true on every path, so a value that can't be read is not reported as a failure.
  if (!inst) return true;
  *result = RValue();
  if (!inst->physicsObject) return true;
  void* world = RoomWorld();
  if (NeedsWorld(V) && !world) return true;
  double value;
  if (ReadValue(V, inst, world, arrayIndex, &value)) *result = RValue(value);
  return true;
}

void Write(Phy v, CPhysicsObject* body, void* world, double value) {
  const InstancePhysicsHooks& h = g_InstancePhysicsHooks;
  const float f = float(value);
  // Rounds before comparing, so with the default halves-to-even mode 0.5 counts as off, 0.6 as on,
  // and negative numbers as off.
  const bool on = std::nearbyint(value) > 0.5;
  // The entries that keep one component read the body for the other.
  PhysicsBodyState b{};
  // If the body can't be read the write is dropped, since the zeros in b would otherwise overwrite
  // the component being kept.
  if (NeedsWorld(v) && !(h.readBody && h.readBody(body, &b))) return;
  const float scale = world ? WorldScale(world) : 1.0f;
  switch (v) {
    case Phy::Rotation:
      // Angles go out in degrees because the hook takes degrees, although the snapshot holds
      // radians.
      Call(h.setRotation, body, f);
      break;
    case Phy::PositionX:
      // Only the new component is scaled; the one from the snapshot is already in metres.
      Call(h.setPosition, body, f * scale, b.positionY);
      break;
    case Phy::PositionY:
      Call(h.setPosition, body, b.positionX, f * scale);
      break;
    case Phy::AngularVelocity:
      Call(h.setAngularVelocity, body, f);
      break;
    case Phy::LinearVelocityX:
      Call(h.setLinearVelocity, body, f * scale, b.linearVelocityY);
      break;
    case Phy::LinearVelocityY:
      Call(h.setLinearVelocity, body, b.linearVelocityX, f * scale);
      break;
    case Phy::SpeedX:
      // The inverse of the read: 2 pixels per step at scale 0.1 and 60 steps per second is stored
      // as 12 m/s.
      Call(h.setLinearVelocity, body, f * scale * StepsPerSecond(), b.linearVelocityY);
      break;
    case Phy::SpeedY:
      Call(h.setLinearVelocity, body, b.linearVelocityX, f * scale * StepsPerSecond());
      break;
    case Phy::AngularDamping:
      Call(h.setAngularDamping, body, f);
      break;
    case Phy::LinearDamping:
      Call(h.setLinearDamping, body, f);
      break;
    case Phy::Bullet:
      Call(h.setBullet, body, on);
      break;
    case Phy::FixedRotation:
      Call(h.setFixedRotation, body, on);
      break;
    case Phy::Active:
      Call(h.setActive, body, on);
      break;
    default:
      break;
  }
}

// The scaled entries first need a room (without one nothing happens) with a world; every
// entry needs the instance's body.
template <Phy V>
bool SetPhysics(CInstance* self, int, RValue* value) {
  // The value is converted before any check, so this happens even when the write is then ignored.
  const double v = IV_Real(value);
  CInstance* inst = InstanceVariables_Self(self);
  if (!inst) return true;
  void* world = RoomWorld();
  if (NeedsWorld(V)) {
    // This test must precede the world test, because RoomWorld is also null without a room and
    // that case would then raise the error.
    if (!g_RunRoom) return true;
    if (!world) {
      VM_ThrowError("Can not set any physics properties as physics has not been in this room.");
      return false;
    }
  }
  if (!inst->physicsObject) {
    VM_ThrowError(
        "Can not set the physics property for object \"%s\", as physics have not been enabled "
        "for this object.",
        inst->object ? inst->object->name.c_str() : "<undefined>");
    return false;
  }
  Write(V, inst->physicsObject, world, v);
  return true;
}

// A null setter marks an entry read-only. The total phy_speed is one of these, while its x and y
// parts can be set.
const InstanceVariableRoutines kPhysics[] = {
    {"phy_rotation", GetPhysics<Phy::Rotation>, SetPhysics<Phy::Rotation>},
    {"phy_position_x", GetPhysics<Phy::PositionX>, SetPhysics<Phy::PositionX>},
    {"phy_position_y", GetPhysics<Phy::PositionY>, SetPhysics<Phy::PositionY>},
    {"phy_angular_velocity", GetPhysics<Phy::AngularVelocity>, SetPhysics<Phy::AngularVelocity>},
    {"phy_linear_velocity_x", GetPhysics<Phy::LinearVelocityX>, SetPhysics<Phy::LinearVelocityX>},
    {"phy_linear_velocity_y", GetPhysics<Phy::LinearVelocityY>, SetPhysics<Phy::LinearVelocityY>},
    {"phy_speed_x", GetPhysics<Phy::SpeedX>, SetPhysics<Phy::SpeedX>},
    {"phy_speed_y", GetPhysics<Phy::SpeedY>, SetPhysics<Phy::SpeedY>},
    {"phy_angular_damping", GetPhysics<Phy::AngularDamping>, SetPhysics<Phy::AngularDamping>},
    {"phy_linear_damping", GetPhysics<Phy::LinearDamping>, SetPhysics<Phy::LinearDamping>},
    {"phy_bullet", GetPhysics<Phy::Bullet>, SetPhysics<Phy::Bullet>},
    {"phy_fixed_rotation", GetPhysics<Phy::FixedRotation>, SetPhysics<Phy::FixedRotation>},
    {"phy_active", GetPhysics<Phy::Active>, SetPhysics<Phy::Active>},
    {"phy_mass", GetPhysics<Phy::Mass>, nullptr},
    {"phy_inertia", GetPhysics<Phy::Inertia>, nullptr},
    {"phy_com_x", GetPhysics<Phy::ComX>, nullptr},
    {"phy_com_y", GetPhysics<Phy::ComY>, nullptr},
    {"phy_speed", GetPhysics<Phy::Speed>, nullptr},
    {"phy_dynamic", GetPhysics<Phy::Dynamic>, nullptr},
    {"phy_kinematic", GetPhysics<Phy::Kinematic>, nullptr},
    {"phy_sleeping", GetPhysics<Phy::Sleeping>, nullptr},
    {"phy_position_xprevious", GetPhysics<Phy::PositionXPrevious>, nullptr},
    {"phy_position_yprevious", GetPhysics<Phy::PositionYPrevious>, nullptr},
    {"phy_collision_points", GetPhysics<Phy::CollisionPoints>, nullptr},
    {"phy_collision_x", GetPhysics<Phy::CollisionX>, nullptr},
    {"phy_collision_y", GetPhysics<Phy::CollisionY>, nullptr},
    {"phy_col_normal_x", GetPhysics<Phy::NormalX>, nullptr},
    {"phy_col_normal_y", GetPhysics<Phy::NormalY>, nullptr},
};

}  // namespace

// The array is static and stays owned here; the count follows its size, so adding a row needs no
// other change to it.
const InstanceVariableRoutines* InstanceVariables_Physics(int32_t* count) {
  *count = int32_t(sizeof kPhysics / sizeof kPhysics[0]);
  return kPhysics;
}
