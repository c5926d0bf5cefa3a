// One frame step over 10^3, 10^4 and 10^5 instances that have step events and move, with and
// without depth changes pending (a hundred instances re-sorted each frame).
//
// Depth changes leave the list in an order that no longer follows the instances' places
// in memory, and every pass of the frame then walks memory at random. The third argument
// starts from such a shuffled list in both arms, so that the difference between the
// plain and the changing frame is what the re-sorting itself costs.
//
// Each case runs in several repetitions and is reported by its median, so that the
// ratios between sizes read from one run hold under a varying machine load.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "assets/event.h"
#include "assets/event_lists.h"
#include "assets/object.h"
#include "assets/room.h"
#include "assets/room_table.h"
#include "core/rvalue.h"
#include "platform/clock/frame_clock.h"
#include "run/frame_hooks.h"
#include "run/frame_step.h"
#include "run/instance_lists.h"
#include "vm/code_object.h"
#include "vm/gc.h"
#include "vm/instance.h"

namespace {

RValue& StepHandler(CInstance* self, CInstance*, RValue& result, int, RValue**) {
  self->image_angle += 1;
  return result;
}

struct World {
  CRoom room;
  World(int count) {
    GC_SetEnabled(false);
    FrameClock_UseFake(0);
    g_CompiledFunctionForCode = [](int32_t, const char** name, TCompiledRoutine* f,
                                   const void** entry) {
      *name = "bench_step";
      *f = StepHandler;
      *entry = nullptr;
      return true;
    };
    Instance_RegisterHooks();
    Object_Init();
    auto* o = new CObject;
    o->name = "obj_mover";
    o->index = 0;
    g_ObjectHash->Insert(0, o);
    g_ObjectNextIndex = 1;
    o->Events().Insert(Object_EventKey(3, 0), new CEvent(new CCode(0, 0), 0));
    ObjectLists_Build();
    g_RunRoom = &room;
    for (int i = 0; i < count; ++i) {
      CInstance* inst = room.CreateInstance(float(i % 640), float(i / 640), i % 50, 0);
      inst->hspeed = 1;
      inst->vspeed = 0.5f;
    }
  }
  // Takes every instance out and puts them back in a random order, each at its depth.
  void Shuffle() {
    std::vector<CInstance*> all;
    for (CInstance* i = room.active.first; i; i = i->roomNext) all.push_back(i);
    std::mt19937 random(12345);
    std::shuffle(all.begin(), all.end(), random);
    for (CInstance* i : all) InstanceList_Remove(&room.active, i);
    for (CInstance* i : all) InstanceList_InsertByDepth(&room.active, i);
  }
  ~World() {
    g_RunRoom = nullptr;
    room.FreeActiveInstances();
    Object_Free();
    ObjectLists_Free();
    FrameClock_UseSystem();
  }
};

void BM_FrameStep(benchmark::State& state) {
  World world(int(state.range(0)));
  const bool depthChanges = state.range(1) != 0;
  if (state.range(2) != 0) world.Shuffle();
  int turn = 0;
  for (auto _ : state) {
    if (depthChanges) {
      int k = 0;
      for (CInstance* i = world.room.active.first; i && k < 100; i = i->roomNext, ++k) {
        i->depth = float((turn * 7 + k * 13) % 50);
        Instance_AddToPendingList(kPendingDepthChanged, i);
      }
      ++turn;
    }
    Run_FrameStep();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FrameStep)
    ->Args({1000, 0, 0})
    ->Args({1000, 1, 0})
    ->Args({10000, 0, 0})
    ->Args({10000, 1, 0})
    ->Args({100000, 0, 0})
    ->Args({100000, 1, 0})
    ->Args({10000, 0, 1})
    ->Args({10000, 1, 1})
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
