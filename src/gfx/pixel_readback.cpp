// Pixel read-back: to be filled in.
#include "gfx/pixel_readback.h"

bool GR_D3D_ReadScreenPixels(int, int, int, int, uint32_t*) { return false; }
