// Untextured shapes drawn through the vertex batch, and clearing.
#include "gfx/primitives.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gfx/d3d_globals.h"
#include "gfx/draw_state.h"
#include "gfx/matrices.h"
#include "gfx/quad_drawing.h"
#include "gfx/texture_handles.h"
#include "gfx/texture_records.h"
#include "gfx/vertex_batch.h"
#include "vm/runtime_error.h"

// Turns simple shapes into vertices written straight into memory handed out by the vertex batch,
// so drawing here queues work, and clearing flushes that queue first. Shapes take the shared draw
// colour, or their own colours joined with the shared draw alpha, and put the current depth in z.
// Round shapes read cosine and sine tables with one entry per step of a turn; a new precision
// changes later shapes only. The primitive builder keeps one shared store: Begin resets it, the
// vertex calls fill it and End copies it to the batch, so only one primitive can be under
// construction at a time.
uint32_t g_DefaultDrawColour = 0xFF000000u;

namespace {

// Added to shape positions; never changed.
constexpr float kOffsetX = 1.0f, kOffsetY = 1.0f;

// Steps in a full turn. GR_Draw_SetCirclePrecision keeps it a multiple of 4 from 4 to 64; rounded
// rectangles rely on that to split the turn into whole quarters.
int g_Precision = 24;
// Both ends of the turn are stored, so the highest precision, 64, fills indices 0 to 64.
float g_Cos[65], g_Sin[65];

// Expects n from 1 to 64, as it divides by n and writes n + 1 entries. Entry n repeats entry 0
// apart from rounding, which lets loops read i + 1 or close an outline without wrapping. With n =
// 24, entry 6 is a quarter turn, about (0, 1).
void FillCircleTables(int n) {
  g_Precision = n;
  for (int i = 0; i <= n; ++i) {
    const float angle = float(2 * i) * 3.1415927f / float(n);
    g_Cos[i] = float(std::cos(double(angle)));
    g_Sin[i] = float(std::sin(double(angle)));
  }
}

// Runs during static initialisation. Until the tables are filled they hold zeros, and an ellipse
// would shrink to its centre point.
struct CircleTablesAtStart {
  CircleTablesAtStart() { FillCircleTables(24); }
} g_circleTablesAtStart;

// Shapes carry the white texture so that their vertex colours come through unchanged. It is looked
// up on each call and therefore follows a change of g_WhiteTextureId.
D3DTexture* White() {
  return GR_Texture_GetD3DTexture(g_WhiteTextureId);
}

// Used for colours given as arguments; the stored draw colour already carries its alpha byte.
uint32_t WithAlpha(uint32_t colour) {
  return GR_Colour_CombineAlpha(colour, g_DrawAlpha);
}

// The 16 is the vertex stride and must match BatchColourVertex, because callers write through the
// returned pointer directly; Alloc24 has the same tie to BatchTexturedVertex.
BatchColourVertex* Alloc16(int kind, int n) {
  return static_cast<BatchColourVertex*>(GR_VertexBuilder_Alloc(kind, White(), 16, n));
}
BatchTexturedVertex* Alloc24(int kind, int n) {
  return static_cast<BatchTexturedVertex*>(GR_VertexBuilder_Alloc(kind, White(), 24, n));
}

inline void Put(BatchColourVertex& v, float x, float y, uint32_t c) {
  v = {x, y, g_DrawDepth, c};
}
// The depth goes last in this layout but before the colour in the 16-byte one. Shapes leave the
// texture coordinates at 0.
inline void Put(BatchTexturedVertex& v, float x, float y, uint32_t c, float u = 0.0f,
                float t = 0.0f) {
  v = {u, t, c, x, y, g_DrawDepth};
}

// Right and bottom edges on a whole pixel boundary move into the pixel so that the last
// row and column are covered.
inline float Nudge(float v) {
  // For example 21.0 becomes 21.01, while 20.5 is returned as it is.
  return v == std::floor(v) ? v + 0.01f : v;
}

// The primitive builder's store.
struct PrimitiveVertexStore {
  BatchTexturedVertex vertices[kPrimitiveStoreVertices];
  int count = 0;
  int kind = 0;
  intptr_t texture = -1;
  int32_t textureId = -1;  // the texture drawn with (-1 none)
  // Set only while drawing with a texture-page entry; null means texture coordinates are stored
  // just as given.
  const TexturePageEntry* entry = nullptr;
  // Divisors for entry coordinates, hence 1 and not 0 when there is no page.
  float pageWidth = 1.0f, pageHeight = 1.0f;
};
PrimitiveVertexStore g_Store;

void StoreVertex(float x, float y, float u, float v, uint32_t colour) {
  // Vertices past the store's 1001 are dropped without an error, and the count stays at the limit.
  if (g_Store.count >= kPrimitiveStoreVertices) return;
  if (const TexturePageEntry* e = g_Store.entry) {
    // Maps 0..1 across the entry's cropped area to 0..1 across its page. With x = 64, cropWidth =
    // 32 and a page 256 wide, u = 0.5 gives (16 + 64) / 256 = 0.3125.
    u = (u * float(e->cropWidth) + float(e->x)) / g_Store.pageWidth;
    v = (v * float(e->cropHeight) + float(e->y)) / g_Store.pageHeight;
  }
  // Unlike the shapes, builder vertices keep the caller's position without the offset.
  Put(g_Store.vertices[g_Store.count++], x, y, colour, u, v);
}

}  // namespace

// ---- Colour and alpha ----------------------------------------------------------------

void GR_Draw_SetColour(uint32_t colour) {
  // The top byte of the argument is ignored: alpha changes only through GR_Draw_SetAlpha, which in
  // turn leaves the 24 colour bits alone.
  g_DrawColour = (colour & 0xFFFFFFu) | (g_DrawAlpha << 24);
}

void GR_Draw_SetAlpha(float alpha) {
  g_DrawAlpha = GR_Colour_AlphaToByte(alpha);
  g_DrawColour = (g_DrawColour & 0xFFFFFFu) | (g_DrawAlpha << 24);
}

uint32_t GR_Draw_GetColour() {
  return g_DrawColour;
}

// Alpha is held as a byte, so this answers a multiple of 1/255 and not necessarily the exact value
// that was set.
float GR_Draw_GetAlpha() {
  return float(g_DrawAlpha) / 255.0f;
}

uint32_t GR_Colour_MakeARGB(uint32_t colour, float alpha) {
  const float a = alpha * 255.0f;
  uint32_t byte = 0;
  // Limiting happens before the conversion, since turning an out-of-range float into an integer is
  // undefined. 0.5 gives 127.5 and so 127; a NaN fails both tests and gives 0.
  if (a > 255.0f)
    byte = 255;
  else if (a > 0.0f)
    byte = uint32_t(a);
  return (colour & 0xFFFFFFu) | (byte << 24);
}

uint32_t GR_Colour_MakeRGBBytes(uint8_t red, uint8_t green, uint8_t blue) {
  // Red lands in the low byte: (0x11, 0x22, 0x33) becomes 0x332211.
  return uint32_t(red) | uint32_t(green) << 8 | uint32_t(blue) << 16;
}

// ---- Clearing --------------------------------------------------------------------------

void GR_Draw_Clear(uint32_t colourWord) {
  // Shapes still waiting in the batch were drawn before the clear, so they must reach the device
  // first; otherwise they would appear on top of the cleared surface.
  GR_VertexBuilder_Flush();
  GR_D3D_Clear(colourWord, 1.0f, 0, 7);
}

void GR_Draw_ClearAlpha(uint32_t colour, float alpha) {
  GR_Draw_Clear((GR_Colour_AlphaToByte(alpha) << 24) | (colour & 0xFFFFFFu));
}

// ---- Points and lines --------------------------------------------------------------------

void GR_Draw_Point(float x, float y) {
  Put(*Alloc16(kPrimPointList, 1), x + kOffsetX, y + kOffsetY, g_DrawColour);
}

void GR_Draw_PointColour(float x, float y, uint32_t colour) {
  Put(*Alloc16(kPrimPointList, 1), x + kOffsetX, y + kOffsetY, WithAlpha(colour));
}

void GR_Draw_Line(float x1, float y1, float x2, float y2) {
  BatchColourVertex* v = Alloc16(kPrimLineList, 2);
  Put(v[0], x1 + kOffsetX, y1 + kOffsetY, g_DrawColour);
  Put(v[1], x2 + kOffsetX, y2 + kOffsetY, g_DrawColour);
}

void GR_Draw_LineColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2) {
  BatchColourVertex* v = Alloc16(kPrimLineList, 2);
  Put(v[0], x1 + kOffsetX, y1 + kOffsetY, WithAlpha(c1));
  Put(v[1], x2 + kOffsetX, y2 + kOffsetY, WithAlpha(c2));
}

namespace {
// Builds a quad by moving both ends sideways by half the width, at right angles to the line. From
// (0, 0) to (10, 0) with width 4, px is 0 and py is 2, so after the offset the corners are (1, 3),
// (11, 3), (11, -1) and (1, -1).
void WideLine(float x1, float y1, float x2, float y2, float width, uint32_t c1, uint32_t c2) {
  const float X1 = x1 + kOffsetX, Y1 = y1 + kOffsetY, X2 = x2 + kOffsetX, Y2 = y2 + kOffsetY;
  const float length = std::sqrt((Y2 - Y1) * (Y2 - Y1) + (X2 - X1) * (X2 - X1));
  // Prevents a division by zero below. The length is taken after the offset because adding 1 can
  // round two nearly equal points together.
  if (length == 0.0f) return;
  const float px = (Y2 - Y1) * (width * 0.5f) / length;
  const float py = (X2 - X1) * (width * 0.5f) / length;
  BatchColourVertex* v = Alloc16(kPrimTriangleFan, 4);
  Put(v[0], X1 - px, Y1 + py, c1);
  Put(v[1], X2 - px, Y2 + py, c2);
  Put(v[2], X2 + px, Y2 - py, c2);
  Put(v[3], X1 + px, Y1 - py, c1);
}
}  // namespace

void GR_Draw_LineWidth(float x1, float y1, float x2, float y2, float width) {
  const float length = std::sqrt((y2 - y1) * (y2 - y1) + (x2 - x1) * (x2 - x1));
  if (length == 0.0f) return;
  WideLine(x1, y1, x2, y2, width, g_DrawColour, g_DrawColour);
}

void GR_Draw_LineWidthColour(float x1, float y1, float x2, float y2, float width, uint32_t c1,
                             uint32_t c2) {
  WideLine(x1, y1, x2, y2, width, WithAlpha(c1), WithAlpha(c2));
}

void GR_Draw_LineStrip16(const void* vertices, int count) {
  if (!vertices || count <= 0) return;
  // The caller's vertices are copied byte for byte, so they must already have the
  // BatchColourVertex layout with final positions, depth and alpha; no offset is added here.
  std::memcpy(Alloc16(kPrimLineStrip, count), vertices, size_t(count) * sizeof(BatchColourVertex));
}

// ---- Rectangles --------------------------------------------------------------------------

void GR_Draw_RectangleColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2,
                             uint32_t c3, uint32_t c4, bool outline) {
  // Only the second corner is shifted, which takes in the last row and column: (10, 10) to (20,
  // 20) runs from 10 to 21, and Nudge makes that 21.01.
  x2 += kOffsetX;
  y2 += kOffsetY;
  const float left = std::min(x1, x2), right = Nudge(std::max(x1, x2));
  const float top = std::min(y1, y2), bottom = Nudge(std::max(y1, y2));
  c1 = WithAlpha(c1);
  c2 = WithAlpha(c2);
  c3 = WithAlpha(c3);
  c4 = WithAlpha(c4);
  // Five points serve both forms: as a strip the repeated first corner closes the outline, as a
  // fan it only adds a triangle without area.
  BatchTexturedVertex* v = Alloc24(outline ? kPrimLineStrip : kPrimTriangleFan, 5);
  Put(v[0], left, top, c1);
  Put(v[1], right, top, c2);
  Put(v[2], right, bottom, c3);
  Put(v[3], left, bottom, c4);
  Put(v[4], left, top, c1);
  if (!outline) return;
  // A strip leaves its last pixel unlit; the corner points light every corner.
  BatchTexturedVertex* p = Alloc24(kPrimPointList, 4);
  Put(p[0], left, top, c1);
  Put(p[1], right, top, c2);
  Put(p[2], right, bottom, c3);
  Put(p[3], left, bottom, c4);
}

void GR_Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline) {
  const uint32_t c = g_DrawColour;
  GR_Draw_RectangleColour(x1, y1, x2, y2, c, c, c, c, outline);
}

void GR_Draw_BuildRoundRect(float x1, float y1, float x2, float y2, float radiusX, float radiusY,
                            uint32_t centre, uint32_t edge, bool outline) {
  x1 += kOffsetX;
  x2 += kOffsetX;
  y1 += kOffsetY;
  y2 += kOffsetY;
  const float w = std::fabs(x2 - x1), h = std::fabs(y2 - y1);
  // The radii act as full widths of the corner ellipses, being halved below. Limiting them to the
  // rectangle's size keeps hx and hy from going negative.
  const float rx = std::min(w, radiusX), ry = std::min(h, radiusY);
  const float cx = (x1 + x2) * 0.5f, cy = (y1 + y2) * 0.5f;
  const float hx = w * 0.5f - rx * 0.5f, hy = h * 0.5f - ry * 0.5f;
  const int n = g_Precision;
  // One centre, four arcs of n / 4 + 1 points and one closing point make n + 6; for n = 24 that is
  // 1 + 28 + 1 = 30.
  BatchTexturedVertex* v = Alloc24(outline ? kPrimLineStrip : kPrimTriangleFan, n + 6);
  int k = 0;
  Put(v[k++], cx, cy, centre);
  // Arc centres in the order of the table's quarters, starting with positive cosine and sine.
  // Neighbouring arcs share a table index but not a centre, and the jump between them draws the
  // straight side.
  const float ox[4] = {cx + hx, cx - hx, cx - hx, cx + hx};
  const float oy[4] = {cy + hy, cy + hy, cy - hy, cy - hy};
  for (int q = 0; q < 4; ++q)
    for (int i = q * n / 4; i <= (q + 1) * n / 4; ++i)
      Put(v[k++], g_Cos[i] * rx * 0.5f + ox[q], g_Sin[i] * ry * 0.5f + oy[q], edge);
  v[k++] = v[1];
  // An outline must not start at the centre, or the strip would draw a spoke to the edge. Copying
  // the first edge point makes that segment zero long.
  if (outline) v[0] = v[1];
}

namespace {
void RoundRect(float x1, float y1, float x2, float y2, float rx, float ry, uint32_t centre,
               uint32_t edge, bool outline) {
  // Sorting and nudging happen here, before the builder adds its offset; direct callers of
  // GR_Draw_BuildRoundRect get neither step.
  const float left = std::min(x1, x2), right = Nudge(std::max(x1, x2));
  const float top = std::min(y1, y2), bottom = Nudge(std::max(y1, y2));
  GR_Draw_BuildRoundRect(left, top, right, bottom, rx, ry, centre, edge, outline);
}
}  // namespace

void GR_Draw_RoundRect(float x1, float y1, float x2, float y2, float rx, float ry, bool outline) {
  RoundRect(x1, y1, x2, y2, rx, ry, g_DrawColour, g_DrawColour, outline);
}

void GR_Draw_RoundRectColour(float x1, float y1, float x2, float y2, float rx, float ry,
                             uint32_t centre, uint32_t edge, bool outline) {
  RoundRect(x1, y1, x2, y2, rx, ry, WithAlpha(centre), WithAlpha(edge), outline);
}

// ---- Ellipses and circles ------------------------------------------------------------------

void GR_Draw_BuildEllipse(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge,
                          bool outline) {
  x1 += kOffsetX;
  x2 += kOffsetX;
  y1 += kOffsetY;
  y2 += kOffsetY;
  const float cx = (x1 + x2) * 0.5f, cy = (y1 + y2) * 0.5f;
  const float rx = std::fabs(x1 - x2) * 0.5f, ry = std::fabs(y1 - y2) * 0.5f;
  const int n = g_Precision;
  if (outline) {
    // The last table entry returns to the start, so n + 1 points close the ring.
    BatchColourVertex* v = Alloc16(kPrimLineStrip, n + 1);
    for (int i = 0; i <= n; ++i) Put(v[i], g_Cos[i] * rx + cx, g_Sin[i] * ry + cy, edge);
    return;
  }
  // Separate triangles cost 3 * n vertices, 72 at precision 24, but the batch never appends to a
  // fan, while a list leaves it free to join shapes.
  BatchColourVertex* v = Alloc16(kPrimTriangleList, 3 * n);
  for (int i = 0; i < n; ++i) {
    Put(v[3 * i], cx, cy, centre);
    Put(v[3 * i + 1], g_Cos[i] * rx + cx, g_Sin[i] * ry + cy, edge);
    Put(v[3 * i + 2], g_Cos[i + 1] * rx + cx, g_Sin[i + 1] * ry + cy, edge);
  }
}

void GR_Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline) {
  GR_Draw_BuildEllipse(x1, y1, x2, y2, g_DrawColour, g_DrawColour, outline);
}

void GR_Draw_EllipseColour(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge,
                           bool outline) {
  GR_Draw_BuildEllipse(x1, y1, x2, y2, WithAlpha(centre), WithAlpha(edge), outline);
}

void GR_Draw_Circle(float x, float y, float r, bool outline) {
  GR_Draw_Ellipse(x - r, y - r, x + r, y + r, outline);
}

void GR_Draw_CircleColour(float x, float y, float r, uint32_t centre, uint32_t edge, bool outline) {
  GR_Draw_EllipseColour(x - r, y - r, x + r, y + r, centre, edge, outline);
}

// ---- Triangles, arrows, buttons, health bars -------------------------------------------------

namespace {
void Triangle(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1, uint32_t c2,
              uint32_t c3, bool outline) {
  BatchTexturedVertex* v = Alloc24(outline ? kPrimLineStrip : kPrimTriangleList, outline ? 4 : 3);
  Put(v[0], x1 + kOffsetX, y1 + kOffsetY, c1);
  Put(v[1], x2 + kOffsetX, y2 + kOffsetY, c2);
  Put(v[2], x3 + kOffsetX, y3 + kOffsetY, c3);
  if (outline) v[3] = v[0];
}
}  // namespace

void GR_Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline) {
  const uint32_t c = g_DrawColour;
  Triangle(x1, y1, x2, y2, x3, y3, c, c, c, outline);
}

void GR_Draw_TriangleColour(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1,
                            uint32_t c2, uint32_t c3, bool outline) {
  Triangle(x1, y1, x2, y2, x3, y3, WithAlpha(c1), WithAlpha(c2), WithAlpha(c3), outline);
}

void GR_Draw_Arrow(float x1, float y1, float x2, float y2, float size) {
  const float dx = x2 - x1, dy = y2 - y1;
  const float length = std::sqrt(dy * dy + dx * dx);
  if (length == 0.0f) return;
  // Limits the head to the length of the line, so a short arrow is all head.
  const float s = std::min(length, size);
  const float ax = dx * s / length, ay = dy * s / length;
  GR_Draw_Line(x1, y1, x2, y2);
  BatchTexturedVertex* v = Alloc24(kPrimTriangleList, 3);
  const uint32_t c = g_DrawColour;
  // The base lies s back from the tip and reaches a third of s to each side. From (0, 0) to (30,
  // 0) with size 9 the head is (22, 4), (31, 1), (22, -2).
  Put(v[0], x2 - ax - ay / 3.0f + kOffsetX, y2 - ay + ax / 3.0f + kOffsetY, c);
  Put(v[1], x2 + kOffsetX, y2 + kOffsetY, c);
  Put(v[2], x2 - ax + ay / 3.0f + kOffsetX, y2 - ay - ax / 3.0f + kOffsetY, c);
}

void GR_Draw_Button(float x1, float y1, float x2, float y2, bool up) {
  // A raised button is lit at the top left and dark at the bottom right; swapping the two shades
  // makes it look pressed.
  const uint32_t light = up ? 0xFFFFFFu : 0x808080u;
  const uint32_t dark = up ? 0x808080u : 0xFFFFFFu;
  GR_Draw_TriangleColour(x1, y1, x2, y1, x1, y2, light, light, light, false);
  GR_Draw_TriangleColour(x1, y2, x2, y1, x2, y2, dark, dark, dark, false);
  const uint32_t c = g_DrawColour;
  // The face covers the triangles except for a rim about 2 units wide, so it has to be drawn last.
  GR_Draw_RectangleColour(x1 + 2, y1 + 2, x2 - 2, y2 - 2, c, c, c, c, false);
}

void GR_Draw_Healthbar(float x1, float y1, float x2, float y2, float amount, uint32_t back,
                       uint32_t minColour, uint32_t midColour, uint32_t maxColour, int direction,
                       bool showBack, bool showBorder) {
  if (showBack) {
    GR_Draw_RectangleColour(x1, y1, x2, y2, back, back, back, back, false);
    if (showBorder) GR_Draw_RectangleColour(x1, y1, x2, y2, 0, 0, 0, 0, true);
  }
  amount = std::clamp(amount, 0.0f, 100.0f);
  // An empty bar still shows its background, drawn above. The clamp lets a NaN through, so it is
  // caught here.
  if (amount == 0.0f || std::isnan(amount)) return;
  const float t = amount / 100.0f;
  float bx1 = x1, by1 = y1, bx2 = x2, by2 = y2;
  // The direction picks the edge the bar grows from: 1 right, 2 top, 3 bottom, anything else left.
  // At 25 over x from 0 to 100, the default covers 0..25 and direction 1 covers 75..100.
  switch (direction) {
    case 1:
      bx1 = x2 - (x2 - x1) * t;
      break;
    case 2:
      by2 = y1 + (y2 - y1) * t;
      break;
    case 3:
      by1 = y2 - (y2 - y1) * t;
      break;
    default:
      bx2 = x1 + (x2 - x1) * t;
      break;
  }
  // The colour runs through two halves: 25 is midway between minimum and middle, 75 midway between
  // middle and maximum, and exactly 50 takes the lower half with a factor of 1.
  const uint32_t c = amount > 50.0f ? GR_Colour_Lerp(midColour, maxColour, (amount - 50.0f) / 50.0f)
                                    : GR_Colour_Lerp(minColour, midColour, amount / 50.0f);
  GR_Draw_RectangleColour(bx1, by1, bx2, by2, c, c, c, c, false);
  if (showBorder) GR_Draw_RectangleColour(bx1, by1, bx2, by2, 0, 0, 0, 0, true);
}

// ---- Circle precision ----------------------------------------------------------------

void GR_Draw_SetCirclePrecision(int n) {
  n = std::clamp(n, 4, 64);
  // Both tables are refilled on each call: 30 becomes 28, 3 becomes 4 and 100 becomes 64.
  FillCircleTables(n - n % 4);
}

int GR_Draw_GetCirclePrecision() {
  return g_Precision;
}

void GR_Draw_InitCircleTables(int n) {
  GR_Draw_SetCirclePrecision(n);
}

// The pointer is to the live table, whose contents change with the next precision change; only
// entries 0 to the current precision are meaningful.
const float* GR_Draw_CosTable() {
  return g_Cos;
}
const float* GR_Draw_SinTable() {
  return g_Sin;
}

// ---- Primitive builder -----------------------------------------------------------------

void GR_Draw_PrimitiveBegin(int kind, intptr_t texture) {
  g_Store.count = 0;
  g_Store.kind = kind;
  g_Store.texture = texture;
  g_Store.textureId = -1;
  g_Store.entry = nullptr;
  g_Store.pageWidth = g_Store.pageHeight = 1.0f;
  if (texture == -1) return;
  // Texture ids are tried before addresses, so a number that is an existing id is never taken for
  // a pointer.
  if (texture >= 0 && texture <= INT32_MAX && GR_Texture_Exists(int32_t(texture))) {
    g_Store.textureId = int32_t(texture);
    return;
  }
  const void* address = reinterpret_cast<const void*>(texture);
  // The address is checked against the known entries before it is read, because the value comes
  // from the caller as a plain integer.
  if (texture > 16384 && TextureHandles_IsEntry(address)) {
    const auto* e = static_cast<const TexturePageEntry*>(address);
    g_Store.entry = e;
    g_Store.textureId = e->texturePage;
    if (const TextureRecord* page = GR_Texture_Get(e->texturePage)) {
      g_Store.pageWidth = float(page->width);
      g_Store.pageHeight = float(page->height);
    }
    // A page without a size would divide by zero: its coordinates pass unmapped.
    if (!(g_Store.pageWidth > 0.0f) || !(g_Store.pageHeight > 0.0f)) g_Store.entry = nullptr;
    return;
  }
  VM_ThrowError("Illegal texture supplied.");
}

void GR_Draw_Vertex(float x, float y) {
  StoreVertex(x, y, 0.0f, 0.0f, g_DrawColour);
}

void GR_Draw_VertexColour(float x, float y, uint32_t colour, float alpha) {
  // The alpha argument replaces the shared draw alpha for this vertex.
  StoreVertex(x, y, 0.0f, 0.0f, GR_Colour_CombineAlpha(colour, GR_Colour_AlphaToByte(alpha)));
}

void GR_Draw_VertexTexture(float x, float y, float u, float v) {
  StoreVertex(x, y, u, v, g_DrawColour);
}

void GR_Draw_VertexTextureColour(float x, float y, float u, float v, uint32_t colour, float alpha) {
  StoreVertex(x, y, u, v, GR_Colour_CombineAlpha(colour, GR_Colour_AlphaToByte(alpha)));
}

void GR_Draw_PrimitiveEnd() {
  const int n = g_Store.count;
  int primitives = 0;
  switch (g_Store.kind) {
    case kPrimPointList:
      primitives = n;
      break;
    case kPrimLineList:
      primitives = n / 2;
      break;
    case kPrimLineStrip:
      primitives = n - 1;
      break;
    case kPrimTriangleList:
      primitives = n / 3;
      break;
    case kPrimTriangleStrip:
    case kPrimTriangleFan:
      primitives = n - 2;
      break;
    default:
      return;
  }
  // Too few vertices for one primitive, such as two in a triangle strip, draw nothing.
  if (primitives < 1) return;
  // The id is resolved only now, so the batch gets the device texture current at the end of the
  // primitive and not the one at Begin.
  D3DTexture* texture =
      g_Store.textureId >= 0 ? GR_Texture_GetD3DTexture(g_Store.textureId) : nullptr;
  void* dst = GR_VertexBuilder_Alloc(g_Store.kind, texture, 24, n);
  // The store keeps its vertices after this, so the count can still be read; the next Begin
  // empties it.
  std::memcpy(dst, g_Store.vertices, size_t(n) * sizeof(BatchTexturedVertex));
}

int GR_Draw_PrimitiveCount() {
  return g_Store.count;
}
