// Insert and find of the Robin Hood map and the chained map beside std::unordered_map,
// over dense ids (as instance ids are) and scattered keys (as hashes are).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

#include "core/hash.h"
#include "core/hash_map.h"

namespace {

// Times filling and searching three map types with the same two templates. A small wrapper gives
// each map the same constructor, Insert and Find, so the benchmark code does not change with the
// type. All entries point at this one integer, which keeps the allocation of values out of the
// measurement. The insert case builds and destroys a map in every iteration, while the find case
// fills one before timing starts.
int g_value = 1;

// The fixed seed gives every map the same keys in the same order. Dense keys count up from 100000;
// scattered ones may be negative, and nothing here removes duplicates.
std::vector<int32_t> Keys(int64_t n, bool scattered) {
  std::vector<int32_t> keys(static_cast<size_t>(n));
  std::mt19937 rng(99);
  for (int64_t i = 0; i < n; ++i)
    keys[size_t(i)] = scattered ? int32_t(rng()) : int32_t(100000 + i);
  return keys;
}

// Gives the smallest power of two not below n: 1000 becomes 1024 and 100000 becomes 131072, while
// 0 or 1 gives 1. n must not exceed 2^30, the largest power of two an int32_t holds.
int32_t BucketsFor(int64_t n) {
  int32_t b = 1;
  while (b < n) b <<= 1;
  return b;
}

// Ignores the expected count and starts from 8, so the insert time includes growing.
struct RobinHood {
  CHashMap<int32_t, int*> map{8};
  explicit RobinHood(int64_t) {}
  void Insert(int32_t k) { map.Insert(k, &g_value); }
  int* Find(int32_t k) {
    const int32_t slot = map.FindSlot(k);
    // A negative slot means the key is absent; it becomes null, as in the other wrappers.
    return slot < 0 ? nullptr : map.entries[slot].value;
  }
};

// Unlike the other two, this map is given a bucket count to suit the number of keys, so its insert
// time starts from a table already sized.
struct Chained {
  Hash<int> map;
  explicit Chained(int64_t n) : map(BucketsFor(n)) {}
  void Insert(int32_t k) { map.Insert(k, &g_value); }
  int* Find(int32_t k) { return map.Find(k); }
};

// No reserve is made, so rehashing counts towards insertion; emplace leaves the entry alone when a
// key repeats.
struct Std {
  std::unordered_map<int32_t, int*> map;
  explicit Std(int64_t) {}
  void Insert(int32_t k) { map.emplace(k, &g_value); }
  int* Find(int32_t k) {
    auto it = map.find(k);
    return it == map.end() ? nullptr : it->second;
  }
};

template <typename Map, bool kScattered>
void BM_Insert(benchmark::State& state) {
  const auto keys = Keys(state.range(0), kScattered);
  for (auto _ : state) {
    Map m(state.range(0));
    for (int32_t k : keys) m.Insert(k);
    benchmark::DoNotOptimize(m.map);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Looks up just the keys it inserted, in insertion order, so the result is the cost of hits and
// says nothing about misses.
template <typename Map, bool kScattered>
void BM_Find(benchmark::State& state) {
  const auto keys = Keys(state.range(0), kScattered);
  Map m(state.range(0));
  for (int32_t k : keys) m.Insert(k);
  for (auto _ : state) {
    for (int32_t k : keys) benchmark::DoNotOptimize(m.Find(k));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// kind must be a string literal, since the names are joined from adjacent literals: "dense" gives
// Insert/dense/Hash. The last line has no semicolon, so each use supplies it.
#define KV_CONTAINER_BENCH(kind, scattered)                                                       \
  BENCHMARK(BM_Insert<RobinHood, scattered>)                                                      \
      ->Name("Insert/" kind "/CHashMap")                                                          \
      ->Arg(1000)                                                                                 \
      ->Arg(100000);                                                                              \
  BENCHMARK(BM_Insert<Chained, scattered>)->Name("Insert/" kind "/Hash")->Arg(1000)->Arg(100000); \
  BENCHMARK(BM_Insert<Std, scattered>)                                                            \
      ->Name("Insert/" kind "/unordered_map")                                                     \
      ->Arg(1000)                                                                                 \
      ->Arg(100000);                                                                              \
  BENCHMARK(BM_Find<RobinHood, scattered>)                                                        \
      ->Name("Find/" kind "/CHashMap")                                                            \
      ->Arg(1000)                                                                                 \
      ->Arg(100000);                                                                              \
  BENCHMARK(BM_Find<Chained, scattered>)->Name("Find/" kind "/Hash")->Arg(1000)->Arg(100000);     \
  BENCHMARK(BM_Find<Std, scattered>)->Name("Find/" kind "/unordered_map")->Arg(1000)->Arg(100000)

KV_CONTAINER_BENCH("dense", false);
KV_CONTAINER_BENCH("scattered", true);

}  // namespace
