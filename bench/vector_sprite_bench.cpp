// A vector sprite of 2000 triangles with anti-aliasing edge strips along both long edges
// of its band (2000 edges), drawn 100 times a frame through CSprite::Draw at positions
// uniform over 1280 x 720 and angles uniform in 0-360 (fixed seed), anti-aliasing on.
// Each frame is started, drawn, ended and presented with swap interval 0 on a hidden
// 1280 x 720 window of the offscreen driver. Reports milliseconds per frame (mean over
// 100 frames after 10 warm-up frames).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "assets/sprite_table.h"
#include "bench_window.h"
#include "gamedata/sprite_chunk.h"
#include "gfx/d3d_globals.h"
#include "gfx/frame.h"
#include "gfx/render_state.h"
#include "sprite/graphics_builtins.h"
#include "sprite/sprite.h"
#include "sprite/sprite_module.h"

namespace {

using kvbench::kHeight;
using kvbench::kWidth;
constexpr int kColumns = 1000;  // two triangles per column

// A wavy band 200 pixels long and 20 high: 2 x 1001 points, 2000 triangles.
std::vector<uint8_t> BandRecord() {
  gamedata::VectorSubshapeSpec s;
  s.fillStyle = 0;
  for (int i = 0; i <= kColumns; ++i) {
    const float x = float(i) * 4.0f, wave = 40.0f * std::sin(float(i) * 0.05f);
    s.fillPoints.insert(s.fillPoints.end(), {x, wave, x, 400.0f + wave});
    s.fillEdgeOffsets.insert(s.fillEdgeOffsets.end(), {0, -1, 0, 1});
  }
  for (int i = 0; i < kColumns; ++i) {
    const uint16_t a = uint16_t(2 * i), b = uint16_t(2 * i + 1), c = uint16_t(2 * i + 2),
                   d = uint16_t(2 * i + 3);
    s.fillTriangles.insert(s.fillTriangles.end(), {a, c, b, b, c, d});
    s.fillEdgeStrips.insert(s.fillEdgeStrips.end(), {a, c, b, d});
  }
  gamedata::VectorRecordSpec r;
  r.shapes = {{.groups = {{.fills = {{.type = 1, .colour = 0xFF3080E0}}, .subshapes = {s}}}}};
  r.right = 4000;
  r.bottom = 440;
  r.frames = {{.items = {{}}}};
  return gamedata::WriteVectorRecord(r);
}

struct VectorRig {
  std::unique_ptr<PlatformWindow> window;
  CSprite* sprite = nullptr;
  bool ok = false;

  VectorRig() {
    if (!kvbench::OpenBenchWindow("vector sprite bench", &window)) return;
    Sprite_RegisterModule();
    sprite = Sprite_Data(Sprite_New());
    const std::vector<uint8_t> record = BandRecord();
    ok = sprite->LoadVector(record.data(), uint32_t(record.size()), 100, 11);
    sprite->kind = kSpriteVector;
  }
};

VectorRig& Rig() {
  static VectorRig rig;
  return rig;
}

struct Placed {
  float x, y, angle;
};

void DrawFrame(CSprite* sprite, const std::vector<Placed>& placed) {
  GR_D3D_StartFrame();
  g_States.SetRenderState(kRS_AlphaBlendEnable, 1);
  g_CullBounds = {0, 0, kWidth, kHeight};
  g_CullBoundsDirty = false;
  for (const Placed& p : placed) sprite->Draw(0, p.x, p.y, 1, 1, p.angle, 0xFFFFFF, 1);
  GR_D3D_EndFrame(true);
}

void BM_VectorSprite(benchmark::State& state) {
  VectorRig& rig = Rig();
  if (!rig.ok) {
    state.SkipWithError("no offscreen device");
    return;
  }
  g_VectorAntialias = true;
  g_VectorAntialiasLevel = 1.0f;
  std::mt19937 random(4242);
  std::uniform_real_distribution<float> x(0, kWidth), y(0, kHeight), angle(0, 360);
  std::vector<Placed> placed(size_t(state.range(0)));
  for (Placed& p : placed) p = {x(random), y(random), angle(random)};
  kvbench::MeasureFrames(state, 10, [&] { DrawFrame(rig.sprite, placed); });
  g_VectorAntialias = false;
}
BENCHMARK(BM_VectorSprite)->Arg(100)->Iterations(100)->Unit(benchmark::kMillisecond);

}  // namespace
