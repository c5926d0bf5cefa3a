// The tick's ramps and gains, and the properties of sounds and voices: gain, pitch,
// track position, length and the channel count.
#include <cmath>

#include "audio/audio_manager_fixture.h"

using namespace kvaudiotest;
using namespace kval;

namespace {

// Drives gain ramps, pitch, length, track position and the channel count through the Audio_ calls,
// and checks what the getters answer as well as what reaches the sources. SetUp loads the same two
// sounds before each test, which then uses index 0 or 1 for a sound and the id returned by a play
// call for a voice. Ramps advance only when Tick runs, so a timed gain reads as its old value
// until then. A voice's source carries the sound's value multiplied by the voice's own.
class AudioPropertyTest : public AudioManagerTest {
 protected:
  void SetUp() override {
    AudioManagerTest::SetUp();
    // Sound 0: two seconds; sound 1: 88200 data bytes of 16-bit mono at 44100 Hz.
    LoadWavs(
        {SoxWav({"2", "sine", "440"}), gamedata::MakeWav16(std::vector<int16_t>(44100), 44100, 1)});
  }
};

TEST_F(AudioPropertyTest, ASoundRampReachesHalfwayAndThenExactlyItsTarget) {
  Audio_SetGain(0, 0.0f, 0);
  Audio_SetGain(0, 1.0f, 1000);
  EXPECT_EQ(Audio_GetGain(0), 0.0f) << "a ramp starts from the old value";
  // Ramp times are in milliseconds and this argument is in microseconds, so 500000 is half of the
  // 1000 ms ramp.
  Tick(1, 500000);
  EXPECT_NEAR(Audio_GetGain(0), 0.5f, 1e-6);
  Tick(1, 500000);
  EXPECT_NEAR(Audio_GetGain(0), 1.0f, 1e-6);
  // Only a tick past the end settles the gain on the exact target and puts rampEndTime back to 0;
  // up to that point the value is merely near.
  Tick(1, 1);
  EXPECT_EQ(Audio_GetGain(0), 1.0f);
  EXPECT_EQ(Audio_GetSound(0)->rampEndTime, 0);
}

TEST_F(AudioPropertyTest, ASoundRampMovesTheGainOfEveryVoice) {
  const int32_t a = Audio_PlaySoundPlain(0, 1, 1);
  const int32_t b = Audio_PlaySoundPlain(0, 1, 1);
  Audio_SetGain(b, 0.5f, 0);
  Audio_SetGain(0, 0.0f, 1000);
  Tick(1, 250000);
  // A quarter of the way from 1 to 0 the sound's gain is 0.75. Voice a has gain 1 and gets 0.75,
  // voice b has 0.5 and gets 0.75 * 0.5 = 0.375.
  EXPECT_NEAR(SourceGain(Audio_FindVoice(a)), 0.75f, 1e-5);
  EXPECT_NEAR(SourceGain(Audio_FindVoice(b)), 0.375f, 1e-5);
}

TEST_F(AudioPropertyTest, GainAtOnceOrOverTime) {
  const int32_t id = Audio_PlaySoundPlain(0, 1, 1);
  Audio_SetGain(0, 0.5f, 0);
  EXPECT_EQ(Audio_GetGain(0), 0.5f);
  EXPECT_EQ(SourceGain(Audio_FindVoice(id)), 0.5f) << "applied to the sources at once";
  Audio_SetGain(0, 0.25f, 1000);
  EXPECT_EQ(Audio_GetGain(0), 0.5f);
  Audio_SetGain(id, -1.0f, 0);
  EXPECT_EQ(Audio_GetGain(id), 0.0f) << "a negative gain becomes 0";
  // An unknown id answers 0 here, but the base gain answers 1, which is neutral as a factor.
  EXPECT_EQ(Audio_GetGain(12345), 0.0f);
  EXPECT_EQ(Audio_GetSoundBaseGain(12345), 1.0f);
}

TEST_F(AudioPropertyTest, PitchIsClamped) {
  const std::pair<float, float> cases[] = {
      {1000.0f, 256.0f}, {0.0f, 0.0039f}, {-3.0f, 0.0039f}, {2.0f, 2.0f}};
  // The order of the cases matters: the last one leaves sound 0 at pitch 2, which the voice played
  // below picks up.
  for (auto [asked, stored] : cases) {
    Audio_SetPitch(0, asked);
    EXPECT_EQ(Audio_GetPitch(0), stored) << asked;
  }
  const int32_t id = Audio_PlaySoundPlain(0, 1, 0);
  float pitch = 0;
  alGetSourcef(Audio_SourceOf(Audio_FindVoice(id)), AL_PITCH, &pitch);
  EXPECT_EQ(pitch, 2.0f);
  Audio_SetPitch(id, 0.5f);
  EXPECT_EQ(Audio_GetPitch(id), 0.5f);
  EXPECT_EQ(Audio_GetPitch(0), 2.0f) << "a voice's pitch leaves its sound's alone";
}

TEST_F(AudioPropertyTest, LengthComesFromTheBuffer) {
  // 88200 bytes at 2 bytes a sample are 44100 samples, one second at 44100 Hz.
  EXPECT_FLOAT_EQ(Audio_GetSoundLength(1), 1.0f);
  EXPECT_FLOAT_EQ(Audio_GetSoundLength(0), 2.0f);
  const int32_t id = Audio_PlaySoundPlain(1, 1, 0);
  EXPECT_FLOAT_EQ(Audio_GetSoundLength(id), 1.0f);
  EXPECT_EQ(Audio_GetSoundLength(77), -1.0f);
}

TEST_F(AudioPropertyTest, TrackPositionsOfSoundsAndVoices) {
  Audio_SetTrackPos(1, 5.0f);
  EXPECT_EQ(Audio_GetTrackPos(1), 0.0f) << "past the length changes nothing";
  Audio_SetTrackPos(1, 0.5f);
  EXPECT_EQ(Audio_GetTrackPos(1), 0.5f);
  const int32_t id = Audio_PlaySoundPlain(1, 1, 0);
  EXPECT_NEAR(Audio_GetTrackPos(id), 0.5f, 1e-4) << "new voices start at the offset";
  // 4410 frames are a tenth of a second at 44100 Hz, which moves the voice from 0.5 to 0.6.
  Mix(4410);
  EXPECT_NEAR(Audio_GetTrackPos(id), 0.6f, 1e-3);
  Audio_SetTrackPos(id, 0.25f);
  EXPECT_NEAR(Audio_GetTrackPos(id), 0.25f, 1e-3);
  // No queue was created here; the id's range alone is enough to get the refusal.
  Audio_SetTrackPos(200001, 1.0f);
  EXPECT_TRUE(
      console_.Has("Error: audio_sound_set_track_position not supported on sound queues.\n"));
}

TEST_F(AudioPropertyTest, TheChannelCountRule) {
  const std::pair<int32_t, int32_t> rule[] = {{1, 4}, {2, 4},  {3, 6}, {5, 6},
                                              {6, 8}, {7, 10}, {8, 8}, {128, 128}};
  // The result does not rise steadily with the request: 7 gives 10, while 8 gives 8.
  for (auto [asked, count] : rule) EXPECT_EQ(Audio_ChannelCountFor(asked), count) << asked;

  const int32_t id = Audio_PlaySoundPlain(0, 1, 1);
  Audio_SetChannelCount(3);
  EXPECT_EQ(g_Audio.sources.size(), 6u);
  EXPECT_TRUE(console_.Has("Audio setting channel count to 6\n"));
  EXPECT_EQ(Audio_FindVoice(id), nullptr) << "changing the count ends every sound";
  EXPECT_TRUE(g_Audio.voices.empty());
  Audio_SetChannelCount(6);
  EXPECT_EQ(g_Audio.sources.size(), 8u);
  console_.text.clear();
  // Asking for 6 already gave 8 sources, so this request matches the current count and prints
  // nothing.
  Audio_SetChannelCount(8);
  EXPECT_EQ(g_Audio.sources.size(), 8u);
  EXPECT_EQ(console_.text, "") << "unchanged";
  EXPECT_EQ(g_Audio.voiceLimit, 8);
}

TEST_F(AudioPropertyTest, ChangingTheChannelCountEmptiesEmitterVoiceArrays) {
  const int32_t e = Audio_CreateEmitter();
  ASSERT_GT(Audio_PlaySound(e, 0, 1, 1), 0);
  Audio_SetChannelCount(3);
  // The slot count stays at 1 and only the pointer is cleared, so code that walks the array has to
  // expect null entries.
  ASSERT_EQ(g_Audio.emitters[0]->voiceCount, 1);
  EXPECT_EQ(g_Audio.emitters[0]->voices[0], nullptr);
  Tick();  // the emitter tick would otherwise reach a deleted voice
}

}  // namespace
