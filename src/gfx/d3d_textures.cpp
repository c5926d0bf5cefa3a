// Device textures and render-target levels: to be filled in.
#include "gfx/d3d_textures.h"

D3DTexture* WhiteTexture = nullptr;
D3DTexture* ScreenRenderTarget = nullptr;

D3DTexture* GR_D3D_CreateTexture(int, int, int, uint32_t, int) { return nullptr; }
D3DTexture* GR_D3D_CreateTextureFromPixels(const void*, int, int, D3DTextureReport*) {
  return nullptr;
}
D3DTexture* GR_D3D_CreateTextureFromImage(const void*, uint32_t, D3DTextureReport*, bool) {
  return nullptr;
}
bool GR_D3D_UpdateTexture(D3DTexture*, int, int, const void*) { return true; }
bool GR_D3D_UpdateTextureRegion(D3DTexture*, int, int, int, int) { return false; }

void GR_D3D_EnsureTexture(D3DTexture*, bool, int) {}
void GR_D3D_ReleaseTexture(D3DTexture*) {}
void GR_D3D_FlushTexture(D3DTexture*) {}
void GR_D3D_FlushAllTextures(bool) {}
void GR_D3D_PrefetchTexture(D3DTexture*) {}
void GR_D3D_PreloadTexture(D3DTexture*) {}
void GR_D3D_SetTexturePriority(D3DTexture*, int) {}
bool GR_D3D_FreeTexture(D3DTexture*) { return true; }

void GR_D3D_SetMaxTextureSize() {}
int GR_D3D_GetMaxTextureSize() { return 2048; }
void GR_D3D_CreateWhiteTexture() {}
void GR_D3D_CreateScreenRenderTarget() {}
void GR_D3D_ResizeScreenRenderTarget() {}
void GR_D3D_RecreateScreenTargets() {}
void GR_D3D_ReleaseScreenTargets() {}

bool GR_D3D_SetRenderTarget(int, D3DTexture*) { return true; }
bool GR_D3D_PushRenderTargets() { return true; }
bool GR_D3D_PopRenderTargets() { return true; }
void GR_D3D_ApplyRenderTargets() {}
void GR_D3D_UnbindTargetTexture(D3DTexture*) {}

void GR_D3D_SetTexture(int, D3DTexture*) {}
void GR_D3D_SetTextureStage(int, D3DTexture*, bool) {}
void GR_D3D_ResetTextureStages() {}

int GR_D3D_RoundTextureSize(int n) { return n; }
