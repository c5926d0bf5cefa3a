// Fonts: a table of glyphs sorted by character code, each a rectangle on a texture (or,
// for a sprite font, a frame of a sprite) with its advance and left offset. Fonts come
// from the FONT chunk, from TrueType files rasterised on demand into a glyph cache, from
// the frames of a sprite, and from the runner's two built-in fonts.
#pragma once
#include <cstdint>

#include "gfx/quad_drawing.h"

struct D3DTexture;
struct GameImage;
struct FT_FaceRec_;

// A glyph record as stored in the game file (and built the same way for the other
// sources): 16 bytes, then `kerningCount` pairs {other character, amount} of 16 bits.
struct __attribute__((packed)) FontGlyph {
  uint16_t code;
  int16_t x, y;           // top-left texel; both -1 for a TrueType glyph not in the cache
  int16_t width, height;  // sprite fonts: the frame index and the sprite's height
  int16_t shift;          // the advance, unscaled
  int16_t offset;         // the rectangle's displacement from the pen, unscaled
  int16_t kerningCount;
};
static_assert(sizeof(FontGlyph) == 16, "the file's glyph record");

constexpr uint32_t kMissingGlyph = 0x25AF;  // the stand-in for a character a font lacks

// The frame counter: advanced once per overlay step; the glyph cache stamps cells with it
// to know which were sampled by quads queued this frame.
extern uint32_t g_FrameCounter;

struct GlyphCacheCell {
  GlyphCacheCell* next = nullptr;
  GlyphCacheCell* previous = nullptr;
  FontGlyph* glyph = nullptr;
  int32_t x = 0, y = 0;
  uint32_t lastUsed = 0;
};

// The cells of a TrueType font's cache texture, reused first in, first out.
struct GlyphCache {
  GlyphCacheCell* head = nullptr;  // the most recently filled
  GlyphCacheCell* tail = nullptr;  // the next to be reused
  D3DTexture* texture = nullptr;
  int32_t textureId = -1;
  int32_t cellCount = 0;
  FT_FaceRec_* face = nullptr;
  int32_t cellWidth = 0, cellHeight = 0;
  int32_t textureWidth = 0, textureHeight = 0;
  int32_t gapX = 2, gapY = 2;

  bool Init(int32_t width, int32_t height, FT_FaceRec_* face, int32_t glyphCount);
  // Places the glyph in the reused tail cell and answers that cell.
  GlyphCacheCell* Insert(FontGlyph* glyph, uint32_t frame, bool antialias);
  void FreeCells();
};

// The fewest glyphs a TrueType face's cache page must hold (or all the face has).
constexpr int32_t kUsefulCacheCells = 4;
// How many cells of the size fit on a cache page, with the page's border and gaps.
int32_t GlyphCache_CellsOnPage(int32_t width, int32_t height, int32_t cellWidth,
                               int32_t cellHeight);

// The built-in newer-format font: descriptor made at build time.
struct BuiltinGlyphSource {
  uint16_t code, x, y, width, height, shift, offset, kerningCount;
  const int16_t* kerning;
};
struct BuiltinFontDescriptor {
  const char* resourceName;
  const char* displayName;
  int32_t size;
  bool bold, italic;
  uint32_t packed;  // first | charset << 16 | (antialias + 1) << 24
  int32_t last;
  float scaleX, scaleY;
  int32_t glyphCount;
  const BuiltinGlyphSource* glyphs;
  const uint8_t* png;
  uint32_t pngSize;
};
extern const BuiltinFontDescriptor kBuiltinFont;

class CFontKV {
 public:
  CFontKV();
  virtual ~CFontKV();
  CFontKV(const CFontKV&) = delete;
  CFontKV& operator=(const CFontKV&) = delete;

  void Clear();
  // Fills the font from the FONT element at `element` of the image. False (the damage
  // reported naming `name`) when a field or glyph record lies outside the image or a
  // glyph's rectangle lies outside the font's texture-page entry.
  bool LoadFromChunk(const GameImage& image, uint32_t element, const char* name);
  bool ConstructFromFile(const char* fileName, float size, bool bold, bool italic, int32_t first,
                         int32_t last);
  // `proportional` is true only when the script gave exactly 1.
  bool ConstructFromSprite(int32_t sprite, const char* characters, bool proportional,
                           int32_t separation);
  bool ConstructBuiltin(const BuiltinFontDescriptor& descriptor);
  bool ConstructDebug(const uint8_t* glyphBytes, int32_t first, int32_t last, int32_t texture);

  // The glyph after the missing-glyph rule; TrueType glyphs are placed in the cache.
  FontGlyph* GetGlyph(uint32_t character);
  int32_t GetCharShift(uint32_t character);
  int32_t GetLineHeight() const;
  int32_t GetTextWidth(const uint32_t* line);
  void FreeTexture();

  const char* GetFontName() const { return displayName ? displayName : ""; }
  float GetSize() const { return size; }
  bool GetBold() const { return bold; }
  bool GetItalic() const { return italic; }
  int32_t GetFirst() const { return first; }
  int32_t GetLast() const { return last; }
  // The texture-page entry's address when there is one, else the own texture id.
  intptr_t GetTexture() const;

  // One zero-terminated line of characters from the pen position.
  void DrawLine(float x, float y, const uint32_t* line, uint32_t colour, float alpha);
  void DrawLineColour(float x, float y, const uint32_t* line, uint32_t c1, uint32_t c2, uint32_t c3,
                      uint32_t c4, float alpha);
  void DrawLineTransformed(float x, float y, const uint32_t* line, float xscale, float yscale,
                           float angle, uint32_t colour, float alpha);
  void DrawLineTransformedColour(float x, float y, const uint32_t* line, float xscale, float yscale,
                                 float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                                 float alpha);

  // Fields.
  char* displayName = nullptr;
  TexturePageEntry* entry = nullptr;
  FontGlyph** glyphs = nullptr;
  uint8_t* fileBytes = nullptr;
  GlyphCache cache;
  GlyphCacheCell** cells = nullptr;
  uint32_t fileSize = 0;
  float size = 12;
  int32_t verticalOffset = 0;
  int32_t charset = 0;
  int32_t antialias = 0;
  int32_t first = 32, last = 128;
  int32_t sprite = -1;
  int32_t pageWidth = 0, pageHeight = 0;
  int32_t lineHeight = 0;
  int32_t ownTexture = -1;
  int32_t glyphCount = 0;
  float scaleX = 1, scaleY = 1;
  float inset = 0;
  bool bold = false, italic = false;
  bool loaded = true;

 private:
  // Storage this font allocated: the glyph block of built-in, debug and sprite fonts,
  // the records of a TrueType font, and an owned texture-page entry.
  uint8_t* glyphBlock = nullptr;
  bool entryOwned = false;
  // The glyph table Find last checked, and whether its codes rise strictly (no gaps in the
  // table, no code twice), which lets it look a code up by its place.
  mutable FontGlyph** risingGlyphs_ = nullptr;
  mutable int32_t risingCount_ = -1;
  mutable bool rising_ = false;
  int32_t Find(uint32_t character) const;
  D3DTexture* DeviceTexture(float* texelWidth, float* texelHeight) const;
  void DrawQuads(float x, float y, const uint32_t* line, float xscale, float yscale, float angle,
                 uint32_t colour, float alpha, bool plain);
  void DrawGeneralLine(float x, float y, const uint32_t* line, float xscale, float yscale,
                       float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha,
                       bool plain);
};

// FreeType, started once by the font table: answers its error code (0 on success).
int FontRasteriser_Init();
bool FontRasteriser_Ready();
// The anti-aliasing switch for fonts added from files (font_add_enable_aa).
extern bool g_FontAddAntialias;

// The debug overlay's font texture: built-in image 15, made on first need and kept until
// DebugFont_Forget; its glyph table is kDebugFontGlyphs.
D3DTexture* DebugFont_Texture();
void DebugFont_Forget();
