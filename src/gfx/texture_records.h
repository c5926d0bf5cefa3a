// Texture records: every drawable image is a record of one texture table, named by its
// index. An id that names no texture is accepted everywhere and does nothing.
//
// Image blobs: a "RAW " blob (u32 tag, width, height, pixel format 1 = 5-6-5 else 32-bit
// RGBA, then the pixels 16 bytes after the tag) or a PNG file. Anything else is not an
// image and makes no texture.
#pragma once
#include <cstdint>

struct D3DTexture;
class CBitmap32;

struct TextureRecord {
  D3DTexture* texture = nullptr;  // owned; null once freed
  int16_t width = 0, height = 0;  // the image's size as created
  // 1 / the device texture's size in texels: width x texelWidth is the fraction of a
  // padded texture the image covers.
  float texelWidth = 1.0f, texelHeight = 1.0f;
  uint8_t valid = 0;
};

constexpr uint32_t kRawBlobTag = 0x20574152;  // "RAW "
constexpr uint32_t kPngBlobTag = 0x474E5089;  // the PNG signature's first four bytes

// The size of an image blob within `size` bytes: false when it is neither form, when a
// "RAW " blob's pixels run past the bound, or when a PNG header cannot be read.
bool ImageBlob_GetSize(const void* blob, uint32_t size, int32_t* width, int32_t* height);

int32_t GR_Texture_NewId();
// The blob creators keep the blob as the device texture's source: unless it lies in the
// game-file image or the built-in image data it must come from the memory manager, and
// the texture frees it once a valid id was answered (on -1 it stays the caller's).
int32_t GR_Texture_CreateFromImage(const void* blob, uint32_t size, bool scalable);
int32_t GR_Texture_CreateFromImageUnscaled(const void* blob, uint32_t size);
// 32-bit RGBA pixels when size = width x height x 4 (padded to powers of two), else an
// image blob of that size.
int32_t GR_Texture_CreateFromPixels(int width, int height, const void* data, uint32_t size);
int32_t GR_Texture_CreateFromBitmap(CBitmap32* bitmap);
// A glyph cache's coverage: width x height alpha bytes, rows top to bottom.
struct AlphaMap {
  int32_t size;
  const uint8_t* alpha;
};
// White pixels with the map's bytes as alpha, on a padded texture with a mip cap of 1.
int32_t GR_Texture_CreateFromAlphaMap(int width, int height, const AlphaMap* map);
int32_t GR_Texture_CreateRenderTarget(int width, int height, bool isSurface);
int32_t GR_Texture_CreateFromD3DTexture(D3DTexture* texture, int width, int height);

bool GR_Texture_Exists(int32_t id);
TextureRecord* GR_Texture_Get(int32_t id);
D3DTexture* GR_Texture_GetD3DTexture(int32_t id);
float GR_Texture_GetWidthFraction(int32_t id);
float GR_Texture_GetHeightFraction(int32_t id);
void GR_Texture_Free(int32_t id);
void GR_Texture_Prefetch(int32_t id);
void GR_Texture_SetPriority(int32_t id, int priority);
void GR_Texture_FreeAll();
// Empties the table without touching device textures (graphics start-up).
void GR_Texture_ResetTable();
// Entries in the table, valid or not (ids run from 0 to count - 1).
int32_t GR_Texture_Count();

// Surface depth buffers (surface_depth_disable clears it).
extern bool g_SurfaceDepthEnabled;

// Filled at start-up by the sprite module's registration (the surface built-ins): surfaces
// are emptied by GR_Texture_FreeAll once the surface family is registered.
struct TextureRecordHooks {
  void (*Surface_FreeAll)() = nullptr;
};
extern TextureRecordHooks g_TextureRecordHooks;

// The texture-chunk entry's mip count (newer game files): marks the page for mip-mapping
// and caps its levels.
void Texture_SetExtraWord(int32_t id, uint32_t mipCount);
