#include "audio/audio_module.h"

#include "assets/chunk_tags.h"
#include "assets/chunk_walker.h"
#include "assets/tags.h"
#include "audio/audio_group.h"
#include "audio/audio_manager.h"
#include "audio/audio_manager_ogg.h"
#include "audio/sound_hardware.h"
#include "run/frame_hooks.h"
#include "run/misc_builtins.h"
#include "run/runner_slots.h"

void Audio_StartHardware() {
  if (!g_SoundHardware) g_SoundHardware = new SoundHardware();
  g_SoundHardware->Init();
}

void Audio_RegisterModule() {
  g_RunnerSlots.Audio_Init = Audio_Init;
  g_RunnerSlots.Audio_PrepareSounds = Audio_PrepareSounds;
  g_AssetHooks.SoundFind = Audio_GetSoundIndex;
  g_FrameHooks.AudioTick = Audio_Tick;
  // Ending the game stops every sound at once.
  g_FrameHooks.StopAllSounds = [] { Audio_StopAll(true); };
  g_ResourceCountHooks.audioEmitters = Audio_CountEmitters;
  GameData_RegisterChunkReader(ChunkTag("SOND"), Audio_Load);
  GameData_RegisterChunkReader(ChunkTag("AUDO"), Audio_WAVsChunk);
  GameData_RegisterChunkReader(ChunkTag("AGRP"), AudioGroup_Load);
  AudioOgg_Connect();
}
