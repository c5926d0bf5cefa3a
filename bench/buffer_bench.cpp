// Sequential typed writes and reads of 10^7 values through a buffer, against a plain
// memcpy of the same bytes, in one run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/rvalue.h"
#include "data/buffer.h"

namespace {

constexpr int32_t kValues = 10000000;

void BM_Buffer_WriteU32(benchmark::State& state) {
  Buffer_Standard b(kValues * 4, buffer_fixed, 4);
  for (auto _ : state) {
    b.Seek(buffer_seek_start, 0);
    for (int32_t i = 0; i < kValues; ++i) {
      RValue v(i);
      b.Write(buffer_u32, &v);
    }
    benchmark::DoNotOptimize(b.data);
  }
  state.SetBytesProcessed(state.iterations() * int64_t(kValues) * 4);
}

void BM_Buffer_ReadU32(benchmark::State& state) {
  Buffer_Standard b(kValues * 4, buffer_fixed, 4);
  RValue out;
  for (auto _ : state) {
    b.Seek(buffer_seek_start, 0);
    double sum = 0;
    for (int32_t i = 0; i < kValues; ++i) {
      b.Read(buffer_u32, &out);
      sum += double(out.v64);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * int64_t(kValues) * 4);
}

void BM_Buffer_WriteF64Grow(benchmark::State& state) {
  for (auto _ : state) {
    Buffer_Standard b(0, buffer_grow, 1);
    for (int32_t i = 0; i < kValues; ++i) {
      RValue v(i * 0.5);
      b.Write(buffer_f64, &v);
    }
    benchmark::DoNotOptimize(b.data);
  }
  state.SetBytesProcessed(state.iterations() * int64_t(kValues) * 8);
}

void BM_Memcpy_SameBytes(benchmark::State& state) {
  std::vector<uint8_t> from(size_t(kValues) * 4, 1), to(size_t(kValues) * 4);
  for (auto _ : state) {
    memcpy(to.data(), from.data(), to.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t(kValues) * 4);
}

}  // namespace

BENCHMARK(BM_Buffer_WriteU32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Buffer_ReadU32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Buffer_WriteF64Grow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy_SameBytes)->Unit(benchmark::kMillisecond);
