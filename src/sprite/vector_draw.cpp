// Drawing vector sprites: the transform chain, the colour transform of each item, solid,
// gradient and bitmap fills, lines, the anti-aliasing edge strips, clipping by masks in the
// stencil buffer, and tiling.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/console.h"
#include "gfx/d3d_globals.h"
#include "gfx/d3d_textures.h"
#include "gfx/draw_state.h"
#include "gfx/matrices.h"
#include "gfx/render_state.h"
#include "gfx/shaders.h"
#include "gfx/texture_records.h"
#include "gfx/vertex_batch.h"
#include "sprite/graphics_builtins.h"
#include "sprite/sprite.h"
#include "sprite/vector_sprite.h"

namespace {

// Scratch space shared by all vector drawing: transformed fill points and edge points.
std::vector<float> g_Points, g_Edges;

// A 2D affine map kept as the six numbers of a row-vector matrix.
struct Affine {
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;  // x' = a x + c y + tx, y' = b x + d y + ty
  // Picks the x and y parts of the 4x4 matrix, whose translation is in its last row; depth plays
  // no part.
  static Affine Of(const Matrix44& m) { return {m.m[0], m.m[1], m.m[4], m.m[5], m.m[12], m.m[13]}; }
  void Apply(float x, float y, float* ox, float* oy) const {
    *ox = a * x + c * y + tx;
    *oy = b * x + d * y + ty;
  }
  // Leaves the translation out, for offsets, which have a direction and length but no place.
  void ApplyLinear(float x, float y, float* ox, float* oy) const {
    *ox = a * x + c * y;
    *oy = b * x + d * y;
  }
  // this, then next.
  Affine Then(const Affine& n) const {
    // The order matters: Scale(2, 2).Then(Translate(3, 3)) takes 1 to 5, the other way round to 8.
    return {a * n.a + b * n.c, a * n.b + b * n.d,          c * n.a + d * n.c,
            c * n.b + d * n.d, tx * n.a + ty * n.c + n.tx, tx * n.b + ty * n.d + n.ty};
  }
};

Affine Scale(float sx, float sy) {
  return {sx, 0, 0, sy, 0, 0};
}
Affine Translate(float x, float y) {
  return {1, 0, 0, 1, x, y};
}

uint8_t Clamp255(int64_t v) {
  return uint8_t(std::clamp<int64_t>(v, 0, 255));
}

uint32_t Pack(const uint8_t b[4]) {
  // Byte 0 ends up lowest: {1, 2, 3, 4} gives 0x04030201.
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

void SetState(int id, uint32_t value) {
  // An unchanged state returns before the flush, so items in the same state can share a batch.
  if (g_States.GetRenderState(id) == value) return;
  // The vertices waiting in the batch were meant for the state they were made under.
  GR_VertexBuilder_Flush();
  g_States.SetRenderState(id, value);
}

void SetAddress(uint32_t mode) {
  // Both axes are tested first, so one flush covers the two changes.
  if (g_States.GetSamplerState(0, kSS_AddressU) == mode &&
      g_States.GetSamplerState(0, kSS_AddressV) == mode)
    return;
  GR_VertexBuilder_Flush();
  g_States.SetSamplerState(0, kSS_AddressU, mode);
  g_States.SetSamplerState(0, kSS_AddressV, mode);
}

// How one fill or line of a subshape is coloured and textured.
struct Paint {
  // edgeColour goes to the outer side of the anti-aliasing strips. It is made from a draw colour
  // of alpha 0, so the strip can fade outward.
  uint32_t colour = 0, edgeColour = 0;
  D3DTexture* texture = nullptr;  // null: untextured
  Affine uv;                      // untransformed point to texture coordinate
  bool fixedUv = false;           // textured solids sample one texel
  float u = 0, v = 0;
};

// Lives for one DrawVectorItem call and owns nothing it points to.
struct ShapeContext {
  const CSprite* sprite;
  Affine world;
  // Factor for the stored edge offsets, worked out so that the strips keep about the same width on
  // screen at different sizes.
  float edgeScale;
  bool antiAlias;
  const uint8_t* draw;
  // The same colour bytes as `draw` with an alpha of 0.
  const uint8_t* drawNoAlpha;
  const VectorItem* item;
  D3DTexture* solidPage;  // textured solids (a user shader is set), else null
  float solidU, solidV;
};

uint32_t SolidColour(const ShapeContext& c, uint32_t colour, const int32_t* add, const uint8_t* d) {
  uint8_t out[4];
  for (int k = 0; k < 4; ++k) {
    // Fill colour times draw colour, times the item's multiplier in 256ths, plus its addend. With
    // all channels at 255, a multiplier of 256 and no addend, the result is 254, since the first
    // product is rounded down.
    const int64_t ck = (colour >> (8 * k)) & 0xFF;
    out[k] = Clamp255(add[k] + ((int64_t(c.item->mul[k]) * ((ck * d[k]) >> 8)) >> 8));
  }
  return Pack(out);
}

uint32_t TexturedColour(const ShapeContext& c, const int32_t* add, const uint8_t* d) {
  uint8_t out[4];
  // The texture brings the fill's colour, so just the draw colour goes through the item's
  // transform: 255 with a multiplier of 256 stays 255.
  for (int k = 0; k < 4; ++k) out[k] = Clamp255(add[k] + ((int64_t(d[k]) * c.item->mul[k]) >> 8));
  return Pack(out);
}

D3DTexture* PageOf(int32_t textureId, float* texelW, float* texelH) {
  TextureRecord* r = GR_Texture_Get(textureId);
  // On failure the texel sizes are not written, and the caller treats the fill as not drawable.
  if (!r || !r->texture || !r->valid) return nullptr;
  *texelW = r->texelWidth;
  *texelH = r->texelHeight;
  return r->texture;
}

// Fills in the paint of a fill style; false when the style draws nothing here.
bool FillPaint(const ShapeContext& c, const VectorFill& f, Paint* p) {
  const VectorItem& it = *c.item;
  if (f.type == kVectorFillSolid) {
    p->colour = SolidColour(c, f.colour, it.add, c.draw);
    p->edgeColour = SolidColour(c, f.colour, it.edgeAdd, c.drawNoAlpha);
    // A solid takes its colour from the vertices; the fixed texel just lets it go through textured
    // vertices while a shader is wanted.
    if (c.solidPage) {
      p->texture = c.solidPage;
      p->fixedUv = true;
      p->u = c.solidU;
      p->v = c.solidV;
    }
    return true;
  }
  p->colour = TexturedColour(c, it.add, c.draw);
  p->edgeColour = TexturedColour(c, it.edgeAdd, c.drawNoAlpha);
  const Affine fill = Affine::Of(f.matrix);
  float tw = 1, th = 1;
  if (f.type == kVectorFillGradient) {
    // Gradient space runs from -16384 to 16384, and this maps it to 0 to 1: 16384 / 32768 + 0.5 =
    // 1.
    const Affine gradient = Scale(1.0f / 32768.0f, 1.0f / 32768.0f).Then(Translate(0.5f, 0.5f));
    // Without a page entry the ramp has a texture of its own, so 0 to 1 covers all of it.
    if (f.entryIndex < 0) {
      p->texture = PageOf(f.texture, &tw, &th);
      if (!p->texture) return false;
      p->uv = fill.Then(gradient);
    } else {
      const TexturePageEntry* e = c.sprite->EntryAt(f.entryIndex);
      if (!e || !(p->texture = PageOf(e->texturePage, &tw, &th))) return false;
      // On a shared page 0 to 1 has to be squeezed into the entry's rectangle, one texel short of
      // its size. An entry 256 wide at x 100 gets texels 100 to 355.
      p->uv = fill.Then(gradient)
                  .Then(Scale(float(e->width - 1) * tw, float(e->height - 1) * th))
                  .Then(Translate(float(e->x) * tw, float(e->y) * th));
    }
    // Set after the page is found, so a fill that fails does not touch the sampler or flush the
    // batch.
    SetAddress(1);
    return true;
  }
  if (f.type == kVectorFillBitmap) {
    const auto& shapes = c.sprite->vectorData->shapes;
    // The index comes from the sprite's data and is checked before use.
    if (f.bitmapShape < 0 || size_t(f.bitmapShape) >= shapes.size()) return false;
    const VectorShape& bm = shapes[size_t(f.bitmapShape)];
    if (bm.entryIndex >= 0) {
      const TexturePageEntry* e = c.sprite->EntryAt(bm.entryIndex);
      // A zero original size would divide by zero below.
      if (!e || e->originalWidth == 0 || e->originalHeight == 0 ||
          !(p->texture = PageOf(e->texturePage, &tw, &th)))
        return false;
      // The bitmap may be stored on the page at another size than its original: 200 pixels stored
      // as 100 give 0.5.
      const float sx = float(e->width) / float(e->originalWidth);
      const float sy = float(e->height) / float(e->originalHeight);
      if (sx == 0 || sy == 0) return false;
      // The entry's place is divided by the scale first because the scaling that follows applies
      // to it too. With sx 0.5, bitmap x 200 becomes (200 + x / 0.5) * 0.5 = 100 + x texels.
      p->uv =
          fill.Then(Translate(float(e->x) / sx, float(e->y) / sy)).Then(Scale(sx * tw, sy * th));
    } else {
      p->texture = PageOf(bm.texture, &tw, &th);
      if (!p->texture) return false;
      p->uv = fill.Then(Scale(tw, th));
    }
    SetAddress(f.kind == 1 || f.kind == 3 ? 1 : 0);
    return true;
  }
  return false;
}

// Transforms the points into the scratch buffer; with offsets, the edge points too.
void Transform(const ShapeContext& c, const std::vector<float>& points,
               const std::vector<float>* offsets) {
  // Points are stored as x, y pairs.
  const size_t n = points.size() / 2;
  // The scratch buffers are overwritten by the next call, so Emit has to run before another shape
  // is transformed.
  g_Points.resize(n * 2);
  for (size_t i = 0; i < n; ++i)
    c.world.Apply(points[2 * i], points[2 * i + 1], &g_Points[2 * i], &g_Points[2 * i + 1]);
  if (!offsets) return;
  // Edge points exist just for points that have an offset.
  const size_t m = std::min(n, offsets->size() / 2);
  g_Edges.resize(m * 2);
  for (size_t i = 0; i < m; ++i) {
    float ox, oy;
    // The offset turns and scales with the shape but does not move with it; it is then added to
    // the transformed point.
    c.world.ApplyLinear((*offsets)[2 * i], (*offsets)[2 * i + 1], &ox, &oy);
    g_Edges[2 * i] = g_Points[2 * i] + c.edgeScale * ox;
    g_Edges[2 * i + 1] = g_Points[2 * i + 1] + c.edgeScale * oy;
  }
}

void PutVertex(void* out, int i, const Paint& p, float x, float y, uint32_t colour, float px,
               float py) {
  // The vertex type written here must match the size Reserve asked for: 16 bytes untextured, 24
  // textured.
  if (!p.texture) {
    static_cast<BatchColourVertex*>(out)[i] = {x, y, g_DrawDepth, colour};
    return;
  }
  float u = p.u, v = p.v;
  // Texture coordinates are derived from the untransformed point, so the texture stays fixed to
  // the shape however it is placed.
  if (!p.fixedUv) p.uv.Apply(px, py, &u, &v);
  static_cast<BatchTexturedVertex*>(out)[i] = {u, v, colour, x, y, g_DrawDepth};
}

void* Reserve(const Paint& p, int n) {
  // Untextured shapes are batched under the white texture.
  D3DTexture* t = p.texture ? p.texture : GR_Texture_GetD3DTexture(g_WhiteTextureId);
  return GR_VertexBuilder_Alloc(kPrimTriangleList, t, p.texture ? 24 : 16, n);
}

// The triangles, then (before them) the edge strips, of one fill or line.
void Emit(const ShapeContext& c, const Paint& p, const std::vector<float>& points,
          const std::vector<uint16_t>& triangles, const std::vector<uint16_t>* strips,
          const std::vector<float>* offsets) {
  // At least 6, so that the two triangles of one edge fit into a batch.
  const int maxVertices = std::max(6, GR_VertexBuilder_GetMaxVertices());
  if (strips && offsets && !strips->empty()) {
    // Each pair of indices is one edge of the outline.
    const size_t edges = strips->size() / 2;
    // Six vertices an edge: a limit of 1000 takes 166 edges at a time, so no edge is split between
    // batches.
    const size_t perBatch = size_t(std::max(1, maxVertices / 6));
    for (size_t at = 0; at < edges; at += perBatch) {
      const size_t n = std::min(perBatch, edges - at);
      void* out = Reserve(p, int(n * 6));
      int k = 0;
      for (size_t e = at; e < at + n; ++e) {
        const uint16_t i = (*strips)[2 * e], j = (*strips)[2 * e + 1];
        const float* pi = &g_Points[2 * i];
        const float* pj = &g_Points[2 * j];
        const float* ei = &g_Edges[2 * i];
        const float* ej = &g_Edges[2 * j];
        // The outer corner in untransformed space, moved by the same scale as the drawn one, so
        // the texture runs on without a jump into the strip.
        const float eix = points[2 * i] + c.edgeScale * (*offsets)[2 * i];
        const float eiy = points[2 * i + 1] + c.edgeScale * (*offsets)[2 * i + 1];
        const float ejx = points[2 * j] + c.edgeScale * (*offsets)[2 * j];
        const float ejy = points[2 * j + 1] + c.edgeScale * (*offsets)[2 * j + 1];
        // Two triangles, (pi, pj, ei) and (ei, pj, ej), span the gap between the outline and the
        // outer edge, with the fill colour inside and the edge colour outside.
        PutVertex(out, k++, p, pi[0], pi[1], p.colour, points[2 * i], points[2 * i + 1]);
        PutVertex(out, k++, p, pj[0], pj[1], p.colour, points[2 * j], points[2 * j + 1]);
        PutVertex(out, k++, p, ei[0], ei[1], p.edgeColour, eix, eiy);
        PutVertex(out, k++, p, ei[0], ei[1], p.edgeColour, eix, eiy);
        PutVertex(out, k++, p, pj[0], pj[1], p.colour, points[2 * j], points[2 * j + 1]);
        PutVertex(out, k++, p, ej[0], ej[1], p.edgeColour, ejx, ejy);
      }
    }
  }
  // Indices left over after the last full triangle are ignored.
  const size_t tris = triangles.size() / 3;
  const size_t perBatch = size_t(std::max(1, maxVertices / 3));
  for (size_t at = 0; at < tris; at += perBatch) {
    const size_t n = std::min(perBatch, tris - at);
    void* out = Reserve(p, int(n * 3));
    int k = 0;
    for (size_t t = at * 3; t < (at + n) * 3; ++t) {
      const uint16_t i = triangles[t];
      // There is no index buffer: a point shared by several triangles is written once for each.
      PutVertex(out, k++, p, g_Points[2 * i], g_Points[2 * i + 1], p.colour, points[2 * i],
                points[2 * i + 1]);
    }
  }
}

void DrawShape(const ShapeContext& c, const VectorShape& shape) {
  // Bitmap fills find their images in the same list of shapes; such entries have nothing to draw
  // by themselves.
  if (shape.type != kVectorShape) return;
  for (const VectorStyleGroup& g : shape.groups) {
    for (const VectorSubshape& s : g.subshapes) {
      // A negative style means no fill. The fill comes before the line, so the outline lies on
      // top.
      if (s.fillStyle >= 0 && !s.fillTriangles.empty()) {
        const bool edges = c.antiAlias && !s.fillEdgeOffsets.empty();
        if (s.fillPoints.size() / 2 > size_t(kVectorMaxPoints)) {
          DebugConsole->Output("SWF subshape has too many verts!!\n");
          // This leaves the whole subshape, so its line is not drawn either.
          continue;
        }
        if (edges && s.fillEdgeOffsets.size() / 2 > size_t(kVectorMaxPoints)) {
          DebugConsole->Output("SWF subshape has too many aa verts!!\n");
          continue;
        }
        Paint p;
        const VectorFill& f = g.fills[size_t(s.fillStyle)];
        if (FillPaint(c, f, &p)) {
          Transform(c, s.fillPoints, edges ? &s.fillEdgeOffsets : nullptr);
          Emit(c, p, s.fillPoints, s.fillTriangles, edges ? &s.fillEdgeStrips : nullptr,
               edges ? &s.fillEdgeOffsets : nullptr);
        } else if (f.type == kVectorFillGradient || f.type == kVectorFillBitmap) {
          // A fill whose page is missing ends the group.
          break;
        }
      }
      if (s.lineStyle >= 0 && !s.lineTriangles.empty()) {
        const bool edges = c.antiAlias && !s.lineEdgeOffsets.empty();
        Paint p;
        const uint32_t colour = g.lineColours[size_t(s.lineStyle)];
        // Lines are coloured as solid fills are; they have no gradient or bitmap.
        p.colour = SolidColour(c, colour, c.item->add, c.draw);
        p.edgeColour = SolidColour(c, colour, c.item->edgeAdd, c.drawNoAlpha);
        if (c.solidPage) {
          p.texture = c.solidPage;
          p.fixedUv = true;
          p.u = c.solidU;
          p.v = c.solidV;
        }
        // Longer point lists are cut to the scratch size; indices past it are refused.
        if (s.linePoints.size() / 2 > size_t(kVectorMaxPoints)) continue;
        Transform(c, s.linePoints, edges ? &s.lineEdgeOffsets : nullptr);
        Emit(c, p, s.linePoints, s.lineTriangles, edges ? &s.lineEdgeStrips : nullptr,
             edges ? &s.lineEdgeOffsets : nullptr);
      }
    }
  }
}

}  // namespace

void CSprite::DrawVectorItem(const VectorItem& item, const Matrix44& chain, const uint8_t draw[4],
                             const uint8_t drawNoAlpha[4], bool antiAlias) {
  // An item whose first word is 0 draws nothing; the second word is the index of its shape.
  if (item.words[0] == 0) return;
  if (item.words[1] < 0 || size_t(item.words[1]) >= vectorData->shapes.size()) return;
  Matrix44 world;
  // The item's own matrix is applied first, then the sprite's placement.
  Matrix_Multiply(world, item.matrix, chain);
  ShapeContext c{this, Affine::Of(world), 1.0f, antiAlias, draw, drawNoAlpha, &item, nullptr, 0, 0};
  if (antiAlias) {
    // Finds how large one shape unit is on screen by projecting the origin and a unit step along x
    // and along y.
    Matrix44 view, projection, wv, wvp;
    GR_D3D_GetMatrix(kMatrixView, view);
    GR_D3D_GetMatrix(kMatrixProjection, projection);
    Matrix_Multiply(wv, world, view);
    Matrix_Multiply(wvp, wv, projection);
    const float tw = float(std::max(1, g_DeviceViewport.width));
    const float th = float(std::max(1, g_DeviceViewport.height));
    float sx[3], sy[3];
    const float in[3][2] = {{0, 0}, {1, 0}, {0, 1}};
    for (int i = 0; i < 3; ++i) {
      const float* m = wvp.m;
      const float x = in[i][0], y = in[i][1], z = g_DrawDepth;
      const float px = x * m[0] + y * m[4] + z * m[8] + m[12];
      const float py = x * m[1] + y * m[5] + z * m[9] + m[13];
      float w = x * m[3] + y * m[7] + z * m[11] + m[15];
      // Keeps the perspective division from dividing by zero.
      if (w == 0) w = 1;
      // The projected range is two units wide, from -1 to 1, so these distances come out at twice
      // the pixels.
      sx[i] = px / w * tw;
      sy[i] = py / w * th;
    }
    const float l1 = std::hypot(sx[1] - sx[0], sy[1] - sy[0]);
    const float l2 = std::hypot(sx[2] - sx[0], sy[2] - sy[0]);
    // The longer axis counts, so a stretched shape does not get a strip wider than intended along
    // it.
    const float L = std::max(l1, l2);
    // L * 0.5 undoes the doubling. If one unit covers 3 pixels, L is 6 and the scale is a third of
    // the level, so an offset of length 1 comes out as wide as the level in pixels. A shape shrunk
    // to nothing would divide by zero.
    c.edgeScale = L == 0 ? g_VectorAntialiasLevel : g_VectorAntialiasLevel * (1.0f / (L * 0.5f));
  }
  // While a shader is wanted, solids sample the top left texel of the sprite's first entry; if its
  // page is not available they stay untextured.
  if (Shader_GetWanted() && !entries.empty() && entries[0]) {
    float texelW = 1, texelH = 1;
    if (D3DTexture* page = PageOf(entries[0]->texturePage, &texelW, &texelH)) {
      c.solidPage = page;
      c.solidU = float(entries[0]->x) * texelW;
      c.solidV = float(entries[0]->y) * texelH;
    }
  }
  DrawShape(c, vectorData->shapes[size_t(item.words[1])]);
}

void CSprite::DrawVector(int32_t frameIn, float xo, float yo, float x, float y, float xscale,
                         float yscale, float angle, uint32_t colour, float alpha) {
  // Leaves before any state is touched; a sprite with no frames would also divide by zero below.
  if (!vectorData || vectorData->shapes.empty() || vectorData->header.frames.empty()) return;
  const uint32_t savedU = g_States.GetSamplerState(0, kSS_AddressU);
  const uint32_t savedV = g_States.GetSamplerState(0, kSS_AddressV);
  const int savedIds[6] = {kRS_StencilRef,  kRS_StencilEnable,     kRS_StencilFunc,
                           kRS_StencilPass, kRS_ColourWriteEnable, kRS_ZWriteEnable};
  uint32_t saved[6];
  // Masks and fills change these states, and they are put back at the end.
  for (int i = 0; i < 6; ++i) saved[i] = g_States.GetRenderState(savedIds[i]);
  // Places 4 and 5 must match the order of savedIds. The two are also needed during drawing, to
  // turn writing on again after a mask.
  const uint32_t colourMask = saved[4], zWrite = saved[5];

  const VectorHeader& h = vectorData->header;
  const int32_t frames = int32_t(h.frames.size());
  // Frames wrap both ways: of 10 frames, 12 shows 2 and -1 shows 9.
  int32_t f = frameIn % frames;
  if (f < 0) f += frames;
  const float alphaByte = alpha * 255.0f;
  // The byte is cut, not rounded, so 0.5 gives 127; negative values give 0 and values above 1 give
  // 255.
  const uint8_t a = alphaByte > 0 ? uint8_t(std::min(alphaByte, 255.0f)) : 0;
  const uint8_t draw[4] = {uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16), a};
  const uint8_t drawNoAlpha[4] = {draw[0], draw[1], draw[2], 0};

  Matrix44 t1, s, r, t2, m1, m2, chain;
  // The origin arrives in pixels and is divided by the scale to match the shape's units, since the
  // next matrix multiplies by it.
  Matrix_BuildTranslation(t1, -xo / kVectorScale, -yo / kVectorScale, 0);
  Matrix_SetIdentity(s);
  s.m[0] = kVectorScale * xscale;
  s.m[5] = kVectorScale * yscale;
  Matrix_BuildRotationZ(r, angle);
  Matrix_BuildTranslation(t2, x, y, 0);
  // Origin to zero, scale, rotate, then move into place. In another order the sprite would not
  // turn about its origin.
  Matrix_Multiply(m1, t1, s);
  Matrix_Multiply(m2, m1, r);
  Matrix_Multiply(chain, m2, t2);

  const bool aa = g_VectorAntialias;
  // The masks in force, oldest first, as pointers into the frame's items.
  std::vector<const VectorItem*> stack;
  // Takes a mask's area out of the stencil by drawing its shape once more, with colour and depth
  // writes off. Neither this nor the first drawing has edge strips, so both cover the same pixels
  // and cancel out.
  const auto drawMaskAgainDecrementing = [&](const VectorItem* mask) {
    SetState(kRS_StencilFunc, 8);
    SetState(kRS_StencilPass, 8);
    SetState(kRS_ColourWriteEnable, 0);
    SetState(kRS_ZWriteEnable, 0);
    DrawVectorItem(*mask, chain, draw, drawNoAlpha, false);
  };
  for (const VectorItem& item : h.frames[size_t(f)].items) {
    // Walks from the newest mask down, so erasing one does not shift those still to be looked at.
    for (size_t k = stack.size(); k-- > 0;) {
      // A mask holds up to and including its fourth word: with 5 there, items whose third word is
      // 5 are still clipped, and it is removed before one with 6.
      if (stack[k]->words[3] >= item.words[2]) continue;
      drawMaskAgainDecrementing(stack[k]);
      // The mask is still on the stack here, hence one less: the reference is the number of masks
      // that remain.
      SetState(kRS_StencilRef, uint32_t(stack.size() - 1));
      SetState(kRS_StencilFunc, 3);
      SetState(kRS_StencilPass, 1);
      SetState(kRS_ColourWriteEnable, colourMask);
      SetState(kRS_ZWriteEnable, zWrite);
      stack.erase(stack.begin() + std::ptrdiff_t(k));
    }
    // A fourth word above 0 makes the item a mask: it shapes the stencil and is not seen itself.
    const bool pushed = item.words[3] > 0;
    if (pushed) {
      stack.push_back(&item);
      SetState(kRS_StencilEnable, 1);
      SetState(kRS_StencilFunc, 8);
      SetState(kRS_StencilPass, 7);
      SetState(kRS_ColourWriteEnable, 0);
      SetState(kRS_ZWriteEnable, 0);
    }
    // With no mask in force items are drawn without clipping.
    if (stack.empty()) SetState(kRS_StencilEnable, 0);
    DrawVectorItem(item, chain, draw, drawNoAlpha, aa && !pushed);
    if (pushed) {
      // Items that follow are compared with the number of masks now in force, this one included.
      SetState(kRS_StencilRef, uint32_t(stack.size()));
      SetState(kRS_StencilFunc, 3);
      SetState(kRS_StencilPass, 1);
      SetState(kRS_ColourWriteEnable, colourMask);
      SetState(kRS_ZWriteEnable, zWrite);
    }
  }
  // Masks still active are taken out of the stencil again, the oldest first.
  for (const VectorItem* mask : stack) drawMaskAgainDecrementing(mask);

  // The waiting vertices belong to the states set above. The lines below write the states
  // directly, without the flush SetState makes, so it has to happen here.
  GR_VertexBuilder_Flush();
  g_States.SetSamplerState(0, kSS_AddressU, savedU);
  g_States.SetSamplerState(0, kSS_AddressV, savedV);
  for (int i = 0; i < 6; ++i) g_States.SetRenderState(savedIds[i], saved[i]);
}

void CSprite::DrawVectorTiled(int32_t frame, float x, float y, float xscale, float yscale,
                              bool tileX, bool tileY, float left, float top, float regionW,
                              float regionH, uint32_t colour, float alpha) {
  // A tile without width or height would leave nothing to draw.
  if (xscale == 0 || yscale == 0) return;
  const float tw = std::fabs(xscale) * float(width), th = std::fabs(yscale) * float(height);
  // Distance from a tile's left and top edges to its origin.
  float ox = float(xOrigin) * xscale, oy = float(yOrigin) * yscale;
  // A mirrored tile lies on the other side of its origin: width 32, origin 8 and scale -1 give -8
  // + 32 = 24, and the tile's left edge is 24 left of where it is placed.
  if (xscale < 0) ox += tw;
  if (yscale < 0) oy += th;
  // The region's edge is subtracted and later added back; without tiling on this axis it plays no
  // part.
  if (!tileX) left = 0;
  if (!tileY) top = 0;
  float sx = x - left - ox, sy = y - top - oy;
  if (tileX && tw > 0) {
    // Brings the first tile to at most one tile before the region's edge: with tiles 32 wide, 70
    // leaves 6, which becomes -26.
    sx = std::fmod(sx, tw);
    if (sx > 0) sx -= tw;
  }
  if (tileY && th > 0) {
    sy = std::fmod(sy, th);
    if (sy > 0) sy -= th;
  }
  // The region comes from scripts: counts are kept within the integers.
  const int64_t across =
      tileX && tw > 0 ? std::max(0, Vector_Truncate(std::ceil(regionW / tw))) + int64_t(1) : 1;
  // One tile more than fills the region, because the first may start before it. A height of 100
  // with tiles of 32 needs 4 + 1 = 5: from -26 they reach 134. Without tiling there is one.
  const int64_t down =
      tileY && th > 0 ? std::max(0, Vector_Truncate(std::ceil(regionH / th))) + int64_t(1) : 1;
  // Adding ox and oy places the origin, so each tile's edge lands where it was worked out. Each
  // tile is a full DrawVector call that saves and restores the states itself.
  for (int64_t i = 0; i < across; ++i)
    for (int64_t j = 0; j < down; ++j)
      DrawVector(frame, float(xOrigin), float(yOrigin), ox + left + sx + float(i) * tw,
                 oy + top + sy + float(j) * th, xscale, yscale, 0, colour, alpha);
}
