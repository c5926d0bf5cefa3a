/*
 * Turns a face or a list of blocks into a glyph table plus one coverage buffer per glyph, then
 * packs both into a single image. The two bakers fill the metrics and coverage, and LayOut assigns
 * positions and draws the pixels, so positions are meaningful only after it has run. Table and
 * coverage are parallel lists and must keep the same order until then. FontGlyphs and
 * FontProjectFile read the finished table without changing it.
 */
#include "gamedata/font_baker.h"
#include "gamedata/freetype_face.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <memory>
#include <set>
#include <stdexcept>

namespace gamedata {

namespace {

constexpr int32_t kGap = 2;  // between glyphs and around the image's edge
constexpr int32_t kImageWidth = 256;

// A glyph's ink, width x height of its rectangle.
struct Coverage {
  // Rows from the top without padding; LayOut reads exactly width x height bytes of it.
  std::vector<uint8_t> alpha;
};

// Places the glyphs on shelves as tall as the tallest glyph, left to right in table
// order, and draws their coverage into the font image (white, coverage in alpha).
void LayOut(BakedFont& font, const std::vector<Coverage>& coverage) {
  int32_t shelf = 0;
  for (const BakedGlyph& g : font.glyphs) shelf = std::max(shelf, g.height);
  int32_t x = kGap, y = kGap;
  for (BakedGlyph& g : font.glyphs) {
    // Also guarantees that a glyph fits once it wraps to a new shelf. The widest allowed is 252.
    if (g.width + 2 * kGap > kImageWidth)
      throw std::runtime_error("a glyph is wider than the font image");
    // With glyphs 10 wide, x runs 2, 14, up to 242; the next would be 254, so the 22nd starts a
    // new shelf.
    if (x + g.width + kGap > kImageWidth) {
      x = kGap;
      y += shelf + kGap;
    }
    g.x = x;
    g.y = y;
    x += g.width + kGap;
  }
  font.imageWidth = kImageWidth;
  // An empty table still gives an image 4 pixels high.
  font.imageHeight = y + shelf + kGap;
  font.rgba.assign(size_t(font.imageWidth) * size_t(font.imageHeight) * 4, 0);
  // Transparent pixels are white too, so filtering at a glyph's edge does not mix in black.
  for (size_t i = 0; i < font.rgba.size(); i += 4)
    font.rgba[i] = font.rgba[i + 1] = font.rgba[i + 2] = 255;
  for (size_t i = 0; i < font.glyphs.size(); ++i) {
    const BakedGlyph& g = font.glyphs[i];
    for (int32_t r = 0; r < g.height; ++r)
      for (int32_t c = 0; c < g.width; ++c)
        font.rgba[(size_t(g.y + r) * size_t(font.imageWidth) + size_t(g.x + c)) * 4 + 3] =
            coverage[i].alpha[size_t(r) * size_t(g.width) + size_t(c)];
  }
}

std::string GlyphObject(const BakedGlyph& g) {
  return "{\"character\": " + std::to_string(g.code) + ", \"x\": " + std::to_string(g.x) +
         ", \"y\": " + std::to_string(g.y) + ", \"w\": " + std::to_string(g.width) +
         ", \"h\": " + std::to_string(g.height) + ", \"offset\": " + std::to_string(g.offset) +
         ", \"shift\": " + std::to_string(g.shift) + "}";
}

}  // namespace

// The pointer leads into the glyph vector and is lost when that vector is changed.
const BakedGlyph* BakedFont::Find(uint32_t code) const {
  for (const BakedGlyph& g : glyphs)
    if (g.code == code) return &g;
  return nullptr;
}

int32_t BakedFont::Advance(const std::string& text) const {
  int32_t width = 0;
  // Unsigned, so bytes above 127 look up codes 128 to 255 instead of turning negative. Text is
  // taken byte by byte, without decoding UTF-8.
  for (unsigned char c : text)
    if (const BakedGlyph* g = Find(c)) width += g->shift;
  return width;
}

BakedFont BakeTrueTypeFont(const std::string& facePath, int32_t pixelSize, uint16_t first,
                           uint16_t last) {
  const FreeTypeFace ft(facePath);
  // A width of 0 makes FreeType use the height for both; a nonzero result is an error.
  if (FT_Set_Pixel_Sizes(ft.face, 0, FT_UInt(pixelSize)))
    throw std::runtime_error("cannot size the font face " + facePath);
  BakedFont font;
  font.pixelSize = pixelSize;
  // FreeType metrics are in 1/64 pixel, and adding 63 rounds up: 7.25 pixels is 464, which gives
  // 8. The descender is negative below the baseline, hence the sign change.
  const int32_t ascender = int32_t((ft.face->size->metrics.ascender + 63) >> 6);
  const int32_t descender = int32_t((-ft.face->size->metrics.descender + 63) >> 6);
  font.lineHeight = ascender + descender;

  std::vector<Coverage> coverage;
  // The counter is wider than the codes, so the loop still ends when last is 65535.
  for (uint32_t code = first; code <= last; ++code) {
    if (FT_Load_Char(ft.face, code, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL))
      throw std::runtime_error("cannot rasterise character " + std::to_string(code));
    // The slot is reused by the next load, so its bitmap must be copied within this pass.
    const FT_GlyphSlot slot = ft.face->glyph;
    BakedGlyph g;
    g.code = uint16_t(code);
    // Rounds to the nearest pixel: 5.5 is 352, which gives 6.
    g.shift = int32_t((slot->advance.x + 32) >> 6);
    g.height = font.lineHeight;
    Coverage c;
    if (slot->bitmap.width > 0 && slot->bitmap.rows > 0) {
      g.width = int32_t(slot->bitmap.width);
      g.offset = slot->bitmap_left;
      c.alpha.assign(size_t(g.width) * size_t(g.height), 0);
      // Turns height above the baseline into a row from the line's top: ascender 8 and bitmap top
      // 6 start the ink at row 2.
      const int32_t top = ascender - slot->bitmap_top;
      for (int32_t r = 0; r < int32_t(slot->bitmap.rows); ++r) {
        const int32_t y = top + r;
        if (y < 0 || y >= g.height) continue;  // ink outside the line is cut
        for (int32_t x = 0; x < g.width; ++x)
          c.alpha[size_t(y) * size_t(g.width) + size_t(x)] =
              slot->bitmap.buffer[r * slot->bitmap.pitch + x];
      }
    } else {
      // At least 1 wide, so a glyph with no advance still has a rectangle.
      g.width = std::max(g.shift, 1);  // the space keeps a rectangle of its advance
      c.alpha.assign(size_t(g.width) * size_t(g.height), 0);
    }
    font.glyphs.push_back(g);
    coverage.push_back(std::move(c));
  }

  LayOut(font, coverage);
  return font;
}

std::vector<FontGlyphSpec> FontGlyphs(const BakedFont& font) {
  std::vector<FontGlyphSpec> out;
  for (const BakedGlyph& g : font.glyphs)
    out.push_back({.code = g.code,
                   .x = int16_t(g.x),
                   .y = int16_t(g.y),
                   .width = int16_t(g.width),
                   .height = int16_t(g.height),
                   .shift = int16_t(g.shift),
                   .offset = int16_t(g.offset)});
  return out;
}

BakedFont BakeBlockFont(const std::vector<BlockGlyph>& blocks, int32_t spaceShift) {
  BakedFont font;
  std::set<uint16_t> codes;
  std::vector<Coverage> coverage;
  for (const BlockGlyph& b : blocks) {
    if (b.code == 32)
      throw std::invalid_argument("the space of a block font is added by the baker");
    if (!codes.insert(b.code).second)
      throw std::invalid_argument("code " + std::to_string(b.code) + " is given twice");
    if (b.width <= 0 || b.height <= 0)
      throw std::invalid_argument("the block of code " + std::to_string(b.code) + " is empty");
    // Checked here as well as in LayOut so that the error can name the code.
    if (b.width + 2 * kGap > kImageWidth)
      throw std::invalid_argument("the block of code " + std::to_string(b.code) +
                                  " is wider than the font image");
    font.glyphs.push_back({.code = b.code,
                           .width = b.width,
                           .height = b.height,
                           .offset = b.offset,
                           .shift = b.shift});
    coverage.push_back({std::vector<uint8_t>(size_t(b.width) * size_t(b.height), 255)});
    font.lineHeight = std::max(font.lineHeight, b.height);
  }
  // Without blocks the line is still 1 high, which keeps the space's rectangle from being empty.
  font.lineHeight = std::max(font.lineHeight, 1);
  font.pixelSize = font.lineHeight;
  // Only the rectangle is raised to 1; the advance stays as given.
  const BakedGlyph space{
      .code = 32, .width = std::max(spaceShift, 1), .height = font.lineHeight, .shift = spaceShift};
  font.glyphs.insert(font.glyphs.begin(), space);
  coverage.insert(coverage.begin(),
                  {std::vector<uint8_t>(size_t(space.width) * size_t(space.height), 0)});
  // In code order, as a face's glyphs are.
  std::vector<size_t> order(font.glyphs.size());
  // Sorts indices rather than glyphs so that the coverage can follow the same order. Blocks 66, 65
  // become 32, 66, 65 with the space, and the order 0, 2, 1. Codes are unique, so there are no
  // ties.
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return font.glyphs[a].code < font.glyphs[b].code; });
  std::vector<BakedGlyph> glyphs;
  std::vector<Coverage> inks;
  for (size_t i : order) {
    glyphs.push_back(font.glyphs[i]);
    inks.push_back(std::move(coverage[i]));
  }
  font.glyphs = std::move(glyphs);
  LayOut(font, inks);
  return font;
}

std::string FontProjectFile(const BakedFont& font, FontLayout layout) {
  const bool legacy = layout == FontLayout::kLegacy;
  std::string out = legacy ? "{\n  \"mvc\": \"1.0\",\n  \"glyphs\": [" : "{\n  \"glyphs\": {";
  bool firstGlyph = true;
  for (const BakedGlyph& g : font.glyphs) {
    // The comma goes before every glyph but the first, as JSON allows none after the last.
    out += firstGlyph ? "\n" : ",\n";
    firstGlyph = false;
    const std::string code = std::to_string(g.code);
    out += legacy ? "    {\"Key\": " + code + ", \"Value\": " + GlyphObject(g) + "}"
                  : "    \"" + code + "\": " + GlyphObject(g);
  }
  out += legacy ? "\n  ]\n}\n" : "\n  }\n}\n";
  return out;
}

}  // namespace gamedata
