// Writer of the sprite chunk (SPRT): short and extended elements, frames as texture-page
// entries, bit-packed collision masks and the nine-slice record.
//
//   gamedata::WriteSprites(w, {{.name = "spr_ball", .width = 4, .height = 4,
//                               .frames = {entry}, .masks = {{...16 bytes...}}}});
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "gamedata/game_data_writer.h"

namespace gamedata {

struct NineSliceSpec {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool enabled = true;
  int32_t tileModes[5] = {0, 0, 0, 0, 0};
};

struct SpriteSpec {
  bool present = true;  // false leaves the index empty (offset 0)
  std::string name = {};
  int32_t width = 1, height = 1;
  int32_t bboxLeft = 0, bboxRight = 0, bboxBottom = 0, bboxTop = 0;
  bool transparent = true, smooth = false, preload = true;
  int32_t bboxMode = 0;
  int32_t collisionKind = 1;  // 1 precise, 2 rotated rectangle
  int32_t xOrigin = 0, yOrigin = 0;
  // Entries from GameDataWriter::AddTexturePageEntry; -1 writes a null entry.
  std::vector<int> frames = {};
  // One per mask: width x height bytes (non-zero solid), packed on writing.
  std::vector<std::vector<uint8_t>> masks = {};
  // Extended form: the element version (-1 writes the short form) and kind.
  int32_t version = -1;
  int32_t kind = 0;
  float playbackSpeed = 30.0f;
  int32_t playbackSpeedType = 0;
  bool hasNineSlice = false;
  NineSliceSpec nineSlice = {};
  // Overrides the packed mask count written (damaged files); -1: the number of masks.
  int32_t maskCountOverride = -1;
  // Bytes dropped from the end of the packed masks (damaged files).
  uint32_t maskBytesDropped = 0;
};

// Width x height bytes into rows of (width + 7) / 8 bytes, most significant bit first.
std::vector<uint8_t> PackSpriteMask(const std::vector<uint8_t>& mask, int32_t width,
                                    int32_t height);

void WriteSprites(GameDataWriter& w, const std::vector<SpriteSpec>& sprites);

}  // namespace gamedata
