// Start-up with large rooms: reading a generated room chunk whose asset layers hold many
// tile elements, at 5, 20 and 100 MB of rooms, alone and with every room's layers made,
// and one whose rooms hold many placed instances (each with its creation-code slots), at
// 100 MB, beside reading the same file whole.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "assets/chunk_tags.h"
#include "assets/chunk_walker.h"
#include "assets/game_file.h"
#include "assets/room.h"
#include "assets/room_table.h"
#include "core/runtime_flags.h"
#include "fread_yardstick.h"
#include "gamedata/asset_chunks.h"
#include "gamedata/game_data_writer.h"
#include "room/layers.h"
#include "room/room_module.h"
#include "vm/code_object.h"

namespace {

constexpr int kTilesPerLayer = 4096;
constexpr int kInstancesPerRoom = 16384;

// Rooms of four asset layers each, every layer full of tiles, until the file holds the
// given number of megabytes; with `instances`, rooms of placed instances instead.
std::vector<uint8_t> RoomLoadGame(int megabytes, bool instances = false) {
  const size_t target = size_t(megabytes) << 20;
  std::vector<gamedata::RoomSpec> rooms;
  size_t estimate = 0;
  while (estimate < target) {
    gamedata::RoomSpec room;
    room.name = "rm_" + std::to_string(rooms.size());
    room.format = 2;
    if (instances) {
      room.instances.resize(kInstancesPerRoom);
      for (int i = 0; i < kInstancesPerRoom; ++i)
        room.instances[size_t(i)] = {.x = i % 128 * 8,
                                     .y = i / 128 * 8,
                                     .id = 100001 + int32_t(rooms.size()) * kInstancesPerRoom + i};
      rooms.push_back(std::move(room));
      // The entry and its place in the list.
      estimate += size_t(kInstancesPerRoom) * (kRoomEntrySize + 4);
      continue;
    }
    for (int l = 0; l < 4; ++l) {
      gamedata::RoomLayerSpec layer{
          .name = "Assets" + std::to_string(l), .id = l + 1, .type = 3, .depth = 100 * l};
      layer.tiles.resize(kTilesPerLayer);
      for (int t = 0; t < kTilesPerLayer; ++t)
        layer.tiles[size_t(t)] = {.x = t % 64 * 16, .y = t / 64 * 16, .id = 10000001 + t};
      room.layers.push_back(std::move(layer));
    }
    rooms.push_back(std::move(room));
    // About 52 bytes a tile with its list entry.
    estimate += size_t(4) * kTilesPerLayer * 52;
  }
  gamedata::GameDataWriter w;
  w.SetHeader({});
  gamedata::WriteRooms(w, rooms);
  return w.Build();
}

// range(0): megabytes of rooms; with range(1) 1, every room's layers are also asked for
// once loaded (the layers of a room are made at their first use, not at load); with 2, the
// rooms hold instances instead of layers.
void BM_LoadRooms(benchmark::State& state) {
  const std::vector<uint8_t> file = RoomLoadGame(int(state.range(0)), state.range(1) == 2);
  const bool savedNewer = g_NewerRuntime;
  g_NewerRuntime = true;
  Room_RegisterModule();
  // The first pass starts as a game's does, with no record blocks kept from earlier pools.
  RoomLayers_FreePools();
  RoomLayers_ReleaseSpareBlocks();
  RoomLayers_InitPools();
  GameData_RegisterChunkReader(ChunkTag("ROOM"), Room_Load);
  std::vector<uint8_t> image;
  // The first pass on its own: the passes after it build into the record blocks the first
  // one took, which a game making each room's layers once never does.
  double firstSeconds = 0, loadSeconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    image = file;
    const auto start = std::chrono::steady_clock::now();
    state.ResumeTiming();
    GameFile_SetImageBounds(image.data(), uint32_t(image.size()));
    bool loaded = GameData_WalkChunks(image.data(), uint32_t(image.size()));
    benchmark::DoNotOptimize(loaded);
    if (state.range(1) == 1)
      for (int32_t r = 0; r < Room_GetCount(); ++r)
        benchmark::DoNotOptimize(RoomLayers_Existing(Room_Data(r)));
    state.PauseTiming();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (firstSeconds == 0) firstSeconds = seconds;
    loadSeconds += seconds;
    // Each pass starts as the runner does, with pools of their first size and no
    // creation codes.
    Room_Free();
    Code_FreeCreationCodes();
    RoomLayers_FreePools();
    RoomLayers_InitPools();
    state.ResumeTiming();
  }
  GameData_RegisterChunkReader(ChunkTag("ROOM"), nullptr);
  GameFile_SetImageBounds(nullptr, 0);
  RoomLayers_FreePools();
  RoomLayers_ReleaseSpareBlocks();
  g_NewerRuntime = savedNewer;
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
  // The load's time against reading the file whole (the goal at 100 MB: at most 1.2).
  Bench_ReportLoadAgainstRead(state, file, firstSeconds, loadSeconds);
}

BENCHMARK(BM_LoadRooms)->Args({5, 0})->Args({20, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadRooms)->Args({100, 0})->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadRooms)->Args({5, 1})->Args({20, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadRooms)->Args({100, 1})->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadRooms)->Args({100, 2})->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
