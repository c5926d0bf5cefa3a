// The drawing cores of a sprite: frame choice, culling against the view, and the hand-over
// to the textured quads or to the nine-slice drawing; and the nine-slice geometry.
#include <algorithm>
#include <cmath>

#include "core/console.h"
#include "core/runtime_flags.h"
#include "core/value_convert.h"
#include "gfx/d3d_textures.h"
#include "gfx/draw_state.h"
#include "gfx/primitives.h"
#include "gfx/render_state.h"
#include "gfx/surfaces.h"
#include "gfx/texture_records.h"
#include "gfx/vertex_batch.h"
#include "sprite/nineslice.h"
#include "sprite/skeleton_sprite.h"
#include "sprite/sprite.h"
#include "vm/instance.h"
#include "vm/runtime_error.h"

// The profiler callbacks in here are optional; Section tests each pointer before calling it.
SpriteDrawHooks g_SpriteDrawHooks;

namespace {

constexpr float kSpriteDrawDegToRad = 3.1415927f / 180.0f;
// Thrown by the calls that take a source part, free corners or tiling, none of which
// CNineSliceData::Draw has parameters for.
const char kNineSliceRefused[] =
    "This function can't be used to draw sprites that have nine-slice drawing enabled";

// Whether a circle of radius r about (px, py) reaches the cull rectangle; outside, a
// perspective camera of the newer format still draws. Under a world matrix that has no
// inverse the rectangle is empty and nothing is drawn.
bool Visible(float px, float py, float r) {
  // The bounds are recomputed on demand, so this must run before g_CullBounds is read.
  if (g_CullBoundsDirty) GR_UpdateCullBounds();
  const CullBounds& c = g_CullBounds;
  if (c.Empty()) return false;
  // Each side is compared on its own: with minX 0 and px -10, a radius of 12 reaches and 8 does
  // not. Near a corner this lets through circles that just miss the rectangle, which costs a draw
  // but never loses a visible sprite.
  if (r >= float(c.minY) - py && r >= py - float(c.maxY) && r >= float(c.minX) - px &&
      r >= px - float(c.maxX))
    return true;
  return g_NewerRuntime && g_QuadDrawingHooks.ActiveCameraIsPerspective &&
         g_QuadDrawingHooks.ActiveCameraIsPerspective();
}

// Ties a profiler section to a scope, so that every early return of a draw closes it. The flag
// records that the begin call was made, so a hook installed halfway through a draw gets no
// unmatched end.
struct Section {
  explicit Section(int index) {
    if (g_SpriteDrawHooks.ProfilerBegin) {
      g_SpriteDrawHooks.ProfilerBegin(6, index);
      on = true;
    }
  }
  ~Section() {
    if (on && g_SpriteDrawHooks.ProfilerEnd) g_SpriteDrawHooks.ProfilerEnd();
  }
  bool on = false;
};

}  // namespace

void Sprite_ReportDrawError(const CSprite* sprite) {
  DebugConsole->Output("Error attempting to draw sprite %s\n",
                       sprite && sprite->name ? sprite->name : "");
}

// Rejects and culls first, then picks one path by kind. Angles stay in degrees for the vector,
// skeleton and nine-slice paths and become radians only for the GR_ calls.
void CSprite::Draw(float subimg, float x, float y, float xscale, float yscale, float angle,
                   uint32_t colour, float alpha) {
  if (frameCount < 1) return;
  // A sprite with a sequence draws nothing for a negative index, while others have it wrapped. The
  // test must come before WrapFrame, which would hide the sign.
  if (sequence && subimg < 0) return;
  Section section(15);
  const int32_t frame = WrapFrame(Double_FloorInt32(subimg));
  if (kind != kSpriteSkeleton && !g_LayerDepthTest && !g_SurfaceCullingOff) {
    // A negative scale mirrors the sprite; its reach is the scale's magnitude.
    const float r = std::max(std::fabs(float(radius) * xscale), std::fabs(float(radius) * yscale));
    if (!Visible(x, y, r)) return;
  }
  if (kind == kSpriteVector) {
    DrawVector(frame, float(xOrigin), float(yOrigin), x, y, xscale, yscale, angle, colour, alpha);
    return;
  }
  if (kind == kSpriteSkeleton) {
    // The skeleton gets subimg as it came in, fraction included, not the wrapped frame.
    SkeletonSprite_DrawFromSprite(this, subimg, x, y, xscale, yscale, angle, colour, alpha);
    return;
  }
  if (kind != kSpriteBitmap) return;
  if (NineSliceOn()) {
    // Nine-slice takes a target size in place of scales, so that the borders keep their width
    // while the middle stretches.
    nineSlice->Draw(x, y, float(width) * xscale, float(height) * yscale, angle, colour, alpha,
                    frame, this);
    return;
  }
  bool ok;
  // Frames come either from texture page entries or from textures of their own. A frame beyond the
  // texture list is passed as id -1, and a failed draw is reported below rather than thrown.
  if (HasEntries())
    ok = GR_TPE_Draw(EntryAt(frame), float(xOrigin), float(yOrigin), x, y, xscale, yscale,
                     angle * kSpriteDrawDegToRad, colour, alpha);
  else
    ok = GR_Texture_Draw(frame < int32_t(textures.size()) ? textures[size_t(frame)] : -1,
                         float(xOrigin), float(yOrigin), x, y, xscale, yscale,
                         angle * kSpriteDrawDegToRad, colour, alpha);
  if (!ok) Sprite_ReportDrawError(this);
}

// Draws with the instance's own position, scale, angle, blend and alpha. Skeletons leave early,
// because they are drawn from the instance itself and not from a frame number.
void CSprite::DrawInstance(CInstance* inst) {
  if (!inst || frameCount < 1) return;
  if (kind == kSpriteSkeleton) {
    SkeletonSprite_DrawInstance(this, inst, inst->x, inst->y, inst->image_xscale,
                                inst->image_yscale, inst->image_angle, inst->image_blend,
                                inst->image_alpha);
    return;
  }
  const float saved = inst->image_index;
  // Truncation goes towards zero, where Draw floors: an index of -0.5 becomes frame 0 here, but
  // would be -1 before wrapping if passed on as it is.
  const float subimg = std::trunc(inst->image_index);
  // The instance's truncated index, wrapped; the sequence test does not apply here.
  void* seq = sequence;
  // Draw skips negative indices while sequence is set, so it is cleared for this one call and put
  // back afterwards.
  sequence = nullptr;
  Draw(subimg, inst->x, inst->y, inst->image_xscale, inst->image_yscale, inst->image_angle,
       inst->image_blend, inst->image_alpha);
  sequence = seq;
  inst->image_index = saved;
}

// The unscaled, unrotated, untinted version of Draw. Unlike Draw, it culls even when
// g_LayerDepthTest is set.
void CSprite::DrawSimple(int32_t frameIn, float x, float y) {
  if (frameCount < 1) return;
  if (sequence && frameIn < 0) return;
  Section section(16);
  const int32_t frame = WrapFrame(frameIn);
  if (kind != kSpriteSkeleton && !g_SurfaceCullingOff && !Visible(x, y, float(radius))) return;
  if (kind == kSpriteVector) {
    DrawVector(frame, float(xOrigin), float(yOrigin), x, y, 1, 1, 0, 0xFFFFFFFF, 1);
    return;
  }
  if (kind == kSpriteSkeleton) {
    SkeletonSprite_DrawFromSprite(this, float(frameIn), x, y, 1, 1, 0, 0xFFFFFFFF, 1);
    return;
  }
  if (kind != kSpriteBitmap) return;
  if (NineSliceOn()) {
    nineSlice->Draw(x, y, float(width), float(height), 0.0f, 0xFFFFFFFF, 1.0f, frame, this);
    return;
  }
  bool ok;
  // The simple GR_ calls take no origin, so it is subtracted from the position here.
  if (HasEntries())
    ok = GR_TPE_DrawSimple(EntryAt(frame), x - float(xOrigin), y - float(yOrigin));
  else
    ok = GR_Texture_DrawSimple(frame < int32_t(textures.size()) ? textures[size_t(frame)] : -1,
                               x - float(xOrigin), y - float(yOrigin));
  if (!ok) Sprite_ReportDrawError(this);
}

void CSprite::DrawInstanceSimple(CInstance* inst) {
  if (!inst || frameCount < 1) return;
  if (kind == kSpriteSkeleton) {
    SkeletonSprite_DrawInstance(this, inst, inst->x, inst->y, 1, 1, 0, 0xFFFFFFFF, 1);
    return;
  }
  // Hides the sequence from DrawSimple for the reason given in DrawInstance, so a negative
  // image_index is wrapped and drawn.
  void* seq = sequence;
  sequence = nullptr;
  DrawSimple(Double_SaturateInt32(inst->image_index), inst->x, inst->y);
  sequence = seq;
}

// Draws a part of a bitmap frame with a colour for each corner. The sprite's origin is not used:
// the part is placed by its own corner at x, y.
void CSprite::DrawGeneral(int32_t frameIn, float left, float top, float w, float h, float x,
                          float y, float xscale, float yscale, float angle, uint32_t c1,
                          uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
  if (frameCount < 1 || kind != kSpriteBitmap) return;
  if (sequence && frameIn < 0) return;
  // Comes after the quiet returns, so an empty sprite or a negative index on a sequence sprite
  // raises no error.
  if (NineSliceOn()) VM_ThrowErrorText(kNineSliceRefused);
  const int32_t frame = WrapFrame(frameIn);
  if (!g_SurfaceCullingOff) {
    const float a = angle * kSpriteDrawDegToRad, c = std::cos(a), s = std::sin(a);
    // The larger reach of the two scales whatever their signs, so that a mirrored
    // sprite is culled like the unmirrored one.
    const float k = std::max(std::fabs(xscale), std::fabs(yscale));
    // Finds the middle of the turned part, because the cull circle is centred there and not on x,
    // y. For a 40 by 20 part at scale 1 it is (x + 20, y + 10) unrotated and (x + 10, y - 20) at
    // 90 degrees.
    const float px = x + (c * w / 2 + s * h / 2) * k;
    const float py = y - (s * w / 2 - c * h / 2) * k;
    // Half the diagonal covers the part at every angle; 40 by 20 gives about 22.4.
    const float r = std::sqrt(w * w + h * h) * k / 2;
    if (!Visible(px, py, r)) return;
  }
  bool ok;
  if (HasEntries())
    ok = GR_TPE_DrawGeneral(EntryAt(frame), left, top, w, h, x, y, xscale, yscale,
                            angle * kSpriteDrawDegToRad, c1, c2, c3, c4, alpha);
  else
    ok = GR_Texture_DrawGeneral(frame < int32_t(textures.size()) ? textures[size_t(frame)] : -1,
                                left, top, w, h, x, y, xscale, yscale, angle * kSpriteDrawDegToRad,
                                c1, c2, c3, c4, alpha);
  if (!ok) Sprite_ReportDrawError(this);
}

// Like DrawGeneral with one colour and no rotation, but without a cull test: the part is handed on
// wherever it lies.
void CSprite::DrawPart(int32_t frameIn, float left, float top, float w, float h, float x, float y,
                       float xscale, float yscale, uint32_t colour, float alpha) {
  if (frameCount < 1 || kind != kSpriteBitmap) return;
  if (sequence && frameIn < 0) return;
  if (NineSliceOn()) VM_ThrowErrorText(kNineSliceRefused);
  const int32_t frame = WrapFrame(frameIn);
  bool ok;
  if (HasEntries())
    ok =
        GR_TPE_DrawPart(EntryAt(frame), left, top, w, h, x, y, xscale, yscale, 0.0f, colour, alpha);
  else
    ok = GR_Texture_DrawPart(frame < int32_t(textures.size()) ? textures[size_t(frame)] : -1, left,
                             top, w, h, x, y, xscale, yscale, 0.0f, colour, alpha);
  if (!ok) Sprite_ReportDrawError(this);
}

void CSprite::DrawPos(int32_t frameIn, float x1, float y1, float x2, float y2, float x3, float y3,
                      float x4, float y4, uint32_t colour, float alpha) {
  if (frameCount < 1) return;
  if (sequence && frameIn < 0) return;
  if (NineSliceOn()) VM_ThrowErrorText(kNineSliceRefused);
  // Free corners are drawn from texture page entries alone; a sprite whose frames are separate
  // textures draws nothing and reports nothing.
  if (!HasEntries()) return;
  const int32_t frame = WrapFrame(frameIn);
  if (!GR_TPE_DrawPos(EntryAt(frame), x1, y1, x2, y2, x3, y3, x4, y4, colour, alpha))
    Sprite_ReportDrawError(this);
}

void CSprite::DrawStretched(int32_t frameIn, float x, float y, float w, float h, uint32_t colour,
                            float alpha) {
  if (frameCount < 1) return;
  if (sequence && frameIn < 0) return;
  // The negated comparisons also reject a NaN size, and the sprite's own size must be positive
  // because the scales divide by it.
  if (!(w > 0) || !(h > 0) || width <= 0 || height <= 0) return;
  const int32_t frame = WrapFrame(frameIn);
  if (kind == kSpriteVector) {
    DrawVector(frame, 0, 0, x, y, w / float(width), h / float(height), 0, colour, alpha);
    return;
  }
  if (kind != kSpriteBitmap) return;
  if (NineSliceOn()) {
    nineSlice->Draw(x, y, w, h, 0.0f, colour, alpha, frame, this);
    return;
  }
  // A 64-pixel-wide sprite drawn 160 wide gets scale 2.5. The origin is passed as 0, so x, y is
  // the top left corner.
  const float sx = w / float(width), sy = h / float(height);
  bool ok;
  if (HasEntries())
    ok = GR_TPE_Draw(EntryAt(frame), 0, 0, x, y, sx, sy, 0.0f, colour, alpha);
  else
    ok = GR_Texture_Draw(frame < int32_t(textures.size()) ? textures[size_t(frame)] : -1, 0, 0, x,
                         y, sx, sy, 0.0f, colour, alpha);
  if (!ok) Sprite_ReportDrawError(this);
}

void CSprite::DrawTiled(int32_t frameIn, float x, float y, float xscale, float yscale, bool tileX,
                        bool tileY, float rl, float rt, float rw, float rh, uint32_t colour,
                        float alpha) {
  if (frameCount < 1) return;
  if (sequence && frameIn < 0) return;
  // Vector sprites have tiling of their own and leave before the nine-slice refusal can be raised.
  if (kind == kSpriteVector) {
    DrawVectorTiled(WrapFrame(frameIn), x, y, xscale, yscale, tileX, tileY, rl, rt, rw, rh, colour,
                    alpha);
    return;
  }
  if (NineSliceOn()) VM_ThrowErrorText(kNineSliceRefused);
  if (kind != kSpriteBitmap) return;
  const int32_t frame = WrapFrame(frameIn);
  bool ok;
  if (HasEntries())
    ok = GR_TPE_DrawTiled(EntryAt(frame), float(xOrigin), float(yOrigin), x, y, xscale, yscale,
                          tileX, tileY, rl, rt, rw, rh, colour, alpha);
  else
    ok = GR_Texture_DrawTiled(frame < int32_t(textures.size()) ? textures[size_t(frame)] : -1,
                              float(xOrigin), float(yOrigin), x, y, xscale, yscale, tileX, tileY,
                              rl, rt, rw, rh, colour, alpha);
  if (!ok) Sprite_ReportDrawError(this);
}

// ---- Nine-slice -----------------------------------------------------------------------

namespace {

// The field order is the memory layout handed to the vertex builder, so fields cannot be moved or
// added freely. The stride 24 is also written out in both GR_VertexBuilder_Alloc calls below.
struct Vertex {
  float u, v;
  uint32_t colour;
  float x, y, z;
};
static_assert(sizeof(Vertex) == 24, "the 24-byte textured layout");

// Where the frame's pixels are: page texture, trim offset, crop size and page position.
struct FrameTexture {
  TextureRecord* page = nullptr;
  float trimX = 0, trimY = 0, cropW = 0, cropH = 0, pageX = 0, pageY = 0;
  float pageW = 1, pageH = 1;  // the page's size in texels
};

// Fills out for one frame and returns false when there is no entry or no usable texture; out may
// then be half filled and must not be used. A frame with its own texture keeps zero trim and page
// offsets and counts as uncropped.
bool FindFrameTexture(CSprite* s, int32_t frame, FrameTexture* out) {
  int32_t id;
  if (s->HasEntries()) {
    const TexturePageEntry* e = s->EntryAt(frame);
    if (!e) return false;
    id = e->texturePage;
    out->trimX = e->xOffset;
    out->trimY = e->yOffset;
    out->cropW = e->cropWidth;
    out->cropH = e->cropHeight;
    out->pageX = e->x;
    out->pageY = e->y;
  } else {
    id = frame < int32_t(s->textures.size()) ? s->textures[size_t(frame)] : -1;
    out->cropW = float(s->width);
    out->cropH = float(s->height);
  }
  TextureRecord* r = GR_Texture_Get(id);
  if (!r || !r->texture || !r->valid) return false;
  out->page = r;
  // The texel size covers padded textures: u = pixel x texelWidth.
  out->pageW = 1.0f / r->texelWidth;
  // A texelHeight of 1/1024 gives 1024, by which the code below divides pixel rows to get v.
  out->pageH = 1.0f / r->texelHeight;
  return true;
}

// The four cut lines of the three by three grid on each axis, index 0 for x and 1 for y. src is in
// untrimmed frame pixels, dst in pixels of the drawn size before the origin is taken off, and k is
// the stretch of the middle cell.
struct Geometry {
  float src[2][4];  // columns, rows
  float dst[2][4];
  float originX, originY;
  float k[2];
};

void ComputeGeometry(const CNineSliceData& n, const CSprite& s, float tw, float th, Geometry* g) {
  const float w = float(s.width), h = float(s.height);
  const float L = float(n.left), T = float(n.top), R = float(n.right), B = float(n.bottom);
  // The target is never narrower than its two borders together. For a 100-pixel frame with borders
  // of 10, a target of 260 gives cuts 0, 10, 250, 260 and a middle scale of 240 / 80 = 3; a target
  // of 15 is raised to 20 and the middle vanishes.
  const float W = std::max(L + R, tw), H = std::max(T + B, th);
  const float sc[4] = {0, L, w - R, w}, sr[4] = {0, T, h - B, h};
  const float dc[4] = {0, L, W - R, W}, dr[4] = {0, T, H - B, H};
  std::copy(sc, sc + 4, g->src[0]);
  std::copy(sr, sr + 4, g->src[1]);
  std::copy(dc, dc + 4, g->dst[0]);
  std::copy(dr, dr + 4, g->dst[1]);
  // Borders that fill the frame leave no middle to stretch: it gets scale 0.
  const float mw = w - L - R, mh = h - T - B;
  g->k[0] = mw > 0 ? (W - L - R) / mw : 0.0f;
  g->k[1] = mh > 0 ? (H - T - B) / mh : 0.0f;
  // The origin moves in proportion to the whole size: 50 in a 100-pixel frame drawn 260 wide
  // becomes 130.
  g->originX = float(s.xOrigin) * W / w;
  g->originY = float(s.yOrigin) * H / h;
}

uint32_t VertexColour(uint32_t colour, float alpha) {
  return GR_Colour_MakeARGB(colour, alpha);
}

// Takes the origin off, turns the point and adds the position. Positive angles turn anticlockwise
// on a screen whose y runs down: at 90 degrees a point 10 right of the origin lands 10 above it.
void Place(float px, float py, float x, float y, float ox, float oy, float angle, float* outX,
           float* outY) {
  px -= ox;
  py -= oy;
  if (angle == 0.0f) {
    *outX = px + x;
    *outY = py + y;
    return;
  }
  const float a = angle * kSpriteDrawDegToRad, c = std::cos(a), s = std::sin(a);
  *outX = px * c + py * s + x;
  *outY = -px * s + py * c + y;
}

}  // namespace

// positions and uvs run in parallel, two floats per vertex, and DrawMesh reads both with one
// index, so they must grow together.
void CNineSliceData::AddVertex(float x, float y, float u, float v) {
  positions.push_back(x);
  positions.push_back(y);
  uvs.push_back(u);
  uvs.push_back(v);
}

void CNineSliceData::Draw(float x, float y, float w, float h, float angle, uint32_t colour,
                          float alpha, int32_t frameIn, CSprite* s) {
  if (!s || s->kind != kSpriteBitmap || s->frameCount < 1) return;
  // One cell with a nonzero mode sends the whole sprite through the cached mesh; with all modes 0,
  // nine stretched quads are built directly.
  for (int32_t m : tileModes)
    if (m != 0) {
      DrawTiledMesh(x, y, w, h, angle, colour, alpha, frameIn, s);
      return;
    }
  const int32_t frame = s->WrapFrame(frameIn);
  FrameTexture ft;
  if (!FindFrameTexture(s, frame, &ft)) return;
  Geometry g;
  ComputeGeometry(*this, *s, w, h, &g);
  float col[4], row[4];
  for (int i = 0; i < 4; ++i) {
    col[i] = g.src[0][i];
    row[i] = g.src[1][i];
    // Cuts are pulled in to the cropped pixels that exist on the page, so no quad samples a
    // neighbour's area.
    if (ft.trimX > 0 && col[i] < ft.trimX) col[i] = ft.trimX;
    if (ft.trimX + ft.cropW < float(s->width) && col[i] > ft.trimX + ft.cropW)
      col[i] = ft.trimX + ft.cropW;
    if (ft.trimY > 0 && row[i] < ft.trimY) row[i] = ft.trimY;
    if (ft.trimY + ft.cropH < float(s->height) && row[i] > ft.trimY + ft.cropH)
      row[i] = ft.trimY + ft.cropH;
  }
  float dc[4] = {col[0], col[1], 0, 0}, dr[4] = {row[0], row[1], 0, 0};
  // Rebuilds the target cuts from the clamped source cuts. With a 100-pixel frame, borders of 10
  // and scale 3, a trim of 4 on the left gives 4, 10, 250, 260: the trimmed strip stays empty and
  // the rest keeps its place.
  dc[2] = (col[2] - col[1]) * g.k[0] + col[1];
  dc[3] = (col[3] - col[2]) + dc[2];
  dr[2] = (row[2] - row[1]) * g.k[1] + row[1];
  dr[3] = (row[3] - row[2]) + dr[2];
  // 54 vertices are nine cells of two triangles with three corners each; the loop below must write
  // all of them, cells of no width included.
  auto* v =
      static_cast<Vertex*>(GR_VertexBuilder_Alloc(kPrimTriangleList, ft.page->texture, 24, 54));
  if (!v) return;
  const uint32_t c = VertexColour(colour, alpha);
  const float z = g_DrawDepth;
  const auto vertex = [&](int ci, int ri) {
    Vertex out;
    Place(dc[ci], dr[ri], x, y, g.originX, g.originY, angle, &out.x, &out.y);
    out.z = z;
    out.colour = c;
    // Goes from frame to page pixels: with trimX 4 and pageX 200, column 4 is page column 200.
    out.u = (col[ci] - ft.trimX + ft.pageX) / ft.pageW;
    out.v = (row[ri] - ft.trimY + ft.pageY) / ft.pageH;
    return out;
  };
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) {
      const Vertex tl = vertex(k, r), tr = vertex(k + 1, r), bl = vertex(k, r + 1),
                   br = vertex(k + 1, r + 1);
      *v++ = tl;
      *v++ = tr;
      *v++ = bl;
      *v++ = bl;
      *v++ = tr;
      *v++ = br;
    }
}

void CNineSliceData::DrawTiledMesh(float x, float y, float w, float h, float angle, uint32_t colour,
                                   float alpha, int32_t frameIn, CSprite* s) {
  const int32_t frame = s->WrapFrame(frameIn);
  // The mesh depends on size, frame, sprite and the nine-slice settings, so only these force a
  // rebuild. Position, angle, colour and alpha are applied in DrawMesh, so a moving or fading
  // sprite reuses its mesh.
  if (changed || w != meshWidth || h != meshHeight || frame != meshFrame ||
      (s && s->index != meshSprite))
    BuildMesh(w, h, frame, s);
  DrawMesh(x, y, angle, colour, alpha, s);
}

void CNineSliceData::BuildMesh(float tw, float th, int32_t frame, CSprite* s) {
  meshWidth = tw;
  meshHeight = th;
  meshSprite = s->index;
  meshFrame = frame;
  positions.clear();
  uvs.clear();
  changed = false;
  FrameTexture ft;
  if (!FindFrameTexture(s, frame, &ft)) return;
  Geometry g;
  ComputeGeometry(*this, *s, tw, th, &g);
  // The mesh is stored without origin or rotation, so DrawMesh needs the scaled origin kept beside
  // it.
  meshOriginX = g.originX;
  meshOriginY = g.originY;
  // Unlike the lookup in Draw, this expects the trim to be subtracted already.
  const auto U = [&](float sx) { return (sx + ft.pageX) / ft.pageW; };
  const auto Vt = [&](float sy) { return (sy + ft.pageY) / ft.pageH; };
  const auto quad = [&](float x0, float y0, float x1, float y1, float u0, float v0, float u1,
                        float v1) {
    AddVertex(x0, y0, U(u0), Vt(v0));
    AddVertex(x1, y0, U(u1), Vt(v0));
    AddVertex(x0, y1, U(u0), Vt(v1));
    AddVertex(x0, y1, U(u0), Vt(v1));
    AddVertex(x1, y0, U(u1), Vt(v0));
    AddVertex(x1, y1, U(u1), Vt(v1));
  };
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      // Corners keep mode 0. The modes are indexed left 0, top 1, right 2, bottom 3, middle 4.
      int32_t m = 0;
      if (r == 0 && c == 1) m = tileModes[1];
      if (r == 2 && c == 1) m = tileModes[3];
      if (r == 1) m = c == 0 ? tileModes[0] : c == 1 ? tileModes[4] : tileModes[2];
      float sx0 = g.src[0][c], sx1 = g.src[0][c + 1], sy0 = g.src[1][r], sy1 = g.src[1][r + 1];
      float dx0 = g.dst[0][c], dx1 = g.dst[0][c + 1], dy0 = g.dst[1][r], dy1 = g.dst[1][r + 1];
      // Mode 4 leaves the cell out. A cell without source pixels goes as well, which also keeps
      // the divisions by its size below from dividing by zero.
      if (m == 4 || sx0 >= sx1 || sy0 >= sy1 || ft.trimX > sx1 || ft.trimY > sy1) continue;
      if (m == 0) {
        if (sx0 < ft.trimX) {
          // The target edge moves by the same share as the source edge: source 10 to 90 trimmed at
          // 30 loses 20 / 80, so a target of 10 to 250 starts at 70.
          dx0 += (ft.trimX - sx0) / (sx1 - sx0) * (dx1 - dx0);
          sx0 = ft.trimX;
          if (dx0 >= dx1) continue;
        }
        if (sy0 < ft.trimY) {
          dy0 += (ft.trimY - sy0) / (sy1 - sy0) * (dy1 - dy0);
          sy0 = ft.trimY;
          if (dy0 >= dy1) continue;
        }
        sx0 -= ft.trimX;
        sx1 -= ft.trimX;
        sy0 -= ft.trimY;
        sy1 -= ft.trimY;
        if (sx0 > ft.cropW || sy0 > ft.cropH) continue;
        if (sx1 > ft.cropW) {
          // Interpolates from the left edge as already moved, so the left trim has to be done
          // first. dx1 must also change before sx1, which it divides by.
          dx1 = (ft.cropW - sx0) / (sx1 - sx0) * (dx1 - dx0) + dx0;
          sx1 = ft.cropW;
          if (dx0 >= dx1) continue;
        }
        if (sy1 > ft.cropH) {
          dy1 = (ft.cropH - sy0) / (sy1 - sy0) * (dy1 - dy0) + dy0;
          sy1 = ft.cropH;
          if (dy0 >= dy1) continue;
        }
        quad(dx0, dy0, dx1, dy1, sx0, sy0, sx1, sy1);
        continue;
      }
      // Tiles keep the source size. Modes 1 and 2 repeat to cover the cell: 200 pixels with
      // 80-pixel tiles need ceil(2.5) = 3, the last one cut later. The remaining modes lay down
      // one copy.
      const float tileW = sx1 - sx0, tileH = sy1 - sy0;
      const int32_t across =
          (m == 1 || m == 2) ? Double_SaturateInt32(std::ceil((dx1 - dx0) / tileW)) : 1;
      const int32_t down =
          (m == 1 || m == 2) ? Double_SaturateInt32(std::ceil((dy1 - dy0) / tileH)) : 1;
      // The clip edges bound the pixels present within a tile, in tile pixels. Trimmed pixels thus
      // leave their gap in every repeat instead of pulling the tiles together.
      float clipL = 0, clipT = 0, clipR = tileW, clipB = tileH;
      if (sx0 < ft.trimX) {
        clipL = ft.trimX - sx0;
        if (clipL >= tileW) continue;
      }
      if (sy0 < ft.trimY) {
        clipT = ft.trimY - sy0;
        if (clipT >= tileH) continue;
      }
      float ssx0 = std::max(sx0, ft.trimX) - ft.trimX, ssy0 = std::max(sy0, ft.trimY) - ft.trimY;
      float ssx1 = sx1 - ft.trimX, ssy1 = sy1 - ft.trimY;
      if (ssx0 > ft.cropW || ssy0 > ft.cropH) continue;
      if (ssx1 > ft.cropW) {
        // An 80-pixel tile with 4 trimmed on the left and a crop 60 wide gives 60 / 76 * 76 + 4 =
        // 64, so pixels 4 to 64 are drawn.
        clipR = (ft.cropW - ssx0) / (ssx1 - ssx0) * (tileW - clipL) + clipL;
        ssx1 = ft.cropW;
        if (clipR <= clipL) continue;
      }
      if (ssy1 > ft.cropH) {
        clipB = (ft.cropH - ssy0) / (ssy1 - ssy0) * (tileH - clipT) + clipT;
        ssy1 = ft.cropH;
        if (clipB <= clipT) continue;
      }
      for (int32_t i = 0; i < down; ++i)
        for (int32_t j = 0; j < across; ++j) {
          const float px = dx0 + float(j) * tileW, py = dy0 + float(i) * tileH;
          float x0 = px + clipL, x1 = px + clipR, y0 = py + clipT, y1 = py + clipB;
          float u0 = ssx0, u1 = ssx1, v0 = ssy0, v1 = ssy1;
          // Mode 2 flips every second tile, so neighbours meet at the same source edge. The clip
          // is mirrored with the texture: 4 to 64 in an 80-pixel tile becomes 16 to 76.
          if (m == 2 && (j & 1)) {
            x0 = px + tileW - clipR;
            x1 = px + tileW - clipL;
            std::swap(u0, u1);
          }
          if (m == 2 && (i & 1)) {
            y0 = py + tileH - clipB;
            y1 = py + tileH - clipT;
            std::swap(v0, v1);
          }
          // Cuts a tile that overruns the cell and shortens u by the same share. This follows the
          // mirroring because it relies on x0 and u0 belonging to the same edge.
          if (x1 > dx1) {
            u1 = u0 + (u1 - u0) * (dx1 - x0) / (x1 - x0);
            x1 = dx1;
          }
          if (y1 > dy1) {
            v1 = v0 + (v1 - v0) * (dy1 - y0) / (y1 - y0);
            y1 = dy1;
          }
          // Drops tiles whose visible part begins at or beyond the cell's edge; the cut above has
          // left them with no width or height.
          if (x1 <= x0 || y1 <= y0) continue;
          quad(x0, y0, x1, y1, u0, v0, u1, v1);
        }
    }
}

void CNineSliceData::DrawMesh(float x, float y, float angle, uint32_t colour, float alpha,
                              CSprite* s) {
  FrameTexture ft;
  // The texture is looked up at each draw and not stored with the mesh, which holds just
  // coordinates.
  if (!s || !FindFrameTexture(s, meshFrame, &ft)) return;
  const uint32_t c = VertexColour(colour, alpha);
  const float z = g_DrawDepth;
  const int32_t total = VertexCount();
  // A batch is about a third of the builder's limit, rounded down to whole triangles, so none is
  // split between batches: a limit of 1000 gives 333. The floor of 3 below keeps the loop
  // advancing.
  int32_t perBatch = (GR_VertexBuilder_GetMaxVertices() / 3 / 3) * 3;
  if (perBatch < 3) perBatch = 3;
  for (int32_t start = 0; start < total; start += perBatch) {
    const int32_t n = std::min(perBatch, total - start);
    auto* v =
        static_cast<Vertex*>(GR_VertexBuilder_Alloc(kPrimTriangleList, ft.page->texture, 24, n));
    // When no room is given the rest of the mesh is dropped, while batches already written stay.
    if (!v) return;
    for (int32_t i = 0; i < n; ++i) {
      const size_t k = size_t(start + i) * 2;
      Place(positions[k], positions[k + 1], x, y, meshOriginX, meshOriginY, angle, &v[i].x,
            &v[i].y);
      v[i].z = z;
      v[i].colour = c;
      v[i].u = uvs[k];
      v[i].v = uvs[k + 1];
    }
  }
}
