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
    UseCanvas(width_, height_, true);
    g_CullBounds = {-10000, -10000, 10000, 10000};
    g_CullBoundsDirty = false;
    g_SurfaceCullingOff = 0;
  }
  void TearDown() override {
    GR_VertexBuilder_Flush();
    Sprite_Init();
    GR_Texture_FreeAll();
    DrawTargetTest::TearDown();
  }

 private:
  int width_, height_;
};

}  // namespace kvtest
