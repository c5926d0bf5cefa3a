// Creating and destroying many instances at cycling depths, the work a room start and a
// room end do, at 10^3, 10^4 and 10^5 instances.
#include <benchmark/benchmark.h>

#include "assets/event.h"
#include "assets/event_lists.h"
#include "assets/object.h"
#include "assets/room.h"
#include "assets/room_table.h"
#include "run/instance_lists.h"
#include "vm/gc.h"
#include "vm/instance.h"

namespace {

struct Objects {
  Objects() {
    GC_SetEnabled(false);
    Instance_RegisterHooks();
    Object_Init();
    // A child with a parent, so that removal touches an ancestor's list too.
    for (int n = 0; n < 2; ++n) {
      auto* o = new CObject;
      o->name = n ? "obj_child" : "obj_parent";
      o->index = n;
      g_ObjectHash->Insert(n, o);
    }
    g_ObjectNextIndex = 2;
    Object_FindByIndex(1)->SetParent(0);
    ObjectLists_Build();
  }
  ~Objects() {
    Object_Free();
    ObjectLists_Free();
  }
};

void CreateAll(CRoom* room, int count) {
  for (int i = 0; i < count; ++i) room->CreateInstance(float(i % 640), float(i / 640), i % 97, 1);
}

// What the scripts' instance_destroy calls leave for the end of the step: every
// instance flagged, one walk of the benchmark's own over the depth order.
void MarkAll(CRoom* room) {
  for (CInstance* i = room->active.first; i; i = i->roomNext) {
    i->instanceFlags |= kInstanceFlagDestroyed;
    ++g_PendingDestroyCount;
  }
}

void DestroyAll(CRoom* room) {
  MarkAll(room);
  room->RemoveDestroyedInstances();
}

// One untimed round first: the timed ones then measure the lists and tables, not the
// first touch of fresh heap pages (which in a one-iteration run at 10^5 would outweigh
// everything else, while the smaller runs reuse warm memory).
void WarmUp(CRoom* room, int count) {
  CreateAll(room, count);
  DestroyAll(room);
}

void BM_CreateInstances(benchmark::State& state) {
  Objects objects;
  CRoom room;
  g_RunRoom = &room;
  const int count = int(state.range(0));
  WarmUp(&room, count);
  for (auto _ : state) {
    CreateAll(&room, count);
    state.PauseTiming();
    DestroyAll(&room);
    state.ResumeTiming();
  }
  g_RunRoom = nullptr;
  state.SetItemsProcessed(state.iterations() * count);
}

// Destroying every instance; with `pending`, instances that all wait in a pending list
// (their depth set in the step), where each leaves the list as it goes.
void DestroyInstances(benchmark::State& state, bool pending) {
  Objects objects;
  CRoom room;
  g_RunRoom = &room;
  const int count = int(state.range(0));
  WarmUp(&room, count);
  for (auto _ : state) {
    state.PauseTiming();
    CreateAll(&room, count);
    if (pending)
      for (CInstance* i = room.active.first; i; i = i->roomNext)
        Instance_AddToPendingList(kPendingDepthChanged, i);
    // The marking stands for the scripts' destroy calls, which the runtime does not
    // choose the order of: untimed like the creation, so that what is timed is the
    // runtime's removal alone, not a walk of the benchmark's own.
    MarkAll(&room);
    state.ResumeTiming();
    room.RemoveDestroyedInstances();
  }
  Instance_ClearPendingList(kPendingDepthChanged);
  g_RunRoom = nullptr;
  state.SetItemsProcessed(state.iterations() * count);
}

void BM_DestroyInstances(benchmark::State& state) {
  DestroyInstances(state, false);
}

void BM_DestroyPendingInstances(benchmark::State& state) {
  DestroyInstances(state, true);
}

// Each size is measured in several repetitions and reported by its median, so that a
// ratio between sizes read from one run is not one noisy sample against another; the
// largest size times a few rounds per repetition (each a whole creation or destruction).
void Sizes(benchmark::internal::Benchmark* b) {
  b->Arg(1000)->Arg(10000)->Repetitions(7)->ReportAggregatesOnly(true);
  b->Unit(benchmark::kMillisecond);
}
void Largest(benchmark::internal::Benchmark* b) {
  b->Arg(100000)->Iterations(3)->Repetitions(7)->ReportAggregatesOnly(true);
  b->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_CreateInstances)->Apply(Sizes);
BENCHMARK(BM_CreateInstances)->Apply(Largest);
BENCHMARK(BM_DestroyInstances)->Apply(Sizes);
BENCHMARK(BM_DestroyInstances)->Apply(Largest);

BENCHMARK(BM_DestroyPendingInstances)->Apply(Sizes);
BENCHMARK(BM_DestroyPendingInstances)->Apply(Largest);

}  // namespace
