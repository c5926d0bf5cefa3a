// The sequence and curve tables (ids, reuse, lookups, freeing), the objects a sequence
// creates, the evaluation stack, and a room record's sequence list made into a layer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "assets/asset_reader.h"
#include "assets/chunk_walker.h"
#include "assets/game_image.h"
#include "assets/resource_builtins.h"
#include "assets/room.h"
#include "core/rvalue.h"
#include "gamedata/asset_chunks.h"
#include "gamedata/game_data_writer.h"
#include "room/layers.h"
#include "run/instance_lists.h"
#include "run/instance_map.h"
#include "sequence/sequence_module.h"
#include "sequence_fixture.h"
#include "vm/instance.h"

namespace {

using SequenceManagerTest = seqtest::SequenceWorld;

TEST_F(SequenceManagerTest, NewSequencesTakeTheLowestFreeIdAndTheTableDoubles) {
  CSequence* s[3];
  for (int i = 0; i < 3; ++i) {
    s[i] = g_SequenceManager.NewSequence();
    ASSERT_NE(s[i], nullptr);
    EXPECT_EQ(s[i]->id, i);
  }
  // Three sequences need more than two slots, so doubling gives 4 and leaves slot 3 empty.
  EXPECT_EQ(g_SequenceManager.sequences.capacity, 4);
  EXPECT_EQ(g_SequenceManager.sequences.count, 3);
  g_SequenceManager.FreeSequence(s[1]);
  EXPECT_EQ(g_SequenceManager.sequences.count, 2);
  // A second free must not lower the count again, or the table would report fewer sequences than
  // it holds.
  g_SequenceManager.FreeSequence(s[1]);  // no longer in the table
  EXPECT_EQ(g_SequenceManager.sequences.count, 2);
  EXPECT_EQ(g_SequenceManager.GetSequence(1), nullptr);
  // Slots 1 and 3 are both free now; the lower one is reused.
  CSequence* again = g_SequenceManager.NewSequence();
  EXPECT_EQ(again->id, 1);
  EXPECT_EQ(g_SequenceManager.sequences.count, 3);
  EXPECT_TRUE(g_SequenceManager.ContainsSequence(again));
  // Id 1 is in use again, but by another object: the answer depends on the pointer, not on the id
  // the old sequence had.
  EXPECT_FALSE(g_SequenceManager.ContainsSequence(s[1]));
  g_SequenceManager.FreeSequence(nullptr);
  // One id below the table, the first one past its capacity of 4, and one far beyond it.
  for (int32_t id : {-1, 4, 1000}) EXPECT_EQ(g_SequenceManager.GetSequence(id), nullptr) << id;
  EXPECT_EQ(g_SequenceManager.GetSequence(2), s[2]);
}

TEST_F(SequenceManagerTest, InstancesAndCurvesHaveTablesOfTheirOwn) {
  CSequenceInstance* i0 = g_SequenceManager.NewInstance();
  CAnimCurve* c0 = g_AnimCurveManager.NewCurve();
  CAnimCurve* c1 = g_AnimCurveManager.NewCurve();
  EXPECT_EQ(i0->id, 0);
  EXPECT_EQ(c0->id, 0);
  EXPECT_EQ(c1->id, 1);
  EXPECT_EQ(g_SequenceManager.GetInstance(0), i0);
  EXPECT_TRUE(g_AnimCurveManager.ContainsCurve(c1));
  g_AnimCurveManager.FreeCurve(c0);
  EXPECT_EQ(g_AnimCurveManager.GetCurve(0), nullptr);
  // Slot 0 is free again while curve 1 still holds its own, so the new curve takes 0 and not 2.
  EXPECT_EQ(g_AnimCurveManager.NewCurve()->id, 0);
  g_SequenceManager.FreeInstance(i0);
  EXPECT_EQ(g_SequenceManager.instances.count, 0);
}

TEST_F(SequenceManagerTest, FindByNameIsCaseSensitiveAndSkipsUnnamed) {
  // It takes slot 0, so a search by name meets a sequence without a name before it reaches the
  // named ones.
  CSequence* unnamed = g_SequenceManager.NewSequence();
  CSequence* lower = g_SequenceManager.NewSequence();
  CSequence* upper = g_SequenceManager.NewSequence();
  lower->name = Text("seq_intro");
  upper->name = Text("Seq_Intro");
  EXPECT_EQ(g_SequenceManager.FindSequenceByName("seq_intro"), lower);
  EXPECT_EQ(g_SequenceManager.FindSequenceByName("Seq_Intro"), upper);
  EXPECT_EQ(g_SequenceManager.FindSequenceByName("SEQ_INTRO"), nullptr);
  EXPECT_EQ(g_SequenceManager.FindSequenceByName(""), nullptr);
  EXPECT_EQ(g_SequenceManager.FindSequenceByName(nullptr), nullptr);
  (void)unnamed;
  CAnimCurve* curve = g_AnimCurveManager.NewCurve();
  curve->name = Text("ac_bounce");
  EXPECT_EQ(g_AnimCurveManager.FindCurveByName("ac_bounce"), curve);
  EXPECT_EQ(g_AnimCurveManager.FindCurveByName("AC_BOUNCE"), nullptr);
}

TEST_F(SequenceManagerTest, TheSupportRoutinesFindSequencesAndCurves) {
  Sequence_RegisterModule();
  CSequence* s = g_SequenceManager.NewSequence();
  s->name = Text("seq_door");
  CAnimCurve* c = g_AnimCurveManager.NewCurve();
  RValue byName("seq_door");
  // Index 0 is valid in both tables, so the routine that is called decides whether it means the
  // sequence or the curve.
  RValue byIndex(0.0);
  EXPECT_EQ(Sequence_FromValue(&byName), s);
  EXPECT_EQ(Sequence_FromValue(&byIndex), s);
  EXPECT_EQ(AnimCurve_FromValue(&byIndex), c);
  RValue curveObject;
  curveObject.kind = KIND_OBJECT;
  curveObject.obj = c;
  EXPECT_EQ(AnimCurve_FromValue(&curveObject), c);
  RValue sequenceObject;
  sequenceObject.kind = KIND_OBJECT;
  sequenceObject.obj = s;
  EXPECT_EQ(AnimCurve_FromValue(&sequenceObject), nullptr);  // a sequence is not a curve
  EXPECT_EQ(Sequence_FromValue(&sequenceObject), s);
  // The object pointers were stored by hand, so the kinds are reset before the values go out of
  // scope and they no longer count as holding objects.
  curveObject.kind = sequenceObject.kind = KIND_UNDEFINED;
}

// Instance track keys using objects, and sequence track keys naming sequences.
class SequenceObjectsTest : public seqtest::SequenceWorld {
 protected:
  static void UseObjects(CSequence* s, std::initializer_list<int32_t> objects) {
    auto* t = new CSequenceInstanceTrack();
    float frame = 0;
    // Each key needs a frame of its own: on an occupied frame AddKey returns null, and the result
    // is dereferenced here without a check.
    for (int32_t o : objects) AddKey(t->Store(), frame++)->objectIndex = o;
    s->AddTrack(t);
  }
  static CSequenceSequenceTrack* Nest(CSequence* s, int32_t sequenceId) {
    auto* t = new CSequenceSequenceTrack();
    AddKey(t->Store(), 0)->sequenceId = sequenceId;
    s->AddTrack(t);
    return t;
  }
  static std::vector<int32_t> Objects(CSequence* s) {
    int32_t* list = nullptr;
    // Starts at -1 so that a count of 0 can only come from GetObjects, which has to write it even
    // when there are no objects.
    int32_t count = -1;
    g_SequenceManager.GetObjects(s, &list, &count);
    std::vector<int32_t> out(list, list + count);
    // The list is allocated for the caller, who frees it once the ids are copied out.
    MemoryManager_Free(list);
    return out;
  }
};

TEST_F(SequenceObjectsTest, ListsEachObjectOnceInTheOrderFirstMet) {
  CSequence* outer = g_SequenceManager.NewSequence();
  CSequence* inner = g_SequenceManager.NewSequence();
  UseObjects(inner, {5, 7});
  Nest(outer, inner->id);
  UseObjects(outer, {5, -1, 5});  // the head of the list: walked before the nested track
  // The outer track gives 5; its -1 names no object and its second 5 is a repeat. The nested
  // sequence then offers 5 again, which is dropped, and 7, which is added.
  EXPECT_EQ(Objects(outer), (std::vector<int32_t>{5, 7}));
  EXPECT_TRUE(Objects(g_SequenceManager.NewSequence()).empty());
}

TEST_F(SequenceObjectsTest, WalksSubTracksAndClipMasks) {
  CSequence* s = g_SequenceManager.NewSequence();
  auto* group = new CSequenceGroupTrack();
  auto* clip = new CSequenceClipMaskTrack();
  auto* mask = new CSequenceInstanceTrack();
  auto* subject = new CSequenceInstanceTrack();
  AddKey(mask->Store(), 0)->objectIndex = 3;
  AddKey(subject->Store(), 0)->objectIndex = 4;
  // The mask and the subject hang from fields of the clip track, not from its list of sub-tracks,
  // so a walk that followed only sub-tracks would miss both objects. The mask is visited first,
  // which puts 3 before 4.
  clip->maskTrack = mask;
  clip->subjectTrack = subject;
  group->AddSubTrack(clip);
  s->AddTrack(group);
  EXPECT_EQ(Objects(s), (std::vector<int32_t>{3, 4}));
}

TEST_F(SequenceObjectsTest, ASequenceContainingItselfIsWalkedOnce) {
  CSequence* a = g_SequenceManager.NewSequence();
  CSequence* b = g_SequenceManager.NewSequence();
  UseObjects(a, {1});
  Nest(a, b->id);
  Nest(b, a->id);
  UseObjects(b, {2});
  Nest(a, a->id);
  // The track added last is walked first. In a that is the track naming a itself, which is skipped
  // because a is already being walked. Next comes b, whose instance track gives 2 and whose track
  // back to a is skipped. The first track of a gives 1 last.
  EXPECT_EQ(Objects(a), (std::vector<int32_t>{2, 1}));
}

TEST(SequenceEvalStack, PushPopAndSnapshot) {
  // Popping an empty stack must leave the count at 0; at -1 the next push would write in front of
  // the array.
  SequenceEvalStack_Pop();
  EXPECT_EQ(SequenceEvalStack.count, 0);
  // Made-up addresses will do because the stack and its snapshots only store, compare and hash the
  // pointers; code on this path must not dereference them.
  VXObjectBase* a = reinterpret_cast<VXObjectBase*>(uintptr_t(0x1000));
  VXObjectBase* b = reinterpret_cast<VXObjectBase*>(uintptr_t(0x2000));
  {
    SequenceEvalScope outer(a);
    SequenceEvalScope inner(b);
    EXPECT_EQ(SequenceEvalStack.count, 2);
    TrackPath* path = SequenceEvalStack_Snapshot();
    ASSERT_EQ(path->count, 2);
    EXPECT_EQ(path->items[0], a);
    EXPECT_EQ(path->items[1], b);
    // A second snapshot is a separate allocation with the same items, so equality and hash have to
    // come from the contents. That is what lets a fresh snapshot find a record stored under an
    // earlier one.
    TrackPath* same = SequenceEvalStack_Snapshot();
    EXPECT_TRUE(TrackPathKey::Equal(path, same));
    EXPECT_EQ(TrackPathKey::Hash(path), TrackPathKey::Hash(same));
    // Takes b off by hand while its scope is still open, so the next snapshot holds a alone. The
    // earlier snapshots keep both items, as they are copies.
    SequenceEvalStack_Pop();
    TrackPath* shorter = SequenceEvalStack_Snapshot();
    EXPECT_FALSE(TrackPathKey::Equal(path, shorter));
    // Puts b back so that each scope's destructor pops its own entry. Without this the inner scope
    // would pop a and the outer one would find the stack empty.
    SequenceEvalStack_Push(b);
    for (TrackPath* p : {path, same, shorter}) TrackPath_Free(p);
  }
  EXPECT_EQ(SequenceEvalStack.count, 0);
  SequenceEvalStack_Pop();
  EXPECT_EQ(SequenceEvalStack.count, 0);
}

TEST(SequencePendingLists, GrowByDoubling) {
  for (int i = 0; i < 5; ++i) PendingSequenceMessages_Add(nullptr, i);
  EXPECT_EQ(PendingSequenceMessages.count, 5);
  // Five entries do not fit in 4, so the capacity doubles to 8.
  EXPECT_EQ(PendingSequenceMessages.capacity, 8);
  EXPECT_EQ(PendingSequenceMessages.items[4].second, 4);
  PendingSequenceLists_Free();
  EXPECT_EQ(PendingSequenceMessages.count, 0);
}

// A room of format 3 whose record lists sequences, written by the room writer.
class SequenceRoomTest : public seqtest::SequenceWorld {
 protected:
  void SetUp() override {
    SequenceWorld::SetUp();
    RoomLayers_InitPools();
    GameData_BeginPass();
  }
  void TearDown() override {
    // The layers go while their pools still exist, and both go before the base class takes down
    // the collector world.
    RoomLayers_DestroyAllLayers(&room_);
    RoomLayers_FreePools();
    SequenceWorld::TearDown();
  }
  // The record's sequence list pointer (inside the image).
  const uint8_t* Write(const std::vector<int32_t>& sequences) {
    gamedata::GameDataWriter w;
    w.SetHeader(gamedata::HeaderSpec{});
    gamedata::RoomSpec room;
    room.name = "rm_sequences";
    room.format = 3;
    room.sequences = sequences;
    gamedata::WriteRooms(w, {room});
    // The bytes are kept in a member because image_ and the returned pointer both point into them.
    // Another call of Write replaces them and leaves older pointers dangling.
    file_ = w.Build();
    image_.data = file_.data();
    image_.length = uint32_t(file_.size());
    // The room is not loaded from the file, so it gets its name by hand; the fault texts checked
    // below contain it.
    room_.SetName("rm_sequences");
    // The file opens with an 8-byte header, and each chunk has a 4-byte name and a 4-byte length
    // before its data. A chunk at 8 with 100 bytes of data is thus followed by one at 116.
    for (uint32_t at = 8; at + 8 <= file_.size();) {
      if (std::memcmp(file_.data() + at, "ROOM", 4) == 0) {
        // Past the chunk's 8-byte header come the room count and then the offset of the first
        // room's record, hence 12. Offsets count from the start of the file.
        const uint32_t record = image_.U32(at + 12);
        return file_.data() + image_.U32(record + 92);
      }
      at += 8 + image_.U32(at + 4);
    }
    ADD_FAILURE() << "no room chunk";
    return nullptr;
  }
  std::vector<int32_t> ElementSequences(CLayer* layer) {
    std::vector<int32_t> out;
    for (CLayerElementBase* e = layer->elements.first; e; e = e->next) {
      EXPECT_EQ(e->type, kLayerElementSequence);
      auto* s = static_cast<CLayerSequenceElement*>(e);
      // Building the room only records which sequence to play; no sequence instance has been made
      // for the element yet.
      EXPECT_EQ(s->sequenceInstance, -1);
      out.push_back(s->sequence);
    }
    return out;
  }

  std::vector<uint8_t> file_;
  GameImage image_;
  CRoom room_;
};

TEST_F(SequenceRoomTest, ListedSequencesBecomeElementsOfTheSequenceLayer) {
  for (int i = 0; i < 4; ++i) g_SequenceManager.NewSequence();
  // Leaves ids 0, 2 and 3 in use, with an empty slot at 1 inside the table.
  g_SequenceManager.FreeSequence(g_SequenceManager.GetSequence(1));
  const uint8_t* list = Write({2, 1, 7, -1, 0});
  Sequence_BuildRoomSequences(&room_, list, image_);
  EXPECT_STREQ(GameData_FirstFault(), "");
  CLayer* layer = RoomLayers_GetLayerByName(&room_, "Sequence");
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->depth, 0);
  // The floor has to reach the id this layer was given.
  EXPECT_GE(g_LayerIdFloor, layer->id);
  // Id 1 is an empty slot, 7 lies beyond the table and -1 names nothing.
  std::vector<int32_t> ids = ElementSequences(layer);
  // Sorted because the test checks which sequences became elements, not their order in the layer.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<int32_t>{0, 2}));
}

TEST_F(SequenceRoomTest, AnEmptyListMakesNoLayer) {
  g_SequenceManager.NewSequence();
  // Four zero bytes read as a count of 0. The image ends right after them, so reading an id would
  // already run past it.
  std::vector<uint8_t> zero(4, 0);
  GameImage image;
  image.data = zero.data();
  image.length = 4;
  Sequence_BuildRoomSequences(&room_, zero.data(), image);
  EXPECT_EQ(RoomLayers_GetLayerByName(&room_, "Sequence"), nullptr);
  EXPECT_STREQ(GameData_FirstFault(), "");
}

TEST_F(SequenceRoomTest, AListPastTheImageRefusesTheFile) {
  // Id 0 exists, so both listed ids are good and only the bounds can cause a refusal.
  g_SequenceManager.NewSequence();
  const uint8_t* list = Write({0, 0});
  const uint32_t offset = uint32_t(list - file_.data());
  struct Case {
    const char* what;
    GameImage image;
    const uint8_t* list;
  };
  // The copies share the same bytes and differ only in length, so the data past the cut is still
  // there and only a check against the length can notice it.
  GameImage cutCount = image_;
  // The count says 2, so the list needs 4 + 2 * 4 = 12 bytes, but only 8 lie inside the image.
  cutCount.length = offset + 8;  // the count and one of the two ids
  GameImage cutWord = image_;
  cutWord.length = offset + 2;
  const Case cases[] = {{"offset one past the image", image_, file_.data() + file_.size()},
                        {"count past the image", cutCount, list},
                        {"count word cut", cutWord, list}};
  for (const Case& c : cases) {
    // A new pass for each case, so that a fault kept from the case before cannot satisfy the
    // check.
    GameData_BeginPass();
    Sequence_BuildRoomSequences(&room_, c.list, c.image);
    EXPECT_NE(std::string(GameData_FirstFault()).find("room rm_sequences"), std::string::npos)
        << c.what << ": " << GameData_FirstFault();
    // The bounds are checked before a layer is made, so a refused list leaves no half-filled layer
    // behind.
    EXPECT_EQ(RoomLayers_GetLayerByName(&room_, "Sequence"), nullptr) << c.what;
  }
}

}  // namespace

namespace {

// An instance's recorded game instances: released (flag and owner cleared, id forgotten)
// when they exist, left alone when they are gone.
class SequenceInstanceStatesTest : public seqtest::SequenceWorld {
 protected:
  static TrackPath* Path(VXObjectBase* object) {
    SequenceEvalScope scope(object);
    // The snapshot is taken before the scope's destructor pops the object, so the path holds that
    // one object and the stack ends as it was.
    return SequenceEvalStack_Snapshot();
  }
};

TEST_F(SequenceInstanceStatesTest, RecordedGameInstancesStayAliveAndAreReleasedWhenLive) {
  CSequenceInstance* si = g_SequenceManager.NewInstance();
  auto* game = new CInstance(0, 0, 123456, -1, false);
  GC_AddRootObject(game);
  InstanceIdMap_Insert(game->id, game);
  // Flag and owner are set by hand, as if the sequence instance were driving this game instance;
  // releasing it has to undo both.
  game->instanceFlags |= kInstanceFlagSequenceDriven;
  game->ExtrasForWrite().sequenceInstance = si;
  auto* trackA = new CSequenceInstanceTrack();
  auto* trackB = new CSequenceInstanceTrack();
  GC_AddRootObject(trackA);
  GC_AddRootObject(trackB);
  TrackPath* live = Path(trackA);
  TrackPath* gone = Path(trackB);
  si->instanceStates.Insert(live, SequenceInstanceState{nullptr, -1, game->id, 0});
  // No game instance is registered under 654321, so this record stands for one that is already
  // gone.
  si->instanceStates.Insert(gone, SequenceInstanceState{nullptr, -1, 654321, 0});
  si->audioStates.Insert(Path(trackA), SequenceAudioState{-1, 1.0f, -1});
  // While recorded, the game instance is kept alive by the sequence instance.
  GC_RemoveRootObject(game);
  CWeakRef* watch = gctest::World::Watch(game);
  GC_CollectAll();
  ASSERT_TRUE(Alive(watch));
  CSequenceManager::ReleaseInstanceObjects(si);
  EXPECT_EQ(si->instanceStates.Find(live)->instanceId, -1);
  // The id of the missing instance is left as it was: only records whose instance is found are
  // reset to -1.
  EXPECT_EQ(si->instanceStates.Find(gone)->instanceId, 654321);
  EXPECT_EQ(game->instanceFlags & kInstanceFlagSequenceDriven, 0u);
  EXPECT_EQ(game->Extras().sequenceInstance, nullptr);
  CSequenceManager::StopInstanceSounds(si);  // no emitter: nothing to stop
  // Stopping the sounds keeps the record itself in the table.
  EXPECT_EQ(si->audioStates.count, 1);
  // The test registered the id itself, so it removes it before the world is torn down; otherwise
  // the map would still list an object that is gone.
  InstanceIdMap_Remove(game->id);
}

}  // namespace
