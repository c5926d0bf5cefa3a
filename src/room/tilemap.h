// Tile maps: the tile word, a tile set's drawing layout on its texture, and drawing a
// whole map or one tile word (batched for tile sets that sit untrimmed on their texture,
// tile by tile for the others).
#pragma once
#include <cstdint>

class CBackground;
struct CLayer;
struct CLayerElementBase;
struct CLayerTilemapElement;
struct D3DTexture;

// The tile word: the tile index in the low 19 bits (0: empty) and three transform bits.
// The other bits are kept by the built-ins but mean nothing to drawing.
constexpr uint32_t kTileIndexMask = 0x7FFFF;
constexpr uint32_t kTileMirror = 0x10000000;  // left to right
constexpr uint32_t kTileFlip = 0x20000000;    // top to bottom
constexpr uint32_t kTileRotate = 0x40000000;  // 90 degrees clockwise on screen

// Where a tile set's tiles lie on its texture. `simple` tile sets are drawn from these
// uvs in one batch; the others (a trimmed texture-page entry) only use the scales.
struct TileDrawInfo {
  D3DTexture* texture = nullptr;
  float uOrigin = 0, vOrigin = 0, uTile = 0, vTile = 0, uStride = 0, vStride = 0;
  float xScale = 1, yScale = 1;
  bool simple = false;
};
// False (nothing to draw) without a tile set, a texture, or a usable tile layout.
bool Tileset_GetDrawInfo(const CBackground* tileSet, TileDrawInfo* info);

// The cells of a width x height map of tw x th tiles with its origin at (ox, oy) that lie
// under the view area {left, top, right, bottom}: columns [range[0], range[1]) and rows
// [range[2], range[3]) (empty when an end is not past its start).
void Tilemap_VisibleCells(const int32_t area[4], float ox, float oy, int32_t tw, int32_t th,
                          int32_t width, int32_t height, int32_t range[4]);

// Draws a tile map: with a layer at the element's position plus the layer's offset and at
// the renderer's draw depth, without one at (x, y) and `depth`.
void Tilemap_Draw(const int32_t area[4], CLayer* layer, CLayerElementBase* element, float x,
                  float y, float depth);
// Draws one tile word of a tile set with its top-left corner at (x, y); the area does not
// cull it.
void Tilemap_DrawTile(const int32_t area[4], CBackground* tileSet, uint32_t word, int32_t frame,
                      float x, float y, float depth);
