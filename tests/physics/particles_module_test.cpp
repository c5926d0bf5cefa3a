// Every slot the particle module owns is filled by its registration.
#include <gtest/gtest.h>

#include "assets/game_data_hooks.h"
#include "physics/particles_module.h"
#include "room/layer_draw.h"
#include "run/frame_hooks.h"
#include "run/misc_builtins.h"
#include "run/runner_slots.h"

namespace {

// The slots are function pointers in global tables. One that the registration misses still
// compiles and links, and shows up here as null.
TEST(ParticleSystemsModule, RegistrationFillsEverySlot) {
  // Has to run before the table below is built, since the table copies the pointers' values at
  // that moment.
  Particles_RegisterModule();
  const struct {
    // The slots have different signatures; the cast to a plain address lets one table hold them
    // all. They are only compared with null, not called.
    const void* slot;
    const char* name;
  } slots[] = {
      {reinterpret_cast<const void*>(g_RunnerSlots.Particle_Init), "Particle_Init"},
      {reinterpret_cast<const void*>(g_RunnerSlots.Particle_CreateShapeTextures),
       "Particle_CreateShapeTextures"},
      {reinterpret_cast<const void*>(g_GameDataHooks.Particle_InitShapeTextures),
       "Particle_InitShapeTextures"},
      {reinterpret_cast<const void*>(g_RunnerFreeSteps.ParticleSystems), "ParticleSystems"},
      {reinterpret_cast<const void*>(g_KVLRegistrars.Particle), "Particle"},
      {reinterpret_cast<const void*>(g_ResourceCountHooks.particleSystems), "particleSystems"},
      {reinterpret_cast<const void*>(g_ResourceCountHooks.particleTypes), "particleTypes"},
      {reinterpret_cast<const void*>(g_ResourceCountHooks.particleEmitters), "particleEmitters"},
      {reinterpret_cast<const void*>(g_FrameHooks.ParticlesUpdateAll), "ParticlesUpdateAll"},
      {reinterpret_cast<const void*>(g_FrameHooks.ParticlesRoomEnd), "ParticlesRoomEnd"},
      {reinterpret_cast<const void*>(g_FrameHooks.ParticlesRoomStart), "ParticlesRoomStart"},
      {reinterpret_cast<const void*>(g_FrameHooks.ClearEffectParticles), "ClearEffectParticles"},
      {reinterpret_cast<const void*>(g_FrameHooks.ParticlesRehome), "ParticlesRehome"},
      {reinterpret_cast<const void*>(g_LayerDrawHooks.ParticleSystemDrawAuto),
       "ParticleSystemDrawAuto"},
      {reinterpret_cast<const void*>(g_LayerDrawHooks.ParticleMaxDepth), "ParticleMaxDepth"},
      {reinterpret_cast<const void*>(g_LayerDrawHooks.ParticleNextDepthBelow),
       "ParticleNextDepthBelow"},
      {reinterpret_cast<const void*>(g_LayerDrawHooks.ParticleDrawAtDepth), "ParticleDrawAtDepth"},
  };
  // EXPECT goes on after a failure, so one run names each empty slot. The table is written by
  // hand: a slot added to the module is checked only once it has a row here.
  for (const auto& s : slots) EXPECT_NE(s.slot, nullptr) << s.name;
}

}  // namespace
