// Tile maps drawn through the batch, and single tiles.
#include <algorithm>
#include <cmath>
#include <utility>

#include "assets/background.h"
#include "core/value_convert.h"
#include "gfx/draw_state.h"
#include "gfx/quad_drawing.h"
#include "gfx/texture_records.h"
#include "gfx/vertex_batch.h"
#include "room/layers.h"
#include "room/tilemap.h"

namespace {

// Tile sets whose layout would divide by zero or index nothing draw nothing.
bool UsableLayout(const CBackground* t) {
  return t->tileWidth > 0 && t->tileHeight > 0 && t->columns > 0 && t->framesPerTile > 0;
}

// The six vertices of one tile of image tile n with its top-left corner at (x0, y0).
void WriteTile(BatchTexturedVertex* v, const TileDrawInfo& d, const CBackground* t, uint32_t n,
               uint32_t word, float x0, float y0, float z) {
  const uint32_t columns = uint32_t(t->columns);
  const float ul = float(n % columns) * d.uStride + d.uOrigin, ur = ul + d.uTile;
  const float vt = float(n / columns) * d.vStride + d.vOrigin, vb = vt + d.vTile;
  struct UV {
    float u, v;
  } a{ul, vt}, b{ur, vt}, c{ul, vb}, e{ur, vb};  // top-left, top-right, bottom-left, bottom-right
  if (word & kTileMirror) {
    std::swap(a.u, b.u);
    std::swap(c.u, e.u);
  }
  if (word & kTileFlip) {
    std::swap(a.v, c.v);
    std::swap(b.v, e.v);
  }
  if (word & kTileRotate) {
    const UV oldA = a;
    a = c;
    c = e;
    e = b;
    b = oldA;
  }
  const float x1 = x0 + float(t->tileWidth), y1 = y0 + float(t->tileHeight);
  constexpr uint32_t kWhite = 0xFFFFFFFF;
  v[0] = {a.u, a.v, kWhite, x0, y0, z};
  v[1] = {b.u, b.v, kWhite, x1, y0, z};
  v[2] = {c.u, c.v, kWhite, x0, y1, z};
  v[3] = {c.u, c.v, kWhite, x0, y1, z};
  v[4] = {b.u, b.v, kWhite, x1, y0, z};
  v[5] = {e.u, e.v, kWhite, x1, y1, z};
}

// One tile through the tile set's own quad drawing (trimmed entries), covering the same
// cell as the batched form.
void DrawTileAlone(CBackground* t, const TileDrawInfo& d, uint32_t n, uint32_t word, float x0,
                   float y0) {
  const uint32_t columns = uint32_t(t->columns);
  const float tw = float(t->tileWidth), th = float(t->tileHeight);
  const float sx = d.xScale, sy = d.yScale;
  const float mr = (word & kTileMirror) ? 1.0f : 0.0f, fl = (word & kTileFlip) ? 1.0f : 0.0f;
  const bool rt = (word & kTileRotate) != 0;
  const float hw = tw * 0.5f, hh = th * 0.5f;
  const float left =
      (2.0f * float(t->borderX) * sx + tw * sx) * float(n % columns) + float(t->borderX) * sx;
  const float top =
      (2.0f * float(t->borderY) * sy + th * sy) * float(n / columns) + float(t->borderY) * sy;
  float px, py;
  if (!rt) {
    px = x0 + (hw - hw * (1.0f - 2.0f * mr));
    py = y0 + (hh - hh * (1.0f - 2.0f * fl));
  } else {
    px = x0 + (hh * (1.0f - 2.0f * fl) + hh);
    py = y0 + (hw - hw * (1.0f - 2.0f * mr));
  }
  constexpr uint32_t kWhite = 0xFFFFFFFF;
  t->DrawTile(left, top, tw * sx, th * sy, px, py, (1.0f - 2.0f * mr) / sx, (1.0f - 2.0f * fl) / sy,
              rt ? -90.0f : 0.0f, kWhite, kWhite, kWhite, kWhite, 1.0f);
}

// Quad drawing places its quads at the renderer's draw depth: the per-tile form draws at
// `z` by standing it in for the time of the call.
struct DepthScope {
  explicit DepthScope(float z) : saved(g_DrawDepth) { g_DrawDepth = z; }
  ~DepthScope() { g_DrawDepth = saved; }
  float saved;
};

}  // namespace

bool Tileset_GetDrawInfo(const CBackground* t, TileDrawInfo* d) {
  *d = TileDrawInfo();
  if (!t || !UsableLayout(t)) return false;
  if (!t->texturePage) {
    // A whole texture: the tiles are laid out over the image's own size.
    TextureRecord* r = GR_Texture_Get(t->textureId);
    if (!r || !r->texture) return false;
    const float w = float(t->GetWidth() > 0 ? t->GetWidth() : r->width);
    const float h = float(t->GetHeight() > 0 ? t->GetHeight() : r->height);
    if (w <= 0 || h <= 0) return false;
    d->texture = r->texture;
    d->uTile = float(t->tileWidth) / w;
    d->vTile = float(t->tileHeight) / h;
    d->uOrigin = float(t->borderX) / w;
    d->vOrigin = float(t->borderY) / h;
    d->uStride = 2.0f * d->uOrigin + d->uTile;
    d->vStride = 2.0f * d->vOrigin + d->vTile;
    d->simple = true;
    return true;
  }
  const auto* e = reinterpret_cast<const TexturePageEntry*>(t->texturePage);
  TextureRecord* page = GR_Texture_Get(e->texturePage);
  if (!page || !page->texture || e->originalWidth <= 0 || e->originalHeight <= 0 || e->width <= 0 ||
      e->height <= 0)
    return false;
  d->texture = page->texture;
  d->xScale = float(e->width) / float(e->originalWidth);
  d->yScale = float(e->height) / float(e->originalHeight);
  if (e->xOffset != 0 || e->yOffset != 0 || e->cropWidth != e->originalWidth ||
      e->cropHeight != e->originalHeight)
    return true;  // trimmed: drawn tile by tile
  const float tu = page->texelWidth, tv = page->texelHeight;
  d->uTile = float(t->tileWidth) * tu * d->xScale;
  d->vTile = float(t->tileHeight) * tv * d->yScale;
  const float bu = float(t->borderX) * tu * d->xScale, bv = float(t->borderY) * tv * d->yScale;
  d->uOrigin = float(e->x) * tu + bu;
  d->vOrigin = float(e->y) * tv + bv;
  d->uStride = 2.0f * bu + d->uTile;
  d->vStride = 2.0f * bv + d->vTile;
  d->simple = true;
  return true;
}

void Tilemap_VisibleCells(const int32_t area[4], float ox, float oy, int32_t tw, int32_t th,
                          int32_t width, int32_t height, int32_t range[4]) {
  const int64_t ix = Double_SaturateInt32(ox), iy = Double_SaturateInt32(oy);
  // Integer division truncating towards zero, as the cell under the area's edge is found.
  // Each end within the map, so that a map far off the area gives an empty range.
  range[0] = int32_t(std::clamp<int64_t>((area[0] - ix) / tw, 0, width));
  range[1] = int32_t(std::clamp<int64_t>((area[2] - ix + tw) / tw, 0, width));
  range[2] = int32_t(std::clamp<int64_t>((area[1] - iy) / th, 0, height));
  range[3] = int32_t(std::clamp<int64_t>((area[3] - iy + th) / th, 0, height));
}

void Tilemap_Draw(const int32_t area[4], CLayer* layer, CLayerElementBase* element, float x,
                  float y, float depth) {
  if (!element || element->type != kLayerElementTilemap) return;
  auto* map = static_cast<CLayerTilemapElement*>(element);
  if (!map->tiles || map->width <= 0 || map->height <= 0) return;
  CBackground* t = Background_Data(map->tileset);
  TileDrawInfo d;
  if (!Tileset_GetDrawInfo(t, &d)) return;
  float ox = x, oy = y, z = depth;
  if (layer) {
    ox = map->x + layer->xoffset;
    oy = map->y + layer->yoffset;
    z = g_DrawDepth;
  }
  const uint32_t mask = map->mask & g_LayerTileMask;
  // The step keeps the frame within the frames per tile; anything else is wrapped there.
  const int32_t frame = std::fabs(map->frame) < 2.0e9f ? int32_t(map->frame) : 0;
  const int32_t tw = t->tileWidth, th = t->tileHeight;

  if (!d.simple) {
    // Trimmed images: every cell, each tile on its own.
    DepthScope scope(z);
    for (int32_t row = 0; row < map->height; ++row)
      for (int32_t col = 0; col < map->width; ++col) {
        const uint32_t w = map->tiles[int64_t(row) * map->width + col] & mask;
        const uint32_t n = (w & kTileIndexMask) ? t->FrameEntry(w & kTileIndexMask, frame) : 0;
        if (n) DrawTileAlone(t, d, n, w, float(col) * float(tw) + ox, float(row) * float(th) + oy);
      }
    return;
  }

  int32_t r[4];
  Tilemap_VisibleCells(area, ox, oy, tw, th, map->width, map->height, r);
  if (r[1] <= r[0] || r[3] <= r[2]) return;
  const int32_t maxQuads = std::max(1, GR_VertexBuilder_GetMaxVertices() / 6);
  int64_t cellsLeft = int64_t(r[1] - r[0]) * (r[3] - r[2]);
  BatchTexturedVertex* v = nullptr;
  int32_t quadsLeft = 0;
  for (int32_t row = r[2]; row < r[3]; ++row) {
    const uint32_t* cells = map->tiles + int64_t(row) * map->width;
    for (int32_t col = r[0]; col < r[1]; ++col, --cellsLeft) {
      const uint32_t w = cells[col] & mask;
      if (!(w & kTileIndexMask)) continue;
      const uint32_t n = t->FrameEntry(w & kTileIndexMask, frame);
      if (!n) continue;
      if (quadsLeft == 0) {
        quadsLeft = int32_t(std::min<int64_t>(cellsLeft, maxQuads));
        v = static_cast<BatchTexturedVertex*>(
            GR_VertexBuilder_Alloc(kPrimTriangleList, d.texture, 24, 6 * quadsLeft));
      }
      WriteTile(v, d, t, n, w, float(col) * float(tw) + ox, float(row) * float(th) + oy, z);
      v += 6;
      --quadsLeft;
    }
  }
  if (quadsLeft > 0) GR_VertexBuilder_ReturnVertices(6 * quadsLeft);
}

void Tilemap_DrawTile(const int32_t area[4], CBackground* t, uint32_t word, int32_t frame, float x,
                      float y, float depth) {
  (void)area;
  TileDrawInfo d;
  if (!Tileset_GetDrawInfo(t, &d)) return;
  const uint32_t w = word & g_LayerTileMask;
  if (!(w & kTileIndexMask)) return;
  const uint32_t n = t->FrameEntry(w & kTileIndexMask, frame);
  if (!n) return;
  if (d.simple) {
    auto* v = static_cast<BatchTexturedVertex*>(
        GR_VertexBuilder_Alloc(kPrimTriangleList, d.texture, 24, 6));
    WriteTile(v, d, t, n, w, x, y, depth);
  } else {
    DepthScope scope(depth);
    DrawTileAlone(t, d, n, w, x, y);
  }
}
