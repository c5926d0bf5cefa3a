#include "audio/audio_module.h"

#include "audio/sound_hardware.h"
#include "run/runner_slots.h"

void Audio_StartHardware() {
  if (!g_SoundHardware) g_SoundHardware = new SoundHardware();
  g_SoundHardware->Init();
}

void Audio_RegisterModule() { g_RunnerSlots.Audio_Init = Audio_StartHardware; }
