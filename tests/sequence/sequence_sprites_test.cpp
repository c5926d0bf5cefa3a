// Sprites timed by their own sequence: a layer's sprite element and a game instance step
// their play heads through the frames track, show the frames its keys name and collect
// the sequence's messages; an instance's play-once sequence raises animation end.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "assets/event.h"
#include "assets/object.h"
#include "assets/room.h"
#include "assets/room_table.h"
#include "assets/sprite_table.h"
#include "room/layer_instances.h"
#include "room/layers.h"
#include "run/instance_lists.h"
#include "run/instance_variables.h"
#include "sequence/sequence_chunks.h"
#include "sequence/sequence_sprites.h"
#include "sequence_fixture.h"
#include "sprite/sprite.h"
#include "vm/code_object.h"
#include "vm/instance.h"

namespace {

// The animation ends object 0's handler saw.
int g_SequenceSpritesEnds = 0;

RValue& SequenceSprites_CountEnd(CInstance*, CInstance*, RValue& result, int, RValue**) {
  ++g_SequenceSpritesEnds;
  return result;
}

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
    return FramesOf(sprite_, loopmode, length, keys, framesFirst);
  }
  // The same for another sprite.
  CSequence* FramesOf(int32_t sprite, int32_t loopmode, float length,
                      const std::vector<SpriteFramesKey>& keys, bool framesFirst = true) {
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
    Sprite_Data(sprite)->sequence = s;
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

// Instances of object 0, which handles animation end, in a room of one instance layer.
class SequenceSpritesInstanceTest : public SequencePlaybackSpritesTest {
 protected:
  void SetUp() override {
    SequencePlaybackSpritesTest::SetUp();
    savedCompiled_ = g_CompiledFunctionForCode;
    g_CompiledFunctionForCode = [](int32_t, const char** name, TCompiledRoutine* f,
                                   const void** entry) {
      *name = "seqsprites_count_end";
      *f = SequenceSprites_CountEnd;
      *entry = nullptr;
      return true;
    };
    Object_Init();
    auto* object = new CObject;
    object->name = "obj_animated";
    object->index = 0;
    g_ObjectHash->Insert(0, object);
    g_ObjectNextIndex = 1;
    object->Events().Insert(Object_EventKey(7, 7), new CEvent(new CCode(0, 0), 0));
    RoomLayers_InitPools();
    layer_ = RoomLayers_CreateLayer(&room_, 0, "Instances");
    savedRoom_ = g_RunRoom;
    g_RunRoom = &room_;
    g_SequenceSpritesEnds = 0;
  }
  void TearDown() override {
    g_RunRoom = savedRoom_;
    RoomLayers_DestroyAllLayers(&room_);
    RoomLayers_FreePools();
    Object_Free();
    g_CompiledFunctionForCode = savedCompiled_;
    SequencePlaybackSpritesTest::TearDown();
  }
  CRoom room_;
  CLayer* layer_ = nullptr;

 private:
  CRoom* savedRoom_ = nullptr;
  bool (*savedCompiled_)(int32_t, const char**, TCompiledRoutine*, const void**) = nullptr;
};

// Eight advances of a four-frame sequence with messages at frames 0, 2 and 4 (its end),
// by an instance held by a layer element, by one no element holds and by a sprite
// element, each at the same speed. Only a play-once sequence ends, and it ends at every
// advance that finds its head held at the end; a loop's wraps and a ping-pong's bounces
// raise nothing. A head that rests where it was crosses no message.
// An instance given the sprite while another sprite's ping-pong head was on its way back
// (and image_index 0, as a script sets it, which puts the head at the start) plays the new
// sequence forward from there, as the sprite element that starts on it does.
TEST_F(SequenceSpritesInstanceTest, LoopModesMoveHeadsAndFireAlikeOnInstancesAndElements) {
  struct Case {
    const char* what;
    int32_t loopmode;
    float speed;
    std::vector<float> heads;
    int ends;
    std::vector<float> messages;  // the frames of the messages collected, in order
    bool fromPingPongOnItsWayBack = false;
  };
  const Case cases[] = {
      {"play once", 0, 1, {1, 2, 3, 4, 4, 4, 4, 4}, 5, {0, 2, 4}},
      {"loop", 1, 1, {1, 2, 3, 0, 1, 2, 3, 0}, 0, {0, 2, 4, 0, 2, 4}},
      // A wrap past the end meets the messages up to the end, then from the start up to
      // the new head.
      {"loop by a step and a half",
       1,
       1.5f,
       {1.5f, 3, 0.5f, 2, 3.5f, 1, 2.5f, 0},
       0,
       {0, 2, 4, 0, 2, 4, 0, 2, 4}},
      {"ping-pong", 2, 1, {1, 2, 3, 4, 3, 2, 1, 0}, 0, {0, 2, 4, 2}},
      {"play once backwards rests at the start", 0, -1, {0, 0, 0, 0, 0, 0, 0, 0}, 0, {}},
      {"loop, given after a ping-pong going back", 1, 1, {1, 2, 3, 0, 1}, 0, {0, 2, 4, 0}, true},
      {"play once, given after a ping-pong going back", 0, 1, {1, 2, 3, 4, 4}, 2, {0, 2, 4}, true},
  };
  // image_index moves the head through the frames track, as the sequence module has it.
  const InstanceSpriteHooks savedHooks = g_InstanceSpriteHooks;
  g_InstanceSpriteHooks.timingKeyframeCount = Sequence_SpriteFrameKeyCount;
  g_InstanceSpriteHooks.timingKeyframe = Sequence_SpriteFrameKey;
  const int32_t pingPong = Sprite_New();
  ASSERT_GE(pingPong, 0);
  Sprite_Data(pingPong)->frameCount = 4;
  FramesOf(pingPong, 2, 4, Run(0, {0, 1, 2, 3}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CSequence* s = Frames(c.loopmode, 4, Run(0, {0, 1, 2, 3}));
    for (float frame : {0.0f, 2.0f, 4.0f}) {
      auto* map = new KeyChannelMap<CMessageEventKey>(1);
      map->Insert(0, new CMessageEventKey());
      // Event keyframes have no length once loaded.
      ASSERT_TRUE(s->messageEventKeyframes->AddKeyframe(frame, 0, false, false, map));
    }
    auto* held = new CInstance(0, 0, 123460, 0, false);
    auto* loose = new CInstance(0, 0, 123461, 0, false);
    RoomLayers_AddInstanceToLayer(&room_, layer_, held);
    const int32_t heldElement = RoomLayers_Set(&room_)->instanceMap.Find(held->id)[0]->id;
    CLayerSpriteElement element;
    element.id = 55;
    element.sprite = sprite_;
    element.imageSpeed = c.speed;
    // What each of the three did over the advances: its heads, its animation ends and the
    // messages it collected, as (id, frame).
    struct Seen {
      std::vector<float> heads;
      int ends = 0;
      std::vector<std::pair<int32_t, float>> messages;
    } seenHeld, seenLoose, seenElement;
    const auto note = [](Seen* seen, float head) {
      seen->heads.push_back(head);
      seen->ends += g_SequenceSpritesEnds;
      for (int32_t m = 0; m < PendingSpriteMessages.count; ++m)
        seen->messages.push_back(
            {PendingSpriteMessages.items[m].second, PendingSpriteMessages.items[m].first->frame});
      g_SequenceSpritesEnds = 0;
      PendingSpriteMessages.count = 0;
    };
    for (CInstance* inst : {held, loose}) {
      inst->image_speed = c.speed;
      if (c.fromPingPongOnItsWayBack) {
        // Heads 1 2 3 4 3: turned at the end, on its way back.
        Instance_SetSpriteIndex(inst, pingPong);
        for (int step = 0; step < 5; ++step) ASSERT_TRUE(Sequence_AdvanceSpriteInstance(inst));
        ASSERT_FLOAT_EQ(inst->Extras().sequencePosition, 3);
        Instance_SetSpriteIndex(inst, sprite_);
        Instance_SetImageIndex(inst, 0);
      } else {
        inst->sprite_index = sprite_;
      }
    }
    Seen discarded;
    note(&discarded, 0);
    for (size_t step = 0; step < c.heads.size(); ++step) {
      ASSERT_TRUE(Sequence_AdvanceSpriteInstance(held));
      note(&seenHeld, held->Extras().sequencePosition);
      ASSERT_TRUE(Sequence_AdvanceSpriteInstance(loose));
      note(&seenLoose, loose->Extras().sequencePosition);
      ASSERT_TRUE(Sequence_StepSpriteElement(&element, 60));
      note(&seenElement, element.headPosition);
    }
    const auto under = [&](int32_t id) {
      std::vector<std::pair<int32_t, float>> pairs;
      for (float frame : c.messages) pairs.push_back({id, frame});
      return pairs;
    };
    EXPECT_EQ(seenHeld.heads, c.heads);
    EXPECT_EQ(seenLoose.heads, c.heads);
    EXPECT_EQ(seenElement.heads, c.heads);
    EXPECT_EQ(seenHeld.ends, c.ends);
    EXPECT_EQ(seenLoose.ends, c.ends);
    EXPECT_EQ(seenHeld.messages, under(heldElement));
    EXPECT_TRUE(seenLoose.messages.empty()) << "an instance no element holds collects nothing";
    EXPECT_EQ(seenElement.messages, under(55));
    RoomLayers_RemoveInstance(&room_, held);
    delete held;
    delete loose;
  }
  g_InstanceSpriteHooks = savedHooks;
  Sprite_Data(pingPong)->sequence = nullptr;
  Sprite_Delete(pingPong);
}

}  // namespace
