// The collector over a heap of 10^5 and 10^6 small live structs: frames that allocate
// short-lived structs and end with one collection step (throughput), the longest single
// step while whole-heap collections run incrementally, and the statistics of the heap.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <vector>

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

enum Layout : int64_t {
  kFlat = 0,     // one rooted array of every struct
  kChunked = 1,  // a rooted array of arrays of 1,000 structs
  kMixed = 2,    // a rooted array of structs, each holding an array of 9 structs
  // An old array (generation 3) of young structs: every struct is in a remembered set,
  // which each whole-heap collection moves up a generation.
  kRemembered = 3,
  // Every struct a member of the root container.
  kMembers = 4,
};

// Stores an object in an array cell with the barrier a script store would take.
void Store(RefDynamicArrayOfRValue* array, int64_t i, VXObjectBase* object) {
  RValue* cell = &array->items[i];
  cell->obj = object;
  cell->kind = KIND_OBJECT;
  GC_WriteBarrier(array, object);
}

RefDynamicArrayOfRValue* NewArray(int64_t length) {
  RefDynamicArrayOfRValue* array = Array_Create();
  GC_PushRoot(array);
  Array_Resize(array, int32_t(length));
  return array;
}

// A world whose live heap is `live` structs held by one rooted array.
class Heap {
 public:
  explicit Heap(int64_t live, Layout layout = kFlat) {
    // The collector reads the clock against its step budget: the fine clock, as the
    // runner sets it up at start.
    Timing_Init();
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
    if (layout == kFlat) {
      holder_ = NewArray(live);
      for (int64_t i = 0; i < live; ++i) Store(holder_, i, NewStruct(double(i)));
      GC_PopRoots(1);
    } else if (layout == kChunked) {
      const int64_t chunks = (live + 999) / 1000;
      holder_ = NewArray(chunks);
      for (int64_t c = 0; c < chunks; ++c) {
        const int64_t n = std::min<int64_t>(1000, live - c * 1000);
        RefDynamicArrayOfRValue* chunk = NewArray(n);
        for (int64_t i = 0; i < n; ++i) Store(chunk, i, NewStruct(double(i)));
        holder_->items[c].arr = chunk;  // takes the new array's one reference
        holder_->items[c].kind = KIND_ARRAY;
        GC_WriteBarrier(holder_, chunk);
        GC_PopRoots(1);
      }
      GC_PopRoots(1);
    } else if (layout == kRemembered) {
      GC_SetCurrentGeneration(3);
      holder_ = NewArray(live);
      GC_SetCurrentGeneration(0);
      for (int64_t i = 0; i < live; ++i) Store(holder_, i, NewStruct(double(i)));
      GC_PopRoots(1);
    } else if (layout == kMembers) {
      holder_ = NewArray(0);
      GC_PopRoots(1);
      for (int64_t i = 0; i < live; ++i) GC_AddRootObject(NewStruct(double(i)));
    } else {
      const int64_t owners = (live + 9) / 10;
      holder_ = NewArray(owners);
      for (int64_t o = 0; o < owners; ++o) {
        VXObjectBase* owner = NewStruct(double(o));
        Store(holder_, o, owner);
        RefDynamicArrayOfRValue* inner = NewArray(9);
        for (int64_t i = 0; i < 9; ++i) Store(inner, i, NewStruct(double(i)));
        RValue value;
        value.kind = KIND_ARRAY;
        value.arr = inner;
        owner->AddValue("items", value, 0);
        RValue_Free(&value);
        GC_PopRoots(1);
      }
      GC_PopRoots(1);
    }
    GC_AddRootObject(holder_);
    GC_CollectAll();
    // Building the heap is the set-up, not a frame's growth, and the cases run one after
    // another in one process: the smoothed growth starts as in a fresh process, where the
    // collection above is the first step, rather than from the jump from the last case's
    // heap to this one (which held every step to twice its budget for hundreds of steps).
    GC_State().growthAverage = 0.0f;
    GC_State().lastObjectCount = -1;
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

// The figures gc_get_stats reports, over the whole heap: counts the collector keeps, so
// the time does not grow with the heap.
void BM_GcGetStats(benchmark::State& state) {
  Heap heap(state.range(0));
  for (auto _ : state) {
    GCStats stats;
    GC_GetStats(&stats);
    benchmark::DoNotOptimize(stats.objectsInGeneration[0]);
  }
}
BENCHMARK(BM_GcGetStats)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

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

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

// The longest single step and the sum of the steps of one whole-heap collection, run a
// step per frame within the default budget while each frame allocates 100 structs.
// The peer is a spin of one step budget with nothing of the collector in it: its longest
// is what a step of bounded work takes on this machine meanwhile, and ratio_to_spin sets
// the longest step beside it (goal: longest step at most 0.25 ms, p99 likewise).
// The step times are the main thread's CPU time (a loaded machine's preemption stays
// out of them); the longest wall-clock step is reported beside.
void BM_GC_LongestStep(benchmark::State& state, Layout layout) {
  Heap heap(state.range(0), layout);
  double longest = 0, longestWall = 0, sum = 0;
  // On a loaded machine a step is sometimes preempted or its processor stolen: the
  // longest step of the run whose longest step was shortest shows what every run pays.
  double quietest = 1e30;
  int64_t steps = 0;
  std::vector<double> all;
  // What the longest step began with: the phase of the collection in progress, or -1
  // for the step that starts a collection.
  int32_t longestPhase = -1;
  for (auto _ : state) {
    GC_State().nextGeneration = 3;
    double longestOfRun = 0;
    do {
      for (int i = 0; i < 100; ++i) benchmark::DoNotOptimize(NewStruct(i));
      const auto wall = std::chrono::steady_clock::now();
      const int32_t phase = GC_InProgress() ? int32_t(GC_State().phase) : -1;
      const double cpu = ThreadCpuMs();
      GC_Collect(-1);
      const double ms = ThreadCpuMs() - cpu;
      if (ms > longest) longestPhase = phase;
      longestWall = std::max(longestWall, std::chrono::duration<double, std::milli>(
                                              std::chrono::steady_clock::now() - wall)
                                              .count());
      longest = std::max(longest, ms);
      longestOfRun = std::max(longestOfRun, ms);
      all.push_back(ms);
      sum += ms;
      ++steps;
    } while (GC_InProgress());
    quietest = std::min(quietest, longestOfRun);
  }
  // As many spins of one step budget each, with nothing of the collector in them: the
  // longest shows what the machine itself adds to a step of bounded work meanwhile.
  double noise = 0;
  for (int64_t i = 0; i < steps / int64_t(state.iterations()); ++i) {
    const double cpu = ThreadCpuMs();
    const int64_t until = Timing_Time() + GC_GetStepBudget();
    while (Timing_Time() < until) {
    }
    noise = std::max(noise, ThreadCpuMs() - cpu);
  }
  const double runs = double(state.iterations());
  state.counters["noise_longest_ms"] = noise;
  std::sort(all.begin(), all.end());
  state.counters["p99_ms"] = all.empty() ? 0 : all[size_t(double(all.size() - 1) * 0.99)];
  state.counters["ratio_to_spin"] = noise > 0 ? longest / noise : 0;
  state.counters["longest_ms"] = longest;
  state.counters["longest_phase"] = double(longestPhase);
  state.counters["longest_wall_ms"] = longestWall;
  state.counters["longest_quietest_ms"] = quietest;
  state.counters["sum_ms"] = sum / runs;
  state.counters["steps"] = double(steps) / runs;
}
BENCHMARK_CAPTURE(BM_GC_LongestStep, flat, kFlat)
    ->Arg(100000)
    ->Arg(1000000)
    ->Arg(10000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_GC_LongestStep, chunked, kChunked)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_GC_LongestStep, mixed, kMixed)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_GC_LongestStep, remembered, kRemembered)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_GC_LongestStep, members, kMembers)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
