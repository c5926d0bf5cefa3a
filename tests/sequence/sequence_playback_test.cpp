// The per-frame update of a room's sequence elements: the head's advance by speed type,
// play-once ends, a paused instance, and the message events and moments collected.
#include <gtest/gtest.h>

#include <vector>

#include "assets/room.h"
#include "room/layers.h"
#include "sequence/sequence_playback.h"
#include "sequence_fixture.h"

namespace {

// Adds a room with one layer to the sequence world. The base is set up first and torn down last,
// and the layers are destroyed before the pools are freed.
class SequenceEventsTest : public seqtest::SequenceWorld {
 protected:
  void SetUp() override {
    SequenceWorld::SetUp();
    RoomLayers_InitPools();
    layer_ = RoomLayers_CreateLayer(&room_, 0, "seq");
  }
  void TearDown() override {
    RoomLayers_DestroyAllLayers(&room_);
    RoomLayers_FreePools();
    SequenceWorld::TearDown();
  }
  // A playing instance of a new sequence on an element of the room.
  CSequenceInstance* Play(float length, int32_t loopmode, float speed, int32_t speedType,
                          CSequence** out = nullptr) {
    // The pieces are joined by id: the room lists the element, the element names the sequence and
    // the instance, and the instance names its sequence. The update is given only the room, so
    // without the id added to it at the end the instance would never advance.
    CSequence* s = g_SequenceManager.NewSequence();
    s->length = length;
    s->loopmode = loopmode;
    s->playbackSpeed = speed;
    s->playbackSpeedType = speedType;
    CSequenceInstance* si = g_SequenceManager.NewInstance();
    si->sequenceId = s->id;
    CLayerSequenceElement* e = RoomLayers_NewSequenceElement();
    RoomLayers_AddElement(&room_, layer_, e, false);
    e->sequence = s->id;
    e->sequenceInstance = si->id;
    room_.AddSequenceElementId(e->id);
    if (out) *out = s;
    return si;
  }
  // Event keyframes have no length once loaded.
  template <typename K>
  static void EventKey(CKeyFrameStore<K>* store, float frame) {
    // One channel, number 0, holding a default-made key; these tests look at the frame alone.
    auto* map = new KeyChannelMap<K>(1);
    map->Insert(0, new K());
    store->AddKeyframe(frame, 0.0f, false, false, map);
  }
  // Gives the frames in the order they were collected, which the loop test relies on. It reads the
  // pending list without emptying it.
  std::vector<float> Messages() const {
    std::vector<float> frames;
    for (int32_t i = 0; i < PendingSequenceMessages.count; ++i)
      frames.push_back(PendingSequenceMessages.items[i].first->frame);
    return frames;
  }

  CRoom room_;
  CLayer* layer_ = nullptr;
};

using SequencePlaybackUpdateTest = SequenceEventsTest;

TEST_F(SequencePlaybackUpdateTest, TheHeadAdvancesBySpeedTypeAndPlayOnceFinishes) {
  CSequenceInstance* perSecond = Play(100, 1, 30, 0);
  CSequenceInstance* perFrame = Play(100, 1, 0.5f, 1);
  // Speed type 0 is per second, so 30 / 60 moves the head by 0.5. Type 1 is per update, so its 0.5
  // is added as it stands.
  Sequence_UpdateInstances(&room_, 60);
  EXPECT_FLOAT_EQ(perSecond->headPosition, 0.5f);
  EXPECT_FLOAT_EQ(perFrame->headPosition, 0.5f);
  EXPECT_TRUE(perSecond->started);

  CSequenceInstance* once = Play(10, 0, 0.5f, 1);
  once->headPosition = 9.8f;
  CSequenceInstance* back = Play(10, 0, 0.5f, 1);
  back->headPosition = 0.2f;
  back->headDirection = -1;
  CSequenceInstance* scaled = Play(10, 0, 1, 1);
  scaled->headPosition = 2;
  scaled->speedScale = -1;
  // Forwards, 9.8 + 0.5 passes the length and is held at 10; backwards, 0.2 - 0.5 is held at 0.
  // Both play once, so both finish. The scale of -1 turns a speed of 1 into a step from 2 to 1.
  Sequence_UpdateInstances(&room_, 60);
  EXPECT_FLOAT_EQ(once->headPosition, 10);
  EXPECT_TRUE(once->finished);
  EXPECT_FLOAT_EQ(back->headPosition, 0);
  EXPECT_TRUE(back->finished);
  EXPECT_FLOAT_EQ(scaled->headPosition, 1);
  // The scaled head goes from 1 to 0 and is then held there. It does not finish, unlike the
  // instance whose headDirection is -1: here the direction is still forwards and only the scale is
  // negative.
  for (int i = 0; i < 2; ++i) Sequence_UpdateInstances(&room_, 60);
  EXPECT_FLOAT_EQ(scaled->headPosition, 0);
  EXPECT_FALSE(scaled->finished);
  // A finished instance is skipped: its head stays where it ended.
  EXPECT_FLOAT_EQ(once->headPosition, 10);

  CSequenceInstance* paused = Play(10, 1, 1, 1);
  paused->started = true;
  paused->paused = true;
  paused->headPosition = 4;
  Sequence_UpdateInstances(&room_, 60);
  EXPECT_FLOAT_EQ(paused->headPosition, 4);
}

TEST_F(SequenceEventsTest, MessagesAreCollectedOnceAsTheHeadPasses) {
  CSequence* s = nullptr;
  CSequenceInstance* si = Play(30, 0, 1, 1, &s);
  for (float f : {0.0f, 10.0f, 30.0f}) EventKey(s->messageEventKeyframes, f);
  Sequence_UpdateInstances(&room_, 60);  // 0 -> 1
  EXPECT_EQ(Messages(), (std::vector<float>{0}));
  si->headPosition = 9;
  Sequence_UpdateInstances(&room_, 60);  // 9 -> 10: 10 excluded
  // Empty also because each update starts its list afresh; the message at 0 from the earlier
  // update is gone.
  EXPECT_TRUE(Messages().empty());
  // The range includes its start and leaves out its end, so the key at 10 is collected here and
  // only here.
  Sequence_UpdateInstances(&room_, 60);  // 10 -> 11
  EXPECT_EQ(Messages(), (std::vector<float>{10}));
  // 29.5 + 1 passes the end, so the head stops at 30. No later update would start from there, so
  // the end has to be included this time.
  si->headPosition = 29.5f;
  Sequence_UpdateInstances(&room_, 60);  // to the end: 30 included, then finished
  EXPECT_EQ(Messages(), (std::vector<float>{30}));
  EXPECT_TRUE(si->finished);
  Sequence_UpdateInstances(&room_, 60);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(SequenceEventsTest, ALoopCollectsTheEndThenTheStart) {
  CSequence* s = nullptr;
  CSequenceInstance* si = Play(30, 1, 1, 1, &s);
  // The key at 29 lies behind the head's start at 29.5 and must not be collected.
  for (float f : {0.0f, 29.0f, 29.7f}) EventKey(s->messageEventKeyframes, f);
  EventKey(s->momentKeyframes, 29.8f);
  si->headPosition = 29.5f;
  Sequence_UpdateInstances(&room_, 60);
  // 29.5 + 1 = 30.5 wraps to 0.5. The stretch up to the end gives 29.7 and the stretch from the
  // start gives 0, in that order.
  EXPECT_FLOAT_EQ(si->headPosition, 0.5f);
  EXPECT_TRUE(si->wrapped);
  EXPECT_EQ(Messages(), (std::vector<float>{29.7f, 0}));
  // Moments go to a list of their own, so the key at 29.8 is missing from the messages; its entry
  // is paired with the instance.
  ASSERT_EQ(PendingSequenceMoments.count, 1);
  EXPECT_EQ(PendingSequenceMoments.items[0].second, si);
  // Paused: nothing moves and nothing is collected.
  si->paused = true;
  Sequence_UpdateInstances(&room_, 60);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(SequenceEventsTest, SpriteSequencesCollectIntoTheirOwnList) {
  CSequence* s = g_SequenceManager.NewSequence();
  s->length = 8;
  s->playbackSpeed = 1;
  s->playbackSpeedType = 1;
  EventKey(s->messageEventKeyframes, 2);
  // Emptied by hand before and after, as this test calls the collecting function directly and the
  // list outlives the test.
  PendingSpriteMessages.count = 0;
  Sequence_CollectEventKeys(s, 42, 60, 1, 1, 1, 3);
  ASSERT_EQ(PendingSpriteMessages.count, 1);
  // The 42 passed in comes back with the key, so a reader of the list can tell whom the message
  // belongs to.
  EXPECT_EQ(PendingSpriteMessages.items[0].second, 42);
  PendingSpriteMessages.count = 0;
}

}  // namespace
