// Bakes a font, either from a TrueType face (every glyph rasterised by FreeType at one
// pixel size) or from blocks (every glyph a solid rectangle of given size, for tests that
// work pixels out by hand), laid out on one font image, with the glyph table that both the
// game data's FONT element and the rich-text library's font project file are written
// from, so the two cannot disagree.
//
//   gamedata::BakedFont font = gamedata::BakeTrueTypeFont(path, 9, 32, 126);
//   std::vector<FontGlyphSpec> glyphs = gamedata::FontGlyphs(font);
//   std::string project = gamedata::FontProjectFile(font);
//   std::string old = gamedata::FontProjectFile(font, gamedata::FontLayout::kLegacy);
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "gamedata/font_chunk.h"

namespace gamedata {

struct BakedGlyph {
  uint16_t code = 0;
  // The glyph's rectangle inside the font image. From a face: its ink's width (the
  // advance for a glyph without ink) by the font's line height, from the top of the line.
  // From blocks: the block's own width and height.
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

// One block of a block font: a solid rectangle of width x height, drawn `offset` pixels
// right of the pen, after which the pen advances `shift`.
struct BlockGlyph {
  uint16_t code = 0;
  int32_t width = 0, height = 0, offset = 0, shift = 0;
};

// A font of solid white blocks. The space (code 32) is added without ink: a rectangle of
// its advance `spaceShift` by the tallest block. Throws std::invalid_argument for a block
// with code 32, a repeated code, a negative or zero size, or a block wider than the image.
BakedFont BakeBlockFont(const std::vector<BlockGlyph>& blocks, int32_t spaceShift);

// The glyph table in the FONT chunk writer's form.
std::vector<FontGlyphSpec> FontGlyphs(const BakedFont& font);

// The two layouts of a font's project file, both holding one glyph object per glyph
// ("character", "x", "y", "w", "h", "offset", "shift"):
//   current: "glyphs" an object whose members, keyed by code, are the glyph objects;
//   legacy:  "mvc" present, "glyphs" an array of objects holding the glyph object under
//            "Value" (and the code under "Key").
enum class FontLayout { kCurrent, kLegacy };

std::string FontProjectFile(const BakedFont& font, FontLayout layout = FontLayout::kCurrent);

}  // namespace gamedata
