// The plain-GL reference frame that the drawing benchmarks report their ratio to.
#pragma once

#include <benchmark/benchmark.h>

// Milliseconds per frame of the reference's 10 000 quads, measured over `frames` frames now
// (after a few untimed ones); 0 when there is no GL 3.3 context to draw it with. The
// process's CPU milliseconds per frame go to `cpuMs` when given.
double GlReference_MeasureMs(int frames, double* cpuMs = nullptr);

namespace kvbench {

// Measures the reference right after a benchmark's own frames and reports both, with the
// ratio, beside its "ms_per_frame".
inline void ReportRatioToGlReference(benchmark::State& state) {
  double referenceCpu = 0;
  const double reference = GlReference_MeasureMs(100, &referenceCpu);
  if (reference <= 0) return;
  state.counters["gl_reference_ms"] = reference;
  state.counters["ratio_to_gl_reference"] = state.counters["ms_per_frame"] / reference;
  if (referenceCpu > 0) {
    state.counters["gl_reference_process_cpu_ms"] = referenceCpu;
    state.counters["process_cpu_ratio_to_gl_reference"] =
        state.counters["process_cpu_ms_per_frame"] / referenceCpu;
  }
}

}  // namespace kvbench
