// Shape, primitive and pixel built-ins: they read their arguments and hand them to the
// primitive drawing of the renderer.
#include "assets/path.h"
#include "core/builtin_signature.h"
#include "core/rvalue.h"
#include "core/value_convert.h"
#include "gfx/primitives.h"
#include "sprite/graphics_builtins.h"
#include "sprite/graphics_pixels.h"
#include "vm/function_registry.h"
#include "vm/runtime_error.h"

namespace {

using A = RValue*;

// Built-ins take their arguments as an array of script values. This converts one to single
// precision, so whole numbers above 16777216 can no longer all be told apart.
inline float N(A a, int i) {
  return VXGetFloat(a, i);
}
// The value is read as a signed 32-bit integer and then reinterpreted without a range check, so -1
// becomes 0xFFFFFFFF.
inline uint32_t C(A a, int i) {
  return uint32_t(VXGetInt32(a, i));
}
// Flags go through the runtime's own truth conversion rather than a comparison written here; a few
// built-ins below compare a number with zero instead.
inline bool B(A a, int i) {
  return VXGetBool(a, i);
}

KV_BUILTIN(F_DrawClear) {
  (void)result;
  // The top byte is forced to 0xFF, so whatever the script left there is ignored: 0x000000FF is
  // passed on as 0xFF0000FF.
  GR_Draw_Clear(C(args, 0) | 0xFF000000u);
}
KV_BUILTIN(F_DrawClearAlpha) {
  (void)result;
  // Taking the colour into a local first fixes the order of the two conversions, since C++ leaves
  // the order of arguments within one call unspecified. The colour is handed on with its top byte
  // untouched, and the alpha travels separately.
  const uint32_t colour = C(args, 0);
  GR_Draw_ClearAlpha(colour, N(args, 1));
}
KV_BUILTIN(F_DrawPoint) {
  (void)result;
  GR_Draw_Point(N(args, 0), N(args, 1));
}
KV_BUILTIN(F_DrawPointColour) {
  (void)result;
  GR_Draw_PointColour(N(args, 0), N(args, 1), C(args, 2));
}
KV_BUILTIN(F_DrawLine) {
  (void)result;
  GR_Draw_Line(N(args, 0), N(args, 1), N(args, 2), N(args, 3));
}
KV_BUILTIN(F_DrawLineColour) {
  (void)result;
  GR_Draw_LineColour(N(args, 0), N(args, 1), N(args, 2), N(args, 3), C(args, 4), C(args, 5));
}
KV_BUILTIN(F_DrawLineWidth) {
  (void)result;
  GR_Draw_LineWidth(N(args, 0), N(args, 1), N(args, 2), N(args, 3), N(args, 4));
}
KV_BUILTIN(F_DrawLineWidthColour) {
  (void)result;
  GR_Draw_LineWidthColour(N(args, 0), N(args, 1), N(args, 2), N(args, 3), N(args, 4), C(args, 5),
                          C(args, 6));
}
KV_BUILTIN(F_DrawArrow) {
  (void)result;
  GR_Draw_Arrow(N(args, 0), N(args, 1), N(args, 2), N(args, 3), N(args, 4));
}
KV_BUILTIN(F_DrawPath) {
  (void)result;
  // All four arguments are converted before the path is looked up, so their conversions run even
  // when the index names no path.
  const int32_t index = VXGetInt32(args, 0);
  const float x = N(args, 1), y = N(args, 2);
  const bool absolute = B(args, 3);
  const CPath* path = Path_Data(index);
  // The draw below dereferences the path without another test, so it relies on this call not
  // returning.
  if (!path) VM_ThrowError("Trying to drawn non-existing path.");
  path->Draw(x, y, absolute);
}
KV_BUILTIN(F_DrawRectangle) {
  (void)result;
  GR_Draw_Rectangle(N(args, 0), N(args, 1), N(args, 2), N(args, 3), B(args, 4));
}
KV_BUILTIN(F_DrawRectangleColour) {
  (void)result;
  GR_Draw_RectangleColour(N(args, 0), N(args, 1), N(args, 2), N(args, 3), C(args, 4), C(args, 5),
                          C(args, 6), C(args, 7), B(args, 8));
}
KV_BUILTIN(F_DrawRoundRect) {
  (void)result;
  // The two 10.0f values stand where draw_roundrect_ext passes its arguments 4 and 5. With them
  // fixed, the flag moves up to argument 4.
  GR_Draw_RoundRect(N(args, 0), N(args, 1), N(args, 2), N(args, 3), 10.0f, 10.0f, B(args, 4));
}
KV_BUILTIN(F_DrawRoundRectExt) {
  (void)result;
  // The flag is compared as a number here: 0.2 counts as true, while 0 and -1 count as false.
  GR_Draw_RoundRect(N(args, 0), N(args, 1), N(args, 2), N(args, 3), N(args, 4), N(args, 5),
                    N(args, 6) > 0.0f);
}
KV_BUILTIN(F_DrawRoundRectColour) {
  (void)result;
  // The same fixed pair of 10s as in draw_roundrect, which puts the colours at arguments 4 and 5
  // instead of 6 and 7 as in the ext form.
  GR_Draw_RoundRectColour(N(args, 0), N(args, 1), N(args, 2), N(args, 3), 10.0f, 10.0f, C(args, 4),
                          C(args, 5), B(args, 6));
}
KV_BUILTIN(F_DrawRoundRectColourExt) {
  (void)result;
  GR_Draw_RoundRectColour(N(args, 0), N(args, 1), N(args, 2), N(args, 3), N(args, 4), N(args, 5),
                          C(args, 6), C(args, 7), B(args, 8));
}
KV_BUILTIN(F_DrawTriangle) {
  (void)result;
  // As in draw_roundrect_ext, the flag is true for a number above zero; the coloured triangle uses
  // the truth conversion instead.
  GR_Draw_Triangle(N(args, 0), N(args, 1), N(args, 2), N(args, 3), N(args, 4), N(args, 5),
                   N(args, 6) > 0.0f);
}
KV_BUILTIN(F_DrawTriangleColour) {
  (void)result;
  GR_Draw_TriangleColour(N(args, 0), N(args, 1), N(args, 2), N(args, 3), N(args, 4), N(args, 5),
                         C(args, 6), C(args, 7), C(args, 8), B(args, 9));
}
KV_BUILTIN(F_DrawCircle) {
  (void)result;
  GR_Draw_Circle(N(args, 0), N(args, 1), N(args, 2), B(args, 3));
}
KV_BUILTIN(F_DrawCircleColour) {
  (void)result;
  GR_Draw_CircleColour(N(args, 0), N(args, 1), N(args, 2), C(args, 3), C(args, 4), B(args, 5));
}
KV_BUILTIN(F_DrawEllipse) {
  (void)result;
  GR_Draw_Ellipse(N(args, 0), N(args, 1), N(args, 2), N(args, 3), B(args, 4));
}
KV_BUILTIN(F_DrawEllipseColour) {
  (void)result;
  GR_Draw_EllipseColour(N(args, 0), N(args, 1), N(args, 2), N(args, 3), C(args, 4), C(args, 5),
                        B(args, 6));
}
KV_BUILTIN(F_DrawButton) {
  (void)result;
  GR_Draw_Button(N(args, 0), N(args, 1), N(args, 2), N(args, 3), B(args, 4));
}
KV_BUILTIN(F_DrawHealthbar) {
  (void)result;
  // Both end colours are needed twice, for the merge and for the call, so they are converted once
  // up front.
  const uint32_t minColour = C(args, 6), maxColour = C(args, 7);
  // The script supplies two colours but the renderer takes three. The middle one is merged from
  // the two ends with a weight of 0.5.
  const uint32_t mid = GR_Colour_Merge(minColour, maxColour, 0.5);
  GR_Draw_Healthbar(N(args, 0), N(args, 1), N(args, 2), N(args, 3), N(args, 4), C(args, 5),
                    minColour, mid, maxColour, VXGetInt32(args, 8), B(args, 9), B(args, 10));
}
KV_BUILTIN(F_DrawPrimitiveBegin) {
  (void)result;
  // -1 goes where the textured form passes its texture. Nothing is kept here between the begin,
  // vertex and end built-ins; the primitive being built belongs to the renderer.
  GR_Draw_PrimitiveBegin(VXGetInt32(args, 0), -1);
}
KV_BUILTIN(F_DrawPrimitiveBeginTexture) {
  (void)result;
  const int kind = VXGetInt32(args, 0);
  // A texture may arrive as a pointer or as an integer, so it must not be read with the 32-bit
  // conversion used for the kind, which could cut a pointer short.
  GR_Draw_PrimitiveBegin(kind, VXGetPtrOrInt(args, 1));
}
KV_BUILTIN(F_DrawVertex) {
  (void)result;
  GR_Draw_Vertex(N(args, 0), N(args, 1));
}
KV_BUILTIN(F_DrawVertexColour) {
  (void)result;
  // Colour and the number after it stay separate arguments; they are not packed into one 32-bit
  // value here.
  GR_Draw_VertexColour(N(args, 0), N(args, 1), C(args, 2), N(args, 3));
}
KV_BUILTIN(F_DrawVertexTexture) {
  (void)result;
  GR_Draw_VertexTexture(N(args, 0), N(args, 1), N(args, 2), N(args, 3));
}
KV_BUILTIN(F_DrawVertexTextureColour) {
  (void)result;
  // Arguments 2 and 3 are the same pair that draw_vertex_texture takes, followed by the colour and
  // number of draw_vertex_colour.
  GR_Draw_VertexTextureColour(N(args, 0), N(args, 1), N(args, 2), N(args, 3), C(args, 4),
                              N(args, 5));
}
KV_BUILTIN(F_DrawPrimitiveEnd) {
  (void)result;
  (void)args;
  GR_Draw_PrimitiveEnd();
}
KV_BUILTIN(F_DrawGetPixelExt) {
  // A double holds each 32-bit integer exactly, so the alpha in the top byte survives: 0xFF0000FF
  // is returned as 4278190335. A read that fails gives 0, which a script cannot tell from a pixel
  // whose four bytes are zero.
  result = double(Graphics_ReadPixel(N(args, 0), N(args, 1)));
}
KV_BUILTIN(F_DrawGetPixel) {
  // The mask drops the alpha, so 0xFF0000FF is returned as 255. Black and a failed read both give
  // 0.
  result = double(Graphics_ReadPixel(N(args, 0), N(args, 1)) & 0xFFFFFFu);
}

}  // namespace

// Until the surfaces module reads pixels back, nothing can be read.
uint32_t Graphics_ReadPixelNone(float, float) {
  return 0;
}
// Null is a constant initialiser, so it is in place before any dynamic initialisation runs and
// cannot overwrite a reader installed later.
uint32_t (*g_GraphicsReadPixel)(float x, float y) = nullptr;

uint32_t Graphics_ReadPixel(float x, float y) {
  // The hook is tested on each call, so a reader installed after the built-ins were registered is
  // used from the next read on.
  return g_GraphicsReadPixel ? g_GraphicsReadPixel(x, y) : Graphics_ReadPixelNone(x, y);
}

// The last number is the argument count, one more than the highest index its handler reads:
// draw_healthbar reads up to index 10 and is registered with 11. The handlers do not check the
// count themselves, so an argument added to one must be matched here.
void Graphics_RegisterShapes() {
  Function_Add("draw_clear", F_DrawClear, 1);
  Function_Add("draw_clear_alpha", F_DrawClearAlpha, 2);
  Function_Add("draw_point", F_DrawPoint, 2);
  // Both spellings of a colour function share one handler; a change to the count of one belongs in
  // the other as well.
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
