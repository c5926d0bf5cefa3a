// The ready-made effects: their time scale, their shared systems and types, and what a
// few kinds make.
#include <gtest/gtest.h>

#include <cmath>

#include "physics/particle_fixture.h"
#include "run/game_clock.h"
#include "run/main_loop.h"

namespace {

// Fixture without room layers, so the time scale is taken from room_.speed. The tests overwrite
// two process-wide rates, Fps and the game clock's, and both must be put back or later tests would
// see them.
class Effects : public kvtest::ParticleWorldTest {
 protected:
  explicit Effects(bool layers = false) : ParticleWorldTest(layers) {}
  // The base SetUp runs first because it makes room_ the current room and empties the tables. A
  // room speed of 30 gives a time scale of 1, so tests that leave it alone see unscaled speeds and
  // lives.
  void SetUp() override {
    ParticleWorldTest::SetUp();
    savedFps_ = Fps;
    savedClock_ = g_GameClock.Fps();
    room_.speed = 30;
  }
  void TearDown() override {
    Fps = savedFps_;
    g_GameClock.SetFps(savedClock_);
    ParticleWorldTest::TearDown();
  }
  // The index is looked up on every call, since an effect system that was destroyed can come back
  // under another one.
  static int32_t EffectCount(bool below) {
    return ParticleSystem_ParticleCount(Effect_SystemIndex(below));
  }
  // There is no range check: i must be below EffectCount(below), which is why callers assert the
  // count first.
  static const Particle& EffectParticle(bool below, int32_t i) {
    return ParticleSystem_Get(Effect_SystemIndex(below))->particles[i];
  }

 private:
  int32_t savedFps_ = 0;
  double savedClock_ = 0;
};

class EffectsWithLayers : public Effects {
 protected:
  EffectsWithLayers() : Effects(true) {}
};

// The scale is 30 over the speed, but a measured rate well below the speed replaces it: 60 at 45
// gives 30/45, while 55 is close enough to 60 to keep 30/60. A measured rate of 0 gives 1 instead
// of a division by zero.
TEST_F(Effects, TheTimeScaleFollowsTheRoomSpeedAndTheMeasuredRate) {
  const struct {
    int32_t speed, fps;
    float scale;
  } cases[] = {{60, 60, 0.5f}, {60, 45, 30.0f / 45.0f}, {60, 55, 0.5f}, {30, 60, 1}, {90, 30, 1},
               {60, 0, 1}};
  for (const auto& c : cases) {
    room_.speed = c.speed;
    Fps = c.fps;
    EXPECT_FLOAT_EQ(Effect_TimeScale(), c.scale) << c.speed << " at " << c.fps;
  }
  g_RunRoom = nullptr;
  Fps = 60;
  EXPECT_EQ(Effect_TimeScale(), 1);
}

TEST_F(EffectsWithLayers, WithLayersTheGameClockGivesTheSpeed) {
  // A room speed of 5 is set only to be ignored: both expected scales fit a speed of 60, which is
  // the clock's.
  room_.speed = 5;
  g_GameClock.SetFps(60);
  Fps = 45;
  EXPECT_FLOAT_EQ(Effect_TimeScale(), 30.0f / 45.0f);
  Fps = 60;
  EXPECT_FLOAT_EQ(Effect_TimeScale(), 0.5f);
}

TEST_F(Effects, AKindOutsideTheTwelveMakesOnlyTheSystemsAndTypes) {
  // Valid kinds are 0 to 11, so 12 is the first one outside.
  Effect_Create(false, 12, 0, 0, 1, 0);
  EXPECT_EQ(ParticleSystem_Count(), 2);
  EXPECT_EQ(ParticleType_Count(), 35);
  EXPECT_EQ(EffectCount(true) + EffectCount(false), 0);
  // The effects' types hold indices 0 to 34, so the next free one is 35. This extra type is also
  // why the count further down is 36.
  EXPECT_EQ(ParticleType_Create(), 35);
  EXPECT_EQ(ParticleSystem_Get(Effect_SystemIndex(true))->depth, 100000);
  EXPECT_EQ(ParticleSystem_Get(Effect_SystemIndex(false))->depth, -100000);
  // A destroyed effect system is made again by the next effect; the types stay.
  ParticleSystem_Destroy(Effect_SystemIndex(true));
  Effect_Create(true, 1, 0, 0, 1, 0);
  EXPECT_EQ(EffectCount(true), 1);
  EXPECT_EQ(ParticleType_Count(), 36);
  // After all systems went, a system of the game that takes an old index stays its own.
  Particle_Init();
  // In the emptied table this system gets index 0, one the effects held before. An effect that
  // trusted its remembered index would put its particle into the game's system.
  const int32_t game = ParticleSystem_Create(-1, true);
  Effect_Create(true, 1, 0, 0, 1, 0);
  EXPECT_NE(Effect_SystemIndex(true), game);
  EXPECT_EQ(ParticleSystem_ParticleCount(game), 0);
  // Freeing all types makes the effects make theirs again.
  ParticleType_FreeAll();
  Effect_Create(true, 1, 0, 0, 1, 0);
  EXPECT_EQ(ParticleType_Count(), 35);
}

TEST_F(Effects, ASmallRingAtTwiceTheBaseSpeed) {
  room_.speed = 60;
  Fps = 60;
  Effect_Create(false, 1, 10, 20, 0, 0x00FF00);
  ASSERT_EQ(EffectCount(false), 1);
  const Particle& p = EffectParticle(false, 0);
  const ParticleType* t = ParticleType_Get(p.type);
  EXPECT_EQ(t->lifeMin, 20);
  EXPECT_EQ(t->lifeMax, 24);
  // The life is drawn from lifeMin up to but not including lifeMax, so 20 to 23 here.
  EXPECT_GE(p.life, 20);
  EXPECT_LT(p.life, 24);
  EXPECT_FLOAT_EQ(t->sizeIncr, 0.075f);
  EXPECT_EQ(t->shape, 6);
  EXPECT_EQ(p.colour, 0x00FF00u);
  EXPECT_EQ(p.size, 0);
  EXPECT_EQ(p.x, 10);
}

// Particles are stored in the order they were made, so index 20 of the 21 is the last one, the
// black one.
TEST_F(Effects, ExplosionsEndWithOneBlackParticle) {
  Effect_Create(true, 0, 0, 0, 2, 0xFFFFFF);
  ASSERT_EQ(EffectCount(true), 21);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(EffectParticle(true, i).colour, 0xFFFFFFu);
  EXPECT_EQ(EffectParticle(true, 20).colour, 0u);
  const ParticleType* first = ParticleType_Get(EffectParticle(true, 0).type);
  EXPECT_FLOAT_EQ(EffectParticle(true, 0).speed, 7);
  EXPECT_EQ(first->lifeMin, 15);
  EXPECT_EQ(first->lifeMax, 20);
  EXPECT_FLOAT_EQ(first->alpha2, 0.3f);
  // Large explosions use the last two of the first six types.
  EXPECT_EQ(EffectParticle(true, 0).type, 4);
  EXPECT_EQ(EffectParticle(true, 20).type, 5);
}

TEST_F(Effects, RainFallsFromAboveTheRoom) {
  room_.width = 200;
  room_.height = 100;
  // The position 999, 999 is ignored: rain starts 10 to 30 above the room, across its width plus
  // 40. Direction 260 is 10 degrees off straight down (270), so the drops drift left.
  Effect_Create(false, 10, 999, 999, 1, 0xFF);
  ASSERT_EQ(EffectCount(false), 5);
  for (int i = 0; i < 5; ++i) {
    const Particle& p = EffectParticle(false, i);
    EXPECT_GE(p.y, -30);
    EXPECT_LT(p.y, -10);
    EXPECT_GE(p.x, 0);
    EXPECT_LT(p.x, 240);
    EXPECT_FLOAT_EQ(p.speed, 7);
    EXPECT_FLOAT_EQ(p.direction, 260);
    EXPECT_EQ(p.life, 20);
    EXPECT_EQ(p.type, 33);
  }
  // Rain and snow need the room's size. With no current room kind 11 adds nothing and the count
  // stays at the 5 drops.
  g_RunRoom = nullptr;
  Effect_Create(false, 11, 0, 0, 1, 0xFF);
  EXPECT_EQ(EffectCount(false), 5);
}

TEST_F(Effects, SmokeAndFireworksMakeTheirCounts) {
  const struct {
    int32_t kind, size, count;
  } cases[] = {{4, 0, 6}, {5, 2, 16}, {3, 1, 150}, {3, 0, 75}, {6, 0, 1}, {9, 1, 1}, {11, 2, 7}};
  for (const auto& c : cases) {
    // Without clearing, each case would count the particles of the ones before it.
    Effect_ClearAll();
    Effect_Create(true, c.kind, 100, 100, c.size, 0);
    EXPECT_EQ(EffectCount(true), c.count) << "kind " << c.kind;
  }
  // The small star's size runs from 0.4 down to 0.3, so it is 0.4.
  Effect_ClearAll();
  Effect_Create(true, 6, 0, 0, 0, 0);
  EXPECT_FLOAT_EQ(EffectParticle(true, 0).size, 0.4f);
}

TEST_F(EffectsWithLayers, EffectSystemsOutliveRoomsEmpty) {
  Effect_Create(true, 1, 0, 0, 1, 0);
  Effect_Create(false, 1, 0, 0, 1, 0);
  EXPECT_EQ(ParticleSystem_Get(Effect_SystemIndex(true))->depth, 50);
  EXPECT_EQ(ParticleSystem_Get(Effect_SystemIndex(false))->depth, -15000);
  // The clearing falls between room end and room start, when the systems are on no layer. They
  // must survive that and be given a layer again by the room start.
  ParticleSystem_RoomEnd();
  Effect_ClearAll();
  ParticleSystem_RoomStart(&room_);
  EXPECT_TRUE(ParticleSystem_Exists(Effect_SystemIndex(true)));
  EXPECT_TRUE(ParticleSystem_Exists(Effect_SystemIndex(false)));
  EXPECT_EQ(EffectCount(true) + EffectCount(false), 0);
  EXPECT_NE(ParticleSystem_GetLayer(Effect_SystemIndex(true)), -1);
}

}  // namespace
