// The per-frame update of 100 playing instances of a 20-track sequence whose tracks take
// their positions from curves: microseconds per frame.
#include <benchmark/benchmark.h>

#include "assets/room.h"
#include "room/layers.h"
#include "sequence/anim_curve.h"
#include "sequence/sequence_manager.h"
#include "sequence/sequence_playback.h"
#include "sequence/sequence_track.h"

namespace {

CSequence* SequenceBench_Build(int32_t tracks) {
  CAnimCurve* curve = g_AnimCurveManager.NewCurve();
  for (int c = 0; c < 2; ++c) {
    auto* channel = new CAnimCurveChannel();
    channel->type = kAnimCurveCatmullRom;
    for (float x : {0.0f, 0.3f, 0.7f, 1.0f}) {
      auto* p = new CCurvePoint();
      p->posx = x;
      p->value = x * 100.0f * float(c + 1);
      channel->AddPoint(p);
    }
    curve->AddChannel(channel);
  }
  CSequence* s = g_SequenceManager.NewSequence();
  s->length = 60;
  s->loopmode = 1;
  s->playbackSpeed = 1;
  s->playbackSpeedType = 1;
  for (int32_t i = 0; i < tracks; ++i) {
    CSequenceBaseTrack* g = SequenceTrack_Create(kTrackTypeGraphic);
    auto* position = static_cast<CSequenceRealTrack*>(SequenceTrack_Create(kTrackTypeReal));
    position->subType = 14;
    position->interpolation = 1;
    auto* map = new KeyChannelMap<CRealTrackKey>(1);
    auto* key = new CRealTrackKey();
    key->channel = 0;
    key->curveId = curve->id;
    map->Insert(0, key);
    position->Store()->AddKeyframe(0, 60, false, false, map);
    g->AddSubTrack(position);
    s->AddTrack(g);
  }
  return s;
}

void BM_SequenceUpdateInstances(benchmark::State& state) {
  RoomLayers_InitPools();
  {
    CRoom room;
    CLayer* layer = RoomLayers_CreateLayer(&room, 0, "bench");
    CSequence* s = SequenceBench_Build(20);
    for (int64_t i = 0; i < state.range(0); ++i) {
      CSequenceInstance* si = g_SequenceManager.NewInstance();
      si->sequenceId = s->id;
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
