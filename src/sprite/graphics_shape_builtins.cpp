// Shape, primitive and pixel built-ins: they read their arguments and hand them to the
// primitive drawing of the renderer.
#include "assets/path.h"
#include "core/rvalue.h"
#include "core/value_convert.h"
#include "gfx/primitives.h"
#include "sprite/graphics_builtins.h"
#include "sprite/graphics_pixels.h"
#include "vm/function_registry.h"
#include "vm/runtime_error.h"

namespace {

using A = RValue*;
#define BUILTIN(name) void name(RValue& r, CInstance*, CInstance*, int, RValue* a)

inline float N(A a, int i) {
  return VXGetFloat(a, i);
}
inline uint32_t C(A a, int i) {
  return uint32_t(VXGetInt32(a, i));
}
inline bool B(A a, int i) {
  return VXGetBool(a, i);
}

BUILTIN(F_DrawClear) {
  (void)r;
  GR_Draw_Clear(C(a, 0) | 0xFF000000u);
}
BUILTIN(F_DrawClearAlpha) {
  (void)r;
  const uint32_t colour = C(a, 0);
  GR_Draw_ClearAlpha(colour, N(a, 1));
}
BUILTIN(F_DrawPoint) {
  (void)r;
  GR_Draw_Point(N(a, 0), N(a, 1));
}
BUILTIN(F_DrawPointColour) {
  (void)r;
  GR_Draw_PointColour(N(a, 0), N(a, 1), C(a, 2));
}
BUILTIN(F_DrawLine) {
  (void)r;
  GR_Draw_Line(N(a, 0), N(a, 1), N(a, 2), N(a, 3));
}
BUILTIN(F_DrawLineColour) {
  (void)r;
  GR_Draw_LineColour(N(a, 0), N(a, 1), N(a, 2), N(a, 3), C(a, 4), C(a, 5));
}
BUILTIN(F_DrawLineWidth) {
  (void)r;
  GR_Draw_LineWidth(N(a, 0), N(a, 1), N(a, 2), N(a, 3), N(a, 4));
}
BUILTIN(F_DrawLineWidthColour) {
  (void)r;
  GR_Draw_LineWidthColour(N(a, 0), N(a, 1), N(a, 2), N(a, 3), N(a, 4), C(a, 5), C(a, 6));
}
BUILTIN(F_DrawArrow) {
  (void)r;
  GR_Draw_Arrow(N(a, 0), N(a, 1), N(a, 2), N(a, 3), N(a, 4));
}
BUILTIN(F_DrawPath) {
  (void)r;
  const int32_t index = VXGetInt32(a, 0);
  const float x = N(a, 1), y = N(a, 2);
  const bool absolute = B(a, 3);
  const CPath* path = Path_Data(index);
  if (!path) VM_ThrowError("Trying to drawn non-existing path.");
  path->Draw(x, y, absolute);
}
BUILTIN(F_DrawRectangle) {
  (void)r;
  GR_Draw_Rectangle(N(a, 0), N(a, 1), N(a, 2), N(a, 3), B(a, 4));
}
BUILTIN(F_DrawRectangleColour) {
  (void)r;
  GR_Draw_RectangleColour(N(a, 0), N(a, 1), N(a, 2), N(a, 3), C(a, 4), C(a, 5), C(a, 6), C(a, 7),
                          B(a, 8));
}
BUILTIN(F_DrawRoundRect) {
  (void)r;
  GR_Draw_RoundRect(N(a, 0), N(a, 1), N(a, 2), N(a, 3), 10.0f, 10.0f, B(a, 4));
}
BUILTIN(F_DrawRoundRectExt) {
  (void)r;
  GR_Draw_RoundRect(N(a, 0), N(a, 1), N(a, 2), N(a, 3), N(a, 4), N(a, 5), N(a, 6) > 0.0f);
}
BUILTIN(F_DrawRoundRectColour) {
  (void)r;
  GR_Draw_RoundRectColour(N(a, 0), N(a, 1), N(a, 2), N(a, 3), 10.0f, 10.0f, C(a, 4), C(a, 5),
                          B(a, 6));
}
BUILTIN(F_DrawRoundRectColourExt) {
  (void)r;
  GR_Draw_RoundRectColour(N(a, 0), N(a, 1), N(a, 2), N(a, 3), N(a, 4), N(a, 5), C(a, 6), C(a, 7),
                          B(a, 8));
}
BUILTIN(F_DrawTriangle) {
  (void)r;
  GR_Draw_Triangle(N(a, 0), N(a, 1), N(a, 2), N(a, 3), N(a, 4), N(a, 5), N(a, 6) > 0.0f);
}
BUILTIN(F_DrawTriangleColour) {
  (void)r;
  GR_Draw_TriangleColour(N(a, 0), N(a, 1), N(a, 2), N(a, 3), N(a, 4), N(a, 5), C(a, 6), C(a, 7),
                         C(a, 8), B(a, 9));
}
BUILTIN(F_DrawCircle) {
  (void)r;
  GR_Draw_Circle(N(a, 0), N(a, 1), N(a, 2), B(a, 3));
}
BUILTIN(F_DrawCircleColour) {
  (void)r;
  GR_Draw_CircleColour(N(a, 0), N(a, 1), N(a, 2), C(a, 3), C(a, 4), B(a, 5));
}
BUILTIN(F_DrawEllipse) {
  (void)r;
  GR_Draw_Ellipse(N(a, 0), N(a, 1), N(a, 2), N(a, 3), B(a, 4));
}
BUILTIN(F_DrawEllipseColour) {
  (void)r;
  GR_Draw_EllipseColour(N(a, 0), N(a, 1), N(a, 2), N(a, 3), C(a, 4), C(a, 5), B(a, 6));
}
BUILTIN(F_DrawButton) {
  (void)r;
  GR_Draw_Button(N(a, 0), N(a, 1), N(a, 2), N(a, 3), B(a, 4));
}
BUILTIN(F_DrawHealthbar) {
  (void)r;
  const uint32_t minColour = C(a, 6), maxColour = C(a, 7);
  const uint32_t mid = GR_Colour_Merge(minColour, maxColour, 0.5);
  GR_Draw_Healthbar(N(a, 0), N(a, 1), N(a, 2), N(a, 3), N(a, 4), C(a, 5), minColour, mid,
                    maxColour, VXGetInt32(a, 8), B(a, 9), B(a, 10));
}
BUILTIN(F_DrawPrimitiveBegin) {
  (void)r;
  GR_Draw_PrimitiveBegin(VXGetInt32(a, 0), -1);
}
BUILTIN(F_DrawPrimitiveBeginTexture) {
  (void)r;
  const int kind = VXGetInt32(a, 0);
  GR_Draw_PrimitiveBegin(kind, VXGetPtrOrInt(a, 1));
}
BUILTIN(F_DrawVertex) {
  (void)r;
  GR_Draw_Vertex(N(a, 0), N(a, 1));
}
BUILTIN(F_DrawVertexColour) {
  (void)r;
  GR_Draw_VertexColour(N(a, 0), N(a, 1), C(a, 2), N(a, 3));
}
BUILTIN(F_DrawVertexTexture) {
  (void)r;
  GR_Draw_VertexTexture(N(a, 0), N(a, 1), N(a, 2), N(a, 3));
}
BUILTIN(F_DrawVertexTextureColour) {
  (void)r;
  GR_Draw_VertexTextureColour(N(a, 0), N(a, 1), N(a, 2), N(a, 3), C(a, 4), N(a, 5));
}
BUILTIN(F_DrawPrimitiveEnd) {
  (void)r;
  (void)a;
  GR_Draw_PrimitiveEnd();
}
BUILTIN(F_DrawGetPixelExt) {
  r = double(Graphics_ReadPixel(N(a, 0), N(a, 1)));
}
BUILTIN(F_DrawGetPixel) {
  r = double(Graphics_ReadPixel(N(a, 0), N(a, 1)) & 0xFFFFFFu);
}

#undef BUILTIN

}  // namespace

// Until the surfaces module reads pixels back, nothing can be read.
uint32_t Graphics_ReadPixelNone(float, float) {
  return 0;
}
uint32_t (*g_GraphicsReadPixel)(float x, float y) = nullptr;

uint32_t Graphics_ReadPixel(float x, float y) {
  return g_GraphicsReadPixel ? g_GraphicsReadPixel(x, y) : Graphics_ReadPixelNone(x, y);
}

void Graphics_RegisterShapes() {
  Function_Add("draw_clear", F_DrawClear, 1);
  Function_Add("draw_clear_alpha", F_DrawClearAlpha, 2);
  Function_Add("draw_point", F_DrawPoint, 2);
  Function_Add("draw_point_colour", F_DrawPointColour, 3);
  Function_Add("draw_point_color", F_DrawPointColour, 3);
  Function_Add("draw_line", F_DrawLine, 4);
  Function_Add("draw_line_colour", F_DrawLineColour, 6);
  Function_Add("draw_line_color", F_DrawLineColour, 6);
  Function_Add("draw_line_width", F_DrawLineWidth, 5);
  Function_Add("draw_line_width_colour", F_DrawLineWidthColour, 7);
  Function_Add("draw_line_width_color", F_DrawLineWidthColour, 7);
  Function_Add("draw_arrow", F_DrawArrow, 5);
  Function_Add("draw_path", F_DrawPath, 4);
  Function_Add("draw_rectangle", F_DrawRectangle, 5);
  Function_Add("draw_rectangle_colour", F_DrawRectangleColour, 9);
  Function_Add("draw_rectangle_color", F_DrawRectangleColour, 9);
  Function_Add("draw_roundrect", F_DrawRoundRect, 5);
  Function_Add("draw_roundrect_ext", F_DrawRoundRectExt, 7);
  Function_Add("draw_roundrect_colour", F_DrawRoundRectColour, 7);
  Function_Add("draw_roundrect_color", F_DrawRoundRectColour, 7);
  Function_Add("draw_roundrect_colour_ext", F_DrawRoundRectColourExt, 9);
  Function_Add("draw_roundrect_color_ext", F_DrawRoundRectColourExt, 9);
  Function_Add("draw_triangle", F_DrawTriangle, 7);
  Function_Add("draw_triangle_colour", F_DrawTriangleColour, 10);
  Function_Add("draw_triangle_color", F_DrawTriangleColour, 10);
  Function_Add("draw_circle", F_DrawCircle, 4);
  Function_Add("draw_circle_colour", F_DrawCircleColour, 6);
  Function_Add("draw_circle_color", F_DrawCircleColour, 6);
  Function_Add("draw_ellipse", F_DrawEllipse, 5);
  Function_Add("draw_ellipse_colour", F_DrawEllipseColour, 7);
  Function_Add("draw_ellipse_color", F_DrawEllipseColour, 7);
  Function_Add("draw_button", F_DrawButton, 5);
  Function_Add("draw_healthbar", F_DrawHealthbar, 11);
  Function_Add("draw_primitive_begin", F_DrawPrimitiveBegin, 1);
  Function_Add("draw_primitive_begin_texture", F_DrawPrimitiveBeginTexture, 2);
  Function_Add("draw_vertex", F_DrawVertex, 2);
  Function_Add("draw_vertex_colour", F_DrawVertexColour, 4);
  Function_Add("draw_vertex_color", F_DrawVertexColour, 4);
  Function_Add("draw_vertex_texture", F_DrawVertexTexture, 4);
  Function_Add("draw_vertex_texture_colour", F_DrawVertexTextureColour, 6);
  Function_Add("draw_vertex_texture_color", F_DrawVertexTextureColour, 6);
  Function_Add("draw_primitive_end", F_DrawPrimitiveEnd, 0);
  Function_Add("draw_getpixel_ext", F_DrawGetPixelExt, 2);
  Function_Add("draw_getpixel", F_DrawGetPixel, 2);
}
