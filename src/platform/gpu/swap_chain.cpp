// The swap chain: the back buffer texture, its blit into the window and the swap.
#include "platform/gpu/swap_chain.h"

#include <SDL2/SDL.h>

#include "platform/gpu/context.h"
#include "platform/gpu/core.h"

GpuSwapChain::~GpuSwapChain() = default;

GpuResult GpuSwapChain::MakeBackBuffer() {
  GpuTextureDesc d;
  d.width = width_;
  d.height = height_;
  d.format = GpuFormat::kRGBA8Unorm;
  d.bind_flags = kGpuBindRenderTarget | kGpuBindShaderResource;
  std::shared_ptr<GpuTexture2D> t;
  GpuResult r = device_->CreateTexture2D(d, nullptr, &t);
  if (GpuFailed(r)) return r;
  back_buffer_ = t;
  return GpuResult::kOk;
}

GpuResult GpuSwapChain::Present(int sync_interval, const GpuTexture2D* source) {
  GpuCore& c = *core_;
  if (!c.alive) return GpuResult::kDeviceRemoved;
  if (c.lost != GpuResult::kOk) return c.lost;
  int interval = sync_interval > 0 ? 1 : 0;
  if (interval != swap_interval_) {
    SDL_GL_SetSwapInterval(interval);  // a driver without vertical-blank control ignores it
    swap_interval_ = interval;
  }
  SDL_GLContext ctx = static_cast<SDL_GLContext>(c.gl_context);
  if (window_ != c.window) SDL_GL_MakeCurrent(window_, ctx);
  int dw = 0, dh = 0;
  SDL_GL_GetDrawableSize(window_, &dw, &dh);
  gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, c.scratch_read_fbo);
  // A copy still owed to the source is shown from where the pixels are.
  if (source) source = device_->immediate_context()->HolderOf(source);
  const bool from_source = source && source->name_ && source->gl_target_ == GL_TEXTURE_2D &&
                           source->desc_.width == width_ && source->desc_.height == height_;
  gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                            from_source ? source->name_ : back_buffer_->name_, 0);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glDisable(GL_SCISSOR_TEST);
  gl.glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  // Row 0 of the back buffer is the top; the window's row 0 is its bottom.
  gl.glBlitFramebuffer(0, 0, width_, height_, 0, dh, dw, 0, GL_COLOR_BUFFER_BIT,
                       (dw == width_ && dh == height_) ? GL_NEAREST : GL_LINEAR);
  gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  // Hands the frame's queued calls to a driver thread that takes them, which then works
  // through them while this thread waits in the swap instead of running them itself.
  glFlush();
  ++g_GpuCounters.blocking_calls;
  SDL_GL_SwapWindow(window_);
  c.EndFrame();
  if (window_ != c.window) SDL_GL_MakeCurrent(c.window, ctx);
  device_->immediate_context()->RestoreAfterScratch();
  return GpuResult::kOk;
}

GpuResult GpuSwapChain::ResizeBuffers(int width, int height) {
  GpuCore& c = *core_;
  if (!c.usable())
    return c.Fail(c.unusable_reason(), "ResizeBuffers: %s", GpuResultName(c.unusable_reason()));
  int old_w = width_, old_h = height_;
  width_ = width > 0 ? width : 1;
  height_ = height > 0 ? height : 1;
  GpuResult r = MakeBackBuffer();
  if (GpuFailed(r)) {
    width_ = old_w;
    height_ = old_h;
  }
  return r;
}

GpuResult GpuSwapChain::SetFullscreenState(bool fullscreen) {
  GpuCore& c = *core_;
  if (!c.usable())
    return c.Fail(c.unusable_reason(), "SetFullscreenState: %s",
                  GpuResultName(c.unusable_reason()));
  if (SDL_SetWindowFullscreen(window_, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0)
    return c.Fail(GpuResult::kNotCurrentlyAvailable, "SetFullscreenState: %s", SDL_GetError());
  fullscreen_ = fullscreen;
  return GpuResult::kOk;
}

GpuResult GpuSwapChain::GetContainingOutput(GpuOutputInfo* out) const {
  if (!core_->alive) return GpuResult::kDeviceRemoved;  // the device is gone
  int index = SDL_GetWindowDisplayIndex(window_);
  if (index < 0)
    return core_->Fail(GpuResult::kNotCurrentlyAvailable, "GetContainingOutput: %s",
                       SDL_GetError());
  return device_->GetOutput(index, out);
}
