// Refusing a game file from its first bytes, or from its chunk headers: sparse files of 3 GiB
// whose head, or whose chunk headers read where they lie, show that they cannot load, read as
// the runner reads its game file. The goals: from the head within 50 ms and 50 MB, from the
// chunk headers within 5 s and 200 MB, whatever the file's size. The peak memory is the
// process's growth over the run, which a file read whole would take to its size.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "assets/chunk_walker.h"
#include "assets/game_file.h"
#include "assets/game_header.h"
#include "core/console.h"
#include "gamedata/game_data_writer.h"

namespace {

struct GameFileBenchQuiet : tagIConsole {
  void Output(const char*, ...) override {}
};

long GameFileBenchPeakKb() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Writes `head` at the start of a sparse file of `size` bytes and `tail` at its end; false
// when the file cannot be made.
bool GameFileBenchSparse(const std::string& path, const std::vector<uint8_t>& head,
                         const std::vector<uint8_t>& tail, uint64_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(head.data(), 1, head.size(), f) == head.size() && std::fclose(f) == 0;
  ok = ok && truncate(path.c_str(), off_t(size - tail.size())) == 0;
  if (ok && !tail.empty()) {
    f = std::fopen(path.c_str(), "ab");
    ok = f && std::fwrite(tail.data(), 1, tail.size(), f) == tail.size();
    if (f) ok = std::fclose(f) == 0 && ok;
  }
  return ok;
}

// Reads the file as the runner does, over and over, up to its refusal: by the reading, or
// else by the first pass or the walk over the image read; skips the run unless it is refused.
void GameFileBenchRefuse(benchmark::State& state, const std::string& path) {
  GameFileBenchQuiet quiet;
  tagIConsole* saved[3] = {DebugConsole, OutputConsole, TraceConsole};
  DebugConsole = OutputConsole = TraceConsole = &quiet;
  const long before = GameFileBenchPeakKb();
  bool refused = true;
  for (auto _ : state) {
    const GameFileRead read = GameData_ReadGameFile(path.c_str());
    refused = refused && (read == GameFileRead::kRefused ||
                          (read == GameFileRead::kRead &&
                           !(Code_Load(g_pGameFileImage, g_GameFileLength) && LoadGameData())));
    GameData_FreeGameFileImage();
  }
  state.counters["peak_growth_kb"] = double(GameFileBenchPeakKb() - before);
  DebugConsole = saved[0];
  OutputConsole = saved[1];
  TraceConsole = saved[2];
  std::remove(path.c_str());
  if (!refused) state.SkipWithError("the file was not refused");
}

std::string GameFileBenchPath() {
  return "/tmp/kv_game_file_bench_" + std::to_string(getpid()) + ".win";
}

// range(0): 0 zeros (no FORM at all), 1 a FORM whose size word is one short, 2 zeros behind
// a FORM whose size word fits.
void BM_RefuseLargeFileFromItsHead(benchmark::State& state) {
  constexpr uint64_t kSize = 3ull << 30;
  const std::string path = GameFileBenchPath();
  std::vector<uint8_t> head(16, 0);
  if (state.range(0) > 0) std::memcpy(head.data(), "FORM", 4);
  const uint32_t size = uint32_t(kSize - 8 - (state.range(0) == 1 ? 1 : 0));
  if (state.range(0) > 0) std::memcpy(head.data() + 4, &size, 4);
  if (!GameFileBenchSparse(path, head, {}, kSize)) {
    state.SkipWithError("cannot write the sparse file");
    return;
  }
  GameFileBenchRefuse(state, path);
}

BENCHMARK(BM_RefuseLargeFileFromItsHead)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// A game's chunks, 3 GiB of chunk data after them, and then garbage that the chunk headers
// already refuse. range(0): 0 a chunk whose tag is no text, 1 a chunk header whose length
// runs past the end of the file; range(1): the chunks the 3 GiB are cut into (one large one,
// or many of 64 KiB, where a file holds many chunks to step over).
void BM_RefuseLargeFileFromItsChunkHeaders(benchmark::State& state) {
  constexpr uint64_t kSize = 3ull << 30;
  const std::string path = GameFileBenchPath();
  gamedata::GameDataWriter w;
  w.SetHeader(gamedata::HeaderSpec{});
  w.AddCodeEntry({.name = "kvl_Script_main", .code = {0, 0, 0, 0}});
  std::vector<uint8_t> head = w.Build();
  const std::vector<uint8_t> garbage =
      state.range(0) == 0
          ? std::vector<uint8_t>{0xff, 0xff, 0xff, 0xff, 4, 0, 0, 0, 0xff, 0xff, 0xff, 0xff}
          : std::vector<uint8_t>{'S', 'T', 'R', 'G', 0xf0, 0xff, 0xff, 0xff, 0, 0, 0, 0};
  // The chunks of the padding: each a DAFL header and its data, the last one taking what is
  // left before the garbage.
  const uint64_t padding = kSize - head.size() - garbage.size();
  const uint64_t chunks = uint64_t(state.range(1));
  const uint64_t each = padding / chunks;
  uint64_t at = head.size();
  FILE* f = std::fopen(path.c_str(), "wb");
  bool ok = f && std::fwrite(head.data(), 1, head.size(), f) == head.size();
  for (uint64_t i = 0; ok && i < chunks; ++i) {
    const uint64_t span = i + 1 == chunks ? kSize - garbage.size() - at : each;
    const uint32_t length = uint32_t(span - 8);
    uint8_t header[8] = {'D', 'A', 'F', 'L'};
    std::memcpy(header + 4, &length, 4);
    ok = fseeko(f, off_t(at), SEEK_SET) == 0 && std::fwrite(header, 1, 8, f) == 8;
    at += span;
  }
  ok = ok && fseeko(f, off_t(at), SEEK_SET) == 0 &&
       std::fwrite(garbage.data(), 1, garbage.size(), f) == garbage.size();
  const uint32_t sizeWord = uint32_t(kSize - 8);
  ok = ok && fseeko(f, 4, SEEK_SET) == 0 && std::fwrite(&sizeWord, 1, 4, f) == 4;
  if (f) ok = std::fclose(f) == 0 && ok;
  if (!ok) {
    std::remove(path.c_str());
    state.SkipWithError("cannot write the sparse file");
    return;
  }
  GameFileBenchRefuse(state, path);
}

BENCHMARK(BM_RefuseLargeFileFromItsChunkHeaders)
    ->ArgsProduct({{0, 1}, {1, (int64_t(3) << 30) / (64 << 10)}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
