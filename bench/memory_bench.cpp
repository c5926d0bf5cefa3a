// Small-size allocation and free through the memory manager against the C heap.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "core/memory_manager.h"

namespace {

constexpr int kBatch = 256;

// One block is live at a time, so the manager can serve each request from the block just freed;
// the batch rows deny it that.
void BM_Manager_AllocFree(benchmark::State& state) {
  uint32_t size = (uint32_t)state.range(0);
  for (auto _ : state) {
    void* p = KV_ALLOC(size);
    benchmark::DoNotOptimize(p);
    KV_FREE(p);
  }
}

void BM_Malloc_AllocFree(benchmark::State& state) {
  size_t size = (size_t)state.range(0);
  for (auto _ : state) {
    void* p = malloc(size);
    // Lets the pointer escape; otherwise the compiler may remove the malloc and free as a pair.
    benchmark::DoNotOptimize(p);
    free(p);
  }
}

// A batch of live blocks freed in allocation order, as a table build and teardown does.
void BM_Manager_Batch(benchmark::State& state) {
  uint32_t size = (uint32_t)state.range(0);
  std::vector<void*> v(kBatch);
  for (auto _ : state) {
    for (auto& p : v) p = KV_ALLOC(size);
    benchmark::DoNotOptimize(v.data());
    for (void* p : v) KV_FREE(p);
  }
  // Counts blocks, not passes: 10 iterations report 2,560 items, so the rate is per allocation and
  // free.
  state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_Malloc_Batch(benchmark::State& state) {
  size_t size = (size_t)state.range(0);
  std::vector<void*> v(kBatch);
  for (auto _ : state) {
    for (auto& p : v) p = malloc(size);
    benchmark::DoNotOptimize(v.data());
    for (void* p : v) free(p);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

// Starts with a bare Arg because it is pasted after "->"; sharing it keeps both sides on the same
// sizes.
#define KV_SIZES Arg(8)->Arg(16)->Arg(32)->Arg(64)->Arg(256)->Arg(512)->Arg(2048)
BENCHMARK(BM_Manager_AllocFree)->KV_SIZES;
BENCHMARK(BM_Malloc_AllocFree)->KV_SIZES;
BENCHMARK(BM_Manager_Batch)->KV_SIZES;
BENCHMARK(BM_Malloc_Batch)->KV_SIZES;
// Each of the four threads runs the whole function with its own locals, so the allocator is what
// they contend for.
BENCHMARK(BM_Manager_AllocFree)->Arg(16)->Threads(4);
BENCHMARK(BM_Malloc_AllocFree)->Arg(16)->Threads(4);
BENCHMARK(BM_Manager_Batch)->Arg(64)->Threads(4);
BENCHMARK(BM_Malloc_Batch)->Arg(64)->Threads(4);

}  // namespace
