// The renderer's device globals: the GPU device, its immediate context, the window's swap
// chain and back buffer, and the sizes the rest of the renderer works with.
#pragma once
#include <cstdint>
#include <memory>

class GpuDevice;
class GpuContext;
class GpuSwapChain;
class GpuTexture2D;
class GpuRenderTargetView;
class PlatformWindow;
struct TextureRecord;

// Null while no device exists (never made, torn down, or under "-headless").
extern GpuDevice* GR_D3D_Device;
extern GpuContext* GR_D3D_Context;
extern GpuSwapChain* g_SwapChain;
extern std::shared_ptr<GpuTexture2D> g_BackBufferTexture;
extern std::shared_ptr<GpuRenderTargetView> g_BackBufferView;
// "renderer (vendor)" of the driver, read when the swap chain is first made.
extern const char* g_AdapterDescription;

// Kept from the last swap-chain creation.
extern PlatformWindow* g_SwapChainWindow;
extern uint32_t g_GraphicsFlags;
extern int32_t g_SwapChainWidth, g_SwapChainHeight;

// The client size the swap chain is made with: the size of the final image.
extern int32_t g_BackBufferWidth, g_BackBufferHeight;
// The largest render size allowed (GR_Display_GetWidth / GR_Display_GetHeight).
extern int32_t g_DisplayWidth, g_DisplayHeight;
// Right and bottom desktop coordinates of the first output.
extern int32_t g_OutputWidth, g_OutputHeight;
// The size the game draws at, never larger than the display extent.
extern int32_t g_RenderWidth, g_RenderHeight;

// The window-size side of display modes. The window module extends this record with the
// rest of the window's state; the renderer reads and writes only these fields.
struct WindowSizes {
  bool fullscreenRequested = false;
  bool fullscreenAchieved = false;
  // True while the swap chain's buffers are resized: size records are ignored meanwhile.
  bool resizing = false;
  // A windowed client size asked for and not applied yet (-1 = none).
  int32_t pendingWidth = -1, pendingHeight = -1;
  // The windowed size to return to when leaving full screen (-1 = none).
  int32_t savedWidth = -1, savedHeight = -1;
  // The last windowed client size.
  int32_t windowedWidth = 0, windowedHeight = 0;
  // Applying the window mode neither logs a resize nor moves the window.
  bool keepPosition = false;
};
extern WindowSizes g_WindowSizes;

// Set when a device-removed failure has been reported; cleared when a device is made.
extern bool g_DeviceErrorReported;
// Multisample support (bits 2, 4, 8, 16) and the requested level (0 = none).
extern uint32_t g_MultisampleMask;
extern int32_t g_MultisampleLevel;
// From the start-up flags.
extern bool g_VSync;
extern bool g_TextureInterpolationDefault;
extern bool g_KeepAspectRatio;
// The 1 x 1 opaque white texture of untextured drawing (-1 = none) and its record.
extern int32_t g_WhiteTextureId;
extern TextureRecord* g_WhiteTextureRecord;
// False while device objects are torn down or made again.
extern bool g_DeviceReady;
// Cleared after the first presented frame.
extern bool g_WindowNotYetShown;
