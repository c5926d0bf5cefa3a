// A renderer on the offscreen GPU device: the device globals pointed at the fixture's
// device, render states at their defaults, the white and screen textures, the built-in
// shaders, and an 8 x 8 colour target with depth bound as level 0 with a viewport over it.
// A test that draws on a larger canvas binds one with UseCanvas; TearDown frees it.
#pragma once
#include <cstring>
#include <vector>

#include "assets/chunk_walker.h"
#include "assets/game_image.h"
#include "gamedata/game_data_writer.h"
#include "gamedata/shader_chunk.h"
#include "gfx/d3d_device_texture.h"
#include "gfx/d3d_globals.h"
#include "gfx/d3d_textures.h"
#include "gfx/matrices.h"
#include "gfx/render_state.h"
#include "gfx/shaders.h"
#include "gfx/state_manager.h"
#include "gfx/vertex_batch.h"
#include "support/gpu_fixture.h"

namespace kvtest {

// The vertex stage of a game shader that does what the built-in pair for 24-byte vertices
// does: the position through the combined matrix, colour and texture coordinate passed on.
inline const char* const kCopyVertexShader = R"(#version 330 core
layout(std140, row_major) uniform Matrices { mat4 kv_Matrices[5]; };
layout(location = 0) in vec3 in_Position;
layout(location = 1) in vec4 in_Colour;
layout(location = 2) in vec2 in_TextureCoord;
out vec4 v_colour;
out vec2 v_uv;
void main() {
  gl_Position = vec4(in_Position, 1.0) * kv_Matrices[4];
  v_colour = in_Colour;
  v_uv = in_TextureCoord;
}
)";

// Writes a game file holding the shaders into `file` and hands its SHDR chunk to the
// reader; true when the chunk was read without damage.
inline bool LoadShaderChunk(const std::vector<gamedata::ShaderSpec>& shaders,
                            std::vector<uint8_t>* file) {
  gamedata::GameDataWriter w;
  gamedata::WriteShaders(w, shaders);
  *file = w.Build();
  long at = gamedata::FindChunk(*file, "SHDR");
  if (at <= 0) return false;
  uint32_t length;
  std::memcpy(&length, file->data() + at - 4, 4);
  GameImage image;
  image.data = file->data();
  image.length = uint32_t(file->size());
  GameData_BeginPass();
  return Shader_Load(file->data() + at, length, image) && !GameData_PassFailed();
}

class DrawTargetTest : public GpuTest {
 protected:
  static constexpr int kSize = 8;

  void SetUp() override {
    GpuTest::SetUp();
    GR_D3D_Device = &device();
    GR_D3D_Context = &ctx();
    g_DisplayWidth = g_DisplayHeight = kSize;
    g_BackBufferWidth = g_BackBufferHeight = kSize;
    g_MultisampleLevel = 0;
    GR_D3D_SetMaxTextureSize();
    g_States.SetDefaults();
    StateManager_Reset();
    StateManager_MarkDirty(0xFFFFFFFF);
    GR_D3D_RecreateScreenTargets();
    GR_VertexBuilder_CreateDeviceObjects();
    g_RenderTargetLevel = 0;
    for (auto& l : g_RenderTargetLevels) l = RenderTargetLevel();
    target = GR_D3D_CreateTexture(kSize, kSize, 0, kD3DTexRenderTarget | kD3DTexWantsDepth, 6);
    GR_D3D_SetRenderTarget(0, target);
    GR_D3D_SetViewport(0, 0, kSize, kSize);
    Matrix44 id;
    Matrix_SetIdentity(id);
    GR_D3D_SetMatrices(&id, &id, &id);
    GR_D3D_ResetTextureStages();
    // Flat drawing: no blending unless a test asks, no depth test.
    g_States.SetRenderState(kRS_AlphaBlendEnable, 0);
    g_States.SetRenderState(kRS_ZEnable, 0);
    for (int s = 0; s < 8; ++s) {
      g_States.SetSamplerState(s, kSS_MagFilter, 0);
      g_States.SetSamplerState(s, kSS_MinFilter, 0);
    }
    g_States.Flush();
    GR_D3D_Clear(0, 1.0f, 0, 3);
  }

  void TearDown() override {
    GR_VertexBuilder_Flush();
    if (canvas) {
      GR_D3D_SetRenderTarget(0, target);
      GR_D3D_FreeTexture(canvas);
      canvas = nullptr;
    }
    Shader_SetWanted(nullptr);
    if (Shader_Changed()) Shader_Apply();
    GR_D3D_SetRenderTarget(0, nullptr);
    GR_D3D_FreeTexture(target);
    GR_D3D_ReleaseScreenTargets();
    GR_VertexBuilder_ReleaseDeviceObjects();
    GR_Shader_ReleaseAll();
    StateManager_ReleaseAll();
    GR_D3D_FlushAllTextures(true);
    GR_D3D_Context = nullptr;
    GR_D3D_Device = nullptr;
    GpuTest::TearDown();
  }

  // The target's pixels, rows top first, after the batch is drawn.
  std::vector<uint32_t> Pixels() {
    GR_VertexBuilder_Flush();
    GR_D3D_EnsureTexture(target, true, -1);
    return ReadRGBA(*target->device->texture);
  }
  uint32_t Pixel(int x, int y) { return Pixels()[size_t(y) * kSize + size_t(x)]; }

  // Binds a width x height colour target with depth as level 0 in place of the 8 x 8 one,
  // with a viewport over it, and clears it. With `pixelProjection` the projection maps
  // pixels to clip space, y down; otherwise the matrices stay as they are.
  void UseCanvas(int width, int height, bool pixelProjection) {
    canvasWidth_ = width;
    canvas = GR_D3D_CreateTexture(width, height, 0, kD3DTexRenderTarget | kD3DTexWantsDepth, 6);
    GR_D3D_SetRenderTarget(0, canvas);
    GR_D3D_SetViewport(0, 0, width, height);
    if (pixelProjection) {
      Matrix44 id, pixels;
      Matrix_SetIdentity(id);
      Matrix_SetIdentity(pixels);
      pixels.m[0] = 2.0f / float(width);
      pixels.m[5] = -2.0f / float(height);
      pixels.m[12] = -1.0f;
      pixels.m[13] = 1.0f;
      GR_D3D_SetMatrices(&id, &id, &pixels);
    }
    GR_D3D_Clear(0, 1.0f, 0, 3);
  }
  // The canvas's pixels, rows top first, after the batch is drawn.
  std::vector<uint32_t> Canvas() {
    GR_VertexBuilder_Flush();
    GR_D3D_EnsureTexture(canvas, true, -1);
    return ReadRGBA(*canvas->device->texture);
  }
  uint32_t At(const std::vector<uint32_t>& px, int x, int y) const {
    return px[size_t(y) * size_t(canvasWidth_) + size_t(x)];
  }

  struct V16 {
    float x, y, z;
    uint32_t colour;
  };
  struct V24 {
    float u, v;
    uint32_t colour;
    float x, y, z;
  };
  struct V36 {
    float x, y, z, nx, ny, nz;
    uint32_t colour;
    float u, v;
  };
  // A triangle list covering clip space (two triangles).
  void FullQuad16(uint32_t colour, float z = 0.5f) {
    auto* v = static_cast<V16*>(GR_VertexBuilder_Alloc(kPrimTriangleList, nullptr, 16, 6));
    const float c[6][2] = {{-1, 1}, {1, 1}, {1, -1}, {1, -1}, {-1, -1}, {-1, 1}};
    for (int i = 0; i < 6; ++i) v[i] = {c[i][0], c[i][1], z, colour};
  }

  D3DTexture* target = nullptr;
  D3DTexture* canvas = nullptr;

 private:
  int canvasWidth_ = 0;
};

}  // namespace kvtest
