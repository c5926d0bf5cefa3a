// The script properties of sequences, sequence instances, tracks, keyframes, keyframe data
// and evaluation nodes, read and written as compiled code does through the prototypes'
// accessors, with their errors and console lines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "assets/room.h"
#include "assets/room_table.h"
#include "core/accessor.h"
#include "core/value_array.h"
#include "gfx/console_capture.h"
#include "gfx/matrices.h"
#include "room/layers.h"
#include "sequence/sequence_properties.h"
#include "sequence_fixture.h"
#include "support/builtin_call.h"
#include "vm/array_object.h"

namespace {

using kvtest::ErrorOf;
using kvtest::Num;

// Each test runs with DebugConsole pointed at a capturing console, so a warning can be compared as
// text. An error raised by an accessor reaches the tests the other way, as the string that ErrorOf
// returns.
class SequencePropertiesTest : public seqtest::SequenceWorld {
 protected:
  void SetUp() override {
    SequenceWorld::SetUp();
    savedDebug_ = DebugConsole;
    DebugConsole = &log_;
  }
  // Undoes SetUp in reverse: the console goes back first, so the base class tears down with the
  // console it started with and not with a member of this object.
  void TearDown() override {
    DebugConsole = savedDebug_;
    SequenceWorld::TearDown();
  }

  // A property read or write through the accessor the object's prototype holds.
  static RValue Get(VXObjectBase* o, const char* name, int32_t index = ARRAY_INDEX_NONE) {
    RValue* property = o->GetValue(gctest::FindSlot(name));
    // EXPECT only records the failure, because a gtest ASSERT cannot be used in a function that
    // returns a value. Hence the null check before the read; without a property the caller gets a
    // default RValue.
    EXPECT_TRUE(property && RValue_IsPropertyObject(property)) << name;
    RValue r;
    if (property) RValue_GetThroughProperty(&r, property, AsInstance(o), index);
    return r;
  }
  static void Set(VXObjectBase* o, const char* name, const RValue& v,
                  int32_t index = ARRAY_INDEX_NONE) {
    RValue* property = o->GetValue(gctest::FindSlot(name));
    // ASSERT leaves Set alone, not the test that called it, so a wrong name is recorded here and
    // the calling test goes on to its next line.
    ASSERT_TRUE(property && RValue_IsPropertyObject(property)) << name;
    RValue_Assign(property, &v, AsInstance(o), index);
  }
  static std::string SetError(VXObjectBase* o, const char* name, const RValue& v,
                              int32_t index = ARRAY_INDEX_NONE) {
    return ErrorOf([&] { Set(o, name, v, index); });
  }

  // Builds a script array of reals. The array is sized first, so that each entry exists before it
  // is written; an empty list gives an array of length 0.
  static RValue Numbers(std::vector<double> values) {
    RValue a;
    RValue_MakeArray(&a);
    Array_Resize(a.arr, int64_t(values.size()));
    for (size_t i = 0; i < values.size(); ++i) *Array_Entry(a.arr, int32_t(i)) = values[i];
    return a;
  }
  // Wraps raw pointers as object entries by writing the pointer and the kind by hand. The array
  // roots nothing, so objects that must outlive a collection need a root of their own or an owner
  // that the collector reaches.
  static RValue Objects(std::vector<VXObjectBase*> objects) {
    RValue a;
    RValue_MakeArray(&a);
    Array_Resize(a.arr, int64_t(objects.size()));
    for (size_t i = 0; i < objects.size(); ++i) {
      RValue* e = Array_Entry(a.arr, int32_t(i));
      e->obj = objects[i];
      e->kind = KIND_OBJECT;
    }
    return a;
  }
  // An entry that is no object becomes nullptr instead of being skipped, so positions and length
  // still match the script array. A value that is no array records a failure and gives an empty
  // list.
  static std::vector<VXObjectBase*> ObjectsOf(const RValue& v) {
    std::vector<VXObjectBase*> out;
    EXPECT_EQ(v.Kind(), uint32_t(KIND_ARRAY));
    if (v.Kind() != KIND_ARRAY) return out;
    for (int32_t i = 0; i < v.arr->length; ++i) {
      const RValue& e = v.arr->items[i];
      out.push_back(e.Kind() == KIND_OBJECT ? e.obj : nullptr);
    }
    return out;
  }
  static std::vector<double> NumbersOf(const RValue& v) {
    std::vector<double> out;
    EXPECT_EQ(v.Kind(), uint32_t(KIND_ARRAY));
    if (v.Kind() != KIND_ARRAY) return out;
    // Takes the real straight from the entry without looking at its kind, so this helper suits
    // only arrays known to hold reals.
    for (int32_t i = 0; i < v.arr->length; ++i) out.push_back(v.arr->items[i].val);
    return out;
  }
  // Gives nullptr for anything but an object, including the -1 that many of these properties read
  // as when they have nothing to return. A comparison with an expected pointer then fails without
  // touching the wrong union member.
  static VXObjectBase* ObjectOf(const RValue& v) {
    return v.Kind() == KIND_OBJECT ? v.obj : nullptr;
  }
  // A rooted track of a type, so that a collection in the test keeps it.
  static CSequenceBaseTrack* Track(int32_t type) {
    CSequenceBaseTrack* t = SequenceTrack_Create(type);
    GC_AddRootObject(t);
    return t;
  }
  template <typename T>
  static T* Rooted(T* object) {
    GC_AddRootObject(object);
    return object;
  }

  // Text piles up over a whole test. A test that checks the console a second time clears it first,
  // or the earlier lines would be compared again.
  kvtest::CapturedConsole log_;

 private:
  tagIConsole* savedDebug_ = nullptr;
};

// ---- prototypes -------------------------------------------------------------------------

TEST_F(SequencePropertiesTest, EachClassSharesOnePrototypeNamedForIt) {
  CSequence* s = g_SequenceManager.NewSequence();
  CSequence* s2 = g_SequenceManager.NewSequence();
  EXPECT_STREQ(s->className, "Sequence");
  ASSERT_NE(s->prototype, nullptr);
  EXPECT_STREQ(s->prototype->className, "SequencePrototype");
  EXPECT_EQ(s->prototype, s2->prototype);
  struct Row {
    VXObjectBase* object;
    const char* className;
    const char* prototypeName;
  };
  // The store is taken from a rooted track instead of being built alone, so its names are checked
  // as track creation leaves them.
  auto* store = static_cast<CKeyFrameStore<CRealTrackKey>*>(
      static_cast<CSequenceRealTrack*>(Track(kTrackTypeReal))->keyframeStore);
  // The names follow no single rule, so they are spelled out. Group and graphic tracks share the
  // plain track names, the colour track's prototype has no "Track" in its name, and the keyframe
  // store has the plain object prototype.
  const Row rows[] = {
      {g_SequenceManager.NewInstance(), "SequenceInstance", "SequenceInstancePrototype"},
      {Track(kTrackTypeReal), "SequenceRealTrack", "SequenceRealTrackPrototype"},
      {Track(kTrackTypeColor), "SequenceColourTrack", "SequenceColourPrototype"},
      {Track(kTrackTypeClipMask), "SequenceClipMaskTrack", "SequenceClipMaskTrackPrototype"},
      {Track(kTrackTypeGroup), "SequenceTrack", "SequenceTrackPrototype"},
      {Track(kTrackTypeGraphic), "SequenceTrack", "SequenceTrackPrototype"},
      {Rooted(new CColorTrackKey()), "SequenceColourKeyframeData",
       "SequenceColourKeyframeDataPrototype"},
      {Rooted(new CMomentEventKey()), "SequenceKeyframeData", "SequenceKeyframeDataPrototype"},
      {Rooted(new CStringTrackKey()), "SequenceStringKeyframeData",
       "SequenceStringKeyframeDataPrototype"},
      {Rooted(new Keyframe<CRealTrackKey>()), "SequenceKeyframe", "SequenceKeyframePrototype"},
      {Rooted(new TrackEvalNode()), "SequenceEvalNode", "SequenceEvalNodePrototype"},
      {store, "SequenceKeyframeStore", "[[Object]]"},
  };
  for (const Row& r : rows) {
    EXPECT_STREQ(r.object->className, r.className);
    // ASSERT here, because the next line reads through the prototype pointer.
    ASSERT_NE(r.object->prototype, nullptr) << r.className;
    EXPECT_STREQ(r.object->prototype->className, r.prototypeName);
  }
  // The eight event members are the sequence's own, each -1.
  for (const char* member : {"event_create", "event_step_end", "event_broadcast_message"}) {
    RValue* cell = s->GetValueCellByName(member);
    ASSERT_NE(cell, nullptr) << member;
    EXPECT_EQ(cell->val, -1.0) << member;
  }
  // Prototypes survive collections while objects use them.
  GC_CollectAll();
  // The read goes through the prototype's accessor, so it would fail if the collection had taken
  // the prototype.
  EXPECT_EQ(Num(Get(s, "length")), 0.0);
}

// ---- sequences --------------------------------------------------------------------------

TEST_F(SequencePropertiesTest, SequenceScalarRowsConvertWarnAndRefuseIndices) {
  CSequence* s = g_SequenceManager.NewSequence();
  Set(s, "name", RValue("walk"));
  EXPECT_EQ(kvtest::Str(Get(s, "name")), "walk");
  // Index 0 is refused like any other: only ARRAY_INDEX_NONE, the helpers' default, means the
  // property as a whole.
  EXPECT_EQ(ErrorOf([&] { Get(s, "name", 0); }),
            "trying to index a property which is not an array");
  EXPECT_EQ(SetError(s, "name", RValue("x"), 1),
            "trying to index a property which is not an array");
  EXPECT_STREQ(s->name, "walk");

  // One value past each end of the range. Both are refused with a console line and no script
  // error, and loopmode keeps its 0; the 2 written further down is the highest value shown to be
  // taken.
  Set(s, "loopmode", RValue(3.0));
  Set(s, "loopmode", RValue(-1.0));
  EXPECT_EQ(log_.text,
            "Trying to set loopmode property of sequence to out-of-bounds value 3.000000\n"
            "Trying to set loopmode property of sequence to out-of-bounds value -1.000000\n");
  EXPECT_EQ(s->loopmode, 0);
  Set(s, "loopmode", RValue(2.0));
  EXPECT_EQ(Num(Get(s, "loopmode")), 2.0);
  log_.text.clear();
  // The limit is lower here than for loopmode: 2 is already out of bounds, and the field stays 0.
  Set(s, "playbackSpeedType", RValue(2.0));
  EXPECT_EQ(log_.text,
            "Trying to set playbackSpeedType property of sequence to out-of-bounds value "
            "2.000000\n");
  EXPECT_EQ(s->playbackSpeedType, 0);

  // A negative length is not refused but stored as 0.
  Set(s, "length", RValue(-5.0));
  EXPECT_EQ(s->length, 0.0f);
  Set(s, "length", RValue(60.0));
  EXPECT_EQ(Num(Get(s, "length")), 60.0);
  // The 0.5 goes in first so that the final 0 can only come from clamping -5. Had the second write
  // been ignored, 0.5 would still be there.
  Set(s, "volume", RValue(0.5));
  Set(s, "volume", RValue(-5.0));
  EXPECT_EQ(s->volume, 0.0f);
  Set(s, "playbackSpeed", RValue(12.5));
  EXPECT_EQ(Num(Get(s, "playbackSpeed")), 12.5);
}

TEST_F(SequencePropertiesTest, SequenceEventKeyframesNeedTheirStore) {
  CSequence* s = g_SequenceManager.NewSequence();
  AddKey(s->messageEventKeyframes, 4.0f);
  std::vector<VXObjectBase*> keys = ObjectsOf(Get(s, "messageEventKeyframes"));
  ASSERT_EQ(keys.size(), 1u);
  // The array read from the property holds the store's own keyframe objects, not copies, so a
  // script that changes one changes the sequence.
  EXPECT_EQ(keys[0], s->messageEventKeyframes->keyframes[0]);
  EXPECT_EQ(ErrorOf([&] { Get(s, "messageEventKeyframes", 0); }),
            "trying to index a property which is not an array");
  // With no store behind the property, reading and writing part ways: a read answers -1, while a
  // write raises an error even for an empty array.
  s->messageEventKeyframes = nullptr;
  EXPECT_EQ(Num(Get(s, "messageEventKeyframes")), -1.0);
  EXPECT_EQ(SetError(s, "messageEventKeyframes", Objects({})), "Sequence data is corrupted");
  // A keyframe list can be written only as a whole. This index is refused although the sequence
  // still has its moment store.
  EXPECT_EQ(SetError(s, "momentKeyframes", Objects({}), 0),
            "Can't currently set an individual element of the keyframes property");
}

TEST_F(SequencePropertiesTest, SequenceTracksAreReplacedOnlyByAGoodArray) {
  CSequence* s = g_SequenceManager.NewSequence();
  CSequenceBaseTrack* a = Track(kTrackTypeGraphic);
  CSequenceBaseTrack* b = Track(kTrackTypeGroup);
  CSequenceBaseTrack* c = Track(kTrackTypeReal);
  // The list starts with one known track, so after each refused write a check of both ends shows
  // that nothing was replaced.
  s->AddTrack(a);
  // A value that is no array leaves the list alone and, unlike a bad array, is not expected to
  // raise an error.
  Set(s, "tracks", RValue(4.0));
  EXPECT_EQ(s->firstTrack, a);
  {
    // Released before the collection below: a local is no root of the collector's.
    RValue bad = Objects({b, c});
    RValue_SetString(Array_Entry(bad.arr, 0), "track");
    EXPECT_EQ(SetError(s, "tracks", bad),
              "Entry 0 in array passed to tracks property is not a track");
  }
  EXPECT_EQ(SetError(s, "tracks", Objects({b}), 0),
            "Can't currently set an individual element of the tracks property");
  // The same track twice is refused. Tracks are chained through link fields of their own, such as
  // prevTrack, so one track can hold only one place in a list.
  EXPECT_EQ(SetError(s, "tracks", Objects({b, c, b})), "Invalid array passed to tracks property");
  EXPECT_EQ(s->firstTrack, a);
  EXPECT_EQ(s->lastTrack, a);

  // The new order moves a from the only place to the middle. The links must be rebuilt and not
  // just extended: a follows c, b follows a, and c, now the head, has no previous track.
  Set(s, "tracks", Objects({c, a, b}));
  EXPECT_EQ(ObjectsOf(Get(s, "tracks")), (std::vector<VXObjectBase*>{c, a, b}));
  EXPECT_EQ(ObjectOf(Get(s, "tracks", 2)), b);
  EXPECT_EQ(ErrorOf([&] { Get(s, "tracks", 3); }),
            "trying to access index 3 from an array with 3 elements");
  EXPECT_EQ(s->lastTrack, b);
  EXPECT_EQ(b->prevTrack, a);
  EXPECT_EQ(c->prevTrack, nullptr);
  // The collector reaches the new list from the sequence.
  GC_RemoveRootObject(b);
  GC_CollectAll();
  EXPECT_EQ(ObjectOf(Get(s, "tracks", 2)), b);
}

// ---- instances --------------------------------------------------------------------------

TEST_F(SequencePropertiesTest, InstanceHeadIsClampedToTheSequenceAndDirectionToItsSign) {
  CSequence* s = g_SequenceManager.NewSequence();
  s->length = 60.0f;
  CSequenceInstance* si = g_SequenceManager.NewInstance();
  si->sequenceId = s->id;
  // The head is held between 0 and the sequence's length: 1000 becomes 60 and -3 becomes 0. The
  // write moves lastHeadPosition along with it.
  Set(si, "headPosition", RValue(1000.0));
  EXPECT_EQ(Num(Get(si, "headPosition")), 60.0);
  EXPECT_EQ(si->lastHeadPosition, 60.0f);
  Set(si, "headPosition", RValue(-3.0));
  EXPECT_EQ(si->headPosition, 0.0f);
  // No sequence has this id, so there is no length to clamp against and 1000 is stored as given.
  si->sequenceId = 77;
  Set(si, "headPosition", RValue(1000.0));
  EXPECT_EQ(si->headPosition, 1000.0f);

  // Only the sign of the written value counts. Zero has none, so the old -1 stays; 0.25 is
  // positive and is stored as 1.
  si->headDirection = -1.0f;
  Set(si, "headDirection", RValue(0.0));
  EXPECT_EQ(si->headDirection, -1.0f);
  Set(si, "headDirection", RValue(0.25));
  EXPECT_EQ(Num(Get(si, "headDirection")), 1.0);

  EXPECT_EQ(SetError(si, "paused", RValue(1.0)), "Unable to set property");
  EXPECT_EQ(Num(Get(si, "paused")), 0.0);
  Set(si, "volume", RValue(0.0));
  EXPECT_EQ(si->volume, 0.0f);
}

TEST_F(SequencePropertiesTest, InstanceSequenceTakesLiveSequencesAndSaysSo) {
  // Five sequences, so that ids 2 and 4 both name live ones while 40 names none.
  for (int i = 0; i < 5; ++i) g_SequenceManager.NewSequence();
  CSequence* four = g_SequenceManager.GetSequence(4);
  CSequenceInstance* si = g_SequenceManager.NewInstance();
  si->sequenceId = -1;
  EXPECT_EQ(Num(Get(si, "sequence")), -1.0);
  // A number is taken as a sequence id, yet the read gives back the sequence object. A successful
  // write by number also prints a line, which is why the log is cleared afterwards.
  Set(si, "sequence", RValue(4.0));
  EXPECT_EQ(ObjectOf(Get(si, "sequence")), four);
  EXPECT_EQ(log_.text, "setting sequence ID 4!!!\n");

  log_.text.clear();
  Set(si, "sequence", RValue(40.0));
  // An RValue can be of object kind and still hold a null pointer. The setter tells this apart
  // from an object of the wrong class, with a message for each.
  RValue null;
  null.obj = nullptr;
  null.kind = KIND_OBJECT;
  Set(si, "sequence", null);
  RValue track;
  track.obj = Track(kTrackTypeGroup);
  track.kind = KIND_OBJECT;
  Set(si, "sequence", track);
  // Three refusals in the order written: an unknown id, a null object, an object that is no
  // sequence. They go to the console and not to a script error, and the instance keeps id 4.
  EXPECT_EQ(log_.text,
            "sequence property - specified sequence does not exist\n"
            "sequence property - invalid sequence specified\n"
            "sequence property - specified object is not a sequence\n");
  EXPECT_EQ(si->sequenceId, 4);
  // An object is accepted as well as a number; the instance stores that sequence's id, not the
  // pointer.
  RValue two;
  two.obj = g_SequenceManager.GetSequence(2);
  two.kind = KIND_OBJECT;
  Set(si, "sequence", two);
  EXPECT_EQ(si->sequenceId, 2);
}

// Adds a running room with layers, which the elementID property searches. SetUp makes the layer
// pools before a test can create a layer.
class SequencePropertiesRoomTest : public SequencePropertiesTest {
 protected:
  void SetUp() override {
    SequencePropertiesTest::SetUp();
    RoomLayers_InitPools();
    saved_ = g_RunRoom;
    g_RunRoom = &room_;
  }
  // The order matters: g_RunRoom is put back before room_ loses its layers, and the layers are
  // destroyed before the pools they were made from are freed.
  void TearDown() override {
    g_RunRoom = saved_;
    RoomLayers_DestroyAllLayers(&room_);
    RoomLayers_FreePools();
    SequencePropertiesTest::TearDown();
  }
  // Puts a sequence element on a layer and ties it to an instance by id alone. No check is made
  // that such an instance exists, so a test can pass an id that matches nothing.
  CLayerSequenceElement* Play(CLayer* layer, int32_t instanceId) {
    CLayerSequenceElement* e = RoomLayers_NewSequenceElement();
    RoomLayers_AddElement(&room_, layer, e, false);
    e->sequenceInstance = instanceId;
    return e;
  }

  CRoom room_;
  CRoom* saved_ = nullptr;
};

TEST_F(SequencePropertiesRoomTest, ElementIdIsFoundOnceThenCached) {
  CSequenceInstance* si = g_SequenceManager.NewInstance();
  CLayer* back = RoomLayers_CreateLayer(&room_, 100, "back");
  // A decoy that plays another id: the search must compare ids and not take the first sequence
  // element it meets, so the property still reads -1.
  Play(back, si->id + 1);
  EXPECT_EQ(Num(Get(si, "elementID")), -1.0);
  CLayerSequenceElement* first = Play(back, si->id);
  EXPECT_EQ(Num(Get(si, "elementID")), first->id);
  // A layer in front of the first now also plays the instance; the cached element wins.
  CLayer* front = RoomLayers_CreateLayer(&room_, -100, "front");
  CLayerSequenceElement* second = Play(front, si->id);
  EXPECT_EQ(Num(Get(si, "elementID")), first->id);
  // Once the cached element stops playing it, the walk finds the other.
  first->sequenceInstance = -1;
  EXPECT_EQ(Num(Get(si, "elementID")), second->id);
  // Without a running room the answer is -1 even though second still plays the instance, and the
  // cached id is reset too, so no old element id is left behind.
  g_RunRoom = nullptr;
  EXPECT_EQ(Num(Get(si, "elementID")), -1.0);
  EXPECT_EQ(si->elementID, -1);
}

// ---- tracks -----------------------------------------------------------------------------

TEST_F(SequencePropertiesTest, TrackNamesSetTheSubType) {
  CSequenceBaseTrack* t = Track(kTrackTypeReal);
  struct Case {
    const char* name;
    double subType;
  };
  // All the names go to one track in turn, so a 0 after a non-zero result shows that an unknown
  // name resets the sub type. Matching is case sensitive: "image_angle" gives 19, "Image_angle"
  // gives 0.
  for (const Case& c : {Case{"image_angle", 19}, Case{"Image_angle", 0}, Case{"position", 14},
                        Case{"image_blend", 20}, Case{"gain", 5}, Case{"", 0}}) {
    Set(t, "name", RValue(c.name));
    EXPECT_EQ(Num(Get(t, "subType")), c.subType) << c.name;
  }
  EXPECT_EQ(Num(Get(t, "type")), 3.0);
  // The sub type cannot be written directly; it changes only through the name.
  EXPECT_EQ(SetError(t, "subType", RValue(2.0)), "Unable to set property");
  Set(t, "traits", RValue(5.0));
  RValue traits = Get(t, "traits");
  // Traits come back as an int32 and not a real, so the value has to be read from v32.
  EXPECT_EQ(traits.Kind(), uint32_t(KIND_INT32));
  EXPECT_EQ(traits.v32, 5);
}

// Both properties are stored as the presence of a tag, and true means no tag. Traced by count:
// writing enabled = 1 makes no map, visible = 0 twice gives 1 tag, enabled = 0 gives 2, and
// visible = 1 takes one away, leaving the disable tag.
TEST_F(SequencePropertiesTest, VisibleAndEnabledKeepOneTagAndMakeTheMapOnlyOnChange) {
  CSequenceBaseTrack* t = Track(kTrackTypeGraphic);
  Set(t, "enabled", RValue(1.0));
  EXPECT_EQ(t->tags, nullptr);
  Set(t, "visible", RValue(0.0));
  Set(t, "visible", RValue(0.0));
  ASSERT_NE(t->tags, nullptr);
  EXPECT_EQ(t->tags->count, 1);
  EXPECT_EQ(Num(Get(t, "visible")), 0.0);
  Set(t, "enabled", RValue(0.0));
  EXPECT_EQ(t->tags->count, 2);
  EXPECT_EQ(Num(Get(t, "enabled")), 0.0);
  Set(t, "visible", RValue(1.0));
  EXPECT_EQ(t->tags->count, 1);
  EXPECT_EQ(Num(Get(t, "visible")), 1.0);
  EXPECT_TRUE(t->HasDisableTag());
}

TEST_F(SequencePropertiesTest, TrackKeyframesFollowTheLinkAndGroupsHaveNone) {
  CSequenceBaseTrack* group = Track(kTrackTypeGroup);
  // A group track has no keyframe store, so a read gives -1 with or without an index, and index 2
  // raises no range error. A write is an error even when the array is empty.
  EXPECT_EQ(Num(Get(group, "keyframes")), -1.0);
  EXPECT_EQ(Num(Get(group, "keyframes", 2)), -1.0);
  EXPECT_EQ(SetError(group, "keyframes", Objects({})), "Track data is corrupted");

  auto* source = static_cast<CSequenceRealTrack*>(Track(kTrackTypeReal));
  auto* linked = static_cast<CSequenceRealTrack*>(Track(kTrackTypeReal));
  AddKey(source->Store(), 1.0f);
  AddKey(source->Store(), 5.0f);
  // The link is a tag carrying the source's trackId. From here the keyframes property of linked
  // reads and writes the source's store, while its own store stays empty.
  linked->SetTag(new TagLink(source->trackId));
  EXPECT_EQ(Num(Get(linked, "linked")), 1.0);
  EXPECT_EQ(ObjectOf(Get(linked, "linkedTrack")), source);
  EXPECT_EQ(Num(Get(source, "linkedTrack")), -1.0);
  EXPECT_EQ(ObjectOf(Get(linked, "keyframes", 1)), source->Store()->keyframes[1]);
  EXPECT_EQ(ErrorOf([&] { Get(linked, "keyframes", 2); }),
            "trying to access index 2 from an array with 2 elements");
  // Written out of frame order, kept in the given order.
  CKeyframeBase* k0 = source->Store()->keyframes[0];
  CKeyframeBase* k1 = source->Store()->keyframes[1];
  // Unlike a track list, a keyframe list may name the same object twice, so three entries are
  // stored. The capacity ends at 4, so it must not be taken for the count.
  Set(linked, "keyframes", Objects({k1, k0, k1}));
  EXPECT_EQ(source->Store()->keyframeCount, 3);
  EXPECT_EQ(source->Store()->capacity, 4);
  EXPECT_EQ(source->Store()->keyframes[0], k1);
  EXPECT_EQ(linked->Store()->keyframeCount, 0);
  // A keyframe of another key class, or anything else, is refused.
  auto* other = Rooted(new Keyframe<CBoolTrackKey>());
  // Each array starts with the good k0, so a setter that stored entries as it checked them would
  // disturb the store. The count of 3 afterwards shows that it does not.
  for (VXObjectBase* wrong : {static_cast<VXObjectBase*>(other), static_cast<VXObjectBase*>(group)})
    EXPECT_EQ(SetError(linked, "keyframes", Objects({k0, wrong})),
              "Invalid value found in keyframe array passed to keyframes property");
  EXPECT_EQ(source->Store()->keyframeCount, 3);
}

TEST_F(SequencePropertiesTest, SubTrackListsSetTheParentAndRefuseLoops) {
  CSequenceBaseTrack* group = Track(kTrackTypeGroup);
  CSequenceBaseTrack* a = Track(kTrackTypeGraphic);
  CSequenceBaseTrack* b = Track(kTrackTypeGroup);
  CSequenceBaseTrack* c = Track(kTrackTypeReal);
  Set(group, "tracks", Objects({a, b, c}));
  EXPECT_EQ(ObjectsOf(Get(group, "tracks")), (std::vector<VXObjectBase*>{a, b, c}));
  // Writing the list also sets the parent of each track in it, which lets a later write find out
  // whether a track already sits above its target.
  for (CSequenceBaseTrack* t : {a, b, c}) EXPECT_EQ(t->parentTrack, group);
  EXPECT_EQ(group->lastSubTrack, c);
  // Itself, or a track that holds it, would make the tree endless.
  EXPECT_EQ(SetError(group, "tracks", Objects({a, group})),
            "Invalid array passed to tracks property");
  // Here group already holds b, so putting group under b would close a circle: group, b, group.
  // The write is refused and b stays without sub tracks.
  EXPECT_EQ(SetError(b, "tracks", Objects({group})), "Invalid array passed to tracks property");
  EXPECT_EQ(ObjectsOf(Get(group, "tracks")), (std::vector<VXObjectBase*>{a, b, c}));
  EXPECT_EQ(b->firstSubTrack, nullptr);
}

TEST_F(SequencePropertiesTest, ClipMaskTakesOnlyItsOwnPartTypes) {
  auto* clip = static_cast<CSequenceClipMaskTrack*>(Track(kTrackTypeClipMask));
  CSequenceBaseTrack* mask = Track(kTrackTypeClipMaskMask);
  CSequenceBaseTrack* subject = Track(kTrackTypeClipMaskSubject);
  RValue v;
  v.obj = subject;
  v.kind = KIND_OBJECT;
  // The type of the track decides: a subject track is refused as a mask, and so is a plain number,
  // with the same message.
  EXPECT_EQ(SetError(clip, "mask", v), "Attempting to set mask track to an invalid value");
  EXPECT_EQ(SetError(clip, "mask", RValue(3.0)),
            "Attempting to set mask track to an invalid value");
  Set(clip, "subject", v);
  EXPECT_EQ(ObjectOf(Get(clip, "subject")), subject);
  EXPECT_EQ(Num(Get(clip, "mask")), -1.0);
  // A mask that holds the clip mask itself is refused.
  Set(mask, "tracks", Objects({clip}));
  v.obj = mask;
  EXPECT_EQ(SetError(clip, "mask", v), "Attempting to set mask track to an invalid value");
  // Once its sub tracks are emptied the very same mask track is accepted, so the refusal above
  // came from what it held and not from its type.
  Set(mask, "tracks", Objects({}));
  Set(clip, "mask", v);
  EXPECT_EQ(ObjectOf(Get(clip, "mask")), mask);
}

TEST_F(SequencePropertiesTest, InterpolationWarnsOutsideZeroAndOne) {
  auto* t = static_cast<CSequenceParameterTrack*>(Track(kTrackTypeColor));
  Set(t, "interpolation", RValue(1.0));
  Set(t, "interpolation", RValue(2.0));
  EXPECT_EQ(log_.text,
            "Trying to set interpolation property of track to out-of-bounds value 2.000000\n");
  EXPECT_EQ(Num(Get(t, "interpolation")), 1.0);
  // Only the parameter prototypes have the row.
  RValue* other = Track(kTrackTypeGraphic)->GetValue(gctest::FindSlot("interpolation"));
  // Either no cell at all or a plain one is acceptable; only a property object would mean that
  // this prototype had the row.
  EXPECT_FALSE(other && RValue_IsPropertyObject(other));
}

// ---- keyframes and keyframe data --------------------------------------------------------

TEST_F(SequencePropertiesTest, ColourKeysReadAlphaFirstAndWriteLowBytes) {
  auto* key = Rooted(new CColorTrackKey());
  key->colour = 0xFF8000FFu;  // alpha 255, blue 128, green 0, red 255
  // The order is alpha, red, green, blue. The last entry is 128 / 255, written as the double of a
  // float literal because the channel is computed in single precision and the comparison is exact.
  const std::vector<double> expected = {1.0, 1.0, 0.0, double(0.50196081f)};
  EXPECT_EQ(NumbersOf(Get(key, "colour")), expected);
  EXPECT_EQ(NumbersOf(Get(key, "color")), expected);
  EXPECT_EQ(Num(Get(key, "colour", 0)), 1.0);
  EXPECT_EQ(ErrorOf([&] { Get(key, "colour", 4); }),
            "trying to access index 4 from an array with 4 elements");

  key->curveId = 3;
  // Each entry is multiplied by 255 and cut to a whole number: 0.5 gives 127.5 and so 0x7F in red,
  // 0.25 gives 63.75 and so 0x3F in green. Writing a colour also drops the key's curve, so curveId
  // goes from 3 to -1.
  Set(key, "color", Numbers({1.0, 0.5, 0.25, 0.0}));
  EXPECT_EQ(key->colour, 0xFF003F7Fu);
  EXPECT_EQ(key->curveId, -1);
  // Values above 1 are not clamped; the low byte is kept. Red is 1.5 x 255 = 382.5, cut to 382,
  // and 382 - 256 = 126.
  Set(key, "colour", Numbers({0.0, 1.5, 0.0, 0.0}));
  EXPECT_EQ(key->colour & 0xFF, 126u);
  EXPECT_EQ(SetError(key, "color", Numbers({1, 1, 1})), "Invalid array passed to color property");
  // A single number is taken as the packed colour itself, so 255 fills the lowest byte, red, and
  // leaves alpha 0.
  Set(key, "colour", RValue(255.0));
  EXPECT_EQ(key->colour, 255u);
}

TEST_F(SequencePropertiesTest, CurveReferencesAreByIdOrEmbedded) {
  // Two kinds of curve: one made by the manager and referred to by its id, and one that only this
  // test holds, which a key can keep only by embedding it.
  CAnimCurve* named = g_AnimCurveManager.NewCurve();
  auto* loose = Rooted(new CAnimCurve());
  auto* key = Rooted(new CRealTrackKey());
  EXPECT_EQ(Num(Get(key, "curve")), -1.0);
  Set(key, "curve", RValue(double(named->id)));
  EXPECT_EQ(ObjectOf(Get(key, "curve")), named);
  EXPECT_EQ(SetError(key, "curve", RValue(9999.0)),
            "Invalid curve passed to curve property of keyframe channel");
  EXPECT_EQ(key->curveId, named->id);
  RValue v;
  v.obj = loose;
  v.kind = KIND_OBJECT;
  // Writing the object embeds the curve in the key. The earlier id is replaced by -1, so the two
  // kinds of reference are not held at once.
  Set(key, "curve", v);
  EXPECT_EQ(key->curveId, -1);
  EXPECT_EQ(key->hasEmbeddedCurve, 1);
  EXPECT_EQ(ObjectOf(Get(key, "curve")), loose);
  // A plain value replaces the curve: after this write the curve property reads -1 again, as with
  // a colour write.
  Set(key, "value", RValue(2.5));
  EXPECT_EQ(Num(Get(key, "value")), 2.5);
  EXPECT_EQ(Num(Get(key, "curve")), -1.0);
}

TEST_F(SequencePropertiesTest, ChannelsReadSortedWholeAndInSlotOrderByIndex) {
  auto* k = Rooted(new Keyframe<CRealTrackKey>());
  std::vector<CRealTrackKey*> keys;
  // Channels are given out of order on purpose: keys[0] has channel 3, keys[1] has 0 and keys[2]
  // has 1. The whole read sorts by channel and so returns keys[1], keys[2], keys[0].
  for (int32_t channel : {3, 0, 1}) {
    auto* key = new CRealTrackKey();
    key->channel = channel;
    keys.push_back(key);
  }
  Set(k, "channels", Objects({keys[0], keys[1], keys[2]}));
  std::vector<VXObjectBase*> sorted = ObjectsOf(Get(k, "channels"));
  EXPECT_EQ(sorted, (std::vector<VXObjectBase*>{keys[1], keys[2], keys[0]}));
  int32_t position = 0;
  // A read by index walks the channel map's slots and not the sorted list. The expected key is
  // therefore taken from the map's own iteration instead of being assumed to be channel 0.
  auto* firstInSlots = k->channels->GetNext(&position, nullptr);
  EXPECT_EQ(ObjectOf(Get(k, "channels", 0)), firstInSlots->value);
  EXPECT_EQ(ErrorOf([&] { Get(k, "channels", 3); }),
            "trying to access index 3 from an array with 3 elements");

  auto* later = new CRealTrackKey();
  later->channel = 0;
  // Both keys have channel 0, and a keyframe keeps one key per channel: the later entry wins. The
  // write also replaces the earlier set, so channels 1 and 3 are gone.
  Set(k, "channels", Objects({keys[1], later}));
  EXPECT_EQ(ObjectsOf(Get(k, "channels")), (std::vector<VXObjectBase*>{later}));
  // A key of another class, or a number, is refused with the entry's index.
  auto* boolKey = Rooted(new CBoolTrackKey());
  EXPECT_EQ(SetError(k, "channels", Objects({keys[0], boolKey})),
            "Entry 1 in array passed to channels property is not an keyframe channel");
  EXPECT_EQ(SetError(k, "channels", Objects({keys[0]}), 0),
            "Can't currently set an individual element of the channels property");
  // The count is still 1 although keys[0] was a valid entry of both refused arrays, so a refused
  // write adds nothing.
  EXPECT_EQ(k->channels->count, 1);
  // The keys written stay reachable from the keyframe alone.
  GC_CollectAll();
  EXPECT_EQ(ObjectOf(Get(k, "channels", 0)), later);
}

TEST_F(SequencePropertiesTest, EventsAreStringsOnly) {
  auto* key = Rooted(new CMessageEventKey());
  RValue events;
  RValue_MakeArray(&events);
  Array_Resize(events.arr, 2);
  RValue_SetString(Array_Entry(events.arr, 0), "open");
  RValue_SetString(Array_Entry(events.arr, 1), "close");
  Set(key, "events", events);
  EXPECT_EQ(kvtest::Str(Get(key, "events", 1)), "close");
  EXPECT_EQ(ErrorOf([&] { Get(key, "events", 2); }),
            "Trying to access entry 2 in an array with 2 elements");
  *Array_Entry(events.arr, 1) = 4.0;
  EXPECT_EQ(SetError(key, "events", events),
            "Entry 1 in array passed to events property is not a string");
  // The key keeps its own strings: changing entry 1 of the script array to a number and then
  // failing to write it leaves "close" in place.
  ASSERT_EQ(key->eventCount, 2);
  EXPECT_STREQ(key->events[1], "close");
}

TEST_F(SequencePropertiesTest, SequenceKeysNameLiveSequences) {
  CSequence* s = g_SequenceManager.NewSequence();
  auto* key = Rooted(new CSequenceTrackKey());
  key->sequenceId = 42;
  // An id that names no sequence reads as -1, but the write below refuses such an id with an error
  // and keeps the one already set.
  EXPECT_EQ(Num(Get(key, "sequence")), -1.0);
  Set(key, "sequence", RValue(double(s->id)));
  EXPECT_EQ(ObjectOf(Get(key, "sequence")), s);
  EXPECT_EQ(SetError(key, "sequence", RValue(42.0)),
            "Invalid sequence passed to sequence property of keyframe channel");
  EXPECT_EQ(key->sequenceId, s->id);
}

// ---- evaluation nodes -------------------------------------------------------------------

TEST_F(SequencePropertiesTest, NodeTransformWritesRebuildTheMatrix) {
  auto* n = Rooted(new TrackEvalNode());
  std::vector<double> written(16, 2.0);
  Set(n, "matrix", Numbers(written));
  EXPECT_EQ(NumbersOf(Get(n, "matrix")), written);
  EXPECT_EQ(n->parameterMask, 0x8C100);
  // Cleared so that the next check shows a write of one entry sets the same mask bits as a write
  // of the whole matrix.
  n->parameterMask = 0;
  Set(n, "matrix", RValue(7.0), 3);
  EXPECT_EQ(n->matrix[3], 7.0f);
  EXPECT_EQ(n->parameterMask, 0x8C100);
  EXPECT_EQ(ErrorOf([&] { Get(n, "matrix", 16); }),
            "trying to access index 16 from an array with 16 elements");
  EXPECT_EQ(SetError(n, "matrix", RValue(1.0), 16),
            "Trying to access index 16 from an array with 16 elements");
  // Without an index only an array will do; a single number is not spread over the entries.
  EXPECT_EQ(SetError(n, "matrix", RValue(1.0)), "Invalid array passed to matrix property");

  // Each of these writes rebuilds the matrix from the stored parts, so the 2s and the 7 written
  // above do not survive. As a check by hand, the point (4, 0) moves to 0 by the origin, is
  // unmoved by scale and rotation, and lands at (10, 0).
  Set(n, "scalex", RValue(2.0));
  Set(n, "rotation", RValue(90.0));
  Set(n, "xorigin", RValue(4.0));
  Set(n, "posx", RValue(10.0));
  // T(-origin) x S x Rz x T(position), row vectors.
  Matrix44 origin, scale, rot, move, a, b, want;
  Matrix_BuildTranslation(origin, -4.0f, 0.0f, 0.0f);
  Matrix_SetIdentity(scale);
  scale.m[0] = 2.0f;
  Matrix_BuildRotationZ(rot, 90.0f);
  Matrix_BuildTranslation(move, 10.0f, 0.0f, 0.0f);
  Matrix_Multiply(a, origin, scale);
  Matrix_Multiply(b, a, rot);
  Matrix_Multiply(want, b, move);
  // Compared within a few units of float precision, since rotation and repeated products need not
  // round identically.
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(n->matrix[i], want.m[i]) << i;
  // Of the four writes only xorigin marks itself as explicit; imagespeed then adds its bit without
  // clearing the first.
  EXPECT_EQ(n->explicitValues, kEvalExplicitXOrigin);
  Set(n, "imagespeed", RValue(0.5));
  EXPECT_EQ(n->explicitValues, kEvalExplicitXOrigin | kEvalExplicitImageSpeed);
}

TEST_F(SequencePropertiesTest, NodeColoursReadAlphaFirstAndIndexInStorageOrder) {
  auto* n = Rooted(new TrackEvalNode());
  // The packed number 255 has only red set. A whole read puts alpha first, giving 0, 1, 0, 0, but
  // index 0 addresses storage, where red comes first, and so gives 1.
  Set(n, "coloradd", RValue(255.0));
  EXPECT_EQ(NumbersOf(Get(n, "coloradd")), (std::vector<double>{0, 1, 0, 0}));
  EXPECT_EQ(Num(Get(n, "colouradd", 0)), 1.0);
  EXPECT_EQ(n->parameterMask, 0x200);
  EXPECT_EQ(NumbersOf(Get(n, "colormultiply")), (std::vector<double>{1, 1, 1, 1}));
  // The whole array is written alpha first too, so the 0.5 is alpha. It is stored last, which is
  // why index 3 returns it below.
  Set(n, "colourmultiply", Numbers({0.5, 1, 1, 1}));
  EXPECT_EQ(NumbersOf(Get(n, "colormultiply")), (std::vector<double>{0.5, 1, 1, 1}));
  EXPECT_EQ(Num(Get(n, "colormultiply", 3)), 0.5);
  EXPECT_EQ(n->parameterMask, 0x200 | 0x100400);
  EXPECT_EQ(SetError(n, "colormultiply", Numbers({1, 1})),
            "Invalid array passed to colorMultiply property");
  EXPECT_EQ(SetError(n, "coloradd", Numbers({1})), "Invalid array passed to colorAdd property");
  EXPECT_EQ(SetError(n, "coloradd", RValue(1.0), 4),
            "Trying to access index 4 from an array with 4 elements");
  // A write by index goes to the storage position unchanged, with no alpha-first reordering: index
  // 2 lands in coloradd[2].
  Set(n, "coloradd", RValue(0.25), 2);
  EXPECT_EQ(n->coloradd[2], 0.25f);
}

TEST_F(SequencePropertiesTest, NodeAssetRowsDependOnTheTrackType) {
  auto* n = Rooted(new TrackEvalNode());
  // With no track the node has no asset to report. The instance row answers -4 for that, the other
  // rows -1.
  EXPECT_EQ(Num(Get(n, "instanceID")), -4.0);
  EXPECT_EQ(Num(Get(n, "spriteIndex")), -1.0);
  EXPECT_EQ(Num(Get(n, "parent")), -1.0);
  EXPECT_EQ(Num(Get(n, "track")), -1.0);
  n->track = Track(kTrackTypeGraphic);
  // The rows share one stored asset index, and the track's type decides which of them shows it. On
  // a graphic track 6 appears as spriteIndex, while instanceID and soundIndex still give their
  // empty answers.
  n->assetValue.index = 6;
  EXPECT_EQ(Num(Get(n, "spriteIndex")), 6.0);
  EXPECT_EQ(Num(Get(n, "instanceID")), -4.0);
  EXPECT_EQ(Num(Get(n, "soundIndex")), -1.0);
  auto* child = new TrackEvalNode();
  // The child is linked by hand in both directions, because parent is read from the child's
  // pointer and activeTracks from the node's child list. The latter holds evaluation nodes,
  // despite its name.
  child->parentNode = n;
  n->firstChildNode = child;
  EXPECT_EQ(ObjectOf(Get(child, "parent")), n);
  EXPECT_EQ(ObjectsOf(Get(n, "activeTracks")), (std::vector<VXObjectBase*>{child}));
  EXPECT_EQ(SetError(n, "spriteIndex", RValue(1.0)), "Unable to set property");
}

}  // namespace
