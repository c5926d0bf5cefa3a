// The rigid body of an instance in a room with a physics world.
#include "run/physics_setup.h"

#include <cmath>

#include "assets/object.h"
#include "assets/room.h"
#include "core/console.h"
#include "core/hook.h"
#include "run/pass_hooks.h"
#include "vm/instance.h"
#include "vm/runtime_error.h"

// Builds a fixture from an object's physics data, scaled to the instance, and binds it to the
// room's physics world through registered hooks. Creation checks its preconditions, makes a
// fixture definition, gives it a circle or polygon shape and its settings, then hands it to
// BindFixture. Recreation destroys the old body first and then takes the same path.
PhysicsWorldHooks g_PhysicsWorldHooks;

namespace {

// Deletes the fixture definition however the construction ends.
class FixtureScope {
 public:
  explicit FixtureScope(void* fixture) : fixture_(fixture) {}
  ~FixtureScope() {
    if (fixture_ && g_PhysicsWorldHooks.FixtureDelete) g_PhysicsWorldHooks.FixtureDelete(fixture_);
  }
  // A copy would delete the same fixture a second time.
  FixtureScope(const FixtureScope&) = delete;
  FixtureScope& operator=(const FixtureScope&) = delete;

 private:
  void* fixture_;
};

}  // namespace

void Instance_CreatePhysicsObject(CInstance* inst, CRoom* room) {
  const PhysicsWorldHooks& w = g_PhysicsWorldHooks;
  CObject* obj = inst->object;
  if (!obj || !obj->Physics().enabled || !room || !room->physicsWorld) return;
  if (!g_PassHooks.SpriteExists || !g_PassHooks.SpriteExists(inst->sprite_index)) return;
  if (!w.FixtureCreate || !w.BindFixture) return;
  const ObjectPhysics& physics = obj->Physics();
  const std::vector<ObjectPhysicsPoint>& points = physics.points;
  // Checked before the fixture is made, so there is nothing to release on this path.
  if (points.empty()) {
    DebugConsole->Output("Physics data with no vertices found, ignoring\n");
    return;
  }
  void* world = room->physicsWorld;
  const float scale = Ask(w.WorldScale, room->physicsScale, world);
  const float sx = inst->image_xscale, sy = inst->image_yscale;
  // Only circles set these. Polygon points already carry their position.
  float offsetX = 0, offsetY = 0;
  void* fixture = w.FixtureCreate();
  // Must stand before the error checks below, so the fixture is deleted when one of them throws.
  // It is also deleted after a successful bind, so the definition lives only until this function
  // returns.
  FixtureScope scope(fixture);
  if (physics.shape == 0) {
    // A circle is stored as two points: the centre, then the radius in the second point's x.
    if (points.size() < 2) VM_ThrowError("Corrupt shape data for %s\n", obj->name.c_str());
    if (std::fabs(sx - sy) > 0.0001f)
      VM_ThrowError(
          "Image scale for physics object using circle collision should not vary across axes: "
          "%s\n",
          obj->name.c_str());
    // The radius is scaled to metres, the offset stays in pixels. With radius 32, world scale 0.1
    // and image scale 2 the radius is 6.4, and a centre at x = 5 gives an offset of -10.
    Call(w.FixtureSetCircleShape, fixture, points[1].x * scale * sx);
    offsetX = -points[0].x * sx;
    offsetY = -points[0].y * sx;
  } else {
    Call(w.FixtureSetPolygonShape, fixture);
    // A mirrored instance takes its points in reverse so the winding stays the same.
    const bool mirrored = sx * sy < 0;
    const size_t n = points.size();
    for (size_t k = 0; k < n && w.FixtureAddPoint; ++k) {
      const ObjectPhysicsPoint& p = points[mirrored ? n - 1 - k : k];
      w.FixtureAddPoint(fixture, p.x * scale * sx, p.y * scale * sy);
    }
  }
  if (w.FixtureSetSettings) {
    PhysicsFixtureSettings s{physics.density,        physics.restitution, physics.friction,
                             physics.group,          physics.sensor,      physics.linearDamping,
                             physics.angularDamping, physics.awake,       physics.kinematic};
    w.FixtureSetSettings(fixture, s);
  }
  w.BindFixture(world, fixture, inst, offsetX, offsetY);
}

void Instance_RecreatePhysicsObject(CInstance* inst, CRoom* room) {
  if (inst->physicsObject) {
    if (room && room->physicsWorld && g_PhysicsWorldHooks.DestroyBody)
      g_PhysicsWorldHooks.DestroyBody(room->physicsWorld, inst->physicsObject);
    // Must be cleared before the body is built again, since BindFixture makes a body only for an
    // instance that has none.
    inst->physicsObject = nullptr;
  }
  if (inst->object && inst->object->Physics().enabled) Instance_CreatePhysicsObject(inst, room);
}
