// The current drawing colour, alpha and depth.
#include "gfx/draw_state.h"

uint32_t g_DrawColour = 0xFF000000u;
uint32_t g_DrawAlpha = 255;
float g_DrawDepth = 0.0f;
