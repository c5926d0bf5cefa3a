// Sprites timed by their own sequence: a layer's sprite element and a game instance step
// their play heads through the frames track, show the frames its keys name and collect
// the sequence's messages.
#include <gtest/gtest.h>

#include <vector>

#include "assets/sprite_table.h"
#include "room/layers.h"
#include "sequence/sequence_sprites.h"
#include "sequence_fixture.h"
#include "sprite/sprite.h"
#include "vm/instance.h"

namespace {

struct SpriteFramesKey {
  float frame, length;
  int32_t image;
};

class SequencePlaybackSpritesTest : public seqtest::SequenceWorld {
 protected:
  void SetUp() override {
    SequenceWorld::SetUp();
    sprite_ = Sprite_New();
    ASSERT_GE(sprite_, 0);
    Sprite_Data(sprite_)->frameCount = 8;
    Sprite_Data(sprite_)->playbackSpeed = 1;
    Sprite_Data(sprite_)->playbackSpeedType = 1;
  }
  void TearDown() override {
    Sprite_Data(sprite_)->sequence = nullptr;
    Sprite_Delete(sprite_);
    PendingSpriteMessages.count = 0;
    SequenceWorld::TearDown();
  }
  // The sprite's sequence: one frames track of these keys, played at one frame per game
  // frame; with `framesFirst` false a group track comes before the frames track.
  CSequence* Frames(int32_t loopmode, float length, const std::vector<SpriteFramesKey>& keys,
                    bool framesFirst = true) {
    CSequence* s = g_SequenceManager.NewSequence();
    s->length = length;
    s->loopmode = loopmode;
    s->playbackSpeed = 1;
    s->playbackSpeedType = 1;
    auto* frames =
        static_cast<CSequenceSpriteFramesTrack*>(SequenceTrack_Create(kTrackTypeSpriteFrames));
    for (const SpriteFramesKey& k : keys) {
      auto* map = new KeyChannelMap<CSpriteFramesTrackKey>(1);
      auto* key = new CSpriteFramesTrackKey();
      key->channel = 0;
      key->imageIndex = k.image;
      map->Insert(0, key);
      EXPECT_TRUE(frames->Store()->AddKeyframe(k.frame, k.length, false, false, map));
    }
    s->AddTrack(frames);
    if (!framesFirst) s->AddTrack(SequenceTrack_Create(kTrackTypeGroup));
    Sprite_Data(sprite_)->sequence = s;
    return s;
  }
  static std::vector<SpriteFramesKey> Run(int32_t first, std::vector<int32_t> images) {
    std::vector<SpriteFramesKey> keys;
    for (size_t i = 0; i < images.size(); ++i)
      keys.push_back({float(first + int(i)), 1, images[i]});
    return keys;
  }
  int32_t sprite_ = -1;
};

TEST_F(SequencePlaybackSpritesTest, ASpriteElementPlaysBackAndForthAndShowsTheNamedFrames) {
  struct Case {
    const char* what;
    int32_t loopmode;
    float length;
    std::vector<SpriteFramesKey> keys;
    bool framesFirst;
    float spriteSpeed;
    int32_t spriteSpeedType;
    std::vector<float> heads, shown;
  };
  const Case cases[] = {
      {"ping-pong turns at both ends",
       2,
       4,
       Run(0, {0, 1, 2, 3}),
       true,
       1,
       1,
       {1, 2, 3, 4, 3, 2, 1, 0, 1},
       {1, 2, 3, 3, 3, 2, 1, 0, 1}},
      {"the frames the keys name, not their places",
       1,
       4,
       Run(0, {3, 2, 1, 0}),
       true,
       1,
       1,
       {1, 2, 3, 0, 1},
       {2, 1, 0, 3, 2}},
      {"no key under the head shows frame -1",
       0,
       4,
       Run(0, {5, 7}),
       true,
       1,
       1,
       {1, 2, 3, 4, 4},
       {7, -1, -1, -1, -1}},
      {"the sprite's own speed, per second at 60",
       1,
       4,
       Run(0, {0, 1, 2, 3}),
       true,
       30,
       0,
       {0.5f, 1, 1.5f, 2},
       {0, 1, 1, 2}},
      {"a first track that times no frames leaves the image",
       1,
       4,
       Run(0, {0, 1, 2, 3}),
       false,
       1,
       1,
       {1, 2, 3, 0},
       {9, 9, 9, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Frames(c.loopmode, c.length, c.keys, c.framesFirst);
    Sprite_Data(sprite_)->playbackSpeed = c.spriteSpeed;
    Sprite_Data(sprite_)->playbackSpeedType = c.spriteSpeedType;
    CLayerSpriteElement e;
    e.sprite = sprite_;
    e.imageIndex = 9;
    std::vector<float> heads, shown;
    for (size_t step = 0; step < c.heads.size(); ++step) {
      ASSERT_TRUE(Sequence_StepSpriteElement(&e, 60));
      heads.push_back(e.headPosition);
      shown.push_back(e.imageIndex);
    }
    EXPECT_EQ(heads, c.heads);
    EXPECT_EQ(shown, c.shown);
  }
  // A sprite without a sequence is left to the ordinary rule.
  CLayerSpriteElement plain;
  plain.sprite = -1;
  EXPECT_FALSE(Sequence_StepSpriteElement(&plain, 60));
}

TEST_F(SequencePlaybackSpritesTest, ASpriteElementCollectsTheMessagesItsHeadCrosses) {
  CSequence* s = Frames(1, 4, Run(0, {0, 1, 2, 3}));
  // Event keyframes have no length once loaded.
  auto* map = new KeyChannelMap<CMessageEventKey>(1);
  map->Insert(0, new CMessageEventKey());
  ASSERT_TRUE(s->messageEventKeyframes->AddKeyframe(2, 0, false, false, map));
  CLayerSpriteElement e;
  e.id = 77;
  e.sprite = sprite_;
  std::vector<int32_t> messages;
  for (int step = 0; step < 5; ++step) {
    ASSERT_TRUE(Sequence_StepSpriteElement(&e, 60));
    messages.push_back(PendingSpriteMessages.count);
  }
  // Collected by the step from 2 to 3 only.
  EXPECT_EQ(messages, (std::vector<int32_t>{0, 0, 1, 1, 1}));
  ASSERT_EQ(PendingSpriteMessages.count, 1);
  EXPECT_EQ(PendingSpriteMessages.items[0].second, 77);
}

TEST_F(SequencePlaybackSpritesTest, AnInstanceShowsTheFramesTrackImageAtItsHead) {
  struct Case {
    const char* what;
    float length;
    std::vector<SpriteFramesKey> keys;
    std::vector<float> shown;
  };
  const Case cases[] = {
      {"keys naming frames backwards", 4, Run(0, {3, 2, 1, 0}), {2, 1, 0, 3}},
      {"-1 where no key covers the head", 4, {{0, 1, 5}, {2, 1, 6}}, {-1, 6, -1, 5}},
      {"running between two keys' images", 8, {{0, 4, 0}, {4, 4, 1}}, {0.25f, 0.5f, 0.75f, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Frames(1, c.length, c.keys);
    CInstance inst(0, 0, 123459, -1, false);
    inst.sprite_index = sprite_;
    inst.image_speed = 1;
    inst.image_index = c.keys.front().image;
    std::vector<float> shown;
    for (size_t step = 0; step < c.shown.size(); ++step) {
      ASSERT_TRUE(Sequence_AdvanceSpriteInstance(&inst));
      shown.push_back(inst.image_index);
    }
    EXPECT_EQ(shown, c.shown);
  }
}

TEST_F(SequencePlaybackSpritesTest, AnInstanceAnimationFollowsItsHeadAndResynchronises) {
  Frames(1, 4, Run(0, {0, 1, 2, 3}));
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
