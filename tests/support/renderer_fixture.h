// The renderer started on a hidden offscreen window, for gpu-labelled tests: GR_D3D_Init
// with the size and start-up flags a test chooses, shut down after each test, and
// read-back of the back buffer and of any device texture as rows top-first.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

class GpuTexture2D;
class PlatformWindow;

namespace kvtest {

class RendererTest : public ::testing::Test {
 public:
  // An RGBA8 texture as colour words (red in the low byte), rows top-first.
  static std::vector<uint32_t> ReadTexture(GpuTexture2D& texture);
  static std::vector<uint32_t> ReadBackBuffer();

 protected:
  void SetUp() override;
  void TearDown() override;
  // What the renderer is started with.
  virtual int Width() const { return 160; }
  virtual int Height() const { return 120; }
  virtual uint32_t Flags() const { return 0; }

  // Starts the renderer (SetUp does it once); false with a test failure when it cannot.
  bool Start();
  void Stop();

  PlatformWindow* window() { return window_.get(); }

 private:
  std::unique_ptr<PlatformWindow> window_;
  bool videoStarted_ = false;
  bool started_ = false;
};

// Puts the renderer's globals back as they are when the program starts (a screen size a
// test stood in stays until Stop).
void ResetRendererGlobals();

}  // namespace kvtest
