// The plain-GL reference frame that the drawing benchmarks report their ratio to.
#pragma once

#include <benchmark/benchmark.h>

// Milliseconds per frame of the reference's 10 000 quads, measured over `frames` frames now
// (after a few untimed ones); 0 when there is no GL 3.3 context to draw it with.
double GlReference_MeasureMs(int frames);

namespace kvbench {

// Measures the reference right after a benchmark's own frames and reports both, with the
// ratio, beside its "ms_per_frame".
inline void ReportRatioToGlReference(benchmark::State& state) {
  const double reference = GlReference_MeasureMs(100);
  if (reference <= 0) return;
  state.counters["gl_reference_ms"] = reference;
  state.counters["ratio_to_gl_reference"] = state.counters["ms_per_frame"] / reference;
}

}  // namespace kvbench
