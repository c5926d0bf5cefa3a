/*
 * Turns font specs into the data of one FONT chunk. WriteFonts only registers a chunk writer; the
 * bytes appear when GameDataWriter::Build runs it. The chunk is a count and an offset list, then
 * the font records, each followed by its own glyph offsets and glyphs.
 */
#include "gamedata/font_chunk.h"

#include <cmath>
#include <cstring>

namespace gamedata {

uint32_t FontSizeWord(float size) {
  // The upper bound keeps the cast to int32_t in range and the top bit clear. A positive
  // fractional size has its sign bit set instead: 12 gives 12, while 12.5 gives the bits of -12.5,
  // 0xC1480000.
  if (size >= 0 && std::floor(size) == size && size < 2147483648.0f) return uint32_t(int32_t(size));
  const float negated = -size;
  uint32_t bits;
  std::memcpy(&bits, &negated, 4);
  return bits;
}

void WriteFonts(GameDataWriter& w, const std::vector<FontSpec>& fonts) {
  std::vector<Label> entryLabels;
  for (const FontSpec& f : fonts)
    entryLabels.push_back(f.entry >= 0 ? w.TexturePageLabel(f.entry) : -1);
  // The version is read now, not during Build, so SetHeader has to come before this call.
  const bool withOffset = w.header().version >= 17;
  w.AddChunk("FONT", [fonts, entryLabels, withOffset](ChunkBuffer& b) {
    std::vector<Label> labels(fonts.size(), -1);
    b.U32(uint32_t(fonts.size()));
    for (size_t i = 0; i < fonts.size(); ++i) {
      if (!fonts[i].present) {
        b.U32(0);
        continue;
      }
      labels[i] = b.NewLabel();
      b.Ref(labels[i]);
    }
    for (size_t i = 0; i < fonts.size(); ++i) {
      const FontSpec& f = fonts[i];
      if (!f.present) continue;
      b.Bind(labels[i]);
      b.String(f.name);
      b.String(f.displayName);
      b.U32(FontSizeWord(f.size));
      b.U32(f.bold);
      b.U32(f.italic);
      // With first 32, charset 1 and antialias 3 the word is 0x04010020.
      b.U32(uint32_t(f.first) | uint32_t(f.charset) << 16 |
            uint32_t(uint8_t(f.antialias + 1)) << 24);
      b.I32(f.last);
      if (entryLabels[i] >= 0)
        b.Ref(entryLabels[i]);
      else
        b.U32(0);
      b.F32(f.scaleX);
      b.F32(f.scaleY);
      if (withOffset) b.I32(f.verticalOffset);
      b.U32(uint32_t(f.glyphCountOverride >= 0 ? f.glyphCountOverride : int32_t(f.glyphs.size())));
      std::vector<Label> glyphLabels;
      for (size_t g = 0; g < f.glyphs.size(); ++g) {
        glyphLabels.push_back(b.NewLabel());
        b.Ref(glyphLabels.back());
      }
      for (size_t g = 0; g < f.glyphs.size(); ++g) {
        const FontGlyphSpec& s = f.glyphs[g];
        b.Bind(glyphLabels[g]);
        b.U16(s.code);
        for (int16_t v : {s.x, s.y, s.width, s.height, s.shift, s.offset}) b.I16(v);
        b.I16(int16_t(s.kerning.size()));
        for (const auto& [other, amount] : s.kerning) {
          b.I16(other);
          b.I16(amount);
        }
      }
    }
  });
}

}  // namespace gamedata
