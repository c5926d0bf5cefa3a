// Refusing a game file from its first bytes: a sparse file of 3 GiB whose head shows it
// cannot load, read as the runner reads its game file. The goal: within 50 ms and 50 MB,
// whatever the file's size. The peak memory is the process's growth over the run, which a
// file read whole would take to its size.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "assets/game_file.h"
#include "core/console.h"

namespace {

struct GameFileBenchQuiet : tagIConsole {
  void Output(const char*, ...) override {}
};

long GameFileBenchPeakKb() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// range(0): 0 zeros (no FORM at all), 1 a FORM whose size word is one short, 2 zeros behind
// a FORM whose size word fits.
void BM_RefuseLargeFileFromItsHead(benchmark::State& state) {
  constexpr uint64_t kSize = 3ull << 30;
  const std::string path = "/tmp/kv_game_file_bench_" + std::to_string(getpid()) + ".win";
  uint8_t head[16] = {};
  if (state.range(0) > 0) std::memcpy(head, "FORM", 4);
  const uint32_t size = uint32_t(kSize - 8 - (state.range(0) == 1 ? 1 : 0));
  if (state.range(0) > 0) std::memcpy(head + 4, &size, 4);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || std::fwrite(head, 1, sizeof head, f) != sizeof head || std::fclose(f) != 0 ||
      truncate(path.c_str(), off_t(kSize)) != 0) {
    state.SkipWithError("cannot write the sparse file");
    return;
  }
  GameFileBenchQuiet quiet;
  tagIConsole* saved[3] = {DebugConsole, OutputConsole, TraceConsole};
  DebugConsole = OutputConsole = TraceConsole = &quiet;
  const long before = GameFileBenchPeakKb();
  bool refused = true;
  for (auto _ : state) {
    refused = refused && GameData_ReadGameFile(path.c_str()) == GameFileRead::kRefused;
  }
  state.counters["peak_growth_kb"] = double(GameFileBenchPeakKb() - before);
  DebugConsole = saved[0];
  OutputConsole = saved[1];
  TraceConsole = saved[2];
  GameData_FreeGameFileImage();
  std::remove(path.c_str());
  if (!refused) state.SkipWithError("the file was not refused from its head");
}

BENCHMARK(BM_RefuseLargeFileFromItsHead)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace
