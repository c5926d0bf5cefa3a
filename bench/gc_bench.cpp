// The collector over a heap of 10^5 and 10^6 small live structs: frames that allocate
// short-lived structs and end with one collection step (throughput), and the longest
// single step while whole-heap collections run incrementally.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>

#include "core/timing.h"
#include "core/value_array.h"
#include "vm/array_object.h"
#include "vm/gc.h"
#include "vm/gc_container.h"
#include "vm/gc_hooks.h"
#include "vm/gc_internal.h"
#include "vm/object_base.h"
#include "vm/vm_hooks.h"

namespace {

VariableId FindOrAdd(const char* name) {
  static std::map<std::string, VariableId> names;
  auto it = names.find(name);
  if (it != names.end()) return it->second;
  VariableId id = 100000 + VariableId(names.size());
  names[name] = id;
  return id;
}

VXObjectBase* NewStruct(double value) {
  VXObjectBase* s = VXObject_Allocate(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
  s->AddNumber("value", value, 0);
  return s;
}

// A world whose live heap is `live` structs held by one rooted array.
class Heap {
 public:
  explicit Heap(int64_t live) {
    VM_Hooks.variableFindOrAdd = FindOrAdd;
    GC_SetEnabled(true);
    GC_SetAutomatic(true);
    GC_SetThreadedWanted(true);
    GC_SetStepBudget(100);
    GC_SetCurrentGeneration(4);
    global_ = VXObject_Allocate(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    GlobalObject = global_;
    RootContainer = new GCObjectContainer();
    global_->AddObject("ObjectContainer", RootContainer, 0);
    GC_AddGlobalRoot(global_);
    GC_StartThread();
    GC_SetCurrentGeneration(0);
    holder_ = Array_Create();
    GC_AddRootObject(holder_);
    Array_Resize(holder_, int32_t(live));
    GC_PushRoot(holder_);
    for (int64_t i = 0; i < live; ++i) {
      RValue* cell = &holder_->items[i];
      cell->obj = NewStruct(double(i));
      cell->kind = KIND_OBJECT;
      GC_WriteBarrier(holder_, cell->obj);
    }
    GC_PopRoots(1);
    GC_CollectAll();
  }
  ~Heap() {
    GC_Shutdown();
    GC_CollectAll();
    GC_Reset();
  }

 private:
  VXObjectBase* global_ = nullptr;
  RefDynamicArrayOfRValue* holder_ = nullptr;
};

// One frame: 1000 structs that die young, then the frame's collection step.
void BM_AllocateAndCollect(benchmark::State& state) {
  Heap heap(state.range(0));
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) benchmark::DoNotOptimize(NewStruct(i));
    GC_Collect(-1);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_AllocateAndCollect)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// Whole-heap (generation 3) collections run a step per frame within the budget; the
// longest step, which includes the sweep, is reported.
void BM_LongestIncrementalStep(benchmark::State& state) {
  Heap heap(state.range(0));
  int64_t longest = 0;
  int64_t steps = 0;
  for (auto _ : state) {
    GC_State().nextGeneration = 3;
    do {
      for (int i = 0; i < 100; ++i) benchmark::DoNotOptimize(NewStruct(i));
      int64_t start = Timing_Time();
      GC_Collect(-1);
      longest = std::max(longest, Timing_Time() - start);
      ++steps;
    } while (GC_InProgress());
  }
  state.counters["longest_step_us"] = double(longest);
  state.counters["steps_per_collection"] = double(steps) / double(state.iterations());
}
BENCHMARK(BM_LongestIncrementalStep)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
