// Offscreen GPU fixture for gpu-labelled tests: a hidden SDL window on the offscreen video
// driver with a GpuDevice on it, made once per test suite (one with clip control and, when
// asked for, one drawing as a driver without it or persistent buffers), and helpers to draw flat
// and textured geometry and to read targets back as rows top-first.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gpu/context.h"
#include "platform/gpu/device.h"

namespace kvtest {

// "GL33" followed by the source: the shader bytecode the GPU layer accepts.
std::string GlslBytecode(const std::string& source);

// A colour target with optional depth, and its views.
struct GpuTarget {
  std::shared_ptr<GpuTexture2D> texture;
  std::shared_ptr<GpuRenderTargetView> rtv;
  std::shared_ptr<GpuShaderResourceView> srv;  // null for multisampled targets
  std::shared_ptr<GpuTexture2D> depth;
  std::shared_ptr<GpuDepthStencilView> dsv;
  int width = 0, height = 0;
};

// Vertex of the flat pipeline: position in pixels of the target (y down), depth, and a
// colour word (red in the low byte).
struct FlatVertex {
  float x, y, z;
  uint32_t color;
};

// Vertex of the textured pipeline: position in pixels, depth, texture coordinates, colour.
struct TexturedVertex {
  float x, y, z;
  float u, v;
  uint32_t color;
};

class GpuTest : public ::testing::Test {
 public:
  static void SetUpTestSuite();
  static void TearDownTestSuite();

 protected:
  void SetUp() override;
  void TearDown() override;
  // True to run the test on the device that draws as a driver without clip control does
  // (and streams buffers as one that cannot keep them mapped).
  virtual bool UseFallbackDevice() const { return false; }

  GpuDevice& device();
  GpuContext& ctx();

  GpuTarget MakeTarget(int width, int height, GpuFormat format = GpuFormat::kRGBA8Unorm,
                       int samples = 1, bool with_depth = false);
  // Binds the target (colour and depth) with a viewport over all of it.
  void BindTarget(const GpuTarget& target);
  // Every texel of the level as bytes, rows top-first, tightly packed.
  std::vector<uint8_t> ReadBytes(GpuTexture2D& texture, int level = 0);
  // An RGBA8 level as colour words (red in the low byte), rows top-first.
  std::vector<uint32_t> ReadRGBA(GpuTexture2D& texture, int level = 0);

  // Draws with the flat pipeline (vertex colour only) or the textured one (stage 0 sampled
  // point-wise, times the vertex colour) into the bound target of the given size.
  void DrawFlat(GpuTopology topology, const std::vector<FlatVertex>& vertices, int target_w,
                int target_h);
  // Draws `count` vertices from `start` of a buffer of flat vertices already in clip space
  // (see InClip) with the flat pipeline.
  void DrawFlatFrom(const std::shared_ptr<GpuBuffer>& vb, GpuTopology topology, uint32_t count,
                    uint32_t start);
  // A vertex given in pixels of a target of the given size, moved into clip space.
  static FlatVertex InClip(FlatVertex v, int target_w, int target_h);
  void DrawTextured(GpuTopology topology, const std::vector<TexturedVertex>& vertices, int target_w,
                    int target_h, const std::shared_ptr<GpuShaderResourceView>& srv);

  // Resets blend, depth, raster, viewport and scissor state to the layer's defaults.
  void ResetStates();

 private:
  struct Env;
  static Env* Get(bool fallback);
  static Env* envs_[2];
  Env* env_ = nullptr;
  int errors_at_start_ = 0;
  void EnsurePipelines();
};

// Colour word from bytes.
constexpr uint32_t Rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  return r | g << 8 | b << 16 | a << 24;
}

}  // namespace kvtest
