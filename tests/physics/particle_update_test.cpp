// Particles over their life: creation from a type (draw by draw), ageing and spawning,
// motion, colour and alpha, emitter bursts and streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "physics/particle_fixture.h"
#include "sprite/graphics_builtins.h"
#include "vm/runtime_error.h"

namespace {

using ParticleSystemsUpdate = kvtest::ParticleWorldTest;

// Each step is a whole ParticleSystem_Update, so deaths, spawns and emitter streams happen between
// the steps as they do from frame to frame. With n at 0 or below no update is made.
void ParticleUpdateTimes(int32_t system, int n) {
  for (int k = 0; k < n; ++k) ParticleSystem_Update(system);
}

// The expected values come from replaying the generator by hand: seed 7, take the seven draws,
// seed 7 again and let the creation take its own. The order is speed, direction, angle, life,
// size, first image, wiggle seed. An added, dropped or swapped draw shifts the ones behind it, so
// the test guards the order as well as the ranges.
TEST_F(ParticleSystemsUpdate, ANewParticleTakesTheGeneratorsDrawsInOrder) {
  const int32_t t = ParticleType_Create();
  ParticleType* p = ParticleType_Get(t);
  p->speedMin = 1, p->speedMax = 3;
  p->dirMin = 0, p->dirMax = 360;
  p->angMin = 10, p->angMax = 20;
  p->lifeMin = 30, p->lifeMax = 40;
  p->sizeMin = 0.5f, p->sizeMax = 1.5f;
  p->randomImage = true;
  p->alpha1 = 0.25f;
  Random_SetSeed(7);
  // Worked out in double as minimum plus draw times width, and narrowed to float at the end. For
  // speeds 1 to 3 a draw of 0.25 gives 1 + 0.25 * 2 = 1.5.
  const float speed = float(1.0 + Random_Real(1) * 2.0);
  const float direction = float(Random_Real(1) * 360.0);
  const float angle = float(10.0 + Random_Real(1) * 10.0);
  // The life is cut to a whole number, not rounded: a draw of 0.57 gives 35.7 and so a life of 35.
  const int32_t life = int32_t(30.0 + Random_Real(1) * 10.0);
  const float size = float(0.5 + Random_Real(1) * 1.0);
  const int32_t image = int32_t(Random_Index(10000));
  const int32_t seed = int32_t(Random_Index(100000));
  // Nothing between this seed and the creation may take a draw, or the first value compared would
  // already be the second of the sequence. Making the system falls in between, so it has to leave
  // the generator alone.
  Random_SetSeed(7);
  const int32_t s = ParticleSystem_Create(-1, true);
  ParticleSystem_CreateParticles(s, 5, 6, t, 1);
  const Particle& q = ParticleAt(s, 0);
  EXPECT_FLOAT_EQ(q.speed, speed);
  EXPECT_FLOAT_EQ(q.direction, direction);
  EXPECT_FLOAT_EQ(q.angle, angle);
  EXPECT_EQ(q.life, life);
  EXPECT_FLOAT_EQ(q.size, size);
  EXPECT_EQ(q.firstImage, image);
  EXPECT_EQ(q.wiggleSeed, seed);
  EXPECT_EQ(q.age, 0);
  EXPECT_EQ(q.alpha, 0.25f);
  EXPECT_EQ(q.colour, 0xFFFFFFu);
  EXPECT_EQ(q.x, 5);
  EXPECT_EQ(q.y, 6);
}

// A busy type for whole-run comparisons: ranges, gravity, wiggles, two colours, deaths.
int32_t ParticleBusyType() {
  const int32_t t = ParticleType_Create();
  // The death type is given no death type of its own, so a chain of spawns ends after one
  // generation.
  const int32_t death = ParticleType_Create();
  ParticleType* p = ParticleType_Get(t);
  p->speedMin = 1, p->speedMax = 4, p->speedWiggle = 0.5f;
  p->dirMin = 0, p->dirMax = 360, p->dirWiggle = 15;
  p->gravity = 0.1f;
  p->lifeMin = 20, p->lifeMax = 60;
  p->colourMode = kParticleColourTwo;
  p->colour[0] = 0x0000FF, p->colour[1] = 0xFF0000;
  // A negative count is a chance: -3 makes one particle in about one death out of three.
  p->deathType = death, p->deathCount = -3;
  ParticleType_Get(death)->lifeMin = 5, ParticleType_Get(death)->lifeMax = 10;
  return t;
}

std::vector<float> ParticleSnapshot(int32_t s) {
  std::vector<float> v;
  for (int32_t i = 0; i < ParticleSystem_ParticleCount(s); ++i) {
    const Particle& p = ParticleSystem_Get(s)->particles[i];
    // The colour passes through float without loss: 24 bits reach 16777215 at most, and a float
    // holds whole numbers exactly up to 16777216.
    for (float f :
         {p.x, p.y, p.speed, Particle_Direction(p), p.size, p.alpha, float(p.colour), float(p.age)})
      v.push_back(f);
  }
  return v;
}

TEST_F(ParticleSystemsUpdate, OneSeedGivesTheSameParticlesEveryRun) {
  std::vector<float> runs[2];
  for (auto& run : runs) {
    Particle_Init();
    const int32_t t = ParticleBusyType();
    const int32_t s = ParticleSystem_Create(-1, true);
    const int32_t e = ParticleEmitter_Create(s);
    ParticleEmitter_SetRegion(s, e, 0, 100, 0, 50, 1, 1);
    ParticleEmitter_SetStream(s, e, t, -2);
    // The seed comes after the setup and right before the first particles, so that both runs enter
    // the creation with the generator in the same state.
    Random_SetSeed(7);
    ParticleSystem_CreateParticles(s, 50, 50, t, 30);
    // A hundred updates outlast the burst: its particles live 60 steps at most and their death
    // particles 10 more, so the snapshot holds what the stream has added since.
    ParticleUpdateTimes(s, 100);
    run = ParticleSnapshot(s);
    // Two empty snapshots would compare equal and prove nothing.
    EXPECT_GT(run.size(), 0u);
  }
  EXPECT_EQ(runs[0], runs[1]);
}

TEST_F(ParticleSystemsUpdate, ColoursAndAlphasFollowTheLife) {
  const int32_t t = ParticleTypeWithLife(10);
  ParticleType* p = ParticleType_Get(t);
  p->colourMode = kParticleColourTwo;
  p->colour[0] = 0x0000FF;
  p->colour[1] = 0x00FF00;
  p->alpha1 = 1, p->alpha2 = 0.5f, p->alpha3 = 0;
  const int32_t s = ParticleSystem_Create(-1, true);
  // The colour given at creation stands until the first update; from then on the type's two
  // colours take over.
  ParticleSystem_CreateParticlesColour(s, 0, 0, t, 0x123456, 1);
  EXPECT_EQ(ParticleAt(s, 0).colour, 0x123456u);
  // Five updates of a life of 10 put the particle at the fraction 0.5: midway between the two
  // colours, and at the middle one of the three alphas.
  ParticleUpdateTimes(s, 5);
  EXPECT_EQ(ParticleAt(s, 0).colour, GR_Colour_Merge(0x0000FF, 0x00FF00, 0.5));
  EXPECT_FLOAT_EQ(ParticleAt(s, 0).alpha, 0.5f);
  // The tenth update brings the age up to the life, and the particle is gone within that same
  // update.
  ParticleUpdateTimes(s, 5);
  EXPECT_EQ(ParticleSystem_ParticleCount(s), 0);
}

TEST_F(ParticleSystemsUpdate, GravityAndIncrementsMoveTheStoredMotion) {
  const int32_t falling = ParticleType_Create();
  ParticleType_Get(falling)->gravity = 0.5f;
  const int32_t slowing = ParticleType_Create();
  ParticleType_Get(slowing)->speedMin = ParticleType_Get(slowing)->speedMax = 2;
  // The increment counts before the move: speed 2 becomes 1 in the first update, and x goes from
  // 10 to 11, not to 12.
  ParticleType_Get(slowing)->speedIncr = -1;
  const int32_t s = ParticleSystem_Create(-1, true);
  ParticleSystem_CreateParticles(s, 10, 10, falling, 1);
  ParticleSystem_CreateParticles(s, 10, 10, slowing, 1);
  ParticleSystem_Update(s);
  // Gravity too is added before the move. From rest, 0.5 towards 270 degrees makes the stored
  // speed 0.5, and y, which grows downwards, goes from 10 to 10.5.
  EXPECT_NEAR(Particle_Direction(ParticleAt(s, 0)), 270, 1e-3);
  EXPECT_FLOAT_EQ(ParticleAt(s, 0).speed, 0.5f);
  EXPECT_NEAR(ParticleAt(s, 0).y, 10.5, 1e-5);
  EXPECT_FLOAT_EQ(ParticleAt(s, 1).speed, 1);
  EXPECT_FLOAT_EQ(ParticleAt(s, 1).x, 11);
  // Speed 1 goes to 0 and would then reach -1; it is held at 0, so a slowing particle stops and
  // does not turn back.
  ParticleSystem_Update(s);
  ParticleSystem_Update(s);
  EXPECT_EQ(ParticleAt(s, 1).speed, 0);
}

TEST_F(ParticleSystemsUpdate, WigglesMoveTheParticleButAreNotStored) {
  const int32_t t = ParticleType_Create();
  ParticleType* p = ParticleType_Get(t);
  p->speedMin = p->speedMax = 1;
  p->speedWiggle = 1;
  p->dirWiggle = 90;
  const int32_t s = ParticleSystem_Create(-1, true);
  ParticleSystem_CreateParticles(s, 0, 0, t, 1);
  const Particle& q = ParticleAt(s, 0);
  const int32_t seed = q.wiggleSeed;
  ParticleSystem_Update(s);
  // The stored speed and direction keep the type's values, so one step's wiggle does not build up
  // in the next.
  EXPECT_EQ(q.speed, 1);
  EXPECT_EQ(q.direction, 0);
  // The age is 1 after one update. The direction wave repeats every 24 steps and the speed wave
  // every 20, both scaled to a phase from 0 to below 4. A seed of 10 gives (1 + 30) % 24 = 7 and 7
  // / 6 = 1.17 for the first, (1 + 40) % 20 = 1 and 1 / 5 = 0.2 for the second.
  const float w1 = Particle_Wave(float((1 + 3 * seed) % 24) / 6.0f);
  const float w2 = Particle_Wave(float((1 + 4 * seed) % 20) / 5.0f);
  const float a = 90 * w1 * 3.1415927f / 180;
  EXPECT_NEAR(q.x, std::cos(a) * (1 + w2), 1e-5);
  EXPECT_NEAR(q.y, -std::sin(a) * (1 + w2), 1e-5);
}

// One step of a particle's motion worked out from its direction in degrees and its
// speed, turned into a vector and back wherever gravity pulls; answers the distance moved.
float ParticleStepByAngles(Particle& p, const ParticleType& t) {
  const float k = 3.1415927f / 180;
  // The age goes up first because both waves below are read at the new age; with the old one the
  // wiggle would lag a step behind.
  ++p.age;
  p.speed += t.speedIncr;
  // The speed is held at 0 before gravity is added, so the pull works on a standing particle and
  // not on one moving backwards.
  if (p.speed < 0) p.speed = 0;
  p.direction += t.dirIncr;
  // Without gravity the trip through a vector is left out. It would round the angle and the speed,
  // and the rows marked exact are compared bit for bit.
  if (t.gravity != 0) {
    const float d = p.direction * k, g = t.gravityDir * k;
    const float vx = std::cos(d) * p.speed + std::cos(g) * t.gravity;
    const float vy = -std::sin(d) * p.speed - std::sin(g) * t.gravity;
    Particle_VectorToDirection(vx, vy, &p.direction, &p.speed);
  }
  const float w1 = Particle_Wave(float((p.age + 3 * p.wiggleSeed) % 24) / 6.0f);
  const float w2 = Particle_Wave(float((p.age + 4 * p.wiggleSeed) % 20) / 5.0f);
  // The wiggled angle and speed are locals that act on this step's move alone; p keeps the plain
  // values.
  const float a = (p.direction + t.dirWiggle * w1) * k;
  const float speed = p.speed + t.speedWiggle * w2;
  p.x += std::cos(a) * speed;
  p.y -= std::sin(a) * speed;
  // The wiggle can push the speed below 0: 0.5 with a wave of -1 and a wiggle of 1 gives -0.5, a
  // step backwards that still counts as 0.5 of way.
  return std::fabs(speed);
}

TEST_F(ParticleSystemsUpdate, MotionFollowsTheDirectionAndSpeedOfEveryStep) {
  // Without gravity the motion is the angles' arithmetic to the last bit; with it the
  // direction is carried as a vector between steps, as close as single precision goes.
  const struct {
    float gravity, gravityDir, dirIncr, speedIncr, dirWiggle, speedWiggle;
    bool exact;
  } cases[] = {
      {0, 0, 0, 0, 0, 0, true},
      {0, 0, 3, -0.01f, 15, 0.5f, true},
      {0, 0, 0, 0.02f, 0, 0.5f, true},
      {0.1f, 270, 0, 0, 15, 0.5f, false},
      {0.05f, 30, 2, -0.02f, 0, 0, false},
      {0.2f, 180, -1.5f, 0, 40, 1, false},
  };
  for (const auto& c : cases) {
    Particle_Init();
    const int32_t t = ParticleType_Create();
    ParticleType* p = ParticleType_Get(t);
    // A life of 1000 outlasts the 120 steps. A death would repack the array, and index i would no
    // longer name the same particle in both lists.
    p->lifeMin = p->lifeMax = 1000;
    p->speedMin = 0.5f, p->speedMax = 3;
    p->dirMin = 0, p->dirMax = 360;
    p->gravity = c.gravity, p->gravityDir = c.gravityDir;
    p->dirIncr = c.dirIncr, p->speedIncr = c.speedIncr;
    p->dirWiggle = c.dirWiggle, p->speedWiggle = c.speedWiggle;
    const int32_t s = ParticleSystem_Create(-1, true);
    ParticleSystem_CreateParticles(s, 100, 100, t, 20);
    // Copied straight after creation, so the model starts from the very values the system drew.
    std::vector<Particle> expected(ParticleSystem_Get(s)->particles,
                                   ParticleSystem_Get(s)->particles + 20);
    std::vector<float> path(20, 0.0f);
    for (int step = 0; step < 120; ++step) {
      ParticleSystem_Update(s);
      for (size_t i = 0; i < expected.size(); ++i) path[i] += ParticleStepByAngles(expected[i], *p);
    }
    ASSERT_EQ(ParticleSystem_ParticleCount(s), 20);
    for (int i = 0; i < 20; ++i) {
      const Particle& got = ParticleAt(s, i);
      const Particle& want = expected[size_t(i)];
      const std::string at =
          "gravity " + std::to_string(c.gravity) + ", particle " + std::to_string(i);
      if (c.exact) {
        EXPECT_EQ(got.x, want.x) << at;
        EXPECT_EQ(got.y, want.y) << at;
        EXPECT_EQ(got.speed, want.speed) << at;
        // Without gravity the direction is not wrapped: 3 degrees a step for 120 steps adds 360,
        // so a start at 200 has to read 560 on both sides.
        EXPECT_EQ(Particle_Direction(got), want.direction) << at;
        continue;
      }
      // Either way is single precision: the positions drift apart by a few parts in a
      // hundred thousand of the way travelled, the speeds by a few in a million.
      const float way = 3e-5f * path[size_t(i)] + 1e-4f;
      // After a way of 300 the tolerance is 0.009 + 0.0001 = 0.0091; the constant part serves
      // particles that hardly moved.
      EXPECT_NEAR(got.x, want.x, way) << at;
      EXPECT_NEAR(got.y, want.y, way) << at;
      EXPECT_NEAR(got.speed, want.speed, 1e-5 * std::max(1.0f, want.speed)) << at;
      // Directions on either side of 0 are close though their numbers are not: 359.9995 and 0.0002
      // differ by 359.9993, and 360 minus that is 0.0007, within the limit.
      const float turn = std::fabs(Particle_Direction(got) - want.direction);
      EXPECT_LT(std::min(turn, 360 - turn), 1e-3f) << at;
      EXPECT_GE(Particle_Direction(got), 0) << at;
      EXPECT_LT(Particle_Direction(got), 360) << at;
    }
  }
}

TEST_F(ParticleSystemsUpdate, DeathParticlesStandWhereTheDyingOneWasAlreadyAged) {
  const int32_t after = ParticleTypeWithLife(5);
  // A life of 1 makes the first update the last one. The two death particles are added during that
  // pass and are reached by it as well, hence their age of 1.
  const int32_t t = ParticleTypeWithLife(1);
  ParticleType_Get(t)->deathType = after;
  ParticleType_Get(t)->deathCount = 2;
  ParticleType_Get(t)->speedMin = ParticleType_Get(t)->speedMax = 0;
  const int32_t s = ParticleSystem_Create(-1, true);
  ParticleSystem_CreateParticles(s, 7, 8, t, 1);
  ParticleSystem_Update(s);
  ASSERT_EQ(ParticleSystem_ParticleCount(s), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(ParticleAt(s, i).type, after);
    EXPECT_EQ(ParticleAt(s, i).age, 1);
    EXPECT_EQ(ParticleAt(s, i).x, 7);
    EXPECT_EQ(ParticleAt(s, i).y, 8);
  }
}

TEST_F(ParticleSystemsUpdate, AStepTypeOfItsOwnIsARuntimeError) {
  const int32_t t = ParticleTypeWithLife(10);
  ParticleType_Get(t)->stepType = t;
  ParticleType_Get(t)->stepCount = 1;
  const int32_t s = ParticleSystem_Create(-1, true);
  // Two short-lived particles stand in front of the failing one. They die earlier in the same
  // pass, so the count after the error tells whether the dead are cleared away even when the
  // update throws.
  ParticleSystem_CreateParticles(s, 0, 0, ParticleTypeWithLife(1), 2);
  ParticleSystem_CreateParticles(s, 0, 0, t, 1);
  try {
    ParticleSystem_Update(s);
    ADD_FAILURE() << "no error";
  } catch (const VMError& e) {
    EXPECT_NE(std::string(e.what()).find("Error: a particle cannot spawn another of the same type"),
              std::string::npos);
  }
  // The pass stopped at the error, but the dead were packed away all the same.
  ASSERT_EQ(ParticleSystem_ParticleCount(s), 1);
  EXPECT_EQ(ParticleAt(s, 0).type, t);
  EXPECT_TRUE(ParticleAt(s, 0).alive);
  {
    // While this object lives the error is not thrown, so the update runs to its end.
    VMSuppressedErrors quiet;
    ParticleSystem_Update(s);
  }
  EXPECT_EQ(ParticleSystem_ParticleCount(s), 1);
  // Aged once in the update that threw and once in the quiet one; no step particle came of either.
  EXPECT_EQ(ParticleAt(s, 0).age, 2);
  // The quiet error raises a global flag, which is cleared so that a later test does not find it
  // set.
  g_ErrorRaisedWhileSuppressed = false;
}

TEST_F(ParticleSystemsUpdate, MissingSystemsAndTypesAreReportedWithoutALineEnd) {
  const int32_t s = ParticleSystem_Create(-1, true);
  ParticleSystem_CreateParticles(s + 1, 0, 0, 0, 1);
  EXPECT_EQ(console_.text(), "part_particles_create :: particle system does not exist!");
  console_.Clear();
  ParticleSystem_CreateParticlesColour(s, 0, 0, 3, 0, 1);
  EXPECT_EQ(console_.text(), "part_particles_create :: particle type does not exist!");
  console_.Clear();
  // A type whose slot empties: its particles only age, and die at their life.
  const int32_t t = ParticleTypeWithLife(3);
  // A speed of 1 would show in x if the particle still moved once its type is gone.
  ParticleType_Get(t)->speedMin = ParticleType_Get(t)->speedMax = 1;
  ParticleSystem_CreateParticles(s, 0, 0, t, 1);
  // The type goes after the particle is made. The particle keeps the life of 3 it got at creation,
  // and the third update removes it.
  ParticleType_Destroy(t);
  ParticleUpdateTimes(s, 2);
  EXPECT_EQ(ParticleAt(s, 0).x, 0);
  EXPECT_EQ(ParticleAt(s, 0).age, 2);
  ParticleSystem_Update(s);
  EXPECT_EQ(ParticleSystem_ParticleCount(s), 0);
  EXPECT_EQ(console_.text(), "");
}

TEST_F(ParticleSystemsUpdate, TypesSpawningEachOtherStillFinishTheirUpdate) {
  const int32_t a = ParticleTypeWithLife(1);
  const int32_t b = ParticleTypeWithLife(1);
  // With lives of 1 these deaths feed each other within one pass: one a, one b, two a, two b, four
  // a and so on, doubling without end. The spawn budget is what lets the update return.
  ParticleType_Get(a)->deathType = b, ParticleType_Get(a)->deathCount = 1;
  ParticleType_Get(b)->deathType = a, ParticleType_Get(b)->deathCount = 2;
  const int32_t s = ParticleSystem_Create(-1, true);
  ParticleSystem_CreateParticles(s, 0, 0, a, 1);
  ParticleSystem_Update(s);
  const int32_t first = ParticleSystem_ParticleCount(s);
  EXPECT_GT(first, 0);
  EXPECT_LE(first, 2 * kParticleSpawnBudget);
  // The waiting ones are new: they are aged by the next update.
  EXPECT_EQ(ParticleAt(s, first - 1).age, 0);
  ParticleSystem_Update(s);
  EXPECT_GT(ParticleSystem_ParticleCount(s), 0);
}

TEST_F(ParticleSystemsUpdate, NegativeCountsAreChancesOfOne) {
  const int32_t step = ParticleTypeWithLife(100);
  const int32_t t = ParticleTypeWithLife(100);
  ParticleType_Get(t)->stepType = step;
  ParticleType_Get(t)->stepCount = -4;
  const int32_t s = ParticleSystem_Create(-1, true);
  ParticleSystem_CreateParticles(s, 0, 0, t, 400);
  ParticleSystem_Update(s);
  const int32_t spawned = ParticleSystem_ParticleCount(s) - 400;
  // About 100 of the 400 spawn one. The spread is about 9, the root of 400 * 0.25 * 0.75, so both
  // limits lie more than four times that away.
  EXPECT_GT(spawned, 60);
  EXPECT_LT(spawned, 140);
  // A burst of -1 always makes its one particle.
  const int32_t e = ParticleEmitter_Create(s);
  for (int k = 0; k < 5; ++k) {
    const int32_t before = ParticleSystem_ParticleCount(s);
    ParticleEmitter_Burst(s, e, step, -1);
    EXPECT_EQ(ParticleSystem_ParticleCount(s), before + 1);
  }
}

TEST_F(ParticleSystemsUpdate, BurstsLandInsideTheirRegion) {
  const int32_t t = ParticleType_Create();
  const struct {
    int32_t shape, distribution;
  } cases[] = {{1, 0}, {1, 1}, {1, 2}, {3, 0}, {3, 2}, {2, 0}, {0, 2}};
  for (const auto& c : cases) {
    const int32_t s = ParticleSystem_Create(-1, true);
    const int32_t e = ParticleEmitter_Create(s);
    ParticleEmitter_SetRegion(s, e, 0, 100, 0, 50, c.shape, c.distribution);
    ParticleEmitter_Burst(s, e, t, 10);
    ASSERT_EQ(ParticleSystem_ParticleCount(s), 10);
    // A first burst of 10 makes room for 10 and no more.
    EXPECT_EQ(ParticleSystem_Get(s)->capacity, 10);
    for (int32_t i = 0; i < 10; ++i) {
      // Divided by the region's 100 by 50, each place falls in a unit square, where the shapes
      // have simple formulas.
      const float u = ParticleAt(s, i).x / 100, v = ParticleAt(s, i).y / 50;
      SCOPED_TRACE(testing::Message() << "shape " << c.shape << " distribution " << c.distribution);
      EXPECT_TRUE(u >= 0 && u <= 1 && v >= 0 && v <= 1);
      if (c.shape == 1) {
        // Shape 1 is held to the inscribed ellipse: its radius of 0.5 squared is 0.25, with a
        // little room for rounding.
        EXPECT_LE((u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f), 0.25f + 1e-6f);
      } else if (c.shape == 2) {
        // Shape 2 is the diamond through the middles of the sides; the corner (0, 0) would give
        // 0.5 + 0.5 = 1 and lie outside.
        EXPECT_LE(std::fabs(u - 0.5f) + std::fabs(v - 0.5f), 0.5f + 1e-6f);
      } else if (c.shape == 3) {
        EXPECT_NEAR(u, v, 1e-6);
      }
    }
  }
}

TEST_F(ParticleSystemsUpdate, StreamsAddTheirParticlesAfterTheUpdate) {
  const int32_t t = ParticleType_Create();
  const int32_t s = ParticleSystem_Create(-1, true);
  const int32_t e = ParticleEmitter_Create(s);
  ParticleEmitter_SetRegion(s, e, 0, 10, 0, 10, 0, 0);
  ParticleEmitter_SetStream(s, e, t, 3);
  ParticleSystem_Update(s);
  ASSERT_EQ(ParticleSystem_ParticleCount(s), 3);
  // Age 0 shows that the stream runs after the ageing: these three wait for the next update.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ParticleAt(s, i).age, 0);
  ParticleSystem_Update(s);
  EXPECT_EQ(ParticleSystem_ParticleCount(s), 6);
  EXPECT_EQ(ParticleAt(s, 0).age, 1);
  // Only automatically updated systems take part in the frame's update, in index order.
  ParticleSystem_SetAutoUpdate(s, false);
  // With automatic update off the stream stands still too, so the count stays at 6.
  ParticleSystem_UpdateAll();
  EXPECT_EQ(ParticleSystem_ParticleCount(s), 6);
  ParticleSystem_SetAutoUpdate(s, true);
  ParticleSystem_UpdateAll();
  EXPECT_EQ(ParticleSystem_ParticleCount(s), 9);
}

TEST_F(ParticleSystemsUpdate, ASystemNeverPassesItsLimit) {
  constexpr int32_t kMost = int32_t(kParticleSystemMaxParticles);
  struct Case {
    const char* how;  // "create", "burst" or "stream" (one update)
    int32_t count;
    int32_t after;  // the system's particles after it, from 5
  };
  // A request is met whole or not at all. From 5 particles, kMost - 5 more reach the limit exactly
  // and are made; kMost - 4 would be one past it and add nothing, not even the part that fits.
  // 0x7FFFFFFF + 5 does not fit in a signed 32-bit number, so the limit has to be tested without
  // letting that sum wrap.
  const Case cases[] = {
      {"create", 0x7FFFFFFF, 5},
      {"burst", 0x7FFFFFFF - 2, 5},
      // A count that would take seconds and gigabytes each step makes nothing.
      {"create", 2000000000, 5},
      {"burst", 2000000000, 5},
      {"stream", 2000000000, 5},
      {"create", kMost - 4, 5},
      {"stream", kMost - 4, 5},
      {"create", kMost - 5, kMost},
      {"burst", kMost - 5, kMost},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.how) + " " + std::to_string(c.count));
    const int32_t t = ParticleType_Create();
    const int32_t s = ParticleSystem_Create(-1, true);
    ParticleSystem_CreateParticles(s, 0, 0, t, 5);
    const int32_t e = ParticleEmitter_Create(s);
    if (std::string(c.how) == "create") {
      ParticleSystem_CreateParticles(s, 0, 0, t, c.count);
    } else if (std::string(c.how) == "burst") {
      ParticleEmitter_Burst(s, e, t, c.count);
    } else {
      ParticleEmitter_SetStream(s, e, t, c.count);
      ParticleSystem_Update(s);
    }
    EXPECT_EQ(ParticleSystem_ParticleCount(s), c.after);
    ParticleSystem_Destroy(s);
  }
}

TEST(ParticleSystemsMath, VectorsBecomeDirectionsInOneTurn) {
  // Directions are degrees counter-clockwise from the right while y grows downwards, so (0, -2) is
  // 90 and (0, 2) is 270. A zero vector has no direction: it keeps the one passed in, here 45, and
  // gives speed 0.
  const struct {
    float vx, vy, start, direction, speed;
  } cases[] = {
      {1, 0, 5, 0, 1},    {0, -2, 5, 90, 2},          {0, 2, 5, 270, 2},          {0, 0, 45, 45, 0},
      {-1, 0, 5, 180, 1}, {1, 1, 5, 315, 1.4142135f}, {1, -1, 5, 45, 1.4142135f},
  };
  for (const auto& c : cases) {
    // The speed starts at -1, which no row expects, so a call that leaves it unset is noticed.
    float d = c.start, s = -1;
    Particle_VectorToDirection(c.vx, c.vy, &d, &s);
    EXPECT_NEAR(d, c.direction, 1e-4) << c.vx << "," << c.vy;
    EXPECT_NEAR(s, c.speed, 1e-5);
  }
  EXPECT_EQ(Particle_Wave(0), -1);
  EXPECT_EQ(Particle_Wave(2), 1);
  EXPECT_EQ(Particle_Wave(3), 0);
  // A range whose ends are equal gives that one value.
  EXPECT_EQ(Particle_RandomInDistribution(3, 3, 1), 3);
}

}  // namespace
