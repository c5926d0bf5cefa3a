// The runner's built-in images compiled into the program.
#include "sprite/builtin_images.h"

#include <cstring>

#include "gfx/d3d_textures.h"

namespace {

// Keeps one registered image table and answers index and address queries against it.
// EmbeddedImage_Init has to run first: until then the count is zero, so lookups fail and no
// address counts as contained. Blobs are handed out as pointers into the table, not copies.
const uint8_t* g_Table = nullptr;
uint32_t g_Count = 0;
// One past the last image byte.
const uint8_t* g_End = nullptr;

// Copies the bytes because a byte table need not be aligned for a 32-bit read.
uint32_t Word(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

void EmbeddedImage_Init(const uint8_t* table) {
  g_Table = table;
  g_Count = table ? Word(table) : 0;
  g_End = table;
  // Takes the furthest end, so entries may be stored in any order. Entry 1 has its size at byte 12
  // and its offset at byte 16.
  for (uint32_t i = 0; i < g_Count; ++i) {
    const uint8_t* end = table + Word(table + 8 + 8 * i) + Word(table + 4 + 8 * i);
    if (end > g_End) g_End = end;
  }
}

void EmbeddedImage_RegisterBuiltin() {
  EmbeddedImage_Init(kBuiltinImageTable);
}

int32_t EmbeddedImage_Count() {
  return int32_t(g_Count);
}

bool EmbeddedImage_Get(int32_t index, const uint8_t** data, uint32_t* size) {
  if (!g_Table || index < 0 || uint32_t(index) >= g_Count) {
    *data = nullptr;
    *size = 0;
    return false;
  }
  *size = Word(g_Table + 4 + 8 * index);
  *data = g_Table + Word(g_Table + 8 + 8 * index);
  return true;
}

D3DTexture* EmbeddedImage_CreateTexture(int32_t index) {
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  if (!EmbeddedImage_Get(index, &data, &size)) return nullptr;
  D3DTextureReport report;
  return GR_D3D_CreateTextureFromImage(data, size, &report, false);
}

bool EmbeddedImage_Contains(const void* address) {
  const auto* a = static_cast<const uint8_t*>(address);
  return g_Table && a >= g_Table && a < g_End;
}
