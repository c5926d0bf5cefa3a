// Cost of adding one 640 x 480 frame read back from a surface to a GIF, by quality: 1, 2
// and 3 quantise with sample factors 30, 10 and 1 (milliseconds per frame).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "data/buffer_table.h"
#include "gfx/d3d_device.h"
#include "gfx/d3d_globals.h"
#include "gfx/pixel_readback.h"
#include "gfx/surfaces.h"
#include "platform/window/video.h"
#include "platform/window/window.h"
#include "sprite/gif_encoder.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;

struct GifRig {
  std::unique_ptr<PlatformWindow> window;
  int32_t surface = -1;
  bool ok = false;

  // Each failed step returns with `ok` still false, so a caller needs to test only `ok`; `surface`
  // may then still be -1.
  GifRig() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (!PlatformVideo_Init()) return;
    WindowCreateParams params;
    params.caption = "gif bench";
    params.width = 64;
    params.height = 64;
    params.visible = false;
    window = PlatformWindow::Create(params);
    g_DisplayWidth = g_DisplayHeight = 64;
    if (!window || !GR_D3D_Init(window.get(), 64, 64, 0)) return;
    surface = Surface_Create(kWidth, kHeight, -1);
    if (surface < 0) return;
    // A picture with smooth gradients and hard edges, as a game frame has.
    std::vector<uint32_t> pixels;
    // The pixels are all opaque. The low byte rises with x from 0 to 254 (639 * 255 / 640), the
    // next one with y likewise, and the third flips between 0 and 200 in squares of 40 pixels: x
    // 40, y 0 gives 200, and x 40, y 40 gives 0.
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        pixels.push_back(0xFF000000u | uint32_t(x * 255 / kWidth) |
                         uint32_t(y * 255 / kHeight) << 8 |
                         uint32_t(((x / 40 + y / 40) & 1) * 200) << 16);
    GR_D3D_WriteTexturePixels(reinterpret_cast<const uint8_t*>(pixels.data()),
                              Surface_GetD3DTexture(surface), 0, 0, kWidth, kHeight);
    ok = true;
  }
};

// Built on the first call and shared by the three quality cases, so the window and device are set
// up once.
GifRig& Rig() {
  static GifRig rig;
  return rig;
}

void BM_GifAddSurface(benchmark::State& state) {
  GifRig& rig = Rig();
  if (!rig.ok) {
    state.SkipWithError("no offscreen device");
    return;
  }
  const int quality = int(state.range(0));
  const int32_t gif = Gif_Open(kWidth, kHeight, 0);
  // One GIF takes the frames of all iterations; opening and saving it lie outside the timed loop,
  // so only the adding is measured.
  for (auto _ : state) benchmark::DoNotOptimize(Gif_AddSurface(gif, rig.surface, 4, 0, 0, quality));
  Buffer_Free(Gif_SaveBuffer(gif));
}
BENCHMARK(BM_GifAddSurface)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

}  // namespace
