// Ogg sounds through the manager: decoded at load, kept compressed and streamed from the
// bundle, played on the streaming engine's channels with its threads running; the stop
// that waits for the engine, and the track position counted from decoded blocks.
#include <chrono>
#include <cmath>
#include <thread>

#include "audio/audio_manager_fixture.h"
#include "audio/audio_manager_ogg.h"
#include "audio/ogg_audio.h"
#include "audio/ogg_sync_thread.h"
#include "data/save_area.h"

using namespace kvaudiotest;
using namespace kval;

namespace {

class AudioOggTest : public AudioManagerTest {
 protected:
  void SetUp() override {
    AudioManagerTest::SetUp();
    ogg_ = OggTone({"2", "sine", "440"});
    kvtest::WriteFile(dir_.File("music.ogg"), std::string(ogg_.begin(), ogg_.end()));
    SaveArea_SetBundleDirectory(dir_.path().c_str());
    Load({{.name = "snd_decoded", .kind = 103, .audioIndex = 0},
          {.name = "snd_compressed", .kind = 102, .audioIndex = 0},
          {.name = "snd_streamed", .kind = 100, .fileName = "music.ogg"}},
         {ogg_});
  }
  void TearDown() override {
    AudioManagerTest::TearDown();
    SaveArea_SetBundleDirectory("");
  }
  // Mixes in real time, so that the engine's threads keep the queue filled; the power
  // of the last block.
  double MixFor(double seconds) {
    double power = 0;
    for (int i = 0; i < int(seconds * 10 + 0.5); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      const std::vector<float> block = Mix(4410);
      power = 0;
      for (float v : block) power += double(v) * v;
      power /= 4410;
    }
    return power;
  }
  // Ticks until `done` holds, at most about two seconds.
  template <typename F>
  bool TickUntil(F&& done) {
    for (int i = 0; i < 200 && !done(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      Tick();
    }
    return done();
  }
  kvtest::TempDir dir_;
  std::vector<uint8_t> ogg_;
};

TEST_F(AudioOggTest, ADecodedAtLoadSoundPlaysFromItsBuffer) {
  const AudioSound* decoded = Audio_GetSound(0);
  ASSERT_NE(decoded->alBuffer, 0u);
  EXPECT_NEAR(Audio_GetSoundLength(0), 2.0f, 0.01f);
  const int32_t id = Audio_PlaySoundPlain(0, 1, 0);
  const AudioVoice* voice = Audio_FindVoice(id);
  ASSERT_NE(voice, nullptr);
  EXPECT_EQ(voice->ogg, 0) << "a decoded sound is not played by the engine";
  EXPECT_GT(MixFor(0.1), 0.01);
}

TEST_F(AudioOggTest, ACompressedSoundStreamsOnItsVoicesChannel) {
  EXPECT_EQ(Audio_GetSound(1)->alBuffer, 0u);
  EXPECT_EQ(Audio_GetType(1), 0);
  const int32_t id = Audio_PlaySoundPlain(1, 1, 0);
  AudioVoice* voice = Audio_FindVoice(id);
  ASSERT_NE(voice, nullptr);
  EXPECT_EQ(voice->ogg, 1);
  EXPECT_TRUE(Audio_IsPlaying(1));
  EXPECT_GT(MixFor(0.5), 0.01) << "the engine's thread feeds the voice's source";
  EXPECT_NEAR(Audio_GetTrackPos(id), 0.5f, 0.2f);
  EXPECT_NEAR(Audio_GetSoundLength(id), 2.0f, 0.01f);
  EXPECT_EQ(Audio_GetSound(1)->sampleRate, 44100);
  // An immediate stop leaves the voice to the engine, whose tick frees it.
  AudioVoice_Stop(voice, true);
  EXPECT_EQ(voice->stopped, 1);
  EXPECT_EQ(voice->active, 1);
  EXPECT_EQ(Audio_GetTrackPos(id), 0.0f) << "a stopped Ogg voice has no position";
  EXPECT_TRUE(TickUntil([&] { return voice->active == 0; }));
}

TEST_F(AudioOggTest, AStreamedSoundFindsItsFileInTheBundle) {
  EXPECT_EQ(Audio_GetType(2), 1);
  const int32_t id = Audio_PlaySoundPlain(2, 1, 1);
  ASSERT_GT(id, 0);
  const AudioSound* streamed = Audio_GetSound(2);
  ASSERT_NE(streamed->resolvedPath, nullptr);
  EXPECT_EQ(std::string(streamed->resolvedPath), dir_.File("music.ogg"));
  EXPECT_GT(MixFor(0.3), 0.01);
  Audio_StopSound(id);  // the gentle stop of an Ogg voice
  Tick(2);
  EXPECT_TRUE(TickUntil([&] { return !Audio_FindVoice(id) && g_Audio.voices[0]->active == 0; }));
}

TEST_F(AudioOggTest, AStartOffsetIsWhereNewOggVoicesBegin) {
  Audio_SetTrackPos(1, 1.5f);
  EXPECT_EQ(Audio_GetTrackPos(1), 1.5f);
  const int32_t id = Audio_PlaySoundPlain(1, 1, 0);
  MixFor(0.2);
  EXPECT_NEAR(Audio_GetTrackPos(id), 1.7f, 0.2f);
}

TEST_F(AudioOggTest, SyncGroupsTakeOnlyOggSounds) {
  const int32_t group = Audio_CreateSyncGroup(false);
  ASSERT_GE(group, 0);
  EXPECT_EQ(Audio_PlaySoundInSyncGroup(group, 0), -1) << "decoded at load is not Ogg";
  // The script receives the engine's answer, the channel argument of a group play (-1);
  // the sound is added all the same.
  EXPECT_EQ(Audio_PlaySoundInSyncGroup(group, 1), -1);
  ASSERT_NE(g_OggAudio.Group(group), nullptr);
  EXPECT_EQ(g_OggAudio.Group(group)->nextSlot, 1);
  Audio_StartSyncGroup(group);
  EXPECT_TRUE(Audio_IsSyncGroupPlaying(group));
  Audio_StopSyncGroup(group);
  EXPECT_FALSE(Audio_IsSyncGroupPlaying(group));
  Audio_SetSyncGroupDebug(group);
  EXPECT_EQ(g_AudioDebugFlags, 32);
  Audio_SetSyncGroupDebug(-1);
  EXPECT_EQ(g_AudioDebugFlags, 0);
  Audio_DestroySyncGroup(group);
}

}  // namespace
