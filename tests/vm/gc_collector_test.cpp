// The collector: cycles, weak references, the write barrier during an incremental
// mark, remembered sets, promotion, the choice of generation, the sweep range, and the
// frees handed to the collector's thread.
#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "core/accessor.h"
#include "core/console.h"
#include "gc_fixture.h"
#include "vm/instance.h"

namespace {

using gctest::World;

class Collector : public World {};
class MainThreadCollector : public World {
 protected:
  void SetUp() override { Build(false); }
};

TEST_F(Collector, CyclesOfStructsAndArraysAreCollected) {
  // a <-> b (structs), c -> [c] (an array holding itself), d -> array -> d.
  VXObjectBase* a = NewStruct();
  VXObjectBase* b = NewStruct();
  Link(a, 0, b);
  Link(b, 0, a);
  RefDynamicArrayOfRValue* self = NewArray(1);
  Link(self, 0, self);
  VXObjectBase* d = NewStruct();
  RefDynamicArrayOfRValue* ring = NewArray(2);
  Link(d, 0, ring);
  Link(ring, 1, d);
  VXObjectBase* roots[] = {a, self, d};
  CWeakRef* watches[] = {Watch(a), Watch(b), Watch(self), Watch(d), Watch(ring)};
  for (VXObjectBase* r : roots) GC_AddRootObject(r);

  GC_CollectAll();
  for (CWeakRef* w : watches) EXPECT_TRUE(Alive(w));
  EXPECT_EQ(Target(a, 0), b);
  EXPECT_EQ(Target(ring, 1), d);

  for (VXObjectBase* r : roots) GC_RemoveRootObject(r);
  GC_CollectAll();
  for (CWeakRef* w : watches) EXPECT_FALSE(Alive(w));
}

// What an instance's extras hold (the sequence it plays, the struct it was made with) is
// kept alive by the instance, and only while it holds it.
TEST_F(Collector, AnInstanceKeepsWhatItsExtrasHold) {
  auto* instance = new CInstance(0, 0, 100001, 0, false);
  VXObjectBase* sequence = NewStruct();
  VXObjectBase* made = NewStruct();
  instance->ExtrasForWrite().sequenceInstance = sequence;
  instance->ExtrasForWrite().initialStruct = made;
  CWeakRef* watches[] = {Watch(sequence), Watch(made)};
  GC_AddRootObject(instance);

  GC_CollectAll();
  for (CWeakRef* w : watches) EXPECT_TRUE(Alive(w));

  instance->ExtrasForWrite().sequenceInstance = nullptr;
  instance->ExtrasForWrite().initialStruct = nullptr;
  GC_CollectAll();
  for (CWeakRef* w : watches) EXPECT_FALSE(Alive(w));
  GC_RemoveRootObject(instance);
}

TEST_F(Collector, WeakReferenceFollowsItsTarget) {
  VXObjectBase* target = NewStruct();
  CWeakRef* weak = new CWeakRef();
  weak->SetTarget(target);
  target->AddWeakRef(weak);
  VXObjectBase* holder = NewStruct();
  Link(holder, 0, weak);
  GC_AddRootObject(holder);
  GC_AddRootObject(target);

  GC_CollectAll();
  EXPECT_EQ(weak->target, target);  // a root holds the target
  for (int generation = 0; generation < GC_GENERATION_COUNT; ++generation) {
    GC_Collect(generation);
    EXPECT_EQ(weak->target, target) << generation;
  }

  GC_RemoveRootObject(target);
  GC_CollectAll();
  EXPECT_EQ(weak->target, nullptr);
  RValue ref;
  RValue_GetThroughProperty(&ref, weak->FindValueByName("ref"), nullptr, ARRAY_INDEX_NONE);
  EXPECT_EQ(ref.Kind(), KIND_PTR);
  EXPECT_EQ(ref.ptr, nullptr);
}

TEST_F(Collector, WeakReferenceCollectedBeforeItsTarget) {
  // An old target with a young weak reference: the reference dies first and leaves
  // the target's list, so freeing the target later touches nothing freed.
  GC_SetCurrentGeneration(3);
  VXObjectBase* target = NewStruct();
  GC_AddRootObject(target);
  GC_SetCurrentGeneration(0);
  {
    CWeakRef* weak = new CWeakRef();
    weak->SetTarget(target);
    target->AddWeakRef(weak);
  }
  ASSERT_EQ(target->weakRefCount, 1u);
  // A generation-0 collection does not reach the old target, so nothing marks the
  // young reference.
  GC_Collect(0);
  EXPECT_EQ(target->weakRefCount, 0u);
  GC_RemoveRootObject(target);
  GC_CollectAll();
}

TEST_F(Collector, StoreIntoMarkedHolderDuringIncrementalMarkSurvives) {
  // root -> n[0] -> n[1] -> ... -> n[499] -> x. The mark stops after a few entries;
  // x then moves from the end of the chain to n[0], which is already marked.
  constexpr int kChain = 500;
  const std::vector<VXObjectBase*> n = RootedChain(kChain);
  VXObjectBase* x = NewStruct();
  Link(n[kChain - 1], 1, x);
  CWeakRef* wx = Watch(x);

  GC_SetStepBudget(-1000000);  // every clock reading is past the deadline
  GC_Collect(-1);
  GCState& gc = GC_State();
  ASSERT_TRUE(gc.inProgress);
  ASSERT_GE(n[0]->markEpoch, gc.epoch);
  ASSERT_LT(n[kChain - 1]->markEpoch, gc.epoch);
  Link(n[0], 1, x);
  Unlink(n[kChain - 1], 1);
  while (GC_InProgress()) GC_Collect(-1);
  EXPECT_TRUE(Alive(wx));
  EXPECT_EQ(Target(n[0], 1), x);
  GC_SetStepBudget(100);
}

// A burst of growth (as when a room makes thousands of objects at once) raises the
// smoothed growth, the least number of entries a step marks, far above what a step can
// mark within its budget: the step ends at the clock all the same.
TEST_F(Collector, BurstOfGrowthDoesNotHoldAStepPastItsBudget) {
  constexpr int kChain = 500;
  const std::vector<VXObjectBase*> n = RootedChain(kChain);
  GCState& gc = GC_State();
  gc.growthAverage = 1.0e6f;
  gc.lastObjectCount = GC_SlotCount();
  GC_SetStepBudget(-1000000);  // every clock reading is past the deadline
  GC_Collect(-1);
  ASSERT_TRUE(gc.inProgress);
  EXPECT_EQ(gc.phase, GC_PHASE_MARK);
  EXPECT_LT(n[kChain - 1]->markEpoch, gc.epoch);
  while (GC_InProgress()) GC_Collect(-1);
  GC_SetStepBudget(100);
}

// The smoothed growth is that of the object count from one step to the next, whatever
// the phase of the steps: the objects made over the many steps of a sweep and a
// compaction do not count as the growth of the one step after them.
TEST_F(Collector, GrowthIsCountedStepByStepThroughTheSweepAndCompaction) {
  constexpr int kDead = 300;
  constexpr int kMadePerStep = 10;
  for (int i = 0; i < kDead; ++i) NewStruct();
  RootedChain(100);
  GCState& gc = GC_State();
  gc.slotSlice = 1;            // the sweep and the compaction take a slot per step
  GC_SetStepBudget(-1000000);  // every clock reading is past the deadline
  gc.nextGeneration = 2;
  int sweepSteps = 0;
  int started = 0;
  // Through one collection and into the mark of the next.
  for (int step = 0; step < 5000 && started < 2; ++step) {
    for (int i = 0; i < kMadePerStep; ++i) NewStruct();
    const bool wasIn = GC_InProgress();
    GC_Collect(-1);
    if (!wasIn && GC_InProgress()) ++started;
    if (GC_InProgress() && gc.phase != GC_PHASE_MARK) ++sweepSteps;
    // An average of per-step growths of kMadePerStep never passes the weight times it.
    ASSERT_LE(gc.growthAverage, float(kMadePerStep) * 3.0f + 0.01f) << "step " << step;
  }
  EXPECT_GT(sweepSteps, 100);
  EXPECT_EQ(started, 2);
  gc.slotSlice = 2048;
  GC_SetStepBudget(100);
  while (GC_InProgress()) GC_Collect(-1);
}

// A collection's steps clear the bitmap a slice at a time before they mark anything, so
// that the bits left by the last collection keep nothing alive.
TEST_F(Collector, TheBitmapIsClearedOverTheStepsBeforeAnythingIsMarked) {
  constexpr int kChain = 3000;
  const std::vector<VXObjectBase*> chain = RootedChain(kChain);
  std::vector<CWeakRef*> watches;
  for (int i = 0; i < kChain; i += 100) watches.push_back(Watch(chain[size_t(i)]));
  GCState& gc = GC_State();
  gc.nextGeneration = 0;
  GC_Collect(-1);
  while (GC_InProgress()) GC_Collect(-1);
  for (CWeakRef* w : watches) ASSERT_TRUE(Alive(w));
  // The second half dies with its bits of the last collection still set.
  Unlink(chain[kChain / 2 - 1], 0);

  gc.bitmapSlice = 4;
  GC_SetStepBudget(-1000000);  // every step ends after its first slice
  gc.nextGeneration = 0;
  GC_Collect(-1);
  ASSERT_TRUE(gc.inProgress);
  const int32_t words = gc.bitmapBits / 32;
  ASSERT_GT(words, 3 * gc.bitmapSlice);
  int steps = 1;
  while (gc.bitmapCleared < words) {
    EXPECT_EQ(gc.phase, GC_PHASE_MARK);
    EXPECT_LT(chain[1]->markEpoch, gc.epoch) << "marked before the bitmap was clear";
    GC_Collect(-1);
    ++steps;
  }
  EXPECT_GE(steps, words / gc.bitmapSlice);
  while (GC_InProgress()) GC_Collect(-1);
  gc.bitmapSlice = GCState().bitmapSlice;
  GC_SetStepBudget(100);
  for (size_t k = 0; k < watches.size(); ++k)
    EXPECT_EQ(Alive(watches[k]), int(k) * 100 < kChain / 2) << "chain link " << k * 100;
}

TEST_F(Collector, NewObjectsNeverGetSlotsOfTheSweepRange) {
  VXObjectBase* last = RootedChain(300).back();
  // Free some slots inside the range so that the free-index stack offers them.
  for (int i = 0; i < 50; ++i) NewStruct();
  GC_Collect(0);
  for (int i = 0; i < 50; ++i) NewStruct();  // garbage in the range of the next collection

  GCState& gc = GC_State();
  gc.nextGeneration = 0;
  GC_SetStepBudget(-1000000);
  GC_Collect(-1);
  ASSERT_TRUE(gc.inProgress);
  ASSERT_LT(gc.sweepLow, gc.sweepHigh);
  for (int i = 0; i < 400; ++i) {
    VXObjectBase* fresh = NewStruct();
    EXPECT_TRUE(fresh->slotIndex < gc.sweepLow || fresh->slotIndex >= gc.sweepHigh)
        << fresh->slotIndex << " in [" << gc.sweepLow << ", " << gc.sweepHigh << ")";
    if (i % 2 == 0) Link(last, 1, fresh);
  }
  while (GC_InProgress()) GC_Collect(-1);
  GC_SetStepBudget(100);
}

// While a collection reserves a well-filled range, new objects take the free slots
// outside it and the table grows only once every one of them is taken.
TEST_F(Collector, TableGrowsOnlyWhenNoSlotOutsideTheSweepRangeIsFree) {
  constexpr int kChain = 2000;
  RootedChain(kChain, 2);  // garbage between the links
  GC_Collect(0);           // frees the garbage and packs the young chain into low slots

  GCState& gc = GC_State();
  gc.nextGeneration = 0;
  GC_SetStepBudget(-1000000);
  GC_Collect(-1);
  ASSERT_TRUE(gc.inProgress);
  ASSERT_GE(gc.sweepHigh - gc.sweepLow, kChain);
  const int32_t capacity = GC_SlotCapacity();
  int32_t freeOutside = 0;
  for (int32_t i = 0; i < capacity; ++i) {
    if ((i < gc.sweepLow || i >= gc.sweepHigh) && !GC_SlotObject(i)) ++freeOutside;
  }
  for (int32_t i = 0; i < freeOutside; ++i) NewStruct();
  EXPECT_EQ(GC_SlotCapacity(), capacity);
  VXObjectBase* beyond = NewStruct();
  EXPECT_GT(GC_SlotCapacity(), capacity);
  EXPECT_GE(beyond->slotIndex, capacity);
  while (GC_InProgress()) GC_Collect(-1);
  GC_SetStepBudget(100);
}

// The bitmap grows with the slot table, also while a collection is half-way through its
// mark: the bits set so far move with it, and the collection ends as it would have.
TEST_F(Collector, TheBitmapGrowsWithTheTableDuringAMark) {
  constexpr int kChain = 2000;
  const std::vector<VXObjectBase*> chain = RootedChain(kChain);
  std::vector<CWeakRef*> live, dead;
  for (int i = 0; i < kChain; i += 100) live.push_back(Watch(chain[size_t(i)]));
  for (int i = 0; i < 20; ++i) dead.push_back(Watch(NewStruct()));
  GCState& gc = GC_State();
  gc.nextGeneration = 0;
  GC_SetStepBudget(-1000000);  // every step ends at its first reading of the clock
  GC_Collect(-1);
  while (gc.inProgress && chain[kChain / 2]->markEpoch < gc.epoch) GC_Collect(-1);
  ASSERT_TRUE(gc.inProgress);
  ASSERT_EQ(gc.phase, GC_PHASE_MARK);
  ASSERT_LT(chain.back()->markEpoch, gc.epoch);
  const int32_t capacity = GC_SlotCapacity();
  VXObjectBase* last = chain.back();
  for (int32_t i = 0; GC_SlotCapacity() < 3 * capacity; ++i) {
    VXObjectBase* fresh = NewStruct();
    if (i % 100 != 0) continue;
    live.push_back(Watch(fresh));
    Link(last, 1, fresh);
    last = fresh;
  }
  EXPECT_GE(int64_t(gc.bitmapWords) * 32, int64_t(GC_SlotCapacity()));
  while (GC_InProgress()) GC_Collect(-1);
  GC_SetStepBudget(100);
  for (size_t k = 0; k < live.size(); ++k) EXPECT_TRUE(Alive(live[k])) << "live " << k;
  for (size_t k = 0; k < dead.size(); ++k) EXPECT_FALSE(Alive(dead[k])) << "dead " << k;
}

// A generation-0 collection whose only roots are the remembered young structs of an
// old array scans the remembered set an entry per step. Between the steps, the struct
// just behind the scan's position is dropped and destroyed when the entry at the
// position would move back into its place, and new structs are stored (entries added,
// some moved on). Every struct still in the array survives.
TEST_F(Collector, RememberedSetScanKeepsItsPlaceWhileTheSetChanges) {
  GC_SetCurrentGeneration(3);
  RefDynamicArrayOfRValue* old = NewArray(0);
  GC_AddRootObject(old);
  GC_SetCurrentGeneration(0);
  std::vector<CWeakRef*> watches;
  std::map<VXObjectBase*, int> fieldOf;
  auto store = [&] {
    VXObjectBase* young = NewStruct();
    fieldOf[young] = int(watches.size());
    Link(old, int(watches.size()), young);
    watches.push_back(Watch(young));
  };
  for (int i = 0; i < 400; ++i) store();
  RememberedSet* set = GC_Generations()[0].remembered;
  ASSERT_GE(set->count, 400);

  GCState& gc = GC_State();
  gc.entrySlice = 1;
  gc.nextGeneration = 0;
  GC_SetStepBudget(-1000000);
  GC_Collect(-1);
  ASSERT_TRUE(gc.inProgress);
  int dropped = 0;
  for (int step = 0; GC_InProgress(); ++step) {
    const int32_t p = gc.walks[GC_WALK_ROOTS].set ? gc.walks[GC_WALK_ROOTS].position : -1;
    if (p >= 1 && p < set->capacity && set->entries[p - 1].hash && set->entries[p].hash &&
        int32_t(set->entries[p].hash & uint32_t(set->mask)) != p) {
      auto it = fieldOf.find(set->entries[p - 1].value);
      if (it != fieldOf.end()) {
        // Destroyed directly, as a program destroys an object it no longer holds.
        Unlink(old, it->second);
        watches[size_t(it->second)] = nullptr;
        VXObjectBase* young = it->first;
        fieldOf.erase(it);
        delete young;
        ++dropped;
      }
    }
    if (step % 8 == 0) store();
    GC_Collect(-1);
  }
  gc.entrySlice = GCState().entrySlice;
  GC_SetStepBudget(100);
  EXPECT_GT(dropped, 0);
  for (size_t field = 0; field < watches.size(); ++field) {
    if (!watches[field]) continue;
    EXPECT_TRUE(Alive(watches[field])) << field;
    EXPECT_NE(Target(old, int(field)), nullptr) << field;
  }
}

// Objects made while a compaction runs take the slots it has emptied behind it, not
// slots past its end (which would widen the next collection's range by as much every
// time); the compaction then moves its survivors past them.
TEST_F(Collector, ObjectsMadeDuringACompactionTakeTheSlotsItEmptied) {
  RootedChain(50);
  GC_CollectAll();
  for (int i = 0; i < 2000; ++i) NewStruct();  // garbage below the survivors
  std::vector<CWeakRef*> watches;
  std::vector<VXObjectBase*> objects;
  for (int i = 0; i < 200; ++i) {
    objects.push_back(NewStruct());
    GC_AddRootObject(objects.back());
  }
  GCState& gc = GC_State();
  gc.slotSlice = 64;
  gc.nextGeneration = 0;
  GC_SetStepBudget(-1000000);
  GC_Collect(-1);
  while (GC_InProgress() && gc.phase != GC_PHASE_COMPACT) GC_Collect(-1);
  ASSERT_EQ(gc.phase, GC_PHASE_COMPACT);
  GC_Collect(-1);
  int behind = 0;
  while (GC_InProgress()) {
    ASSERT_EQ(gc.phase, GC_PHASE_COMPACT);
    VXObjectBase* fresh = NewStruct();
    GC_AddRootObject(fresh);
    objects.push_back(fresh);
    EXPECT_LT(fresh->slotIndex, gc.compactCursor);
    behind += fresh->slotIndex < gc.compactCursor ? 1 : 0;
    GC_Collect(-1);
  }
  gc.slotSlice = GCState().slotSlice;
  GC_SetStepBudget(100);
  EXPECT_GT(behind, 20);
  const ObjectSlotTable& t = GC_Slots();
  for (VXObjectBase* o : objects) {
    ASSERT_GE(o->slotIndex, 0);
    EXPECT_EQ(t.slots[o->slotIndex], o);
    watches.push_back(Watch(o));
  }
  GC_CollectAll();
  for (CWeakRef* w : watches) EXPECT_TRUE(Alive(w));
}

TEST_F(Collector, YoungObjectStoredIntoOldHolderIsRemembered) {
  GC_SetCurrentGeneration(3);
  VXObjectBase* old = NewStruct();
  GC_SetCurrentGeneration(0);
  VXObjectBase* young = NewStruct();
  Link(old, 0, young);
  GCGeneration* gens = GC_Generations();
  EXPECT_GE(gens[0].remembered->FindSlot(young), 0);
  EXPECT_LT(gens[0].remembered->FindSlot(old), 0);
  EXPECT_GE(gens[1].remembered->FindSlot(old), 0);
  EXPECT_GE(gens[2].remembered->FindSlot(old), 0);
  EXPECT_LT(gens[3].remembered->FindSlot(old), 0);

  // The remembered young object survives collections of its generation even though
  // nothing else reaches it; once dropped, it goes with the next full collection.
  CWeakRef* w = Watch(young);
  GC_Collect(0);
  EXPECT_TRUE(Alive(w));
  GC_CollectAll();
  EXPECT_FALSE(Alive(w));
}

TEST_F(Collector, PromotionByGeneration) {
  struct Case {
    int collected;
    int generationBefore;
    int generationAfter;
  };
  const Case cases[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 1}, {2, 1, 1}, {3, 0, 1},
                        {3, 1, 2}, {3, 2, 2}, {4, 2, 3}, {4, 3, 3}};
  for (const Case& c : cases) {
    GC_SetCurrentGeneration(c.generationBefore);
    VXObjectBase* object = NewStruct();
    GC_SetCurrentGeneration(0);
    GC_AddRootObject(object);
    GC_Collect(c.collected);
    EXPECT_EQ(object->generation, c.generationAfter)
        << "collection of " << c.collected << " from " << c.generationBefore;
    GC_RemoveRootObject(object);
  }
}

TEST_F(Collector, SurvivorsAreCompactedIntoLowSlots) {
  VXObjectBase* keep[10];
  for (int i = 0; i < 40; ++i) {
    VXObjectBase* o = NewStruct();
    if (i % 4 == 0) {
      keep[i / 4] = o;
      GC_AddRootObject(o);
    }
  }
  GC_CollectAll();
  const ObjectSlotTable& t = GC_Slots();
  for (VXObjectBase* o : keep) {
    ASSERT_GE(o->slotIndex, 0);
    EXPECT_EQ(t.slots[o->slotIndex], o);
  }
  // No holes are left between the survivors of the collected generations.
  int highest = -1;
  for (int i = 0; i < t.capacity; ++i) {
    if (t.slots[i]) highest = i;
  }
  for (int i = 0; i <= highest; ++i) EXPECT_NE(t.slots[i], nullptr) << i;
}

TEST_F(Collector, ForcedRequestCompletesGenerationThreeInOneStep) {
  for (int i = 0; i < 2000; ++i) {
    VXObjectBase* o = NewStruct();
    if (i % 2) GC_AddRootObject(o);
  }
  GC_SetStepBudget(-1000000);
  GC_Collect(-1);
  ASSERT_TRUE(GC_InProgress());
  GC_RequestCollect();  // gc_collect
  GC_Collect(-1);
  EXPECT_FALSE(GC_InProgress());
  GCStats stats;
  GC_GetStats(&stats);
  EXPECT_EQ(stats.generationCollected, 3);
  EXPECT_GT(stats.objectsTouched, 1000);
  EXPECT_EQ(stats.objectsCollected, 1000);
  GC_SetStepBudget(100);
}

TEST_F(Collector, AutomaticChoiceNeverSelectsGenerationFour) {
  for (int i = 0; i < 500; ++i) GC_AddRootObject(NewStruct());
  GC_Collect(3);
  GCGeneration& g3 = GC_Generations()[3];
  // A generation that grew far beyond its baseline asks for the next one.
  g3.baselineTouched = 1;
  g3.baselineCollected = 0;
  g3.lastCollection = GC_State().collectionCounter - 1;
  GC_Collect(3);
  EXPECT_EQ(GC_State().nextGeneration, 3);
  EXPECT_EQ(g3.baselineTouched, g3.touched);
}

TEST_F(Collector, StatsAreZeroUnlessACollectionCompletedThisStep) {
  GC_AddRootObject(NewStruct());
  NewStruct();
  GC_Collect(0);
  GCStats stats;
  GC_GetStats(&stats);
  EXPECT_EQ(stats.generationCollected, 0);
  EXPECT_GT(stats.objectsTouched, 0);
  EXPECT_EQ(stats.objectsCollected, 1);
  int total = 0;
  for (int count : stats.objectsInGeneration) total += count;
  EXPECT_EQ(total, GC_SlotCount());

  GC_SetAutomatic(false);
  GC_Collect(-1);  // nothing runs
  GC_GetStats(&stats);
  EXPECT_EQ(stats.objectsTouched, 0);
  EXPECT_EQ(stats.objectsCollected, 0);
  GC_SetAutomatic(true);
}

TEST_F(Collector, DisabledCollectorDoesNothing) {
  VXObjectBase* holder = NewStruct();
  CWeakRef* w = Watch(holder);
  GC_SetEnabled(false);
  GC_Collect(4);
  GC_CollectAll();
  EXPECT_TRUE(Alive(w));
  GC_PushRoot(holder);
  EXPECT_EQ(GC_PeekRoot(), nullptr);  // pushes are ignored
  EXPECT_EQ(GC_PopRoots(3), 0);
  GC_SetEnabled(true);
}

TEST_F(Collector, RootStack) {
  VXObjectBase* a = NewStruct();
  VXObjectBase* b = NewStruct();
  EXPECT_EQ(GC_PeekRoot(), nullptr);
  GC_PushRoot(a);
  GC_PushRoot(b);
  EXPECT_EQ(GC_PeekRoot(), b);
  EXPECT_EQ(GC_PopRoots(1), 1);
  EXPECT_EQ(GC_PeekRoot(), a);
  EXPECT_EQ(GC_PopRoots(5), 0);
  EXPECT_EQ(GC_PeekRoot(), nullptr);
}

TEST_F(Collector, StringsAndArraysOfThreadFreedObjectsAreReleasedByTheMainThread) {
  RValue shared("shared text");
  VXObjectBase* s = NewStruct();
  s->AddValue("text", shared, 0);
  RefDynamicArrayOfRValue* array = NewArray(3);
  array->items[0] = shared;
  array->items[2] = shared;
  RefDynamicArrayOfRValue* inner = NewArray(1);
  Link(array, 1, inner);
  Link(s, 0, array);
  EXPECT_EQ(shared.str->refCount, 4);
  EXPECT_EQ(inner->refCount, 2);
  CWeakRef* w = Watch(inner);
  GC_CollectAll();
  EXPECT_TRUE(GC_IsThreaded());
  EXPECT_EQ(shared.str->refCount, 1);
  EXPECT_FALSE(Alive(w));
}

TEST_F(Collector, MultithreadOffTakesEffectAtTheNextSweep) {
  EXPECT_TRUE(GC_IsThreaded());
  GC_SetThreadedWanted(false);  // "MultithreadGCOff"
  EXPECT_TRUE(GC_IsThreaded());
  NewStruct();
  GC_Collect(0);
  EXPECT_FALSE(GC_IsThreaded());
  EXPECT_EQ(GC_State().batchCount, 0);  // freed on the main thread
  GC_SetThreadedWanted(true);
  GC_Collect(0);
  EXPECT_TRUE(GC_IsThreaded());
}

TEST_F(MainThreadCollector, RecycledStructsReturnToTheirFreeList) {
  VXObjectBase* s = NewStruct();
  s->AddNumber("n", 1, 0);
  s->className = "Named";
  GC_CollectAll();
  VXObjectBase* again = NewStruct();
  EXPECT_EQ(again, s);
  EXPECT_EQ(again->className, nullptr);
  EXPECT_EQ(again->flags, uint32_t(OBJECT_FLAG_EXTENSIBLE));
}

TEST_F(Collector, StructsFreedOnTheThreadAreRecycledAfterTheHandOver) {
  VXObjectBase* s = NewStruct();
  s->AddString("t", "text", 0);
  GC_CollectAll();
  EXPECT_EQ(NewStruct(), s);
}

TEST_F(Collector, DirectFreeOfAQueuedObjectLeavesTheWorkList) {
  VXObjectBase* holder = NewStruct();
  GC_AddRootObject(holder);
  for (int i = 0; i < 100; ++i) Link(holder, i, NewStruct());
  GC_SetStepBudget(-1000000);
  GC_Collect(-1);
  ASSERT_TRUE(GC_InProgress());
  // A locals object freed at once by the interpreter while it waits on the work list.
  VXObjectBase* locals = Target(holder, 99);
  ASSERT_TRUE(locals->flags & OBJECT_FLAG_QUEUED);
  Unlink(holder, 99);
  GC_RemoveFromRememberedSets(locals);
  GC_FreeObject(locals, false);
  while (GC_InProgress()) GC_Collect(-1);
  GC_SetStepBudget(100);
}

// While the thread still frees the last batch, the next collection sweeps into a batch
// of its own and ends (weak references to what it freed are cleared at once); the batch
// goes over when the thread is done, and nothing is lost.
TEST_F(Collector, SweepFillsItsOwnBatchWhileTheThreadFreesTheLast) {
  std::atomic<bool> open{false};
  new gctest::GateObject(&open);  // unreachable from the start
  GC_Collect(0);
  GCState& gc = GC_State();
  ASSERT_FALSE(GC_ThreadIdle());
  std::vector<CWeakRef*> watches;
  for (int i = 0; i < 100; ++i) watches.push_back(Watch(NewStruct()));
  VXObjectBase* kept = NewStruct();
  GC_AddRootObject(kept);
  CWeakRef* keptWatch = Watch(kept);
  GC_SetStepBudget(1000000);
  gc.nextGeneration = 0;
  GC_Collect(-1);
  EXPECT_FALSE(GC_InProgress());
  EXPECT_EQ(gc.fillCount, 100);
  for (CWeakRef* w : watches) EXPECT_FALSE(Alive(w));
  EXPECT_TRUE(Alive(keptWatch));
  EXPECT_FALSE(GC_ThreadIdle());
  open = true;
  GC_CollectAll();
  EXPECT_EQ(gc.fillCount, 0);
  EXPECT_TRUE(GC_ThreadIdle());
  EXPECT_FALSE(GC_DeferredPending());
  EXPECT_TRUE(Alive(keptWatch));
  GC_SetStepBudget(100);
}

TEST(CollectorSlotTable, FirstSlotsAreHandedOutInOrder) {
  if (GC_SlotCount() != 0 || GC_SlotCapacity() != 128)
    GTEST_SKIP() << "objects were made before this test";
  VXObjectBase* a = VXObject_Allocate(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
  VXObjectBase* b = VXObject_Allocate(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
  VXObjectBase* c = VXObject_Allocate(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
  EXPECT_EQ(a->slotIndex, 0);
  EXPECT_EQ(b->slotIndex, 1);
  EXPECT_EQ(c->slotIndex, 2);
  EXPECT_EQ(GC_SlotCapacity(), 128);
  // Removing one puts its index back on top of the free stack.
  VXObject_RemoveFromSlotTable(b);
  delete b;
  VXObjectBase* d = VXObject_Allocate(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
  EXPECT_EQ(d->slotIndex, 1);
  // Growth by half again, new indices from the lowest.
  std::vector<VXObjectBase*> more;
  while (GC_SlotCount() < 128) more.push_back(VXObject_Allocate(0, KIND_UNSET, 0, false));
  VXObjectBase* e = VXObject_Allocate(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
  EXPECT_EQ(GC_SlotCapacity(), 192);
  EXPECT_EQ(e->slotIndex, 128);
}

}  // namespace
