// Sound hardware start-up: "-noaudio" opens nothing, alutInit succeeds once, and errors
// left by the device are reported.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdlib>
#include <string>

#include "audio/al/al_types.h"
#include "audio/al/alc_device.h"
#include "audio/audio_manager.h"
#include "audio/audio_module.h"
#include "audio/audio_records.h"
#include "audio/sound_hardware.h"
#include "core/console.h"
#include "run/command_line.h"
#include "run/runner_slots.h"

using namespace kval;

namespace {

// Checks the start of the sound hardware, the error report, and how the listener, voice and
// emitter records behave. The device and context are process-wide, as are g_AudioEnabled,
// DebugConsole and the runner slots, so tests put back what they change or leave it in a state
// later tests can use. The console type collects formatted output in a string, so that a test can
// point DebugConsole at it and compare the exact text.
struct SoundHardwareCapturingConsole : tagIConsole {
  void Output(const char* format, ...) override {
    char line[512];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    text += line;
  }
  std::string text;
};

}  // namespace

TEST(SoundHardware, NoAudioOpensNothingAndAlutInitSucceedsOnce) {
  // The device and context are opened once per process: in a run of the whole program an
  // earlier test (a runner started by it) may have done so already.
  if (alutContext()) GTEST_SKIP() << "an earlier test of this process opened the device";
  // Clears the current context first, so that the check after Init cannot be met by one left over
  // from another test.
  alcMakeContextCurrent(nullptr);
  SoundHardware hardware;
  EXPECT_EQ(hardware.masterGain, 1.0f);
  g_AudioEnabled = false;
  EXPECT_EQ(hardware.Init(), 0);
  EXPECT_EQ(AL_GetCurrentContext(), nullptr) << "-noaudio opens no device";
  g_AudioEnabled = true;

  // alutInit wants both pointers or neither, so a real argv is needed to test each one-sided call.
  char empty[1] = {'\0'};
  char* argv[1] = {empty};
  int argc = 0;
  EXPECT_FALSE(alutInit(nullptr, argv)) << "exactly one pointer null";
  EXPECT_FALSE(alutInit(&argc, nullptr));
  // SDL reads the driver name when the device is opened, so it must be set before alutInit. The
  // dummy driver needs no sound card.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  ASSERT_TRUE(alutInit(&argc, argv));
  unsetenv("SDL_AUDIODRIVER");
  ALCcontext* context = AL_GetCurrentContext();
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(context, alutContext());
  ASSERT_NE(dynamic_cast<ALCdevice_sdl*>(context->device), nullptr);
  EXPECT_FALSE(alutInit(&argc, argv)) << "a second call changes nothing";
  EXPECT_EQ(AL_GetCurrentContext(), context);
  // Two null pointers are a valid pair, but the call still fails because the context already
  // exists.
  EXPECT_FALSE(alutInit(nullptr, nullptr));
  // Leave no mixing thread behind for the other tests. The context stays (without a
  // device): the sound hardware hands it out for the rest of the process.
  alcCloseDevice(context->device);
  // alutContext() keeps handing out this context, and code such as RunnerAudioGiveBack takes a
  // non-null device for an open one.
  context->device = nullptr;
  alcMakeContextCurrent(nullptr);
}

TEST(SoundHardware, ReportsAnErrorLeftBehindAndClearsIt) {
  SoundHardwareCapturingConsole console;
  tagIConsole* saved = DebugConsole;
  DebugConsole = &console;
  // With no error pending this prints nothing, which the single line expected below confirms.
  ReportALError();
  alSetError(nullptr, AL_INVALID_VALUE);
  ReportALError();
  // Put back before the checks, because the capturing console is a local and must not stay
  // reachable through the global.
  DebugConsole = saved;
  // The same code in hex and decimal: 0xa003 is 40960 + 3 = 40963.
  EXPECT_EQ(console.text, "AL Error : 0000a003(40963)\n");
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST(SoundHardware, TheModuleFillsTheStartUpSlot) {
  // The slot table is shared by the whole process, so the earlier entry is kept and put back.
  auto saved = g_RunnerSlots.Audio_Init;
  Audio_RegisterModule();
  EXPECT_EQ(g_RunnerSlots.Audio_Init, &Audio_Init);
  g_RunnerSlots.Audio_Init = saved;
}

TEST(AudioRecords, ListenerVoiceAndEmitterDefaults) {
  AudioListener listener;
  EXPECT_EQ(listener.at[2], -1.0f);
  EXPECT_EQ(listener.up[2], 1.0f);
  EXPECT_EQ(listener.GetGain(), 1.0f);
  AudioVoice voice;
  EXPECT_EQ(voice.sourceIndex, -1);
  EXPECT_EQ(voice.priority, 1.0f);
  EXPECT_EQ(voice.listenerMask, g_DefaultListenerMask);
  AudioEmitter emitter;
  EXPECT_EQ(emitter.falloffReference, 100.0f);
  EXPECT_EQ(emitter.falloffMaximum, 100000.0f);
  EXPECT_EQ(emitter.voiceCount, 0);
}

TEST(AudioRecords, EmittersReuseSlotsOfInactiveVoices) {
  AudioEmitter emitter;
  emitter.listenerMask = 6;
  AudioVoice a, b, c;
  a.active = b.active = c.active = 1;
  emitter.AddVoice(&a);
  emitter.AddVoice(&b);
  EXPECT_EQ(emitter.voiceCount, 2);
  EXPECT_EQ(a.emitter, &emitter);
  EXPECT_EQ(a.listenerMask, 6u);
  a.active = 0;
  // a holds slot 0 and b slot 1. With a inactive, c takes slot 0 and voiceCount stays at 2 instead
  // of growing.
  emitter.AddVoice(&c);
  EXPECT_EQ(emitter.voiceCount, 2) << "the inactive voice's slot is reused";
  EXPECT_EQ(emitter.voices[0], &c);
  // Removal leaves a null hole and does not move later voices down, so slot numbers stay stable.
  emitter.RemoveVoice(&b);
  EXPECT_EQ(b.emitter, nullptr);
  EXPECT_EQ(emitter.voices[1], nullptr);
  AudioVoice stranger;
  AudioEmitter other;
  stranger.emitter = &other;
  emitter.RemoveVoice(&stranger);
  EXPECT_EQ(stranger.emitter, &other) << "a voice not on the emitter is ignored";
  emitter.AddVoice(&b);
  EXPECT_EQ(emitter.voices[1], &b) << "the emptied slot is reused";
}

TEST(AudioRecords, TheListenerReportsFailedCalls) {
  alcMakeContextCurrent(nullptr);
  AudioListener listener;
  listener.Apply();  // nothing without a context
  ALCcontext* context = alcCreateContext(nullptr, nullptr);
  alcMakeContextCurrent(context);
  listener.position[0] = 4;
  listener.velocity[2] = -2;
  listener.at[0] = 1;
  // Apply copies position, velocity and both orientation vectors to the current context; setting
  // the fields alone changes nothing there.
  listener.Apply();
  EXPECT_EQ(context->listener.position[0], 4.0f);
  EXPECT_EQ(context->listener.velocity[2], -2.0f);
  EXPECT_EQ(context->listener.at[0], 1.0f);
  EXPECT_EQ(context->listener.up[2], 1.0f);
  // Unlike the fields above, the gain reaches the context at once, without another Apply.
  listener.SetGain(0.25f);
  EXPECT_EQ(context->listener.gain, 0.25f);
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(context);
}
