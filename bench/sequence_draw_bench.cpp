// 500 sequence elements of one 60-frame sequence of 4 graphic tracks (each moved by a
// curve-driven position track, a 32 x 32 sprite each), played, evaluated and drawn every
// frame: elements at fixed random places and heads, alpha blending on. Each frame is
// started, updated, drawn, ended and presented with swap interval 0 on a hidden 1280 x 720
// window of the offscreen driver. Reports milliseconds per frame (mean over 200 frames
// after 20 warm-up frames).
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "assets/room.h"
#include "assets/sprite_table.h"
#include "bench_window.h"
#include "gfx/frame.h"
#include "gfx/render_state.h"
#include "room/layers.h"
#include "sequence/anim_curve.h"
#include "sequence/sequence_draw.h"
#include "sequence/sequence_manager.h"
#include "sequence/sequence_playback.h"
#include "sequence/sequence_track.h"
#include "sequence_bench_build.h"
#include "sprite/sprite.h"
#include "sprite/sprite_module.h"

namespace {

constexpr int kSequenceDrawTracks = 4;

struct SequenceDrawRig {
  std::unique_ptr<PlatformWindow> window;
  int32_t sprite = -1;
  bool ok = false;

  SequenceDrawRig() {
    if (!kvbench::OpenBenchWindow("sequence draw bench", &window)) return;
    Sprite_RegisterModule();
    const std::vector<uint32_t> pixels = kvbench::GradientPixels32();
    sprite = Sprite_New();
    ok = Sprite_Data(sprite)->LoadFromPixels(reinterpret_cast<const uint8_t*>(pixels.data()), 32,
                                             32, 1, false, false, false, 16, 16, true);
  }
};

SequenceDrawRig& SequenceDrawBench_Rig() {
  static SequenceDrawRig rig;
  return rig;
}

void BM_SequenceDraw(benchmark::State& state) {
  SequenceDrawRig& rig = SequenceDrawBench_Rig();
  if (!rig.ok) {
    state.SkipWithError("no offscreen device");
    return;
  }
  RoomLayers_InitPools();
  {
    CRoom room;
    CLayer* layer = RoomLayers_CreateLayer(&room, 0, "bench");
    CSequence* s = SequenceBench_Build(kSequenceDrawTracks, 40.0f, rig.sprite);
    std::mt19937 random(12345);
    std::uniform_real_distribution<float> x(0, kvbench::kWidth), y(0, kvbench::kHeight),
        angle(0, 360), head(0, 60);
    std::vector<int32_t> elements;
    for (int64_t i = 0; i < state.range(0); ++i) {
      CSequenceInstance* si = g_SequenceManager.NewInstance();
      si->sequenceId = s->id;
      si->headPosition = si->lastHeadPosition = head(random);
      CLayerSequenceElement* e = RoomLayers_NewSequenceElement();
      RoomLayers_AddElement(&room, layer, e, false);
      e->sequence = s->id;
      e->sequenceInstance = si->id;
      e->x = x(random);
      e->y = y(random);
      e->angle = angle(random);
      si->elementID = e->id;
      room.AddSequenceElementId(e->id);
      elements.push_back(e->id);
    }
    const int32_t area[4] = {0, 0, kvbench::kWidth, kvbench::kHeight};
    kvbench::MeasureFrames(state, 20, [&] {
      GR_D3D_StartFrame();
      g_States.SetRenderState(kRS_AlphaBlendEnable, 1);
      g_VisibleRect = {0, 0, kvbench::kWidth, kvbench::kHeight};
      g_CullBounds = {0, 0, kvbench::kWidth, kvbench::kHeight};
      g_CullBoundsDirty = false;
      Sequence_UpdateInstances(&room, 60.0);
      for (int32_t id : elements)
        DrawLayer_Sequence(area, layer, RoomLayers_GetElementByID(&room, id, nullptr));
      GR_D3D_EndFrame(true);
    });
    state.SetItemsProcessed(state.iterations() * state.range(0));
    RoomLayers_DestroyAllLayers(&room);
  }
  RoomLayers_FreePools();
  SequenceManagers_FreeAll();
}
BENCHMARK(BM_SequenceDraw)->Arg(500)->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace
