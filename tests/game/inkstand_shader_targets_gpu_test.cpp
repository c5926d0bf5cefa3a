// The text shaders on both kinds of device: one with clip control and one drawing as a
// driver without it does (rows flipped by the layer). Placement and the distance-field
// shadow's direction must not depend on which.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "gamedata/inkstand_library.h"
#include "gfx/draw_target_fixture.h"
#include "gfx/shaders.h"
#include "inkstand_shader_test_util.h"

namespace {

using namespace inkstand_shader_test;
using kvtest::Rgba;

class InkstandShaderTargets : public kvtest::DrawTargetTest,
                              public ::testing::WithParamInterface<bool> {
 protected:
  bool UseFallbackDevice() const override { return GetParam(); }
  void SetUp() override {
    DrawTargetTest::SetUp();
    kvtest::EnsureBuiltins("vertex_format_begin", VertexFormat_RegisterBuiltins);
    ASSERT_TRUE(kvtest::LoadShaderChunk(gamedata::InkstandShaderSpecs(), &file_));
    format_ = TextFormat();
  }
  void TearDown() override {
    VertexBuffer_FreeAll();
    VertexFormat_Delete(format_);
    for (D3DTexture* t : textures_) GR_D3D_FreeTexture(t);
    DrawTargetTest::TearDown();
    Shader_FreeAll();
  }

  D3DTexture* Texture(const std::vector<uint32_t>& texels) {
    textures_.push_back(GR_D3D_CreateTextureFromPixels(texels.data(), kSize, kSize, nullptr));
    return textures_.back();
  }

 public:
  void F(const char* name, float a, float b = 0, float c = 0, float d = 0, int n = 1) {
    const int32_t h = GR_Shader_GetUniform(Shader_GetApplied(), name);
    ASSERT_GE(h, 0) << name;
    GR_Shader_SetUniformF(h, n, a, b, c, d);
  }

 protected:
  // A quad over the whole target in clip space (the fixture's matrices are identities),
  // texture row 0 at the top.
  std::vector<uint32_t> DrawFull(int shader, D3DTexture* texture,
                                 void (*uniforms)(InkstandShaderTargets*)) {
    GR_D3D_Clear(0, 1.0f, 0, 3);
    std::vector<TextVertex> v;
    AppendQuad(&v, {.left = -1, .top = 1, .right = 1, .bottom = -1, .colour = 0xFFFFFFFFu});
    Shader_Set(shader);
    F("u_vColourBlend", 1, 1, 1, 1, 4);
    uniforms(this);
    const int32_t vb = TextBuffer(format_, v);
    VertexBuffer_Submit(VertexBuffer_Get(vb), 4, texture);
    std::vector<uint32_t> p = Pixels();
    Shader_Reset();
    VertexBuffer_Destroy(VertexBuffer_Get(vb));
    return p;
  }

  std::vector<uint8_t> file_;
  uint32_t format_ = 0;
  std::vector<D3DTexture*> textures_;
};

TEST_P(InkstandShaderTargets, RowsAndTheShadowKeepTheirDirection) {
  // Texture: red top half, green bottom half.
  std::vector<uint32_t> halves(kSize * kSize);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x)
      halves[size_t(y * kSize + x)] = y < kSize / 2 ? Rgba(255, 0, 0, 255) : Rgba(0, 255, 0, 255);
  const std::vector<uint32_t> plain = DrawFull(1, Texture(halves), [](InkstandShaderTargets*) {});
  EXPECT_EQ(plain[size_t(1 * kSize + 3)], Rgba(255, 0, 0, 255));
  EXPECT_EQ(plain[size_t(6 * kSize + 3)], Rgba(0, 255, 0, 255));

  // A distance field with a horizontal edge at row 4, inside below: 0.5 + d / 4, d the
  // rows below the edge. A shadow two pixels up shows on rows 2 and 3.
  std::vector<uint32_t> field(kSize * kSize);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const float v = std::clamp(0.5f + (y + 0.5f - 4) / 4, 0.0f, 1.0f);
      const uint32_t b = uint32_t(v * 255 + 0.5f);
      field[size_t(y * kSize + x)] = b | b << 8 | b << 16 | 255u << 24;
    }
  const std::vector<uint32_t> p = DrawFull(2, Texture(field), [](InkstandShaderTargets* t) {
    t->F("u_vTexel", 1.0f / kSize, 1.0f / kSize, 0, 0, 2);
    t->F("u_fMSDFRange", 4);
    t->F("u_vShadowColour", 0, 0, 1, 1, 4);
    t->F("u_vShadowOffset", 0, -2, 0, 0, 2);
    t->F("u_vOutputSize", float(kSize), float(kSize), 0, 0, 2);
  });
  const auto row = [&](int y) { return p[size_t(y * kSize + 3)]; };
  EXPECT_EQ(row(0) >> 24, 0u);
  EXPECT_LE(row(1) >> 24, 5u);
  EXPECT_GE(row(2) >> 24, 240u);
  EXPECT_GE(row(3) >> 24, 250u);
  EXPECT_GE(row(3) >> 16 & 0xFF, 250u);  // blue: the shadow
  EXPECT_GE(row(6) & 0xFF, 250u);        // white: the glyph
  EXPECT_GE(row(6) >> 8 & 0xFF, 250u);
}

INSTANTIATE_TEST_SUITE_P(Devices, InkstandShaderTargets, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Fallback" : "ClipControl"; });

}  // namespace
