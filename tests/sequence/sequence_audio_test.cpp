// Audio tracks of a playing sequence on the real audio manager: a voice started at the
// head's offset into its keyframe, stopped past it, paused and resumed with the instance.
#include <gtest/gtest.h>

#include "audio/audio_manager_fixture.h"
#include "sequence/sequence_evaluation.h"
#include "sequence/sequence_manager.h"
#include "sequence/sequence_object.h"
#include "sequence/sequence_states.h"
#include "sequence/sequence_track.h"

namespace {

class SequencePlaybackAudioTest : public kvaudiotest::AudioManagerTest {
 protected:
  void TearDown() override {
    SequenceManagers_FreeAll();
    kvaudiotest::AudioManagerTest::TearDown();
  }
};

TEST_F(SequencePlaybackAudioTest, AKeyframeEnteredLateStartsAtItsOffsetAndStopsAfterIt) {
  LoadWavs({kvaudiotest::SoxWav({"3", "sine", "440"})});
  auto* track = static_cast<CSequenceAudioTrack*>(SequenceTrack_Create(kTrackTypeAudio));
  auto* map = new KeyChannelMap<CAudioTrackKey>(1);
  auto* key = new CAudioTrackKey();
  key->soundIndex = 0;
  key->playbackMode = 0;
  map->Insert(0, key);
  track->Store()->AddKeyframe(10, 30, false, false, map);
  CSequence* s = g_SequenceManager.NewSequence();
  s->length = 60;
  s->playbackSpeed = 30;
  s->playbackSpeedType = 0;
  s->AddTrack(track);
  CSequenceInstance* si = g_SequenceManager.NewInstance();
  si->sequenceId = s->id;
  {
    SequenceEvalScope scope(s);
    SequenceInstance_CreateAudioStates(si, s->firstTrack);
  }
  ASSERT_EQ(si->audioStates.count, 1);
  const auto evaluate = [&](float previous, float head) {
    si->lastHeadPosition = previous;
    si->headPosition = head;
    Matrix44 identity;
    Matrix_SetIdentity(identity);
    Sequence_EvaluateInstance(nullptr, s, si, identity);
  };
  evaluate(11, 12);
  TrackEvalNode* node = si->firstEvalNode;
  const int32_t voice = node->assetValue.second;
  ASSERT_NE(voice, -1);
  EXPECT_TRUE(Audio_IsPlaying(voice));
  // 2 frames into the keyframe at 30 frames per second.
  EXPECT_NEAR(Audio_GetTrackPos(voice), 2.0 / 30.0, 1e-3);
  evaluate(12, 13);
  EXPECT_EQ(node->assetValue.second, voice) << "moving on keeps the voice";
  SequenceInstance_Pause(si);
  EXPECT_TRUE(Audio_IsPaused(voice));
  SequenceInstance_Resume(si);
  EXPECT_FALSE(Audio_IsPaused(voice));
  evaluate(39, 40);
  EXPECT_EQ(node->assetValue.second, -1);
  EXPECT_FALSE(Audio_IsPlaying(voice));
  // The collector's pre-free stops everything and lets the emitter go.
  evaluate(14, 15);
  const int32_t again = node->assetValue.second;
  const int32_t emitter = node->assetValue.index;
  ASSERT_NE(again, -1);
  si->PreFree();
  EXPECT_FALSE(Audio_IsPlaying(again));
  EXPECT_FALSE(Audio_EmitterExists(emitter));
  EXPECT_EQ(si->audioStates.count, 0);
}

}  // namespace
