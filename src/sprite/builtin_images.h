// The runner's built-in images: a table of image blobs compiled into the program (word 0
// the entry count, then {size, offset from the table} per entry), registered at start-up.
// Entries 1 to 14 are the particle shapes, 15 the debug font, 16 a particle glow and 17
// the splash.
#pragma once
#include <cstdint>

struct D3DTexture;

enum BuiltinImage : int32_t {
  kBuiltinImageShapeFirst = 1,
  kBuiltinImageDebugFont = 15,
  kBuiltinImageGlow = 16,
  kBuiltinImageSplash = 17,
};

// The table made at build time, and the debug font's glyph table: {x, y, width, height}
// for each character from 32 to 136.
extern const uint32_t kBuiltinImageTableSize;
extern const uint8_t kBuiltinImageTable[];
extern const uint8_t kDebugFontGlyphs[420];

// Registers a table (start-up registers the built one).
void EmbeddedImage_Init(const uint8_t* table);
// The built table through EmbeddedImage_Init.
void EmbeddedImage_RegisterBuiltin();
int32_t EmbeddedImage_Count();  // entries of the built-in table
// An entry's blob and size; false for an index outside the table.
bool EmbeddedImage_Get(int32_t index, const uint8_t** data, uint32_t* size);
// A new device texture from the entry's blob; null for an index outside the table.
D3DTexture* EmbeddedImage_CreateTexture(int32_t index);
// True when the address lies within the table's images, which are never freed.
bool EmbeddedImage_Contains(const void* address);
