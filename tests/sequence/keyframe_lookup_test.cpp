// Keyframe lookup at a frame, keyframe lengths, parameter-track values (plain keys, hold
// points, curves), sprite-frames image indices, and the keyframes a play-head step crossed.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "assets/room_steps.h"
#include "gfx/console_capture.h"
#include "sequence_fixture.h"

namespace {

// Checks which keyframe a frame falls in, what value a track gives there, and which keyframes a
// move of the play head passes. The helpers build stores and tracks straight in memory, without a
// room or a playing instance, and the tests then query them with a frame and a sequence length.
// Keyframe lookup comes first, because track values depend on where keyframes start and end; the
// range tests at the end reuse the same stores and add loop mode, step and direction.
class KeyframeLookupTest : public seqtest::SequenceWorld {
 protected:
  // A store of keyframes given as (frame, length, stretch), one key each.
  struct LookupKey {
    float frame, length;
    bool stretch;
  };
  // Keyframe positions in the list become the indices the tests expect, so the order of the keys
  // matters. The store is made a collector root because the tests hold it only by a raw pointer.
  static CKeyFrameStore<CGraphicTrackKey>* LookupStore(std::vector<LookupKey> keys) {
    auto* store = new CKeyFrameStore<CGraphicTrackKey>();
    GC_AddRootObject(store);
    for (const LookupKey& k : keys) {
      auto* map = new KeyChannelMap<CGraphicTrackKey>(1);
      map->Insert(0, new CGraphicTrackKey());
      store->AddKeyframe(k.frame, k.length, k.stretch, false, map);
    }
    return store;
  }
  // Each pair becomes one unstretched keyframe with a single key on channel 0, and all of them
  // share the same length.
  static CSequenceRealTrack* RealTrack(std::vector<std::pair<float, float>> frameValues,
                                       float length = 1.0f) {
    auto* t = new CSequenceRealTrack();
    GC_AddRootObject(t);
    for (auto [frame, value] : frameValues) {
      auto* map = new KeyChannelMap<CRealTrackKey>(1);
      auto* key = new CRealTrackKey();
      key->channel = 0;
      key->value = value;
      map->Insert(0, key);
      t->Store()->AddKeyframe(frame, length, false, false, map);
    }
    return t;
  }
};

// A keyframe covers its start but not its end: 9.99 lies in keyframe 0 and 10 lies in none. The
// end of the sequence is the exception. Frame 25 is past keyframe 1 (20 + 5), yet it still gives 1
// when the sequence is 25 long, and -1 when it is 30 long.
TEST_F(KeyframeLookupTest, FindsTheCoveringKeyframeAndTheEndOfTheSequence) {
  auto* store = LookupStore({{0, 10, false}, {20, 5, false}});
  struct Case {
    float frame, length;
    int32_t index;
  };
  const Case cases[] = {{0, 100, 0},       {9.99f, 100, 0}, {10, 100, -1},
                        {19.99f, 100, -1}, {20, 100, 1},    {24.99f, 100, 1},
                        {25, 25, 1},       {25, 30, -1},    {-1, 100, -1}};
  // The same two keyframes as a plain timing array. The free function has to agree with the store
  // on every case.
  std::vector<SequenceKeyTiming> timing = {{0, 10, false}, {20, 5, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(store->FindKeyframeIndex(c.frame, c.length), c.index) << c.frame << "/" << c.length;
    EXPECT_EQ(Keyframes_FindIndexAtFrame(timing.data(), 2, c.frame, c.length), c.index) << c.frame;
  }
  // A stretched keyframe runs up to the next one and its stored length of 1 is ignored, so 15
  // falls in keyframe 1. The last one has no upper limit, and even frame 1000 finds it.
  auto* stretched = LookupStore({{0, 1, true}, {10, 1, true}, {20, 1, true}});
  EXPECT_EQ(stretched->FindKeyframeIndex(15, 30), 1);
  EXPECT_EQ(stretched->FindKeyframeIndex(25, 30), 2);
  EXPECT_EQ(stretched->FindKeyframeIndex(1000, 30), 2);
  // The length of a stretched keyframe is the gap to the next start less one: 20 - 10 - 1 = 9. For
  // the last, the sequence length takes the place of the next start: 30 - 20 - 1 = 9. An index
  // past the end gives 0.
  EXPECT_EQ(stretched->GetKeyframeLength(1, 30), 9.0);
  EXPECT_EQ(stretched->GetKeyframeLength(2, 30), 9.0);
  EXPECT_EQ(stretched->GetKeyframeLength(3, 30), 0.0);
  EXPECT_EQ(store->GetKeyframeLength(1, 30), 5.0);
  EXPECT_EQ(LookupStore({})->FindKeyframeIndex(0, 10), -1);
}

TEST_F(KeyframeLookupTest, RealTrackInterpolatesOrHoldsBetweenItsPoints) {
  CSequenceRealTrack* t = RealTrack({{0, 0}, {10, 10}});
  // Starts at a value no case expects, so a call that returned true without writing would show up.
  float v = -99;
  t->interpolation = 1;
  struct Case {
    int32_t interpolation;
    float frame, value;
  };
  // With interpolation 1, frame 5 lies halfway from 0 to 10 and gives 5; with 0 it keeps the
  // earlier point's value. Outside the points the nearest one holds: 0 at frame -1 and 10 at frame
  // 50. The keyframes' length of 1 adds no hold, as ramping from frame 1 would give about 4.44 at
  // frame 5.
  for (const Case& c : {Case{1, 5, 5}, Case{0, 5, 0}, Case{1, -1, 0}, Case{1, 50, 10}}) {
    t->interpolation = c.interpolation;
    ASSERT_TRUE(t->GetValue(0, c.frame, 60, &v));
    EXPECT_FLOAT_EQ(v, c.value) << c.interpolation << " at " << c.frame;
  }
  // A keyframe of length 5 holds its value until its end.
  CSequenceRealTrack* held = RealTrack({{0, 3}, {10, 13}}, 5.0f);
  held->interpolation = 1;
  // The ramp starts where the hold ends, at frame 5, and not at the keyframe's start. Frame 7.5 is
  // halfway from 5 to 10, so the value is 3 + 0.5 * (13 - 3) = 8.
  for (auto [frame, value] : {std::pair{0.0f, 3.0f}, {5.0f, 3.0f}, {7.5f, 8.0f}, {10.0f, 13.0f}}) {
    ASSERT_TRUE(held->GetValue(0, frame, 60, &v));
    EXPECT_FLOAT_EQ(v, value) << frame;
  }
  // The points are built once and reused until the keyframes change.
  const int64_t before = held->evalCache.points[0] ? 1 : 0;
  EXPECT_EQ(before, 1);
  // A disabled track reports no value, although its keyframes are still there. A track without
  // keyframes does the same, so callers must look at the result before using v.
  t->SetEnabled(false);
  EXPECT_FALSE(t->GetValue(0, 5, 60, &v));
  EXPECT_FALSE(RealTrack({})->GetValue(0, 5, 60, &v));
}

// The curve supplies the value in place of the key's own. Its 0 to 1 range is laid over the
// keyframe's 10 frames, so frame 5 reads the curve at 0.5. Channel 1 is flat at 5 to tell it apart
// from channel 0.
TEST_F(KeyframeLookupTest, CurveKeysLayTheirSamplesOverTheKeyframe) {
  CAnimCurve* curve = g_AnimCurveManager.NewCurve();
  Channel(kAnimCurveLinear, {{0, 0}, {1, 1}}, 16, curve);
  Channel(kAnimCurveLinear, {{0, 5}, {1, 5}}, 16, curve);
  auto* t = new CSequenceRealTrack();
  GC_AddRootObject(t);
  t->interpolation = 1;
  auto* map = new KeyChannelMap<CRealTrackKey>(1);
  auto* key = new CRealTrackKey();
  key->channel = 0;
  key->curveId = curve->id;
  map->Insert(0, key);
  t->Store()->AddKeyframe(0, 10, false, false, map);
  float v = 0;
  ASSERT_TRUE(t->GetValue(0, 5, 60, &v));
  EXPECT_NEAR(v, 0.5f, 1e-5);
  // Channel 1 has no key of its own: the first key's curve gives its channel 1.
  ASSERT_TRUE(t->GetValue(1, 5, 60, &v));
  EXPECT_FLOAT_EQ(v, 5.0f);

  kvtest::DebugConsoleCapture log;
  key->curveId = 7;
  // The key was edited directly, which the store can't notice. Without this call the points built
  // from the old curve could be reused and the missing curve would go unreported.
  t->Store()->MarkChanged();
  EXPECT_FALSE(t->GetValue(0, 5, 60, &v));
  EXPECT_NE(log.text().find("Could not find anim curve.\n"), std::string::npos);
}

TEST_F(KeyframeLookupTest, ColourTrackPacksItsFourChannels) {
  auto* t = new CSequenceColorTrack();
  GC_AddRootObject(t);
  auto* map = new KeyChannelMap<CColorTrackKey>(1);
  auto* key = new CColorTrackKey();
  key->channel = 0;
  key->colour = 0xFF0000FFu;
  map->Insert(0, key);
  // Stretched, so frame 59 is still covered although the stored length is 10.
  t->Store()->AddKeyframe(0, 10, true, false, map);
  for (float frame : {0.0f, 4.0f, 59.0f}) {
    float out = 0;
    ASSERT_TRUE(t->GetValue(0, frame, 60, &out));
    uint32_t packed;
    // The track hands back the packed colour's bits in a float. They have to be copied out as
    // bits, since a numeric conversion would change them.
    std::memcpy(&packed, &out, sizeof packed);
    EXPECT_EQ(packed, 0xFF0000FFu) << frame;
  }
  // Channel 0 is the top byte, given as a fraction of 255: 0x80 is 128, hence 128/255.
  EXPECT_FLOAT_EQ(ColourTrackKey_GetChannel(0x80000000u, 0), 128.0f / 255.0f);
}

TEST_F(KeyframeLookupTest, SpriteFramesRunBetweenTheirImages) {
  auto* t = new CSequenceSpriteFramesTrack();
  GC_AddRootObject(t);
  const auto add = [&](float frame, int32_t image) {
    auto* map = new KeyChannelMap<CSpriteFramesTrackKey>(1);
    auto* key = new CSpriteFramesTrackKey();
    key->imageIndex = image;
    map->Insert(0, key);
    t->Store()->AddKeyframe(frame, 4, false, false, map);
  };
  // Without keyframes the image index is -1.
  EXPECT_EQ(t->EvaluateImageIndex(1), -1.0f);
  add(0, 0);
  add(4, 1);
  // Frame 2 is halfway through the 4 frames between image 0 and image 1, hence 0.5.
  EXPECT_FLOAT_EQ(t->EvaluateImageIndex(2), 0.5f);
  auto* single = new CSequenceSpriteFramesTrack();
  GC_AddRootObject(single);
  auto* map = new KeyChannelMap<CSpriteFramesTrackKey>(1);
  auto* key = new CSpriteFramesTrackKey();
  key->imageIndex = 2;
  map->Insert(0, key);
  single->Store()->AddKeyframe(0, 4, false, false, map);
  // With no next keyframe, the index moves towards the following image over the keyframe's own
  // length: 2 + 1/4 = 2.25.
  EXPECT_FLOAT_EQ(single->EvaluateImageIndex(1), 2.25f);
}

// ---- crossed keyframes ------------------------------------------------------------------

using CrossedKeyframesTest = KeyframeLookupTest;

TEST_F(CrossedKeyframesTest, RangesFollowTheLoopModes) {
  auto* three = LookupStore({{0, 5, false}, {10, 5, false}, {20, 5, false}});
  auto* ends = LookupStore({{2, 1, false}, {28, 1, false}});
  auto* ping = LookupStore({{29.7f, 0.1f, false}, {29.9f, 0.1f, false}});
  struct Case {
    const char* what;
    IKeyframeStore* store;
    int32_t mode;
    float step, length, previous, head, direction;
    bool found;
    // First and last index of up to two ranges, with -1 for an unused one. In a backward range the
    // start is the higher index.
    int32_t s0, e0, s1, e1;
  };
  // Two ranges are needed when the head turns or wraps within a step. The loop case goes from 27.5
  // to the end, meeting keyframe 1 at 28, then from 0 to 2.5, meeting keyframe 0 at 2. In the
  // bounce, a step of 1 from 29.5 climbs 0.5 to 30 and falls 0.5 back, so both keyframes are met
  // going up (0 to 1) and again going down (1 to 0).
  const Case cases[] = {
      {"once forward", three, 0, 1, 30, 3, 12, 1, true, 0, 1, -1, -1},
      {"once backward", three, 0, 1, 30, 12, 3, -1, true, 1, 0, -1, -1},
      {"end of keyframe 0 is met", three, 0, 1, 30, 5, 12, 1, true, 0, 1, -1, -1},
      {"resting on a start", three, 0, 1, 30, 10, 10, 1, false, -1, -1, -1, -1},
      {"loop wraps", ends, 1, 1, 30, 27.5f, 2.5f, 1, true, 1, 1, 0, 0},
      {"ping-pong plain back", three, 2, 1, 30, 29, 28, -1, false, -1, -1, -1, -1},
      {"ping-pong bounce", ping, 2, 1, 30, 29.5f, 29.5f, -1, true, 0, 1, 1, 0},
  };
  for (const Case& c : cases) {
    int32_t s[2], e[2];
    EXPECT_EQ(c.store->GetKeyframesInRange(c.mode, c.step, c.length, c.previous, c.head,
                                           c.direction, s, e, false, false),
              c.found)
        << c.what;
    EXPECT_EQ(s[0], c.s0) << c.what;
    EXPECT_EQ(e[0], c.e0) << c.what;
    EXPECT_EQ(s[1], c.s1) << c.what;
    EXPECT_EQ(e[1], c.e1) << c.what;
  }
  // Filled with 7 to show that a query on an empty store still resets the ranges to -1.
  int32_t s[2] = {7, 7}, e[2] = {7, 7};
  EXPECT_FALSE(LookupStore({})->GetKeyframesInRange(0, 1, 30, 0, 10, 1, s, e, false, false));
  EXPECT_EQ(s[0], -1);
  EXPECT_EQ(e[1], -1);
  // A plain backward ping-pong step through a keyframe gives one reversed range.
  auto* back = LookupStore({{28.2f, 0.1f, false}, {28.5f, 0.1f, false}});
  EXPECT_TRUE(back->GetKeyframesInRange(2, 1, 30, 29, 28, -1, s, e, false, false));
  EXPECT_EQ(s[0], 1);
  EXPECT_EQ(e[0], 0);
  EXPECT_EQ(s[1], -1);
}

TEST_F(CrossedKeyframesTest, TrackQueryUsesTheSequenceSpeedAndItsSign) {
  CSequence* seq = g_SequenceManager.NewSequence();
  seq->length = 30;
  seq->playbackSpeed = -1.0f;
  auto* track = static_cast<CSequenceGraphicTrack*>(SequenceTrack_Create(kTrackTypeGraphic));
  GC_AddRootObject(track);
  for (float f : {0.0f, 10.0f, 20.0f}) AddKey(track->Store(), f);
  int32_t s[2], e[2];
  // A negative speed turns the direction, and a backward sweep includes its high end: the
  // keyframe at 10 is met going from 10 down to 3.
  EXPECT_TRUE(Track_FindCrossedKeyframes(3, 10, 1, 1, track, seq, s, e));
  EXPECT_EQ(s[0], 1);
  EXPECT_EQ(e[0], 1);
  seq->playbackSpeed = 1.0f;
  // The same frames with a positive speed find nothing, so the sign of the speed alone changes the
  // answer. A null track gives false as well.
  EXPECT_FALSE(Track_FindCrossedKeyframes(3, 10, 1, 1, track, seq, s, e));
  EXPECT_FALSE(Track_FindCrossedKeyframes(3, 12, 1, 1, nullptr, seq, s, e));
}

}  // namespace
