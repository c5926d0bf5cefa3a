// draw_text with 2000 characters a frame (40 lines of 50 printable characters) in a
// TrueType font (DejaVu Sans 12 through the glyph cache, warm after the first frames) and
// in a sprite font (95 frames of 8 x 12), on a hidden 1280 x 720 window of the offscreen
// driver, swap interval 0. Reports milliseconds per frame (mean over 200 frames after 20
// warm-up frames).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "assets/font_table.h"
#include "assets/sprite_table.h"
#include "bench_window.h"
#include "data/save_area.h"
#include "gfx/d3d_globals.h"
#include "gfx/frame.h"
#include "gfx/render_state.h"
#include "sprite/sprite.h"
#include "sprite/sprite_module.h"
#include "sprite/text.h"

namespace {

struct TextRig {
  std::unique_ptr<PlatformWindow> window;
  int32_t trueType = -1, spriteFont = -1;
  std::vector<std::string> lines;
  bool ok = false;

  TextRig() {
    if (!kvbench::OpenBenchWindow("text bench", &window)) return;
    Sprite_RegisterModule();
    SaveArea_SetBundleDirectory("/usr/share/fonts/truetype/dejavu");
    SaveArea_RegisterHooks();
    trueType = Font_Add("DejaVuSans.ttf", 12, false, false, 32, 127);
    std::vector<uint32_t> pixels(size_t(8 * 95 * 12), 0xFFFFFFFFu);
    const int32_t sprite = Sprite_New();
    Sprite_Data(sprite)->LoadFromPixels(reinterpret_cast<const uint8_t*>(pixels.data()), 8 * 95, 12,
                                        95, false, false, false, 0, 0, true);
    spriteFont = Font_AddSprite(sprite, 32, true, 1);
    for (int l = 0; l < 40; ++l) {
      std::string s;
      for (int c = 0; c < 50; ++c) s += char(33 + (l * 50 + c) % 94);
      lines.push_back(s);
    }
    ok = trueType >= 0 && spriteFont >= 0;
  }
};

TextRig& Rig() {
  static TextRig rig;
  return rig;
}

void DrawFrame(const TextRig& rig, int32_t font) {
  GR_D3D_StartFrame();
  g_States.SetRenderState(kRS_AlphaBlendEnable, 1);
  GR_Text_SetFont(font);
  for (size_t l = 0; l < rig.lines.size(); ++l)
    GR_Text_Draw(10, float(l * 17), rig.lines[l].c_str(), -1, -1);
  GR_D3D_EndFrame(true);
}

void BM_DrawText(benchmark::State& state) {
  TextRig& rig = Rig();
  if (!rig.ok) {
    state.SkipWithError("no offscreen device or font");
    return;
  }
  const int32_t font = state.range(0) == 0 ? rig.trueType : rig.spriteFont;
  kvbench::MeasureFrames(state, 20, [&] { DrawFrame(rig, font); });
}
// 0: the TrueType font, 1: the sprite font.
BENCHMARK(BM_DrawText)->Arg(0)->Arg(1)->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace
