// The particle solver against the rigid-body library's bodies: settling in a container,
// resting on a box, momentum passed to a dynamic body, rigid groups, the maximum count and
// repeatable runs.
#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "physics/particle_solver.h"

namespace {

// Bodies and particles advance by the same time step, so 60 frames make one second.
constexpr float kPhysicsParticleDt = 1.0f / 60.0f;

// A static container of edges: floor at y = 10, walls at x = 3 and x = 7 (metres).
void PhysicsParticleContainer(b2World* world) {
  b2BodyDef bd;
  b2Body* ground = world->CreateBody(&bd);
  // Down the left wall, along the floor and up the right wall. Four corners give three edges, and
  // the top stays open; y grows downwards, as gravity is positive in these tests.
  const b2Vec2 corners[4] = {{3, 0}, {3, 10}, {7, 10}, {7, 0}};
  for (int i = 0; i < 3; ++i) {
    b2EdgeShape e;
    // Two-sided edges collide from either side, so the order of the corners does not decide which
    // side is solid.
    e.SetTwoSided(corners[i], corners[i + 1]);
    ground->CreateFixture(&e, 0.0f);
  }
}

// Moves the bodies first and the particles second in each frame. The order is part of the result,
// so tests that compare runs should all step through here.
void PhysicsParticleStep(b2World* world, ParticleSolver* solver, int frames) {
  for (int i = 0; i < frames; ++i) {
    world->Step(kPhysicsParticleDt, 8, 3);
    solver->Step(kPhysicsParticleDt);
  }
}

// Makes a group from a box of half width hw and half height hh. The shape is a local, so the
// solver must be done with it when CreateParticleGroup returns. The solver's radius has to be set
// before the call, as the spacing of the particles follows from it.
ParticleGroup* PhysicsParticleBox(ParticleSolver* solver, float x, float y, float hw, float hh,
                                  uint32_t groupFlags = 0, float angle = 0.0f) {
  b2PolygonShape box;
  box.SetAsBox(hw, hh);
  ParticleGroupDef def;
  def.shape = &box;
  def.position.Set(x, y);
  def.angle = angle;
  def.groupFlags = groupFlags;
  return solver->CreateParticleGroup(def);
}

// Gives the greatest speed, or 0 when there are no particles.
float PhysicsParticleMaxSpeed(const ParticleSolver& s) {
  float m = 0.0f;
  for (const b2Vec2& v : s.Velocities()) m = std::max(m, v.Length());
  return m;
}

TEST(PhysicsParticleSolverTest, ABoxGroupSettlesInsideAContainer) {
  b2World world(b2Vec2(0.0f, 10.0f));
  PhysicsParticleContainer(&world);
  ParticleSolver solver(&world);
  solver.radius = 0.1f;
  // 15 x 13 places of the 0.15-metre lattice.
  ParticleGroup* g = PhysicsParticleBox(&solver, 5.0f, 4.0f, 1.06f, 0.91f);
  // Places lie at multiples of 0.15 from the group's centre: 7 * 0.15 = 1.05 fits in 1.06 and 6 *
  // 0.15 = 0.9 in 0.91, which makes 15 by 13. The extra 0.01 keeps the outermost places clear of
  // rounding.
  ASSERT_EQ(g->count, 195);
  // Ten seconds, enough for the group to fall, spread and come to rest.
  PhysicsParticleStep(&world, &solver, 600);
  EXPECT_LT(PhysicsParticleMaxSpeed(solver), 0.05f);
  for (const b2Vec2& p : solver.Positions()) {
    EXPECT_GT(p.x, 3.0f);
    EXPECT_LT(p.x, 7.0f);
    EXPECT_LT(p.y, 10.0f);
  }
  // Spread into a pool on the floor rather than kept in the shape it was made in.
  float top = 10.0f;
  // The smallest y is the highest particle, so the pool must be less than two metres deep.
  for (const b2Vec2& p : solver.Positions()) top = std::min(top, p.y);
  EXPECT_GT(top, 8.0f);
}

TEST(PhysicsParticleSolverTest, OneParticleRestsOnAStaticBox) {
  b2World world(b2Vec2(0.0f, 10.0f));
  b2BodyDef bd;
  bd.position.Set(0.0f, 6.0f);
  b2PolygonShape box;
  box.SetAsBox(2.0f, 1.0f);  // top at y = 5
  world.CreateBody(&bd)->CreateFixture(&box, 0.0f);
  ParticleSolver solver(&world);
  solver.radius = 0.1f;
  ParticleDef def;
  def.position.Set(0.3f, 2.0f);
  ASSERT_EQ(solver.CreateParticle(def), 0);
  PhysicsParticleStep(&world, &solver, 240);
  // With y down, a positive gap means the particle is above the box. It may hover by up to one
  // diameter, 0.2, but must not sink in.
  const float gap = 5.0f - solver.Positions()[0].y;
  EXPECT_GE(gap, 0.0f);
  EXPECT_LE(gap, 2.0f * solver.radius);
  EXPECT_LT(solver.Velocities()[0].Length(), 0.05f);
}

TEST(PhysicsParticleSolverTest, ParticlesGiveADynamicBodyTheMomentumTheyLose) {
  // Without gravity, contact is the only thing that can change either side's momentum.
  b2World world(b2Vec2(0.0f, 0.0f));
  b2BodyDef bd;
  bd.type = b2_dynamicBody;
  bd.position.Set(6.0f, 5.0f);
  b2Body* body = world.CreateBody(&bd);
  b2PolygonShape box;
  box.SetAsBox(1.0f, 1.0f);
  body->CreateFixture(&box, 1.0f);
  ParticleSolver solver(&world);
  solver.radius = 0.1f;
  b2PolygonShape blob;
  blob.SetAsBox(0.5f, 0.5f);
  ParticleGroupDef def;
  def.shape = &blob;
  def.position.Set(3.0f, 5.0f);
  // The blob's front is at x 3.5 and the body's side at 5, so at 4 metres a second they meet after
  // about 23 of the 90 frames.
  def.linearVelocity.Set(4.0f, 0.0f);
  solver.CreateParticleGroup(def);
  auto particleMomentum = [&solver] {
    b2Vec2 sum(0.0f, 0.0f);
    for (const b2Vec2& v : solver.Velocities()) sum += solver.ParticleMass() * v;
    return sum;
  };
  const b2Vec2 p0 = particleMomentum();
  const b2Vec2 b0 = body->GetMass() * body->GetLinearVelocity();
  PhysicsParticleStep(&world, &solver, 90);
  const b2Vec2 lost = p0 - particleMomentum();
  const b2Vec2 gained = body->GetMass() * body->GetLinearVelocity() - b0;
  // Without this check a miss would pass too, since nothing lost and nothing gained are equal.
  ASSERT_GT(lost.x, 0.1f * p0.x);  // they did hit it
  EXPECT_NEAR(gained.x, lost.x, 0.05f * lost.x);
  // Hardly any momentum is exchanged in y, so the tolerance is taken from the loss in x; one based
  // on lost.y would be close to zero.
  EXPECT_NEAR(gained.y, lost.y, 0.05f * std::fabs(lost.x));
}

TEST(PhysicsParticleSolverTest, ARigidGroupKeepsItsShapeWhileFalling) {
  b2World world(b2Vec2(0.0f, 10.0f));
  ParticleSolver solver(&world);
  solver.radius = 0.1f;
  b2PolygonShape box;
  box.SetAsBox(0.4f, 0.2f);
  ParticleGroupDef def;
  def.shape = &box;
  def.position.Set(2.0f, 1.0f);
  def.angle = 0.5f;
  // At 1.5 radians a second for one second, the angle goes from 0.5 to 2.0.
  def.angularVelocity = 1.5f;
  def.groupFlags = kParticleGroupRigid;
  ParticleGroup* g = solver.CreateParticleGroup(def);
  ASSERT_GT(g->count, 4);
  // A copy, because the solver's buffer changes with the steps; after, below, may be a reference
  // since no step follows it.
  const std::vector<b2Vec2> before = solver.Positions();
  const b2Vec2 centre0 = solver.GroupCentre(g);
  PhysicsParticleStep(&world, &solver, 60);
  const std::vector<b2Vec2>& after = solver.Positions();
  for (size_t i = 0; i < before.size(); ++i)
    for (size_t j = i + 1; j < before.size(); ++j)
      ASSERT_NEAR(b2Distance(after[i], after[j]), b2Distance(before[i], before[j]), 1e-4f)
          << i << " " << j;
  EXPECT_NEAR(g->angle, 0.5f + 1.5f, 1e-3f);
  EXPECT_NEAR(solver.GroupAngularVelocity(g), 1.5f, 1e-3f);
  const b2Vec2 centre = solver.GroupCentre(g);
  EXPECT_NEAR(centre.x, centre0.x, 1e-3f);
  // Free fall for one second is 0.5 * 10 * 1 = 5 metres. Stepping at 1/60 with the velocity
  // updated first would give 5.083, which the tolerance of 0.1 allows for.
  EXPECT_NEAR(centre.y - centre0.y, 0.5f * 10.0f * 1.0f, 0.1f);
  // The frame follows: every particle sits at its place in the moved frame.
  const b2Transform xf(g->position, b2Rot(g->angle));
  const b2Transform xf0(def.position, b2Rot(def.angle));
  for (size_t i = 0; i < before.size(); ++i) {
    // Takes the old position back into the group's first frame; placed in the moved frame, it must
    // meet the new position.
    const b2Vec2 local = b2MulT(xf0, before[i]);
    EXPECT_NEAR(b2Distance(b2Mul(xf, local), after[i]), 0.0f, 1e-4f);
  }
}

TEST(PhysicsParticleSolverTest, ARigidGroupLandsOnTheFloorWhole) {
  b2World world(b2Vec2(0.0f, 10.0f));
  PhysicsParticleContainer(&world);
  ParticleSolver solver(&world);
  solver.radius = 0.1f;
  // Tilted by 0.2, so a corner lands first and the contact tries to turn the group.
  ParticleGroup* g = PhysicsParticleBox(&solver, 5.0f, 6.0f, 0.6f, 0.3f, kParticleGroupRigid, 0.2f);
  const std::vector<b2Vec2> before = solver.Positions();
  PhysicsParticleStep(&world, &solver, 300);
  // Half a radius is 0.05, so no particle may come lower than y 9.95.
  for (const b2Vec2& p : solver.Positions()) EXPECT_LT(p.y, 10.0f - 0.5f * solver.radius);
  EXPECT_LT(solver.GroupVelocity(g).Length(), 0.1f);
  const std::vector<b2Vec2>& after = solver.Positions();
  // Measures only the distances to particle 0, not every pair as the falling test does.
  for (size_t i = 1; i < before.size(); ++i)
    EXPECT_NEAR(b2Distance(after[i], after[0]), b2Distance(before[i], before[0]), 1e-4f);
}

TEST(PhysicsParticleSolverTest, WallsHoldStillAndViscousParticlesShareTheirVelocity) {
  b2World world(b2Vec2(0.0f, 10.0f));
  ParticleSolver solver(&world);
  solver.radius = 0.1f;
  // A floor of wall particles with one water particle dropped on it.
  for (int i = 0; i < 21; ++i) {
    ParticleDef wall;
    wall.flags = kParticleWall;
    // The row runs from x 4.0 to 6.0 and is made first, so its particles have the indexes 0 to 20.
    wall.position.Set(4.0f + 0.1f * float(i), 5.0f);
    solver.CreateParticle(wall);
  }
  ParticleDef drop;
  // Dropped straight above the middle wall particle, the one at x 5.0.
  drop.position.Set(5.0f, 3.0f);
  const int32_t d = solver.CreateParticle(drop);
  PhysicsParticleStep(&world, &solver, 240);
  for (int i = 0; i < 21; ++i) {
    // Compared exactly, with the same expression that placed the particle: a wall must not move by
    // even a rounding error.
    EXPECT_EQ(solver.Positions()[size_t(i)].x, 4.0f + 0.1f * float(i));
    EXPECT_EQ(solver.Positions()[size_t(i)].y, 5.0f);
  }
  EXPECT_GT(solver.Positions()[size_t(d)].y, 4.7f);
  EXPECT_LT(solver.Positions()[size_t(d)].y, 5.0f);
  // Two touching viscous particles moving apart sideways end nearer one velocity than two
  // plain ones do.
  auto spread = [](uint32_t flags) {
    // A solver without a world runs on particles alone.
    ParticleSolver s(nullptr);
    s.radius = 0.1f;
    ParticleDef a;
    a.flags = flags;
    a.position.Set(0.0f, 0.0f);
    a.velocity.Set(0.0f, 1.0f);
    ParticleDef b = a;
    // At 0.15 apart the two are nearer than one diameter, 0.2, so they touch. Their velocities
    // start out 2 metres a second apart.
    b.position.Set(0.15f, 0.0f);
    b.velocity.Set(0.0f, -1.0f);
    s.CreateParticle(a);
    s.CreateParticle(b);
    s.Step(kPhysicsParticleDt);
    return (s.Velocities()[0] - s.Velocities()[1]).Length();
  };
  EXPECT_LT(spread(kParticleViscous), spread(kParticleWater) - 0.1f);
}

TEST(PhysicsParticleSolverTest, ASolidGroupPushesOtherParticlesOut) {
  // A lone particle inside a small group leaves faster when the group is solid.
  auto escape = [](uint32_t groupFlags) {
    ParticleSolver s(nullptr);
    s.radius = 0.1f;
    PhysicsParticleBox(&s, 0.0f, 0.0f, 0.2f, 0.2f, groupFlags);
    ParticleDef lone;
    // To the right of the group's centre, so being pushed out shows as a larger x.
    lone.position.Set(0.24f, 0.05f);
    const int32_t i = s.CreateParticle(lone);
    for (int k = 0; k < 5; ++k) s.Step(kPhysicsParticleDt);
    return s.Positions()[size_t(i)].x;
  };
  EXPECT_GT(escape(kParticleGroupSolid), escape(0) + 0.01f);
}

TEST(PhysicsParticleSolverTest, TheMaximumCountRefusesMore) {
  ParticleSolver solver(nullptr);
  // Two fit, and the third is refused with -1 and uses up no index.
  solver.maxCount = 2;
  ParticleDef def;
  EXPECT_EQ(solver.CreateParticle(def), 0);
  EXPECT_EQ(solver.CreateParticle(def), 1);
  EXPECT_EQ(solver.CreateParticle(def), -1);
  // Zero means no limit, so the next particle is accepted and gets index 2.
  solver.maxCount = 0;
  EXPECT_EQ(solver.CreateParticle(def), 2);
}

TEST(PhysicsParticleSolverTest, TwoLikeRunsGiveTheSameBuffers) {
  auto run = [] {
    auto world = std::make_unique<b2World>(b2Vec2(0.0f, 10.0f));
    PhysicsParticleContainer(world.get());
    // Declared after the world and so destroyed before it, as the solver holds a pointer to that
    // world.
    auto solver = std::make_unique<ParticleSolver>(world.get());
    solver->radius = 0.1f;
    PhysicsParticleBox(solver.get(), 4.0f, 5.0f, 1.0f, 1.0f);
    PhysicsParticleBox(solver.get(), 6.5f, 3.0f, 0.5f, 0.5f, kParticleGroupRigid, 0.3f);
    PhysicsParticleStep(world.get(), solver.get(), 120);
    std::vector<b2Vec2> out = solver->Positions();
    out.insert(out.end(), solver->Velocities().begin(), solver->Velocities().end());
    return out;
  };
  const std::vector<b2Vec2> a = run(), b = run();
  ASSERT_EQ(a.size(), b.size());
  // Compares the bytes, which is stricter than comparing the values: even 0.0 and -0.0 would count
  // as different.
  EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(b2Vec2)), 0);
}

TEST(PhysicsParticleSolverTest, DestroyingKeepsGroupRangesContiguous) {
  ParticleSolver solver(nullptr);
  solver.radius = 0.1f;
  ParticleGroup* a = PhysicsParticleBox(&solver, 0.0f, 0.0f, 0.3f, 0.3f);
  ParticleDef single;
  // The mark 9 identifies the particle that belongs to no group, wherever the later removals move
  // it.
  single.userData = 9;
  solver.CreateParticle(single);
  ParticleGroup* b = PhysicsParticleBox(&solver, 3.0f, 0.0f, 0.3f, 0.3f);
  // Saved now, because the groups' own counts change with each removal.
  const int32_t na = a->count, nb = b->count;
  // Index 1 lies in the first group, so everything behind it moves down by one.
  solver.DestroyParticle(1);
  b2CircleShape c;
  c.m_radius = 0.2f;
  // A circle of radius 0.2 around (3, 0), the second group's centre, so only that group loses
  // particles.
  const int32_t gone = solver.DestroyParticlesInShape(c, b2Transform(b2Vec2(3, 0), b2Rot(0)));
  EXPECT_GT(gone, 0);
  EXPECT_EQ(a->first, 0);
  EXPECT_EQ(a->count, na - 1);
  EXPECT_EQ(solver.UserData()[size_t(a->count)], 9);
  EXPECT_EQ(b->first, a->count + 1);
  EXPECT_EQ(b->count, nb - gone);
  for (int32_t i = 0; i < solver.Count(); ++i) {
    // Groups holds one entry for each particle: its group, or null for the single one.
    const ParticleGroup* g = solver.Groups()[size_t(i)];
    if (g) {
      EXPECT_TRUE(i >= g->first && i < g->first + g->count) << i;
    }
  }
  // Joining makes one range of both, b's particles after a's.
  solver.JoinParticleGroups(b, a);
  // The joined range belongs to b, and a is not read again. With a's particles moved behind b's,
  // the single particle comes to index 0 and b starts at 1.
  EXPECT_EQ(solver.GroupCount(), 1);
  EXPECT_EQ(b->count, na - 1 + nb - gone);
  EXPECT_EQ(solver.UserData()[0], 9);
  EXPECT_EQ(b->first, 1);
}

}  // namespace
