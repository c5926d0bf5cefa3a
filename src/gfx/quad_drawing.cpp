// Textured quads into the vertex batch.
#include "gfx/quad_drawing.h"

#include <cmath>

#include "core/runtime_flags.h"
#include "core/value_convert.h"
#include "gfx/draw_state.h"
#include "gfx/render_state.h"
#include "gfx/texture_records.h"
#include "gfx/vertex_batch.h"

// Draws textures and texture-page entries as rectangles of six vertices, or of four for a tiled
// whole texture. Each drawing function finds the texture record, works out four screen corners and
// the matching texture coordinates, and writes both with colour and depth into the vertex batch. A
// missing texture or page gives false, while an image with nothing visible left counts as success.
// Entry drawing takes its colours mainly from GR_Colour_QuadCorners, which can hide a corner
// number in the two colour bits 0 and 16 when this flag is set.
bool g_ShaderCornerIds = false;
// The callbacks may be unset, so users test the pointer before calling it.
QuadDrawingHooks g_QuadDrawingHooks;

namespace {

// Written straight into batch memory through a cast, so the order and size of the members are the
// vertex format itself.
struct Vertex {
  float u, v;
  uint32_t colour;
  float x, y, z;
};
static_assert(sizeof(Vertex) == 24, "the 24-byte textured layout");

struct Point {
  float x, y;
};

// alpha x 255 truncated toward zero, then clamped.
uint32_t AlphaTruncated(float alpha) {
  const float a = alpha * 255.0f;
  // Written as a negated test so that a NaN also ends as 0. An alpha of 0.5 gives 127 here but 128
  // from AlphaRounded, as 127.5 is a tie and goes to the even number.
  if (!(a > 0.0f)) return 0;
  if (a >= 255.0f) return 255;
  return uint32_t(int32_t(a));
}

// clamp(alpha x 255) rounded to the nearest, ties to even.
uint32_t AlphaRounded(float alpha) {
  float a = alpha * 255.0f;
  if (!(a > 0.0f)) a = 0.0f;
  if (a > 255.0f) a = 255.0f;
  return uint32_t(std::nearbyint(a));
}

// Alpha must already lie in 0..255; the colour's own top byte is discarded.
uint32_t Word(uint32_t colour, uint32_t alpha) {
  return (colour & 0xFFFFFFu) | alpha << 24;
}

inline Vertex V(Point p, float u, float v, uint32_t colour) {
  return {u, v, colour, p.x, p.y, g_DrawDepth};
}

// The quad TL, TR, BR, BR, BL, TL.
bool WriteQuad(D3DTexture* texture, const Point c[4], float s0, float t0, float s1, float t1,
               const uint32_t colours[4]) {
  // The corners in c and colours run clockwise from the top left, so index 3 is the bottom left.
  // The two triangles share the diagonal from top left to bottom right.
  auto* v = static_cast<Vertex*>(GR_VertexBuilder_AllocQuad(texture));
  if (!v) return false;
  v[0] = V(c[0], s0, t0, colours[0]);
  v[1] = V(c[1], s1, t0, colours[1]);
  v[2] = V(c[2], s1, t1, colours[2]);
  v[3] = v[2];
  v[4] = V(c[3], s0, t1, colours[3]);
  v[5] = v[0];
  return true;
}

// The corners of the rectangle (left, top) .. (right, bottom) about (x, y), turned by the
// angle when it reaches the threshold.
void Corners(float x, float y, float left, float top, float right, float bottom, float angle,
             float threshold, Point out[4]) {
  const Point offsets[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
  // Small angles skip the sine and cosine and keep the edges exactly upright.
  if (std::fabs(angle) < threshold) {
    for (int i = 0; i < 4; ++i) out[i] = {x + offsets[i].x, y + offsets[i].y};
    return;
  }
  // The angle is in radians and turns anticlockwise on a screen whose y grows downwards: a quarter
  // turn takes the offset (1, 0) to (0, -1).
  const float c = std::cos(angle), s = std::sin(angle);
  for (int i = 0; i < 4; ++i)
    out[i] = {x + offsets[i].x * c + offsets[i].y * s, y - offsets[i].x * s + offsets[i].y * c};
}

// A W x H rectangle whose top-left corner is at (x, y), turned about that corner.
void PartCorners(float x, float y, float w, float h, float angle, float threshold, Point out[4]) {
  if (std::fabs(angle) < threshold) {
    out[0] = {x, y};
    out[1] = {x + w, y};
    out[2] = {x + w, y + h};
    out[3] = {x, y + h};
    return;
  }
  // The same turn as in Corners, shortened because the pivot is the top-left corner with offset 0.
  const float c = std::cos(angle), s = std::sin(angle);
  out[0] = {x, y};
  out[1] = {x + w * c, y - w * s};
  out[2] = {x + w * c + h * s, y - w * s + h * c};
  out[3] = {x + h * s, y + h * c};
}

// Null covers both a missing entry and an entry whose page does not exist, so callers need one
// test.
TextureRecord* PageOf(const TexturePageEntry* entry) {
  return entry ? GR_Texture_Get(entry->texturePage) : nullptr;
}

struct EntryCoords {
  float s0, t0, s1, t1;
};
// Uses the size the image has on the page, width and height, while the drawn size comes from
// cropWidth and cropHeight; where they differ the image is stretched.
EntryCoords CoordsOf(const TexturePageEntry* e, const TextureRecord* page) {
  return {e->x * page->texelWidth, e->y * page->texelHeight, (e->x + e->width) * page->texelWidth,
          (e->y + e->height) * page->texelHeight};
}

// The part of an entry's uncropped image that lies within its cropped rectangle: the
// drawing position moved by what was cut off the left and top, the source offset within
// the cropped rectangle and the size left. False when nothing is left.
struct ClippedPart {
  float x, y, sx, sy, w, h;
};
bool ClipPart(const TexturePageEntry* e, float left, float top, float width, float height, float x,
              float y, float xscale, float yscale, float angle, ClippedPart* out) {
  // Starts with the source offset measured from the cropped rectangle. It is negative when the
  // part begins in the cut-off margin, which the two blocks below correct.
  ClippedPart p{x, y, left - e->xOffset, top - e->yOffset, width, height};
  const float c = std::cos(angle), s = std::sin(angle);
  if (e->xOffset > left) {
    const float d = e->xOffset - left;
    p.sx = 0;
    // The margin holds no pixels, so the part loses d columns and the drawing position moves by d
    // scaled, along the turned x axis. With xOffset 4, left 0, width 10, scale 2 and no angle, 6
    // columns remain and x moves by 8.
    p.w = width - d;
    p.x += d * xscale * c;
    p.y -= d * xscale * s;
  }
  if (e->yOffset > top) {
    const float d = e->yOffset - top;
    p.sy = 0;
    p.h = height - d;
    // The turned y axis points along (s, c), so a cut at the top shifts both coordinates.
    p.x += d * yscale * s;
    p.y += d * yscale * c;
  }
  // Cuts what reaches past the right or bottom edge; this follows the margin step because it
  // depends on the corrected offset and size.
  if (p.sx + p.w > e->cropWidth) p.w = e->cropWidth - p.sx;
  if (p.sy + p.h > e->cropHeight) p.h = e->cropHeight - p.sy;
  *out = p;
  return p.w > 0 && p.h > 0;
}

uint32_t g_WhiteCorners[4];
uint32_t g_WhiteCornerIds[4];
uint32_t g_Corners[4];
// Lies outside the alpha range 0..1, so the first white request fills the cached corners.
float g_WhiteAlpha = -1.0f;

}  // namespace

// The result points to shared arrays and must be used or copied before the next call, which may
// overwrite it.
const uint32_t* GR_Colour_QuadCorners(uint32_t colour, float alpha) {
  if ((colour & 0xFFFFFFu) == 0xFFFFFFu) {
    // White is the one colour kept between calls. The plain and numbered sets are filled together,
    // so the flag can change without making the cache stale.
    if (std::fabs(alpha - g_WhiteAlpha) > 0.0001f) {
      g_WhiteAlpha = alpha;
      const uint32_t c = Word(0xFFFFFF, AlphaTruncated(alpha));
      for (uint32_t& w : g_WhiteCorners) w = c;
      // Frees the lowest bit of the low and third colour bytes for the corner number, changing
      // each by at most 1 of 255. Opaque white gives 0xFFFEFFFE for corner 0 and 0xFFFFFFFF for
      // corner 3.
      const uint32_t base = c & ~0x10001u;
      g_WhiteCornerIds[0] = base;
      g_WhiteCornerIds[1] = base | 1;
      g_WhiteCornerIds[2] = base | 0x10000;
      g_WhiteCornerIds[3] = base | 0x10001;
    }
    return g_ShaderCornerIds ? g_WhiteCornerIds : g_WhiteCorners;
  }
  const uint32_t a = AlphaTruncated(alpha);
  if (!g_ShaderCornerIds) {
    for (uint32_t& w : g_Corners) w = Word(colour, a);
    return g_Corners;
  }
  const uint32_t base = (colour & 0xFEFFFEu) | a << 24;
  g_Corners[0] = base;
  g_Corners[1] = base | 1;
  g_Corners[2] = base | 0x10000;
  g_Corners[3] = base | 0x10001;
  return g_Corners;
}

bool GR_Texture_DrawQuad(D3DTexture* texture, float x1, float y1, float x2, float y2, float x3,
                         float y3, float x4, float y4, float s0, float t0, float s1, float t1,
                         uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4) {
  // The caller gives finished corners clockwise from the top left, with final colour words; no
  // corner numbers are added.
  const Point corners[4] = {{x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}};
  const uint32_t colours[4] = {c1, c2, c3, c4};
  WriteQuad(texture, corners, s0, t0, s1, t1, colours);
  return true;
}

bool GR_Texture_Draw(int32_t id, float xorig, float yorig, float x, float y, float xscale,
                     float yscale, float angle, uint32_t colour, float alpha) {
  TextureRecord* r = GR_Texture_Get(id);
  if (!r) return false;
  if (r->width == 0 || r->height == 0) {
    r->width = r->height = 8;
    r->texelWidth = r->texelHeight = 0.125f;
  }
  // The origin is the point placed at (x, y) and turned about. With width 64, origin 32 and scale
  // 2 the quad runs from -64 to 64; a negative scale swaps the edges and mirrors the image.
  const float left = -xorig * xscale, right = r->width * xscale + left;
  const float top = -yorig * yscale, bottom = r->height * yscale + top;
  Point c[4];
  Corners(x, y, left, top, right, bottom, angle, 0.001f, c);
  const uint32_t w = Word(colour, AlphaTruncated(alpha));
  const uint32_t colours[4] = {w, w, w, w};
  WriteQuad(r->texture, c, 0, 0, r->width * r->texelWidth, r->height * r->texelHeight, colours);
  return true;
}

bool GR_TPE_Draw(TexturePageEntry* e, float xorig, float yorig, float x, float y, float xscale,
                 float yscale, float angle, uint32_t colour, float alpha) {
  TextureRecord* page = PageOf(e);
  if (!page) return false;
  // The entry itself is changed, so a zero crop size draws as one pixel from now on.
  if (e->cropWidth == 0) e->cropWidth = 1;
  if (e->cropHeight == 0) e->cropHeight = 1;
  // The origin counts from the uncropped image, so the cut-off margin is added back: origin 32,
  // offset 4 and scale 2 put the left edge at -56.
  const float left = -(xorig - e->xOffset) * xscale, top = -(yorig - e->yOffset) * yscale;
  const float right = left + e->cropWidth * xscale, bottom = top + e->cropHeight * yscale;
  Point c[4];
  Corners(x, y, left, top, right, bottom, angle, 0.001f, c);
  const EntryCoords t = CoordsOf(e, page);
  WriteQuad(page->texture, c, t.s0, t.t0, t.s1, t.t1, GR_Colour_QuadCorners(colour, alpha));
  return true;
}

bool GR_Texture_DrawPart(int32_t id, float left, float top, float width, float height, float x,
                         float y, float xscale, float yscale, float angle, uint32_t colour,
                         float alpha) {
  TextureRecord* r = GR_Texture_Get(id);
  if (!r) return false;
  Point c[4];
  // Here (x, y) is the top-left corner of the part and also the pivot; there is no separate
  // origin.
  PartCorners(x, y, width * xscale, height * yscale, angle, 0.001f, c);
  const uint32_t w = Word(colour, AlphaTruncated(alpha));
  const uint32_t colours[4] = {w, w, w, w};
  WriteQuad(r->texture, c, left * r->texelWidth, top * r->texelHeight,
            (left + width) * r->texelWidth, (top + height) * r->texelHeight, colours);
  return true;
}

bool GR_Texture_DrawGeneral(int32_t id, float left, float top, float width, float height, float x,
                            float y, float xscale, float yscale, float angle, uint32_t c1,
                            uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
  TextureRecord* r = GR_Texture_Get(id);
  if (!r) return false;
  Point c[4];
  // The angle threshold is ten times smaller than in GR_Texture_DrawPart, so slighter turns are
  // still applied.
  PartCorners(x, y, width * xscale, height * yscale, angle, 0.0001f, c);
  const uint32_t a = AlphaTruncated(alpha);
  const uint32_t colours[4] = {Word(c1, a), Word(c2, a), Word(c3, a), Word(c4, a)};
  WriteQuad(r->texture, c, left * r->texelWidth, top * r->texelHeight,
            (left + width) * r->texelWidth, (top + height) * r->texelHeight, colours);
  return true;
}

bool GR_TPE_DrawPart(const TexturePageEntry* e, float left, float top, float width, float height,
                     float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                     float alpha) {
  TextureRecord* page = PageOf(e);
  if (!page) return false;
  ClippedPart p;
  // A part lying wholly in the cut-off margin is a valid request with nothing to show, hence true.
  if (!ClipPart(e, left, top, width, height, x, y, xscale, yscale, angle, &p)) return true;
  Point c[4];
  PartCorners(p.x, p.y, p.w * xscale, p.h * yscale, angle, 0.001f, c);
  // Page pixels per cropped pixel. An entry 50 wide on the page with cropWidth 100 gives 0.5, so a
  // part 20 wide reads 10 page pixels. A zero crop size falls back to 1 to avoid dividing by zero.
  const float rx = e->cropWidth ? float(e->width) / e->cropWidth : 1.0f;
  const float ry = e->cropHeight ? float(e->height) / e->cropHeight : 1.0f;
  const float s0 = (e->x + rx * p.sx) * page->texelWidth,
              t0 = (e->y + ry * p.sy) * page->texelHeight;
  const float s1 = (e->x + rx * p.sx + rx * p.w) * page->texelWidth;
  const float t1 = (e->y + ry * p.sy + ry * p.h) * page->texelHeight;
  const uint32_t* k = GR_Colour_QuadCorners(colour, alpha);
  auto* v = static_cast<Vertex*>(GR_VertexBuilder_Alloc(kPrimTriangleList, page->texture, 24, 6));
  if (!v) return true;
  // Triangles (TL, TR, BL) and (TR, BR, BL).
  v[0] = V(c[0], s0, t0, k[0]);
  // The diagonal here runs from top right to bottom left, the other way from WriteQuad, so the
  // quad is written out by hand. The colours still follow the corners: index 3 is the bottom left.
  v[1] = V(c[1], s1, t0, k[1]);
  v[2] = V(c[3], s0, t1, k[3]);
  v[3] = v[1];
  v[4] = V(c[2], s1, t1, k[2]);
  v[5] = v[2];
  return true;
}

bool GR_TPE_DrawGeneral(const TexturePageEntry* e, float left, float top, float width, float height,
                        float x, float y, float xscale, float yscale, float angle, uint32_t c1,
                        uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
  TextureRecord* page = PageOf(e);
  if (!page) return false;
  ClippedPart p;
  if (!ClipPart(e, left, top, width, height, x, y, xscale, yscale, angle, &p)) return true;
  Point c[4];
  PartCorners(p.x, p.y, p.w * xscale, p.h * yscale, angle, 0.0001f, c);
  const uint32_t a = AlphaRounded(alpha);
  uint32_t k[4] = {Word(c1, a), Word(c2, a), Word(c3, a), Word(c4, a)};
  // The corners may differ in colour, so GR_Colour_QuadCorners cannot serve; the same two bits are
  // replaced here, corner by corner.
  if (g_ShaderCornerIds) {
    static constexpr uint32_t kIds[4] = {0, 1, 0x10000, 0x10001};
    for (int i = 0; i < 4; ++i) k[i] = (k[i] & ~0x10001u) | kIds[i];
  }
  return GR_Texture_DrawQuad(page->texture, c[0].x, c[0].y, c[1].x, c[1].y, c[2].x, c[2].y, c[3].x,
                             c[3].y, (e->x + p.sx) * page->texelWidth,
                             (e->y + p.sy) * page->texelHeight,
                             (e->x + p.sx + p.w) * page->texelWidth,
                             (e->y + p.sy + p.h) * page->texelHeight, k[0], k[1], k[2], k[3]);
}

bool GR_TPE_DrawPos(const TexturePageEntry* e, float x1, float y1, float x2, float y2, float x3,
                    float y3, float x4, float y4, uint32_t colour, float alpha) {
  TextureRecord* page = PageOf(e);
  if (!page) return false;
  // The corners are used as given, without scale, angle or crop offset, so the quad may have any
  // shape.
  const Point c[4] = {{x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}};
  const EntryCoords t = CoordsOf(e, page);
  WriteQuad(page->texture, c, t.s0, t.t0, t.s1, t.t1, GR_Colour_QuadCorners(colour, alpha));
  return true;
}

bool GR_Texture_DrawSimple(int32_t id, float x, float y) {
  TextureRecord* r = GR_Texture_Get(id);
  if (!r) return false;
  const Point c[4] = {{x, y}, {x + r->width, y}, {x + r->width, y + r->height}, {x, y + r->height}};
  // No colour is taken from the caller: the image is drawn white, which leaves its own colours,
  // and fades with the shared draw alpha.
  WriteQuad(r->texture, c, 0, 0, r->width * r->texelWidth, r->height * r->texelHeight,
            GR_Colour_QuadCorners(0xFFFFFFFFu, float(g_DrawAlpha) / 255.0f));
  return true;
}

bool GR_TPE_DrawSimple(TexturePageEntry* e, float x, float y) {
  TextureRecord* page = PageOf(e);
  if (!page) return false;
  if (e->cropWidth == 0) e->cropWidth = 1;
  if (e->cropHeight == 0) e->cropHeight = 1;
  // The cut-off margin is added so that (x, y) remains the corner of the uncropped image.
  const float l = x + e->xOffset, t = y + e->yOffset;
  const Point c[4] = {
      {l, t}, {l + e->cropWidth, t}, {l + e->cropWidth, t + e->cropHeight}, {l, t + e->cropHeight}};
  const EntryCoords k = CoordsOf(e, page);
  WriteQuad(page->texture, c, k.s0, k.t0, k.s1, k.t1,
            GR_Colour_QuadCorners(0xFFFFFFFFu, float(g_DrawAlpha) / 255.0f));
  return true;
}

namespace {

// The first tile position at or before the region's start: the position brought into
// (-step, 0] by the step and then moved forward while a whole tile lies before the start.
int64_t FirstTile(float position, int64_t step, float regionStart, bool tile) {
  int64_t p = Double_RoundInt32(position);
  if (!tile) return p;
  // The remainder keeps the sign of p, so only positive ones need a step taken off. Position 70
  // with step 32 gives 6 and then -26; with a region starting at 100 the loop moves that on to 70.
  const int64_t r = p % step;
  p = r >= 1 ? r - step : r;
  while (float(p + step) < regionStart) p += step;
  return p;
}

}  // namespace

bool GR_Texture_DrawTiled(int32_t id, float xorig, float yorig, float x, float y, float xscale,
                          float yscale, bool tileX, bool tileY, float regionLeft, float regionTop,
                          float regionWidth, float regionHeight, uint32_t colour, float alpha) {
  TextureRecord* r = GR_Texture_Get(id);
  if (!r) return false;
  const int64_t tw = Double_SaturateInt32(r->width * xscale);
  const int64_t th = Double_SaturateInt32(r->height * yscale);
  // A step below 1 would divide by zero in FirstTile or keep the loops from advancing.
  if (tw < 1 || th < 1) return false;
  const uint32_t w = Word(colour, AlphaRounded(alpha));
  const float s1 = r->width * r->texelWidth, t1 = r->height * r->texelHeight;
  // The counters are 64-bit so that adding a step near the 32-bit limit cannot overflow. The
  // region decides where tiles start; a tile at its edge is drawn whole.
  for (int64_t X = FirstTile(x, tw, regionLeft, tileX); float(X) < regionLeft + regionWidth;
       X += tw) {
    for (int64_t Y = FirstTile(y, th, regionTop, tileY); float(Y) < regionTop + regionHeight;
         Y += th) {
      const float left = float(X) - xorig * xscale, right = left + r->width * xscale;
      const float top = float(Y) - yorig * yscale, bottom = top + r->height * yscale;
      // A fan is never appended to, so each tile is its own draw call.
      auto* v = static_cast<Vertex*>(GR_VertexBuilder_Alloc(kPrimTriangleFan, r->texture, 24, 4));
      if (!v) return true;
      v[0] = V({left, top}, 0, 0, w);
      v[1] = V({right, top}, s1, 0, w);
      v[2] = V({right, bottom}, s1, t1, w);
      v[3] = V({left, bottom}, 0, t1, w);
      // Without tiling on an axis one pass is enough; the tile is drawn at the rounded position if
      // that lies before the region's end.
      if (!tileY) break;
    }
    if (!tileX) break;
  }
  return true;
}

bool GR_TPE_DrawTiled(TexturePageEntry* e, float xorig, float yorig, float x, float y, float xscale,
                      float yscale, bool tileX, bool tileY, float, float, float, float,
                      uint32_t colour, float alpha) {
  TextureRecord* page = PageOf(e);
  if (!page || xscale < 0.0001f || yscale < 0.0001f) return false;
  // The hook is called only when it is set and the runtime flag is on. A perspective camera, like
  // tiling on neither axis, gets one ordinary quad in place of the grid.
  const bool perspective = g_NewerRuntime && g_QuadDrawingHooks.ActiveCameraIsPerspective &&
                           g_QuadDrawingHooks.ActiveCameraIsPerspective();
  if (perspective || (!tileX && !tileY))
    return GR_TPE_Draw(e, xorig, yorig, x, y, xscale, yscale, 0, colour, alpha);
  const float tw = e->originalWidth * xscale, th = e->originalHeight * yscale;
  // The steps are divisors below; the negated form also rejects a NaN.
  if (!(tw > 0) || !(th > 0)) return true;
  const VisibleRect& view = g_VisibleRect;
  float x0 = x, coveredW = tw, y0 = y, coveredH = th;
  // The view's edges may lie at both ends of their range: their difference is taken in
  // floats, where it cannot overflow.
  if (tileX) {
    // Keeps the tile pattern anchored at x while starting left of the view. With x = 10, view.left
    // = 100 and a tile of 64, fmod gives -26 and the start is 10.
    x0 = std::fmod(x - view.left, tw) + view.left - tw;
    // The start can lie almost two tiles before the view, so two more tiles are added to the
    // rounded-up view width.
    coveredW = ((float(view.right) - float(view.left) + (tw - 1)) / tw + 2) * tw;
  }
  if (tileY) {
    y0 = std::fmod(y - view.top, th) + view.top - th;
    coveredH = ((float(view.bottom) - float(view.top) + (th - 1)) / th + 2) * th;
  }
  const int64_t columns = Double_SaturateInt32(coveredW / tw);
  const int64_t rows = Double_SaturateInt32(coveredH / th);
  if (columns <= 0 || rows <= 0) return true;
  // Tiles so small against the view that it would take more than a 1024 x 1024 grid of
  // them (a scale near its floor, a view of a huge size) are not drawn: each would be
  // under a pixel or two of any screen, and there could be billions of them.
  constexpr int64_t kMostTiles = int64_t{1} << 20;
  // Dividing instead of multiplying avoids an overflow, and rows is at least 1 here. More rows
  // than the limit make the quotient 0, which also stops the drawing.
  if (columns > kMostTiles / rows) return true;
  int64_t needed = std::min<int64_t>(columns * rows, INT64_MAX / 6) * 6;
  const EntryCoords t = CoordsOf(e, page);
  const uint32_t* k = GR_Colour_QuadCorners(colour, alpha);
  // A tile's image covers only the cropped size, while the grid steps by the original size, so the
  // transparent margins stay as gaps.
  const float spanW = e->cropWidth * xscale, spanH = e->cropHeight * yscale;
  Vertex* v = nullptr;
  int64_t left = 0;
  for (int64_t row = 0; row < rows; ++row) {
    const float ty = e->yOffset * yscale + y0 + th * float(row);
    for (int64_t col = 0; col < columns; ++col) {
      // Vertices are requested in chunks, as the grid may need more than one allocation can hold;
      // left counts what remains of the current chunk.
      if (left == 0) {
        int64_t chunk =
            needed < GR_VertexBuilder_GetMaxVertices() ? needed : GR_VertexBuilder_GetMaxVertices();
        // Whole tiles only, so that no quad is split between two chunks: a limit of 1000 becomes
        // 996, or 166 tiles.
        if (chunk > 6) chunk -= chunk % 6;
        v = static_cast<Vertex*>(
            GR_VertexBuilder_Alloc(kPrimTriangleList, page->texture, 24, int(chunk)));
        if (!v) return true;
        left = chunk;
      }
      const float tx = e->xOffset * xscale + x0 + tw * float(col);
      const Point tl{tx, ty}, tr{tx + spanW, ty}, br{tx + spanW, ty + spanH}, bl{tx, ty + spanH};
      // This quad starts at the bottom left, so the corner numbers run bottom left, top left, top
      // right, bottom right, whereas WriteQuad counts from the top left.
      v[0] = V(bl, t.s0, t.t1, k[0]);
      v[1] = V(tl, t.s0, t.t0, k[1]);
      v[2] = V(tr, t.s1, t.t0, k[2]);
      v[3] = v[2];
      v[4] = V(br, t.s1, t.t1, k[3]);
      v[5] = v[0];
      v += 6;
      left -= 6;
      // Lowered with every tile, so the next chunk is sized for just the tiles still to come.
      needed -= 6;
    }
  }
  return true;
}
