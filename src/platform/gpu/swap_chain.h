// The swap chain of a window: an off-screen back buffer the renderer draws into, shown in
// the window on Present.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/gpu/device.h"

class GpuSwapChain {
 public:
  ~GpuSwapChain();

  // The back buffer: an RGBA8 render target of the swap chain's size.
  const std::shared_ptr<GpuTexture2D>& back_buffer() const { return back_buffer_; }
  int width() const { return width_; }
  int height() const { return height_; }

  // Shows the back buffer, stretched to the window, and swaps with the given interval
  // (0 = immediately, 1 = at the next vertical blank). Answers the removal reason once
  // the device is lost.
  // With `source` (a one-sample texture of the back buffer's size holding what the back
  // buffer holds) the window is filled from it instead, so the swap need not wait for the
  // drawing that copied it into the back buffer.
  GpuResult Present(int sync_interval, const GpuTexture2D* source = nullptr);
  // New buffers of the given size; earlier views of the back buffer keep the old one.
  GpuResult ResizeBuffers(int width, int height);
  // Full screen on the window's display (desktop mode) or windowed.
  GpuResult SetFullscreenState(bool fullscreen);
  bool fullscreen() const { return fullscreen_; }
  // The output that holds (most of) the window.
  GpuResult GetContainingOutput(GpuOutputInfo* out) const;
  // The window system offers no wait for an output's vertical blank: this answers
  // kUnsupported at once, so that callers pace by sleeping and present with a swap
  // interval instead.
  GpuResult WaitForVerticalBlank() const { return GpuResult::kUnsupported; }

 private:
  friend class GpuDevice;
  GpuSwapChain() = default;
  GpuResult MakeBackBuffer();
  std::shared_ptr<GpuCore> core_;
  GpuDevice* device_ = nullptr;
  SDL_Window* window_ = nullptr;
  std::shared_ptr<GpuTexture2D> back_buffer_;
  int width_ = 0, height_ = 0;
  int swap_interval_ = -1;
  bool fullscreen_ = false;
};
