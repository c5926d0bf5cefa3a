// Textured quad drawing: to be filled in.
#include "gfx/quad_drawing.h"

bool GR_Texture_Draw(int32_t, float, float, float, float, float, float, float, uint32_t, float) {
  return false;
}
bool GR_TPE_Draw(const TexturePageEntry*, float, float, float, float, float, float, float, uint32_t,
                 float) {
  return false;
}
bool GR_Texture_DrawSimple(int32_t, float, float) { return false; }
bool GR_TPE_DrawSimple(const TexturePageEntry*, float, float) { return false; }
bool GR_Texture_DrawQuad(D3DTexture*, float, float, float, float, float, float, float, float,
                         float, float, float, float, uint32_t, uint32_t, uint32_t, uint32_t) {
  return true;
}
