// Texture records and texture groups: to be filled in.
#include "gfx/texture_records.h"

int32_t GR_Texture_NewId() { return -1; }
int32_t GR_Texture_CreateFromImage(const void*, uint32_t, bool) { return -1; }
int32_t GR_Texture_CreateFromImageUnscaled(const void*, uint32_t) { return -1; }
int32_t GR_Texture_CreateFromPixels(int, int, const void*, uint32_t) { return -1; }
int32_t GR_Texture_CreateFromBitmap(CBitmap32*) { return -1; }
int32_t GR_Texture_CreateFromAlphaMap(int, int, const void*) { return -1; }
int32_t GR_Texture_CreateRenderTarget(int, int, bool) { return -1; }
int32_t GR_Texture_CreateFromD3DTexture(D3DTexture*, int, int) { return -1; }

bool GR_Texture_Exists(int32_t) { return false; }
TextureRecord* GR_Texture_Get(int32_t) { return nullptr; }
D3DTexture* GR_Texture_GetD3DTexture(int32_t) { return nullptr; }
float GR_Texture_GetWidthFraction(int32_t) { return 1.0f; }
float GR_Texture_GetHeightFraction(int32_t) { return 1.0f; }
void GR_Texture_Free(int32_t) {}
void GR_Texture_Prefetch(int32_t) {}
void GR_Texture_SetPriority(int32_t, int) {}
void GR_Texture_FreeAll() {}
void GR_Texture_ResetTable() {}
