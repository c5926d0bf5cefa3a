// Bakes a font, either from a TrueType face (every glyph rasterised by FreeType at one
// pixel size) or from blocks (every glyph a solid rectangle of given size, for tests that
// work pixels out by hand), laid out on one font image, with the glyph table that both the
// game data's FONT element and the rich-text library's font project file are written
// from, so the two cannot disagree. A third mode makes a distance-field atlas of a face
// and the atlas description that the library's MSDF fonts are added from.
//
//   gamedata::BakedFont font = gamedata::BakeTrueTypeFont(path, 9, 32, 126);
//   std::vector<FontGlyphSpec> glyphs = gamedata::FontGlyphs(font);
//   std::string project = gamedata::FontProjectFile(font);
//   std::string old = gamedata::FontProjectFile(font, gamedata::FontLayout::kLegacy);
//   gamedata::MsdfAtlas atlas = gamedata::BakeMsdfAtlas(path, 32, 4, 32, 126);
//   std::string description = gamedata::MsdfAtlasDescription(atlas);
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
  std::vector<uint8_t> rgba;       // white, coverage in alpha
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

// A distance-field atlas of a face at an em size: per glyph the signed distance (positive
// inside) from each pixel's centre to the unhinted outline, in atlas pixels, clamped to
// the range and stored as 0.5 + distance / range in red, green and blue alike (alpha
// opaque), every glyph in one image.
struct MsdfGlyph {
  uint16_t code = 0;
  double advance = 0;  // ems
  // Without ink (the space) a glyph has no bounds.
  bool hasBounds = false;
  // The drawn box's left and top edges from the pen on the baseline, in ems, y up.
  double planeLeft = 0, planeTop = 0;
  // The glyph's cell in the image in pixels counted from the image's bottom edge: the
  // drawn box and a one-pixel margin round it, which the loader leaves out.
  int32_t atlasLeft = 0, atlasTop = 0, atlasRight = 0, atlasBottom = 0;
};

struct MsdfAtlas {
  int32_t emSize = 0;
  double range = 0;       // distance range in atlas pixels
  double lineHeight = 0;  // ems
  int32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
  std::vector<MsdfGlyph> glyphs;  // in code order
};

// Throws std::invalid_argument for a size or range that is not positive and
// std::runtime_error when the face or a glyph cannot be read.
MsdfAtlas BakeMsdfAtlas(const std::string& facePath, int32_t emSize, double range, uint16_t first,
                        uint16_t last);

// The atlas description the rich-text library's MSDF loader reads: "atlas" with "size"
// and "distanceRange", "metrics" with "lineHeight", and "glyphs", each with "unicode",
// "advance" and, when it has ink, "planeBounds" ("left", "top") and "atlasBounds"
// ("left", "top", "right", "bottom").
std::string MsdfAtlasDescription(const MsdfAtlas& atlas);

}  // namespace gamedata
