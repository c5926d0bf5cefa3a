// PHILTRONE on the game harness (offscreen window, llvmpipe):
//   BM_PhiltroneBusyBrewFrame   one whole brewing-screen frame in a busy state (twelve
//                               blocks, one gliding, the decanter full, the book open over
//                               the screen on a text spread, a speech box open), 1000
//                               frames: the main thread's CPU time up to the present
//                               (median, 99th percentile; goal 0.5 ms) and the frame's wall
//                               time with the present. KV_BREW_FRAMES=n measures n frames
//                               instead (a run under an instruction counter, which can
//                               count from MeasuredBrewFrame in and out).
//   BM_PhiltroneStartToFirstFrame  start-up on data.win to the first presented frame,
//                               median of 10 starts (goal 150 ms), with the time spent
//                               reading the file, making the window and renderer, in the
//                               global scripts, in the first room's creation code
//                               (init_game) and, in starts of their own, in the font's
//                               set-up.
// Figures, not assertions. Run alone: --benchmark_filter=Philtrone
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdlib>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/console.h"
#include "core/value_convert.h"
#include "core/value_ops.h"
#include "game/philtrone/philtrone_vars.h"
#include "game/program_code.h"
#include "platform/gpu/device.h"
#include "room/debug_overlay.h"
#include "run/frame_hooks.h"
#include "support/game_harness.h"
#include "vm/compiled.h"

namespace {

using Clock = std::chrono::steady_clock;

double ThreadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double WallMs() {
  return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
  return v[i];
}

// ---- the moment of the present ----
void (*g_realEndFrame)(bool) = nullptr;
double g_cpuAtPresent = 0, g_wallAtFirstPresent = 0;
bool g_presented = false;

void TimedEndFrame(bool present) {
  if (present) {
    g_cpuAtPresent = ThreadCpuMs();
    if (!g_presented) g_wallAtFirstPresent = WallMs();
    g_presented = true;
  }
  if (g_realEndFrame) g_realEndFrame(present);
}

struct PresentTimer {
  PresentTimer() {
    g_realEndFrame = g_FrameHooks.EndFrame;
    g_FrameHooks.EndFrame = TimedEndFrame;
    g_presented = false;
  }
  ~PresentTimer() { g_FrameHooks.EndFrame = g_realEndFrame; }
};

// One measured frame, a function of its own so that a profiler can count just these.
[[gnu::noinline]] void MeasuredBrewFrame(kvtest::GameHarness& game) {
  game.Frame(1);
}

int BrewFrames() {
  const char* text = std::getenv("KV_BREW_FRAMES");
  const int n = text ? std::atoi(text) : 0;
  return n > 0 ? n : 1000;
}

void BM_PhiltroneBusyBrewFrame(benchmark::State& state) {
  kvtest::GameHarness game;
  // Without the harness's probes: the frame measured is the runner's and the game's alone.
  kvtest::GameOptions options;
  options.probes = false;
  if (!game.Start(options)) {
    state.SkipWithError("the game did not start");
    return;
  }
  game.GoToRoom(1);
  game.Frame(3);
  if (game.Room() != 1 || game.Instances(philtrone::kBrewManager).empty()) {
    state.SkipWithError("no brewing room");
    return;
  }
  CInstance* manager = game.Instances(philtrone::kBrewManager)[0];
  static kvc::Builtin create("instance_create_depth"), gridSet("ds_grid_set");
  auto set = [&](const char* name, const RValue& v) { game.SetVar(manager, name, v); };
  auto num = [&](const char* name) {
    const RValue v = game.Var(manager, name);
    return RValue_ToReal(&v);
  };
  set("tutorial_0", 1.0);
  set("tutorial_1", 1.0);
  // The book open over the screen on the spread of pages 7 and 8.
  set("book_x", 32.0);
  set("book_y", 16.0);
  set("book_page", 7.0);
  // Twelve blocks: the bottom three rows, essences of every colour.
  const double cx = num("cauldron_x"), cy = num("cauldron_y");
  std::vector<CInstance*> blocks;
  for (int c = 0; c < 4; ++c)
    for (int r = 1; r < 4; ++r) {
      const RValue id = kvc::Call(create, game.Global(), game.Global(), cx + 32.0 * c,
                                  cy + 32.0 * r, 0.0, double(philtrone::kBrewElement));
      CInstance* block = kvtest::GameHarness::Instance(id);
      game.SetVar(block, "ingredient", Value_Int64(7 + (c + r) % 6));
      kvc::Call(gridSet, game.Global(), game.Global(), game.Var(manager, "cauldron"), double(c),
                double(r), id);
      blocks.push_back(block);
    }
  // The decanter full of the first ingredient; a speech box open.
  set("decanter_ingredient", Value_Int64(0));
  game.CallScript("call_speech", nullptr, -2.0);
  game.PointerTo(460, 20);
  game.Frame(10);
  CInstance* glider = blocks.front();
  auto glide = [&] {
    const RValue y = game.Var(glider, "y");
    game.SetVar(glider, "display_y", RValue(RValue_ToReal(&y) - 64.0));
  };
  PresentTimer timer;
  // The code brackets go to the runner's own timing markers, as in the game, instead of
  // the harness's record of them (a string kept for every bracket, not the game's work).
  const auto markerOpen = g_FrameHooks.MarkerOpen;
  const auto markerClose = g_FrameHooks.MarkerClose;
  g_FrameHooks.MarkerOpen = [](const char* name, uint32_t colour) {
    DebugTiming_Begin(colour, name);
  };
  g_FrameHooks.MarkerClose = DebugTiming_End;
  const GpuCounters gpuBefore = g_GpuCounters;
  std::vector<double> cpu, wall;
  for (auto _ : state) {
    cpu.clear();
    wall.clear();
    for (int i = 0, n = BrewFrames(); i < n; ++i) {
      glide();
      const double c0 = ThreadCpuMs(), w0 = WallMs();
      g_cpuAtPresent = c0;
      MeasuredBrewFrame(game);
      wall.push_back(WallMs() - w0);
      cpu.push_back(g_cpuAtPresent - c0);
    }
  }
  g_FrameHooks.MarkerOpen = markerOpen;
  g_FrameHooks.MarkerClose = markerClose;
  state.counters["cpu_median_ms"] = Percentile(cpu, 0.5);
  state.counters["cpu_p99_ms"] = Percentile(cpu, 0.99);
  state.counters["cpu_goal_ms"] = 0.5;
  const double frames = cpu.empty() ? 1.0 : double(cpu.size());
  state.counters["blocking_calls_per_frame"] =
      double(g_GpuCounters.blocking_calls - gpuBefore.blocking_calls) / frames;
  state.counters["states_created_per_frame"] =
      double(g_GpuCounters.states_created - gpuBefore.states_created) / frames;
  state.counters["draws_per_frame"] = double(g_GpuCounters.draws - gpuBefore.draws) / frames;
  state.counters["indexed_draws_per_frame"] =
      double(g_GpuCounters.indexed_draws - gpuBefore.indexed_draws) / frames;
  state.counters["target_switches_per_frame"] =
      double(g_GpuCounters.target_switches - gpuBefore.target_switches) / frames;
  state.counters["constant_uploads_per_frame"] =
      double(g_GpuCounters.constant_uploads - gpuBefore.constant_uploads) / frames;
  state.counters["wall_median_ms"] = Percentile(wall, 0.5);
  state.counters["wall_p99_ms"] = Percentile(wall, 0.99);
  state.counters["blocks"] = double(game.Instances(philtrone::kBrewElement).size());
  state.counters["speech_open"] = double(game.Instances(philtrone::kSpeech).size());
}
BENCHMARK(BM_PhiltroneBusyBrewFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- start-up ----
// Every global script of the program runs through one of these stand-ins, which times it.
constexpr size_t kMaxTimed = 512;
std::array<CompiledFunction, kMaxTimed> g_timedOriginal{};
double g_globalScriptsMs = 0, g_firstGlobalScriptWall = 0;

template <size_t N>
RValue& TimedGlobalScript(CInstance* self, CInstance* other, RValue& result, int argc,
                          RValue** args) {
  const double w0 = WallMs();
  if (g_firstGlobalScriptWall == 0) g_firstGlobalScriptWall = w0;
  RValue& out = g_timedOriginal[N](self, other, result, argc, args);
  g_globalScriptsMs += WallMs() - w0;
  return out;
}

template <size_t... I>
constexpr std::array<CompiledFunction, sizeof...(I)> MakeTimed(std::index_sequence<I...>) {
  return {&TimedGlobalScript<I>...};
}
const std::array<CompiledFunction, kMaxTimed> kTimed =
    MakeTimed(std::make_index_sequence<kMaxTimed>());

CompiledFunction Original(const char* name) {
  CompiledCodeDescriptor* code = Program_CompiledCode();
  for (int i = 0; i < code->functionCount; ++i)
    if (std::strcmp(code->functions[i].name, name) == 0) return code->functions[i].function;
  return nullptr;
}

double g_roomCreateMs = 0, g_fontMs = 0;
RValue& TimedRoomCreate(CInstance* self, CInstance* other, RValue& result, int argc,
                        RValue** args) {
  static CompiledFunction original = Original("kvl_Room_r_init_Create");
  const double w0 = WallMs();
  RValue& out = original(self, other, result, argc, args);
  g_roomCreateMs += WallMs() - w0;
  return out;
}

// The font's set-up timed on its own: the start-up's own add of "f_main", made once before
// the first room's code, whose entry is then taken out again so that the start-up can make
// it as usual.
RValue& FontThenRoomCreate(CInstance* self, CInstance* other, RValue& result, int argc,
                           RValue** args) {
  static CompiledFunction add = Original("kvl_Script_inkstand_font_add");
  static CompiledFunction original = Original("kvl_Room_r_init_Create");
  static kvc::Builtin mapDelete("ds_map_delete");
  kvtest::GameHarness* game = kvtest::GameHarness::Current();
  const RValue previousDefault = game->GetGlobal("__inkstand_default_font");
  const double w0 = WallMs();
  kvc::CallDirect(add, self, other, "f_main");
  g_fontMs += WallMs() - w0;
  kvc::Call(mapDelete, self, other, game->GetGlobal("__inkstand_font_data"), "f_main");
  game->SetGlobal("__inkstand_default_font", previousDefault);
  return original(self, other, result, argc, args);
}

// The start-up's trace lines mark its phases; each is stamped with the wall time it came.
struct PhaseConsole : tagIConsole {
  tagIConsole* next = nullptr;
  std::vector<std::pair<std::string, double>> marks;
  void Output(const char* format, ...) override { marks.push_back({format, WallMs()}); }
  double At(const char* line) const {
    for (const auto& m : marks)
      if (m.first.rfind(line, 0) == 0) return m.second;
    return 0;
  }
};

void BM_PhiltroneStartToFirstFrame(benchmark::State& state) {
  std::vector<double> total, frames, before, load, device, scripts, room, font;
  for (auto _ : state) {
    for (int run = 0; run < 20; ++run) {
      const bool fontRun = run >= 10;
      g_globalScriptsMs = g_firstGlobalScriptWall = g_roomCreateMs = g_fontMs = 0;
      kvtest::GameHarness game;
      size_t timed = 0;
      CompiledCodeDescriptor* code = Program_CompiledCode();
      for (int i = 0; i < code->functionCount && timed < kMaxTimed; ++i) {
        const char* name = code->functions[i].name;
        if (std::strncmp(name, "kvl_GlobalScript_", 17) != 0) continue;
        g_timedOriginal[timed] = code->functions[i].function;
        game.ReplaceCode(name, kTimed[timed++]);
      }
      game.ReplaceCode("kvl_Room_r_init_Create", fontRun ? FontThenRoomCreate : TimedRoomCreate);
      PresentTimer timer;
      PhaseConsole phases;
      phases.next = TraceConsole;
      TraceConsole = &phases;
      const double w0 = WallMs();
      const bool started = game.Start(kvtest::GameOptions{});
      const double startReturned = WallMs();
      TraceConsole = phases.next;
      if (!started) {
        state.SkipWithError("the game did not start");
        return;
      }
      for (int f = 0; f < 10 && !g_presented; ++f) game.Frame(1);
      if (fontRun) {
        font.push_back(g_fontMs);
        continue;
      }
      total.push_back(g_wallAtFirstPresent - w0);
      frames.push_back(g_wallAtFirstPresent - startReturned);
      before.push_back(g_firstGlobalScriptWall - w0);
      // Reading the file and its chunks: up to the window, and from the work's start to the
      // game's preparation; the window and the renderer in between.
      load.push_back(phases.At("Create Window") - w0 + phases.At("PrepareGame()") -
                     phases.At("Do The Work"));
      device.push_back(phases.At("VM Init") - phases.At("Create Window"));
      scripts.push_back(g_globalScriptsMs);
      room.push_back(g_roomCreateMs);
    }
  }
  state.counters["start_to_first_frame_median_ms"] = Percentile(total, 0.5);
  state.counters["goal_ms"] = 150;
  state.counters["start_returned_to_first_present_ms"] = Percentile(frames, 0.5);
  state.counters["before_global_scripts_ms"] = Percentile(before, 0.5);
  state.counters["loading_file_ms"] = Percentile(load, 0.5);
  state.counters["window_and_renderer_ms"] = Percentile(device, 0.5);
  state.counters["global_scripts_ms"] = Percentile(scripts, 0.5);
  state.counters["init_game_ms"] = Percentile(room, 0.5);
  state.counters["font_setup_ms"] = Percentile(font, 0.5);
}
BENCHMARK(BM_PhiltroneStartToFirstFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
