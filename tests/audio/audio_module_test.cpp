// Audio_RegisterModule fills every slot and hook the audio module owns.
#include <gtest/gtest.h>

#include "assets/chunk_tags.h"
#include "assets/chunk_walker.h"
#include "assets/tags.h"
#include "audio/audio_buffer_sound.h"
#include "audio/audio_builtins.h"
#include "audio/audio_debug_overlay.h"
#include "audio/audio_group.h"
#include "audio/audio_manager.h"
#include "audio/audio_manager_ogg.h"
#include "audio/audio_module.h"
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
#include "support/module_slots_check.h"

namespace {

// The slots the module's registration fills, as its file lists them.
TEST(AudioModuleTest, RegisteringFillsEverySlotTheModuleOwns) {
  // The call fills global tables that belong to several parts of the runner, such as the frame
  // hooks, the asset hooks and the debug overlay. It needs no game, device or audio manager to be
  // set up first, and nothing here empties the slots again afterwards.
  Audio_RegisterModule();
  // The list is kept by hand: a slot that the registration starts to fill is checked only once it
  // is added here, and one that moves to another module has to be taken out. The check is about
  // slots being filled; it does not call the functions in them, so their behaviour is left to the
  // other audio tests.
  kvtest::ExpectSlotsFilled({
      KV_MODULE_SLOT(g_RunnerSlots.Audio_Init),
      KV_MODULE_SLOT(g_RunnerSlots.Audio_PrepareSounds),
      KV_MODULE_SLOT(g_RunnerFreeSteps.Audio),
      KV_MODULE_SLOT(g_AssetHooks.SoundFind),
      KV_MODULE_SLOT(g_FrameHooks.AudioTick),
      KV_MODULE_SLOT(g_FrameHooks.StopAllSounds),
      KV_MODULE_SLOT(g_ResourceCountHooks.audioEmitters),
      KV_MODULE_SLOT(g_OggOverlayHooks.drawRect),
      KV_MODULE_SLOT(g_OggOverlayHooks.drawTextOutlined),
      KV_MODULE_SLOT(g_OggOverlayHooks.lineHeight),
      KV_MODULE_SLOT(g_DebugOverlayHooks.DrawStreamedAudioOverlay),
      KV_MODULE_SLOT(g_KVLRegistrars.Sound),
      KV_MODULE_SLOT(g_RunnerSlots.Audio_PostSystemStatus),
      KV_MODULE_SLOT(g_AudioQueueHooks.ProcessQueueBuffers),
      KV_MODULE_SLOT(g_AudioQueueHooks.CollectRecording),
      KV_MODULE_SLOT(g_BufferRelocationHook),
      KV_MODULE_SLOT(g_AudioOverlayOps.drawRect),
      KV_MODULE_SLOT(g_AudioOverlayOps.drawTextOutlined),
      KV_MODULE_SLOT(g_AudioOverlayOps.textWidth),
      KV_MODULE_SLOT(g_AudioOverlayOps.lineHeight),
      KV_MODULE_SLOT(g_DebugOverlayHooks.DrawAudioOverlay),
  });
}

}  // namespace
