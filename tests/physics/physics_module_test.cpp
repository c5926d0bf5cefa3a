// Every hook the physics module serves is filled once it registers.
#include <gtest/gtest.h>

#include "assets/room.h"
#include "physics/physics_module.h"
#include "run/frame_hooks.h"
#include "run/instance_variables_physics.h"
#include "run/physics_setup.h"
#include "run/runner_slots.h"
#include "vm/instance.h"

namespace {

// One hook to check. The hooks have different function types, so the address is kept untyped, and
// the name is there only to say in a failure which hook was empty.
struct PhysicsSlot {
  // Points at the hook variable itself, not at the function stored in it.
  const void* address;
  const char* name;
};

// Reads the variable as if it held a data pointer. This works only for hooks that are plain
// function pointers of the same size as void*; an entry of another kind, such as a std::function,
// would need its own check.
bool PhysicsSlotFilled(const void* address) {
  return *static_cast<void* const*>(address) != nullptr;
}

TEST(PhysicsModuleTest, RegisteringFillsEverySlotItOwns) {
  // Has to come before the loop below, which reads the hooks' present values through their
  // addresses.
  Physics_RegisterModule();
  // The list is kept by hand: a hook added to the module is checked only once it has a line here,
  // with its name spelled as in the code.
  const PhysicsSlot slots[] = {
      {&g_RoomHooks.CreatePhysicsWorld, "g_RoomHooks.CreatePhysicsWorld"},
      {&g_RoomHooks.SetPhysicsGravity, "g_RoomHooks.SetPhysicsGravity"},
      {&g_RoomHooks.CopyPhysicsWorld, "g_RoomHooks.CopyPhysicsWorld"},
      {&g_RoomHooks.DestroyPhysicsWorld, "g_RoomHooks.DestroyPhysicsWorld"},
      {&g_FrameHooks.PhysicsWorldUpdate, "g_FrameHooks.PhysicsWorldUpdate"},
      {&g_FrameHooks.DestroyPhysicsObject, "g_FrameHooks.DestroyPhysicsObject"},
      {&Instance_Hooks.destroyPhysicsObject, "Instance_Hooks.destroyPhysicsObject"},
      {&g_PhysicsWorldHooks.WorldScale, "g_PhysicsWorldHooks.WorldScale"},
      {&g_PhysicsWorldHooks.FixtureCreate, "g_PhysicsWorldHooks.FixtureCreate"},
      {&g_PhysicsWorldHooks.FixtureSetPolygonShape, "g_PhysicsWorldHooks.FixtureSetPolygonShape"},
      {&g_PhysicsWorldHooks.FixtureAddPoint, "g_PhysicsWorldHooks.FixtureAddPoint"},
      {&g_PhysicsWorldHooks.FixtureSetCircleShape, "g_PhysicsWorldHooks.FixtureSetCircleShape"},
      {&g_PhysicsWorldHooks.FixtureSetSettings, "g_PhysicsWorldHooks.FixtureSetSettings"},
      {&g_PhysicsWorldHooks.BindFixture, "g_PhysicsWorldHooks.BindFixture"},
      {&g_PhysicsWorldHooks.FixtureDelete, "g_PhysicsWorldHooks.FixtureDelete"},
      {&g_PhysicsWorldHooks.DestroyBody, "g_PhysicsWorldHooks.DestroyBody"},
      {&g_InstancePhysicsHooks.readBody, "g_InstancePhysicsHooks.readBody"},
      {&g_InstancePhysicsHooks.setRotation, "g_InstancePhysicsHooks.setRotation"},
      {&g_InstancePhysicsHooks.setPosition, "g_InstancePhysicsHooks.setPosition"},
      {&g_InstancePhysicsHooks.setAngularVelocity, "g_InstancePhysicsHooks.setAngularVelocity"},
      {&g_InstancePhysicsHooks.setLinearVelocity, "g_InstancePhysicsHooks.setLinearVelocity"},
      {&g_InstancePhysicsHooks.setLinearDamping, "g_InstancePhysicsHooks.setLinearDamping"},
      {&g_InstancePhysicsHooks.setAngularDamping, "g_InstancePhysicsHooks.setAngularDamping"},
      {&g_InstancePhysicsHooks.setBullet, "g_InstancePhysicsHooks.setBullet"},
      {&g_InstancePhysicsHooks.setFixedRotation, "g_InstancePhysicsHooks.setFixedRotation"},
      {&g_InstancePhysicsHooks.setActive, "g_InstancePhysicsHooks.setActive"},
      {&g_InstancePhysicsHooks.collisionPointCount, "g_InstancePhysicsHooks.collisionPointCount"},
      {&g_InstancePhysicsHooks.collisionPoint, "g_InstancePhysicsHooks.collisionPoint"},
      {&g_InstancePhysicsHooks.collisionNormal, "g_InstancePhysicsHooks.collisionNormal"},
      {&g_RunnerSlots.Physics_InstallAssertHandler, "g_RunnerSlots.Physics_InstallAssertHandler"},
      {&g_KVLRegistrars.Physics, "g_KVLRegistrars.Physics"},
  };
  // EXPECT rather than ASSERT, so a single run names every empty hook and does not stop at the
  // first. Filled means not null; which function sits there is not compared.
  for (const PhysicsSlot& s : slots) EXPECT_TRUE(PhysicsSlotFilled(s.address)) << s.name;
}

}  // namespace
