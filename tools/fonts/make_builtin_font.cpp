// Makes the runner's built-in font of newer game files at build time: a 256 x 128 PNG of
// the characters 32 to 127 in a bold monospaced face, and its glyph table, written as a
// C++ source defining the font descriptor.
//
//   make_builtin_font <DejaVuSansMono-Bold.ttf> <output.cpp>
//
// Glyphs sit on shelves 21 pixels apart starting at (2, 2), in code order, two pixels
// apart; the space, "A" and "!" keep fixed places (the space and "A" on the first shelf,
// "!" on the fourth), which code reading the font relies on. Each glyph rectangle is the
// ink's width and 17 rows from the top of the line; the space's rectangle is the line's
// 20 rows.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "gamedata/image_blobs.h"

namespace {

constexpr int kWidth = 256, kHeight = 128;
constexpr int kFirst = 32, kLast = 127;
constexpr int kShelf = 21, kGlyphRows = 17, kSpaceRows = 20, kGap = 2;

struct Glyph {
  int code, x = -1, y = -1, width = 0, height = kGlyphRows, shift = 0, offset = 0;
  std::vector<uint8_t> coverage;  // width x rows, from the top of the line
  int rows = 0;
};

struct Placement {
  int code, x, y;
};
constexpr Placement kFixed[] = {{32, 2, 2}, {65, 76, 2}, {33, 117, 65}};

bool Overlaps(int ax, int aw, int bx, int bw) {
  return ax < bx + bw + kGap && bx < ax + aw + kGap;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <bold mono font> <output.cpp>\n", argv[0]);
    return 2;
  }
  try {
    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) || FT_New_Face(library, argv[1], 0, &face))
      throw std::runtime_error(std::string("cannot open ") + argv[1]);
    FT_Set_Char_Size(face, 0, 11 * 64, 96, 96);
    const int ascender = int((face->size->metrics.ascender + 63) >> 6);
    std::vector<Glyph> glyphs;
    for (int c = kFirst; c <= kLast; ++c) {
      Glyph g;
      g.code = c;
      if (FT_Load_Char(face, FT_ULong(c), FT_LOAD_RENDER) == 0) {
        const FT_GlyphSlot slot = face->glyph;
        g.shift = int((slot->advance.x + 63) >> 6);
        if (c != 32 && slot->bitmap.width > 0) {
          g.width = int(slot->bitmap.width);
          g.offset = slot->bitmap_left;
          g.rows = kGlyphRows;
          g.coverage.assign(size_t(g.width) * kGlyphRows, 0);
          const int top = ascender - slot->bitmap_top;
          for (int r = 0; r < int(slot->bitmap.rows); ++r) {
            const int y = top + r;
            if (y < 0 || y >= kGlyphRows) continue;  // kept inside the rectangle
            for (int x = 0; x < g.width; ++x)
              g.coverage[size_t(y) * g.width + x] = slot->bitmap.buffer[r * slot->bitmap.pitch + x];
          }
        }
      }
      if (c == 32) {
        g.width = g.shift;
        g.height = kSpaceRows;
      }
      glyphs.push_back(g);
    }
    // Fixed places first, then the shelves in code order around them.
    std::vector<std::vector<std::pair<int, int>>> taken(kHeight / kShelf);
    for (const Placement& p : kFixed) {
      Glyph& g = glyphs[size_t(p.code - kFirst)];
      g.x = p.x;
      g.y = p.y;
      taken[size_t((p.y - 2) / kShelf)].push_back({p.x, g.width});
    }
    size_t shelf = 0;
    int x = 2;
    for (Glyph& g : glyphs) {
      if (g.x >= 0) continue;
      for (;;) {
        if (shelf >= taken.size()) throw std::runtime_error("the glyphs do not fit the image");
        bool clash = false;
        for (const auto& t : taken[shelf])
          if (Overlaps(x, g.width, t.first, t.second)) {
            x = t.first + t.second + kGap;
            clash = true;
          }
        if (clash) continue;
        if (x + g.width > kWidth - 2) {
          ++shelf;
          x = 2;
          continue;
        }
        break;
      }
      g.x = x;
      g.y = 2 + int(shelf) * kShelf;
      taken[shelf].push_back({x, g.width});
      x += g.width + kGap;
    }
    std::vector<uint8_t> rgba(size_t(kWidth) * kHeight * 4, 0);
    for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = rgba[i + 1] = rgba[i + 2] = 255;
    for (const Glyph& g : glyphs)
      for (int r = 0; r < g.rows; ++r)
        for (int c = 0; c < g.width; ++c)
          rgba[(size_t(g.y + r) * kWidth + g.x + c) * 4 + 3] = g.coverage[size_t(r) * g.width + c];
    const std::vector<uint8_t> png = gamedata::MakePngBlob(kWidth, kHeight, rgba.data());

    std::ofstream out(argv[2], std::ios::binary);
    out << "// Made at build time by make_builtin_font; do not edit.\n"
           "#include \"sprite/font.h\"\n\nnamespace {\n\nconst uint8_t kPng[] = {";
    for (size_t i = 0; i < png.size(); ++i) out << (i % 24 ? "" : "\n") << int(png[i]) << ",";
    out << "\n};\n\nconst BuiltinGlyphSource kGlyphs[] = {\n";
    for (const Glyph& g : glyphs)
      out << "    {" << g.code << ", " << g.x << ", " << g.y << ", " << g.width << ", " << g.height
          << ", " << g.shift << ", " << uint16_t(int16_t(g.offset)) << ", 0, nullptr},\n";
    out << "};\n\n}  // namespace\n\n"
           "const BuiltinFontDescriptor kBuiltinFont = {\"builtin\", \"Roboto Mono\", 11, true, "
           "false, 0x03010020u, 127, 1.0f, 1.0f, "
        << glyphs.size() << ", kGlyphs, kPng, " << png.size() << "};\n";
    if (!out) throw std::runtime_error(std::string("cannot write ") + argv[2]);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_builtin_font: %s\n", e.what());
    return 1;
  }
  return 0;
}
