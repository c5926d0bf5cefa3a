// Opening and closing each frame, the final copy and frame pacing.
#include "gfx/frame.h"

#include <SDL2/SDL.h>

#include <cstring>

#include "core/console.h"
#include "core/hook.h"
#include "gfx/d3d_device.h"
#include "gfx/d3d_device_texture.h"
#include "gfx/d3d_globals.h"
#include "gfx/d3d_textures.h"
#include "gfx/gfx_hooks.h"
#include "gfx/matrices.h"
#include "gfx/render_state.h"
#include "gfx/state_manager.h"
#include "gfx/vertex_batch.h"
#include "platform/clock/frame_clock.h"
#include "platform/gpu/context.h"
#include "platform/gpu/swap_chain.h"
#include "platform/window/window.h"
#include "run/main_loop.h"
#include "run/startup.h"

int32_t g_GameSpeed = 60;
int32_t g_SwapIntervalN = 0;
float g_RefreshRate = 60.0f;
float g_CompositorRefreshRate = 60.0f;
bool g_SleepTimingChosen = false;
bool g_RevertedToSleep = false;
int64_t g_LastPacingEnd = -1;
int64_t g_PacingDrift = 0;
int32_t g_InFrame = 0;
bool (*g_VBlankWaitHook)() = nullptr;

namespace {

constexpr int kWaitRing = 60;
int64_t g_waitSamples[kWaitRing] = {};
int g_waitWrite = 0;
int g_waitOldest = 0;
int g_waitOutOfBounds = 0;
int g_currentMonitor = -1;
// The back buffer has yet to receive the screen target's copy of the frame last presented:
// the window was filled from the screen target itself, and the copy is made only when the
// back buffer is read or drawn into before the next frame begins.
bool g_backBufferOwed = false;

bool WindowActive() {
  return !g_GfxHooks.WindowIsActive || g_GfxHooks.WindowIsActive();
}

// The refresh rate of the display the window is on, 0 when the system does not say.
float DisplayRefresh(int display) {
  if (!SDL_WasInit(SDL_INIT_VIDEO) || display < 0) return 0.0f;
  SDL_DisplayMode mode;
  if (SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0.0f;
  return float(mode.refresh_rate);
}

// Records one vertical-blank wait of d microseconds; true when too many were long.
bool RecordWait(int64_t d, float period) {
  const int next = (g_waitWrite + 1) % kWaitRing;
  if (next == g_waitOldest) {
    if (double(g_waitSamples[g_waitOldest]) > 1.1 * period) --g_waitOutOfBounds;
    g_waitOldest = (g_waitOldest + 1) % kWaitRing;
  }
  g_waitSamples[g_waitWrite] = d;
  if (double(d) > 1.1 * period) ++g_waitOutOfBounds;
  g_waitWrite = next;
  return g_waitOutOfBounds >= 10;
}

}  // namespace

void GR_D3D_ClearWaitSamples() {
  g_waitWrite = g_waitOldest = g_waitOutOfBounds = 0;
}

int GR_D3D_WaitSampleCount() {
  return (g_waitWrite - g_waitOldest + kWaitRing) % kWaitRing;
}

int GR_D3D_WaitOutOfBoundsCount() {
  return g_waitOutOfBounds;
}

bool GR_D3D_StartFrame() {
  if (!GR_D3D_Device) return false;
  Call(g_GfxHooks.ProfilerBegin, "GR_D3D_StartFrame");
  GR_D3D_BeginFrame();
  Call(g_GfxHooks.ProfilerEnd);
  return true;
}

void GR_D3D_BeginFrame() {
  if (g_InFrame || !GR_D3D_Device) return;
  // Drawing of the next frame begins on the screen target: from here the back buffer
  // keeps what it held, as before a present nothing reads it.
  g_backBufferOwed = false;
  GR_D3D_ResetTextureStages();
  GR_D3D_SetRenderTarget(0, ScreenRenderTarget);
  g_InFrame = 1;
  Call(g_GfxHooks.DebugTiming_Reset);
}

bool GR_D3D_EndFrame(bool present) {
  if (!GR_D3D_Device) return false;
  Call(g_GfxHooks.ProfilerBegin, "GR_D3D_EndFrame");
  GR_D3D_FinishFrame();
  if (present)
    GR_D3D_PresentAndQueryRefresh();
  else
    GR_D3D_WaitForVBlank();
  Call(g_GfxHooks.ProfilerEnd);
  return true;
}

void GR_D3D_FinishFrame() {
  if (g_InFrame && g_GfxHooks.DebugOverlay_Draw) g_GfxHooks.DebugOverlay_Draw();
  if (!GR_D3D_Device) return;
  GR_VertexBuilder_Flush();
  GR_VertexBuilder_NewFrame();
  g_InFrame = 0;
}

bool GR_D3D_ShowWindowOnce() {
  if (!g_WindowNotYetShown) return false;
  if (g_SwapChainWindow) g_SwapChainWindow->Show();
  const int pumps = (g_GraphicsFlags & 0x4000) ? 1 : 10;
  for (int i = 0; i < pumps; ++i) ProcessMessages();
  g_WindowNotYetShown = false;
  return true;
}

bool GR_D3D_PresentAndQueryRefresh() {
  GR_D3D_ShowWindowOnce();
  if (GR_D3D_PresentableScreenTarget()) {
    // The window is filled from the screen target; the back buffer's copy waits for a
    // reader. What the copy leaves behind holds all the same.
    g_backBufferOwed = true;
    StateManager_SetRenderState(kRS_AlphaBlendEnable, 1);
    GR_D3D_SetViewport(0, 0, g_BackBufferWidth, g_BackBufferHeight);
  } else {
    g_backBufferOwed = false;
    GR_D3D_BlitScreenTarget();
  }
  GR_D3D_Present();
  // No compositor timing here: the rate of the window's display mode stands in for it.
  const int monitor = g_SwapChainWindow ? g_SwapChainWindow->DisplayIndex() : 0;
  const float compositor = DisplayRefresh(monitor);
  if (compositor > 0.0f) g_CompositorRefreshRate = g_RefreshRate = compositor;
  if (monitor != g_currentMonitor) {
    g_currentMonitor = monitor;
    g_RevertedToSleep = false;
    GR_D3D_ClearWaitSamples();
  }
  const float f = DisplayRefresh(monitor);
  if (f != 0.0f) {
    const float hi = f > g_RefreshRate ? f : g_RefreshRate;
    const float lo = f > g_RefreshRate ? g_RefreshRate : f;
    if (hi / lo > 1.01f) g_RefreshRate = f;
  }
  if (g_CompositorRefreshRate < g_RefreshRate) g_RefreshRate = g_CompositorRefreshRate;
  return true;
}

const GpuTexture2D* GR_D3D_PresentableScreenTarget() {
  if (!ScreenRenderTarget || !ScreenRenderTarget->device ||
      ScreenRenderTarget->device->multisampled || !ScreenRenderTarget->device->texture ||
      !g_BackBufferTexture)
    return nullptr;
  const GpuTextureDesc& s = ScreenRenderTarget->device->texture->desc();
  const GpuTextureDesc& b = g_BackBufferTexture->desc();
  if (s.width != b.width || s.height != b.height || s.format != b.format ||
      g_SwapChainWidth != b.width || g_SwapChainHeight != b.height)
    return nullptr;
  return ScreenRenderTarget->device->texture.get();
}

void GR_D3D_SettleBackBuffer() {
  if (!g_backBufferOwed) return;
  g_backBufferOwed = false;
  if (!GR_D3D_Device || !GR_D3D_PresentableScreenTarget()) return;
  // The copy at the present would have left alpha blending on and the viewport over the
  // back buffer; made later, it leaves the state of the moment as it found it.
  const uint32_t blend = g_States.GetRenderState(kRS_AlphaBlendEnable);
  const IntRect viewport = g_DeviceViewport;
  GR_D3D_BlitScreenTarget();
  StateManager_SetRenderState(kRS_AlphaBlendEnable, blend);
  GR_D3D_SetViewport(viewport.x, viewport.y, viewport.width, viewport.height);
}

void GR_D3D_ForgetBackBufferCopy() {
  g_backBufferOwed = false;
}

bool GR_D3D_CopyToScreenTarget(D3DTexture* source) {
  if (!GR_D3D_Context || !source || !ScreenRenderTarget) return false;
  const D3DDeviceTexture* from = source->device;
  const D3DDeviceTexture* to = ScreenRenderTarget->device;
  if (!from || !to || !from->texture || !to->texture || from->multisampled || to->multisampled)
    return false;
  const GpuTextureDesc& s = from->texture->desc();
  const GpuTextureDesc& d = to->texture->desc();
  if (s.width != d.width || s.height != d.height || s.format != d.format) return false;
  GR_VertexBuilder_Flush();
  // Owed rather than made: when the screen target is presented before anything reads it or
  // writes either side, the window is filled from the surface and no copy is made at all.
  if (!GpuFailed(GR_D3D_Context->CopyWholeWhenNeeded(to->texture, from->texture))) return true;
  return !GpuFailed(
      GR_D3D_Context->CopySubresourceRegion(*to->texture, 0, 0, 0, *from->texture, 0, nullptr));
}

GpuTexture2D* GR_D3D_ReadableBackBuffer() {
  GR_D3D_SettleBackBuffer();
  return g_BackBufferTexture.get();
}

void GR_D3D_BlitScreenTarget() {
  GR_D3D_PushRenderTargets();
  for (int slot = 0; slot < 4; ++slot) GR_D3D_SetRenderTarget(slot, nullptr);
  Matrix44 saved[3], identity;
  GR_D3D_GetMatrix(kMatrixWorld, saved[0]);
  GR_D3D_GetMatrix(kMatrixView, saved[1]);
  GR_D3D_GetMatrix(kMatrixProjection, saved[2]);
  Matrix_SetIdentity(identity);
  for (int slot : {kMatrixWorld, kMatrixView, kMatrixProjection}) {
    GR_D3D_SetMatrix(slot, identity);
    GR_MarkViewBoundsDirty();
  }
  StateManager_SaveDescription();
  StateManager_SetRenderState(kRS_AlphaBlendEnable, 0);
  StateManager_SetRenderState(kRS_ColourWriteEnable, 15);
  StateManager_SetRenderState(kRS_AlphaTestEnable, 0);
  StateManager_SetRenderState(kRS_CullMode, 0);
  StateManager_SetRenderState(kRS_ZEnable, 0);
  GR_D3D_SetViewport(0, 0, g_SwapChainWidth, g_SwapChainHeight);
  struct V {
    float u, v;
    uint32_t colour;
    float x, y, z;
  };
  void* room = GR_VertexBuilder_Alloc(kPrimTriangleStrip, ScreenRenderTarget, 24, 4);
  if (room) {
    const V quad[4] = {{0, 1, 0xFFFFFFFFu, -1, -1, 0},
                       {0, 0, 0xFFFFFFFFu, -1, 1, 0},
                       {1, 1, 0xFFFFFFFFu, 1, -1, 0},
                       {1, 0, 0xFFFFFFFFu, 1, 1, 0}};
    std::memcpy(room, quad, sizeof quad);
  }
  GR_VertexBuilder_Flush();
  GR_D3D_SetMatrix(kMatrixWorld, saved[0]);
  GR_MarkViewBoundsDirty();
  GR_D3D_SetMatrix(kMatrixView, saved[1]);
  GR_MarkViewBoundsDirty();
  GR_D3D_SetMatrix(kMatrixProjection, saved[2]);
  GR_MarkViewBoundsDirty();
  StateManager_RestoreDescription();
  StateManager_SetRenderState(kRS_AlphaBlendEnable, 1);
  GR_D3D_SetViewport(0, 0, g_BackBufferWidth, g_BackBufferHeight);
  GR_D3D_PopRenderTargets();
}

void GR_D3D_Present() {
  if (DisplayResetCountdown == 1 || !g_SwapChain) return;
  int interval;
  if (g_SleepTimingChosen || g_RevertedToSleep) {
    interval = g_VSync ? 1 : 0;
  } else {
    const bool waited = GR_D3D_WaitForVBlank();
    interval = !waited ? 1 : (g_SwapIntervalN == 0 ? 0 : 1);
  }
  // A screen target of the back buffer's size holds what the back buffer holds, or is owed:
  // the window is filled from it.
  const GpuTexture2D* source = GR_D3D_PresentableScreenTarget();
  const GpuResult r = g_SwapChain->Present(interval, source);
  if (r == GpuResult::kDeviceRemoved || r == GpuResult::kDeviceReset) {
    GR_D3D_HandleDeviceLost();
  } else if (r == GpuResult::kInvalidArg) {
    if (WindowActive()) {
      GR_D3D_CreateSwapChain(g_SwapChainWindow, g_SwapChainWidth, g_SwapChainHeight,
                             g_GraphicsFlags);
      GR_D3D_ResizeScreenRenderTarget();
      FrameClock_Sleep(1000000, false);
    }
  } else {
    GR_D3D_CHECK(r, "");
  }
}

bool GR_D3D_WaitForVBlank() {
  const int64_t previous = g_LastPacingEnd;
  const int64_t now = FrameClock_Now();
  if (g_LastPacingEnd == -1) g_LastPacingEnd = now;
  const float period = 1000000.0f / g_RefreshRate;
  const int64_t frame = int64_t(1000000.0f / float(g_GameSpeed > 0 ? g_GameSpeed : 1));
  bool answer = true;
  do {
    if (DisplayResetCountdown == 1) {
      answer = false;
      break;
    }
    if (g_SwapIntervalN <= 0) break;
    const int64_t elapsed = now - g_LastPacingEnd;
    if (elapsed - g_PacingDrift >= frame) break;  // already late: present at once
    double wanted = double(frame) - 0.9 * double(period) - double(elapsed - g_PacingDrift);
    if (wanted < 0) wanted = 0;
    if (wanted > 1000000) wanted = 1000000;
    const int64_t sleep = int64_t(wanted);
    FrameClock_Sleep(sleep, true);
    GpuOutputInfo output;
    const bool haveOutput = g_SwapChain && !GpuFailed(g_SwapChain->GetContainingOutput(&output));
    // The measured span holds the wait itself, the output's or the test stand-in's, so
    // that waits the display stretches count toward the fallback below.
    const int64_t before = FrameClock_Now();
    const bool waited =
        !g_VBlankWaitHook && haveOutput && !GpuFailed(g_SwapChain->WaitForVerticalBlank());
    if (!waited && !g_VBlankWaitHook) {
      DebugConsole->Output(
          "Vsync timing not supported in this output configuration - reverting to sleep-based "
          "timing\n");
      g_RevertedToSleep = true;
      GR_D3D_ClearWaitSamples();
      answer = false;
      break;
    }
    if (g_VBlankWaitHook) g_VBlankWaitHook();
    const int64_t d = FrameClock_Now() - before;
    if (RecordWait(d, period)) {
      DebugConsole->Output("Vsync wait times out of bounds - reverting to sleep based timing\n");
      g_RevertedToSleep = true;
      GR_D3D_ClearWaitSamples();
    }
    answer = false;
  } while (false);
  const int64_t end = FrameClock_Now();
  g_LastPacingEnd = end;
  if (previous != -1) {
    g_PacingDrift += frame - (end - previous);
    const int64_t bound = int64_t(period);
    if (g_PacingDrift <= -bound) g_PacingDrift = -bound;
    if (g_PacingDrift >= bound) g_PacingDrift = bound;
  }
  return answer;
}
