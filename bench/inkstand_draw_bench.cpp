// Drawing rich text whose model is cached: a started game with the library and a blocks
// font on the offscreen driver, a marked-up page of about 2,000 characters (colours,
// effects, alignment, wrapping at the default 160), drawn into a surface.
//   BM_InkstandDrawCachedPage     inkstand(text).draw(x, y), CPU time per call
//   BM_InkstandDraw100Elements    100 such elements (one id each) per frame, time per frame
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "core/accessor.h"
#include "game/inkstand/inkstand_code.h"
#include "game/inkstand_draw_blocks.h"
#include "game/inkstand_font_fixture.h"

namespace {

using inkstand_draw_test::BlocksProject;
using inkstand_font_test::FontGame;
using inkstand_font_test::FontGamePlan;

// About 2,000 characters of marked-up prose.
std::string MarkedUpPage() {
  const char* const pieces[] = {
      "The [c_red]kettle[/c] sings while the [wave]steam[/wave] curls up. ",
      "[fa_center]A centred line of plain words follows here.\n",
      "[fa_left]Stir [shake]twice[/shake], then wait for the [c_lime]green[/c] glow. ",
      "Some [rainbow]colourful[/rainbow] text and some [pulse]pulsing[/pulse] text. ",
  };
  std::string out;
  for (int i = 0; out.size() < 2000; ++i) out += pieces[i % 4];
  return out;
}

struct Rig {
  std::unique_ptr<FontGame> game;
  RValue surface;
  std::string text = MarkedUpPage();
  bool ok = false;

  // A process holds one started game: after another benchmark of the library has started
  // its own, this one is skipped (run it alone with --benchmark_filter=InkstandDraw).
  Rig() {
    try {
      Begin();
    } catch (...) {
      ok = false;
    }
  }
  void Begin() {
    FontGamePlan plan;
    plan.pageWidth = 64;
    plan.pageHeight = 32;
    plan.page.assign(size_t(64) * 32 * 4, 0xFF);
    plan.fonts.push_back({.name = "f_blocks",
                          .entry = {.x = 0,
                                    .y = 0,
                                    .width = 32,
                                    .height = 16,
                                    .cropWidth = 32,
                                    .cropHeight = 16,
                                    .fullWidth = 32,
                                    .fullHeight = 16}});
    plan.files = {{"f_blocks.vx", BlocksProject()}};
    game = std::make_unique<FontGame>(plan);
    if (!game->Start()) return;
    game->Call(kvl_Script_inkstand_font_add, "f_blocks");
    game->SetGlobal("__inkstand_default_font", "f_blocks");
    surface = game->Builtin("surface_create", {640, 480});
    ok = true;
  }
  void Draw(const RValue& id) {
    const RValue element = game->Call(kvl_Script_inkstand, text.c_str(), id);
    RValue x(16), y(16);
    RValue* args[] = {&x, &y};
    kvc::CallMethod(AsInstance(element.obj), AsInstance(element.obj),
                    FontGame::Member(element, "draw"), 2, args);
  }
};

// Made once and kept to the end of the process: the runner is not shut down under
// static destruction.
Rig& TheRig() {
  static Rig* rig = new Rig;
  return *rig;
}

void BM_InkstandDrawCachedPage(benchmark::State& state) {
  Rig& rig = TheRig();
  if (!rig.ok) {
    state.SkipWithError("no game of its own (run alone: --benchmark_filter=InkstandDraw)");
    return;
  }
  rig.game->Builtin("surface_set_target", {rig.surface});
  rig.Draw("bench");  // the model is built here, once
  for (auto _ : state) rig.Draw("bench");
  rig.game->Builtin("surface_reset_target", {});
  state.SetLabel(std::to_string(rig.text.size()) + " characters");
}
BENCHMARK(BM_InkstandDrawCachedPage)->Unit(benchmark::kMicrosecond);

void BM_InkstandDraw100Elements(benchmark::State& state) {
  Rig& rig = TheRig();
  if (!rig.ok) {
    state.SkipWithError("no game of its own (run alone: --benchmark_filter=InkstandDraw)");
    return;
  }
  rig.game->Builtin("surface_set_target", {rig.surface});
  for (int i = 0; i < 100; ++i) rig.Draw(std::to_string(i).c_str());
  for (auto _ : state)
    for (int i = 0; i < 100; ++i) rig.Draw(std::to_string(i).c_str());
  rig.game->Builtin("surface_reset_target", {});
}
BENCHMARK(BM_InkstandDraw100Elements)->Unit(benchmark::kMillisecond);

}  // namespace
