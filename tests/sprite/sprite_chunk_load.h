// Writes sprites into a game file with one 16 x 16 texture-page entry, which every frame
// and every vector fill entry of the descriptions names, and hands its SPRT chunk to the sprite
// table's reader with the newer-format flag as asked (left set). True when the pass stayed
// undamaged. The file must outlive the sprites, which point into it.
#pragma once
#include <cstring>
#include <vector>

#include "assets/chunk_walker.h"
#include "assets/game_image.h"
#include "assets/sprite_table.h"
#include "core/runtime_flags.h"
#include "gamedata/game_data_writer.h"
#include "gamedata/sprite_chunk.h"

namespace kvtest {

inline bool LoadSpriteChunk(std::vector<gamedata::SpriteSpec> sprites, bool newer,
                            std::vector<uint8_t>* file) {
  gamedata::GameDataWriter w;
  gamedata::HeaderSpec h;
  h.runtimeGeneration = newer ? 2 : 1;
  w.SetHeader(h);
  const int entry = w.AddTexturePageEntry({0, 0, 16, 16, 0, 0, 16, 16, 16, 16, 0});
  for (auto& s : sprites) {
    for (int& f : s.frames) f = entry;
    for (int& f : s.vectorEntries) f = entry;
  }
  gamedata::WriteSprites(w, sprites);
  *file = w.Build();
  const long at = gamedata::FindChunk(*file, "SPRT");
  if (at <= 0) return false;
  uint32_t length, tag;
  std::memcpy(&length, file->data() + at - 4, 4);
  std::memcpy(&tag, "SPRT", 4);
  GameImage image;
  image.data = file->data();
  image.length = uint32_t(file->size());
  g_NewerRuntime = newer;
  GameData_BeginPass();
  GameData_SetCurrentChunk(tag);
  Sprite_Load(file->data() + at, length, image);
  return !GameData_PassFailed();
}

}  // namespace kvtest
