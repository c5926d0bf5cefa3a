// Reading back one pixel of the screen under a room position seen through the view being
// drawn. The surface built-ins fill the reader; while it is empty nothing can be read (0).
#pragma once
#include <cstdint>

// The 32-bit colour with alpha, 0 when nothing could be read.
extern uint32_t (*g_GraphicsReadPixel)(float x, float y);
uint32_t Graphics_ReadPixel(float x, float y);
uint32_t Graphics_ReadPixelNone(float x, float y);
