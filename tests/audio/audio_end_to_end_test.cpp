// The whole runner plays a fixture game whose game-start event plays a 440 Hz sound:
// through SDL's disk driver the tone lands in a file, where numpy finds it; with
// "-noaudio" no device opens at all.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "audio/al/al_types.h"
#include "audio/al/alc_device.h"
#include "audio/audio_manager.h"
#include "audio/audio_manager_fixture.h"
#include "audio/audio_module.h"
#include "audio/one_sound_game.h"
#include "audio/sound_hardware.h"
#include "gamedata/asset_chunks.h"
#include "run/command_line.h"
#include "run/runner_fixture_functions.h"
#include "support/runner_harness.h"

namespace {

int32_t g_playedVoice = 0;

RValue& PlayTone(CInstance*, CInstance*, RValue& result, int, RValue**) {
  g_playedVoice = Audio_PlaySoundPlain(0, 10, 0);
  return result;
}

RValue& Nothing(CInstance*, CInstance*, RValue& result, int, RValue**) {
  return result;
}

void WriteToneGame(const std::string& path, const std::vector<uint8_t>& wav) {
  kvaudiotest::WriteOneSoundGame(path, "tone", 2, wav);
}

class AudioEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < kFixtureCodeCount; ++i)
      functions_[i] = {kFixtureNames[i], Nothing, nullptr};
    functions_[kFixture_kvl_Object_obj_walker_Other_2].function = PlayTone;
    game_ = dir_.File("tone.win");
    WriteToneGame(game_, kvaudiotest::SoxWav({"1", "sine", "440"}));
    Audio_RegisterModule();
    g_playedVoice = 0;
  }
  void TearDown() override {
    Audio_Shutdown();
    g_AudioEnabled = true;
  }
  kvtest::TempDir dir_;
  std::string game_;
  CompiledFunctionEntry functions_[kFixtureCodeCount];
  // Last, so that it goes first: before the folder the disk device writes into.
  kvaudiotest::RunnerAudioGiveBack giveBack_;
};

// CTest runs each test alone; in a run of the whole program an earlier test may have
// opened the device of the process already, with other settings.
#define KV_SKIP_IF_DEVICE_OPEN() \
  if (kval::alutContext()) GTEST_SKIP() << "an earlier test of this process opened the device"

// First: the device of a process is opened once and stays open.
TEST_F(AudioEndToEndTest, NoAudioOpensNoDevice) {
  KV_SKIP_IF_DEVICE_OPEN();
  g_AudioEnabled = false;  // as "-noaudio" leaves it
  kvtest::RunnerHarness h(functions_, kFixtureCodeCount);
  ASSERT_TRUE(h.Start(game_));
  EXPECT_EQ(g_playedVoice, -1);
  EXPECT_EQ(kval::alutContext(), nullptr);
  EXPECT_EQ(kval::AL_GetCurrentContext(), nullptr);
  EXPECT_TRUE(g_Audio.sources.empty());
  EXPECT_EQ(h.Tick(3), 3);
  h.Finish();
}

TEST_F(AudioEndToEndTest, TheToneReachesTheDiskDevice) {
  KV_SKIP_IF_DEVICE_OPEN();
  const std::string raw = dir_.File("out.raw");
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
  kvtest::RunnerHarness h(functions_, kFixtureCodeCount);
  ASSERT_TRUE(h.Start(game_));
  EXPECT_GE(g_playedVoice, 400001);
  kval::ALCcontext* context = kval::alutContext();
  ASSERT_NE(context, nullptr);
  ASSERT_NE(context->device, nullptr);
  const int frequency = context->device->frequency;
  const int outputs = context->device->outputCount;
  const bool isFloat = context->device->format == kval::AL_FORMAT_STEREO_FLOAT32 ||
                       context->device->format == kval::AL_FORMAT_MONO_FLOAT32;
  // A second of frames, in real time so that the device consumes what the mixer makes.
  for (int i = 0; i < 60; ++i) {
    ASSERT_EQ(h.Tick(1), 1);
    if (i == 0) {
      EXPECT_TRUE(Audio_IsPlaying(0));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(17));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  h.Finish();
  Audio_Shutdown();
  kval::alcMakeContextCurrent(nullptr);
  const std::string program =
      "import numpy as np\n"
      "d = np.fromfile('" +
      raw + "', dtype=np." + (isFloat ? "float32" : "int16") +
      ")\n"
      "d = d.reshape(-1, " +
      std::to_string(outputs) +
      ")[:, 0].astype(np.float64)\n"
      "loud = np.nonzero(np.abs(d) > 0.01 * np.abs(d).max())[0]\n"
      "d = d[loud[0]:loud[0] + " +
      std::to_string(frequency / 2) +
      "]\n"
      "s = np.abs(np.fft.rfft(d * np.hanning(len(d))))\n"
      "print(np.argmax(s) * " +
      std::to_string(frequency) + " / len(d), len(loud))\n";
  int code = -1;
  const std::string out = kvtest::RunPython(program, &code);
  ASSERT_EQ(code, 0) << out;
  double peak = 0;
  long loud = 0;
  ASSERT_EQ(std::sscanf(out.c_str(), "%lf %ld", &peak, &loud), 2) << out;
  EXPECT_NEAR(peak, 440.0, 4.0);
  EXPECT_GT(loud, frequency / 2) << "at least half a second of the tone";
}

// The run's end frees the sounds with the other tables, before the game image that their
// data points into: a game started after it sees none of them.
TEST_F(AudioEndToEndTest, TheRunsEndFreesTheSounds) {
  kvtest::RunnerHarness h(functions_, kFixtureCodeCount);
  ASSERT_TRUE(h.Start(game_));
  EXPECT_EQ(Audio_GetSoundCount(), 1);
  EXPECT_EQ(h.Tick(2), 2);
  h.Finish();
  EXPECT_EQ(Audio_GetSoundCount(), 0);
  EXPECT_TRUE(g_Audio.sources.empty());
  EXPECT_TRUE(g_Audio.names.empty());
}

}  // namespace
