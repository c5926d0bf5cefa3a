// Writer of the font chunk (FONT): elements in the layout of the file's version (the
// vertical-offset word from version 17), glyph records and their kerning pairs.
//
//   gamedata::WriteFonts(w, {{.name = "fnt_label", .displayName = "DejaVu Sans",
//                             .size = 12, .entry = e, .glyphs = {{'A', 0, 0, 8, 12, 9, 0}}}});
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "gamedata/game_data_writer.h"

namespace gamedata {

struct FontGlyphSpec {
  uint16_t code = 0;
  int16_t x = 0, y = 0, width = 0, height = 0, shift = 0, offset = 0;
  std::vector<std::pair<int16_t, int16_t>> kerning = {};  // {other character, amount}
};

struct FontSpec {
  bool present = true;  // false leaves the index empty (offset 0)
  std::string name = {};
  std::string displayName = {};
  float size = 12;  // a whole size is written as is, any other as the negated float's bits
  bool bold = false, italic = false;
  uint16_t first = 32;
  uint8_t charset = 0;
  int32_t antialias = -1;  // written as antialias + 1 in the packed word's top byte
  int32_t last = 127;
  int entry = -1;  // from GameDataWriter::AddTexturePageEntry; -1 for none
  float scaleX = 1, scaleY = 1;
  int32_t verticalOffset = 0;  // written from version 17 only
  std::vector<FontGlyphSpec> glyphs = {};
  // Overrides the glyph count written (damaged files); -1: the number of glyphs.
  int32_t glyphCountOverride = -1;
};

// The size word: a whole non-negative size as itself, else the bits of the negated size.
uint32_t FontSizeWord(float size);

void WriteFonts(GameDataWriter& w, const std::vector<FontSpec>& fonts);

}  // namespace gamedata
