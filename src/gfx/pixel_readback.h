// Moving pixels between the GPU and memory: reading a rectangle of a texture or of the
// final image into a new buffer, writing a buffer back into a texture, copying part of one
// surface into another by drawing, and saving 32-bit pixels as a PNG file in the save area.
//
// Pixel buffers hold 4 bytes per pixel in the order red, green, blue, alpha, rows top to
// bottom without padding; the final image is kept in that order too, so every read-back
// answers the same layout whatever it reads.
#pragma once
#include <cstdint>

struct D3DTexture;

// The largest pixel buffer a read-back makes (the memory manager's sizes are 32-bit).
constexpr int64_t kReadBackMaxBytes = 0x7FFFFFFF;

// A new zeroed memory-manager buffer of width x height pixels holding the texture's
// rectangle; the part of the rectangle outside the texture stays zero. Null when the
// rectangle is below 1 wide or high, lies wholly outside the texture, is too large, or
// the device cannot read it. The caller frees the buffer.
uint8_t* GR_D3D_ReadTexturePixels(D3DTexture* texture, int x, int y, int width, int height);
// The same, for callers (the debugger's screenshots) that reach it by this name.
uint8_t* GR_D3D_ReadTexturePixelsEntry(D3DTexture* texture, int x, int y, int width, int height);

// The size of the final image (the screen render target, or the back buffer while there
// is none); false without a device.
bool GR_D3D_GetScreenSize(int* width, int* height);
// A new buffer of the final image's rectangle, as GR_D3D_ReadTexturePixels.
uint8_t* GR_D3D_ReadScreenPixelsBlock(int x, int y, int width, int height);
// Reads the rectangle of the final image into out (width x height colour words, red in
// the low byte, rows top to bottom); false when it cannot be read.
bool GR_D3D_ReadScreenPixels(int x, int y, int width, int height, uint32_t* out);

// Writes the buffer into the texture's rectangle; the part outside the texture is skipped.
void GR_D3D_WriteTexturePixels(const uint8_t* pixels, D3DTexture* texture, int x, int y, int width,
                               int height);

// Draws the source's rectangle (sourceX, sourceY, width, height) at (x, y) into the current
// render target, which the caller has made the destination; matrices and the viewport are
// put back afterwards.
void GR_D3D_CopyToSurface(D3DTexture* destination, int x, int y, D3DTexture* source, int sourceX,
                          int sourceY, int width, int height);

// Saves width x height pixels as an RGBA PNG file under the name in the save area, creating
// the missing folders. The file is written whole or not at all: false (with a line on the
// debug console) when the name is refused, the file cannot be made or encoding fails.
bool write_png_file(const char* fileName, const uint8_t* pixels, int width, int height);

// The colour word of the screen pixel under a room position seen through the view being
// drawn. Cameras and views map the position into the window when they register; until
// then room and window pixels coincide.
extern bool (*g_ScreenPixelFromRoom)(float x, float y, int* windowX, int* windowY);
uint32_t GR_ReadScreenPixelAt(float x, float y);
