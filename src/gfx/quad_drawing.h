// Textured quads: texture records and texture-page entries drawn scaled, rotated, in part,
// tiled or onto four corners, through the vertex batch (24-byte vertices in triangle
// lists, z = the current drawing depth). Angles are radians, positive anticlockwise on the
// screen. Every operation answers false and draws nothing for an id that names no texture,
// a null entry or an entry whose page names no texture.
#pragma once
#include <cstdint>

struct D3DTexture;
// Where one image sits on a texture page (signed 16-bit fields, as stored in the game file).
// Entries are read in place from the file at any offset, so the record has no alignment.
struct __attribute__((packed)) TexturePageEntry {
  int16_t x, y, width, height;            // the rectangle on the page, in page pixels
  int16_t xOffset, yOffset;               // where the cropped rectangle sits in the image
  int16_t cropWidth, cropHeight;          // the drawn size
  int16_t originalWidth, originalHeight;  // the uncropped image
  int16_t texturePage;                    // a texture id
};
static_assert(sizeof(TexturePageEntry) == 22, "eleven 16-bit fields");

// Marks the corners of quads in the low bits of red and blue (shader_enable_corner_id).
extern bool g_ShaderCornerIds;
// The four corner colours (TL, TR, BR, BL) of a textured quad of `colour` and `alpha`;
// with corner ids on, the corners carry 0 to 3 in bit 0 and bit 16.
const uint32_t* GR_Colour_QuadCorners(uint32_t colour, float alpha);

// What the tiled entry form needs of the cameras (registered by them; null: none).
struct QuadDrawingHooks {
  // True when an active camera exists and its projection is not orthographic.
  bool (*ActiveCameraIsPerspective)() = nullptr;
};
extern QuadDrawingHooks g_QuadDrawingHooks;

bool GR_Texture_Draw(int32_t id, float xorig, float yorig, float x, float y, float xscale,
                     float yscale, float angle, uint32_t colour, float alpha);
// A crop size of 0 is set to 1 in the entry.
bool GR_TPE_Draw(TexturePageEntry* entry, float xorig, float yorig, float x, float y, float xscale,
                 float yscale, float angle, uint32_t colour, float alpha);
bool GR_Texture_DrawPart(int32_t id, float left, float top, float width, float height, float x,
                         float y, float xscale, float yscale, float angle, uint32_t colour,
                         float alpha);
// The part is given in pixels of the uncropped image and clipped to the cropped rectangle.
bool GR_TPE_DrawPart(const TexturePageEntry* entry, float left, float top, float width,
                     float height, float x, float y, float xscale, float yscale, float angle,
                     uint32_t colour, float alpha);
bool GR_Texture_DrawGeneral(int32_t id, float left, float top, float width, float height, float x,
                            float y, float xscale, float yscale, float angle, uint32_t c1,
                            uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
bool GR_TPE_DrawGeneral(const TexturePageEntry* entry, float left, float top, float width,
                        float height, float x, float y, float xscale, float yscale, float angle,
                        uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
// The entry's page rectangle onto the corners TL, TR, BR, BL.
bool GR_TPE_DrawPos(const TexturePageEntry* entry, float x1, float y1, float x2, float y2, float x3,
                    float y3, float x4, float y4, uint32_t colour, float alpha);
// 1:1, white with the current drawing alpha.
bool GR_Texture_DrawSimple(int32_t id, float x, float y);
bool GR_TPE_DrawSimple(TexturePageEntry* entry, float x, float y);
// Tiles over the region; each tile is its own draw call.
bool GR_Texture_DrawTiled(int32_t id, float xorig, float yorig, float x, float y, float xscale,
                          float yscale, bool tileX, bool tileY, float regionLeft, float regionTop,
                          float regionWidth, float regionHeight, uint32_t colour, float alpha);
// Tiles over the visible rectangle (the region arguments are not used), in as few batch
// reservations as the batch allows.
bool GR_TPE_DrawTiled(TexturePageEntry* entry, float xorig, float yorig, float x, float y,
                      float xscale, float yscale, bool tileX, bool tileY, float regionLeft,
                      float regionTop, float regionWidth, float regionHeight, uint32_t colour,
                      float alpha);
// One quad with the given corners (TL, TR, BR, BL), texture rectangle and colours.
bool GR_Texture_DrawQuad(D3DTexture* texture, float x1, float y1, float x2, float y2, float x3,
                         float y3, float x4, float y4, float s0, float t0, float s1, float t1,
                         uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4);
