// The audio tick with every one of the 128 voices live: ramps, the gain of every voice
// set on its source, and emitter voices moved, once per frame.
#include <benchmark/benchmark.h>

#include <vector>

#include "assets/game_data_hooks.h"
#include "audio/al/al_types.h"
#include "audio/al/alc_device.h"
#include "audio/al/alu.h"
#include "audio/audio_manager.h"
#include "core/console.h"
#include "run/command_line.h"

namespace {

struct Quiet : tagIConsole {
  void Output(const char*, ...) override {}
};

void BM_AudioTickWith128Voices(benchmark::State& state) {
  Quiet quiet;
  tagIConsole* saved = DebugConsole;
  DebugConsole = &quiet;
  auto savedHook = g_GameDataHooks.AudioSystemEnabled;
  g_GameDataHooks.AudioSystemEnabled = [] { return true; };
  kval::ALCdevice_struct device;
  kval::aluInitPanning(&device);
  kval::ALCcontext* context = kval::alcCreateContext(&device, nullptr);
  kval::alcMakeContextCurrent(context);
  Audio_InitManager();
  // One second of silence as a buffer sound all voices loop over.
  std::vector<int16_t> samples(44100);
  auto* sound = new AudioSound();
  kval::alGenBuffers(1, &sound->alBuffer);
  kval::alBufferData(sound->alBuffer, kval::AL_FORMAT_MONO16, samples.data(),
                     int32_t(samples.size() * 2), 44100);
  g_Audio.sounds.push_back(sound);
  g_Audio.names.push_back(nullptr);
  const int32_t emitter = Audio_CreateEmitter();
  for (int i = 0; i < 128; ++i) {
    if (i % 2)
      Audio_PlaySound(emitter, 0, 1, 1);
    else
      Audio_PlaySoundPlain(0, 1, 1);
  }
  Audio_SetGain(0, 0.5f, 100000);
  for (auto _ : state) Audio_Tick();
  Audio_Shutdown();
  kval::alcMakeContextCurrent(nullptr);
  kval::alcDestroyContext(context);
  g_GameDataHooks.AudioSystemEnabled = savedHook;
  DebugConsole = saved;
}
BENCHMARK(BM_AudioTickWith128Voices);

}  // namespace
