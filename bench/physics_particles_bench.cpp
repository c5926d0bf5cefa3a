// Ten thousand particles of one group settling in a container of edges: one solver step
// per iteration after a second of warm-up (goal: a step well inside a 60 fps frame).
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include "physics/particle_solver.h"

namespace {

void BM_PhysicsParticles10k(benchmark::State& state) {
  b2World world(b2Vec2(0.0f, 10.0f));
  b2BodyDef bd;
  b2Body* ground = world.CreateBody(&bd);
  const b2Vec2 corners[4] = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};
  for (int i = 0; i < 3; ++i) {
    b2EdgeShape e;
    e.SetTwoSided(corners[i], corners[i + 1]);
    ground->CreateFixture(&e, 0.0f);
  }
  ParticleSolver solver(&world);
  solver.radius = 0.05f;
  b2PolygonShape box;
  box.SetAsBox(3.74f, 3.78f);  // 99 x 101 lattice places
  ParticleGroupDef def;
  def.shape = &box;
  def.position.Set(5.0f, 5.5f);
  solver.CreateParticleGroup(def);
  constexpr float dt = 1.0f / 60.0f;
  for (int i = 0; i < 60; ++i) solver.Step(dt);
  for (auto _ : state) solver.Step(dt);
  state.counters["particles"] = solver.Count();
  int inside = 0;
  for (const b2Vec2& p : solver.Positions()) inside += p.x > 0 && p.x < 10 && p.y < 10;
  state.counters["inside"] = inside;
}
BENCHMARK(BM_PhysicsParticles10k)->Unit(benchmark::kMillisecond);

}  // namespace
