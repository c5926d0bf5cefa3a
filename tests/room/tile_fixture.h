// Tile sets for the tile-map tests: a BGND chunk written by the game data writer and
// handed to its reader, the file kept alive while the tile sets read from it.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "assets/background.h"
#include "assets/chunk_walker.h"
#include "assets/game_image.h"
#include "gamedata/asset_chunks.h"
#include "gamedata/game_data_writer.h"

namespace tiletest {

struct TileSetFile {
  std::vector<uint8_t> bytes;
  // Writes the backgrounds (entries of texture pages first) and reads the BGND chunk;
  // false when the reader found damage, with the fault in `fault`.
  bool Load(const std::vector<gamedata::TexturePageEntrySpec>& entries,
            const std::vector<gamedata::BackgroundSpec>& tileSets) {
    gamedata::GameDataWriter w;
    for (const auto& e : entries) w.AddTexturePageEntry(e);
    gamedata::WriteBackgrounds(w, tileSets);
    bytes = w.Build();
    const long at = gamedata::FindChunk(bytes, "BGND");
    if (at <= 0) return false;
    uint32_t length;
    std::memcpy(&length, bytes.data() + at - 4, 4);
    GameImage image;
    image.data = bytes.data();
    image.length = uint32_t(bytes.size());
    GameData_BeginPass();
    const bool read = Background_Load(bytes.data() + at, length, image);
    fault = GameData_FirstFault();
    return read && !GameData_PassFailed();
  }
  std::string fault;
};

}  // namespace tiletest
