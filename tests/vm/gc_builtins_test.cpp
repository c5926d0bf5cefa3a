// The gc_* built-ins, and the weak-reference built-ins while a collection is under way,
// through the built-in registry.
#include <string>

#include "core/accessor.h"
#include "core/func_math.h"
#include "gc_fixture.h"
#include "vm/function_registry.h"
#include "vm/gc_internal.h"

namespace {

using gctest::World;

class CollectorBuiltins : public World {
 protected:
  void SetUp() override {
    World::SetUp();
    if (!Code_Function_Find("gc_get_stats", &index_)) InitGCFunctions();
    if (!Code_Function_Find("weak_ref_alive", &index_)) Function_Math_Init();
  }
  RValue Call(const char* name, std::initializer_list<RValue> args = {}) {
    int index = -1;
    EXPECT_TRUE(Code_Function_Find(name, &index)) << name;
    BuiltinFunctionRecord* record = nullptr;
    TBuiltinRoutine routine = nullptr;
    int argc = 0;
    EXPECT_TRUE(Code_Function_GetInfo(index, &record, &routine, &argc));
    std::vector<RValue> argv(args);
    RValue result;
    routine(result, nullptr, nullptr, int(argv.size()), argv.data());
    return result;
  }
  static RValue ObjectValue(VXObjectBase* object) {
    RValue v;
    v.obj = object;
    v.kind = KIND_OBJECT;
    return v;
  }
  static RValue RootedArray(std::initializer_list<RValue> items) {
    RefDynamicArrayOfRValue* array = NewArray(int(items.size()));
    int i = 0;
    for (const RValue& item : items) RValue_CopyInto(&array->items[i++], &item);
    GC_AddRootObject(array);
    RValue v;
    v.arr = array;
    v.kind = KIND_ARRAY;
    return v;
  }
  static double Member(const RValue& s, const char* name) {
    RValue* cell = s.obj->FindValueByName(name);
    return cell ? cell->val : -1;
  }
  int index_ = -1;
};

TEST_F(CollectorBuiltins, EnableAndTargetFrameTime) {
  EXPECT_EQ(Call("gc_is_enabled").val, 1.0);
  Call("gc_enable", {RValue(0.0)});
  EXPECT_EQ(Call("gc_is_enabled").Kind(), KIND_BOOL);
  EXPECT_EQ(Call("gc_is_enabled").val, 0.0);
  EXPECT_FALSE(GC_IsAutomatic());
  Call("gc_enable", {RValue(1.0)});
  EXPECT_TRUE(GC_IsAutomatic());

  Call("gc_target_frame_time", {RValue(250.0)});
  RValue budget = Call("gc_get_target_frame_time");
  EXPECT_EQ(budget.Kind(), KIND_INT64);
  EXPECT_EQ(budget.v64, 250);
  GC_SetStepBudget(100);
}

TEST_F(CollectorBuiltins, CollectThenStatsReportGenerationThree) {
  // Objects earlier tests of this process left unreachable would be counted with this
  // test's own.
  GC_CollectAll();
  GC_SetCurrentGeneration(0);
  for (int i = 0; i < 30; ++i) {
    VXObjectBase* o = NewStruct();
    if (i % 3 == 0) GC_AddRootObject(o);
  }
  Call("gc_collect");
  GC_SetStepBudget(-1000000);
  GC_Collect(-1);  // the next frame's step
  GC_SetStepBudget(100);
  RValue stats = Call("gc_get_stats");
  ASSERT_EQ(stats.Kind(), KIND_OBJECT);
  EXPECT_EQ(Member(stats, "generation_collected"), 3);
  EXPECT_EQ(Member(stats, "objects_collected"), 20);
  EXPECT_GT(Member(stats, "objects_touched"), 10);
  EXPECT_EQ(Member(stats, "num_generations"), 5);
  EXPECT_GE(Member(stats, "gc_frame"), 1);
  RValue* counts = stats.obj->FindValueByName("num_objects_in_generation");
  ASSERT_NE(counts, nullptr);
  ASSERT_EQ(counts->Kind(), KIND_ARRAY);
  ASSERT_EQ(counts->arr->length, 5);
  double total = 0;
  for (int g = 0; g < 5; ++g) total += counts->arr->items[g].val;
  EXPECT_GT(total, 10);

  GC_Collect(-1);  // a step that completes nothing new zeroes the per-collection figures
  GC_SetAutomatic(false);
  GC_Collect(-1);
  stats = Call("gc_get_stats");
  EXPECT_EQ(Member(stats, "objects_touched"), 0);
  GC_SetAutomatic(true);
}

// The counts by generation are kept as objects come, go and move up; after every step of
// allocations, frees and collections of each generation they equal a walk of the table.
TEST_F(CollectorBuiltins, GenerationCountsEqualAWalkOfTheTable) {
  auto expectWalk = [&](const char* when) {
    SCOPED_TRACE(when);
    int32_t walked[GC_GENERATION_COUNT];
    GC_CountGenerationsByWalk(walked);
    RValue stats = Call("gc_get_stats");
    ASSERT_EQ(stats.Kind(), KIND_OBJECT);
    RValue* counts = stats.obj->FindValueByName("num_objects_in_generation");
    ASSERT_NE(counts, nullptr);
    ASSERT_EQ(counts->Kind(), KIND_ARRAY);
    ASSERT_EQ(counts->arr->length, GC_GENERATION_COUNT);
    for (int g = 0; g < GC_GENERATION_COUNT; ++g)
      EXPECT_EQ(counts->arr->items[g].val, walked[g]) << "generation " << g;
  };
  auto collect = [](int32_t generation) {
    GC_SetStepBudget(-1000000);
    GC_Collect(generation);
    GC_Collect(-1);
    GC_SetStepBudget(100);
  };
  expectWalk("at the start");
  std::vector<VXObjectBase*> kept = RootedChain(40, 2);
  for (int i = 0; i < 25; ++i) NewStruct();
  expectWalk("after allocations");
  for (int round = 0; round < 4; ++round) {
    collect(0);
    expectWalk("after a young collection");
  }
  // Objects destroyed directly leave the table and their generation's count.
  for (int i = 0; i < 10; ++i) delete NewStruct();
  Unlink(kept[19], 0);
  expectWalk("after direct frees");
  collect(1);
  expectWalk("after a collection of two generations");
  GC_SetCurrentGeneration(2);
  for (int i = 0; i < 15; ++i) GC_AddRootObject(NewStruct());
  GC_SetCurrentGeneration(0);
  expectWalk("after allocations into an older generation");
  Call("gc_collect");
  collect(-1);
  expectWalk("after a full collection");
  collect(4);
  expectWalk("after a collection of every generation");
}

// A sweep that runs out of its step's budget stops part-way: what it has yet to reach but
// did not mark is freed in a later step, and its weak references still point at it
// meanwhile. Every reading of such a reference must call the object gone, as "ref" does:
// a script that is told the target lives and then reads "ref" gets a null pointer, and
// the members it reads of that are undefined.
TEST_F(CollectorBuiltins, ObjectsAwaitingTheSweepAreGoneToEveryWeakReading) {
  for (int i = 0; i < 200; ++i) NewStruct();  // garbage in the slots the sweep takes first
  VXObjectBase* condemned = NewStruct();
  VXObjectBase* kept = NewStruct();
  GC_AddRootObject(kept);
  const RValue weakCondemned = Call("weak_ref_create", {ObjectValue(condemned)});
  const RValue weakKept = Call("weak_ref_create", {ObjectValue(kept)});
  GC_AddRootObject(weakCondemned.obj);
  GC_AddRootObject(weakKept.obj);
  // Arrays of the weak references, kept by a root while the collection runs.
  const RValue justCondemned = RootedArray({weakCondemned});
  const RValue both = RootedArray({weakCondemned, weakKept});
  const auto ref = [](const RValue& weak) {
    RValue r;
    RValue_GetThroughProperty(&r, weak.obj->FindValueByName("ref"), nullptr, ARRAY_INDEX_NONE);
    return r;
  };

  GCState& gc = GC_State();
  gc.slotSlice = 2;
  gc.nextGeneration = 0;
  GC_SetStepBudget(-1000000);  // every step ends after its first slice
  GC_Collect(-1);
  while (GC_InProgress() && gc.phase != GC_PHASE_SWEEP) GC_Collect(-1);
  ASSERT_EQ(gc.phase, GC_PHASE_SWEEP);
  GC_Collect(-1);
  ASSERT_TRUE(GC_InProgress());
  ASSERT_EQ(static_cast<CWeakRef*>(weakCondemned.obj)->target, condemned) << "not yet freed";
  ASSERT_TRUE(GC_IsCondemned(condemned));
  ASSERT_FALSE(GC_IsCondemned(kept));

  EXPECT_EQ(ref(weakCondemned).Kind(), KIND_PTR);
  EXPECT_EQ(Call("weak_ref_alive", {weakCondemned}).val, 0.0);
  EXPECT_EQ(Call("weak_ref_any_alive", {justCondemned}).val, 0.0);
  const RValue keptRef = ref(weakKept);
  ASSERT_EQ(keptRef.Kind(), KIND_OBJECT);
  EXPECT_EQ(keptRef.obj, kept);
  EXPECT_EQ(Call("weak_ref_alive", {weakKept}).val, 1.0);
  EXPECT_EQ(Call("weak_ref_any_alive", {both}).val, 1.0);

  while (GC_InProgress()) GC_Collect(-1);
  gc.slotSlice = GCState().slotSlice;
  GC_SetStepBudget(100);
  EXPECT_EQ(static_cast<CWeakRef*>(weakCondemned.obj)->target, nullptr);
  EXPECT_EQ(Call("weak_ref_alive", {weakCondemned}).val, 0.0);
  EXPECT_EQ(Call("weak_ref_alive", {weakKept}).val, 1.0);
}

}  // namespace
