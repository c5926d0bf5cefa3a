// Start-up with many objects: reading a generated object table and building the
// per-event object lists and collision pairs, at 10^3, 10^4 and 10^5 objects and on a
// file of 100 MB of objects (there also with every handler map made), beside reading the
// same file whole.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "assets/chunk_tags.h"
#include "assets/chunk_walker.h"
#include "assets/event_lists.h"
#include "assets/game_file.h"
#include "assets/object.h"
#include "core/memory_manager.h"
#include "fread_yardstick.h"
#include "gamedata/asset_chunks.h"

namespace {

// Chains of ten objects (each a child of the one before), every object with a step and
// an alarm handler, every tenth with a collision handler against another object. With
// `plain`, objects without parents that have only a create and a step handler. With
// `many`, the chains' objects hold 15 handlers each (create, destroy, three steps, six
// alarms, two draws and two others), every tenth also the collision handler.
std::vector<uint8_t> GeneratedGame(int count, bool plain = false, bool many = false) {
  std::vector<gamedata::ObjectSpec> objects(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    auto& o = objects[size_t(i)];
    o.name = "obj_" + std::to_string(i);
    if (plain) {
      o.events = {{0, 0, -1}, {3, 0, -1}};
      continue;
    }
    if (many) {
      o.parent = i % 10 ? i - 1 : -1;
      o.events = {{0, 0, -1}, {1, 0, -1},  {3, 0, -1},  {3, 1, -1}, {3, 2, -1},
                  {8, 0, -1}, {8, 64, -1}, {7, 10, -1}, {7, 11, -1}};
      for (int a = 0; a < 6; ++a) o.events.push_back({2, (i + a) % 12, -1});
      if (i % 10 == 0) o.events.push_back({4, (i * 7 + 3) % count, -1});
      continue;
    }
    o.parent = i % 10 ? i - 1 : -1;
    o.events = {{3, 0, -1}, {2, i % 12, -1}};
    if (i % 10 == 0) o.events.push_back({4, (i * 7 + 3) % count, -1});
  }
  gamedata::GameDataWriter w;
  w.SetHeader({});
  gamedata::WriteObjects(w, objects);
  return w.Build();
}

// The objects a file of about that many megabytes holds (measured: some 330 bytes an
// object in the chunk, some 850 with 15 handlers).
int ObjectsForMegabytes(int megabytes, bool many = false) {
  return int((size_t(megabytes) << 20) / (many ? 850 : 330));
}

// The C heap's blocks in use and the memory manager's bulk blocks in mappings of its own.
size_t BenchHeapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd + size_t(MemoryManager_MappedBulkBytes());
}

// The bytes of memory the kernel has supplied to the process so far: a fault of a small
// page for each small page, and the huge pages the process holds (read from
// smaps_rollup; a huge page is faulted in whole, and one a load gives back is kept for
// the next load, so the count grows by the huge pages a load touches fresh). On this kind
// of machine fresh memory costs more than the rest of a load's work.
int64_t BenchHugePageBytes() {
  FILE* f = std::fopen("/proc/self/smaps_rollup", "r");
  if (!f) return 0;
  char line[256];
  long long kb = 0;
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "AnonHugePages: %lld kB", &kb) == 1) break;
  std::fclose(f);
  return int64_t(kb) << 10;
}
int64_t BenchFreshBytes() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return (int64_t(usage.ru_minflt) + int64_t(usage.ru_majflt)) * int64_t(sysconf(_SC_PAGESIZE)) +
         BenchHugePageBytes();
}

// range(0): objects, or with range(1) 1, 3 or 4, megabytes of objects; range(1) 2: that many
// objects with only a create and a step handler and no parent; range(1) 3: also every
// handler map made (a map waits for its first use), as if every object were used; range(1)
// 4: objects of 15 handlers each, and 5: those with every handler map made.
void BM_LoadObjects(benchmark::State& state) {
  const bool megabytes = state.range(1) == 1 || state.range(1) >= 3;
  const bool many = state.range(1) >= 4;
  const int count =
      megabytes ? ObjectsForMegabytes(int(state.range(0)), many) : int(state.range(0));
  std::vector<uint8_t> file = GeneratedGame(count, state.range(1) == 2, many);
  GameData_RegisterChunkReader(ChunkTag("OBJT"), Object_Load);
  std::vector<uint8_t> image;
  double bytesPerObject = 0;
  int64_t fresh = 0;
  // The first load's time on its own: the ones after it may find memory the last one gave
  // back still held by the heap, which a game loading once never does.
  double firstSeconds = 0, loadSeconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    image = file;
    const size_t before = BenchHeapInUse();
    const int64_t freshBefore = BenchFreshBytes();
    const auto start = std::chrono::steady_clock::now();
    state.ResumeTiming();
    GameFile_SetImageBounds(image.data(), uint32_t(image.size()));
    bool loaded = GameData_WalkChunks(image.data(), uint32_t(image.size()));
    ObjectLists_Build();
    if (state.range(1) == 3 || state.range(1) == 5) Object_MakeAllEvents();
    benchmark::DoNotOptimize(loaded);
    state.PauseTiming();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (firstSeconds == 0) firstSeconds = seconds;
    loadSeconds += seconds;
    fresh += BenchFreshBytes() - freshBefore;
    bytesPerObject = double(BenchHeapInUse() - before) / count;
    Object_Free();
    ObjectLists_Free();
    state.ResumeTiming();
  }
  GameData_RegisterChunkReader(ChunkTag("OBJT"), nullptr);
  GameFile_SetImageBounds(nullptr, 0);
  state.SetItemsProcessed(state.iterations() * count);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
  state.counters["bytes_per_object"] = bytesPerObject;
  // The memory a load holds against the file's size (the goal: at most 3); the load's time
  // against reading the file whole (the goal: at most 1.5).
  state.counters["memory_to_file"] = bytesPerObject * count / double(file.size());
  Bench_ReportLoadAgainstRead(state, file, firstSeconds, loadSeconds);
  // Fresh memory a load touches, an object.
  state.counters["fresh_bytes_per_object"] = double(fresh) / double(state.iterations()) / count;
}

BENCHMARK(BM_LoadObjects)->Args({1000, 0})->Args({10000, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadObjects)->Args({100000, 0})->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadObjects)->Args({100, 1})->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadObjects)->Args({100000, 2})->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadObjects)->Args({100, 3})->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadObjects)->Args({100, 4})->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadObjects)->Args({100, 5})->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
