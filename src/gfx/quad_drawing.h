// Textured quads: texture records and texture-page entries drawn scaled, rotated, in part,
// tiled or onto four corners, through the vertex batch.
#pragma once
#include <cstdint>

struct D3DTexture;
// Where one image sits on a texture page (signed 16-bit fields, as stored in the game file).
struct TexturePageEntry {
  int16_t x, y, width, height;              // the rectangle on the page, in page pixels
  int16_t xOffset, yOffset;                 // where the cropped rectangle sits in the image
  int16_t cropWidth, cropHeight;            // the drawn size
  int16_t originalWidth, originalHeight;    // the uncropped image
  int16_t texturePage;                      // a texture id
};

bool GR_Texture_Draw(int32_t id, float xorig, float yorig, float x, float y, float xscale,
                     float yscale, float angle, uint32_t colour, float alpha);
bool GR_TPE_Draw(const TexturePageEntry* entry, float xorig, float yorig, float x, float y,
                 float xscale, float yscale, float angle, uint32_t colour, float alpha);
bool GR_Texture_DrawSimple(int32_t id, float x, float y);
bool GR_TPE_DrawSimple(const TexturePageEntry* entry, float x, float y);
bool GR_Texture_DrawQuad(D3DTexture* texture, float x1, float y1, float x2, float y2, float x3,
                         float y3, float x4, float y4, float s0, float t0, float s1, float t1,
                         uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4);
