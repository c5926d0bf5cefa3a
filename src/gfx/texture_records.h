// Texture records: every drawable image is a record of one texture table, named by its
// index. An id that names no texture is accepted everywhere and does nothing.
#pragma once
#include <cstdint>

struct D3DTexture;
class CBitmap32;

struct TextureRecord {
  int32_t width = 0, height = 0;
  float texelWidth = 1.0f, texelHeight = 1.0f;
  D3DTexture* texture = nullptr;
  int32_t valid = 0;
};

int32_t GR_Texture_NewId();
int32_t GR_Texture_CreateFromImage(const void* blob, uint32_t size, bool scalable);
int32_t GR_Texture_CreateFromImageUnscaled(const void* blob, uint32_t size);
int32_t GR_Texture_CreateFromPixels(int width, int height, const void* data, uint32_t size);
int32_t GR_Texture_CreateFromBitmap(CBitmap32* bitmap);
int32_t GR_Texture_CreateFromAlphaMap(int width, int height, const void* map);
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
