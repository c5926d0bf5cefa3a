// Voices: allocation by priority, stealing, the Ogg rule, the gentle stop, pause and
// resume, and plays that start nothing.
#include "audio/audio_manager_fixture.h"
#include "audio/audio_manager_ogg.h"

using namespace kvaudiotest;
using namespace kval;

namespace {

// Sound 0 lasts two seconds, so it outlives the short mixes in these tests; sound 1 is over after
// 10 ms.
class AudioVoiceTest : public AudioManagerTest {
 protected:
  void SetUp() override {
    AudioManagerTest::SetUp();
    LoadWavs({SoxWav({"2", "sine", "440"}), SoxWav({"0.01", "sine", "440"})});
  }
  // Fills every voice with sound 0 at the given priority.
  void FillVoices(double priority) {
    // The plays loop, so no voice ends on its own and frees a slot. Ids start at 400001, so a
    // lower answer means that no voice was given.
    for (int i = 0; i < 128; ++i) ASSERT_GE(Audio_PlaySoundPlain(0, priority, 1), 400001);
  }
};

TEST_F(AudioVoiceTest, PlaysTakeIncreasingIdsAndStartTheSource) {
  const int32_t a = Audio_PlaySoundPlain(0, 1, 0);
  const int32_t b = Audio_PlaySoundPlain(0, 1, 1);
  EXPECT_EQ(a, 400001);
  EXPECT_EQ(b, 400002);
  const AudioVoice* voice = Audio_FindVoice(b);
  ASSERT_NE(voice, nullptr);
  EXPECT_EQ(voice->loop, 1);
  EXPECT_EQ(voice->sourceIndex, 1);
  EXPECT_EQ(SourceState(voice), AL_PLAYING);
  EXPECT_TRUE(Audio_IsPlaying(0));
  EXPECT_TRUE(Audio_IsPlaying(a));
  EXPECT_TRUE(Audio_SoundExists(a));
}

// With 128 voices at priority 5, a play at 5 finds none strictly below it and answers -1. A play
// at 6 beats all of them, and the tie goes to the lowest index, slot 0.
TEST_F(AudioVoiceTest, AFullPoolStealsOnlyBelowTheNewPriority) {
  FillVoices(5);
  EXPECT_EQ(g_Audio.voices.size(), 128u);
  EXPECT_EQ(Audio_PlaySoundPlain(0, 5, 0), -1) << "equal priority steals nothing";
  // Read before the steal, because the slot's voiceId is overwritten by the new play.
  const int32_t firstId = g_Audio.voices[0]->voiceId;
  const int32_t id = Audio_PlaySoundPlain(0, 6, 0);
  ASSERT_GT(id, 0);
  EXPECT_EQ(g_Audio.voices[0]->voiceId, id) << "the first voice of the lowest priority";
  EXPECT_EQ(Audio_FindVoice(firstId), nullptr);
}

// Stopping drops the priority to -1e9, so even a play of priority 1 takes slot 40 while the other
// 127 voices stand at 5.
TEST_F(AudioVoiceTest, AStoppingVoiceIsStolenFirst) {
  FillVoices(5);
  const int32_t victim = g_Audio.voices[40]->voiceId;
  Audio_StopSound(victim);
  EXPECT_EQ(g_Audio.voices[40]->priority, -1e9f);
  const int32_t id = Audio_PlaySoundPlain(0, 1, 0);
  ASSERT_GT(id, 0);
  EXPECT_EQ(g_Audio.voices[40]->voiceId, id);
}

// A finished voice keeps its table entry. The second play takes entry 0 again, so the size stays
// 1.
TEST_F(AudioVoiceTest, FinishedVoicesAreReusedBeforeTheTableGrows) {
  const int32_t shortId = Audio_PlaySoundPlain(1, 1, 0);
  Mix(4410);  // 0.1 s: the 10 ms sound has ended
  EXPECT_FALSE(Audio_IsPlaying(shortId));
  EXPECT_EQ(SourceState(g_Audio.voices[0]), AL_STOPPED);
  Audio_PlaySoundPlain(0, 1, 0);
  EXPECT_EQ(g_Audio.voices.size(), 1u);
}

TEST_F(AudioVoiceTest, TheGentleStopSilencesAtOnceAndFreesOnTheSecondTick) {
  // A looping play, so only the stop can end it.
  const int32_t id = Audio_PlaySoundPlain(0, 1, 1);
  AudioVoice* voice = g_Audio.voices[0];
  Tick();
  // Stopping by sound index reaches the voice too: both the index and the voice id answer "not
  // playing" at once, though the source runs on for one more tick.
  Audio_StopSound(0);
  EXPECT_EQ(SourceGain(voice), 0.0f);
  EXPECT_FALSE(Audio_IsPlaying(0));
  EXPECT_FALSE(Audio_IsPlaying(id));
  Tick();
  EXPECT_EQ(voice->active, 1);
  EXPECT_EQ(SourceState(voice), AL_PLAYING) << "still running, silent";
  EXPECT_EQ(SourceGain(voice), 0.0f) << "the tick leaves a stopping voice alone";
  Tick();
  EXPECT_EQ(voice->active, 0);
  EXPECT_EQ(SourceState(voice), AL_STOPPED);
}

TEST_F(AudioVoiceTest, ARefusedWavGivesAVoiceIdAndPlaysNothing) {
  std::vector<uint8_t> refused = SoxWav({"0.1", "sine", "440"});
  // Byte 20 lies in the WAV header, so the sample data itself is unchanged.
  refused[20] = 3;
  LoadWavs({refused});
  const int32_t id = Audio_PlaySoundPlain(0, 1, 0);
  // A valid id is therefore no proof of sound; the voice's active field tells whether anything
  // started.
  EXPECT_GE(id, 400001);
  ASSERT_EQ(g_Audio.voices.size(), 1u);
  EXPECT_EQ(g_Audio.voices[0]->active, 0) << "the voice stays free";
  EXPECT_FALSE(Audio_IsPlaying(0));
  const std::vector<float> block = Mix(512);
  for (float v : block) ASSERT_EQ(v, 0.0f);
}

TEST_F(AudioVoiceTest, PlayFailuresAnswerTheirValues) {
  // An unknown sound answers 0, while an emitter or sync group that can't take the play answers
  // -1.
  EXPECT_EQ(Audio_PlaySoundPlain(7, 1, 0), 0);
  EXPECT_TRUE(console_.Has("Error: no sound exists for soundid 7\n"));
  EXPECT_EQ(Audio_PlaySoundAt(7, 0, 0, 0, 1, 2, 1, 0, 1), 0);
  // This must come before Audio_CreateEmitter, which ends the state being checked.
  EXPECT_EQ(Audio_PlaySound(0, 0, 0, 1), -1) << "no emitter table yet";
  const int32_t e = Audio_CreateEmitter();
  Audio_StopEmitterSounds(e);
  EXPECT_EQ(Audio_PlaySound(e, 0, 0, 1), -1);
  EXPECT_TRUE(console_.Has("Audio_PlaySound Attempting to play sound on inactive emitter 0\n"));
  EXPECT_EQ(Audio_PlaySoundInSyncGroup(0, 0), -1);
  EXPECT_TRUE(console_.Has("Error: cannot play uncompressed sounds in a sync group\n"));
}

// A voice id pauses that voice alone, and a sound index pauses each voice of the sound, here both
// a and b.
TEST_F(AudioVoiceTest, PauseAndResumeBySoundAndByVoice) {
  const int32_t a = Audio_PlaySoundPlain(0, 1, 1);
  const int32_t b = Audio_PlaySoundPlain(0, 1, 1);
  Audio_PauseSound(a);
  EXPECT_TRUE(Audio_IsPaused(a));
  EXPECT_FALSE(Audio_IsPaused(b));
  EXPECT_TRUE(Audio_IsPlaying(a)) << "a paused voice still counts as playing";
  Audio_PauseSound(0);
  EXPECT_TRUE(Audio_IsPaused(b));
  Audio_ResumeAll();
  EXPECT_FALSE(Audio_IsPaused(0));
  EXPECT_EQ(SourceState(Audio_FindVoice(a)), AL_PLAYING);
  Audio_PauseAll();
  EXPECT_TRUE(Audio_IsPaused(a) && Audio_IsPaused(b));
}

TEST_F(AudioVoiceTest, StopAllAtOnceFreesEveryVoice) {
  Audio_PlaySoundPlain(0, 1, 1);
  Audio_PlaySoundPlain(0, 1, 1);
  // With true there is no gentle stop: voices are free and sources stopped without a single Tick.
  Audio_StopAll(true);
  for (const AudioVoice* v : g_Audio.voices) {
    EXPECT_EQ(v->active, 0);
    EXPECT_EQ(SourceState(v), AL_STOPPED);
  }
}

// The Ogg rule: a WAV voice may give way to an Ogg play, an Ogg voice never to a WAV
// play, and an Ogg play only takes slots the Ogg engine serves.
TEST_F(AudioVoiceTest, OggPlaysStealWavVoicesButNotTheReverse) {
  Load({{.name = "wav", .audioIndex = 0}, {.name = "ogg", .kind = 102, .audioIndex = 1}},
       {SoxWav({"2", "sine", "440"}), SoxWav({"0.1", "sine", "440"})});
  FillVoices(5);
  for (AudioVoice* v : g_Audio.voices) EXPECT_EQ(v->ogg, 0);
  // Audio_AllocVoice only picks the slot. It starts nothing, so the test fills in the fields that
  // a real play would set.
  AudioVoice* stolen = Audio_AllocVoice(1, 6.0f);
  ASSERT_NE(stolen, nullptr);
  EXPECT_EQ(stolen, g_Audio.voices[0]);
  EXPECT_LT(stolen->sourceIndex, AudioOgg_ChannelCount());
  // Make the stolen slot an Ogg voice of low priority: a WAV play never takes it.
  stolen->active = 1;
  stolen->ogg = 1;
  stolen->priority = 0.0f;
  // By priority alone the slot at 0 would go first. Its ogg mark rules it out, so the search
  // settles on slot 1 at priority 5.
  AudioVoice* wav = Audio_AllocVoice(0, 6.0f);
  ASSERT_NE(wav, nullptr);
  EXPECT_NE(wav, stolen);
  EXPECT_EQ(wav, g_Audio.voices[1]);
}

TEST_F(AudioVoiceTest, OggPlaysGetOnlyTheEnginesChannels) {
  Load({{.name = "ogg", .kind = 102, .audioIndex = 0}}, {SoxWav({"0.1", "sine", "440"})});
  Audio_SetChannelCount(3);  // six sources, of which the engine serves four
  ASSERT_EQ(g_Audio.sources.size(), 6u);
  EXPECT_EQ(AudioOgg_ChannelCount(), 4);
  for (int i = 0; i < 6; ++i) {
    AudioVoice* v = Audio_AllocVoice(0, 1.0f);
    if (i >= 4) {
      EXPECT_EQ(v, nullptr) << "slot " << i;
      continue;
    }
    ASSERT_NE(v, nullptr);
    // Marks the slot as taken; otherwise the next call could return it again. All priorities are
    // 1, so stealing can't help slots 4 and 5, which stay out of reach although they are free.
    v->active = 1;
    v->ogg = 1;
    v->priority = 1.0f;
  }
}

}  // namespace
