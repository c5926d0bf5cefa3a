// A colour target with depth and stencil of a given size, bound with a viewport and a
// pixel projection over it (y down), cleared, with culling out of the way and the sprite
// table and textures emptied around each test. Pixels read back as RGBA words.
#pragma once
#include <vector>

#include "assets/sprite_table.h"
#include "gfx/draw_target_fixture.h"
#include "gfx/quad_drawing.h"
#include "gfx/render_state.h"
#include "gfx/surfaces.h"
#include "gfx/texture_records.h"
#include "sprite/sprite_module.h"

namespace kvtest {

class SpriteCanvasTest : public DrawTargetTest {
 protected:
  SpriteCanvasTest(int width, int height) : width_(width), height_(height) {}

  void SetUp() override {
    DrawTargetTest::SetUp();
    Sprite_RegisterModule();
    GR_Texture_FreeAll();
    Sprite_Init();
    canvas = GR_D3D_CreateTexture(width_, height_, 0, kD3DTexRenderTarget | kD3DTexWantsDepth, 6);
    GR_D3D_SetRenderTarget(0, canvas);
    GR_D3D_SetViewport(0, 0, width_, height_);
    Matrix44 id, pixels;
    Matrix_SetIdentity(id);
    Matrix_SetIdentity(pixels);
    pixels.m[0] = 2.0f / float(width_);
    pixels.m[5] = -2.0f / float(height_);
    pixels.m[12] = -1.0f;
    pixels.m[13] = 1.0f;
    GR_D3D_SetMatrices(&id, &id, &pixels);
    GR_D3D_Clear(0, 1.0f, 0, 3);
    g_CullBounds = {-10000, -10000, 10000, 10000};
    g_CullBoundsDirty = false;
    g_SurfaceCullingOff = 0;
  }
  void TearDown() override {
    GR_VertexBuilder_Flush();
    Sprite_Init();
    GR_D3D_SetRenderTarget(0, target);
    GR_Texture_FreeAll();
    GR_D3D_FreeTexture(canvas);
    DrawTargetTest::TearDown();
  }
  std::vector<uint32_t> Canvas() {
    GR_VertexBuilder_Flush();
    GR_D3D_EnsureTexture(canvas, true, -1);
    return ReadRGBA(*canvas->device->texture);
  }
  uint32_t At(const std::vector<uint32_t>& px, int x, int y) const {
    return px[size_t(y) * size_t(width_) + size_t(x)];
  }

  D3DTexture* canvas = nullptr;

 private:
  int width_, height_;
};

}  // namespace kvtest
