// A flood of asynchronous events in one frame: n network-style events posted, each with its
// map of results (and the map every request record makes), then one run of the pump that
// fires and deletes them, at 10^4 and 10^5 events; and BM_Async_FloodScaling, the time of
// the larger flood over the smaller one's in one run (goal: at most 12 for ten times the
// events).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "run/async_events.h"

namespace {

// The keys a datagram's event carries.
int32_t AsyncBenchEventMap(int32_t i) {
  const DsMapPair pairs[6] = {
      {"type", 3, nullptr},  {"id", double(i & 7), nullptr}, {"buffer", -1, nullptr},
      {"size", 64, nullptr}, {"ip", 0, "127.0.0.1"},         {"port", 6510, nullptr},
  };
  return DsMap_CreateFromPairs(6, pairs);
}

// Posts `count` events and pumps them once; the seconds both took, or -1 when an event or a
// map was left behind.
double AsyncBenchFlood(int32_t count) {
  const auto start = std::chrono::steady_clock::now();
  for (int32_t i = 0; i < count; ++i) CreateAsyncEventWithDSMap(AsyncBenchEventMap(i), 68);
  Async_ProcessRequests();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return AsyncRequestList == nullptr && DsMap_CountLive() == 0 ? seconds : -1;
}

// range(0): events posted in the frame.
void BM_Async_Flood(benchmark::State& state) {
  Async_FreeAll();
  const int32_t count = int32_t(state.range(0));
  for (auto _ : state) {
    const double seconds = AsyncBenchFlood(count);
    if (seconds < 0) {
      state.SkipWithError("the pump left events or maps behind");
      return;
    }
    state.SetIterationTime(seconds);
  }
  state.SetItemsProcessed(state.iterations() * count);
}

double AsyncBenchMedian(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Each iteration floods 10^4 and then 10^5 events (the order alternating, so that both see
// the machine's load of the moment); the counter is the median of the ratios.
void BM_Async_FloodScaling(benchmark::State& state) {
  Async_FreeAll();
  std::vector<double> ratios;
  bool smallFirst = true;
  for (auto _ : state) {
    double small = 0, large = 0;
    if (smallFirst) {
      small = AsyncBenchFlood(10000);
      large = AsyncBenchFlood(100000);
    } else {
      large = AsyncBenchFlood(100000);
      small = AsyncBenchFlood(10000);
    }
    if (small <= 0 || large <= 0) {
      state.SkipWithError("the pump left events or maps behind");
      return;
    }
    ratios.push_back(large / small);
    smallFirst = !smallFirst;
  }
  state.counters["ratio_100k_to_10k"] = AsyncBenchMedian(ratios);
  state.counters["goal"] = 12;
}

BENCHMARK(BM_Async_Flood)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Async_Flood)
    ->Arg(100000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Async_FloodScaling)->Iterations(6)->Unit(benchmark::kMillisecond);

}  // namespace
