/*
 * Gives each renderer test a fresh device on a hidden window and reads textures back into memory.
 * Start resets the renderer's globals, then brings up video, window and device in that order; Stop
 * takes them down in reverse. Both keep flags of what is running, so Stop also cleans up after a
 * Start that failed halfway.
 */
#include "support/renderer_fixture.h"

#include <cstdlib>
#include <cstring>

#include "gfx/d3d_device.h"
#include "gfx/d3d_globals.h"
#include "gfx/display.h"
#include "gfx/frame.h"
#include "gfx/render_state.h"
#include "gfx/state_manager.h"
#include "platform/gpu/context.h"
#include "platform/gpu/device.h"
#include "platform/window/video.h"
#include "platform/window/window.h"

namespace kvtest {

// These globals outlive a test, so without this the next one would begin with the last one's
// sizes, timing and states.
void ResetRendererGlobals() {
  g_WindowSizes = WindowSizes{};
  g_DisplayWidth = g_DisplayHeight = 0;
  g_BackBufferWidth = g_BackBufferHeight = 0;
  g_RenderWidth = g_RenderHeight = 0;
  g_WindowNotYetShown = true;
  g_DeviceReady = false;
  g_WhiteTextureId = -1;
  g_WhiteTextureRecord = nullptr;
  g_RevertedToSleep = false;
  g_SleepTimingChosen = false;
  g_LastPacingEnd = -1;
  g_PacingDrift = 0;
  g_InFrame = 0;
  g_RefreshRate = g_CompositorRefreshRate = 60.0f;
  g_States.SetDefaults();
  StateManager_Reset();
}

void RendererTest::SetUp() {
  Start();
}

void RendererTest::TearDown() {
  Stop();
}

bool RendererTest::Start() {
  // The final 0 keeps a driver already set in the environment. It must come before the video
  // start, which picks the driver.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  ResetRendererGlobals();
  if (!videoStarted_) {
    videoStarted_ = PlatformVideo_Init();
    if (!videoStarted_) {
      ADD_FAILURE() << "the offscreen video driver did not start";
      return false;
    }
  }
  WindowCreateParams params;
  params.caption = "renderer test";
  params.width = Width();
  params.height = Height();
  params.visible = false;
  window_ = PlatformWindow::Create(params);
  if (!window_) {
    ADD_FAILURE() << "no hidden window";
    return false;
  }
  g_DisplayWidth = Width();
  g_DisplayHeight = Height();
  GpuDeviceOptions options;
  options.report_driver_errors = true;
  GR_D3D_SetDeviceOptions(options);
  started_ = GR_D3D_Init(window_.get(), Width(), Height(), Flags());
  EXPECT_TRUE(started_) << "GR_D3D_Init failed";
  return started_;
}

// The device goes before the window it presents to, and the window before the video system. The
// overrides are cleared for the next test.
void RendererTest::Stop() {
  if (started_) GR_D3D_Release();
  started_ = false;
  window_.reset();
  if (videoStarted_) PlatformVideo_Shutdown();
  videoStarted_ = false;
  GR_D3D_SetDeviceOptions(GpuDeviceOptions{});
  GR_Display_SetScreenSizeOverride(0, 0);
}

// Copies through a staging texture, which the CPU may map. An empty result means that a step
// failed.
std::vector<uint32_t> RendererTest::ReadTexture(GpuTexture2D& texture) {
  std::vector<uint32_t> out;
  if (!GR_D3D_Device) return out;
  GpuTextureDesc d;
  d.width = texture.desc().width;
  d.height = texture.desc().height;
  d.format = texture.desc().format;
  d.usage = GpuUsage::kStaging;
  d.bind_flags = 0;
  d.cpu_access = kGpuCpuRead;
  std::shared_ptr<GpuTexture2D> staging;
  if (GpuFailed(GR_D3D_Device->CreateTexture2D(d, nullptr, &staging))) return out;
  if (GpuFailed(GR_D3D_Context->CopySubresourceRegion(*staging, 0, 0, 0, texture, 0, nullptr)))
    return out;
  GpuMapped m;
  if (GpuFailed(GR_D3D_Context->Map(*staging, 0, GpuMapMode::kRead, &m)) || !m.data) return out;
  out.resize(size_t(d.width) * size_t(d.height));
  // Rows are copied singly because the mapped pitch may exceed the row: 100 pixels take 400 bytes,
  // while the pitch could be 512. The format must have 4 bytes a pixel.
  for (int y = 0; y < d.height; ++y)
    std::memcpy(out.data() + size_t(y) * size_t(d.width),
                static_cast<uint8_t*>(m.data) + size_t(y) * m.row_pitch, size_t(d.width) * 4);
  GR_D3D_Context->Unmap(*staging, 0);
  return out;
}

std::vector<uint32_t> RendererTest::ReadBackBuffer() {
  GpuTexture2D* back = GR_D3D_ReadableBackBuffer();
  if (!back) return {};
  return ReadTexture(*back);
}

}  // namespace kvtest
