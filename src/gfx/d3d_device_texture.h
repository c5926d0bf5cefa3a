// The device objects behind a D3DTexture, for the renderer files that bind, clear, copy
// or read them (kept out of d3d_textures.h so that it stays free of the GPU layer).
#pragma once
#include <cstdint>
#include <memory>

#include "platform/gpu/device.h"

struct D3DTexture;

// Flags of a D3DDeviceTexture.
enum D3DDeviceTextureFlags : uint32_t {
  kDevTexUnresolved = 0x1,  // the multisampled twin holds drawing not yet resolved
  kDevTexMultisampled = 0x2,
  kDevTexMipCapable = 0x4,  // four bytes per pixel and pixel data to upload
  kDevTexHasMips = 0x8,
};

struct D3DDeviceTexture {
  GpuTextureDesc desc;
  std::shared_ptr<GpuTexture2D> texture;  // sampled; the resolve target when multisampled
  std::shared_ptr<GpuShaderResourceView> view;
  std::shared_ptr<GpuTexture2D> multisampled;
  std::shared_ptr<GpuRenderTargetView> target;  // on the multisampled twin when there is one
  std::shared_ptr<GpuTexture2D> depth;
  std::shared_ptr<GpuDepthStencilView> depthView;
  uint32_t flags = 0;
};

// One render-target level: four colour targets and the texture whose depth buffer is used.
struct RenderTargetLevel {
  D3DTexture* colour[4] = {nullptr, nullptr, nullptr, nullptr};
  D3DTexture* depth = nullptr;
};
constexpr int kRenderTargetLevels = 9;
extern RenderTargetLevel g_RenderTargetLevels[kRenderTargetLevels];
extern int32_t g_RenderTargetLevel;

// The texture bound to each pixel-shader stage (null = the white texture shows).
extern D3DTexture* g_StageTextures[8];
// Stage bindings made on the device this frame (the debug overlay shows and resets it).
extern int32_t g_TextureBindsThisFrame;

// DXGI-style pixel-format code to the GPU layer's format.
GpuFormat GR_D3D_FormatOf(int formatCode);
// Bytes per pixel of a format for uploads (4, 2, or 1 for anything else).
int GR_D3D_BytesPerPixel(GpuFormat format);
// Creates the device record (see GR_D3D_EnsureTexture for when).
void SetupD3DTexture(D3DTexture* texture, int mipMode);
// Reads the size from a PNG source image; 1 x 1 and a debug-console line on failure.
void GR_D3D_ReadPNGHeader(D3DTexture* texture);
