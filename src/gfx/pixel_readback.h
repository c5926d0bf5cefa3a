// Reading pixels back from the final image and from textures.
#pragma once
#include <cstdint>

// Reads the rectangle of the final image (the screen render target over the render size)
// into out as 32-bit colour words, rows top to bottom; false when it cannot be read.
bool GR_D3D_ReadScreenPixels(int x, int y, int width, int height, uint32_t* out);
