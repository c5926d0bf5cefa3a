// Track evaluation (nodes, parameter sub-tracks with creation tracks, matrices, the parent
// combination and origin rule, reuse at an unmoved head) and the loop-mode step.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sequence/sequence_evaluation.h"
#include "sequence_fixture.h"

namespace {

class SequencePlaybackTest : public seqtest::SequenceWorld {
 protected:
  // A real sub-track of a sub-type holding one stretched keyframe of per-channel values.
  static CSequenceRealTrack* Param(CSequenceBaseTrack* parent, int32_t subType,
                                   std::vector<float> values, bool creation = false) {
    auto* t = new CSequenceRealTrack();
    t->subType = subType;
    t->isCreationTrack = creation;
    auto* map = new KeyChannelMap<CRealTrackKey>(1);
    for (size_t c = 0; c < values.size(); ++c) {
      auto* key = new CRealTrackKey();
      key->channel = int32_t(c);
      key->value = values[c];
      map->Insert(int32_t(c), key);
    }
    // The keyframe is only 1 long but stretched, so its values still hold at the later heads the
    // tests use, such as 6.
    t->Store()->AddKeyframe(0, 1, true, false, map);
    // Appended in order: later siblings come after earlier ones.
    t->parentTrack = parent;
    // The links are made by hand because AddSubTrack puts a track at the head, while the tests on
    // sibling order need it at the tail. An empty list also needs its first pointer set; the last
    // pointer moves in both cases.
    if (parent->lastSubTrack) {
      parent->lastSubTrack->nextTrack = t;
      t->prevTrack = parent->lastSubTrack;
    } else {
      parent->firstSubTrack = t;
    }
    parent->lastSubTrack = t;
    // The pointers were written directly, so the garbage collector has to be told that the parent
    // now refers to this track.
    GC_WriteBarrier(parent, t);
    return t;
  }
  CSequence* Sequence(std::vector<CSequenceBaseTrack*> tracks) {
    CSequence* s = g_SequenceManager.NewSequence();
    s->length = 60;
    for (auto it = tracks.rbegin(); it != tracks.rend(); ++it) s->AddTrack(*it);
    return s;
  }
  // Without an instance a new one is made, which needs a sequence; a null sequence is allowed only
  // together with an existing instance. Passing the instance back in tests the reuse of its nodes,
  // and the head must then differ from the last one for anything to be evaluated.
  CSequenceInstance* Evaluate(CSequence* s, float head, CSequenceInstance* si = nullptr) {
    if (!si) {
      si = g_SequenceManager.NewInstance();
      si->sequenceId = s->id;
    }
    si->headPosition = head;
    Matrix44 identity;
    Matrix_SetIdentity(identity);
    Sequence_EvaluateInstance(nullptr, s, si, identity);
    return si;
  }
  // Treats the point as a row vector, so the translation is in m[12] and m[13]. Applied to (0, 0)
  // it returns just those two.
  static void Apply(const float m[16], float x, float y, float* ox, float* oy) {
    *ox = x * m[0] + y * m[4] + m[12];
    *oy = x * m[1] + y * m[5] + m[13];
  }
};

TEST_F(SequencePlaybackTest, PositionAndRotationComposeTheNodeMatrix) {
  auto* g = SequenceTrack_Create(kTrackTypeGraphic);
  Param(g, 14, {100, 50});
  Param(g, 8, {90});
  CSequenceInstance* si = Evaluate(Sequence({g}), 0);
  TrackEvalNode* n = si->firstEvalNode;
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->track, g);
  float x, y;
  Apply(n->matrix, 0, 0, &x, &y);
  EXPECT_NEAR(x, 100, 1e-4);
  EXPECT_NEAR(y, 50, 1e-4);
  Matrix44 rot;
  // The expected turn comes from the engine's own matrix builder, so the test does not fix a sign
  // convention of its own.
  Matrix_BuildRotationZ(rot, 90);
  EXPECT_NEAR(n->matrix[0], rot.m[0], 1e-6);
  EXPECT_NEAR(n->matrix[1], rot.m[1], 1e-6);
  // One bit is set per sub-type written: 0x4000 is 1 << 14 for the position, and 0x80100 holds bit
  // 8 for the rotation together with bit 19.
  EXPECT_EQ(n->parameterMask, 0x4000 | 0x80100);
  EXPECT_TRUE(SequenceEvalStack.count == 0);
}

// Sub-type 5 is read back as the node's gain. Two ordinary siblings leave the later value, 0.8,
// but a later creation track does not override an ordinary one, so 0.5 stays.
TEST_F(SequencePlaybackTest, LaterSiblingsWinUnlessTheyAreCreationTracks) {
  auto* a = SequenceTrack_Create(kTrackTypeAudio);
  Param(a, 5, {0.5f});
  Param(a, 5, {0.8f});
  EXPECT_FLOAT_EQ(Evaluate(Sequence({a}), 0)->firstEvalNode->gain, 0.8f);

  auto* b = SequenceTrack_Create(kTrackTypeAudio);
  Param(b, 5, {0.5f});
  Param(b, 5, {0.8f}, true);
  EXPECT_FLOAT_EQ(Evaluate(Sequence({b}), 0)->firstEvalNode->gain, 0.5f);

  // A lone creation track writes once and is then not read again.
  auto* c = SequenceTrack_Create(kTrackTypeAudio);
  CSequenceRealTrack* once = Param(c, 5, {0.5f}, true);
  CSequenceInstance* si = Evaluate(Sequence({c}), 0);
  EXPECT_FLOAT_EQ(si->firstEvalNode->gain, 0.5f);
  (*once->Store()->KeyframeAt(0)->channels->Find(0))->value = 0.9f;
  // The store is told about the edited value, so the 0.5 expected below has to come from the
  // creation rule. The head moves from 0 to 3 for the same reason: at an unmoved head nothing
  // would be evaluated anyway.
  once->Store()->MarkChanged();
  Evaluate(nullptr, 0, si);  // no sequence: nothing happens
  si->headPosition = 3;
  Evaluate(g_SequenceManager.GetSequence(si->sequenceId), 3, si);
  EXPECT_FLOAT_EQ(si->firstEvalNode->gain, 0.5f);
}

TEST_F(SequencePlaybackTest, ChildrenCombineWithTheirParentAndFollowTheOriginRule) {
  auto* parent = SequenceTrack_Create(kTrackTypeGroup);
  Param(parent, 14, {40, 30});
  Param(parent, 16, {16, 16});
  Param(parent, 18, {2});
  auto* child = SequenceTrack_Create(kTrackTypeGraphic);
  Param(child, 18, {3});
  Param(child, 14, {0, 0});
  parent->AddSubTrack(child);
  CSequence* s = Sequence({parent});
  CSequenceInstance* si = Evaluate(s, 0);
  TrackEvalNode* p = si->firstEvalNode;
  TrackEvalNode* c = p->firstChildNode;
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->parentNode, p);
  // Image indices of parent and child add up: 2 + 3 = 5.
  EXPECT_FLOAT_EQ(c->imageindex, 5.0f);
  // World position of the child's origin: traits bit 0 clear lands on the parent's position.
  float x, y;
  // Multiplies the child's matrix by the parent's in that order, so a point goes through the child
  // first, as row vectors require.
  const auto world = [&](float* wx, float* wy) {
    Matrix44 pm, cm, out;
    std::memcpy(pm.m, p->matrix, sizeof pm.m);
    std::memcpy(cm.m, c->matrix, sizeof cm.m);
    Matrix_Multiply(out, cm, pm);
    Apply(out.m, 0, 0, wx, wy);
  };
  world(&x, &y);
  EXPECT_NEAR(x, 40, 1e-4);
  EXPECT_NEAR(y, 30, 1e-4);
  // With the bit set, the parent's origin (16, 16) is subtracted: 40 - 16 = 24 and 30 - 16 = 14.
  // The next evaluation uses head 1 instead of 0, as the changed trait would otherwise go
  // unnoticed.
  parent->traits = 1;
  Evaluate(s, 1, si);
  world(&x, &y);
  EXPECT_NEAR(x, 24, 1e-4);
  EXPECT_NEAR(y, 14, 1e-4);
}

TEST_F(SequencePlaybackTest, AnUnmovedHeadEvaluatesNothingAndDisabledTracksGiveUpTheirNode) {
  auto* first = SequenceTrack_Create(kTrackTypeGraphic);
  auto* second = SequenceTrack_Create(kTrackTypeGraphic);
  CSequenceRealTrack* pos = Param(second, 14, {1, 2});
  CSequence* s = Sequence({first, second});
  CSequenceInstance* si = Evaluate(s, 5);
  TrackEvalNode* n2 = si->firstEvalNode->nextNode;
  ASSERT_NE(n2, nullptr);
  // A value no track would produce: if it is still there after the second call at head 5, the node
  // was not written.
  n2->posx = 77;  // a reused node keeps everything
  Evaluate(s, 5, si);
  EXPECT_EQ(n2->posx, 77);
  (void)pos;
  // Nodes are handed out by order, not tied to a track. With the first track disabled, the second
  // takes over the first node and writes its own 1 there, while n2 stays linked but spare.
  first->SetEnabled(false);
  Evaluate(s, 6, si);
  EXPECT_EQ(si->firstEvalNode->track, second);
  EXPECT_FLOAT_EQ(si->firstEvalNode->posx, 1);
  EXPECT_EQ(si->firstEvalNode->nextNode, n2);  // left over at the end
}

TEST_F(SequencePlaybackTest, LoopModesKeepTheHeadInside) {
  CSequence* s = g_SequenceManager.NewSequence();
  s->length = 10;
  struct Case {
    int32_t mode;
    float head, direction;
    float wantHead, wantDirection;
    bool finished, wrapped;
  };
  // The length is 10. Mode 0 stops at the end it plays towards, so -0.5 while playing forwards is
  // only clamped to 0. Mode 1 wraps, and 10 itself already counts as 0. Mode 2 repeats every 20:
  // 25 leaves 5 going forwards, while 35 leaves 15, which is 20 - 15 = 5 on the way back.
  const Case cases[] = {
      {0, 9.8f, 1, 9.8f, 1, false, false},  {0, 10.2f, 1, 10, 1, true, true},
      {0, -0.2f, -1, 0, -1, true, true},    {0, -0.5f, 1, 0, 1, false, false},
      {1, 10.5f, 1, 0.5f, 1, false, true},  {1, -0.5f, 1, 9.5f, 1, false, true},
      {1, 10, 1, 0, 1, false, true},        {2, 10.5f, 1, 9.5f, -1, false, true},
      {2, -0.5f, -1, 0.5f, 1, false, true}, {2, 25, 1, 5, 1, false, true},
      {2, 35, 1, 5, -1, false, true},       {2, 5, -1, 5, -1, false, false},
  };
  for (const Case& c : cases) {
    s->loopmode = c.mode;
    float h = c.head, d = c.direction;
    bool finished = false, wrapped = false;
    Sequence_ApplyLoopMode(s, &h, &d, &finished, &wrapped);
    EXPECT_NEAR(h, c.wantHead, 1e-4) << c.mode << " " << c.head;
    EXPECT_EQ(d, c.wantDirection) << c.mode << " " << c.head;
    EXPECT_EQ(finished, c.finished) << c.mode << " " << c.head;
    EXPECT_EQ(wrapped, c.wrapped) << c.mode << " " << c.head;
  }
  // A head that is not a number must come back unchanged and must not count as a wrap. The
  // sequence is still in mode 2 from the last row.
  float h = NAN, d = 1;
  bool finished = true, wrapped = false;
  Sequence_ApplyLoopMode(s, &h, &d, &finished, &wrapped);
  EXPECT_TRUE(std::isnan(h));
  EXPECT_FALSE(wrapped);
}

}  // namespace
