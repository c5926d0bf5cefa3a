// The texture table: records reused lowest id first, and every way of making one.
#include "gfx/texture_records.h"

#include <cstring>
#include <new>

#include "core/hook.h"
#include "core/memory_manager.h"
#include "gfx/d3d_textures.h"
#include "sprite/bitmap.h"
#include "sprite/image_decode.h"

// Maps small integer ids to device textures and their sizes. The creators make the device texture
// first, then take an id from GR_Texture_NewId and hand both to Finish, which marks the record
// valid. Lookups go through Valid, so a free or out-of-range id is treated as no texture.
// GR_Texture_Free keeps the record for reuse, while GR_Texture_FreeAll and GR_Texture_ResetTable
// release the table itself.
bool g_SurfaceDepthEnabled = true;
TextureRecordHooks g_TextureRecordHooks;

namespace {

// An array of pointers: growing it moves the pointers but not the records, so a TextureRecord*
// stays good until the table is released.
TextureRecord** g_Textures = nullptr;
int32_t g_TextureCount = 0;
int32_t g_TextureAllocated = 0;

uint32_t ReadU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

TextureRecord* Valid(int32_t id) {
  if (id < 0 || id >= g_TextureCount) return nullptr;
  TextureRecord* record = g_Textures[id];
  return record && record->valid ? record : nullptr;
}

// Fills a record taken by GR_Texture_NewId; a creator that made no device texture leaves
// the id free.
int32_t Finish(int32_t id, D3DTexture* texture, int width, int height, float texelWidth,
               float texelHeight) {
  TextureRecord* record = g_Textures[id];
  if (!texture) {
    *record = TextureRecord();
    return -1;
  }
  texture->textureId = id;
  record->texture = texture;
  record->width = int16_t(width);
  record->height = int16_t(height);
  record->texelWidth = texelWidth;
  record->texelHeight = texelHeight;
  record->valid = 1;
  return id;
}

float Reciprocal(int32_t texels) {
  return 1.0f / float(uint32_t(texels));
}

int32_t FromImage(const void* blob, uint32_t size, bool scalable) {
  int32_t width = 0, height = 0;
  // The header is checked before the device layer sees the blob, and the id is taken only after
  // the texture exists, so a failure leaves the table as it was.
  if (!ImageBlob_GetSize(blob, size, &width, &height)) return -1;
  D3DTextureReport report;
  D3DTexture* texture = GR_D3D_CreateTextureFromImage(blob, size, &report, scalable);
  if (!texture) return -1;
  const int32_t id = GR_Texture_NewId();
  return Finish(id, texture, report.width, report.height, Reciprocal(texture->width),
                Reciprocal(texture->height));
}

}  // namespace

bool ImageBlob_GetSize(const void* blob, uint32_t size, int32_t* width, int32_t* height) {
  *width = -1;
  *height = -1;
  const auto* p = static_cast<const uint8_t*>(blob);
  if (!p || size < 4) return false;
  const uint32_t tag = ReadU32(p);
  if (tag == kRawBlobTag) {
    // A raw blob starts with 16 bytes: tag, width, height and a format word, where 1 means 2 bytes
    // a texel and another value 4.
    if (size < 16) return false;
    const uint64_t w = ReadU32(p + 4), h = ReadU32(p + 8);
    const uint64_t bytes = ReadU32(p + 12) == 1 ? 2 : 4;
    // With both sides at most 16384 the 64-bit sum cannot wrap. A 64 by 32 image at 4 bytes a
    // texel needs 16 + 8192 = 8208 bytes; a longer blob is accepted.
    if (w == 0 || h == 0 || w > 16384 || h > 16384 || 16 + w * h * bytes > size) return false;
    *width = int32_t(w);
    *height = int32_t(h);
    return true;
  }
  if (tag == kPngBlobTag) return ReadPNG_GetSize(blob, size, width, height);
  return false;
}

// Takes the lowest free id or grows the table by one. Nothing is reserved: the id counts as free
// until Finish sets valid, so finish one before asking for the next, or both get the same id.
int32_t GR_Texture_NewId() {
  for (int32_t id = 0; id < g_TextureCount; ++id)
    if (!g_Textures[id]->valid) return id;
  auto** grown = static_cast<TextureRecord**>(
      KV_REALLOC(g_Textures, sizeof(TextureRecord*) * size_t(g_TextureCount + 1)));
  if (!grown) return -1;
  g_Textures = grown;
  auto* record = static_cast<TextureRecord*>(KV_ALLOC_ZERO(sizeof(TextureRecord)));
  new (record) TextureRecord();
  g_Textures[g_TextureCount] = record;
  g_TextureAllocated = ++g_TextureCount;
  return g_TextureCount - 1;
}

int32_t GR_Texture_CreateFromImage(const void* blob, uint32_t size, bool scalable) {
  return FromImage(blob, size, scalable);
}

int32_t GR_Texture_CreateFromImageUnscaled(const void* blob, uint32_t size) {
  return FromImage(blob, size, false);
}

// Data is taken as plain pixels when size is exactly width * height * 4, and as an image blob
// otherwise: 8 by 8 with 256 bytes is pixels, with 300 it must pass ImageBlob_GetSize. Either way
// the record keeps the caller's width and height, not those found in the blob.
int32_t GR_Texture_CreateFromPixels(int width, int height, const void* data, uint32_t size) {
  if (uint64_t(uint32_t(width)) * uint32_t(height) * 4 != size || width <= 0 || height <= 0) {
    int32_t w = 0, h = 0;
    if (!ImageBlob_GetSize(data, size, &w, &h)) return -1;
    D3DTextureReport report;
    D3DTexture* texture = GR_D3D_CreateTextureFromImage(data, size, &report, false);
    if (!texture) return -1;
    return Finish(GR_Texture_NewId(), texture, width, height, Reciprocal(texture->width),
                  Reciprocal(texture->height));
  }
  if (!data) return -1;
  D3DTextureReport report;
  D3DTexture* texture = GR_D3D_CreateTextureFromPixels(data, width, height, &report);
  if (!texture) return -1;
  return Finish(GR_Texture_NewId(), texture, width, height, Reciprocal(texture->width),
                Reciprocal(texture->height));
}

int32_t GR_Texture_CreateFromBitmap(CBitmap32* bitmap) {
  if (!bitmap || !bitmap->IsValid()) return -1;
  return GR_Texture_CreateFromPixels(
      bitmap->GetWidth(), bitmap->GetHeight(), bitmap->Pixels(),
      uint32_t(bitmap->GetWidth()) * uint32_t(bitmap->GetHeight()) * 4);
}

int32_t GR_Texture_CreateFromAlphaMap(int width, int height, const AlphaMap* map) {
  if (!map || !map->alpha || width <= 0 || height <= 0) return -1;
  const uint8_t* alpha = map->alpha;
  const size_t count = size_t(width) * size_t(height);
  auto* pixels = static_cast<uint8_t*>(KV_ALLOC(count * 4));
  if (!pixels) return -1;
  // Each texel is white with the map's byte as its alpha, so 0x80 becomes FF FF FF 80.
  for (size_t i = 0; i < count; ++i) {
    pixels[i * 4 + 0] = 0xFF;
    pixels[i * 4 + 1] = 0xFF;
    pixels[i * 4 + 2] = 0xFF;
    pixels[i * 4 + 3] = alpha[i];
  }
  D3DTexture* texture = GR_D3D_CreateTexture(width, height, 1, 0, 6);
  if (texture) GR_D3D_UpdateTexture(texture, width, height, pixels);
  // The buffer serves only the upload; freeing it before the null test covers both outcomes.
  KV_FREE(pixels);
  if (!texture) return -1;
  return Finish(GR_Texture_NewId(), texture, width, height, Reciprocal(texture->width),
                Reciprocal(texture->height));
}

// Only a surface gets the render-target flag, and depth is requested only while
// g_SurfaceDepthEnabled is true. That switch is read at creation, so changing it does not touch
// surfaces already made.
int32_t GR_Texture_CreateRenderTarget(int width, int height, bool isSurface) {
  D3DTexture* texture =
      isSurface
          ? GR_D3D_CreateTexture(
                width, height, 0,
                kD3DTexRenderTarget | (g_SurfaceDepthEnabled ? uint32_t(kD3DTexWantsDepth) : 0u), 6)
          : GR_D3D_CreateTexture(width, height, 1, 0, 6);
  if (!texture) return -1;
  return Finish(GR_Texture_NewId(), texture, width, height, Reciprocal(texture->width),
                Reciprocal(texture->height));
}

// The record takes over the texture, and GR_Texture_Free will release it. The texel sizes come
// from the given width and height, not from the texture's own.
int32_t GR_Texture_CreateFromD3DTexture(D3DTexture* texture, int width, int height) {
  if (!texture) return -1;
  return Finish(GR_Texture_NewId(), texture, width, height, Reciprocal(width), Reciprocal(height));
}

bool GR_Texture_Exists(int32_t id) {
  return Valid(id) != nullptr;
}
TextureRecord* GR_Texture_Get(int32_t id) {
  return Valid(id);
}

D3DTexture* GR_Texture_GetD3DTexture(int32_t id) {
  TextureRecord* record = Valid(id);
  return record ? record->texture : nullptr;
}

// The part of the device texture's width that the image covers: an image 100 wide in a texture 128
// wide gives 100 / 128 = 0.78125. An invalid id answers 1, the whole width.
float GR_Texture_GetWidthFraction(int32_t id) {
  TextureRecord* record = Valid(id);
  return record ? float(record->width) * record->texelWidth : 1.0f;
}

float GR_Texture_GetHeightFraction(int32_t id) {
  TextureRecord* record = Valid(id);
  return record ? float(record->height) * record->texelHeight : 1.0f;
}

void GR_Texture_Free(int32_t id) {
  TextureRecord* record = Valid(id);
  if (!record) return;
  // The device layer refuses a surface that is still a drawing target; the record stays.
  if (record->texture && !GR_D3D_FreeTexture(record->texture)) return;
  // The record stays allocated and its id is free for the next GR_Texture_NewId, so an id kept
  // after this may later name another texture.
  record->texture = nullptr;
  record->valid = 0;
}

void GR_Texture_Prefetch(int32_t id) {
  if (TextureRecord* record = Valid(id)) GR_D3D_PreloadTexture(record->texture);
}

void GR_Texture_SetPriority(int32_t id, int priority) {
  if (TextureRecord* record = Valid(id)) GR_D3D_SetTexturePriority(record->texture, priority);
}

void GR_Texture_FreeAll() {
  for (int32_t id = 0; id < g_TextureCount; ++id) {
    TextureRecord* record = g_Textures[id];
    if (record->valid && record->texture) GR_D3D_FreeTexture(record->texture);
    KV_FREE(record);
  }
  KV_FREE(g_Textures);
  g_Textures = nullptr;
  g_TextureCount = g_TextureAllocated = 0;
  Call(g_TextureRecordHooks.Surface_FreeAll);
}

// Unlike GR_Texture_FreeAll this releases only the records: no device texture is freed and the
// surface hook is not called.
void GR_Texture_ResetTable() {
  for (int32_t id = 0; id < g_TextureCount; ++id) KV_FREE(g_Textures[id]);
  KV_FREE(g_Textures);
  g_Textures = nullptr;
  g_TextureCount = g_TextureAllocated = 0;
}

int32_t GR_Texture_Count() {
  return g_TextureCount;
}

void Texture_SetExtraWord(int32_t id, uint32_t mipCount) {
  D3DTexture* texture = GR_Texture_GetD3DTexture(id);
  // A count of 0 leaves the flag and the cap as they were.
  if (!texture || mipCount == 0) return;
  texture->flags |= kD3DTexFlagMarkedForMips;
  texture->mipCap = int32_t(mipCount);
}
