// A clean particle world for a test: empty particle tables, a current room (with room
// layers or without), the layer pools, a fixed random seed, and the debug console kept.
#pragma once
#include <gtest/gtest.h>

#include "assets/room.h"
#include "assets/room_table.h"
#include "core/random.h"
#include "core/runtime_flags.h"
#include "gfx/console_capture.h"
#include "physics/particle_system.h"
#include "room/layers.h"

namespace kvtest {

class ParticleWorldTest : public ::testing::Test {
 protected:
  explicit ParticleWorldTest(bool layers = false) : layers_(layers) {}

  void SetUp() override {
    savedNewer_ = g_NewerRuntime;
    g_NewerRuntime = layers_;
    RoomLayers_InitPools();
    g_RunRoom = &room_;
    g_LayerTargetRoom = -1;
    Particle_Init();
    Random_SetSeed(7);
  }
  void TearDown() override {
    g_RunRoom = &room_;
    Particle_Init();
    RoomLayers_DestroyAllLayers(&room_);
    RoomLayers_FreePools();
    g_RunRoom = nullptr;
    g_LayerTargetRoom = -1;
    g_NewerRuntime = savedNewer_;
  }

  // A type living `life` steps with everything else at its defaults.
  static int32_t ParticleTypeWithLife(int32_t life) {
    const int32_t t = ParticleType_Create();
    ParticleType_Get(t)->lifeMin = ParticleType_Get(t)->lifeMax = life;
    return t;
  }
  static const Particle& ParticleAt(int32_t system, int32_t i) {
    return ParticleSystem_Get(system)->particles[i];
  }

  CRoom room_;
  DebugConsoleCapture console_;

 private:
  bool layers_;
  bool savedNewer_ = false;
};

}  // namespace kvtest
