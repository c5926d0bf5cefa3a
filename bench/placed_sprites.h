// One sprite drawn many times a frame at random places over the benchmark window.
#pragma once
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "bench_window.h"
#include "gfx/frame.h"
#include "gfx/render_state.h"
#include "gfx/surfaces.h"
#include "sprite/sprite.h"

namespace kvbench {

struct Placed {
  float x, y, angle;
};

// `count` places uniform over the window, angles uniform in 0-360, from a fixed seed.
inline std::vector<Placed> RandomPlaces(size_t count, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> x(0, kWidth), y(0, kHeight), angle(0, 360);
  std::vector<Placed> placed(count);
  for (Placed& p : placed) p = {x(random), y(random), angle(random)};
  return placed;
}

// One frame: frame 0 of the sprite at every place (scale 1, white, alpha 1), alpha
// blending on, culling over the window; `pointSampling` turns texture filtering off.
inline void DrawPlacedFrame(CSprite* sprite, const std::vector<Placed>& placed,
                            bool pointSampling) {
  GR_D3D_StartFrame();
  g_States.SetRenderState(kRS_AlphaBlendEnable, 1);
  if (pointSampling) GR_SetTextureInterpolation(false);
  g_CullBounds = {0, 0, kWidth, kHeight};
  g_CullBoundsDirty = false;
  for (const Placed& p : placed) sprite->Draw(0, p.x, p.y, 1, 1, p.angle, 0xFFFFFF, 1);
  GR_D3D_EndFrame(true);
}

}  // namespace kvbench
