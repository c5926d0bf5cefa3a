// A 1000 x 1000 tile map of 16-pixel tiles (random tiles of a 256-tile set with random
// mirror, flip and rotate bits, fixed seed, one cell in eight empty) scrolled under a
// 1280 x 720 view by (7, 3) pixels a frame, drawn through the batched path on a hidden
// 1280 x 720 window of the offscreen driver with swap interval 0. Reports milliseconds
// per frame (mean over 200 frames after 10 warm-up frames).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "assets/background.h"
#include "assets/chunk_walker.h"
#include "assets/game_image.h"
#include "bench_window.h"
#include "core/runtime_flags.h"
#include "gamedata/asset_chunks.h"
#include "gamedata/game_data_writer.h"
#include "gfx/render_state.h"
#include "gfx/texture_records.h"
#include "room/layers.h"
#include "room/tilemap.h"
#include "sprite/sprite_module.h"

namespace {

// Builds a small game-data file in memory, loads its one tile set through Background_Load and
// times Tilemap_Draw over a random map that uses it. The rig is constructed on the first call of
// Rig and kept, and its ok flag is set last, so a setup step that fails makes the benchmark skip.
// The loaded tile set and the map point into the rig's buffers instead of owning copies, so those
// buffers must stay unchanged while frames are drawn.
constexpr int kCells = 1000, kTile = 16, kSetColumns = 16, kSetTiles = 256;

struct TilemapRig {
  std::unique_ptr<PlatformWindow> window;
  // The loaded background keeps pointers into these bytes for its texture-page entry and frame
  // table, so the vector has to outlive the drawing and must not reallocate after the load.
  std::vector<uint8_t> file;
  std::vector<uint32_t> cells;
  CLayerTilemapElement map;
  bool ok = false;

  TilemapRig() {
    if (!kvbench::OpenBenchWindow("tile map bench", &window)) return;
    Sprite_RegisterModule();
    // Must be set before Background_Load: the loader reads the tile fields of a record only when
    // this flag is on and the record's version is at least 2.
    g_NewerRuntime = true;
    const int side = kSetColumns * kTile;
    std::vector<uint32_t> texels(size_t(side) * side);
    // The multiplication scatters the colour bits so that neighbouring texels differ, and the OR
    // forces full alpha. Texel 1, for example, becomes 0xFF3779B1.
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = 0xFF000000u | uint32_t(i * 2654435761u);
    const int32_t page =
        GR_Texture_CreateFromPixels(side, side, texels.data(), uint32_t(texels.size() * 4));
    if (page < 0) return;
    gamedata::GameDataWriter w;
    const int entry = w.AddTexturePageEntry({.width = int16_t(side),
                                             .height = int16_t(side),
                                             .cropWidth = int16_t(side),
                                             .cropHeight = int16_t(side),
                                             .fullWidth = int16_t(side),
                                             .fullHeight = int16_t(side),
                                             .texture = int16_t(page)});
    gamedata::BackgroundSpec set{.name = "bench",
                                 .texturePage = entry,
                                 .tileVersion = 2,
                                 .tileWidth = kTile,
                                 .tileHeight = kTile,
                                 .columns = kSetColumns,
                                 .framesPerTile = 1,
                                 .tileCount = kSetTiles};
    // An identity table: with one frame per tile, tile t shows image tile t.
    for (uint32_t i = 0; i < kSetTiles; ++i) set.frames.push_back(i);
    gamedata::WriteBackgrounds(w, {set});
    file = w.Build();
    const long at = gamedata::FindChunk(file, "BGND");
    if (at <= 0) return;
    uint32_t length;
    // The chunk's length is the 32-bit word just before its data.
    std::memcpy(&length, file.data() + at - 4, 4);
    GameImage image;
    image.data = file.data();
    image.length = uint32_t(file.size());
    GameData_BeginPass();
    // Background_Load returns true even when it stops at a damaged record, so the pass state is
    // checked as well.
    if (!Background_Load(file.data() + at, length, image) || GameData_PassFailed()) return;

    std::mt19937 random(1234);
    cells.resize(size_t(kCells) * kCells);
    for (uint32_t& c : cells) {
      const uint32_t r = random();
      // The low three bits decide emptiness, the next bits pick a tile from 1 to 255, and three
      // more land in bits 28 to 30 as the orientation. For r = 0x5009 the tile is 2561 % 255 + 1 =
      // 12 and the orientation bits are 5, giving 0x5000000C.
      c = (r % 8 == 0) ? 0 : ((r >> 3) % (kSetTiles - 1) + 1) | ((r >> 12) & 7u) << 28;
    }
    map.type = kLayerElementTilemap;
    map.tileset = 0;
    map.width = map.height = kCells;
    map.tiles = cells.data();
    ok = true;
  }
};

TilemapRig& Rig() {
  static TilemapRig rig;
  return rig;
}

void BM_TilemapScrolled(benchmark::State& state) {
  TilemapRig& rig = Rig();
  if (!rig.ok) {
    state.SkipWithError("no offscreen device");
    return;
  }
  int frame = 0;
  kvbench::MeasureFrames(state, 10, [&] {
    // The modulus, 16000 - 1280 = 14720 across and 16000 - 720 = 15280 down, keeps the whole view
    // inside the map. Frame 100 starts at (700, 300).
    const int32_t left = (frame * 7) % (kCells * kTile - kvbench::kWidth);
    const int32_t top = (frame * 3) % (kCells * kTile - kvbench::kHeight);
    ++frame;
    const int32_t area[4] = {left, top, left + kvbench::kWidth, top + kvbench::kHeight};
    GR_D3D_StartFrame();
    Tilemap_Draw(area, nullptr, &rig.map, 0, 0, 0);
    GR_D3D_EndFrame(true);
  });
}
BENCHMARK(BM_TilemapScrolled)->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace
