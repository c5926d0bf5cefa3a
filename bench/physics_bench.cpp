// A pile of 1,000 dynamic boxes falling into a walled room, stepped one frame per
// iteration: our world (instances synchronised, contacts recorded) against a bare library
// world stepped alike, and ours again with collision events running.
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <memory>

#include "physics/physics_game.h"
#include "physics/physics_object.h"

namespace {

// Builds one pile twice, through PhysicsGame and straight on a b2World, so that the timings differ
// by what our layer adds to the solver. Sizes here are in pixels, and the bare world multiplies
// them by 0.1 for metres, so a change to the room must be made in both builders. Every run steps
// the same fixed number of frames, because the boxes fall and then settle, and another count would
// time another mix of contacts.
constexpr int kPileColumns = 40, kPileRows = 25;
constexpr float kPileHalf = 8, kPileSpacing = 18;
constexpr int kPileFrames = 600;

// Boxes are 16 wide at a spacing of 18, so neighbours start 2 pixels apart. The last column is
// centred at 40 + 39 * 18 = 742, short of the right wall's face at 790.
float PileX(int column) {
  return 40 + column * kPileSpacing;
}
float PileY(int row) {
  return 40 + row * kPileSpacing;
}

// The boxes still inside the room at the end: the pile held.
double PileInRoom(const b2World* world) {
  int n = 0;
  // In the bare world 59.0 is the floor's centre line, pixel 590. A box resting on the floor's top
  // at 58 has its centre near 57.2 and counts, while one that sank through does not.
  for (const b2Body* b = world->GetBodyList(); b; b = b->GetNext())
    n += b->GetType() == b2_dynamicBody && b->GetPosition().y < 59.0f;
  return n;
}

// Objects: 0 the box, 1 the floor, 2 the walls; one instance per box.
std::unique_ptr<kvphysicstest::PhysicsGame> PileGame(bool events) {
  using kvphysicstest::PhysicsBoxObject;
  auto game = std::make_unique<kvphysicstest::PhysicsGame>();
  gamedata::ObjectSpec box = PhysicsBoxObject("obj_box", kPileHalf, 1.0f);
  gamedata::ObjectSpec floor = PhysicsBoxObject("obj_floor", kPileHalf, 0);
  floor.points = {{-400, -10}, {400, -10}, {400, 10}, {-400, 10}};
  gamedata::ObjectSpec wall = PhysicsBoxObject("obj_wall", kPileHalf, 0);
  wall.points = {{-10, -300}, {10, -300}, {10, 300}, {-10, 300}};
  if (events) {
    box.events = {{.type = 4, .sub = 0, .code = 0},
                  {.type = 4, .sub = 1, .code = 0},
                  {.type = 4, .sub = 2, .code = 0}};
    // All three events carry code 0, the slot this handler fills. It only keeps `other` alive for
    // the optimiser, so the added time is that of dispatching events.
    kvphysicstest::g_PhysicsGameEvents[0] = [](CInstance*, CInstance* other) {
      benchmark::DoNotOptimize(other);
    };
  }
  game->objects = {box, floor, wall};
  game->room.width = 800;
  game->room.height = 600;
  // Ids run on in push order: the floor takes 100001, the walls the next two, and the boxes 100004
  // to 101003.
  int32_t id = 100001;
  game->room.instances.push_back({.x = 400, .y = 590, .object = 1, .id = id++});
  game->room.instances.push_back({.x = 0, .y = 300, .object = 2, .id = id++});
  game->room.instances.push_back({.x = 800, .y = 300, .object = 2, .id = id++});
  for (int r = 0; r < kPileRows; ++r)
    for (int c = 0; c < kPileColumns; ++c)
      game->room.instances.push_back(
          {.x = int32_t(PileX(c)), .y = int32_t(PileY(r)), .object = 0, .id = id++});
  return game;
}

void RunOurs(benchmark::State& state, bool events) {
  std::unique_ptr<kvphysicstest::PhysicsGame> game = PileGame(events);
  if (!game->Start()) {
    state.SkipWithError("the pile game did not start");
    return;
  }
  CPhysicsWorld* w = game->World();
  if (!events) {
    // Without collision events nothing would collide: every fixture meets every other.
    for (b2Body* b = w->world->GetBodyList(); b; b = b->GetNext())
      for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) {
        Physics_FixtureFilter(f)->category = 1;
        Physics_FixtureFilter(f)->mask = ~0u;
        // Box2D does not look at a changed filter by itself. Refilter flags the fixture's contacts
        // and lets new pairs be found.
        f->Refilter();
      }
  }
  for (auto _ : state) PhysicsWorldUpdate(w, 60, false);
  state.counters["inRoom"] = PileInRoom(w->world);
}

void BM_PhysicsPile_Ours(benchmark::State& state) {
  RunOurs(state, false);
}

void BM_PhysicsPile_Events(benchmark::State& state) {
  RunOurs(state, true);
}

// Takes the centre and half extents in pixels. A b2BodyDef is static unless told otherwise, so
// density 0 is enough. The floor (400, 590, 400, 10) becomes a body at (40, 59) whose top lies at
// 58.
b2Body* PileStatic(b2World* world, float x, float y, float hx, float hy) {
  b2BodyDef bd;
  bd.position.Set(x * 0.1f, y * 0.1f);
  b2Body* b = world->CreateBody(&bd);
  b2PolygonShape shape;
  shape.SetAsBox(hx * 0.1f, hy * 0.1f);
  shape.m_radius = 0.01f;
  b->CreateFixture(&shape, 0);
  return b;
}

void BM_PhysicsPile_Box2D(benchmark::State& state) {
  b2World world(b2Vec2(0, 10));
  PileStatic(&world, 400, 590, 400, 10);
  PileStatic(&world, 0, 300, 10, 300);
  PileStatic(&world, 800, 300, 10, 300);
  b2PolygonShape box;
  box.SetAsBox(kPileHalf * 0.1f, kPileHalf * 0.1f);
  box.m_radius = 0.01f;
  for (int r = 0; r < kPileRows; ++r)
    for (int c = 0; c < kPileColumns; ++c) {
      b2BodyDef bd;
      bd.type = b2_dynamicBody;
      bd.position.Set(PileX(c) * 0.1f, PileY(r) * 0.1f);
      b2FixtureDef fd;
      // CreateFixture clones the shape, so one local box can serve all the bodies.
      fd.shape = &box;
      fd.density = 1;
      fd.restitution = 0.1f;
      world.CreateBody(&bd)->CreateFixture(&fd);
    }
  for (auto _ : state) {
    world.Step(1.0f / 60, 10, 10);
    world.ClearForces();
  }
  state.counters["inRoom"] = PileInRoom(&world);
}

BENCHMARK(BM_PhysicsPile_Box2D)->Iterations(kPileFrames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhysicsPile_Ours)->Iterations(kPileFrames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhysicsPile_Events)->Iterations(kPileFrames)->Unit(benchmark::kMillisecond);

}  // namespace
