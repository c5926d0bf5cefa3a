// The audio module's start-up registration: fills every slot and hook it serves.
#include "audio/audio_module.h"

#include <cstring>

#include "assets/chunk_tags.h"
#include "assets/chunk_walker.h"
#include "assets/tags.h"
#include "audio/audio_buffer_sound.h"
#include "audio/audio_builtins.h"
#include "audio/audio_debug_overlay.h"
#include "audio/audio_group.h"
#include "audio/audio_manager.h"
#include "audio/audio_manager_ogg.h"
#include "audio/audio_record.h"
#include "audio/ogg_audio.h"
#include "audio/sound_hardware.h"
#include "core/hook.h"
#include "core/rvalue.h"
#include "data/buffer_relocation.h"
#include "room/debug_overlay.h"
#include "run/frame_hooks.h"
#include "run/misc_builtins.h"
#include "run/runner_slots.h"

void Audio_StartHardware() {
  // Created once and then kept, while Init runs at every start-up, so a second game in the same
  // process reuses the object.
  if (!g_SoundHardware) g_SoundHardware = new SoundHardware();
  g_SoundHardware->Init();
}

void Audio_RegisterModule() {
  Fill(g_RunnerSlots.Audio_Init, Audio_Init);
  // Useful only after the chunks are read: a sound whose audioData is still null is skipped by
  // AudioSound_Prepare.
  Fill(g_RunnerSlots.Audio_PrepareSounds, Audio_PrepareSounds);
  Fill(g_RunnerFreeSteps.Audio, Audio_Shutdown);
  Fill(g_AssetHooks.SoundFind, Audio_GetSoundIndex);
  Fill(g_FrameHooks.AudioTick, Audio_Tick);
  // Ending the game stops every sound at once.
  Fill(g_FrameHooks.StopAllSounds, [] { Audio_StopAll(true); });
  Fill(g_ResourceCountHooks.audioEmitters, Audio_CountEmitters);
  // The three readers depend on each other's results. Audio_Load clears the groups and builds the
  // sound table, and Audio_WAVsChunk binds data to the sounds in that table; if it finds no
  // groups, it puts every sound in group 0.
  GameData_RegisterChunkReader(ChunkTag("SOND"), Audio_Load);
  GameData_RegisterChunkReader(ChunkTag("AUDO"), Audio_WAVsChunk);
  GameData_RegisterChunkReader(ChunkTag("AGRP"), AudioGroup_Load);
  // Repeated by AudioOgg_Init; here it gives the engine its callbacks before any source pool
  // exists.
  AudioOgg_Connect();
  // The streamed-audio overlay is the Ogg engine's sync-group panel, drawn with the debug
  // overlay's own rectangles and font.
  Fill(g_OggOverlayHooks.drawRect, DebugOverlay_DrawRect);
  Fill(g_OggOverlayHooks.drawTextOutlined,
       [](float x, float y, uint32_t outline, uint32_t colour, const char* text) {
         // The text is passed as an argument to "%s", so a percent sign in it, as in "50%", is
         // drawn and not read as a format.
         DebugOverlay_DrawTextOutlined(x, y, outline, colour, "%s", text);
       });
  // Reads the spacing at each call, so a font set up or changed after registration is followed.
  Fill(g_OggOverlayHooks.lineHeight, [] { return g_DebugFontLineSpacing; });
  Fill(g_DebugOverlayHooks.DrawStreamedAudioOverlay, Audio_DrawOggDebug);

  // Run-time sounds, recording, the built-ins, the status event and the source table.
  Fill(g_KVLRegistrars.Sound, Audio_RegisterFunctions);
  Fill(g_RunnerSlots.Audio_PostSystemStatus, Audio_PostSystemStatus);
  // Until these two are filled, null hooks mean that nothing is queued or recorded.
  Fill(g_AudioQueueHooks.ProcessQueueBuffers, Audio_ProcessQueueBuffers);
  Fill(g_AudioQueueHooks.CollectRecording, Audio_CollectRecording);
  Fill(g_BufferRelocationHook, Audio_BufferRelocated);
  Fill(g_AudioOverlayOps.drawRect, DebugOverlay_DrawRect);
  // Copies the slot filled above for the Ogg panel, so it must stay after that step; the line
  // height below depends on the same order.
  Fill(g_AudioOverlayOps.drawTextOutlined, g_OggOverlayHooks.drawTextOutlined);
  Fill(g_AudioOverlayOps.textWidth, [](const char* text) {
    // The length passed is in bytes, not characters.
    return float(DebugOverlay_GetTextWidth(text, int32_t(strlen(text))));
  });
  Fill(g_AudioOverlayOps.lineHeight, g_OggOverlayHooks.lineHeight);
  Fill(g_DebugOverlayHooks.DrawAudioOverlay, Audio_DrawDebugOverlay);
}
