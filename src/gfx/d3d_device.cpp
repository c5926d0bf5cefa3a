// The GPU device, its immediate context and the window's swap chain.
#include "gfx/d3d_device.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "core/console.h"
#include "core/hook.h"
#include "core/runtime_flags.h"
#include "core/support_dialogs.h"
#include "gfx/d3d_globals.h"
#include "gfx/d3d_textures.h"
#include "gfx/display.h"
#include "gfx/frame.h"
#include "gfx/gfx_hooks.h"
#include "gfx/matrices.h"
#include "gfx/pixel_readback.h"
#include "gfx/render_state.h"
#include "gfx/shaders.h"
#include "gfx/state_manager.h"
#include "gfx/surfaces.h"
#include "gfx/texture_records.h"
#include "gfx/vertex_batch.h"
#include "gfx/vertex_buffers.h"
#include "platform/gpu/context.h"
#include "platform/gpu/device.h"
#include "platform/gpu/swap_chain.h"
#include "platform/window/window.h"

namespace {

// The device (which holds the GL context) and its swap chain are released by
// GR_D3D_Shutdown in the shutdown's order, never by the exit handlers: by then the driver's
// command thread may be stopped, and deleting the context waits for it for ever. A process
// that ends without the shutdown leaves them to the system.
std::unique_ptr<GpuDevice>& g_device = *new std::unique_ptr<GpuDevice>;
// The owner of the swap chain. g_SwapChain is a plain copy of its pointer, so the two have to be
// set and cleared together.
std::unique_ptr<GpuSwapChain>& g_swapChain = *new std::unique_ptr<GpuSwapChain>;
// Keeps the characters that g_AdapterDescription points to. A local string would leave that
// pointer dangling.
std::string g_adapterDescription;
GpuDeviceOptions g_deviceOptions;
// The window the next device is made on.
PlatformWindow* g_deviceWindow = nullptr;
// Call sites (file, line) whose failure has been shown once.
std::set<std::pair<std::string, int>> g_reportedSites;
// Counts repeated failures of one call site too, but not those ignored after a device loss has
// been reported.
int g_reportedFailures = 0;

// Drops this module's hold on the back buffer. It has to run before the swap chain is resized or
// released, because both objects belong to the old buffer.
void ForgetBackBuffer() {
  g_BackBufferView.reset();
  g_BackBufferTexture.reset();
}

// The null test lets the release paths call this even when the device and its context are already
// gone.
void UnbindTargets() {
  if (GR_D3D_Context) GR_D3D_Context->SetRenderTargets(0, nullptr, nullptr);
}

// Binds buffer 0 of the swap chain as the only target, over all of it, cleared to black.
void BindBackBuffer() {
  GR_D3D_ForgetBackBufferCopy();
  g_BackBufferTexture = g_swapChain->back_buffer();
  GR_D3D_CHECK(GR_D3D_Device->CreateRenderTargetView(g_BackBufferTexture, &g_BackBufferView),
               "GR_D3D_Device->CreateRenderTargetView");
  // With no back buffer texture the viewport falls to 0 x 0 instead of dereferencing null.
  const int w = g_BackBufferTexture ? g_BackBufferTexture->desc().width : 0;
  const int h = g_BackBufferTexture ? g_BackBufferTexture->desc().height : 0;
  GpuViewport vp;
  vp.width = float(w);
  vp.height = float(h);
  GR_D3D_Context->SetViewports(1, &vp);
  GR_D3D_Context->SetRenderTargets(1, &g_BackBufferView, nullptr);
  if (g_BackBufferView) {
    const float black[4] = {0, 0, 0, 1};
    GR_D3D_Context->ClearRenderTargetView(*g_BackBufferView, black);
  }
  // The new buffer settles any size request, and -1 means that none is waiting. Callers that still
  // need the pending size must read it before they create or resize the swap chain, as
  // GR_D3D_ApplyWindowMode does.
  g_WindowSizes.pendingWidth = g_WindowSizes.pendingHeight = -1;
}

void ReleaseDeviceObjects() {
  GR_D3D_ReleaseScreenTargets();
  GR_VertexBuilder_ReleaseDeviceObjects();
  GR_Shader_ReleaseAll();
  GR_D3D_FlushAllTextures(true);
  StateManager_ReleaseAll();
}

void ReleaseDevice() {
  // The plain pointers go first, so code that runs while the device is being destroyed finds null
  // and not a half-destroyed object.
  GR_D3D_Context = nullptr;
  GR_D3D_Device = nullptr;
  g_device.reset();
}

void ReleaseSwapChain() {
  ForgetBackBuffer();
  g_swapChain.reset();
  g_SwapChain = nullptr;
}

// The windowed client size centred on the screen.
void CentreWindow(PlatformWindow* window, int width, int height) {
  // A window larger than the screen gets a negative position and hangs over both sides equally:
  // 2000 wide on a 1920 screen gives x = -40.
  const int x = (GR_Display_ScreenWidth() - width) / 2;
  const int y = (GR_Display_ScreenHeight() - height) / 2;
  window->SetClientSize(width, height);
  window->SetClientPosition(x, y);
}

}  // namespace

// Only stores the options. They take effect at the next GR_D3D_CreateDevice, including the one
// made after a device loss; a device that already exists keeps its own.
void GR_D3D_SetDeviceOptions(const GpuDeviceOptions& options) {
  g_deviceOptions = options;
}

int GR_D3D_ReportedFailureCount() {
  return g_reportedFailures;
}

void GR_D3D_CheckHResult(GpuResult result, const char* call, const char* file, int line) {
  // Once a device loss is reported, the failures that follow from it are ignored until
  // GR_D3D_CreateDevice clears the flag.
  if (!GpuFailed(result) || g_DeviceErrorReported) return;
  const char* name = file ? file : "";
  // Keeps the path from its last separator on, the separator included: "gfx/a.cpp" is shown as
  // "/a.cpp".
  for (const char* p = name; *p; ++p)
    if (*p == '\\' || *p == '/') name = p;
  char text[1024];
  int n = std::snprintf(text, sizeof text,
                        "Win32 function failed: HRESULT: 0x%x\n\nCall: %s at line %d in file %s",
                        uint32_t(int32_t(result)), call ? call : "", line, name);
  // A long call text is cut at the buffer's end; the device-lost line then goes on what is
  // left, never past it.
  if (n < 0) n = 0;
  if (n >= int(sizeof text)) n = int(sizeof text) - 1;
  ++g_reportedFailures;
  // A removed device adds its own reason to the text. If that reason is again kDeviceRemoved, the
  // text is only logged; with another reason it goes on to the once-per-site box below.
  if (result == GpuResult::kDeviceRemoved) {
    g_DeviceErrorReported = true;
    const GpuResult reason = GR_D3D_Device ? GR_D3D_Device->removed_reason() : result;
    std::snprintf(text + n, sizeof text - size_t(n), "\nDevice lost - reason: 0x%x\n",
                  uint32_t(int32_t(reason)));
    if (reason == GpuResult::kDeviceRemoved) {
      DebugConsole->Output("%s", text);
      return;
    }
  }
  // A failing call site shows its box once; later failures there are only logged, so a
  // failure repeated every frame does not stop the game behind endless boxes.
  if (!g_reportedSites.insert({file ? file : "", line}).second) {
    DebugConsole->Output("%s\n", text);
    return;
  }
  Support_ShowMessage(text);
}

void GR_D3D_CreateDevice() {
  g_DeviceErrorReported = false;
  // The result starts as a failure, so a missing window is reported through the same check as a
  // failed creation. GR_D3D_Device is set only on success, and callers test it to learn the
  // outcome.
  GpuResult result = GpuResult::kFail;
  std::string error;
  if (g_deviceWindow && g_deviceWindow->sdl_window())
    result = GpuDevice::Create(g_deviceWindow->sdl_window(), g_deviceOptions, &g_device, &error);
  GR_D3D_CHECK(result, "");
  if (GpuFailed(result) || !g_device) {
    if (!error.empty()) DebugConsole->Output("%s\n", error.c_str());
    g_device.reset();
    return;
  }
  GR_D3D_Device = g_device.get();
  GR_D3D_Context = g_device->immediate_context();
  DebugConsole->Output(g_device->is_software_rasterizer() ? "DirectX11: Using warp device\n"
                                                          : "DirectX11: Using hardware device\n");
}

// Resizes the swap chain in place if there is one, else creates it; both ways end by binding the
// new back buffer. Window, size and flags are stored before the device test because
// GR_D3D_HandleDeviceLost rebuilds from them.
void GR_D3D_CreateSwapChain(PlatformWindow* window, int width, int height, uint32_t flags) {
  g_SwapChainWindow = window;
  g_GraphicsFlags = flags;
  g_SwapChainWidth = g_BackBufferWidth = width;
  g_SwapChainHeight = g_BackBufferHeight = height;
  if (!GR_D3D_Device) return;
  WindowSizes& ws = g_WindowSizes;
  if (g_swapChain) {
    DebugConsole->Output("Resizing swap chain...\n");
    ws.resizing = true;
    // The old buffer must be neither bound nor referenced while its storage is replaced;
    // BindBackBuffer fetches the new one afterwards.
    UnbindTargets();
    ForgetBackBuffer();
    GpuResult r = g_swapChain->ResizeBuffers(width, height);
    if (!GpuFailed(r)) {
      if (ws.fullscreenRequested) {
        const GpuResult f = g_swapChain->SetFullscreenState(true);
        // Being refused for the moment is not an error: fullscreenRequested stays set while
        // fullscreenAchieved is false, which records that the switch is still owed.
        if (f == GpuResult::kNotCurrentlyAvailable) {
          DebugConsole->Output(
              "Couldn't set app to fullscreen as it's occluded by something. Will try again "
              "later...\n");
          ws.fullscreenAchieved = false;
        } else {
          ws.fullscreenAchieved = true;
        }
      } else {
        g_swapChain->SetFullscreenState(false);
        ws.fullscreenAchieved = false;
      }
      // The buffers are sized again after the mode switch, so that the requested size holds
      // whatever the switch did to them. The checks below look at this second result if the first
      // call succeeded.
      r = g_swapChain->ResizeBuffers(width, height);
    }
    ws.resizing = false;
    // GR_D3D_HandleDeviceLost releases the swap chain and calls this function again, which then
    // takes the creating branch. That inner call has already bound the back buffer, so nothing is
    // left to do here.
    if (r == GpuResult::kDeviceRemoved || r == GpuResult::kDeviceReset) {
      GR_D3D_HandleDeviceLost();
      return;
    }
    GR_D3D_CHECK(r, "g_SwapChain->ResizeBuffers");
    if (GpuFailed(r)) return;
  } else {
    UnbindTargets();
    ForgetBackBuffer();
    GR_D3D_Context->Flush();
    g_adapterDescription = GR_D3D_Device->adapter_description();
    g_AdapterDescription = g_adapterDescription.c_str();
    GpuOutputInfo output;
    if (!GpuFailed(GR_D3D_Device->GetOutput(0, &output))) {
      g_OutputWidth = output.desktop.right;
      g_OutputHeight = output.desktop.bottom;
    }
    SDL_Window* sdl = window ? window->sdl_window() : nullptr;
    const GpuResult r = GR_D3D_Device->CreateSwapChain(sdl, width, height, &g_swapChain);
    GR_D3D_CHECK(r, "pDXGIFactory->CreateSwapChain");
    // g_SwapChain is not set on this path; GR_D3D_InitDevice recognises the failure by its being
    // null.
    if (GpuFailed(r) || !g_swapChain) {
      g_swapChain.reset();
      return;
    }
    g_SwapChain = g_swapChain.get();
    if (ws.fullscreenRequested) {
      if (g_swapChain->SetFullscreenState(true) == GpuResult::kNotCurrentlyAvailable) {
        DebugConsole->Output(
            "Couldn't set app to fullscreen as it's occluded by something. Will try again "
            "later...\n");
        ws.fullscreenAchieved = false;
      } else {
        ws.fullscreenAchieved = true;
      }
    } else {
      ws.fullscreenAchieved = false;
    }
  }
  BindBackBuffer();
}

// Builds the device, the swap chain and then the objects that live on the device, in that order,
// since each step uses the one before. Of the flags, 1 asks for fullscreen, 2 for vsync, 8 for
// texture interpolation and 16 for keeping the aspect ratio.
bool GR_D3D_InitDevice(PlatformWindow* window, int width, int height, uint32_t flags) {
  WindowSizes& ws = g_WindowSizes;
  if (flags & 1) {
    // Fullscreen uses the screen's size and puts the requested one aside for the return to a
    // window. Asking for 480 x 270 on a 1920 x 1080 screen saves 480 x 270, makes 1920 x 1080
    // buffers and leaves windowedWidth at 480.
    ws.savedWidth = width;
    ws.savedHeight = height;
    ws.fullscreenRequested = ws.fullscreenAchieved = true;
    width = g_DisplayWidth = GR_Display_ScreenWidth();
    height = g_DisplayHeight = GR_Display_ScreenHeight();
  } else {
    ws.fullscreenRequested = ws.fullscreenAchieved = false;
  }
  ws.windowedWidth = ws.savedWidth > 0 ? ws.savedWidth : width;
  ws.windowedHeight = ws.savedHeight > 0 ? ws.savedHeight : height;
  g_MultisampleLevel = 0;
  g_VSync = (flags & 2) != 0;
  g_deviceWindow = window;
  GR_D3D_CreateDevice();
  GR_D3D_CreateSwapChain(window, width, height, flags);
  // Without a device nothing can be drawn: start-up stops with the reason on the console.
  if (!GR_D3D_Device || !g_SwapChain) return false;
  GR_D3D_SetMaxTextureSize();
  GR_D3D_RecreateScreenTargets();
  GR_VertexBuilder_CreateDeviceObjects();
  GR_Shader_RecreateAll();
  // A new device knows none of the states set earlier, so all of them are marked to be sent again.
  StateManager_MarkDirty(0xFFFFFFFFu);
  g_DeviceReady = true;
  g_TextureInterpolationDefault = (flags & 8) != 0;
  g_KeepAspectRatio = (flags & 16) != 0;
  g_MultisampleMask = 0;
  // Each sample count is its own bit in the mask. A count stays only if both the colour and the
  // depth format support it: colour with 2, 4 and 8 gives 14, and depth with only 2 and 4 then
  // clears 8, leaving 6.
  for (int count : {2, 4, 8, 16})
    if (GR_D3D_Device->CheckMultisampleQualityLevels(GpuFormat::kRGBA8Unorm, count) > 0)
      g_MultisampleMask |= uint32_t(count);
  for (int count : {2, 4, 8, 16})
    if (GR_D3D_Device->CheckMultisampleQualityLevels(GpuFormat::kD24UnormS8Uint, count) == 0)
      g_MultisampleMask &= ~uint32_t(count);
  return true;
}

bool GR_D3D_Init(PlatformWindow* window, int width, int height, uint32_t flags) {
  if (g_DisplayWidth <= 0 || g_DisplayHeight <= 0) {
    g_DisplayWidth = width;
    g_DisplayHeight = height;
  }
  // The render size is the window's size limited to the display's: 2560 wide on a 1920 display
  // gives 1920.
  g_RenderWidth = width < g_DisplayWidth ? width : g_DisplayWidth;
  g_RenderHeight = height < g_DisplayHeight ? height : g_DisplayHeight;
  const int depth = GR_Display_GetColourDepth();
  if (depth != 16 && depth != 32) {
    Support_ShowMessage(
        "This program requires 16-bit (High Color) or 32-bit (Full Color) mode. Please "
        "change this in your display properties and run again.");
    return false;
  }
  if (!GR_D3D_InitDevice(window, g_RenderWidth, g_RenderHeight, flags)) return false;
  Matrix44 identity;
  Matrix_SetIdentity(identity);
  g_Matrices[kMatrixWorld] = identity;
  GR_D3D_SetMatrix(kMatrixWorld, identity);
  // The table is reset before the white texture is made below; the other way round, the reset
  // would hit that texture's entry.
  GR_Texture_ResetTable();
  g_States.SetDefaults();
  GR_D3D_RestoreStates();
  GR_D3D_Clear(0, 1.0f, 0, 7);
  if (GR_D3D_Device) {
    GR_VertexBuilder_Flush();
    GR_D3D_SetViewport(0, 0, g_BackBufferWidth, g_BackBufferHeight);
  }
  GR_SetViewProjection(0, 0, float(g_BackBufferWidth), float(g_BackBufferHeight), 0);
  Call(g_GfxHooks.DebugOverlay_Init);
  // One opaque white pixel, made only while no id is held. GR_D3D_Release sets the id back to -1,
  // so a later start makes a new one.
  if (g_WhiteTextureId < 0) {
    const uint32_t white = 0xFFFFFFFFu;
    g_WhiteTextureId = GR_Texture_CreateFromPixels(1, 1, &white, 4);
    g_WhiteTextureRecord = g_WhiteTextureId >= 0 ? GR_Texture_Get(g_WhiteTextureId) : nullptr;
  }
  return true;
}

// Brings the swap chain in line with the requested mode and size. Leaving a 1920 x 1080 fullscreen
// with 480 x 270 saved makes that size pending, resizes the buffers to it and centres the window
// at (720, 405).
bool GR_D3D_ApplyWindowMode() {
  WindowSizes& ws = g_WindowSizes;
  g_RevertedToSleep = false;
  // Back in a window, the size saved on entering fullscreen becomes the pending one, unless a
  // newer request is already waiting. It is then forgotten, so it is used once.
  if (!ws.fullscreenRequested && ws.savedWidth >= 0) {
    if (ws.pendingWidth < 0) {
      ws.pendingWidth = ws.savedWidth;
      ws.pendingHeight = ws.savedHeight;
    }
    ws.savedWidth = ws.savedHeight = -1;
  }
  const bool pending = ws.pendingWidth >= 0;
  const int targetW = pending ? ws.pendingWidth : g_BackBufferWidth;
  const int targetH = pending ? ws.pendingHeight : g_BackBufferHeight;
  const bool changed = targetW != g_BackBufferWidth || targetH != g_BackBufferHeight;
  // An unchanged size must not move a window the player has placed, so the centring below is
  // skipped.
  if (!changed) ws.keepPosition = true;
  PlatformWindow* window = g_SwapChainWindow;
  if (ws.fullscreenRequested) {
    g_BackBufferWidth = g_DisplayWidth = GR_Display_ScreenWidth();
    g_BackBufferHeight = g_DisplayHeight = GR_Display_ScreenHeight();
    // In fullscreen a pending size does not touch the buffers; it is kept as the size for the next
    // windowed mode.
    if (pending) {
      ws.windowedWidth = ws.pendingWidth;
      ws.windowedHeight = ws.pendingHeight;
    }
    if (!ws.keepPosition) DebugConsole->Output("Resizing fullscreen window...");
    GR_D3D_CreateSwapChain(window, g_BackBufferWidth, g_BackBufferHeight, g_GraphicsFlags);
  } else {
    if (pending) {
      g_BackBufferWidth = ws.windowedWidth = ws.pendingWidth;
      g_BackBufferHeight = ws.windowedHeight = ws.pendingHeight;
      if (changed) {
        // GR_SetRenderSize below limits the render size to the display size, so the display size
        // has to grow first. Otherwise a window going from 480 to 960 wide would still render 480.
        g_DisplayWidth = ws.pendingWidth;
        g_DisplayHeight = ws.pendingHeight;
      }
    }
    GR_D3D_CreateSwapChain(window, g_BackBufferWidth, g_BackBufferHeight, g_GraphicsFlags);
    if (!ws.keepPosition) {
      DebugConsole->Output("Resizing window...");
      if (window) CentreWindow(window, g_BackBufferWidth, g_BackBufferHeight);
    }
  }
  ws.keepPosition = false;
  GR_D3D_ResizeScreenRenderTarget();
  GR_SetRenderSize(g_BackBufferWidth, g_BackBufferHeight);
  GR_D3D_Clear(0, 1.0f, 0, 7);
  // Cleared here as well, because GR_D3D_CreateSwapChain can return before it reaches
  // BindBackBuffer, for instance without a device.
  ws.pendingWidth = ws.pendingHeight = -1;
  return true;
}

// Resizes the window and the render area at once but leaves the request pending, so that
// GR_D3D_ApplyWindowMode still finds it and resizes the buffers.
void GR_D3D_ApplyPendingWindowSize() {
  const WindowSizes& ws = g_WindowSizes;
  PlatformWindow* window = g_SwapChainWindow;
  if (ws.fullscreenRequested || ws.pendingWidth < 0 || !window) return;
  window->SetClientSize(ws.pendingWidth, ws.pendingHeight);
  GR_SetRenderSize(ws.pendingWidth, ws.pendingHeight);
}

void GR_SetRenderSize(int width, int height) {
  if (width > g_DisplayWidth) width = g_DisplayWidth;
  if (height > g_DisplayHeight) height = g_DisplayHeight;
  if (width == g_RenderWidth && height == g_RenderHeight) return;
  g_RenderWidth = width;
  g_RenderHeight = height;
  if (GR_D3D_Device) {
    // Vertices already batched belong to the old viewport, so they are drawn before it changes.
    GR_VertexBuilder_Flush();
    GR_D3D_SetViewport(0, 0, width, height);
  }
  GR_SetViewProjection(0, 0, float(width), float(height), 0);
}

void GR_GetRenderSize(int* width, int* height) {
  if (width) *width = g_RenderWidth;
  if (height) *height = g_RenderHeight;
}

bool GR_D3D_ResetDisplay() {
  // Surfaces are freed before the swap chain is touched, so scripts cannot count on their contents
  // after a reset.
  Surface_FreeAll();
  GR_D3D_ApplyWindowMode();
  GR_D3D_Clear(0, 1.0f, 0, 7);
  if (g_NewerRuntime)
    g_States.InvalidateAll();
  else
    GR_D3D_RestoreStates();
  return true;
}

// Tears down the lost device and builds a new one for the same window, size and flags.
// g_DeviceReady is false throughout and stays so if no new device can be made. Surfaces are freed
// and not made again here.
void GR_D3D_HandleDeviceLost() {
  g_DeviceReady = false;
  ReleaseSwapChain();
  UnbindTargets();
  if (GR_D3D_Context) GR_D3D_Context->Flush();
  Surface_FreeAll();
  ReleaseDevice();
  ReleaseDeviceObjects();
  // GR_D3D_CreateDevice works on g_deviceWindow, so it is pointed at the window the lost swap
  // chain was using.
  g_deviceWindow = g_SwapChainWindow;
  GR_D3D_CreateDevice();
  GR_D3D_CreateSwapChain(g_SwapChainWindow, g_SwapChainWidth, g_SwapChainHeight, g_GraphicsFlags);
  if (!GR_D3D_Device) return;
  GR_D3D_RecreateScreenTargets();
  GR_VertexBuilder_CreateDeviceObjects();
  GR_Shader_RecreateAll();
  StateManager_MarkDirty(0xFFFFFFFFu);
  g_DeviceReady = true;
}

void GR_D3D_Release() {
  // The white texture and the surfaces are freed while the device still exists; GR_D3D_Shutdown
  // destroys it at the end.
  if (g_WhiteTextureId >= 0) GR_Texture_Free(g_WhiteTextureId);
  g_WhiteTextureId = -1;
  g_WhiteTextureRecord = nullptr;
  Surface_FreeAll();
  VertexBuffer_ReleaseDeviceBuffers();
  GR_D3D_Shutdown();
}

void GR_D3D_Shutdown() {
  GR_D3D_ReleaseScreenTargets();
  GR_VertexBuilder_ReleaseDeviceObjects();
  StateManager_ReleaseAll();
  Call(g_GfxHooks.DebugOverlay_Free);
  // The swap chain was made by the device, so it is released before it.
  ReleaseSwapChain();
  // Skipped when no device was made or it is already released, so a second call does not flush
  // through a null context.
  if (GR_D3D_Context && GR_D3D_Device) {
    UnbindTargets();
    GR_D3D_Context->Flush();
    Surface_FreeAll();
    ReleaseDevice();
    ReleaseDeviceObjects();
    g_DeviceReady = false;
  }
  g_SwapChainWindow = nullptr;
  g_deviceWindow = nullptr;
}

void GR_D3D_SetMSAALevel(int samples) {
  // Only recorded here; the swap chain is not rebuilt.
  g_MultisampleLevel = samples;
}

void GR_D3D_SetVSync(bool on) {
  g_VSync = on;
}

bool GR_D3D_ShadersSupported() {
  return true;
}

void GR_Display_AfterInit() {}
void GR_Display_BeforeModal() {}

// Returns 0 both for a point outside the render area and for a failed read, so a caller cannot
// tell either from a pixel whose value is 0.
uint32_t GR_D3D_GetScreenPixel(int x, int y) {
  uint32_t pixel = 0;
  if (x < 0 || y < 0 || x >= g_RenderWidth || y >= g_RenderHeight) return 0;
  return GR_D3D_ReadScreenPixels(x, y, 1, 1, &pixel) ? pixel : 0;
}

int32_t GR_D3D_GetMultisampleMask() {
  return int32_t(g_MultisampleMask);
}
