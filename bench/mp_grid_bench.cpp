// A grid search across a 512 x 512 grid with 30 % of its cells blocked, corner to corner,
// with and without diagonal steps.
#include <benchmark/benchmark.h>

#include <random>

#include "assets/path.h"
#include "run/motion_planning.h"

namespace {

constexpr int32_t kCells = 512;

CGrid* MakeGrid() {
  auto* g = new CGrid(0, 0, kCells, kCells, 4, 4);
  std::mt19937 rng(512);
  for (int32_t c = 0; c < kCells; ++c)
    for (int32_t r = 0; r < kCells; ++r)
      if (rng() % 100 < 30) g->Cell(c, r) = -1;
  // Keep a few cells round the two corners open so that they join the open cells.
  for (int32_t c = 0; c < 4; ++c)
    for (int32_t r = 0; r < 4; ++r) g->Cell(c, r) = g->Cell(kCells - 1 - c, kCells - 1 - r) = 0;
  return g;
}

void BM_MPGrid_Path(benchmark::State& state) {
  CGrid* g = MakeGrid();
  CPath path;
  const bool diag = state.range(0) != 0;
  int64_t found = 0;
  for (auto _ : state) {
    found += g->ComputePath(&path, 1, 1, kCells * 4 - 2, kCells * 4 - 2, diag) ? 1 : 0;
    benchmark::DoNotOptimize(path.points.data());
  }
  state.counters["found"] = double(found) / double(state.iterations());
  state.counters["points"] = double(path.points.size());
  delete g;
}
BENCHMARK(BM_MPGrid_Path)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
