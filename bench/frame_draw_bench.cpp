// A whole room frame through DrawRoom: the sprites benchmark's 10 000 rotated 32 x 32
// sprites (same positions, angles and seed) as instances on one layer of a 1280 x 720
// room drawn through the default camera into the application surface, which is then
// copied to the window and presented with swap interval 0 on a hidden window of the
// offscreen driver. Reports milliseconds per frame (mean over 200 frames after 20
// warm-up frames).
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "assets/object.h"
#include "assets/room.h"
#include "assets/room_table.h"
#include "assets/sprite_table.h"
#include "bench_window.h"
#include "core/runtime_flags.h"
#include "gfx/d3d_globals.h"
#include "gfx/frame.h"
#include "gfx/render_state.h"
#include "gl_reference.h"
#include "room/camera.h"
#include "room/frame_draw.h"
#include "room/layer_instances.h"
#include "room/layers.h"
#include "run/instance_lists.h"
#include "run/runner_state.h"
#include "sprite/sprite.h"
#include "sprite/sprite_module.h"
#include "vm/instance.h"

namespace {

using kvbench::kHeight;
using kvbench::kWidth;

struct RoomRig {
  std::unique_ptr<PlatformWindow> window;
  int32_t sprite = -1;
  CObject object;
  CRoom room;
  std::vector<std::unique_ptr<CInstance>> instances;
  bool ok = false;

  RoomRig() {
    if (!kvbench::OpenBenchWindow("frame draw bench", &window)) return;
    Sprite_RegisterModule();
    const std::vector<uint32_t> pixels = kvbench::GradientPixels32();
    sprite = Sprite_New();
    if (!Sprite_Data(sprite)->LoadFromPixels(reinterpret_cast<const uint8_t*>(pixels.data()), 32,
                                             32, 1, false, false, false, 16, 16, true))
      return;
    g_NewerRuntime = true;
    g_LayersInUse = true;
    RoomLayers_InitPools();
    g_CameraManager.Clear();
    GR_CreateDefaultCamera();
    room.width = kWidth;
    room.height = kHeight;
    room.colour = 0x202020;
    g_RunRoom = &room;
    // No cursor sprite, as the runner's start-up leaves it (the zeroed globals would draw
    // sprite 0 at the mouse over the screen target every frame).
    g_RunnerGlobals.cursorSprite = -1;
    g_RunnerGlobals.applicationSurface = kApplicationSurfaceNone;
    g_RunnerGlobals.applicationSurfaceWidth = kWidth;
    g_RunnerGlobals.applicationSurfaceHeight = kHeight;
    CLayer* layer = RoomLayers_CreateLayer(&room, 0, "Instances");
    std::mt19937 random(12345);
    std::uniform_real_distribution<float> x(0, kWidth), y(0, kHeight), angle(0, 360);
    for (int i = 0; i < 10000; ++i) {
      auto inst = std::make_unique<CInstance>(x(random), y(random), 100001 + i, 0, false);
      inst->image_angle = angle(random);
      inst->object = &object;
      inst->sprite_index = sprite;
      inst->instanceFlags |= kInstanceFlagVisible;
      RoomLayers_AddInstanceToLayer(&room, layer, inst.get());
      instances.push_back(std::move(inst));
    }
    ok = true;
  }
};

// Kept for the whole run: the room's layers refer to the instances to the end.
RoomRig& Rig() {
  static RoomRig* rig = new RoomRig;
  return *rig;
}

void DrawFrame() {
  GR_D3D_StartFrame();
  GR_SetTextureInterpolation(false);
  DrawRoom();
  GR_D3D_EndFrame(true);
}

void BM_DrawRoomInstances(benchmark::State& state) {
  RoomRig& rig = Rig();
  if (!rig.ok) {
    state.SkipWithError("no offscreen device");
    return;
  }
  kvbench::MeasureFrames(state, 20, DrawFrame);
  kvbench::ReportRatioToGlReference(state);
}
BENCHMARK(BM_DrawRoomInstances)->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace
