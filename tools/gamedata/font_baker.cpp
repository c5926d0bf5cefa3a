#include "gamedata/font_baker.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace gamedata {

namespace {

constexpr int32_t kGap = 2;  // between glyphs and around the image's edge
constexpr int32_t kImageWidth = 256;

struct FreeType {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  ~FreeType() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

}  // namespace

const BakedGlyph* BakedFont::Find(uint32_t code) const {
  for (const BakedGlyph& g : glyphs)
    if (g.code == code) return &g;
  return nullptr;
}

int32_t BakedFont::Advance(const std::string& text) const {
  int32_t width = 0;
  for (unsigned char c : text)
    if (const BakedGlyph* g = Find(c)) width += g->shift;
  return width;
}

BakedFont BakeTrueTypeFont(const std::string& facePath, int32_t pixelSize, uint16_t first,
                           uint16_t last) {
  FreeType ft;
  if (FT_Init_FreeType(&ft.library) || FT_New_Face(ft.library, facePath.c_str(), 0, &ft.face))
    throw std::runtime_error("cannot open the font face " + facePath);
  if (FT_Set_Pixel_Sizes(ft.face, 0, FT_UInt(pixelSize)))
    throw std::runtime_error("cannot size the font face " + facePath);
  BakedFont font;
  font.pixelSize = pixelSize;
  const int32_t ascender = int32_t((ft.face->size->metrics.ascender + 63) >> 6);
  const int32_t descender = int32_t((-ft.face->size->metrics.descender + 63) >> 6);
  font.lineHeight = ascender + descender;

  struct Coverage {
    std::vector<uint8_t> alpha;  // width x lineHeight
  };
  std::vector<Coverage> coverage;
  for (uint32_t code = first; code <= last; ++code) {
    if (FT_Load_Char(ft.face, code, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL))
      throw std::runtime_error("cannot rasterise character " + std::to_string(code));
    const FT_GlyphSlot slot = ft.face->glyph;
    BakedGlyph g;
    g.code = uint16_t(code);
    g.shift = int32_t((slot->advance.x + 32) >> 6);
    g.height = font.lineHeight;
    Coverage c;
    if (slot->bitmap.width > 0 && slot->bitmap.rows > 0) {
      g.width = int32_t(slot->bitmap.width);
      g.offset = slot->bitmap_left;
      c.alpha.assign(size_t(g.width) * size_t(g.height), 0);
      const int32_t top = ascender - slot->bitmap_top;
      for (int32_t r = 0; r < int32_t(slot->bitmap.rows); ++r) {
        const int32_t y = top + r;
        if (y < 0 || y >= g.height) continue;  // ink outside the line is cut
        for (int32_t x = 0; x < g.width; ++x)
          c.alpha[size_t(y) * size_t(g.width) + size_t(x)] =
              slot->bitmap.buffer[r * slot->bitmap.pitch + x];
      }
    } else {
      g.width = std::max(g.shift, 1);  // the space keeps a rectangle of its advance
      c.alpha.assign(size_t(g.width) * size_t(g.height), 0);
    }
    font.glyphs.push_back(g);
    coverage.push_back(std::move(c));
  }

  // Shelves of one line height, left to right in code order.
  int32_t x = kGap, y = kGap;
  for (BakedGlyph& g : font.glyphs) {
    if (g.width + 2 * kGap > kImageWidth)
      throw std::runtime_error("a glyph is wider than the font image");
    if (x + g.width + kGap > kImageWidth) {
      x = kGap;
      y += font.lineHeight + kGap;
    }
    g.x = x;
    g.y = y;
    x += g.width + kGap;
  }
  font.imageWidth = kImageWidth;
  font.imageHeight = y + font.lineHeight + kGap;
  font.rgba.assign(size_t(font.imageWidth) * size_t(font.imageHeight) * 4, 0);
  for (size_t i = 0; i < font.rgba.size(); i += 4)
    font.rgba[i] = font.rgba[i + 1] = font.rgba[i + 2] = 255;
  for (size_t i = 0; i < font.glyphs.size(); ++i) {
    const BakedGlyph& g = font.glyphs[i];
    for (int32_t r = 0; r < g.height; ++r)
      for (int32_t c = 0; c < g.width; ++c)
        font.rgba[(size_t(g.y + r) * size_t(font.imageWidth) + size_t(g.x + c)) * 4 + 3] =
            coverage[i].alpha[size_t(r) * size_t(g.width) + size_t(c)];
  }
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

std::string FontProjectFile(const BakedFont& font) {
  std::string out = "{\n  \"glyphs\": {";
  bool firstGlyph = true;
  for (const BakedGlyph& g : font.glyphs) {
    out += firstGlyph ? "\n" : ",\n";
    firstGlyph = false;
    out += "    \"" + std::to_string(g.code) + "\": {\"character\": " + std::to_string(g.code) +
           ", \"x\": " + std::to_string(g.x) + ", \"y\": " + std::to_string(g.y) +
           ", \"w\": " + std::to_string(g.width) + ", \"h\": " + std::to_string(g.height) +
           ", \"offset\": " + std::to_string(g.offset) + ", \"shift\": " + std::to_string(g.shift) +
           "}";
  }
  out += "\n  }\n}\n";
  return out;
}

}  // namespace gamedata
