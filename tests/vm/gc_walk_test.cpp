// The parts of a collection that walk a large set a slice per step while the mutator
// changes it: the move of a remembered set up a generation, the marking of the root
// container's members, the shrinking of a set, and the frees of a batch that the main
// thread does itself when the collector has no thread.
#include <random>
#include <vector>

#include "gc_fixture.h"

namespace {

using gctest::World;

class SlicedWalk : public World {
 protected:
  void SetUp() override {
    World::SetUp();
    GC_State().entrySlice = 1;
    GC_State().arraySlice = 4;
  }
  void TearDown() override {
    World::TearDown();
    GC_State().entrySlice = GCState().entrySlice;
    GC_State().arraySlice = GCState().arraySlice;
  }
  // Steps of a budget that every clock reading has passed.
  static void TinySteps() { GC_SetStepBudget(-1000000); }

  std::mt19937 rng_{7};
};

// An old array holds young structs, each of them remembered. A generation-2 collection
// promotes them and merges generation 0's set into generation 1's over many steps, while
// the program stores new structs into the array and destroys some directly. Every
// struct still held survives the collections of generations 1 and 2 that follow, whose
// only roots for them are the sets moved up.
TEST_F(SlicedWalk, RememberedSetMovesUpOverManyStepsWhileTheMutatorWrites) {
  GC_SetCurrentGeneration(3);
  RefDynamicArrayOfRValue* old = NewArray(0);
  GC_AddRootObject(old);
  GC_SetCurrentGeneration(0);
  constexpr int kYoung = 3000;
  std::vector<CWeakRef*> watches;
  auto store = [&] {
    VXObjectBase* young = NewStruct();
    Link(old, int(watches.size()), young);
    watches.push_back(Watch(young));
  };
  for (int i = 0; i < kYoung; ++i) store();
  GCGeneration* gens = GC_Generations();
  ASSERT_GE(gens[0].remembered->count, kYoung);

  GCState& gc = GC_State();
  TinySteps();
  GC_Collect(2);  // forced: the whole collection in one go...
  ASSERT_FALSE(GC_InProgress());
  for (int i = 0; i < kYoung; ++i) store();  // ...and a new young set to move
  gc.nextGeneration = 2;
  int mergingSteps = 0;
  for (int step = 0; GC_InProgress() || step == 0; ++step) {
    if (gc.mergeSource) {
      ++mergingSteps;
      // Destroyed directly, as a program destroys what it no longer holds.
      const int field = int(rng_() % watches.size());
      if (watches[size_t(field)] && Alive(watches[size_t(field)])) {
        VXObjectBase* young = Target(old, field);
        Unlink(old, field);
        GC_RemoveRootObject(watches[size_t(field)]);
        watches[size_t(field)] = nullptr;
        GC_ForgetObject(young);
        GC_FreeObject(young, false);
      }
      if (step % 3 == 0) store();
    }
    GC_Collect(-1);
  }
  EXPECT_GT(mergingSteps, 100);
  EXPECT_EQ(gc.mergeSource, nullptr);
  GC_SetStepBudget(100);
  for (int generation : {1, 2, 0, 1}) {
    GC_Collect(generation);
    for (size_t field = 0; field < watches.size(); ++field) {
      if (!watches[field]) continue;
      ASSERT_TRUE(Alive(watches[field])) << field << " after a collection of " << generation;
      EXPECT_NE(Target(old, int(field)), nullptr) << field;
    }
  }
}

// The root container's members are marked a few per step; meanwhile members are added
// (some with growth of the set), removed and destroyed. Every member at the end of the
// mark survives; removed ones go with the next whole collection.
TEST_F(SlicedWalk, MembersAreMarkedOverManyStepsWhileTheSetChanges) {
  std::vector<VXObjectBase*> members;
  for (int i = 0; i < 2000; ++i) {
    members.push_back(NewStruct());
    GC_AddRootObject(members.back());
  }
  GC_CollectAll();
  std::vector<CWeakRef*> dropped;
  GCState& gc = GC_State();
  TinySteps();
  gc.nextGeneration = 3;
  int walkingSteps = 0;
  for (int step = 0; GC_InProgress() || step == 0; ++step) {
    if (gc.walks[GC_WALK_MEMBERS].set) {
      ++walkingSteps;
      for (int k = 0; k < 3; ++k) {
        members.push_back(NewStruct());
        GC_AddRootObject(members.back());
      }
      const size_t i = rng_() % members.size();
      VXObjectBase* gone = members[i];
      members.erase(members.begin() + long(i));
      GC_RemoveRootObject(gone);
      if (step % 2) {
        dropped.push_back(Watch(gone));
      } else {
        GC_ForgetObject(gone);
        GC_FreeObject(gone, false);
      }
    }
    GC_Collect(-1);
  }
  EXPECT_GT(walkingSteps, 100);
  GC_SetStepBudget(100);
  std::vector<CWeakRef*> kept;
  for (VXObjectBase* m : members) {
    EXPECT_TRUE(container->HasMember(m));
    kept.push_back(Watch(m));
  }
  GC_CollectAll();
  for (CWeakRef* w : kept) EXPECT_TRUE(Alive(w));
  for (CWeakRef* w : dropped) EXPECT_FALSE(Alive(w));
}

// Object kind 7 is shared by the root container and the proxies of data structures: a
// proxy reached by the mark is marked as the plain object it is.
TEST_F(SlicedWalk, OtherObjectsOfTheContainerKindAreMarkedAsPlainObjects) {
  VXObjectBase* proxy = VXObject_Allocate(0, KIND_UNSET, OBJECT_KIND_CONTAINER, false);
  VXObjectBase* held = NewStruct();
  Link(proxy, 0, held);
  GC_AddRootObject(proxy);
  CWeakRef* w = Watch(held);
  TinySteps();
  GC_State().nextGeneration = 0;
  do {
    GC_Collect(-1);
  } while (GC_InProgress());
  GC_SetStepBudget(100);
  EXPECT_TRUE(Alive(w));
  EXPECT_EQ(Target(proxy, 0), held);
  GC_RemoveRootObject(proxy);
  // A proxy belongs to its data structure, which deletes it: the collector only empties it.
  delete proxy;
}

// Dropping most members shrinks the member set by a copy made a slice per step, while
// members come and go; the set ends small and holds exactly the members.
TEST_F(SlicedWalk, MemberSetShrinksOverManyStepsWhileTheSetChanges) {
  std::vector<VXObjectBase*> members;
  for (int i = 0; i < 4000; ++i) {
    members.push_back(NewStruct());
    GC_AddRootObject(members.back());
  }
  const int32_t large = container->members->capacity;
  while (members.size() > 100) {
    GC_RemoveRootObject(members.back());
    members.pop_back();
  }
  GCState& gc = GC_State();
  ASSERT_TRUE(gc.shrinkMembers);
  TinySteps();
  GC_Collect(-1);
  ASSERT_EQ(gc.walks[GC_WALK_SHRINK].set, container->members);
  int shrinkingSteps = 0;
  while (gc.walks[GC_WALK_SHRINK].set) {
    ++shrinkingSteps;
    members.push_back(NewStruct());
    GC_AddRootObject(members.back());
    const size_t i = rng_() % members.size();
    GC_RemoveRootObject(members[i]);
    members.erase(members.begin() + long(i));
    GC_Collect(-1);
  }
  EXPECT_GT(shrinkingSteps, 100);
  EXPECT_LT(container->members->capacity, large / 4);
  // The global's weak references and the container's own entries aside, the set is
  // exactly the members.
  EXPECT_EQ(container->MemberCount(), int32_t(members.size()));
  for (VXObjectBase* m : members) EXPECT_TRUE(container->HasMember(m));
  GC_SetStepBudget(100);
  while (GC_InProgress()) GC_Collect(-1);
  std::vector<CWeakRef*> kept;
  for (VXObjectBase* m : members) kept.push_back(Watch(m));
  GC_CollectAll();
  for (CWeakRef* w : kept) EXPECT_TRUE(Alive(w));
}

// Without the collector's thread, a batch handed over is freed by the main thread a
// slice per step; the next sweep waits for it, and nothing live is touched.
class BatchWithoutThread : public World {
 protected:
  void SetUp() override { Build(true, false); }
};

TEST_F(BatchWithoutThread, IsFreedAFewObjectsPerStep) {
  ASSERT_FALSE(GC_ThreadRunning());
  RValue text("shared by the garbage");
  VXObjectBase* keep = NewStruct();
  GC_AddRootObject(keep);
  GCState& gc = GC_State();
  gc.entrySlice = 1;
  for (int i = 0; i < 3000; ++i) NewStruct()->AddValue("text", text, 0);
  GC_Collect(0);
  ASSERT_LT(gc.doneCount.load(), gc.requestCount.load());
  GC_SetStepBudget(-1000000);
  int steps = 0;
  for (; gc.doneCount.load() < gc.requestCount.load(); ++steps) {
    Link(keep, steps % 4, NewStruct());
    GC_Collect(-1);
  }
  EXPECT_GT(steps, 100);
  gc.entrySlice = GCState().entrySlice;
  GC_SetStepBudget(100);
  GC_CollectAll();
  EXPECT_EQ(text.str->refCount, 1);
  for (int f = 0; f < 4; ++f) EXPECT_NE(Target(keep, f), nullptr);
}

}  // namespace
