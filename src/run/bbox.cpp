// An instance's bounding box and the collision tests against it.
#include "run/bbox.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "run/motion.h"
#include "run/pass_hooks.h"
#include "run/pass_standard.h"
#include "run/rtree.h"
#include "vm/instance.h"

// Keeps each instance's bounding box in step with its position, scale, angle and mask, and tests
// points, shapes and other instances against it. Tests run from cheap to costly: the integer box,
// then the oriented shape for a rotated rectangle, then a precise test from g_BBoxHooks. A precise
// hook that is not set lets the coarser hit stand, but without spriteFacts no test reports a hit.
// Box edges are inclusive, and a dirty flag on the instance delays the computing until a test or a
// refresh needs them.
BBoxHooks g_BBoxHooks;

namespace {

constexpr float kDegToRad = 3.1415927f / 180.0f;

// A box edge from a position, which may be any number a script stored (NaN and the
// infinities too): kept well inside the integer range, so that an edge plus or minus one
// is still an integer; NaN is the lowest.
int32_t Edge(float v) {
  constexpr int32_t kBoxLimit = (1 << 30) - 1;
  constexpr float kLimit = 1073741824.0f;
  // Written as a negation so that NaN, which fails every comparison, takes this branch too.
  if (!(v > -kLimit)) return -kBoxLimit;
  if (v >= kLimit) return kBoxLimit;
  return std::clamp(int32_t(v), -kBoxLimit, kBoxLimit);
}

// Halves go to the even neighbour, as the box has always been rounded.
int32_t Round(float v) {
  // With the default rounding mode 2.5 gives 2 and 3.5 gives 4.
  return Edge(std::nearbyint(v));
}

// Shared first test: outside the box, destroyed, or no sprite frames to test against.
bool BoxRejects(CInstance* inst, float l, float t, float r, float b, BBoxSpriteFacts* facts,
                int32_t* sprite) {
  // Must come first, since the edges read below may be out of date until the pose is refreshed.
  BBox_RefreshPose(inst);
  // The right and bottom edges are inclusive, so a box ending at column 115 covers positions up
  // to, but not including, 116: 115.5 passes and 116 is rejected.
  if (l >= float(inst->bbox_right + 1) || float(inst->bbox_left) > r ||
      t >= float(inst->bbox_bottom + 1) || float(inst->bbox_top) > b)
    return true;
  if (inst->instanceFlags & kInstanceDestroyed) return true;
  *sprite = BBox_CollisionSprite(inst, facts);
  // The sprite is checked before the count because the facts are not filled in when there is no
  // sprite.
  return *sprite < 0 || facts->frameCount <= 0;
}

}  // namespace

int32_t BBox_CollisionSprite(const CInstance* inst, BBoxSpriteFacts* facts) {
  if (!g_BBoxHooks.spriteFacts) return -1;
  // A mask of its own replaces the instance's sprite for collisions; a negative mask_index falls
  // back to the sprite.
  const int32_t sprite = inst->mask_index >= 0 ? inst->mask_index : inst->sprite_index;
  if (sprite < 0 || !g_BBoxHooks.spriteFacts(sprite, facts)) return -1;
  return sprite;
}

void BBox_Compute(CInstance* inst, bool updateIndex) {
  PassProfileScope profile(6, 2);
  BBoxSpriteFacts f{};
  // Without a usable sprite the box shrinks to the single cell at the position. This path leaves
  // the dirty flag as it was and does not touch the index.
  if (BBox_CollisionSprite(inst, &f) < 0) {
    inst->bbox_left = inst->bbox_right = Edge(inst->x);
    inst->bbox_top = inst->bbox_bottom = Edge(inst->y);
    inst->instanceFlags &= ~kInstanceFlagPrecise;
    return;
  }
  const float xs = inst->image_xscale, ys = inst->image_yscale;
  if (inst->image_angle == 0.0f) {
    // With mask columns 0 to 31, origin 16, scale 1 and x 100, l is 84 and r is 116, stored as 84
    // to 115. At scale -1, l is 116 and r is 84, and the swap gives the same box.
    int32_t l = Round(float(f.maskLeft - f.originX) * xs + inst->x);
    // Measured from the rounded left edge, so the width does not vary with the fraction of the
    // position except through this second rounding.
    int32_t r = Round(float(l) + float(f.maskRight - f.maskLeft + 1) * xs);
    if (l > r) std::swap(l, r);
    int32_t t = Round(float(f.maskTop - f.originY) * ys + inst->y);
    int32_t b = Round(float(t) + float(f.maskBottom - f.maskTop + 1) * ys);
    if (t > b) std::swap(t, b);
    inst->bbox_left = l;
    inst->bbox_top = t;
    inst->bbox_right = r - 1;
    inst->bbox_bottom = b - 1;
  } else {
    // Mask edges relative to the origin, scaled but not yet turned. The +1 makes the far edge
    // exclusive, and the -1 after rounding below makes it inclusive again.
    const float x1 = float(std::min(f.maskLeft, f.maskRight) - f.originX) * xs;
    const float x2 = float(std::max(f.maskLeft, f.maskRight) + 1 - f.originX) * xs;
    const float y1 = float(std::min(f.maskTop, f.maskBottom) - f.originY) * ys;
    const float y2 = float(std::max(f.maskTop, f.maskBottom) + 1 - f.originY) * ys;
    const float a = inst->image_angle * kDegToRad;
    const float c = std::cos(a), s = std::sin(a);
    // A corner (dx, dy) turns to (x + c*dx + s*dy, y + c*dy - s*dx). Each term depends on one
    // offset alone, so adding the separate minima or maxima gives the extremes of all four
    // corners. The minus sign is why the top subtracts a maximum and the bottom a minimum.
    inst->bbox_left = Round(inst->x + std::min(c * x1, c * x2) + std::min(s * y1, s * y2));
    inst->bbox_right = Round(inst->x + std::max(c * x1, c * x2) + std::max(s * y1, s * y2)) - 1;
    inst->bbox_top = Round(std::min(c * y1, c * y2) + inst->y - std::max(s * x1, s * x2));
    inst->bbox_bottom = Round(std::max(c * y1, c * y2) + inst->y - std::min(s * x1, s * x2)) - 1;
  }
  if (f.precise)
    inst->instanceFlags |= kInstanceFlagPrecise;
  else
    inst->instanceFlags &= ~kInstanceFlagPrecise;
  // Cleared before the index hook runs, so a refresh made from inside it would not compute the box
  // again.
  inst->instanceFlags &= ~kInstanceFlagBBoxDirty;
  if (updateIndex && g_BBoxHooks.rtreeUpdateInstance) g_BBoxHooks.rtreeUpdateInstance(inst);
}

void BBox_Refresh(CInstance* inst) {
  if (inst->instanceFlags & kInstanceFlagBBoxDirty) BBox_Compute(inst, true);
}

// The skeleton hook is asked on every call, whether or not the box is dirty, and its box is stored
// without updating the index. When there is no skeleton, or the hook gives no box, the ordinary
// dirty-flag refresh applies.
void BBox_RefreshPose(CInstance* inst) {
  int32_t box[4];
  if (inst->skeleton && g_BBoxHooks.skeletonBox && g_BBoxHooks.skeletonBox(inst, box)) {
    inst->bbox_left = box[0];
    inst->bbox_top = box[1];
    inst->bbox_right = box[2];
    inst->bbox_bottom = box[3];
    // Marking the instance precise lets the rectangle, ellipse and line tests go on to their
    // skeleton hooks.
    inst->instanceFlags = (inst->instanceFlags & ~kInstanceFlagBBoxDirty) | kInstanceFlagPrecise;
    return;
  }
  BBox_Refresh(inst);
}

bool BBox_CollisionPoint(CInstance* inst, float x, float y, bool precise) {
  BBoxSpriteFacts f{};
  int32_t sprite = -1;
  // The point is passed as a rectangle of no size, so the shared box test serves here too.
  if (BoxRejects(inst, x, y, x, y, &f, &sprite)) return false;
  if (f.rotatedRectangle && !BBox_OrientedCollisionPoint(inst, x, y)) return false;
  if (!precise || !f.precise) return true;
  if (inst->skeleton) return !g_BBoxHooks.skeletonPoint || g_BBoxHooks.skeletonPoint(inst, x, y);
  return !g_BBoxHooks.precisePoint || g_BBoxHooks.precisePoint(inst, sprite, Round(x), Round(y));
}

bool BBox_CollisionRectangle(CInstance* inst, float x1, float y1, float x2, float y2,
                             bool precise) {
  // Corners may come in either order; the box test and the precise hooks get them sorted.
  const float l = std::min(x1, x2), r = std::max(x1, x2);
  const float t = std::min(y1, y2), b = std::max(y1, y2);
  BBoxSpriteFacts f{};
  int32_t sprite = -1;
  if (BoxRejects(inst, l, t, r, b, &f, &sprite)) return false;
  if (f.rotatedRectangle && !BBox_OrientedCollisionRectangle(inst, x1, y1, x2, y2)) return false;
  // Reads the instance's flag, not the sprite's facts, so a skeleton posed by its hook counts as
  // precise even when its sprite does not.
  if (!precise || !(inst->instanceFlags & kInstanceFlagPrecise)) return true;
  const int32_t rect[4] = {Round(l), Round(t), Round(r), Round(b)};
  if (inst->skeleton)
    return !g_BBoxHooks.skeletonRectangle || g_BBoxHooks.skeletonRectangle(inst, rect);
  return !g_BBoxHooks.preciseRectangle || g_BBoxHooks.preciseRectangle(inst, sprite, rect);
}

// Adds the squared distances from the centre, each as a fraction of its radius; a sum up to 1 is
// inside. For the rectangle 0, 0, 10, 4 the centre is (5, 2) and the radii are 5 and 2: (8, 3)
// gives 0.36 + 0.25 and is inside, while the corner (10, 4) gives 2 and is not.
bool Collision_PointInEllipse(const int32_t rect[4], int32_t px, int32_t py) {
  // In 64 bits: a rectangle across the whole range of positions spans more than 32 bits.
  const int64_t cx = (int64_t(rect[0]) + rect[2]) / 2, cy = (int64_t(rect[1]) + rect[3]) / 2;
  const int64_t rx = (int64_t(rect[2]) - rect[0]) / 2, ry = (int64_t(rect[3]) - rect[1]) / 2;
  // A radius that truncates to 0 leaves a line: only points on it are inside, and
  // nothing is divided by zero.
  auto term = [](int64_t d, int64_t r, double* out) {
    // Columns 3 to 4 give radius 0 and centre 3, so only column 3 counts.
    if (r == 0) {
      *out = 0;
      return d == 0;
    }
    *out = double(d) / double(r);
    *out *= *out;
    return true;
  };
  double a = 0, b = 0;
  if (!term(px - cx, rx, &a) || !term(py - cy, ry, &b)) return false;
  return a + b <= 1.0;
}

bool BBox_CollisionEllipse(CInstance* inst, float x1, float y1, float x2, float y2, bool precise) {
  const float l = std::min(x1, x2), r = std::max(x1, x2);
  const float t = std::min(y1, y2), b = std::max(y1, y2);
  BBoxSpriteFacts f{};
  int32_t sprite = -1;
  if (BoxRejects(inst, l, t, r, b, &f, &sprite)) return false;
  // An ellipse that rounds to no width or no height is tested as a rectangle.
  if (Round(x1) == Round(x2) || Round(y1) == Round(y2))
    return BBox_CollisionRectangle(inst, x1, y1, x2, y2, precise);
  const int32_t rect[4] = {Round(l), Round(t), Round(r), Round(b)};
  // If the centre lies within the box's columns or rows, the corner test is skipped and the
  // overlap already found stands.
  const float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
  const bool outsideColumns = cx < float(inst->bbox_left) || cx > float(inst->bbox_right);
  const bool outsideRows = cy < float(inst->bbox_top) || cy > float(inst->bbox_bottom);
  // With the centre off both spans, the ellipse reaches the box only through a corner.
  if (outsideColumns && outsideRows &&
      !Collision_PointInEllipse(rect, inst->bbox_left, inst->bbox_top) &&
      !Collision_PointInEllipse(rect, inst->bbox_left, inst->bbox_bottom) &&
      !Collision_PointInEllipse(rect, inst->bbox_right, inst->bbox_top) &&
      !Collision_PointInEllipse(rect, inst->bbox_right, inst->bbox_bottom))
    return false;
  if (f.rotatedRectangle && !BBox_OrientedCollisionEllipse(inst, x1, y1, x2, y2)) return false;
  if (!precise || !(inst->instanceFlags & kInstanceFlagPrecise)) return true;
  if (inst->skeleton)
    return !g_BBoxHooks.skeletonEllipse || g_BBoxHooks.skeletonEllipse(inst, rect);
  return !g_BBoxHooks.preciseEllipse || g_BBoxHooks.preciseEllipse(inst, sprite, rect);
}

bool BBox_CollisionLine(CInstance* inst, float x1, float y1, float x2, float y2, bool precise) {
  BBoxSpriteFacts f{};
  int32_t sprite = -1;
  if (BoxRejects(inst, std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2), &f,
                 &sprite))
    return false;
  float xa = x1, ya = y1, xb = x2, yb = y2;
  // Ordered left to right for the clipping; the y values move along so that each end stays whole.
  if (xa > xb) {
    std::swap(xa, xb);
    std::swap(ya, yb);
  }
  // Clip to the box's columns; the +1 keeps a vertical line's slope finite.
  const float left = float(inst->bbox_left), right = float(inst->bbox_right + 1);
  if (left > xa) {
    // From (0, 0) to (9, 9) with left at 5, the slope is 10/10 and the start moves to (5, 5).
    ya += (yb - ya + 1) / (xb - xa + 1) * (left - xa);
    xa = left;
  }
  if (xb > right) {
    // Uses the start as already clipped above, so the order of the two clips affects the result.
    yb += (yb - ya + 1) / (xb - xa + 1) * (right - xb);
    xb = right;
  }
  const float top = float(inst->bbox_top), bottom = float(inst->bbox_bottom + 1);
  // Catches a slanted line whose own bounds overlap the box while the part within the box's
  // columns passes wholly above or below it.
  if ((top > ya && top > yb) || (ya >= bottom && yb >= bottom)) return false;
  if (f.rotatedRectangle && !BBox_OrientedCollisionLine(inst, xa, ya, xb, yb)) return false;
  if (!precise || !(inst->instanceFlags & kInstanceFlagPrecise)) return true;
  const int32_t ia = Round(xa), ja = Round(ya), ib = Round(xb), jb = Round(yb);
  if (inst->skeleton)
    return !g_BBoxHooks.skeletonLine || g_BBoxHooks.skeletonLine(inst, ia, ja, ib, jb);
  return !g_BBoxHooks.preciseLine || g_BBoxHooks.preciseLine(inst, sprite, ia, ja, ib, jb);
}

namespace {

// Shared edges count: 0 to 15 overlaps 15 to 20, but not 16 to 31.
bool BoxesOverlap(const CInstance* a, const CInstance* b) {
  return b->bbox_left <= a->bbox_right && b->bbox_right >= a->bbox_left &&
         b->bbox_top <= a->bbox_bottom && b->bbox_bottom >= a->bbox_top;
}

}  // namespace

bool BBox_Collision(CInstance* inst, CInstance* other, bool precise, bool refresh) {
  PassProfileScope profile(6, 1);
  if (other == inst || (inst->instanceFlags & kInstanceDestroyed) ||
      (other->instanceFlags & kInstanceDestroyed))
    return false;
  // A skeleton takes this path only when no mask replaces it. The next line swaps the arguments so
  // that the skeleton always comes first.
  if (inst->skeleton && inst->mask_index < 0) return BBox_CollisionSkeleton(inst, other, precise);
  if (other->skeleton && other->mask_index < 0) return BBox_CollisionSkeleton(other, inst, precise);
  // A caller that passes false must have brought both boxes up to date itself, as the overlap test
  // below reads them as stored.
  if (refresh) {
    BBox_Refresh(other);
    BBox_Refresh(inst);
  }
  if (!BoxesOverlap(inst, other)) return false;
  BBoxSpriteFacts fa{}, fb{};
  const int32_t sa = BBox_CollisionSprite(inst, &fa), sb = BBox_CollisionSprite(other, &fb);
  if (sa < 0 || sb < 0 || fa.frameCount <= 0 || fb.frameCount <= 0) return false;
  // One precise sprite is enough to ask for the per-pixel test.
  const bool perPixel = precise && (fa.precise || fb.precise);
  // Two plain upright boxes skip the oriented test, since their overlap already settles the
  // matter.
  if ((fa.rotatedRectangle || fb.rotatedRectangle || perPixel) &&
      !BBox_OrientedCollision(inst, other))
    return false;
  if (!perPixel || !g_BBoxHooks.preciseInstances) return true;
  return g_BBoxHooks.preciseInstances(inst, sa, other, sb);
}

// Expects self to be the skeleton; other may be a skeleton or a plain sprite, which decides the
// precise hook. Both poses are refreshed here whatever BBox_Collision was told about refreshing.
bool BBox_CollisionSkeleton(CInstance* self, CInstance* other, bool precise) {
  BBox_RefreshPose(self);
  BBox_RefreshPose(other);
  if (!BoxesOverlap(self, other)) return false;
  BBoxSpriteFacts fo{};
  const int32_t so = BBox_CollisionSprite(other, &fo);
  if (so < 0 || fo.frameCount <= 0) return false;
  if (!precise) return true;
  BBoxSpriteFacts fs{};
  // Looks up self's own sprite directly, whereas other is judged by its collision sprite, which
  // may be a mask.
  const bool selfPrecise = g_BBoxHooks.spriteFacts && self->sprite_index >= 0 &&
                           g_BBoxHooks.spriteFacts(self->sprite_index, &fs) && fs.precise;
  if (!selfPrecise && !fo.precise) return true;
  if (other->skeleton)
    return !g_BBoxHooks.skeletonSkeleton || g_BBoxHooks.skeletonSkeleton(self, other);
  return !g_BBoxHooks.skeletonSprite || g_BBoxHooks.skeletonSprite(self, other, so);
}

void BBox_RegisterHooks() {
  g_PassHooks.ComputeBoundingBox = [](CInstance* inst) { BBox_Compute(inst, true); };
  // An index hook that was set earlier is kept.
  if (!g_BBoxHooks.rtreeUpdateInstance) g_BBoxHooks.rtreeUpdateInstance = RTree_UpdateInstance;
}
