// Rotated 32 x 32 sprites through CSprite::Draw and the vertex batch: 1000 and 10000 a
// frame on one texture page (positions uniform over 1280 x 720, angles uniform in 0-360,
// scale 1, white, alpha 1, fixed seed; alpha blending on, point sampling). Each frame is
// started, drawn, ended and presented with swap interval 0 on a hidden 1280 x 720 window
// of the offscreen driver. Reports milliseconds per frame (mean over 200 frames after 20
// warm-up frames).
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "assets/sprite_table.h"
#include "bench_window.h"
#include "gfx/d3d_globals.h"
#include "gfx/frame.h"
#include "gfx/render_state.h"
#include "gfx/surfaces.h"
#include "sprite/sprite.h"
#include "sprite/sprite_module.h"

namespace {

using kvbench::kHeight;
using kvbench::kWidth;

struct SpriteRig {
  std::unique_ptr<PlatformWindow> window;
  CSprite* sprite = nullptr;
  bool ok = false;

  SpriteRig() {
    if (!kvbench::OpenBenchWindow("sprite bench", &window)) return;
    Sprite_RegisterModule();
    std::vector<uint32_t> pixels(32 * 32);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x)
        pixels[size_t(y * 32 + x)] = 0xFF000000u | uint32_t(x * 8) | uint32_t(y * 8) << 8;
    sprite = Sprite_Data(Sprite_New());
    ok = sprite->LoadFromPixels(reinterpret_cast<const uint8_t*>(pixels.data()), 32, 32, 1, false,
                                false, false, 16, 16, true);
  }
};

SpriteRig& Rig() {
  static SpriteRig rig;
  return rig;
}

struct Placed {
  float x, y, angle;
};

void DrawFrame(CSprite* sprite, const std::vector<Placed>& placed) {
  GR_D3D_StartFrame();
  g_States.SetRenderState(kRS_AlphaBlendEnable, 1);
  GR_SetTextureInterpolation(false);
  g_CullBounds = {0, 0, kWidth, kHeight};
  g_CullBoundsDirty = false;
  for (const Placed& p : placed) sprite->Draw(0, p.x, p.y, 1, 1, p.angle, 0xFFFFFF, 1);
  GR_D3D_EndFrame(true);
}

void BM_SpriteBatch(benchmark::State& state) {
  SpriteRig& rig = Rig();
  if (!rig.ok) {
    state.SkipWithError("no offscreen device");
    return;
  }
  std::mt19937 random(12345);
  std::uniform_real_distribution<float> x(0, kWidth), y(0, kHeight), angle(0, 360);
  std::vector<Placed> placed(size_t(state.range(0)));
  for (Placed& p : placed) p = {x(random), y(random), angle(random)};
  kvbench::MeasureFrames(state, 20, [&] { DrawFrame(rig.sprite, placed); });
}
BENCHMARK(BM_SpriteBatch)->Arg(1000)->Arg(10000)->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace
