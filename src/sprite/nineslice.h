// Nine-slice settings as a script object ("NineSlice"): four borders cutting a frame into
// a 3 x 3 grid and a tile mode per edge slice and for the centre (0 stretch, 1 repeat,
// 2 mirrored repeat, 3 one copy, 4 not drawn), with the cached tiled mesh; and the
// collector proxy through which a sprite keeps its nine-slice object alive.
#pragma once
#include <cstdint>
#include <vector>

#include "vm/object_base.h"

class CSprite;

constexpr int32_t OBJECT_KIND_NINESLICE = 20;
constexpr int32_t OBJECT_KIND_SPRITE_PROXY = 7;

class CNineSliceData : public VXObjectBase {
 public:
  CNineSliceData();
  ~CNineSliceData() override;
  void Free(bool keepMap) override;
  void ThreadFree(bool keepMap, GCDeferredList* deferred) override;

  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool enabled = false;
  int32_t tileModes[5] = {0, 0, 0, 0, 0};
  bool changed = true;
  // The cached tiled mesh and what it was built for.
  float meshWidth = 0, meshHeight = 0;
  int32_t meshSprite = -1, meshFrame = -1;
  float meshOriginX = 0, meshOriginY = 0;
  std::vector<float> positions, uvs;  // pairs
  // Sprites that hold this object; while the collector is off the last of them to let
  // go destroys it, so that an object shared by several sprites outlives each of them.
  int32_t holders = 0;

  void Draw(float x, float y, float width, float height, float angle, uint32_t colour, float alpha,
            int32_t frame, CSprite* sprite);
  void DrawTiledMesh(float x, float y, float width, float height, float angle, uint32_t colour,
                     float alpha, int32_t frame, CSprite* sprite);
  void BuildMesh(float width, float height, int32_t frame, CSprite* sprite);
  void DrawMesh(float x, float y, float angle, uint32_t colour, float alpha, CSprite* sprite);
  void AddVertex(float x, float y, float u, float v);
  void FreeMesh();
  int32_t VertexCount() const { return int32_t(positions.size() / 2); }
};

// A collector root while its sprite holds nine-slice settings: marking it marks them.
class Sprite_GCProxy : public VXObjectBase {
 public:
  explicit Sprite_GCProxy(CSprite* sprite);
  bool Mark(uint32_t* bitmap, int32_t bitmapLength) override;
  void Free(bool keepMap) override;
  void ThreadFree(bool keepMap, GCDeferredList* deferred) override;

  CSprite* sprite;
};

// The accessors of the "enabled" and "tilemode" properties; they run with the object as
// self (the borders' accessors are made in nineslice.cpp).
RValue& NineSlice_GetEnabled(CInstance* self, CInstance* other, RValue& result, int argc,
                             RValue** args);
RValue& NineSlice_SetEnabled(CInstance* self, CInstance* other, RValue& result, int argc,
                             RValue** args);
RValue& NineSlice_GetTileMode(CInstance* self, CInstance* other, RValue& result, int argc,
                              RValue** args);
RValue& NineSlice_SetTileMode(CInstance* self, CInstance* other, RValue& result, int argc,
                              RValue** args);

// A sprite lets go of its nine-slice object: with the collector off the last holder
// destroys it, with it on the collector decides.
void NineSlice_Release(CNineSliceData* nineSlice);
