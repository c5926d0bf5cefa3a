// Untextured shapes drawn through the vertex batch, clearing, the current drawing colour
// and alpha, the circle precision with its tables, and the vertex-by-vertex primitive
// builder. Every position a shape writes gets the primitive offset (1, 1) as described at
// each shape; z is the current drawing depth.
#pragma once
#include <cstdint>

struct TexturePageEntry;

// The draw colour restored when the game ends (the options chunk's colour sets it too).
extern uint32_t g_DefaultDrawColour;

// ---- Colour and alpha ----------------------------------------------------------------
void GR_Draw_SetColour(uint32_t colour);
void GR_Draw_SetAlpha(float alpha);
uint32_t GR_Draw_GetColour();
float GR_Draw_GetAlpha();
// (colour & 0xFFFFFF) with alpha x 255 (truncated, limited to 0..255) in the top byte.
uint32_t GR_Colour_MakeARGB(uint32_t colour, float alpha);
uint32_t GR_Colour_MakeRGBBytes(uint8_t red, uint8_t green, uint8_t blue);
// The quad corner colours and the corner-id flag: gfx/quad_drawing.h.

// ---- Clearing --------------------------------------------------------------------------
void GR_Draw_Clear(uint32_t colourWord);
void GR_Draw_ClearAlpha(uint32_t colour, float alpha);

// ---- Shapes (colours are 24-bit; outline true draws the outline) ------------------------
void GR_Draw_Point(float x, float y);
void GR_Draw_PointColour(float x, float y, uint32_t colour);
void GR_Draw_Line(float x1, float y1, float x2, float y2);
void GR_Draw_LineColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2);
void GR_Draw_LineWidth(float x1, float y1, float x2, float y2, float width);
void GR_Draw_LineWidthColour(float x1, float y1, float x2, float y2, float width, uint32_t c1,
                             uint32_t c2);
void GR_Draw_RectangleColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2,
                             uint32_t c3, uint32_t c4, bool outline);
void GR_Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline);
void GR_Draw_RoundRect(float x1, float y1, float x2, float y2, float rx, float ry, bool outline);
void GR_Draw_RoundRectColour(float x1, float y1, float x2, float y2, float rx, float ry,
                             uint32_t centre, uint32_t edge, bool outline);
void GR_Draw_BuildRoundRect(float x1, float y1, float x2, float y2, float rx, float ry,
                            uint32_t centre, uint32_t edge, bool outline);
void GR_Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline);
void GR_Draw_EllipseColour(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge,
                           bool outline);
void GR_Draw_BuildEllipse(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge,
                          bool outline);
void GR_Draw_Circle(float x, float y, float r, bool outline);
void GR_Draw_CircleColour(float x, float y, float r, uint32_t centre, uint32_t edge, bool outline);
void GR_Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline);
void GR_Draw_TriangleColour(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1,
                            uint32_t c2, uint32_t c3, bool outline);
void GR_Draw_Arrow(float x1, float y1, float x2, float y2, float size);
void GR_Draw_Button(float x1, float y1, float x2, float y2, bool up);
void GR_Draw_Healthbar(float x1, float y1, float x2, float y2, float amount, uint32_t back,
                       uint32_t minColour, uint32_t midColour, uint32_t maxColour, int direction,
                       bool showBack, bool showBorder);

// ---- Circle precision ----------------------------------------------------------------
// Clamped to 4..64 and rounded down to a multiple of 4.
void GR_Draw_SetCirclePrecision(int n);
int GR_Draw_GetCirclePrecision();
void GR_Draw_InitCircleTables(int n);
// cos and sin of 2 pi i / precision for i = 0 .. precision.
const float* GR_Draw_CosTable();
const float* GR_Draw_SinTable();

// ---- Primitive builder -----------------------------------------------------------------
constexpr int kPrimitiveStoreVertices = 1001;
// texture: -1 none, a texture id, or the address of a live texture-page entry. Anything
// else raises "Illegal texture supplied.".
void GR_Draw_PrimitiveBegin(int kind, intptr_t texture);
void GR_Draw_Vertex(float x, float y);
void GR_Draw_VertexColour(float x, float y, uint32_t colour, float alpha);
void GR_Draw_VertexTexture(float x, float y, float u, float v);
void GR_Draw_VertexTextureColour(float x, float y, float u, float v, uint32_t colour, float alpha);
void GR_Draw_PrimitiveEnd();
// Vertices kept by the builder since its last begin.
int GR_Draw_PrimitiveCount();

// The renderer's line strip for path drawing: count 16-byte vertices.
void GR_Draw_LineStrip16(const void* vertices, int count);
