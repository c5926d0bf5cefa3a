// An instance's integer bounding box, from its collision sprite's mask box, origin,
// scale, angle and position, and the box-first point and rectangle tests against it.
#pragma once
#include <cstdint>

#include "assets/room.h"
#include "run/instance_lists.h"

class CInstance;

// What the box needs of a sprite; mask box inclusive, in image pixels.
struct BBoxSpriteFacts {
  int32_t maskLeft, maskTop, maskRight, maskBottom;
  int32_t originX, originY;
  int32_t frameCount;
  bool precise;
  bool rotatedRectangle;
};

// Filled by the sprite module; tests fill them with fake sprites. Without spriteFacts
// no sprite exists; without a per-pixel test the box answer stands.
struct BBoxHooks {
  bool (*spriteFacts)(int32_t sprite, BBoxSpriteFacts* out) = nullptr;
  void (*rtreeUpdateInstance)(CInstance* instance) = nullptr;  // RTree_UpdateInstance
  bool (*precisePoint)(CInstance* instance, int32_t sprite, int32_t px, int32_t py) = nullptr;
  bool (*preciseRectangle)(CInstance* instance, int32_t sprite, const int32_t rect[4]) = nullptr;
  bool (*preciseInstances)(CInstance* a, int32_t spriteA, CInstance* b, int32_t spriteB) = nullptr;
  bool (*preciseLine)(CInstance* instance, int32_t sprite, int32_t xa, int32_t ya, int32_t xb,
                      int32_t yb) = nullptr;
};
extern BBoxHooks g_BBoxHooks;

// The sprite named by mask_index, else by sprite_index; -1 when neither exists.
int32_t BBox_CollisionSprite(const CInstance* instance, BBoxSpriteFacts* facts);
void BBox_Compute(CInstance* instance, bool updateIndex);
// Recomputes the box when marked dirty, telling the index.
void BBox_Refresh(CInstance* instance);
bool BBox_CollisionPoint(CInstance* instance, float x, float y, bool precise);
bool BBox_CollisionRectangle(CInstance* instance, float x1, float y1, float x2, float y2,
                             bool precise);
// The ellipse inscribed in the rectangle {l, t, r, b}.
bool BBox_CollisionEllipse(CInstance* instance, float x1, float y1, float x2, float y2,
                           bool precise);
bool BBox_CollisionLine(CInstance* instance, float x1, float y1, float x2, float y2, bool precise);
// Box against box, then the per-pixel test when asked and either sprite is precise.
bool BBox_Collision(CInstance* instance, CInstance* other, bool precise, bool refresh);
// Whether the point lies in the ellipse inscribed in the integer rectangle {l, t, r, b}.
bool Collision_PointInEllipse(const int32_t rect[4], int32_t px, int32_t py);
// Fills the pass hooks' box slot.
void BBox_RegisterHooks();
