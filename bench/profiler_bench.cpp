// The cost of a profiler section pair through the hooks, profiler active and inactive.
#include <benchmark/benchmark.h>

#include "core/runtime_flags.h"
#include "debug/profiler.h"
#include "vm/code_object.h"

namespace {

constexpr int64_t kPairs = 1000000;

// One group is three nested sections, as a step event calling a script calling a built-in.
void ProfilerBenchPairs() {
  for (int64_t n = 0; n < kPairs; n += 3) {
    if (g_ProfilerOn) g_ProfilerPush(kProfilerKindSection, 4);
    if (g_ProfilerOn) g_ProfilerPush(kProfilerKindCode, 17);
    if (g_ProfilerOn) g_ProfilerPush(kProfilerKindBuiltin, 3);
    if (g_ProfilerOn) g_ProfilerPop();
    if (g_ProfilerOn) g_ProfilerPop();
    if (g_ProfilerOn) g_ProfilerPop();
    benchmark::ClobberMemory();
  }
}

void ProfilerBenchRun(benchmark::State& state, bool active) {
  Profiler_RegisterModule();
  const bool newer = g_NewerRuntime;
  g_NewerRuntime = true;  // no per-frame capture to grow across iterations
  g_Profiler.Init(nullptr, 0);
  g_Profiler.SetEnabled(active);
  for (auto _ : state) {
    g_Profiler.StartFrame();
    ProfilerBenchPairs();
    g_Profiler.EndFrame();
  }
  // Seconds per pair, shown with its prefix (83.3ns).
  state.counters["per_pair"] =
      benchmark::Counter(double(kPairs) * double(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  g_Profiler.Shutdown();
  g_NewerRuntime = newer;
}

void BM_ProfilerPushPop(benchmark::State& state) {
  ProfilerBenchRun(state, true);
}
BENCHMARK(BM_ProfilerPushPop)->Unit(benchmark::kMillisecond);

void BM_ProfilerPushPopInactive(benchmark::State& state) {
  ProfilerBenchRun(state, false);
}
BENCHMARK(BM_ProfilerPushPopInactive)->Unit(benchmark::kMillisecond);

}  // namespace
