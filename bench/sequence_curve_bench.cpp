// Evaluation of a 64-point Catmull-Rom curve channel (the cost a parameter track pays per
// read), and keyframe insertion into a store in random frame order.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "sequence/anim_curve.h"
#include "sequence/sequence_keyframe.h"

namespace {

// Times reads of a curve channel at random positions, and the filling of a keyframe store. The
// channel's points are spread evenly from 0 to 1, which divides by points - 1 and so needs at
// least two of them.
CAnimCurveChannel* SequenceBench_Channel(int32_t points) {
  auto* c = new CAnimCurveChannel();
  c->type = kAnimCurveCatmullRom;
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> value(-100.0f, 100.0f);
  for (int32_t i = 0; i < points; ++i) {
    auto* p = new CCurvePoint();
    p->posx = float(i) / float(points - 1);
    p->value = value(rng);
    c->AddPoint(p);
  }
  return c;
}

void BM_AnimCurveEvaluate(benchmark::State& state) {
  CAnimCurveChannel* c = SequenceBench_Channel(64);
  c->Evaluate(0.0f);  // builds the samples once
  std::vector<float> xs(1024);
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> position(0.0f, 1.0f);
  for (float& x : xs) x = position(rng);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(c->Evaluate(xs[i]));
    // Wraps 1023 back to 0. The mask works because the list's size, 1024, is a power of two, and
    // must change with it.
    i = (i + 1) & 1023;
  }
  state.counters["samples"] = c->sampleCount;
}
BENCHMARK(BM_AnimCurveEvaluate);

void BM_KeyframeStoreAdd(benchmark::State& state) {
  const int32_t n = int32_t(state.range(0));
  std::vector<float> frames(static_cast<size_t>(n));
  std::iota(frames.begin(), frames.end(), 0.0f);
  // The frames are 0 to n - 1 without repeats, so no add meets an existing frame, and the fixed
  // seed keeps the order the same between runs.
  std::shuffle(frames.begin(), frames.end(), std::mt19937(11));
  for (auto _ : state) {
    auto* store = new CKeyFrameStore<CGraphicTrackKey>();
    for (float f : frames) store->AddKeyframe(f, 1.0f, false, false, nullptr);
    state.PauseTiming();
    // The keyframes are deleted through the store's own array, so this must come before the store
    // goes.
    for (int32_t k = 0; k < store->keyframeCount; ++k) delete store->keyframes[k];
    delete store;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_KeyframeStoreAdd)->Arg(10000);

}  // namespace
