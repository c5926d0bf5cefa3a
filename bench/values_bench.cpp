// Costs of the operations compiled code performs in nearly every statement: value
// copies and assignments, arithmetic, comparison, variable lookup by id.
#include <benchmark/benchmark.h>

#include "core/value_array.h"
#include "core/value_ops.h"
#include "vm/object_base.h"

// Each benchmark prepares its operands outside the timed loop and passes a result to DoNotOptimize
// or writes through a returned pointer, so that the loop measures one value operation at a time.
static void BM_ValueCopyString(benchmark::State& state) {
  RValue s("some text");
  for (auto _ : state) {
    RValue copy(s);
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_ValueCopyString);

static void BM_ValueAssignNumber(benchmark::State& state) {
  RValue a(1.0), b(2.0);
  for (auto _ : state) {
    a = b;
    benchmark::DoNotOptimize(a);
  }
}
BENCHMARK(BM_ValueAssignNumber);

static void BM_ValueAddNumbers(benchmark::State& state) {
  RValue a(1.0), b(0.5);
  for (auto _ : state) {
    a += b;
    benchmark::DoNotOptimize(a);
  }
}
BENCHMARK(BM_ValueAddNumbers);

static void BM_ValueCompare(benchmark::State& state) {
  RValue a(1.0), b(1.000001);
  for (auto _ : state) benchmark::DoNotOptimize(RValue_Compare(&a, &b, MathEpsilon, false));
}
BENCHMARK(BM_ValueCompare);

static void BM_ArrayElementWrite(benchmark::State& state) {
  // Starts without elements. The mask on the index limits writes to elements 0 to 1023, so after
  // the first 1024 passes the loop rewrites existing elements.
  RValue a;
  int i = 0;
  for (auto _ : state) {
    *RValue_ArrayElementForWrite(&a, i & 1023) = RValue(i);
    ++i;
  }
}
BENCHMARK(BM_ArrayElementWrite);

static void BM_StructVariableLookup(benchmark::State& state) {
  VXObjectBase* s = VXObject_Allocate(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
  // Stores eight consecutive ids before timing starts, so the loop below, whose mask cycles
  // through the same eight, looks up variables that were already requested.
  for (int id = 100000; id < 100008; ++id) s->GetValue(id)->val = id;
  int id = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(s->GetValue(100000 + (id++ & 7)));
  }
}
BENCHMARK(BM_StructVariableLookup);
