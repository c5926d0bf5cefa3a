// The yardstick of the loading benchmarks: how fast the same file is read whole.
#pragma once
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/memory_manager.h"

// Writes the file out, then reads it whole three times; bytes a second. With `fresh`, each
// read goes into a block just taken from the memory manager and given back after, as a
// game reads its file once in a fresh process: the pages are faulted in by the read (on
// this kind of machine that costs about as much as the read itself). Otherwise all three
// go into one buffer cleared before the first, as a load after the first finds memory.
inline double Bench_FreadBytesPerSecond(const std::vector<uint8_t>& file, bool fresh = false) {
  const std::string path = "/tmp/kv_load_bench_" + std::to_string(getpid()) + ".win";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(file.data(), 1, file.size(), f);
  std::fclose(f);
  std::vector<uint8_t> buffer(fresh ? 0 : file.size());
  constexpr int kReads = 3;
  double seconds = 0;
  for (int i = 0; i < kReads; ++i) {
    const auto start = std::chrono::steady_clock::now();
    uint8_t* into = fresh ? static_cast<uint8_t*>(KV_ALLOC(file.size())) : buffer.data();
    f = into ? std::fopen(path.c_str(), "rb") : nullptr;
    if (f) {
      benchmark::DoNotOptimize(std::fread(into, 1, file.size(), f));
      std::fclose(f);
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (fresh && into) KV_FREE(into);
    if (!f) return 0;
  }
  std::remove(path.c_str());
  return seconds > 0 ? double(file.size()) * kReads / seconds : 0;
}

// The counters every load benchmark reports against the read of its file: the reads' rates,
// the first load's rate, and the first load and the mean load against the warm read, and
// the first against a read into fresh memory, as a game reads its file in the process
// that loads it (both touch fresh pages, which cost here about as much as the read).
inline void Bench_ReportLoadAgainstRead(benchmark::State& state, const std::vector<uint8_t>& file,
                                        double firstSeconds, double loadSeconds) {
  const double size = double(file.size());
  state.counters["fread_bytes_per_second"] = Bench_FreadBytesPerSecond(file);
  state.counters["first_bytes_per_second"] = firstSeconds > 0 ? size / firstSeconds : 0;
  const double readSeconds = size / state.counters["fread_bytes_per_second"];
  state.counters["first_to_read"] = firstSeconds / readSeconds;
  state.counters["fresh_read_bytes_per_second"] = Bench_FreadBytesPerSecond(file, true);
  state.counters["first_to_fresh_read"] =
      firstSeconds * state.counters["fresh_read_bytes_per_second"] / size;
  state.counters["load_to_read"] = loadSeconds / double(state.iterations()) / readSeconds;
}
