// The object model: kinds and defaults, change serials and their propagation, track ids
// and the track-id map, track lists, tags and links (with cycles), and the collector
// reclaiming, keeping and tracing sequence objects with and without its thread.
#include <gtest/gtest.h>

#include <vector>

#include "sequence_fixture.h"

namespace {

using SequenceModelTest = seqtest::SequenceWorld;

// The four track rows share kind 10, so for them the class name is what tells one from another. A
// class added with a new kind or script name needs its own row here, as the loop checks nothing
// beyond this table.
TEST_F(SequenceModelTest, EveryClassHasItsKindAndScriptClass) {
  struct Case {
    VXObjectBase* object;
    int32_t kind;
    const char* className;
  };
  const Case cases[] = {
      {g_SequenceManager.NewSequence(), 8, "Sequence"},
      {g_SequenceManager.NewInstance(), 9, "SequenceInstance"},
      {new CSequenceGraphicTrack(), 10, "SequenceTrack"},
      {new CSequenceClipMaskTrack(), 10, "SequenceClipMaskTrack"},
      {new CSequenceRealTrack(), 10, "SequenceRealTrack"},
      {new CSequenceColorTrack(), 10, "SequenceColourTrack"},
      {g_AnimCurveManager.NewCurve(), 11, "AnimationCurve"},
      {new CAnimCurveChannel(), 12, "AnimationCurveChannel"},
      {new CCurvePoint(), 13, "CurvePoint"},
      {new CKeyFrameStore<CAudioTrackKey>(), 14, "SequenceKeyframeStore"},
      {new Keyframe<CAudioTrackKey>(), 15, "SequenceKeyframe"},
      {new CAudioTrackKey(), 16, "SequenceAudioKeyframeData"},
      {new TrackEvalNode(), 18, "SequenceEvalNode"},
  };
  for (const Case& c : cases) {
    // The class name is streamed into the message because all rows share this one line, and a bare
    // number would not say which row failed.
    EXPECT_EQ(c.object->objectKind, c.kind) << c.className;
    EXPECT_STREQ(c.object->className, c.className);
  }
}

TEST_F(SequenceModelTest, DefaultsOfSequencesInstancesAndChannels) {
  CSequence* s = g_SequenceManager.NewSequence();
  EXPECT_EQ(s->playbackSpeed, 30.0f);
  EXPECT_EQ(s->volume, 1.0f);
  EXPECT_NE(s->messageEventKeyframes, nullptr);
  EXPECT_NE(s->momentKeyframes, nullptr);
  EXPECT_EQ(s->eventFunctions.capacity, 128);
  // Each event member is looked up by name as a script variable and starts at -1. The ASSERT ends
  // the test on a missing name, before the null pointer could be read.
  for (const char* member : kSequenceEventMemberNames) {
    RValue* v = s->FindValueByName(member);
    ASSERT_NE(v, nullptr) << member;
    EXPECT_EQ(v->val, -1.0) << member;
  }
  CSequenceInstance* i = g_SequenceManager.NewInstance();
  EXPECT_EQ(i->sequenceId, -1);
  EXPECT_EQ(i->headDirection, 1.0f);
  EXPECT_EQ(i->elementID, -1);
  EXPECT_EQ(i->audioStates.capacity, 8);
  auto* c = new CAnimCurveChannel();
  EXPECT_EQ(c->iterations, 16);
  EXPECT_EQ(c->type, kAnimCurveLinear);
  auto* node = new TrackEvalNode();
  EXPECT_EQ(node->lastEvalFrame, -1.0f);
  EXPECT_EQ(node->scalex, 1.0f);
  EXPECT_EQ(node->colormultiply[3], 1.0f);
  EXPECT_EQ(node->imagespeed, 1.0f);
}

// Counts its refreshes.
class SequenceModelCountingObject : public CSequenceBaseClass {
 public:
  // Borrows the curve point's kind, as this class exists just for these tests.
  SequenceModelCountingObject() { objectKind = kSequenceKindCurvePoint; }
  // Overrides the hook that IsChangedSince calls. It only counts and marks nothing changed, so the
  // answers below depend on the object's own serial.
  void Refresh() override { ++refreshes; }
  int refreshes = 0;
};

// IsChangedSince calls Refresh only when the global serial has moved since the object last
// refreshed. The first question refreshes, the second finds the serial unmoved and skips it, and
// MarkChanged makes the third refresh again, for two in total.
TEST_F(SequenceModelTest, ANewObjectRefreshesOnceUntilTheSerialMoves) {
  auto* object = new SequenceModelCountingObject();
  // The comparison is strict: an object asked about its own current serial has not changed since
  // then.
  EXPECT_FALSE(object->IsChangedSince(object->changeSerial));
  EXPECT_FALSE(object->IsChangedSince(object->changeSerial));
  EXPECT_EQ(object->refreshes, 1);
  object->MarkChanged();  // the serial moves on
  EXPECT_TRUE(object->IsChangedSince(object->changeSerial - 1));
  EXPECT_EQ(object->refreshes, 2);
}

// A new object takes the current global serial and then moves the counter on. If the counter stood
// at 7, the point gets 7 and the counter becomes 8; refreshSerial stays below 8 until the first
// question brings it level.
TEST_F(SequenceModelTest, ANewObjectRefreshesOnItsFirstQuestionOnly) {
  const int32_t serial = SequenceChangeSerial;
  auto* point = new CCurvePoint();
  EXPECT_EQ(point->changeSerial, serial);
  EXPECT_EQ(SequenceChangeSerial, serial + 1);
  EXPECT_LT(point->refreshSerial, SequenceChangeSerial);
  EXPECT_FALSE(point->IsChangedSince(point->changeSerial));
  EXPECT_EQ(point->refreshSerial, SequenceChangeSerial);
  // Marking gives the point a serial above the one it was created with, so the old serial now
  // answers true while its own new one still answers false.
  point->MarkChanged();
  EXPECT_TRUE(point->IsChangedSince(serial));
  EXPECT_TRUE(point->IsChangedSince(point->changeSerial - 1));
  EXPECT_FALSE(point->IsChangedSince(point->changeSerial));
}

TEST_F(SequenceModelTest, AnEditedPointRebuildsItsChannelOnceAndRaisesTheCurve) {
  CAnimCurve* curve = g_AnimCurveManager.NewCurve();
  CAnimCurveChannel* channel = Channel(kAnimCurveLinear, {{0, 0}, {1, 10}}, 16, curve);
  EXPECT_FLOAT_EQ(channel->Evaluate(0.5f), 5.0f);
  // The build count is a running total, so the test compares it with this snapshot. The first
  // Evaluate has already built the channel, and the second must reuse that result.
  const int64_t built = AnimCurve_BuildCount();
  EXPECT_FLOAT_EQ(channel->Evaluate(0.5f), 5.0f);
  EXPECT_EQ(AnimCurve_BuildCount(), built);
  const int32_t curveSerial = curve->changeSerial;
  channel->points[1]->value = 20;
  // The edit is a plain store, and this call is what announces it. Without it the channel would
  // have no newer serial to find and would keep its built values.
  channel->points[1]->MarkChanged();
  EXPECT_TRUE(curve->IsChangedSince(curveSerial));  // the channel refreshes and rebuilds
  EXPECT_EQ(AnimCurve_BuildCount(), built + 1);
  // A rebuilt channel carries a serial at least as new as its point's, which is how the edit
  // becomes visible one level up, to the curve.
  EXPECT_GE(channel->changeSerial, channel->points[1]->changeSerial);
  // With the end value now 20, the line gives 0.5 * 20 = 10 and 0.25 * 20 = 5. Both come from the
  // one rebuild that the curve's question caused.
  EXPECT_FLOAT_EQ(channel->Evaluate(0.5f), 10.0f);
  EXPECT_FLOAT_EQ(channel->Evaluate(0.25f), 5.0f);
  EXPECT_EQ(AnimCurve_BuildCount(), built + 1);
}

TEST_F(SequenceModelTest, ARealKeyframeReportsAChangeOfTheCurveItNames) {
  CAnimCurve* curve = g_AnimCurveManager.NewCurve();
  CAnimCurveChannel* channel = Channel(kAnimCurveLinear, {{0, 0}, {1, 1}}, 16, curve);
  auto* track = new CSequenceRealTrack();
  CSequence* s = g_SequenceManager.NewSequence();
  s->AddTrack(track);
  // The key holds the curve's id and not a pointer, so the store has to look the curve up to learn
  // of its changes.
  AddKey(track->Store(), 0)->curveId = curve->id;
  IKeyframeStore* store = track->keyframeStore;
  EXPECT_TRUE(store->IsChangedSince(0));
  // Read after the question above, which lets the store refresh first. The saved serial then
  // covers the key and curve as they stand, and the next question answers false.
  const int32_t seen = store->changeSerial;
  EXPECT_FALSE(store->IsChangedSince(seen));
  // Nothing in the store or its key is touched here. The change has to be found from the store
  // through the key's curve and its channel down to this point.
  channel->points[0]->MarkChanged();
  EXPECT_TRUE(store->IsChangedSince(seen));
  EXPECT_TRUE(track->KeyframesChangedSince(seen));
  EXPECT_EQ(track->GetKeyframesChangeSerial(), store->changeSerial);
}

TEST_F(SequenceModelTest, TrackIdsRiseAndFreedTracksLeaveTheMap) {
  auto* a = new CSequenceBaseTrack();
  auto* b = new CSequenceAudioTrack();
  EXPECT_EQ(b->trackId, a->trackId + 1);
  // Find returns a pointer to the map's entry, or null for an absent id, so it is checked before
  // the next lookup is dereferenced.
  ASSERT_NE(g_SequenceManager.Tracks().Find(a->trackId), nullptr);
  EXPECT_EQ(*g_SequenceManager.Tracks().Find(b->trackId), b);
  // Copied now because the track itself is gone after the collection.
  const int32_t aId = a->trackId;
  GC_CollectAll();  // neither is reachable
  EXPECT_EQ(g_SequenceManager.Tracks().Find(aId), nullptr);
  auto* c = new CSequenceGroupTrack();
  // aId + 1 was b's id, so the new track must get a higher one: the ids of reclaimed tracks are
  // not handed out again.
  EXPECT_GT(c->trackId, aId + 1);
}

// AddTrack prepends, so firstTrack is the track added last and the links run from second to first.
// Code that walks from firstTrack sees tracks in reverse order of adding.
TEST_F(SequenceModelTest, TracksAreAddedAtTheHeadOfTheirList) {
  CSequence* s = g_SequenceManager.NewSequence();
  auto* first = new CSequenceBaseTrack();
  auto* second = new CSequenceBaseTrack();
  s->AddTrack(first);
  s->AddTrack(second);
  EXPECT_EQ(s->firstTrack, second);
  EXPECT_EQ(s->lastTrack, first);
  EXPECT_EQ(second->nextTrack, first);
  EXPECT_EQ(first->prevTrack, second);
  EXPECT_EQ(second->prevTrack, nullptr);
  auto* sub = new CSequenceBaseTrack();
  first->AddSubTrack(sub);
  EXPECT_EQ(first->firstSubTrack, sub);
  EXPECT_EQ(first->lastSubTrack, sub);
  EXPECT_EQ(sub->parentTrack, first);
}

TEST_F(SequenceModelTest, TagsOnePerTypeWithVisibilityAndDisable) {
  auto* t = new CSequenceBaseTrack();
  // The track is in no sequence, so rooting it is what keeps it from being reclaimed during the
  // test.
  GC_AddRootObject(t);
  EXPECT_TRUE(t->IsVisible());
  EXPECT_FALSE(t->HasDisableTag());
  t->SetTag(new TagInvisible());
  t->SetTag(new TagDisable());
  t->SetTag(new TagInvisible());  // replaces the first
  EXPECT_FALSE(t->IsVisible());
  EXPECT_TRUE(t->HasDisableTag());
  // Three tags were set but of two types, so two remain. Because the second invisible tag took the
  // place of the first, the single RemoveTag below is enough to make the track visible.
  EXPECT_EQ(t->tags->count, 2);
  EXPECT_EQ(t->tags->capacity, 8);
  t->RemoveTag(kTrackTagInvisible);
  EXPECT_TRUE(t->IsVisible());
}

TEST_F(SequenceModelTest, ALinkToAnAbsentIdResolvesOnceTheTrackExists) {
  auto* own = new CSequenceGraphicTrack();
  GC_AddRootObject(own);
  AddKey(own->Store(), 0);
  // Predicts the id of the next track. No other track may be created before target, or it would
  // take this id; the ASSERT below guards that.
  const int32_t future = NextTrackId;
  own->SetTag(new TagLink(future));
  EXPECT_EQ(own->GetLinkedTrack(), nullptr);
  // While the link resolves to nothing, the track falls back to its own store and so counts its
  // own single key.
  EXPECT_EQ(own->GetKeyframeStoreFollowingLinks(), own->keyframeStore);
  EXPECT_EQ(own->GetKeyframeCount(), 1);
  auto* target = new CSequenceGraphicTrack();
  ASSERT_EQ(target->trackId, future);
  EXPECT_EQ(own->GetLinkedTrack(), target);
  // A successful lookup is also kept in the tag, as a pointer beside the id.
  EXPECT_EQ(static_cast<TagLink*>(own->GetTag(kTrackTagLink))->linkedTrack, target);
  EXPECT_EQ(own->GetKeyframeStoreFollowingLinks(), target->keyframeStore);
  // The count now comes from the target's empty store, although the track's own store still has
  // its key.
  EXPECT_EQ(own->GetKeyframeCount(), 0);
}

TEST_F(SequenceModelTest, ALinkCycleStopsAtTheTrackBeforeTheRepeat) {
  auto* a = new CSequenceBoolTrack();
  auto* b = new CSequenceBoolTrack();
  auto* self = new CSequenceBoolTrack();
  for (CSequenceBaseTrack* t :
       {static_cast<CSequenceBaseTrack*>(a), static_cast<CSequenceBaseTrack*>(b),
        static_cast<CSequenceBaseTrack*>(self)})
    GC_AddRootObject(t);
  // Only b gets a key, so a count of 1 or 0 shows whose store was reached.
  AddKey(b->Store(), 0);
  a->SetTag(new TagLink(b->trackId));
  b->SetTag(new TagLink(a->trackId));
  self->SetTag(new TagLink(self->trackId));
  // From a the walk goes to b, whose link leads back to a, so it stops at b. From b it stops at a
  // in the same way, and a track linked to itself is its own end.
  EXPECT_EQ(a->FollowLinks(), b);
  EXPECT_EQ(b->FollowLinks(), a);
  EXPECT_EQ(a->GetKeyframeCount(), 1);
  EXPECT_EQ(b->GetKeyframeCount(), 0);
  EXPECT_EQ(self->FollowLinks(), self);
  // A chain longer than the walk's inline room.
  std::vector<CSequenceBoolTrack*> chain;
  for (int i = 0; i < 40; ++i) {
    chain.push_back(new CSequenceBoolTrack());
    GC_AddRootObject(chain.back());
  }
  for (int i = 0; i + 1 < 40; ++i)
    chain[size_t(i)]->SetTag(new TagLink(chain[size_t(i) + 1]->trackId));
  // Closes the ring, as the loop above ends with the link from 38 to 39. From the front the walk
  // crosses 39 links and stops at the back, whose link would repeat the front.
  chain.back()->SetTag(new TagLink(chain.front()->trackId));
  EXPECT_EQ(chain.front()->FollowLinks(), chain.back());
  GC_CollectAll();  // marking walks the cycles too
}

// The collector with frees on its thread and on the main thread.
class SequenceCollectorTest : public seqtest::SequenceWorld,
                              public ::testing::WithParamInterface<bool> {
 protected:
  // Takes the place of the base SetUp so that the world is built with the collector mode under
  // test.
  void SetUp() override { Build(GetParam()); }
};

TEST_P(SequenceCollectorTest, AManagedSequenceSurvivesAndAFreedOneIsReclaimed) {
  CSequence* kept = g_SequenceManager.NewSequence();
  CSequence* dropped = g_SequenceManager.NewSequence();
  // Both sequences get the same contents, a track that owns a curve and a key that uses it, so
  // being freed is the one difference between them.
  for (CSequence* s : {kept, dropped}) {
    auto* track = new CSequenceRealTrack();
    s->AddTrack(track);
    CAnimCurve* owned = g_AnimCurveManager.NewCurve();
    owned->AddChannel(Channel(kAnimCurveLinear, {{0, 0}, {1, 1}}));
    track->AddOwnedCurve(owned);
    AddKey(track->Store(), 0)->embeddedCurve = owned;
  }
  // The curve and track id are taken while dropped is still whole; its track cannot be read once
  // it has been reclaimed.
  CAnimCurve* droppedCurve = dropped->firstTrack->ownedCurves[0];
  const int32_t droppedTrackId = dropped->firstTrack->trackId;
  gctest::World::Watch(kept);
  CWeakRef* watchDropped = gctest::World::Watch(dropped);
  CWeakRef* watchKeptTrack = gctest::World::Watch(kept->firstTrack);
  CWeakRef* watchKeptStore = gctest::World::Watch(kept->firstTrack->GetKeyframeStore());
  GC_CollectAll();
  EXPECT_TRUE(Alive(watchDropped));
  EXPECT_TRUE(Alive(watchKeptTrack));
  // One owned curve for each sequence: both are still in the manager, so the first collection
  // takes neither.
  EXPECT_EQ(g_AnimCurveManager.curves.count, 2);

  g_SequenceManager.FreeSequence(dropped);
  GC_CollectAll();
  GC_CollectAll();
  EXPECT_FALSE(Alive(watchDropped));
  EXPECT_TRUE(Alive(watchKeptTrack));
  EXPECT_TRUE(Alive(watchKeptStore));
  EXPECT_EQ(g_SequenceManager.Tracks().Find(droppedTrackId), nullptr);
  // The freed track took its owned curve out of the curve table; the kept one stays.
  EXPECT_FALSE(g_AnimCurveManager.ContainsCurve(droppedCurve));
  EXPECT_EQ(g_AnimCurveManager.curves.count, 1);
  // One more pass shows that the kept curve stays for good and was not merely waiting for a later
  // collection.
  GC_CollectAll();
  EXPECT_EQ(g_AnimCurveManager.curves.count, 1);
}

TEST_P(SequenceCollectorTest, ALinkedTrackKeepsItsTargetAlive) {
  CSequence* s = g_SequenceManager.NewSequence();
  auto* linking = new CSequenceGraphicTrack();
  s->AddTrack(linking);
  auto* target = new CSequenceGraphicTrack();  // in no sequence
  AddKey(target->Store(), 0);
  // This tag is the only path from a live object to target, so target and its store survive only
  // if marking follows links.
  linking->SetTag(new TagLink(target->trackId));
  CWeakRef* watchTarget = gctest::World::Watch(target);
  CWeakRef* watchTargetStore = gctest::World::Watch(target->GetKeyframeStore());
  CWeakRef* watchOwnStore = gctest::World::Watch(linking->GetKeyframeStore());
  GC_CollectAll();
  EXPECT_TRUE(Alive(watchTarget));
  EXPECT_TRUE(Alive(watchTargetStore));
  EXPECT_EQ(linking->GetKeyframeCount(), 1);
  // Its own store is not in use while linked, but the track still holds it.
  GC_CollectAll();
  EXPECT_TRUE(Alive(watchOwnStore));
  // Without the link the track is back on its own store, which is empty, hence the count of 0.
  linking->RemoveTag(kTrackTagLink);
  EXPECT_EQ(linking->GetKeyframeStoreFollowingLinks(), linking->GetKeyframeStore());
  EXPECT_EQ(linking->GetKeyframeCount(), 0);
}

TEST_P(SequenceCollectorTest, NodesKeepTheirNestedSequenceWhileTheInstanceLives) {
  CSequence* played = g_SequenceManager.NewSequence();
  CSequenceInstance* instance = g_SequenceManager.NewInstance();
  instance->sequenceId = played->id;
  auto* node = new TrackEvalNode();
  auto* nestedTrack = new CSequenceSequenceTrack();
  node->track = nestedTrack;
  auto* nested = new CSequence();  // reached only through the node
  node->assetValue.sequence = nested;
  instance->firstEvalNode = node;
  // The fields above were assigned directly, so the collector is told of each new reference by
  // hand, holder first and the object it now refers to second.
  GC_WriteBarrier(instance, node);
  GC_WriteBarrier(node, nested);
  GC_WriteBarrier(node, nestedTrack);
  g_SequenceManager.FreeSequence(played);  // only the instance reaches it now
  CWeakRef* watchPlayed = gctest::World::Watch(played);
  CWeakRef* watchNested = gctest::World::Watch(nested);
  GC_CollectAll();
  EXPECT_FALSE(Alive(watchPlayed));  // out of the table, so the id names nothing
  EXPECT_TRUE(Alive(watchNested));
  // Freeing the instance cuts off its node, and with it the only path to the nested sequence.
  g_SequenceManager.FreeInstance(instance);
  GC_CollectAll();
  GC_CollectAll();
  EXPECT_FALSE(Alive(watchNested));
}

// Bool() runs each test with false and true, and the lambda turns the value into a readable suffix
// in the test name.
INSTANTIATE_TEST_SUITE_P(Threads, SequenceCollectorTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Threaded" : "MainThread"; });

}  // namespace
