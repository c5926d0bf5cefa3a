// The font object: reading FONT elements, building sprite, TrueType and built-in fonts,
// glyph lookup with the missing-glyph rule, and the TrueType glyph cache.
#include "sprite/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "assets/chunk_walker.h"
#include "assets/game_header.h"
#include "assets/game_image.h"
#include "assets/sprite_table.h"
#include "core/console.h"
#include "core/memory_manager.h"
#include "core/utf8.h"
#include "data/save_area.h"
#include "gfx/d3d_textures.h"
#include "gfx/draw_state.h"
#include "gfx/texture_handles.h"
#include "gfx/texture_records.h"
#include "gfx/vertex_batch.h"
#include "run/global_variables.h"
#include "sprite/builtin_images.h"
#include "sprite/graphics_builtins.h"
#include "sprite/sprite.h"

// Stamps cache cells: GetGlyph writes it to lastUsed, and GlyphCache::Insert compares it to tell
// whether queued quads may still use a cell's old image.
uint32_t g_FrameCounter = 0;
// Read by ConstructFromFile at the time a font is built, giving it antialias 3 or 0; a later
// change leaves fonts already built as they are.
bool g_FontAddAntialias = true;

namespace {

// Null until FontRasteriser_Init succeeds. Each face opened from a file hangs on this one library.
FT_Library g_FreeType = nullptr;
D3DTexture* g_DebugFontTexture = nullptr;

constexpr uint32_t kBlankTexel = 0x00FFFFFFu;  // white, fully transparent
// Held in both x and y of a TrueType glyph that has no cell on the cache page. GetGlyph tests for
// it and Insert puts it back into a glyph that loses its cell.
constexpr int16_t kNotCached = -1;

// 26.6 fixed point rounded up to whole pixels.
int32_t RoundUp(FT_Pos v) {
  // 64 gives 1 and 65 gives 2, so a glyph that covers part of a pixel gets the whole pixel.
  return int32_t((v + 63) >> 6);
}

// Toward zero, held to the int range (NaN as 0): scales come from outside input.
int32_t Truncate(float v) {
  // NaN is the one value that differs from itself. The tests come before the cast because
  // converting NaN or an out-of-range float to int is undefined.
  if (!(v == v)) return 0;
  // 2147483520 is the largest float below 2^31, so everything from there upwards is held to
  // INT32_MAX.
  if (v >= 2147483520.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return int32_t(v);
}

// The copy includes the terminator and belongs to the caller, who releases it with KV_FREE; null
// stays null.
char* CopyText(const char* text) {
  if (!text) return nullptr;
  const size_t n = std::strlen(text);
  char* copy = static_cast<char*>(KV_ALLOC(n + 1));
  std::memcpy(copy, text, n + 1);
  return copy;
}

// The caller owns the entry and must set entryOwned, so that Clear unregisters and frees it.
// Width, height and texture id are narrowed to 16 bits here.
TexturePageEntry* NewWholeImageEntry(int32_t w, int32_t h, int32_t texture) {
  auto* e = static_cast<TexturePageEntry*>(KV_ALLOC(sizeof(TexturePageEntry)));
  *e = TexturePageEntry{0,          0,          int16_t(w), int16_t(h),      0, 0, int16_t(w),
                        int16_t(h), int16_t(w), int16_t(h), int16_t(texture)};
  // Known to the texture handles, so that the font's texture value names its texture
  // wherever a texture is taken, as a loaded font's entry does.
  TextureHandles_RegisterEntry(e);
  return e;
}

// Used with stable_sort, so glyphs that share a code keep the order of their records.
bool CodeLess(const FontGlyph* a, const FontGlyph* b) {
  return a->code < b->code;
}

// The glyph's quad corners TL, TR, BR, BL with texture rectangle (s0, t0) - (s1, t1).
struct Quad {
  // Index 0 is top left, then clockwise; the corner colours and texture coordinates in QueueQuad
  // use the same order.
  float x[4], y[4];
};

struct TexVertex {
  float u, v;
  uint32_t colour;
  float x, y, z;
};
// Vertices are written straight into the batch's memory through a cast, so padding or a new field
// would shift each vertex after the first.
static_assert(sizeof(TexVertex) == 24, "the 24-byte textured layout");

// Queues one quad as two triangles (TL, TR, BR, BR, BL, TL); false when the batch has no
// room.
bool QueueQuad(D3DTexture* texture, const Quad& q, float s0, float t0, float s1, float t1,
               const uint32_t* corners) {
  auto* v = static_cast<TexVertex*>(GR_VertexBuilder_AllocQuad(texture));
  if (!v) return false;
  const float z = g_DrawDepth;
  const float s[4] = {s0, s1, s1, s0}, t[4] = {t0, t0, t1, t1};
  // Corners 0 and 2 are used twice: they are the ends of the diagonal the two triangles share.
  static constexpr int kOrder[6] = {0, 1, 2, 2, 3, 0};
  for (int i = 0; i < 6; ++i) {
    const int k = kOrder[i];
    v[i] = TexVertex{s[k], t[k], corners[k], q.x[k], q.y[k], z};
  }
  return true;
}

}  // namespace

// ---- FreeType and the debug font texture ----------------------------------------------

int FontRasteriser_Init() {
  // A second call after success does nothing. After a failure the pointer is null again, so the
  // next call makes a fresh attempt.
  if (g_FreeType) return 0;
  const FT_Error e = FT_Init_FreeType(&g_FreeType);
  if (e) g_FreeType = nullptr;
  return int(e);
}

bool FontRasteriser_Ready() {
  return g_FreeType != nullptr;
}

D3DTexture* DebugFont_Texture() {
  // Made on first use. If creation gives null, the next call tries again.
  if (!g_DebugFontTexture) g_DebugFontTexture = EmbeddedImage_CreateTexture(kBuiltinImageDebugFont);
  return g_DebugFontTexture;
}

// Drops the pointer without releasing the texture; the next DebugFont_Texture call then makes a
// new one.
void DebugFont_Forget() {
  g_DebugFontTexture = nullptr;
}

// ---- Construction ----------------------------------------------------------------------

CFontKV::CFontKV() {
  Clear();
}

CFontKV::~CFontKV() {
  cache.FreeCells();
  Clear();
}

// Returns the font to its empty state, and most of the Construct functions and LoadFromChunk start
// with it. Each pointer is nulled after its release, so calling it twice in a row is harmless.
// Glyph records of a font loaded from the game file lie in the file image; for such a font just
// the pointer table is freed.
void CFontKV::Clear() {
  KV_FREE(displayName);
  displayName = nullptr;
  if (cache.face) {
    // The face reads from fileBytes for as long as it lives, so it has to go before that buffer is
    // freed below.
    FT_Done_Face(cache.face);
    cache.face = nullptr;
  }
  cache.FreeCells();
  KV_FREE(fileBytes);
  fileBytes = nullptr;
  fileSize = 0;
  KV_FREE(glyphBlock);
  glyphBlock = nullptr;
  KV_FREE(glyphs);
  glyphs = nullptr;
  // Find remembers its verdict on the table by address and count. A new table could land at the
  // same address with the same count, so the memory of the old one is wiped here.
  risingGlyphs_ = nullptr;
  risingCount_ = -1;
  KV_FREE(cells);
  cells = nullptr;
  glyphCount = 0;
  FreeTexture();
  // For a font built from a file, the cache's texture is the one ownTexture names, which
  // FreeTexture has just released; the cache merely forgets it.
  cache.texture = nullptr;
  cache.textureId = -1;
  // An entry taken from the game file belongs to the image and is only dropped. An owned one
  // leaves the texture handles first, so that no handle names freed memory.
  if (entryOwned) {
    TextureHandles_UnregisterEntry(entry);
    KV_FREE(entry);
  }
  entry = nullptr;
  entryOwned = false;
  pageWidth = pageHeight = 0;
  scaleX = scaleY = 1;
  size = 12;
  verticalOffset = 0;
  bold = italic = false;
  first = 32;
  last = 128;
  inset = 0;
  loaded = true;
  sprite = -1;
  lineHeight = 0;
}

void CFontKV::FreeTexture() {
  // Ids start at 0 and -1 stands for none, so a repeated call releases nothing twice.
  if (ownTexture >= 0) GR_Texture_Free(ownTexture);
  ownTexture = -1;
}

intptr_t CFontKV::GetTexture() const {
  // The value is either an entry's address or a plain texture id, with -1 when the font has
  // neither.
  return entry ? intptr_t(entry) : intptr_t(ownTexture);
}

bool CFontKV::LoadFromChunk(const GameImage& image, uint32_t element, const char* name) {
  Clear();
  const char* what = name ? name : "<unnamed>";
  // From version 17 on, the element has the vertical offset at byte 40, which moves the glyph
  // count from 40 to 44.
  const bool newer = g_GameHeader.version >= 17;
  const uint32_t countAt = newer ? 44 : 40;
  // This one check covers every fixed field read below, since they all lie before the end of the
  // count.
  if (!image.Has(element, countAt + 4)) {
    GameData_ReportDamage("font %s: the element runs past the end of the file", what);
    return false;
  }
  const uint8_t* e = image.data + element;
  const uint32_t count = LoadU32(e + countAt);
  // The count is widened before it is multiplied: 0x40000000 offsets of 4 bytes would wrap to 0 in
  // 32 bits and pass the check.
  if (!image.Has(element + countAt + 4, uint64_t(count) * 4)) {
    GameData_ReportDamageAt(e + countAt, "font %s: %u glyph offsets run past the end of the file",
                            what, count);
    return false;
  }
  const uint32_t entryAt = LoadU32(e + 28);
  if (entryAt) {
    if (!image.Has(entryAt, sizeof(TexturePageEntry))) {
      GameData_ReportDamageAt(e + 28, "font %s: its texture-page entry lies outside the file",
                              what);
      return false;
    }
    // Points into the file image and entryOwned stays false, so the image must outlive the font.
    entry = reinterpret_cast<TexturePageEntry*>(image.data + entryAt);
    pageWidth = entry->width;
    pageHeight = entry->height;
  }
  // The word is a whole size when it is not negative; otherwise the same four bytes are a float
  // stored with its sign flipped. For example 0xC1480000 is negative as an integer and -12.5 as a
  // float, giving size 12.5.
  const int32_t sizeWord = LoadI32(e + 8);
  if (sizeWord >= 0) {
    size = float(sizeWord);
  } else {
    size = -LoadF32(e + 8);
  }
  verticalOffset = newer ? LoadI32(e + 40) : 0;
  bold = LoadU32(e + 12) != 0;
  italic = LoadU32(e + 16) != 0;
  // Low 16 bits: first character; next 8: charset; top 8: antialias plus one. 0x02010020 gives
  // first 32, charset 1, antialias 1. A zero charset or antialias byte leaves the field as it was.
  const uint32_t packed = LoadU32(e + 20);
  first = int32_t(packed & 0xFFFF);
  if ((packed >> 16) & 0xFF) charset = int32_t((packed >> 16) & 0xFF);
  if (packed >> 24) antialias = int32_t(packed >> 24) - 1;
  last = LoadI32(e + 24);
  scaleX = LoadF32(e + 32);
  scaleY = LoadF32(e + 36);
  if (!std::isfinite(scaleX) || !std::isfinite(scaleY) || !std::isfinite(size)) {
    GameData_ReportDamageAt(e + 32, "font %s: its size or scale is not a finite number", what);
    return false;
  }

  glyphCount = int32_t(count);
  // The extra byte keeps the request above zero for a font without glyphs.
  glyphs = static_cast<FontGlyph**>(KV_ALLOC_ZERO(uint64_t(count) * sizeof(FontGlyph*) + 1));
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t at = LoadU32(e + countAt + 4 + i * 4);
    // A record is 16 bytes, its last two the number of kerning pairs, then 4 bytes for each pair.
    // The count is read only once the 16 bytes are known to be in the file, and a negative count
    // is refused below.
    const int16_t kerning = image.Has(at, 16) ? int16_t(LoadU16(image.data + at + 14)) : 0;
    if (!image.Has(at, 16) || kerning < 0 || !image.Has(at + 16, uint64_t(kerning) * 4)) {
      GameData_ReportDamageAt(e + countAt + 4 + i * 4,
                              "font %s: glyph record %u lies outside the file", what, i);
      // The table is only partly filled at this point; a count of 0 makes Find answer -1 instead
      // of reaching the null slots.
      glyphCount = 0;
      return false;
    }
    auto* g = reinterpret_cast<FontGlyph*>(image.data + at);
    // Keeps a glyph inside the font's own part of the texture page. The sums are done in int, so
    // two large 16-bit values cannot wrap.
    const bool inside =
        g->x >= 0 && g->y >= 0 && g->width >= 0 && g->height >= 0 &&
        (!entry || (g->x + g->width <= entry->width && g->y + g->height <= entry->height));
    if (!inside) {
      GameData_ReportDamageAt(image.data + at,
                              "font %s: glyph %u (character %u) lies outside the font's image",
                              what, i, unsigned(g->code));
      glyphCount = 0;
      return false;
    }
    glyphs[i] = g;
    lineHeight = std::max<int32_t>(lineHeight, g->height);
  }
  // Lookup is a binary search: a file whose records are out of order is put in order.
  std::stable_sort(glyphs, glyphs + glyphCount, CodeLess);
  const char* display = nullptr;
  if (!image.String(LoadU32(e + 4), &display)) {
    GameData_ReportDamageAt(e + 4, "font %s: its display name runs past the end of the file", what);
    return false;
  }
  displayName = CopyText(display);
  return true;
}

// Maps the n-th character of the string to frame n of the sprite and adds a space if the string
// has none. A sprite that is missing or has no first frame leaves loaded false.
bool CFontKV::ConstructFromSprite(int32_t spriteIndex, const char* characters, bool proportional,
                                  int32_t separation) {
  Clear();
  CSprite* s = Sprite_Data(spriteIndex);
  if (!s || !s->HasEntries() || !s->EntryAt(0)) {
    loaded = false;
    return false;
  }
  sprite = spriteIndex;
  std::vector<uint32_t> codes;
  bool hasSpace = false;
  for (const char* p = characters ? characters : ""; *p;) {
    const uint32_t c = UTF8_Decode(&p);
    if (c == 32) hasSpace = true;
    codes.push_back(c);
  }
  // Characters beyond the last frame get no glyph: five characters on a sprite of three frames map
  // the first three.
  const int32_t mapped =
      int32_t(std::min<size_t>(codes.size(), size_t(std::max(s->frameCount, 0))));
  const int32_t n = mapped + (hasSpace ? 0 : 1);
  glyphCount = n;
  glyphBlock = static_cast<uint8_t*>(KV_ALLOC_ZERO(uint64_t(n) * sizeof(FontGlyph) + 1));
  glyphs = static_cast<FontGlyph**>(KV_ALLOC_ZERO(uint64_t(n) * sizeof(FontGlyph*) + 1));
  auto* records = reinterpret_cast<FontGlyph*>(glyphBlock);
  int32_t widest = -999;
  for (int32_t i = 0; i < mapped; ++i) {
    FontGlyph& g = records[i];
    g.code = uint16_t(codes[size_t(i)]);
    // In a sprite font the width field holds the frame number, which DrawQuads and DrawGeneralLine
    // pass on as the subimage. Being part of the record, it survives the sort below.
    g.width = int16_t(i);
    g.height = int16_t(s->height);
    lineHeight = std::max(lineHeight, s->height);
    // Without proportional spacing each glyph advances by the full sprite width plus the
    // separation.
    int32_t left = 0, right = s->width;
    if (proportional && i < s->frameCount) {
      if (s->kind == kSpriteBitmap) {
        const TexturePageEntry* fe = s->EntryAt(i);
        // A frame cropped to start at 3 and 10 wide, with separation 2, gives left 3 and right 13:
        // shift 12, offset -3. The negative offset pulls the drawn frame back over its empty left
        // margin.
        left = fe ? fe->xOffset : 0;
        right = fe ? fe->xOffset + fe->cropWidth : 0;
      } else {
        int32_t box[4];
        s->GetFrameBounds(i, box);
        left = box[0];
        right = box[2];
      }
    }
    g.shift = int16_t(right - left + separation);
    g.offset = int16_t(-left);
    if (g.code != 32) widest = std::max<int32_t>(widest, g.shift);
    glyphs[i] = &g;
  }
  if (!hasSpace) {
    // The added space advances as far as the widest character. Its frame number stays 0 but is not
    // drawn, since the drawing loops skip code 32.
    FontGlyph& g = records[mapped];
    g.code = 32;
    g.height = int16_t(s->height);
    g.shift = int16_t(widest);
    glyphs[mapped] = &g;
  }
  std::stable_sort(glyphs, glyphs + n, CodeLess);
  first = n > 0 ? glyphs[0]->code : 0;
  // Counted from the number of glyphs, not from the highest code: codes 32, 65 and 66 give first
  // 32 and last 35. Find uses neither value.
  last = first + n;
  return true;
}

bool CFontKV::ConstructBuiltin(const BuiltinFontDescriptor& d) {
  Clear();
  displayName = CopyText(d.displayName);
  size = float(d.size);
  bold = d.bold;
  italic = d.italic;
  first = int32_t(d.packed & 0xFFFF);
  if ((d.packed >> 16) & 0xFF) charset = int32_t((d.packed >> 16) & 0xFF);
  if (d.packed >> 24) antialias = int32_t(d.packed >> 24) - 1;
  last = d.last;
  scaleX = d.scaleX;
  scaleY = d.scaleY;
  // The texture takes the blob over once it answers an id.
  auto* png = static_cast<uint8_t*>(KV_ALLOC(d.pngSize));
  std::memcpy(png, d.png, d.pngSize);
  const int32_t texture = GR_Texture_CreateFromImageUnscaled(png, d.pngSize);
  // The image was not taken over, so the copy is still this function's to free.
  if (texture < 0) {
    KV_FREE(png);
    loaded = false;
    return false;
  }
  ownTexture = texture;
  int32_t w = 0, h = 0;
  // Measured from the descriptor's own bytes, because the copy now belongs to the texture.
  ImageBlob_GetSize(d.png, d.pngSize, &w, &h);
  entry = NewWholeImageEntry(w, h, texture);
  entryOwned = true;
  pageWidth = w;
  pageHeight = h;
  // One block: the pointer table, then the records each followed by its pairs.
  uint64_t bytes = uint64_t(d.glyphCount) * sizeof(FontGlyph*);
  // Each record takes 16 bytes plus 4 for each kerning pair, so one with 3 pairs takes 28. The
  // loop below steps by the same amount; the two must change together.
  for (int32_t i = 0; i < d.glyphCount; ++i) bytes += 16 + 4ull * d.glyphs[i].kerningCount;
  glyphBlock = static_cast<uint8_t*>(KV_ALLOC_ZERO(bytes + 1));
  glyphs = static_cast<FontGlyph**>(KV_ALLOC_ZERO(uint64_t(d.glyphCount) * sizeof(FontGlyph*) + 1));
  uint8_t* at = glyphBlock + uint64_t(d.glyphCount) * sizeof(FontGlyph*);
  for (int32_t i = 0; i < d.glyphCount; ++i) {
    const BuiltinGlyphSource& src = d.glyphs[i];
    auto* g = reinterpret_cast<FontGlyph*>(at);
    *g = FontGlyph{src.code,
                   int16_t(src.x),
                   int16_t(src.y),
                   int16_t(src.width),
                   int16_t(src.height),
                   int16_t(src.shift),
                   int16_t(src.offset),
                   int16_t(src.kerningCount)};
    // The pairs must follow their record directly, the layout that records in the game file have.
    if (src.kerningCount) std::memcpy(at + 16, src.kerning, 4u * src.kerningCount);
    at += 16 + 4u * src.kerningCount;
    glyphs[i] = g;
    lineHeight = std::max<int32_t>(lineHeight, g->height);
  }
  glyphCount = d.glyphCount;
  std::stable_sort(glyphs, glyphs + glyphCount, CodeLess);
  // The texture belongs to the entry now; the font frees it with its entry.
  return true;
}

// Builds the font from a table of four bytes per character: x, y, width and height. It expects a
// cleared font, as it releases nothing but the display name. The texture stays the caller's: it
// goes into the entry and not into ownTexture, so Clear does not free it.
bool CFontKV::ConstructDebug(const uint8_t* bytes, int32_t firstChar, int32_t lastChar,
                             int32_t texture) {
  KV_FREE(displayName);
  displayName = CopyText("debug");
  size = 10;
  antialias = 3;
  first = firstChar;
  last = lastChar;
  // Pushes the edges of the glyph's texture rectangle and of its quad outwards by half a unit.
  inset = 0.5f;
  // lastChar itself is left out: 32 to 128 gives 96 glyphs. A reversed range gives none.
  const int32_t n = std::max(lastChar - firstChar, 0);
  entry = NewWholeImageEntry(256, 128, texture);
  entryOwned = true;
  pageWidth = 256;
  pageHeight = 128;
  glyphBlock = static_cast<uint8_t*>(KV_ALLOC_ZERO(uint64_t(n) * sizeof(FontGlyph) + 1));
  glyphs = static_cast<FontGlyph**>(KV_ALLOC_ZERO(uint64_t(n) * sizeof(FontGlyph*) + 1));
  auto* records = reinterpret_cast<FontGlyph*>(glyphBlock);
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t* b = bytes + i * 4;
    // The width byte serves as the advance too, so glyphs stand edge to edge with no offset.
    records[i] = FontGlyph{uint16_t(firstChar + i), b[0], b[1], b[2], b[3], b[2], 0, 0};
    glyphs[i] = &records[i];
    lineHeight = std::max<int32_t>(lineHeight, b[3]);
  }
  glyphCount = n;
  loaded = true;
  return true;
}

// Opens a TrueType face and lists its characters with their measures, but draws no images:
// GetGlyph has each one rasterised into the cache page when it is first asked for. loaded stays
// false until the last step, so each early return leaves a font marked as not loaded; what it
// holds by then is released by Clear.
bool CFontKV::ConstructFromFile(const char* fileName, float pointSize, bool isBold, bool isItalic,
                                int32_t firstChar, int32_t lastChar) {
  Clear();
  displayName = CopyText(fileName ? fileName : "");
  bold = isBold;
  italic = isItalic;
  size = pointSize;
  charset = 0;
  // The range is kept as data only. The glyph table below takes in every character the face maps
  // up to 0xFFFF.
  first = firstChar < 0 ? 0 : firstChar;
  last = std::min(lastChar, 255);
  antialias = g_FontAddAntialias ? 3 : 0;
  loaded = false;

  int32_t length = 0;
  uint8_t* bytes = nullptr;
  // The save area is asked first, so a saved file hides a bundled one of the same name.
  if (fileName && LoadSave_SaveFileExists(fileName))
    bytes = LoadSave_ReadSaveFile(fileName, &length);
  else if (fileName && LoadSave_BundleFileExists(fileName))
    bytes = LoadSave_ReadBundleFile(fileName, &length);
  if (!bytes || length <= 0) {
    KV_FREE(bytes);
    DebugConsole->Output("FreeType :: unable to find font file %s\n", fileName ? fileName : "");
    return false;
  }
  // Kept in the font because FreeType reads from this buffer rather than copying it.
  fileBytes = bytes;
  fileSize = uint32_t(length);
  if (!g_FreeType) FontRasteriser_Init();
  FT_Face face = nullptr;
  FT_Error err = g_FreeType ? FT_New_Memory_Face(g_FreeType, fileBytes, FT_Long(fileSize), 0, &face)
                            : FT_Err_Invalid_Library_Handle;
  if (err) {
    DebugConsole->Output("FreeType :: error = %08x(%d) :: Unable to open font file %s\n",
                         unsigned(err), int(err), fileName);
    return false;
  }
  cache.face = face;
  // Sizes are in 64ths of a point at 96 dots per inch: 12 points pass as 768 and come out as 16
  // pixels.
  err = FT_Set_Char_Size(face, 0, FT_F26Dot6(pointSize * 64.0f), 96, 96);
  if (err) {
    DebugConsole->Output("FreeType :: error = %08x(%d) :: Unable to set font pixel size\n",
                         unsigned(err), int(err));
    return false;
  }
  err = FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  if (err) {
    DebugConsole->Output(
        "FreeType :: error = %08x(%d) :: Unable to select unicode font character map\n",
        unsigned(err), int(err));
    return false;
  }
  std::vector<FT_ULong> mapped;
  int32_t allMapped = 0;
  FT_UInt index = 0;
  for (FT_ULong c = FT_Get_First_Char(face, &index); index != 0;
       c = FT_Get_Next_Char(face, c, &index)) {
    ++allMapped;
    // A glyph's code is 16 bits wide, so higher characters get no record. They still count in
    // allMapped, which sizes the cache page.
    if (c < 0x10000) mapped.push_back(c);
  }
  const int32_t n = 1 + int32_t(mapped.size());
  glyphCount = n;
  glyphBlock = static_cast<uint8_t*>(KV_ALLOC_ZERO(uint64_t(n) * sizeof(FontGlyph) + 1));
  glyphs = static_cast<FontGlyph**>(KV_ALLOC_ZERO(uint64_t(n) * sizeof(FontGlyph*) + 1));
  auto* records = reinterpret_cast<FontGlyph*>(glyphBlock);
  const FT_Size_Metrics& m = face->size->metrics;
  // A space that exists even if the face has none. Its position is 0, 0 and not kNotCached, so
  // this record does not take a cache cell.
  records[0] = FontGlyph{32, 0, 0, 0, 0, 0, 0, 0};
  // FreeType calls return 0 on success, so the advance is read only when the character loaded.
  if (!FT_Load_Char(face, 32, FT_LOAD_DEFAULT))
    records[0].shift = int16_t(RoundUp(face->glyph->advance.x));
  glyphs[0] = &records[0];
  for (size_t i = 0; i < mapped.size(); ++i) {
    FontGlyph& g = records[i + 1];
    g = FontGlyph{uint16_t(mapped[i]), kNotCached, kNotCached, 0, 0, 0, 0, 0};
    // A character that fails to load keeps its record with zero size and advance.
    if (!FT_Load_Char(face, mapped[i], FT_LOAD_DEFAULT)) {
      const FT_Glyph_Metrics& gm = face->glyph->metrics;
      g.width = int16_t(RoundUp(gm.width));
      // Measured from the top of the line, not of the glyph: ascender 14, bearing 10 and bitmap
      // height 12 give 16 rows, the first 4 blank. Insert places the bitmap by the same rule, so
      // all glyphs of a line can be drawn at one y.
      g.height = int16_t(RoundUp(gm.height - gm.horiBearingY + m.ascender));
      g.shift = int16_t(RoundUp(face->glyph->advance.x));
      g.offset = int16_t(RoundUp(gm.horiBearingX));
    }
    glyphs[i + 1] = &g;
  }
  std::stable_sort(glyphs, glyphs + n, CodeLess);
  lineHeight = RoundUp(m.height);

  // font_texture_page_size comes from the script: held to a side a texture can have.
  constexpr int32_t kLargestSide = 8192, kDefaultSide = 1024;
  int32_t side =
      g_FontTexturePageSize > 0 ? std::min(g_FontTexturePageSize, kLargestSide) : kDefaultSide;
  // The page is halved while it would hold more than four times the mapped glyphs. With advance
  // 16, height 20 and 100 characters, nominal is 20 * 24 = 480 and enough is 404: side 1024 gives
  // 2184, 512 gives 546, 256 gives 136, so 256 is used.
  const int64_t nominal = int64_t(RoundUp(m.max_advance) + 4) * (RoundUp(m.height) + 4);
  const int64_t enough = 4ll * (1 + allMapped);
  while (nominal > 0 && side > 1 && int64_t(side) * side / nominal > enough) side /= 2;
  // A face whose line metrics make a cell that even a page of the default size holds too
  // few of (a damaged face can claim thousands of pixels at any size) would clear a whole
  // page for every glyph drawn. On a page the script made smaller the cell is cut to it.
  const int32_t useful = std::min(1 + allMapped, kUsefulCacheCells);
  const int32_t roomiest = std::max(side, kDefaultSide);
  if (GlyphCache_CellsOnPage(roomiest, roomiest, RoundUp(m.max_advance), RoundUp(m.height)) <
      useful) {
    DebugConsole->Output(
        "FreeType :: %s: its glyph cell of %d x %d leaves room for fewer than %d glyphs on a "
        "%d x %d cache page\n",
        fileName, int(RoundUp(m.max_advance)), int(RoundUp(m.height)), int(useful), int(roomiest),
        int(roomiest));
    return false;
  }
  if (!cache.Init(side, side, face, 1 + allMapped)) return false;
  // cells[i] belongs to glyphs[i], so the glyph table must not be sorted again from here on.
  cells = static_cast<GlyphCacheCell**>(KV_ALLOC_ZERO(uint64_t(n) * sizeof(GlyphCacheCell*) + 1));
  // The font takes charge of the cache's texture; FreeTexture releases it through this id.
  ownTexture = cache.textureId;
  inset = 0;
  loaded = true;
  return true;
}

// ---- Lookup and measures -----------------------------------------------------------------

int32_t CFontKV::Find(uint32_t c) const {
  if (c > 0xFFFF || !glyphs || glyphCount <= 0) return -1;
  // Checks the table once and keeps the verdict until the table or its count changes. This writes
  // members although the method is const. A null slot or a repeated code counts as not rising.
  if (glyphs != risingGlyphs_ || glyphCount != risingCount_) {
    risingGlyphs_ = glyphs;
    risingCount_ = glyphCount;
    rising_ = true;
    for (int32_t i = 0; i < glyphCount && rising_; ++i)
      rising_ = glyphs[i] && (i == 0 || glyphs[i]->code > glyphs[i - 1]->code);
  }
  if (rising_) {
    // Codes rise by one at least from glyph to glyph, so a code found at its place in the
    // run that starts at the first glyph is found there only; most fonts are such a run
    // through the printable characters.
    const uint32_t at = c - glyphs[0]->code;
    // With codes 32, 33 and 65, asking for 33 hits at index 1, while 65 lands at 33, past the end,
    // and goes on to the binary search.
    if (at < uint32_t(glyphCount) && glyphs[at]->code == c) return int32_t(at);
  }
  int32_t lo = 0, hi = glyphCount - 1;
  while (lo <= hi) {
    const int32_t mid = (lo + hi) / 2;
    const FontGlyph* g = glyphs[mid];
    if (!g) return -1;
    if (g->code == c) return mid;
    if (g->code < c)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return -1;
}

// Returns the glyph ready to draw. An unknown character gets the font's missing glyph, or null if
// it has none, and callers skip null. For a TrueType font this also makes sure the image is on the
// cache page, so it may rasterise, flush queued quads and take the cell of another glyph.
FontGlyph* CFontKV::GetGlyph(uint32_t c) {
  int32_t i = Find(c);
  if (i < 0) {
    if (c == kMissingGlyph) return nullptr;
    i = Find(kMissingGlyph);
    if (i < 0) return nullptr;
  }
  FontGlyph* g = glyphs[i];
  // Only fonts built from a file have cells; other fonts' glyphs have fixed places in their image.
  if (cells) {
    if (g->x == kNotCached && g->y == kNotCached)
      cells[i] = cache.Insert(g, g_FrameCounter, antialias != 0);
    // Stamped on each use, so that Insert knows this cell may be in quads queued during the
    // current frame.
    if (cells[i]) cells[i]->lastUsed = g_FrameCounter;
  }
  return g;
}

// Goes through GetGlyph, so measuring text can bring glyphs into the cache as well.
int32_t CFontKV::GetCharShift(uint32_t c) {
  const FontGlyph* g = GetGlyph(c);
  return g ? g->shift : 0;
}

int32_t CFontKV::GetLineHeight() const {
  return Truncate(float(lineHeight) * scaleY);
}

int32_t CFontKV::GetTextWidth(const uint32_t* line) {
  if (!line) return 0;
  int32_t width = 0;
  // Truncated after each character, not once at the end: three shifts of 5 at scale 1.5 give 7,
  // 14, 21, where the plain sum is 22.5. The line is a zero-terminated run of character codes.
  for (; *line; ++line) width = Truncate(float(width) + float(GetCharShift(*line)) * scaleX);
  return width;
}

// ---- The glyph cache -----------------------------------------------------------------------

int32_t GlyphCache_CellsOnPage(int32_t width, int32_t height, int32_t cellWidth,
                               int32_t cellHeight) {
  // Two texels are kept free at each edge and between cells. A 256 by 256 page with cells of 16 by
  // 20 holds 252 / 18 = 14 across and 252 / 22 = 11 down, 154 in all.
  const int64_t across = (int64_t(width) - 4) / (std::max(cellWidth, 1) + int64_t(2));
  const int64_t down = (int64_t(height) - 4) / (std::max(cellHeight, 1) + int64_t(2));
  return across > 0 && down > 0 ? int32_t(std::min<int64_t>(across * down, INT32_MAX)) : 0;
}

bool GlyphCache::Init(int32_t width, int32_t height, FT_FaceRec_* ftFace, int32_t glyphTotal) {
  face = ftFace;
  // A cell never reaches past the page, whatever the face's metrics say.
  cellWidth = std::clamp(RoundUp(face->size->metrics.max_advance), 1, std::max(width - 4, 1));
  cellHeight = std::clamp(RoundUp(face->size->metrics.height), 1, std::max(height - 4, 1));
  gapX = gapY = 2;
  int32_t count = GlyphCache_CellsOnPage(width, height, cellWidth, cellHeight);
  // No more cells than glyphs, and at least one, so that Insert has a tail to take.
  count = std::max(std::min(count, glyphTotal), 1);
  textureId = GR_Texture_CreateRenderTarget(width, height, false);
  texture = GR_Texture_GetD3DTexture(textureId);
  // Glyphs are written into the texture's pixels in memory and then sent on, so a texture without
  // them is of no use here.
  if (!texture || !texture->pixels) return false;
  textureWidth = width;
  textureHeight = height;
  auto* px = reinterpret_cast<uint32_t*>(texture->pixels);
  std::fill(px, px + size_t(texture->width) * size_t(texture->height), kBlankTexel);
  // Starting at 2 leaves blank texels round each cell, since the quads sample one texel beyond the
  // glyph.
  int32_t x = 2, y = 2;
  GlyphCacheCell* previous = nullptr;
  for (int32_t i = 0; i < count; ++i) {
    auto* cell = new GlyphCacheCell;
    cell->x = x;
    cell->y = y;
    cell->previous = previous;
    if (previous)
      previous->next = cell;
    else
      head = cell;
    previous = cell;
    x += cellWidth + 2;
    // Starts a new row when the next cell would not fit. On a 256 page with cells 16 wide, the
    // 14th starts at 236; the next would start at 254, past the limit of 240.
    if (x > width - cellWidth) {
      x = 2;
      y += cellHeight + 2;
    }
  }
  tail = previous;
  cellCount = count;
  return true;
}

// Leaves the positions in the glyph records alone and resets the list, so a second call finds
// nothing to delete.
void GlyphCache::FreeCells() {
  for (GlyphCacheCell* c = head; c;) {
    GlyphCacheCell* next = c->next;
    delete c;
    c = next;
  }
  head = tail = nullptr;
  cellCount = 0;
}

// Gives the glyph the cell at the tail of the list and draws it there. The cell moves to the head,
// so cells are reused in the order they were filled; a lookup that finds its glyph cached stamps
// the cell but does not move it. Null means the cache has no cells or no pixels.
GlyphCacheCell* GlyphCache::Insert(FontGlyph* glyph, uint32_t frame, bool antialias) {
  GlyphCacheCell* cell = tail;
  if (!cell || !texture || !texture->pixels) return nullptr;
  // With a single cell, head and tail are the same and nothing needs relinking. The new tail is
  // taken from cell->previous before that link is cleared.
  if (cell != head) {
    tail = cell->previous;
    tail->next = nullptr;
    cell->previous = nullptr;
    cell->next = head;
    head->previous = cell;
    head = cell;
  }
  if (cell->glyph) {
    // Quads queued this frame may still sample the old image.
    if (cell->lastUsed == frame) GR_VertexBuilder_Flush();
    // The old owner's slot in the font's cells still points here, but this mark makes GetGlyph
    // insert that glyph afresh before it uses the slot.
    cell->glyph->x = cell->glyph->y = kNotCached;
  }
  cell->glyph = glyph;
  glyph->x = int16_t(cell->x);
  glyph->y = int16_t(cell->y);

  const int32_t pitch = texture->width;
  auto* px = reinterpret_cast<uint32_t*>(texture->pixels);
  // The cell as far as it lies inside the texture.
  const int32_t cellRight = std::min(cell->x + cellWidth, texture->width);
  // The whole cell is wiped first, because a smaller glyph would otherwise leave the edges of the
  // previous one showing.
  const int32_t cellBottom = std::min(cell->y + cellHeight, texture->height);
  for (int32_t y = cell->y; y < cellBottom; ++y)
    for (int32_t x = cell->x; x < cellRight; ++x) px[size_t(y) * pitch + x] = kBlankTexel;

  // If loading or rendering fails, the glyph keeps its cell with a blank image, so it is not tried
  // again on every lookup.
  if (!FT_Load_Char(face, glyph->code, FT_LOAD_DEFAULT) &&
      !FT_Render_Glyph(face->glyph, antialias ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO)) {
    const FT_Bitmap& b = face->glyph->bitmap;
    const bool mono = b.pixel_mode == FT_PIXEL_MODE_MONO;
    const bool bytes = b.pixel_mode == FT_PIXEL_MODE_GRAY || b.pixel_mode == FT_PIXEL_MODE_LCD ||
                       b.pixel_mode == FT_PIXEL_MODE_LCD_V;
    // Drops the bitmap below the cell's top by the gap between ascender and glyph top, matching
    // the height worked out in ConstructFromFile.
    const int32_t top =
        cell->y +
        std::max(0, RoundUp(face->size->metrics.ascender - face->glyph->metrics.horiBearingY));
    // A bitmap larger than its cell is cut to the cell.
    const int32_t rows = std::min<int32_t>(int32_t(b.rows), cellBottom - top);
    const int32_t columns = std::min<int32_t>(int32_t(b.width), cellRight - cell->x);
    if (mono || bytes) {
      for (int32_t r = 0; r < rows; ++r) {
        // Rows are stepped by the bitmap's own pitch, which can be larger than its width.
        const uint8_t* row = b.buffer + ptrdiff_t(r) * b.pitch;
        for (int32_t c = 0; c < columns; ++c) {
          // One-bit rows hold the leftmost pixel in the highest bit: column 10 is bit 5 of byte 1.
          // Other modes have a coverage byte, used as it is.
          const uint32_t cover = mono ? ((row[c >> 3] >> (7 - (c & 7))) & 1 ? 255u : 0u) : row[c];
          // Coverage goes into alpha over white, so 128 becomes 0x80FFFFFF and the letter's colour
          // comes from the vertices.
          px[size_t(top + r) * pitch + cell->x + c] = kBlankTexel | cover << 24;
        }
      }
    }
  }
  // Sends just this cell. It runs after a failed render too, so that the wiped cell replaces the
  // old image.
  GR_D3D_UpdateTextureRegion(texture, cell->x, cell->y, cellWidth, cellHeight);
  return cell;
}

// ---- Drawing one line ------------------------------------------------------------------------

D3DTexture* CFontKV::DeviceTexture(float* tw, float* th) const {
  // An entry comes before the font's own texture. On null, tw and th are left untouched and
  // DrawQuads draws nothing.
  const int32_t id = entry ? entry->texturePage : ownTexture;
  TextureRecord* r = GR_Texture_Get(id);
  if (!r) return nullptr;
  *tw = r->texelWidth;
  *th = r->texelHeight;
  return r->texture;
}

namespace {

struct LineDraw {
  CFontKV* font;
  D3DTexture* texture;
  float tw, th;
  // The glyph's texture rectangle, enlarged by one texel (and the inset with an entry).
  void Uvs(const FontGlyph* g, float* s0, float* t0, float* s1, float* t1) const {
    const TexturePageEntry* e = font->entry;
    if (e) {
      // The glyph's place is relative to the entry, so both are added. With entry x 10, glyph x 5,
      // width 8 and inset 0, the rectangle runs from texel 14 to 24: the 8 texels and one more on
      // each side.
      const float in = font->inset;
      *s0 = (float(e->x + g->x) - 1 - in) * tw;
      *t0 = (float(e->y + g->y) - 1 - in) * th;
      *s1 = (float(e->x + g->x) - 1 + float(g->width) + 2 + in) * tw;
      *t1 = (float(e->y + g->y) - 1 + float(g->height) + 2 + in) * th;
    } else {
      *s0 = (float(g->x) - 1) * tw;
      *t0 = (float(g->y) - 1) * th;
      *s1 = (float(g->x) - 1 + float(g->width) + 2) * tw;
      *t1 = (float(g->y) - 1 + float(g->height) + 2) * th;
    }
  }
};

// Corner colours of a glyph from the fractions of the line before and after it.
void GradientCorners(uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float p, float q,
                     float width, uint32_t out[4]) {
  const double a = width != 0 ? double(p / width) : 0.0, b = width != 0 ? double(q / width) : 0.0;
  out[0] = GR_Colour_Merge(c1, c2, a);
  out[1] = GR_Colour_Merge(c1, c2, b);
  out[2] = GR_Colour_Merge(c4, c3, b);
  out[3] = GR_Colour_Merge(c4, c3, a);
}

}  // namespace

void CFontKV::DrawLine(float x, float y, const uint32_t* line, uint32_t colour, float alpha) {
  DrawQuads(x, y, line, 1, 1, 0, colour, alpha, true);
}

void CFontKV::DrawLineTransformed(float x, float y, const uint32_t* line, float xs, float ys,
                                  float angle, uint32_t colour, float alpha) {
  DrawQuads(x, y, line, xs, ys, angle, colour, alpha, false);
}

// The plain form keeps a margin of one whole texel; the transformed one scales it.
void CFontKV::DrawQuads(float x, float y, const uint32_t* line, float xs, float ys, float angle,
                        uint32_t colour, float alpha, bool plain) {
  if (!line) return;
  // The font's own scale and the caller's multiply; shifts and offsets below are in unscaled font
  // units.
  const float sx = scaleX * xs, sy = scaleY * ys;
  const float a = angle * 3.14159265358979f / 180.0f;
  const float s = std::sin(a), c = std::cos(a);
  // Moves the pen against the line's own downward direction: at angle 0 that is up by the offset,
  // at 90 degrees it is to the left.
  float px = x - s * float(verticalOffset) * sy, py = y - c * float(verticalOffset) * sy;
  if (sprite >= 0) {
    CSprite* spr = Sprite_Data(sprite);
    if (!spr) return;
    for (; *line; ++line) {
      const FontGlyph* g = GetGlyph(*line);
      if (!g) continue;
      // A space has no frame to draw but still moves the pen below.
      if (g->code != 32) {
        const float o = float(g->offset) * sx;
        spr->Draw(float(g->width), px + o * c, py - o * s, sx, sy, angle, colour, alpha);
      }
      // y grows downwards, so a positive angle turns the line anticlockwise and the pen's y falls
      // as it advances.
      px += float(g->shift) * sx * c;
      py -= float(g->shift) * sx * s;
    }
    return;
  }
  LineDraw d{this, nullptr, 1, 1};
  if (!(d.texture = DeviceTexture(&d.tw, &d.th))) return;
  const uint32_t* corners = GR_Colour_QuadCorners(colour, alpha);
  uint32_t fixed[4];
  std::memcpy(fixed, corners, sizeof fixed);
  for (; *line; ++line) {
    // Must come before the texture rectangle is read and the quad is queued: it can give the glyph
    // a new place on the page and flush the batch.
    const FontGlyph* g = GetGlyph(*line);
    if (!g) continue;
    float s0, t0, s1, t1;
    d.Uvs(g, &s0, &t0, &s1, &t1);
    Quad q;
    // The two extra texels match the margin that Uvs adds round the glyph.
    const float w = float(g->width + 2) * sx, h = float(g->height + 2) * sy;
    if (plain || std::fabs(angle) < 0.001f) {
      // With offset 3 and sx 2 the plain form starts at px + 5, taking off one pixel after
      // scaling, and the transformed form at px + 4, taking off one texel before it.
      const float left =
          plain ? px + float(g->offset) * sx - 1 - inset : px + float(g->offset - 1) * sx - inset;
      const float top = plain ? py - 1 - inset : py - sy - inset;
      const float right = left + inset + w + inset, bottom = top + inset + h + inset;
      q = Quad{{left, right, right, left}, {top, top, bottom, bottom}};
    } else {
      const float along = float(g->offset - 1) * sx;
      // From the pen, along the line by the offset less one texel, then up by one scaled texel,
      // both turned by the angle. The other corners follow from this one along the turned width
      // and height.
      const float tlx = px + along * c - sy * s, tly = py - along * s - sy * c;
      const float trx = tlx + c * w, trY = tly - s * w;
      q = Quad{{tlx - inset, trx - inset, trx + s * h + inset, tlx + s * h + inset},
               {tly - inset, trY - inset, trY + c * h + inset, tly + c * h + inset}};
    }
    // When the batch has no room, the rest of the line is dropped.
    if (!QueueQuad(d.texture, q, s0, t0, s1, t1, fixed)) return;
    px += float(g->shift) * sx * c;
    py -= float(g->shift) * sx * s;
  }
}

void CFontKV::DrawLineColour(float x, float y, const uint32_t* line, uint32_t c1, uint32_t c2,
                             uint32_t c3, uint32_t c4, float alpha) {
  DrawGeneralLine(x, y, line, 1, 1, 0, c1, c2, c3, c4, alpha, true);
}

void CFontKV::DrawLineTransformedColour(float x, float y, const uint32_t* line, float xs, float ys,
                                        float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                                        uint32_t c4, float alpha) {
  DrawGeneralLine(x, y, line, xs, ys, angle, c1, c2, c3, c4, alpha, false);
}

void CFontKV::DrawGeneralLine(float x, float y, const uint32_t* line, float xs, float ys,
                              float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                              float alpha, bool plain) {
  if (!line) return;
  const float sx = scaleX * xs, sy = scaleY * ys;
  const float a = angle * 3.14159265358979f / 180.0f;
  const float s = std::sin(a), c = std::cos(a);
  float px = x - s * float(verticalOffset) * sy, py = y - c * float(verticalOffset) * sy;
  // Leaves out the caller's xs, as p and q below do, so the gradient fractions do not depend on
  // the drawing scale. It also brings the line's glyphs into the cache before the loop.
  const float width = float(GetTextWidth(line));
  float p = 0;
  CSprite* spr = sprite >= 0 ? Sprite_Data(sprite) : nullptr;
  if (sprite >= 0 && !spr) return;
  // With neither sprite, entry nor texture there is nothing to draw from.
  if (!spr && !entry && ownTexture < 0) return;
  for (; *line; ++line) {
    const FontGlyph* g = GetGlyph(*line);
    if (!g) continue;
    const float q = p + float(g->shift) * scaleX;
    uint32_t k[4];
    GradientCorners(c1, c2, c3, c4, p, q, width, k);
    if (spr) {
      if (g->code != 32) {
        const float o = float(g->offset) * sx;
        // Takes the angle in degrees, while the texture calls below get it in radians.
        spr->DrawGeneral(g->width, 0, 0, float(spr->width), float(spr->height), px + o * c,
                         py - o * s, sx, sy, angle, k[0], k[1], k[2], k[3], alpha);
      }
    } else {
      float gx, gy;
      if (plain) {
        // The margin texel of the source rectangle is offset by one whole pixel here, and by one
        // scaled, turned texel in the other form, as in DrawQuads.
        gx = px + float(g->offset) * sx - 1;
        gy = py - 1;
      } else {
        const float along = float(g->offset - 1) * sx;
        gx = px + along * c - sy * s;
        gy = py - along * s - sy * c;
      }
      if (entry)
        GR_TPE_DrawGeneral(entry, float(g->x - 1), float(g->y - 1), float(g->width + 2),
                           float(g->height + 2), gx, gy, sx, sy, a, k[0], k[1], k[2], k[3], alpha);
      else
        GR_Texture_DrawGeneral(ownTexture, float(g->x - 1), float(g->y - 1), float(g->width + 2),
                               float(g->height + 2), gx, gy, plain ? 1 : sx, plain ? 1 : sy, a,
                               k[0], k[1], k[2], k[3], alpha);
    }
    // The right edge of this glyph is the left edge of the next, which keeps the gradient unbroken
    // along the line.
    p = q;
    px += float(g->shift) * sx * c;
    py -= float(g->shift) * sx * s;
  }
}
