// Rotated 32 x 32 sprites through CSprite::Draw and the vertex batch: 1000 and 10000 a
// frame on one texture page (positions uniform over 1280 x 720, angles uniform in 0-360,
// scale 1, white, alpha 1, fixed seed; alpha blending on, point sampling). Each frame is
// started, drawn, ended and presented with swap interval 0 on a hidden 1280 x 720 window
// of the offscreen driver. Reports milliseconds per frame (mean over 200 frames after 20
// warm-up frames).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "assets/sprite_table.h"
#include "bench_window.h"
#include "gl_reference.h"
#include "placed_sprites.h"
#include "sprite/sprite.h"
#include "sprite/sprite_module.h"

namespace {

struct SpriteRig {
  std::unique_ptr<PlatformWindow> window;
  CSprite* sprite = nullptr;
  bool ok = false;

  SpriteRig() {
    if (!kvbench::OpenBenchWindow("sprite bench", &window)) return;
    Sprite_RegisterModule();
    const std::vector<uint32_t> pixels = kvbench::GradientPixels32();
    sprite = Sprite_Data(Sprite_New());
    ok = sprite->LoadFromPixels(reinterpret_cast<const uint8_t*>(pixels.data()), 32, 32, 1, false,
                                false, false, 16, 16, true);
  }
};

SpriteRig& Rig() {
  static SpriteRig rig;
  return rig;
}

void BM_SpriteBatch(benchmark::State& state) {
  SpriteRig& rig = Rig();
  if (!rig.ok) {
    state.SkipWithError("no offscreen device");
    return;
  }
  const auto placed = kvbench::RandomPlaces(size_t(state.range(0)), 12345);
  kvbench::MeasureFrames(state, 20, [&] { kvbench::DrawPlacedFrame(rig.sprite, placed, true); });
  if (state.range(0) == 10000) kvbench::ReportRatioToGlReference(state);
}
BENCHMARK(BM_SpriteBatch)->Arg(1000)->Arg(10000)->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace
