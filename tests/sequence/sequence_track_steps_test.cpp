// The graphic and sequence kind steps of track evaluation: a sprite's origin, nested
// sequences at their local head, and a sequence that holds itself.
#include <gtest/gtest.h>

#include "assets/sprite_table.h"
#include "sequence/sequence_evaluation.h"
#include "sequence_fixture.h"
#include "sprite/sprite.h"

namespace {

// These tests build small sequences, evaluate them through a sequence instance with a chosen
// previous and current head, and check the tree of nodes that results. A track's node says what it
// shows, and the nodes of a nested sequence hang below it as children. To look at a later frame, a
// test moves the heads of the same instance and evaluates again. Sprites and the list of pending
// messages outlive a single evaluation, so the tests that use them clean up after themselves.
class SequencePlaybackStepsTest : public seqtest::SequenceWorld {
 protected:
  // A sequence track of one keyframe [frame, frame + length) playing `nested`.
  static CSequenceSequenceTrack* NestedTrack(CSequence* nested, float frame, float length) {
    auto* t = static_cast<CSequenceSequenceTrack*>(SequenceTrack_Create(kTrackTypeSequence));
    auto* map = new KeyChannelMap<CSequenceTrackKey>(1);
    auto* key = new CSequenceTrackKey();
    key->sequenceId = nested->id;
    map->Insert(0, key);
    t->Store()->AddKeyframe(frame, length, false, false, map);
    return t;
  }
  static CSequence* Sequence(float length, float fps, CSequenceBaseTrack* track) {
    CSequence* s = g_SequenceManager.NewSequence();
    s->length = length;
    s->loopmode = 0;
    // Speed type 0 counts frames per second, so a nested sequence's rate is its speed divided by
    // that of the sequence around it.
    s->playbackSpeed = fps;
    s->playbackSpeedType = 0;
    // The track may be null because a sequence that holds itself must exist, with an id, before a
    // track can name it.
    if (track) s->AddTrack(track);
    return s;
  }
  static CSequenceInstance* Evaluate(CSequence* s, float previous, float head) {
    CSequenceInstance* si = g_SequenceManager.NewInstance();
    si->sequenceId = s->id;
    // Messages are collected for the stretch between the previous head and the current one, so
    // both are set.
    si->lastHeadPosition = previous;
    si->headPosition = head;
    Matrix44 identity;
    Matrix_SetIdentity(identity);
    Sequence_EvaluateInstance(nullptr, s, si, identity);
    return si;
  }
};

TEST_F(SequencePlaybackStepsTest, ANestedSequencePlaysAtItsOwnRateInsideItsKeyframe) {
  // The group track gives the inner sequence a node of its own, from which the test reads the
  // local head.
  CSequence* inner = Sequence(100, 60, SequenceTrack_Create(kTrackTypeGroup));
  CSequence* outer = Sequence(60, 30, NestedTrack(inner, 10, 20));
  struct Row {
    float previous, head;
    bool inside;
    float nestedHead;
  };
  // The keyframe runs from 10 up to but not including 30. Head 15 is 5 frames in, and 5 * 2 = 10.
  // Head 29.5 is 19.5 frames in, clamped to 19, and 19 * 2 = 38.
  const Row rows[] = {
      {14, 15, true, 10},     // rate 60 / 30 = 2
      {29, 29.5f, true, 38},  // the local position clamped to the keyframe's last frame
      {29.5f, 30, false, 0},  // past the keyframe
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.head);
    CSequenceInstance* si = Evaluate(outer, r.previous, r.head);
    TrackEvalNode* node = si->firstEvalNode;
    ASSERT_NE(node, nullptr);
    if (!r.inside) {
      // The node itself remains outside the keyframe, but names no sequence: the pointer is null
      // and the id is -1.
      EXPECT_EQ(node->assetValue.sequence, nullptr);
      EXPECT_EQ(node->assetValue.second, -1);
      continue;
    }
    EXPECT_EQ(node->assetValue.sequence, inner);
    EXPECT_EQ(node->assetValue.second, inner->id);
    ASSERT_NE(node->firstChildNode, nullptr);
    EXPECT_FLOAT_EQ(node->firstChildNode->lastEvalFrame, r.nestedHead);
    EXPECT_EQ(node->firstChildNode->parentNode, node);
  }
}

TEST_F(SequencePlaybackStepsTest, ANestedSequenceAddsItsOriginToTheNode) {
  CSequence* inner = Sequence(100, 30, SequenceTrack_Create(kTrackTypeGroup));
  inner->xorigin = 16;
  inner->yorigin = 8;
  CSequence* outer = Sequence(60, 30, NestedTrack(inner, 0, 20));
  CSequenceInstance* si = Evaluate(outer, 0, 1);
  // Nothing else sets an origin here, so the sum is just the inner sequence's own.
  EXPECT_FLOAT_EQ(si->firstEvalNode->xorigin, 16);
  EXPECT_FLOAT_EQ(si->firstEvalNode->yorigin, 8);
}

TEST_F(SequencePlaybackStepsTest, ASequenceThatHoldsItselfIsNotEnteredAgain) {
  // Directly, and through a second sequence.
  CSequence* self = Sequence(60, 30, nullptr);
  self->AddTrack(NestedTrack(self, 0, 60));
  CSequenceInstance* si = Evaluate(self, 0, 1);
  // The track still has its node, but the node names no sequence and has no children, which is
  // where the recursion stops.
  EXPECT_EQ(si->firstEvalNode->assetValue.sequence, nullptr);
  EXPECT_EQ(si->firstEvalNode->firstChildNode, nullptr);

  CSequence* a = Sequence(60, 30, nullptr);
  CSequence* b = Sequence(60, 30, NestedTrack(a, 0, 60));
  a->AddTrack(NestedTrack(b, 0, 60));
  // Evaluating a enters b, whose track names a again. As a is still on the evaluation stack, the
  // node inside b stays empty.
  si = Evaluate(a, 0, 1);
  TrackEvalNode* inB = si->firstEvalNode->firstChildNode;
  ASSERT_NE(inB, nullptr);
  EXPECT_EQ(si->firstEvalNode->assetValue.sequence, b);
  EXPECT_EQ(inB->assetValue.sequence, nullptr);
  // Pushes and pops have to balance even when a sequence is refused entry; a leftover entry would
  // make later evaluations take it for an enclosing one.
  EXPECT_EQ(SequenceEvalStack.count, 0);
}

TEST_F(SequencePlaybackStepsTest, AGraphicKeyShowsItsSpriteAndAddsItsOrigin) {
  const int32_t sprite = Sprite_New();
  ASSERT_GE(sprite, 0);
  Sprite_Data(sprite)->xOrigin = 16;
  Sprite_Data(sprite)->yOrigin = 4;
  auto* g = static_cast<CSequenceGraphicTrack*>(SequenceTrack_Create(kTrackTypeGraphic));
  auto* map = new KeyChannelMap<CGraphicTrackKey>(1);
  auto* key = new CGraphicTrackKey();
  key->spriteIndex = sprite;
  map->Insert(0, key);
  g->Store()->AddKeyframe(0, 10, false, false, map);
  CSequence* s = Sequence(60, 30, g);
  CSequenceInstance* si = Evaluate(s, 0, 1);
  TrackEvalNode* node = si->firstEvalNode;
  EXPECT_EQ(node->assetValue.index, sprite);
  EXPECT_FLOAT_EQ(node->xorigin, 16);
  EXPECT_FLOAT_EQ(node->yorigin, 4);
  // The origin moves the drawn point: the sprite's origin lands on the node's position.
  EXPECT_FLOAT_EQ(node->matrix[12], -16);
  EXPECT_FLOAT_EQ(node->matrix[13], -4);
  // Outside the keyframe no sprite shows.
  si->headPosition = 20;
  Matrix44 identity;
  Matrix_SetIdentity(identity);
  Sequence_EvaluateInstance(nullptr, s, si, identity);
  // The node was fetched before the second evaluation, so this also relies on nodes being updated
  // in place and not rebuilt.
  EXPECT_EQ(node->assetValue.index, -1);
  Sprite_Delete(sprite);
}

TEST_F(SequencePlaybackStepsTest, AGraphicKeysSpriteSequenceCollectsItsMessages) {
  const int32_t sprite = Sprite_New();
  ASSERT_GE(sprite, 0);
  // Both sequences run at 30, so the sprite's head moves one frame for each outer frame, starting
  // at the keyframe's frame 10.
  CSequence* own = Sequence(8, 30, nullptr);
  auto* map = new KeyChannelMap<CMessageEventKey>(1);
  map->Insert(0, new CMessageEventKey());
  ASSERT_TRUE(own->messageEventKeyframes->AddKeyframe(2, 0, false, false, map));
  Sprite_Data(sprite)->sequence = own;
  Sprite_Data(sprite)->frameCount = 4;
  auto* g = static_cast<CSequenceGraphicTrack*>(SequenceTrack_Create(kTrackTypeGraphic));
  auto* keys = new KeyChannelMap<CGraphicTrackKey>(1);
  auto* key = new CGraphicTrackKey();
  key->spriteIndex = sprite;
  keys->Insert(0, key);
  g->Store()->AddKeyframe(10, 20, false, false, keys);
  CSequence* s = Sequence(60, 30, g);
  // The list is shared, so it is emptied first to count only what this test collects.
  PendingSpriteMessages.count = 0;
  // Outer heads 11 and 12 are 1 and 2 inside the keyframe. A message on the frame just reached
  // waits for the next step, so two adjoining steps do not both collect it.
  CSequenceInstance* si = Evaluate(s, 11, 12);  // the sprite's head 1 -> 2: not yet
  EXPECT_EQ(PendingSpriteMessages.count, 0);
  // The previous head takes over where the last step ended, so no frame between the two steps is
  // skipped.
  si->lastHeadPosition = 12;
  si->headPosition = 13;  // 2 -> 3: the message at 2
  Matrix44 identity;
  Matrix_SetIdentity(identity);
  Sequence_EvaluateInstance(nullptr, s, si, identity);
  ASSERT_EQ(PendingSpriteMessages.count, 1);
  // The message is filed under the sequence instance being evaluated, not under the sprite.
  EXPECT_EQ(PendingSpriteMessages.items[0].second, si->id);
  PendingSpriteMessages.count = 0;
  // The link is cleared first, so the sprite no longer refers to the sequence when it is deleted.
  Sprite_Data(sprite)->sequence = nullptr;
  Sprite_Delete(sprite);
}

}  // namespace
