// Keyframe stores: ascending unique frames, growth by doubling, the caller keeping a
// refused channel map, the first channel key, and the key classes' defaults.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sequence_fixture.h"

namespace {

using KeyframeStoreTest = seqtest::SequenceWorld;

// Returns the frames in the order the store holds them, without sorting, so comparing the result
// with an ascending list checks the store's own order.
std::vector<float> KeyframeStoreFrames(const IKeyframeStore* store) {
  std::vector<float> frames;
  for (int32_t i = 0; i < store->keyframeCount; ++i) frames.push_back(store->keyframes[i]->frame);
  return frames;
}

TEST_F(KeyframeStoreTest, KeepsFramesAscendingAndRefusesAnOccupiedFrame) {
  auto* store = new CKeyFrameStore<CGraphicTrackKey>();
  GC_AddRootObject(store);
  // 10, 5, 20 makes the second keyframe go in front of the first and the third go to the end.
  for (float f : {10.0f, 5.0f, 20.0f}) ASSERT_NE(AddKey(store, f), nullptr) << f;
  EXPECT_EQ(KeyframeStoreFrames(store), (std::vector<float>{5, 10, 20}));
  auto* map = new KeyChannelMap<CGraphicTrackKey>(1);
  map->Insert(0, new CGraphicTrackKey());
  // Ownership of the map passes to the store only when AddKeyframe returns true. Frame 10 is
  // taken, so the map keeps its key and the test has to delete it.
  EXPECT_FALSE(store->AddKeyframe(10.0f, 2.0f, true, true, map));
  EXPECT_EQ(store->GetKeyframeCount(), 3);
  EXPECT_EQ(map->count, 1);  // still the caller's
  delete map;
  // NaN is neither less than, greater than nor equal to another frame, so it has no place in an
  // ascending list. The null map leaves nothing to free after the refusal.
  EXPECT_FALSE(store->AddKeyframe(std::nanf(""), 1.0f, false, false, nullptr));
  EXPECT_EQ(store->GetKeyframeCount(), 3);
}

TEST_F(KeyframeStoreTest, NeighbouringFloatFramesAreDifferentFrames) {
  auto* store = new CKeyFrameStore<CRealTrackKey>();
  GC_AddRootObject(store);
  // The nearest float above 1 is only about 1.2e-7 away. A store that compared frames with a
  // tolerance would take the second one for occupied and refuse it.
  const float next = std::nextafter(1.0f, 2.0f);
  ASSERT_EQ(next, 1.0000001f);
  EXPECT_NE(AddKey(store, 1.0f), nullptr);
  EXPECT_NE(AddKey(store, next), nullptr);
  EXPECT_EQ(KeyframeStoreFrames(store), (std::vector<float>{1.0f, next}));
}

TEST_F(KeyframeStoreTest, CapacityStartsAtOneAndDoubles) {
  auto* store = new CKeyFrameStore<CBoolTrackKey>();
  GC_AddRootObject(store);
  // Capacity after each addition: the array grows only when it is full, so the fourth keyframe
  // fits in 4 and the fifth takes it to 8. The frames run from 5 down to 1, so each one is also
  // inserted at the front.
  const int32_t expected[] = {1, 2, 4, 4, 8};
  for (int i = 0; i < 5; ++i) {
    AddKey(store, float(5 - i));
    EXPECT_EQ(store->capacity, expected[i]) << "addition " << i + 1;
  }
}

TEST_F(KeyframeStoreTest, AnAddedKeyframeTakesItsArgumentsAndMarksTheStoreChanged) {
  auto* store = new CKeyFrameStore<CStringTrackKey>();
  GC_AddRootObject(store);
  const int32_t before = store->changeSerial;
  auto* map = new KeyChannelMap<CStringTrackKey>(1);
  map->Insert(3, new CStringTrackKey());
  ASSERT_TRUE(store->AddKeyframe(4.0f, 6.0f, true, true, map));
  Keyframe<CStringTrackKey>* k = store->KeyframeAt(0);
  EXPECT_EQ(k->frame, 4.0f);
  EXPECT_EQ(k->length, 6.0f);
  EXPECT_TRUE(k->stretch);
  EXPECT_TRUE(k->disabled);
  EXPECT_EQ(k->channels, map);
  EXPECT_GT(store->changeSerial, before);
  // The store's serial must be later than the keyframe's own, not merely different from its
  // earlier value.
  EXPECT_GT(store->changeSerial, k->changeSerial);
}

TEST_F(KeyframeStoreTest, ALoneKeyOnChannelThreeIsTheFirstChannelKey) {
  auto* store = new CKeyFrameStore<CSpriteFramesTrackKey>();
  GC_AddRootObject(store);
  // Channel 0 is left empty, so a lookup that simply asked for channel 0 would find nothing here.
  CSpriteFramesTrackKey* key = AddKey(store, 0.0f, 3);
  auto* entry = Keyframe_GetFirstChannelKey(store->KeyframeAt(0));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->value, key);
  EXPECT_EQ(entry->key, 3);
  EXPECT_EQ(Keyframe_GetFirstChannelKey(new Keyframe<CSpriteFramesTrackKey>()), nullptr);
  // The template argument is spelled out because nullptr gives the compiler nothing to deduce the
  // key type from.
  EXPECT_EQ(Keyframe_GetFirstChannelKey<CSpriteFramesTrackKey>(nullptr), nullptr);
}

TEST_F(KeyframeStoreTest, KeysHaveTheirDefaultsAndDataClasses) {
  struct Case {
    CTrackKeyBase* key;
    const char* className;
  };
  auto* graphic = new CGraphicTrackKey();
  auto* audio = new CAudioTrackKey();
  auto* real = new CRealTrackKey();
  auto* colour = new CColorTrackKey();
  auto* moment = new CMomentEventKey();
  const Case cases[] = {{graphic, "SequenceGraphicKeyframeData"},
                        {audio, "SequenceAudioKeyframeData"},
                        {real, "SequenceRealKeyframeData"},
                        {colour, "SequenceColourKeyframeData"},
                        {new CSequenceTrackKey(), "SequenceSequenceKeyframeData"},
                        {new CInstanceTrackKey(), "SequenceInstanceKeyframeData"},
                        {new CMessageEventKey(), "SequenceMessageEventKeyframeData"},
                        {moment, "SequenceKeyframeData"}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.key->objectKind, kSequenceKindKeyframeData) << c.className;
    EXPECT_STREQ(c.key->className, c.className);
    EXPECT_EQ(c.key->channel, -1) << c.className;
  }
  EXPECT_EQ(graphic->spriteIndex, -1);
  EXPECT_EQ(audio->soundIndex, -1);
  EXPECT_EQ(audio->emitterIndex, -1);
  EXPECT_EQ(real->curveId, -1);
  EXPECT_EQ(colour->colour, 0xFFFFFFFFu);
  // The event is a named variable of the object, not a C++ field, so it is looked up by name. It
  // starts as the number -1.
  RValue* event = moment->FindValueByName("event");
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(event->Kind(), uint32_t(KIND_NUMBER));
  EXPECT_EQ(event->val, -1.0);
}

}  // namespace
