// The per-frame update of 100 playing instances of a 20-track sequence whose tracks take
// their positions from curves: microseconds per frame.
#include <benchmark/benchmark.h>

#include "assets/room.h"
#include "room/layers.h"
#include "sequence/anim_curve.h"
#include "sequence/sequence_manager.h"
#include "sequence/sequence_playback.h"
#include "sequence/sequence_track.h"
#include "sequence_bench_build.h"

namespace {

// Places each playing instance on a layer element of one room, with the element holding the ids of
// both sequence and instance, and times only the update that goes through that room. The inner
// block ends the room's life before the pools and the sequence managers are freed.
void BM_SequenceUpdateInstances(benchmark::State& state) {
  RoomLayers_InitPools();
  {
    CRoom room;
    CLayer* layer = RoomLayers_CreateLayer(&room, 0, "bench");
    CSequence* s = SequenceBench_Build(20, 100.0f);
    for (int64_t i = 0; i < state.range(0); ++i) {
      CSequenceInstance* si = g_SequenceManager.NewInstance();
      si->sequenceId = s->id;
      // Spreads the heads over the 60 frames, so instances read different parts of the curve;
      // instance 60 starts at 0 again.
      si->headPosition = float(i % 60);
      CLayerSequenceElement* e = RoomLayers_NewSequenceElement();
      RoomLayers_AddElement(&room, layer, e, false);
      e->sequence = s->id;
      e->sequenceInstance = si->id;
      room.AddSequenceElementId(e->id);
    }
    for (auto _ : state) Sequence_UpdateInstances(&room, 60.0);
    state.SetItemsProcessed(state.iterations() * state.range(0));
    RoomLayers_DestroyAllLayers(&room);
  }
  RoomLayers_FreePools();
  SequenceManagers_FreeAll();
}

}  // namespace

BENCHMARK(BM_SequenceUpdateInstances)->Arg(100)->Unit(benchmark::kMicrosecond);
