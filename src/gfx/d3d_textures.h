// Device textures behind texture records: their pixel buffers and device objects, the
// white stage texture and the screen render target, the render-target levels and the
// pixel-shader texture stages.
#pragma once
#include <cstdint>

struct D3DDeviceTexture;

// Options of GR_D3D_CreateTexture.
enum D3DTextureOptions : uint32_t {
  kD3DTexRenderTarget = 0x02,
  kD3DTexWantsDepth = 0x04,
  kD3DTexMarkedForMips = 0x20,
  kD3DTexKeepOnFlush = 0x40,
};

// Flags of a D3DTexture.
enum D3DTextureFlags : uint32_t {
  kD3DTexFlagDepth = 0x01 | 0x08,
  kD3DTexFlagNotScalable = 0x02,
  kD3DTexFlagMarkedForMips = 0x10,
  kD3DTexFlagResident = 0x80,
  kD3DTexFlagKeep = 0x100,
};

struct D3DTexture {
  int32_t format = 6;  // pixel-format code: 6 RGBA8, 11 B5G6R5, 9 R16F, 10 R32F
  int32_t width = 0, height = 0;
  int32_t mipCap = 0;
  int32_t textureId = -1;
  uint32_t flags = 0;
  D3DDeviceTexture* device = nullptr;
  uint8_t* pixels = nullptr;
  const uint8_t* sourceImage = nullptr;
  uint32_t sourceSize = 0;
  D3DTexture* next = nullptr;
  // The too-large message box has been shown for this texture (later uses only log).
  bool oversizeReported = false;
};

// What a creator reports for the texture record.
struct D3DTextureReport {
  int32_t width = 0, height = 0;
  int32_t bitsPerPixel = 32;
  int32_t format = 6;
};

extern D3DTexture* WhiteTexture;
extern D3DTexture* ScreenRenderTarget;

D3DTexture* GR_D3D_CreateTexture(int width, int height, int mipCap, uint32_t options, int format);
D3DTexture* GR_D3D_CreateTextureFromPixels(const void* pixels, int width, int height,
                                           D3DTextureReport* report);
D3DTexture* GR_D3D_CreateTextureFromImage(const void* blob, uint32_t size, D3DTextureReport* report,
                                          bool scalable);
bool GR_D3D_UpdateTexture(D3DTexture* texture, int width, int height, const void* pixels);
bool GR_D3D_UpdateTextureRegion(D3DTexture* texture, int x, int y, int width, int height);

void GR_D3D_EnsureTexture(D3DTexture* texture, bool resolve, int mipMode);
void GR_D3D_ReleaseTexture(D3DTexture* texture);
void GR_D3D_FlushTexture(D3DTexture* texture);
void GR_D3D_FlushAllTextures(bool force);
void GR_D3D_PrefetchTexture(D3DTexture* texture);
void GR_D3D_PreloadTexture(D3DTexture* texture);
void GR_D3D_SetTexturePriority(D3DTexture* texture, int priority);
// False (a runtime error raised) while the texture is a colour target of any level.
bool GR_D3D_FreeTexture(D3DTexture* texture);

// Screen textures: device start-up, loss, resize and shutdown.
void GR_D3D_SetMaxTextureSize();
int GR_D3D_GetMaxTextureSize();
void GR_D3D_CreateWhiteTexture();
void GR_D3D_CreateScreenRenderTarget();
void GR_D3D_ResizeScreenRenderTarget();
void GR_D3D_RecreateScreenTargets();
void GR_D3D_ReleaseScreenTargets();

// Render-target levels (0 to 8), each with four colour targets and a depth source.
bool GR_D3D_SetRenderTarget(int slot, D3DTexture* texture);
bool GR_D3D_PushRenderTargets();
bool GR_D3D_PopRenderTargets();
void GR_D3D_ApplyRenderTargets();
void GR_D3D_UnbindTargetTexture(D3DTexture* texture);

// Pixel-shader texture stages 0 to 7.
void GR_D3D_SetTexture(int stage, D3DTexture* texture);
void GR_D3D_SetTextureStage(int stage, D3DTexture* texture, bool force);
void GR_D3D_ResetTextureStages();

int GR_D3D_RoundTextureSize(int n);
