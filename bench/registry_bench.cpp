// The call paths of compiled code: a built-in by index, and a compiled function frame.
#include <benchmark/benchmark.h>

#include "core/rvalue.h"
#include "vm/compiled.h"
#include "vm/function_registry.h"

namespace {

// Times two call paths with almost nothing inside them: AddTwo makes a single addition and the
// compiled frame only sets a line, so the figures are mostly the cost of the call itself.
void AddTwo(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  result = RValue(args[0].val + args[1].val);
}

void BM_CallBuiltinByIndex(benchmark::State& state) {
  // The table is emptied first so that bench_add takes index 0, which the call below passes.
  Code_Function_FreeAll();
  Function_Add("bench_add", AddTwo, 2);
  RValue a(1.0), b(2.0), result;
  RValue* args[] = {&a, &b};
  for (auto _ : state) {
    VM_CallBuiltin(nullptr, nullptr, &result, 2, 0, args);
    benchmark::DoNotOptimize(result.val);
  }
  Code_Function_FreeAll();
}
BENCHMARK(BM_CallBuiltinByIndex);

void BM_CompiledFrame(benchmark::State& state) {
  for (auto _ : state) {
    kvc::Frame frame("bench_function", nullptr);
    frame.Line(3);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CompiledFrame);

}  // namespace
