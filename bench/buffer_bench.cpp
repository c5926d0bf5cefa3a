// Sequential typed writes and reads of 10^7 values through a buffer (u8, u32 and f64),
// against a plain memcpy of the same bytes, in one run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/rvalue.h"
#include "data/buffer.h"

namespace {

// Moves ten million values one at a time through a standard buffer, each carried in an RValue, and
// sets a single block copy beside them for scale. The plain write and read cases use a fixed
// buffer of exactly the needed size; the growing case starts from an empty one in every iteration,
// so enlarging it is part of its time. Each case reports bytes processed, which makes different
// value sizes comparable.
constexpr int32_t kValues = 10000000;

// Tells apart just the types registered at the end; any other would count as 8 bytes.
int32_t SizeOf(int type) {
  return type == buffer_u8 ? 1 : type == buffer_u32 ? 4 : 8;
}

// range(0): the value type.
void BM_Buffer_Write(benchmark::State& state) {
  const int type = int(state.range(0));
  const int32_t size = SizeOf(type);
  Buffer_Standard b(kValues * size, buffer_fixed, size);
  for (auto _ : state) {
    // Without this rewind the second iteration would start at the end of a full fixed buffer.
    b.Seek(buffer_seek_start, 0);
    for (int32_t i = 0; i < kValues; ++i) {
      // The mask keeps values within 0 to 255, so they fit even a u8: 300 becomes 44.
      RValue v(double(i & 0xFF));
      b.Write(type, &v);
    }
    benchmark::DoNotOptimize(b.data);
  }
  state.SetBytesProcessed(state.iterations() * int64_t(kValues) * size);
}

void BM_Buffer_Read(benchmark::State& state) {
  const int type = int(state.range(0));
  const int32_t size = SizeOf(type);
  Buffer_Standard b(kValues * size, buffer_fixed, size);
  RValue out;
  for (auto _ : state) {
    b.Seek(buffer_seek_start, 0);
    double sum = 0;
    for (int32_t i = 0; i < kValues; ++i) {
      b.Read(type, &out);
      sum += out.val;
    }
    // Using the sum keeps the compiler from dropping the reads' results.
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * int64_t(kValues) * size);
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

// At four bytes a value it copies 40,000,000 bytes, the same amount as the u32 cases.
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

BENCHMARK(BM_Buffer_Write)
    ->Arg(buffer_u8)
    ->Arg(buffer_u32)
    ->Arg(buffer_f64)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Buffer_Read)
    ->Arg(buffer_u8)
    ->Arg(buffer_u32)
    ->Arg(buffer_f64)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Buffer_WriteF64Grow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy_SameBytes)->Unit(benchmark::kMillisecond);
