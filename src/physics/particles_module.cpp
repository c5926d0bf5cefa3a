// The particle module's one registration: every slot it fills in the lower modules.
#include "physics/particles_module.h"

#include "assets/game_data_hooks.h"
#include "core/hook.h"
#include "physics/particle_system.h"
#include "room/layer_draw.h"
#include "run/frame_hooks.h"
#include "run/misc_builtins.h"
#include "run/runner_slots.h"

// Connects the particle code to the layers below it by storing its functions in their global slot
// tables. Apart from filling slots it does no particle work: a stored function runs when the code
// that owns the table calls it, so the slots must be filled before the first such call.
void Particles_RegisterModule() {
  Fill(g_RunnerSlots.Particle_Init, Particle_Init);
  Fill(g_RunnerSlots.Particle_CreateShapeTextures, Particle_CreateShapeTextures);
  Fill(g_GameDataHooks.Particle_InitShapeTextures, Particle_InitShapeTextures);
  Fill(g_RunnerFreeSteps.ParticleSystems, ParticleSystem_Shutdown);
  Fill(g_KVLRegistrars.Particle, Particle_RegisterFunctions);
  Fill(g_ResourceCountHooks.particleSystems, ParticleSystem_Count);
  Fill(g_ResourceCountHooks.particleTypes, ParticleType_Count);
  // The live total is converted to int32_t on the way out, which is why a lambda stands here
  // instead of the function itself.
  Fill(g_ResourceCountHooks.particleEmitters, [] { return int32_t(ParticleEmitter_LiveTotal()); });

  Fill(g_FrameHooks.ParticlesUpdateAll, ParticleSystem_UpdateAll);
  Fill(g_FrameHooks.ParticlesRoomEnd, ParticleSystem_RoomEnd);
  Fill(g_FrameHooks.ParticlesRoomStart, ParticleSystem_RoomStart);
  Fill(g_FrameHooks.ClearEffectParticles, Effect_ClearAll);
  Fill(g_FrameHooks.ParticlesRehome, ParticleSystem_ApplyPendingDepthChanges);

  Fill(g_LayerDrawHooks.ParticleSystemDrawAuto, ParticleSystem_DrawAuto);
  Fill(g_LayerDrawHooks.ParticleMaxDepth, ParticleSystem_GetMaxDepth);
  Fill(g_LayerDrawHooks.ParticleNextDepthBelow, ParticleSystem_GetNextDepthBelow);
  Fill(g_LayerDrawHooks.ParticleDrawAtDepth, ParticleSystem_DrawAtDepth);
}
