// The yardstick of the loading benchmarks: how fast the same file is read whole.
#pragma once
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

// Writes the file out, then reads it whole three times; bytes a second.
inline double Bench_FreadBytesPerSecond(const std::vector<uint8_t>& file) {
  const std::string path = "/tmp/kv_load_bench_" + std::to_string(getpid()) + ".win";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(file.data(), 1, file.size(), f);
  std::fclose(f);
  std::vector<uint8_t> buffer(file.size());
  const auto start = std::chrono::steady_clock::now();
  constexpr int kReads = 3;
  for (int i = 0; i < kReads; ++i) {
    f = std::fopen(path.c_str(), "rb");
    if (!f) break;
    benchmark::DoNotOptimize(std::fread(buffer.data(), 1, buffer.size(), f));
    std::fclose(f);
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::remove(path.c_str());
  return seconds > 0 ? double(file.size()) * kReads / seconds : 0;
}
