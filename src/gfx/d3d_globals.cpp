// The renderer's device globals.
#include "gfx/d3d_globals.h"

#include "gfx/gfx_hooks.h"
#include "platform/gpu/device.h"

// Holds the state that the renderer's files share. The device, context and swap chain start as
// null and the back buffer's shared pointers start empty, so code that runs before start-up can
// test them, as the texture functions do before they touch the device. Sizes start at zero until
// they are set.
GpuDevice* GR_D3D_Device = nullptr;
GpuContext* GR_D3D_Context = nullptr;
GpuSwapChain* g_SwapChain = nullptr;
std::shared_ptr<GpuTexture2D> g_BackBufferTexture;
std::shared_ptr<GpuRenderTargetView> g_BackBufferView;
const char* g_AdapterDescription = "";

PlatformWindow* g_SwapChainWindow = nullptr;
uint32_t g_GraphicsFlags = 0;
int32_t g_SwapChainWidth = 0, g_SwapChainHeight = 0;
int32_t g_BackBufferWidth = 0, g_BackBufferHeight = 0;
int32_t g_DisplayWidth = 0, g_DisplayHeight = 0;
int32_t g_OutputWidth = 0, g_OutputHeight = 0;
int32_t g_RenderWidth = 0, g_RenderHeight = 0;
WindowSizes g_WindowSizes;
bool g_DeviceErrorReported = false;
uint32_t g_MultisampleMask = 0;
int32_t g_MultisampleLevel = 0;
bool g_VSync = false;
bool g_TextureInterpolationDefault = false;
bool g_KeepAspectRatio = false;
int32_t g_WhiteTextureId = -1;
TextureRecord* g_WhiteTextureRecord = nullptr;
bool g_DeviceReady = false;
bool g_WindowNotYetShown = true;

GfxHooks g_GfxHooks;
