// Sprites timed by their own sequence: a layer's sprite element and a game instance step
// their play heads through the frames track and collect the sequence's messages.
#include <gtest/gtest.h>

#include <vector>

#include "assets/sprite_table.h"
#include "room/layers.h"
#include "sequence/sequence_sprites.h"
#include "sequence_fixture.h"
#include "sprite/sprite.h"
#include "vm/instance.h"

namespace {

class SequencePlaybackSpritesTest : public seqtest::SequenceWorld {
 protected:
  void SetUp() override {
    SequenceWorld::SetUp();
    sprite_ = Sprite_New();
    ASSERT_GE(sprite_, 0);
    sequence_ = g_SequenceManager.NewSequence();
    sequence_->length = 4;
    sequence_->loopmode = 1;
    sequence_->playbackSpeed = 1;
    sequence_->playbackSpeedType = 1;
    auto* frames =
        static_cast<CSequenceSpriteFramesTrack*>(SequenceTrack_Create(kTrackTypeSpriteFrames));
    for (int i = 0; i < 4; ++i) AddKey(frames->Store(), float(i));
    sequence_->AddTrack(frames);
    Sprite_Data(sprite_)->sequence = sequence_;
    Sprite_Data(sprite_)->frameCount = 4;
  }
  void TearDown() override {
    Sprite_Data(sprite_)->sequence = nullptr;
    Sprite_Delete(sprite_);
    PendingSpriteMessages.count = 0;
    SequenceWorld::TearDown();
  }
  int32_t sprite_ = -1;
  CSequence* sequence_ = nullptr;
};

TEST_F(SequencePlaybackSpritesTest, ASpriteElementStepsThroughItsFramesAndCollectsMessages) {
  // Event keyframes have no length once loaded.
  auto* map = new KeyChannelMap<CMessageEventKey>(1);
  map->Insert(0, new CMessageEventKey());
  ASSERT_TRUE(sequence_->messageEventKeyframes->AddKeyframe(2, 0, false, false, map));
  CLayerSpriteElement e;
  e.id = 77;
  e.sprite = sprite_;
  std::vector<float> shown;
  std::vector<int32_t> messages;
  for (int step = 0; step < 5; ++step) {
    ASSERT_TRUE(Sequence_StepSpriteElement(&e, 60));
    shown.push_back(e.imageIndex);
    messages.push_back(PendingSpriteMessages.count);
  }
  EXPECT_EQ(shown, (std::vector<float>{1, 2, 3, 0, 1}));
  // Collected by the step from 2 to 3 only.
  EXPECT_EQ(messages, (std::vector<int32_t>{0, 0, 1, 1, 1}));
  ASSERT_EQ(PendingSpriteMessages.count, 1);
  EXPECT_EQ(PendingSpriteMessages.items[0].second, 77);
  // A sprite without a sequence is left to the ordinary rule.
  CLayerSpriteElement plain;
  plain.sprite = -1;
  EXPECT_FALSE(Sequence_StepSpriteElement(&plain, 60));
}

TEST_F(SequencePlaybackSpritesTest, AnInstanceAnimationFollowsItsHeadAndResynchronises) {
  CInstance inst(0, 0, 123459, -1, false);
  inst.sprite_index = sprite_;
  inst.image_speed = 1;
  ASSERT_TRUE(Sequence_AdvanceSpriteInstance(&inst));
  EXPECT_FLOAT_EQ(inst.image_index, 1);
  EXPECT_FLOAT_EQ(inst.Extras().sequencePosition, 1);
  // A script's image_index moves the head first.
  inst.image_index = 3;
  ASSERT_TRUE(Sequence_AdvanceSpriteInstance(&inst));
  EXPECT_FLOAT_EQ(inst.Extras().sequencePosition, 0);  // 3 + 1 wrapped
  EXPECT_FLOAT_EQ(inst.image_index, 0);
  inst.sprite_index = -1;
  EXPECT_FALSE(Sequence_AdvanceSpriteInstance(&inst));
}

}  // namespace
