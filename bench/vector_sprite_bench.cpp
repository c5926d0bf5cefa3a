// A vector sprite of 2000 triangles with anti-aliasing edge strips along both long edges
// of its band (2000 edges), drawn 100 times a frame through CSprite::Draw at positions
// uniform over 1280 x 720 and angles uniform in 0-360 (fixed seed), anti-aliasing on.
// Each frame is started, drawn, ended and presented with swap interval 0 on a hidden
// 1280 x 720 window of the offscreen driver. Reports milliseconds per frame (mean over
// 100 frames after 10 warm-up frames).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "assets/sprite_table.h"
#include "bench_window.h"
#include "gamedata/sprite_chunk.h"
#include "placed_sprites.h"
#include "sprite/graphics_builtins.h"
#include "sprite/sprite.h"
#include "sprite/sprite_module.h"

namespace {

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

void BM_VectorSprite(benchmark::State& state) {
  VectorRig& rig = Rig();
  if (!rig.ok) {
    state.SkipWithError("no offscreen device");
    return;
  }
  g_VectorAntialias = true;
  g_VectorAntialiasLevel = 1.0f;
  const auto placed = kvbench::RandomPlaces(size_t(state.range(0)), 4242);
  kvbench::MeasureFrames(state, 10, [&] { kvbench::DrawPlacedFrame(rig.sprite, placed, false); });
  g_VectorAntialias = false;
}
BENCHMARK(BM_VectorSprite)->Arg(100)->Iterations(100)->Unit(benchmark::kMillisecond);

}  // namespace
