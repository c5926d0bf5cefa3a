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
  // The ellipse inscribed in the rounded rectangle {l, t, r, b}.
  bool (*preciseEllipse)(CInstance* instance, int32_t sprite, const int32_t rect[4]) = nullptr;
  // Skeletal animation, for an instance that has skeleton state: the box {left, top,
  // right, bottom} of the current pose (frame image_index, position, scales, angle),
  // false when the skeleton cannot be posed; and the skeleton's per-pixel tests. The
  // point test takes the unrounded point; the sprite test is against the other
  // instance's collision sprite, the skeleton test against the other's skeleton.
  bool (*skeletonBox)(CInstance* instance, int32_t box[4]) = nullptr;
  bool (*skeletonPoint)(CInstance* instance, float px, float py) = nullptr;
  bool (*skeletonRectangle)(CInstance* instance, const int32_t rect[4]) = nullptr;
  bool (*skeletonEllipse)(CInstance* instance, const int32_t rect[4]) = nullptr;
  bool (*skeletonLine)(CInstance* instance, int32_t xa, int32_t ya, int32_t xb,
                       int32_t yb) = nullptr;
  bool (*skeletonSprite)(CInstance* instance, CInstance* other, int32_t otherSprite) = nullptr;
  bool (*skeletonSkeleton)(CInstance* instance, CInstance* other) = nullptr;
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
// Box against box, then the rotated boxes and the per-pixel test when asked and either
// sprite is precise. An instance posed by a skeleton and without mask is tested through
// BBox_CollisionSkeleton.
bool BBox_Collision(CInstance* instance, CInstance* other, bool precise, bool refresh);
// The instance with skeleton state against another: pose boxes first, then the
// skeleton's per-pixel test when asked and a sprite is precise.
bool BBox_CollisionSkeleton(CInstance* self, CInstance* other, bool precise);
// The box of a skeleton instance from its pose (flag 0x8 cleared, 0x200 set), else the
// box recomputed when dirty.
void BBox_RefreshPose(CInstance* instance);
// Whether the point lies in the ellipse inscribed in the integer rectangle {l, t, r, b}.
bool Collision_PointInEllipse(const int32_t rect[4], int32_t px, int32_t py);
// ---- Rotated boxes (sprites whose mask is a rotated rectangle) --------------------

// Four corners in cycle order.
struct OrientedBox {
  double x[4], y[4];
};
// The collision sprite's mask box, scaled, turned by image_angle about the origin and
// placed half a pixel up and left of the position.
void BBox_GetOrientedBox(const CInstance* instance, const BBoxSpriteFacts& facts, OrientedBox* out);
// The unit normals of the edges P0-P1 and P1-P2, in single precision; a zero-length
// edge gives a zero normal, on which the box is separated from everything.
void OrientedBox_EdgeNormals(const OrientedBox& box, float normals[2][2]);
// Separating-axis tests; intervals that only touch count as separated.
bool OrientedBox_Overlap(const OrientedBox& a, const OrientedBox& b);
// On the box's own axes only, after squeezing x by |ry / rx| to make a circle.
bool OrientedBox_OverlapEllipse(const OrientedBox& box, double cx, double cy, double rx, double ry);
bool OrientedBox_OverlapLine(const OrientedBox& box, double x1, double y1, double x2, double y2);
// Strictly inside on both axes.
bool OrientedBox_ContainsPoint(const OrientedBox& box, double px, double py);
// The instance's rotated box against another instance's, a rectangle (corners (x1, y1),
// (x2, y1), (x2, y2), (x1, y2)), the ellipse inscribed in a rectangle, a line, a point.
// False when the instance has no collision sprite.
bool BBox_OrientedCollision(const CInstance* instance, const CInstance* other);
bool BBox_OrientedCollisionRectangle(const CInstance* instance, float x1, float y1, float x2,
                                     float y2);
bool BBox_OrientedCollisionEllipse(const CInstance* instance, float x1, float y1, float x2,
                                   float y2);
bool BBox_OrientedCollisionLine(const CInstance* instance, float x1, float y1, float x2, float y2);
bool BBox_OrientedCollisionPoint(const CInstance* instance, float px, float py);

// Fills the pass hooks' box slot.
void BBox_RegisterHooks();
