// Emitters, the listener and the falloff model.
#include <cmath>

#include "audio/audio_manager_fixture.h"
#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "support/builtin_call.h"

using namespace kvaudiotest;
using namespace kval;
using kvtest::Num;
using kvtest::Str;

namespace {

// The value under a key of a ds_map, or undefined.
RValue Value(int32_t map, const char* key) {
  CDS_Map* m = DsMap_Get(map);
  if (!m) return RValue();
  // FindNode takes the key by address, so it needs a named object.
  RValue k(key);
  const DsMapElement* e = m->FindNode(&k);
  return e ? e->value : RValue();
}

// Follows one slot through its life: set, freed, read while free, then handed out again. Freeing
// only clears the active flag; the defaults are written when the slot is reused.
TEST_F(AudioManagerTest, FreedEmittersKeepTheirValuesAndAreReusedWithDefaults) {
  const int32_t e = Audio_CreateEmitter();
  ASSERT_EQ(e, 0);
  Audio_SetEmitterGain(e, 0.3f);
  Audio_SetEmitterPitch(e, 2.0f);
  Audio_SetEmitterPosition(e, 1, 2, 3);
  Audio_SetEmitterListenerMask(e, 6);
  // Besides stopping the emitter's voices, this call frees the emitter itself, as the next check
  // shows.
  Audio_StopEmitterSounds(e);
  EXPECT_FALSE(Audio_EmitterExists(e));
  EXPECT_EQ(Audio_GetEmitterGain(e), 0.3f) << "the getters do not look at the active flag";
  // The freed slot 0 is handed out again instead of a new index.
  EXPECT_EQ(Audio_CreateEmitter(), 0);
  EXPECT_TRUE(Audio_EmitterExists(0));
  float position[3];
  Audio_GetEmitterPosition(0, position);
  EXPECT_EQ(position[0], 0.0f);
  EXPECT_EQ(Audio_GetEmitterGain(0), 1.0f);
  EXPECT_EQ(Audio_GetEmitterPitch(0), 1.0f);
  EXPECT_EQ(Audio_GetEmitterListenerMask(0), 1u);
  EXPECT_EQ(g_Audio.emitters[0]->falloffReference, 100.0f);
  EXPECT_EQ(g_Audio.emitters[0]->falloffMaximum, 100000.0f);
}

TEST_F(AudioManagerTest, TheEmitterTableGrowsByEight) {
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Audio_CreateEmitter(), i);
  // Ten emitters do not fit in the first eight slots, so a second step of eight makes 16. The
  // count below covers only the ten in use.
  EXPECT_EQ(g_Audio.emitters.size(), 16u);
  EXPECT_EQ(Audio_CountEmitters(), 10);
  // Slot 12 lies inside the table but was never handed out, while -1 and 99 lie outside it. None
  // of these is an error: the getters answer 99 with a gain of 0 and a pitch of 1.
  EXPECT_FALSE(Audio_EmitterExists(12));
  EXPECT_FALSE(Audio_EmitterExists(-1));
  EXPECT_EQ(Audio_GetEmitterGain(99), 0.0f);
  EXPECT_EQ(Audio_GetEmitterPitch(99), 1.0f);
}

TEST_F(AudioManagerTest, NegativeGainAndPitchAreIgnored) {
  const int32_t e = Audio_CreateEmitter();
  Audio_SetEmitterGain(e, 0.7f);
  // The negative value is dropped rather than clamped to 0, so the earlier 0.7 must survive.
  Audio_SetEmitterGain(e, -0.5f);
  Audio_SetEmitterPitch(e, 1.5f);
  Audio_SetEmitterPitch(e, -1.0f);
  EXPECT_EQ(Audio_GetEmitterGain(e), 0.7f);
  EXPECT_EQ(Audio_GetEmitterPitch(e), 1.5f);
}

TEST_F(AudioManagerTest, VoicesOnAnEmitterFollowItsGainPitchAndFalloff) {
  LoadWavs({SoxWav({"2", "sine", "440"})});
  // The sound's gain and the emitter's multiply: 0.5 * 0.5 = 0.25, which a float holds exactly, so
  // the check below can ask for equality.
  Audio_GetSound(0)->gain = 0.5f;
  const int32_t e = Audio_CreateEmitter();
  Audio_SetEmitterGain(e, 0.5f);
  Audio_SetEmitterListenerMask(e, 3);
  const int32_t id = Audio_PlaySound(e, 0, 1, 1);
  const AudioVoice* voice = Audio_FindVoice(id);
  ASSERT_NE(voice, nullptr);
  EXPECT_EQ(voice->emitter, g_Audio.emitters[0]);
  EXPECT_EQ(voice->listenerMask, 3u);
  EXPECT_EQ(SourceGain(voice), 0.25f);
  // Changes to pitch and falloff must reach the source of a voice that is already playing, without
  // a tick in between.
  Audio_SetEmitterPitch(e, 2.0f);
  float pitch = 0;
  alGetSourcef(Audio_SourceOf(voice), AL_PITCH, &pitch);
  EXPECT_EQ(pitch, 2.0f);
  Audio_SetEmitterFalloff(e, 10, 500, 2);
  EXPECT_EQ(LookupSource(context_, Audio_SourceOf(voice))->maxDistance, 500.0f);
  EXPECT_EQ(LookupSource(context_, Audio_SourceOf(voice))->rolloffFactor, 2.0f);
  Audio_SetEmitterPosition(e, 40, 50, 0);
  // The new position is looked for on the source only after a tick.
  Tick();
  EXPECT_EQ(LookupSource(context_, Audio_SourceOf(voice))->position[0], 40.0f);
  Audio_StopEmitterSounds(e);
  EXPECT_EQ(voice->stopping, 1) << "freeing the emitter stops its voices gently";
}

TEST_F(AudioManagerTest, AFinishedVoiceLeavesItsEmitterOnTheNextTick) {
  LoadWavs({SoxWav({"0.01", "sine", "440"})});
  const int32_t e = Audio_CreateEmitter();
  const int32_t id = Audio_PlaySound(e, 0, 0, 1);
  AudioVoice* voice = Audio_FindVoice(id);
  ASSERT_NE(voice, nullptr);
  // The sound lasts 0.01 s, which is 441 frames at 44100 Hz, so 2048 frames run well past its end.
  // Mixing only ends the source; the tick that follows is what releases the voice.
  Mix(2048);
  Tick();
  EXPECT_EQ(voice->active, 0);
  EXPECT_EQ(voice->emitter, nullptr);
  EXPECT_EQ(g_Audio.emitters[0]->voices[0], nullptr);
  // The same record comes back from the allocator, so a pointer to a finished voice may soon
  // describe another sound.
  EXPECT_EQ(Audio_AllocVoice(0, 1.0f), voice) << "free for reuse at once";
}

// Handing out a slot must break the links in both directions: the voice forgets the emitter and
// the emitter's voice count returns to 0. Otherwise a voice left from the earlier use would follow
// the gain and position of an unrelated new emitter.
TEST_F(AudioManagerTest, ResettingAnEmitterLetsGoOfItsVoices) {
  LoadWavs({SoxWav({"2", "sine", "440"})});
  const int32_t e = Audio_CreateEmitter();
  AudioVoice* voice = Audio_FindVoice(Audio_PlaySound(e, 0, 1, 1));
  ASSERT_NE(voice, nullptr);
  g_Audio.emitters[0]->active = 0;  // freed without its voices being stopped
  EXPECT_EQ(Audio_CreateEmitter(), 0);
  EXPECT_EQ(voice->emitter, nullptr);
  EXPECT_EQ(g_Audio.emitters[0]->voiceCount, 0);
}

TEST_F(AudioManagerTest, TheListenerAnswersForIndexZeroOnly) {
  EXPECT_EQ(Audio_GetListenerInfo(1), -1);
  EXPECT_EQ(Audio_GetListenerData(1), -1);
  EXPECT_EQ(Audio_GetListenerCount(), 1);
  // Each successful call creates a new map that belongs to the caller, hence the two destroy calls
  // at the end.
  const int32_t info = Audio_GetListenerInfo(0);
  ASSERT_GE(info, 0);
  ASSERT_NE(DsMap_Get(info), nullptr);
  EXPECT_EQ(Str(Value(info, "name")), "default");
  EXPECT_EQ(Num(Value(info, "mask")), 1.0);
  EXPECT_EQ(Num(Value(info, "index")), 0.0);
  Audio_SetListenerPosition(0, 4, 5, 6);
  Audio_SetListenerOrientation(0, 0, 0, 1, 0, 1, 0);
  const int32_t data = Audio_GetListenerData(0);
  // Position, velocity, look-at and up vectors with three components each make 12 entries.
  EXPECT_EQ(DsMap_Get(data)->Size(), 12);
  EXPECT_EQ(Num(Value(data, "y")), 5.0);
  EXPECT_EQ(Num(Value(data, "lookat_z")), 1.0);
  EXPECT_EQ(Num(Value(data, "up_y")), 1.0);
  DsMap_DestroyIndex(info);
  DsMap_DestroyIndex(data);
}

TEST_F(AudioManagerTest, TheTickHandsTheListenerToTheContext) {
  Audio_SetListenerPosition(0, 7, 8, 9);
  Audio_SetListenerVelocity(0, 1, 0, 0);
  EXPECT_EQ(context_->listener.position[0], 0.0f) << "stored only";
  Tick();
  EXPECT_EQ(context_->listener.position[0], 7.0f);
  EXPECT_EQ(context_->listener.position[2], 9.0f);
  EXPECT_EQ(context_->listener.velocity[0], 1.0f);
  // The test sets no orientation, so these values come from start-up and show that the tick passes
  // on the whole listener, not just what changed.
  EXPECT_EQ(context_->listener.at[2], 1.0f) << "start-up looks along +z";
  EXPECT_EQ(context_->listener.up[1], 1.0f);
}

TEST_F(AudioManagerTest, MasterGainIsClampedAndPassedOn) {
  Audio_SetMasterGain(0, 0.4f);
  EXPECT_EQ(Audio_GetMasterGain(0), 0.4f);
  EXPECT_EQ(context_->listener.gain, 0.4f);
  // Unlike an emitter's negative gain, which is ignored, a negative master gain is stored as 0.
  Audio_SetMasterGain(0, -2.0f);
  EXPECT_EQ(Audio_GetMasterGain(0), 0.0f);
  EXPECT_EQ(Audio_GetMasterGain(1), 0.0f);
}

TEST_F(AudioManagerTest, FalloffModelsMapToDistanceModels) {
  EXPECT_EQ(Audio_GetFalloffModel(), AL_NONE) << "the stored model starts at 0";
  EXPECT_EQ(context_->distanceModel, AL_INVERSE_DISTANCE) << "start-up sets the context's";
  for (int m = 0; m <= 6; ++m) {
    Audio_SetFalloffModel(m);
    // Relies on the distance model constants being consecutive: model 1 gives AL_INVERSE_DISTANCE
    // itself and model 6 the value five above it.
    EXPECT_EQ(Audio_GetFalloffModel(), m == 0 ? AL_NONE : AL_INVERSE_DISTANCE + m - 1);
  }
  // The setter does not fall back to the previous model: the getter answers -1 afterwards. Each of
  // the two calls writes its own console line.
  Audio_SetFalloffModel(9);
  EXPECT_EQ(Audio_GetFalloffModel(), -1);
  EXPECT_TRUE(console_.Has("Attempting to set audio falloff to unknown model\n"));
  EXPECT_TRUE(console_.Has("Audio falloff is an unknown model\n"));
}

// With the stored model 0 a positional voice far from the listener mixes as loud as
// one at the listener (the same power over both channels; only the panning differs).
TEST_F(AudioManagerTest, ThePositionalPlayUsesTheStoredModel) {
  LoadWavs({SoxWav({"1", "sine", "440"})});
  // Despite its name this returns power: the squares of all samples in both channels, summed and
  // divided by the 4410 frames. Adding the channels together keeps panning from affecting the
  // result.
  auto peak = [&] {
    const std::vector<float> block = Mix(4410);
    double power = 0;
    for (float v : block) power += double(v) * v;
    return float(power / 4410);
  };
  const int32_t near = Audio_PlaySoundAt(0, 0, 0, 0, 1, 100000, 1, 0, 1);
  const float nearPeak = peak();
  // Each measurement must contain one voice only, so the previous one is stopped before the next
  // begins.
  Audio_StopAll(true);
  const int32_t far = Audio_PlaySoundAt(0, 5000, 0, 0, 1, 100000, 1, 0, 1);
  EXPECT_EQ(LookupSource(context_, Audio_SourceOf(Audio_FindVoice(far)))->distanceModel, AL_NONE);
  const float farPeak = peak();
  EXPECT_GT(near, 0);
  EXPECT_GT(nearPeak, 0.1f);
  EXPECT_NEAR(farPeak, nearPeak, nearPeak * 0.05f);
  Audio_StopAll(true);
  // Set before the play call, since the model is read from the stored value when the voice starts.
  Audio_SetFalloffModel(1);
  Audio_PlaySoundAt(0, 5000, 0, 0, 1, 100000, 1, 0, 1);
  // With a reference distance of 1 and a factor of 1, the inverse model gives a gain of 1 / (1 +
  // 4999) = 1/5000 at distance 5000. Power falls with its square, far below the limit of one
  // hundredth.
  EXPECT_LT(peak(), nearPeak * 0.01f) << "the inverse-distance model attenuates";
}

}  // namespace
