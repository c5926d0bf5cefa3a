// The current drawing colour, alpha and depth of primitive and quad drawing.
#pragma once
#include <cstdint>

// 0xAABBGGRR; opaque black at start (opaque white for a game file of the newer format).
extern uint32_t g_DrawColour;
// 0 to 255, the top byte of the colour word.
extern uint32_t g_DrawAlpha;
// The z of every vertex drawn next.
extern float g_DrawDepth;
