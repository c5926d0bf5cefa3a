// The game-instance records of a sequence instance: overrides by object and by instance id,
// records per nested path, sequence control of the recorded instances, pause and resume.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

#include "assets/room_table.h"
#include "run/instance_lists.h"
#include "run/instance_map.h"
#include "sequence/sequence_evaluation.h"
#include "sequence/sequence_states.h"
#include "sequence_fixture.h"
#include "vm/instance.h"

namespace {

// These tests turn the instance keys of small sequences into records on a sequence instance, then
// override, pause, remove or evaluate those records and check what happens to the game instances
// they name. A record is filed under a path, which is a snapshot of the evaluation stack, so a
// scope has to be open on the same sequence or track whenever a record is made or looked up. Tests
// with a real game instance root it for the collector and enter it in the id map, and undo both at
// the end.
class SequenceStatesRecordsTest : public seqtest::SequenceWorld {
 protected:
  void SetUp() override {
    SequenceWorld::SetUp();
    savedRoom_ = g_RunRoom;
    g_RunRoom = nullptr;  // no room: a key without a record creates nothing
  }
  void TearDown() override {
    g_RunRoom = savedRoom_;
    SequenceWorld::TearDown();
  }
  // An instance track of one keyframe at 0 whose channels hold keys of the objects.
  static CSequenceInstanceTrack* Track(std::initializer_list<int32_t> objects) {
    auto* t = static_cast<CSequenceInstanceTrack*>(SequenceTrack_Create(kTrackTypeInstance));
    auto* map = new KeyChannelMap<CInstanceTrackKey>(1);
    int32_t channel = 0;
    for (int32_t object : objects) {
      auto* key = new CInstanceTrackKey();
      // Channels count up from 0 in list order, so several objects share the one keyframe without
      // taking each other's place.
      key->channel = channel;
      key->objectIndex = object;
      map->Insert(channel++, key);
    }
    // The keyframe covers frames 0 to 10: a head at 5 is inside it and one at 20 is past it.
    t->Store()->AddKeyframe(0, 10, false, false, map);
    return t;
  }
  CSequenceInstance* Instance(CSequence* s) {
    CSequenceInstance* si = g_SequenceManager.NewInstance();
    si->sequenceId = s->id;
    return si;
  }
  // The records by key object: (override object, instance id, owned).
  static std::vector<std::tuple<int32_t, int32_t, int32_t, int32_t>> Records(
      CSequenceInstance* si) {
    std::vector<std::tuple<int32_t, int32_t, int32_t, int32_t>> out;
    int32_t position = 0;
    // The key's object comes first in each row; -99 stands in for a record that has no key.
    while (auto* e = si->instanceStates.GetNext(&position, nullptr))
      out.emplace_back(e->value.key ? e->value.key->objectIndex : -99, e->value.overrideObject,
                       e->value.instanceId, e->value.owned);
    // Sorting makes the rows independent of the order in which the map is walked, so the tests can
    // compare whole lists.
    std::sort(out.begin(), out.end());
    return out;
  }
  static void Create(CSequenceInstance* si, CSequence* s, int32_t filter, int32_t value) {
    // The walk starts from a track, so the sequence has to be pushed first for the paths to begin
    // with it.
    SequenceEvalScope scope(s);
    SequenceInstance_CreateInstanceStates(si, s->firstTrack, filter, value, -1);
    // Only the scope's own entry may remain: the walk has to pop everything it pushed on the way
    // down.
    EXPECT_EQ(SequenceEvalStack.count, 1);
  }

  CRoom* savedRoom_ = nullptr;
};

using Row = std::tuple<int32_t, int32_t, int32_t, int32_t>;

TEST_F(SequenceStatesRecordsTest, OverridesSplitObjectsFromInstanceIdsAt100000) {
  CSequence* s = g_SequenceManager.NewSequence();
  s->AddTrack(Track({3, 4}));
  CSequenceInstance* si = Instance(s);
  // The filter is the object of the keys to override. Key 4 does not match and there is no room,
  // so it gets no record yet.
  Create(si, s, 3, 7);
  EXPECT_EQ(Records(si), (std::vector<Row>{{3, 7, -1, 1}}));
  // Values from 10000 up to 99999 are still object indices; 100005 is an instance id.
  Create(si, s, 4, 12000);
  EXPECT_EQ(Records(si), (std::vector<Row>{{3, 7, -1, 1}, {4, 12000, -1, 1}}));
  // The new value replaces key 3's record instead of adding one: the override object 7 goes back
  // to -1, the id is stored, and owned drops to 0 because the instance was made elsewhere.
  Create(si, s, 3, 100005);
  EXPECT_EQ(Records(si), (std::vector<Row>{{3, -1, 100005, 0}, {4, 12000, -1, 1}}));
  // -3 overrides every key; an object no key has changes nothing.
  Create(si, s, -3, 9);
  EXPECT_EQ(Records(si), (std::vector<Row>{{3, 9, -1, 1}, {4, 9, -1, 1}}));
  Create(si, s, 5, 1);
  EXPECT_EQ(si->instanceStates.count, 2);
}

TEST_F(SequenceStatesRecordsTest, OneTrackUnderTwoNestedKeyframesHasTwoRecords) {
  CSequence* inner = g_SequenceManager.NewSequence();
  inner->AddTrack(Track({3}));
  auto* nest = static_cast<CSequenceSequenceTrack*>(SequenceTrack_Create(kTrackTypeSequence));
  // Both keyframes lead to the same inner track, so the track alone cannot tell the records apart;
  // the path through the keyframe at 0 or at 20 does.
  for (float frame : {0.0f, 20.0f}) {
    auto* map = new KeyChannelMap<CSequenceTrackKey>(1);
    auto* key = new CSequenceTrackKey();
    key->sequenceId = inner->id;
    map->Insert(0, key);
    nest->Store()->AddKeyframe(frame, 10, false, false, map);
  }
  CSequence* outer = g_SequenceManager.NewSequence();
  outer->AddTrack(nest);
  // A sequence that holds itself is walked once.
  auto* self = static_cast<CSequenceSequenceTrack*>(SequenceTrack_Create(kTrackTypeSequence));
  auto* map = new KeyChannelMap<CSequenceTrackKey>(1);
  auto* key = new CSequenceTrackKey();
  key->sequenceId = outer->id;
  map->Insert(0, key);
  self->Store()->AddKeyframe(0, 10, false, false, map);
  outer->AddTrack(self);
  CSequenceInstance* si = Instance(outer);
  // The nested track gives one record through each of its two keyframes. The other track leads
  // back to outer, which is already being walked, and adds none, so the total is 2.
  Create(si, outer, -3, 7);
  EXPECT_EQ(si->instanceStates.count, 2);
}

TEST_F(SequenceStatesRecordsTest, RecordedInstancesFollowTheModesAndPause) {
  CSequence* s = g_SequenceManager.NewSequence();
  s->AddTrack(Track({3}));
  CSequenceInstance* si = Instance(s);
  auto* game = new CInstance(0, 0, 123457, -1, false);
  // The root keeps the instance from being collected during the test, and the map entry lets its
  // id be resolved.
  GC_AddRootObject(game);
  InstanceIdMap_Insert(game->id, game);
  // The id 123457 is above 100000, so the record names this instance and does not own it.
  Create(si, s, 3, game->id);
  SequenceInstance_SetInstancesInSequence(si, 1);
  EXPECT_NE(game->instanceFlags & kInstanceFlagSequenceDriven, 0u);
  EXPECT_EQ(game->Extras().sequenceInstance, si);
  // Mode 2 keeps the driven flag but drops the link back to the sequence instance, where mode 1
  // sets both.
  SequenceInstance_SetInstancesInSequence(si, 2);
  EXPECT_NE(game->instanceFlags & kInstanceFlagSequenceDriven, 0u);
  EXPECT_EQ(game->Extras().sequenceInstance, nullptr);
  // Back to mode 1, so that the pause has both the flag and the link to clear.
  SequenceInstance_SetInstancesInSequence(si, 1);
  SequenceInstance_Pause(si);
  EXPECT_TRUE(si->paused);
  EXPECT_EQ(game->instanceFlags & kInstanceFlagSequenceDriven, 0u);
  EXPECT_EQ(game->Extras().sequenceInstance, nullptr);
  SequenceInstance_Resume(si);
  EXPECT_FALSE(si->paused);
  // An instance id given as the override is never destroyed by the sequence.
  Create(si, s, -3, 5);
  EXPECT_EQ(InstanceIdMap_Find(123457), game);
  EXPECT_EQ(game->instanceFlags & kInstanceFlagDestroyed, 0u);
  InstanceIdMap_Remove(game->id);
  GC_RemoveRootObject(game);
}

TEST_F(SequenceStatesRecordsTest, RemovingARecordKeepsTheOthersFindable) {
  CSequenceInstance* si = g_SequenceManager.NewInstance();
  std::vector<CSequenceBaseTrack*> tracks;
  for (int i = 0; i < 12; ++i) {
    tracks.push_back(SequenceTrack_Create(kTrackTypeGroup));
    // These tracks belong to no sequence, so each is rooted until the end of the test.
    GC_AddRootObject(tracks.back());
    SequenceEvalScope scope(tracks.back());
    // The snapshot goes to the map with the record and is not freed here, unlike the snapshots
    // made only for a lookup further down.
    InstanceStates_Insert(si->instanceStates, SequenceEvalStack_Snapshot(),
                          SequenceInstanceState{nullptr, -1, 100000 + i, 0});
  }
  // An equal path replaces the record.
  {
    SequenceEvalScope scope(tracks[0]);
    InstanceStates_Insert(si->instanceStates, SequenceEvalStack_Snapshot(),
                          SequenceInstanceState{nullptr, -1, 99, 0});
  }
  // Still 12 and not 13, since the second insert under the first track's path took over its
  // record.
  EXPECT_EQ(si->instanceStates.count, 12);
  for (int i = 0; i < 12; i += 2) {
    SequenceEvalScope scope(tracks[size_t(i)]);
    TrackPath* path = SequenceEvalStack_Snapshot();
    int32_t slot = -1;
    // The slot is looked up right before each removal, as a slot found earlier may no longer hold
    // the same record.
    ASSERT_NE(InstanceStates_Find(si->instanceStates, path, &slot), nullptr);
    InstanceStates_RemoveAt(si->instanceStates, slot);
    TrackPath_Free(path);
  }
  EXPECT_EQ(si->instanceStates.count, 6);
  for (int i = 1; i < 12; i += 2) {
    SequenceEvalScope scope(tracks[size_t(i)]);
    TrackPath* path = SequenceEvalStack_Snapshot();
    SequenceInstanceState* r = InstanceStates_Find(si->instanceStates, path);
    ASSERT_NE(r, nullptr) << i;
    // The id shows that the lookup found this track's own record and not a neighbour's: track 5
    // has to give 100005.
    EXPECT_EQ(r->instanceId, 100000 + i);
    TrackPath_Free(path);
  }
  for (auto* t : tracks) GC_RemoveRootObject(t);
}

// A real sub-track of a sub-type holding one stretched keyframe of per-channel values.
void SequenceStatesParam(CSequenceBaseTrack* parent, int32_t subType, std::vector<float> values) {
  auto* t = new CSequenceRealTrack();
  t->subType = subType;
  auto* map = new KeyChannelMap<CRealTrackKey>(1);
  for (size_t c = 0; c < values.size(); ++c) {
    auto* key = new CRealTrackKey();
    key->channel = int32_t(c);
    key->value = values[c];
    map->Insert(int32_t(c), key);
  }
  // The keyframe is only 1 long, but being stretched it still supplies its values at head 5.
  t->Store()->AddKeyframe(0, 1, true, false, map);
  t->parentTrack = parent;
  // New sub-tracks go to the front of the list, so after adding 14, 15 and 8 the first is 8 and
  // the last is 14.
  t->nextTrack = parent->firstSubTrack;
  parent->firstSubTrack = t;
  if (!parent->lastSubTrack) parent->lastSubTrack = t;
  // The links were written directly, so the collector has to be told that the parent now refers to
  // this track.
  GC_WriteBarrier(parent, t);
}

TEST_F(SequenceStatesRecordsTest, AnInstanceKeyDrivesItsGameInstanceByTheWorldTransform) {
  struct Case {
    float sx, sy;
    float angle, xscale, yscale;
  };
  // Mirroring in x comes out with an angle of -360, a full turn that looks the same as 0; the test
  // compares the raw number. Mirroring in y leaves the angle at 0.
  const Case cases[] = {{-1, 1, -360, -1, 1}, {1, -1, 0, 1, -1}, {2, 2, 0, 2, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sx);
    CSequence* s = g_SequenceManager.NewSequence();
    s->length = 60;
    CSequenceInstanceTrack* track = Track({3});
    // The values of sub-type 14 come out as the instance's x and y, and those of 15 as its scales.
    SequenceStatesParam(track, 14, {100, 50});
    SequenceStatesParam(track, 15, {c.sx, c.sy});
    SequenceStatesParam(track, 8, {0});
    s->AddTrack(track);
    CSequenceInstance* si = Instance(s);
    auto* game = new CInstance(0, 0, 123458, -1, false);
    GC_AddRootObject(game);
    InstanceIdMap_Insert(game->id, game);
    Create(si, s, 3, game->id);
    si->headPosition = 5;
    Matrix44 identity;
    // With an identity parent transform, the world values are the track's own.
    Matrix_SetIdentity(identity);
    Sequence_EvaluateInstance(nullptr, s, si, identity);
    // The node names the overriding instance, not the key's object 3.
    EXPECT_EQ(si->firstEvalNode->assetValue.index, game->id);
    EXPECT_FLOAT_EQ(game->image_angle, c.angle);
    EXPECT_FLOAT_EQ(game->image_xscale, c.xscale);
    EXPECT_FLOAT_EQ(game->image_yscale, c.yscale);
    EXPECT_FLOAT_EQ(game->x, 100);
    EXPECT_FLOAT_EQ(game->y, 50);
    EXPECT_NE(game->instanceFlags & kInstanceFlagVisible, 0u);
    EXPECT_NE(game->instanceFlags & kInstanceFlagSequenceDriven, 0u);
    EXPECT_EQ(game->Extras().sequenceInstance, si);
    // Past its keyframe the instance is hidden.
    si->headPosition = 20;
    Sequence_EvaluateInstance(nullptr, s, si, identity);
    EXPECT_EQ(game->instanceFlags & kInstanceFlagVisible, 0u);
    // Each case makes an instance with the same id, so this one has to leave the map before the
    // next is entered.
    InstanceIdMap_Remove(game->id);
    GC_RemoveRootObject(game);
  }
}

}  // namespace
