// A fixture game for the physics tests that run the whole runner: objects and one room
// from the writer's specs, with the physics module registered and up to eight event
// bodies the test sets as lambdas.
//
//   PhysicsGame game;
//   game.objects = {{.name = "obj_box", .sprite = 0, .physics = true, ...}};
//   game.room.physics = true;
//   game.events[0] = [](CInstance* self, CInstance* other) { ... };  // code entry 0
//   ASSERT_TRUE(game.Start());
//   game.Tick(10);
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "assets/room.h"
#include "assets/room_table.h"
#include "gamedata/asset_chunks.h"
#include "gamedata/game_data_writer.h"
#include "physics/physics_module.h"
#include "physics/physics_world.h"
#include "run/pass_hooks.h"
#include "support/runner_harness.h"
#include "support/test_support.h"
#include "vm/instance.h"

namespace kvphysicstest {

constexpr int kPhysicsGameEvents = 8;

inline std::function<void(CInstance*, CInstance*)> g_PhysicsGameEvents[kPhysicsGameEvents];

template <int N>
RValue& PhysicsGameEvent(CInstance* self, CInstance* other, RValue& result, int, RValue**) {
  if (g_PhysicsGameEvents[N]) g_PhysicsGameEvents[N](self, other);
  return result;
}

inline const char* const kPhysicsGameCodeNames[kPhysicsGameEvents] = {
    "phys_event_0", "phys_event_1", "phys_event_2", "phys_event_3",
    "phys_event_4", "phys_event_5", "phys_event_6", "phys_event_7"};

class PhysicsGame {
 public:
  PhysicsGame() {
    functions_[0] = {kPhysicsGameCodeNames[0], PhysicsGameEvent<0>, nullptr};
    functions_[1] = {kPhysicsGameCodeNames[1], PhysicsGameEvent<1>, nullptr};
    functions_[2] = {kPhysicsGameCodeNames[2], PhysicsGameEvent<2>, nullptr};
    functions_[3] = {kPhysicsGameCodeNames[3], PhysicsGameEvent<3>, nullptr};
    functions_[4] = {kPhysicsGameCodeNames[4], PhysicsGameEvent<4>, nullptr};
    functions_[5] = {kPhysicsGameCodeNames[5], PhysicsGameEvent<5>, nullptr};
    functions_[6] = {kPhysicsGameCodeNames[6], PhysicsGameEvent<6>, nullptr};
    functions_[7] = {kPhysicsGameCodeNames[7], PhysicsGameEvent<7>, nullptr};
    for (auto& e : g_PhysicsGameEvents) e = nullptr;
    room.name = "rm_physics";
    room.speed = 60;
    room.physics = true;
  }
  ~PhysicsGame() {
    if (harness_) harness_->Finish();
    g_PassHooks.SpriteExists = savedSpriteExists_;
    for (auto& e : g_PhysicsGameEvents) e = nullptr;
  }
  PhysicsGame(const PhysicsGame&) = delete;
  PhysicsGame& operator=(const PhysicsGame&) = delete;

  bool Start() {
    gamedata::GameDataWriter w;
    gamedata::HeaderSpec header;
    header.gameName = "fixture_physics";
    header.gameSpeed = float(gameSpeed);
    header.roomOrder = {0};
    w.SetHeader(header);
    for (const char* name : kPhysicsGameCodeNames) w.AddCodeEntry({.name = name});
    gamedata::WriteOptions(w, gamedata::OptionsSpec{});
    gamedata::WriteObjects(w, objects);
    gamedata::WriteRooms(w, {room});
    if (!paths.empty()) gamedata::WritePaths(w, paths);
    const std::vector<uint8_t> bytes = w.Build();
    const std::string path = dir_.File("physics.win");
    kvtest::WriteFile(path, std::string(bytes.begin(), bytes.end()));
    Physics_RegisterModule();
    // Bodies are made only for instances that show a sprite; the tests draw none.
    savedSpriteExists_ = g_PassHooks.SpriteExists;
    g_PassHooks.SpriteExists = [](int32_t sprite) { return sprite >= 0; };
    harness_ = std::make_unique<kvtest::RunnerHarness>(functions_, kPhysicsGameEvents);
    return harness_->Start(path);
  }
  int Tick(int n) { return harness_->Tick(n); }
  CPhysicsWorld* World() const { return Physics_RoomWorld(); }
  // The room's instances of an object, in list order.
  std::vector<CInstance*> Of(int32_t object) const {
    std::vector<CInstance*> out;
    for (CInstance* i = g_RunRoom ? g_RunRoom->active.first : nullptr; i; i = i->roomNext)
      if (i->object_index == object) out.push_back(i);
    return out;
  }

  std::vector<gamedata::ObjectSpec> objects;
  gamedata::RoomSpec room;
  std::vector<gamedata::PathSpec> paths;
  int gameSpeed = 60;

 private:
  kvtest::TempDir dir_;
  CompiledFunctionEntry functions_[kPhysicsGameEvents];
  std::unique_ptr<kvtest::RunnerHarness> harness_;
  bool (*savedSpriteExists_)(int32_t) = nullptr;
};

// A physics object: a box of half size h pixels (points clockwise on screen).
inline gamedata::ObjectSpec PhysicsBoxObject(const std::string& name, float h, float density) {
  gamedata::ObjectSpec o;
  o.name = name;
  o.sprite = 0;
  o.physics = true;
  o.shape = 1;
  o.density = density;
  o.linearDamping = 0;
  o.angularDamping = 0;
  o.points = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
  return o;
}

}  // namespace kvphysicstest
