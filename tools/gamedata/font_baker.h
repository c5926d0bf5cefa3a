// Bakes a font from a TrueType face: every glyph rasterised by FreeType at one pixel
// size, laid out on one font image, with the glyph table that both the game data's FONT
// element and the rich-text library's font project file are written from, so the two
// cannot disagree.
//
//   gamedata::BakedFont font = gamedata::BakeTrueTypeFont(path, 9, 32, 126);
//   std::vector<FontGlyphSpec> glyphs = gamedata::FontGlyphs(font);
//   std::string project = gamedata::FontProjectFile(font);
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "gamedata/font_chunk.h"

namespace gamedata {

struct BakedGlyph {
  uint16_t code = 0;
  // The glyph's rectangle inside the font image: its ink's width (the advance for a
  // glyph without ink) by the font's line height, from the top of the line.
  int32_t x = 0, y = 0, width = 0, height = 0;
  int32_t offset = 0;  // ink's left edge from the pen position
  int32_t shift = 0;   // pen advance
};

struct BakedFont {
  int32_t pixelSize = 0;
  int32_t lineHeight = 0;
  int32_t imageWidth = 0, imageHeight = 0;
  std::vector<uint8_t> rgba;  // white, coverage in alpha
  std::vector<BakedGlyph> glyphs;  // in code order

  // The glyph of a code, or null.
  const BakedGlyph* Find(uint32_t code) const;
  // Sum of the advances of a run of single-byte characters (unknown ones advance 0).
  int32_t Advance(const std::string& text) const;
};

// Throws std::runtime_error when the face cannot be opened or a glyph cannot be
// rasterised.
BakedFont BakeTrueTypeFont(const std::string& facePath, int32_t pixelSize, uint16_t first,
                           uint16_t last);

// The glyph table in the FONT chunk writer's form.
std::vector<FontGlyphSpec> FontGlyphs(const BakedFont& font);

// The font's project file in the current layout: "glyphs" an object whose members are
// the glyph objects ("character", "x", "y", "w", "h", "offset", "shift"), keyed by code.
std::string FontProjectFile(const BakedFont& font);

}  // namespace gamedata
