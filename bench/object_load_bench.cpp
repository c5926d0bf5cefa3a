// Start-up with many objects: reading a generated object table and building the
// per-event object lists and collision pairs, at 10^3, 10^4 and 10^5 objects.
#include <benchmark/benchmark.h>

#include <vector>

#include "assets/chunk_tags.h"
#include "assets/chunk_walker.h"
#include "assets/event_lists.h"
#include "assets/object.h"
#include "gamedata/asset_chunks.h"

namespace {

// Chains of ten objects (each a child of the one before), every object with a step and
// an alarm handler, every tenth with a collision handler against another object.
std::vector<uint8_t> GeneratedGame(int count) {
  std::vector<gamedata::ObjectSpec> objects(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    auto& o = objects[size_t(i)];
    o.name = "obj_" + std::to_string(i);
    o.parent = i % 10 ? i - 1 : -1;
    o.events = {{3, 0, -1}, {2, i % 12, -1}};
    if (i % 10 == 0) o.events.push_back({4, (i * 7 + 3) % count, -1});
  }
  gamedata::GameDataWriter w;
  w.SetHeader({});
  gamedata::WriteObjects(w, objects);
  return w.Build();
}

void BM_LoadObjects(benchmark::State& state) {
  std::vector<uint8_t> file = GeneratedGame(int(state.range(0)));
  GameData_RegisterChunkReader(ChunkTag("OBJT"), Object_Load);
  for (auto _ : state) {
    std::vector<uint8_t> image = file;
    bool loaded = GameData_WalkChunks(image.data(), uint32_t(image.size()));
    ObjectLists_Build();
    benchmark::DoNotOptimize(loaded);
    state.PauseTiming();
    Object_Free();
    ObjectLists_Free();
    state.ResumeTiming();
  }
  GameData_RegisterChunkReader(ChunkTag("OBJT"), nullptr);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_LoadObjects)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadObjects)->Arg(100000)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
