// A skeletal instance's bounds queries and collision tests: each poses the skeleton and
// tests against the bounding polygons of the pose.
#include <algorithm>
#include <cmath>

#include "sprite/draw_sprite_builtins.h"
#include "sprite/skeleton/skeleton_runtime.h"
#include "sprite/skeleton_instance.h"
#include "sprite/sprite.h"

using namespace skel;

// The box is written only when the answer is true; without bounding polygons the caller's values
// stay as they were.
bool CSkeletonInstance::GetBoundingBox(int32_t box[4], float frame, float x, float y, float sx,
                                       float sy, float angle) {
  if (!bounds_ || bounds_->Count() == 0) return false;
  Update(frame, x, y, sx, sy, angle, g_InstanceBeingDrawn, nullptr);
  // Adding a half before the truncating cast rounds to the nearest whole number for coordinates
  // from 0 up: 10.4 gives 10 and 10.6 gives 11.
  box[0] = int32_t(bounds_->minX + 0.5f);
  box[1] = int32_t(bounds_->minY + 0.5f);
  box[2] = int32_t(bounds_->maxX + 0.5f);
  box[3] = int32_t(bounds_->maxY + 0.5f);
  return true;
}

// Measures the pose as it stands, without advancing it to a frame or moving it. On false the
// outputs are not written, and F_GetMinMax supplies the zeros.
bool CSkeletonInstance::GetMinMax(float* minX, float* minY, float* maxX, float* maxY) {
  if (!bounds_ || bounds_->Count() == 0) return false;
  // The polygons are computed from the bones' world transforms, so these must be brought up to
  // date first.
  skeleton_->UpdateWorldTransform();
  bounds_->Update(*skeleton_, true);
  *minX = bounds_->minX;
  *minY = bounds_->minY;
  *maxX = bounds_->maxX;
  *maxY = bounds_->maxY;
  return true;
}

int32_t CSkeletonInstance::GetNumBounds() {
  if (!bounds_ || !skeleton_) return 0;
  // Refreshed before counting, so the count belongs to the skeleton's present state and not to an
  // earlier test.
  bounds_->Update(*skeleton_, true);
  return bounds_->Count();
}

// The points pointer may be null to ask for the count alone; otherwise it must have room for count
// * 2 floats. The name points into the attachment's own string, so the caller must not free it.
bool CSkeletonInstance::GetBounds(int32_t index, const char** name, int32_t* count, float* points) {
  if (!bounds_ || !skeleton_ || index < 0 || index >= bounds_->Count()) return false;
  *name = bounds_->attachments[size_t(index)]->name.c_str();
  skeleton_->UpdateWorldTransform();
  bounds_->Update(*skeleton_, true);
  // The index is tested again because the update rebuilds the polygons and may leave fewer than
  // before.
  if (index >= bounds_->Count()) return false;
  *name = bounds_->attachments[size_t(index)]->name.c_str();
  const std::vector<float>& p = bounds_->polygons[size_t(index)];
  *count = int32_t(p.size() / 2);
  if (points) std::copy(p.begin(), p.end(), points);
  return true;
}

bool CSkeletonInstance::CollisionPoint(float f, float x, float y, float sx, float sy, float a,
                                       float px, float py) {
  if (!skeleton_) return false;
  Update(f, x, y, sx, sy, a, nullptr, nullptr);
  // The box test comes first because it is cheap and spares the polygon test for points far away.
  return bounds_->AabbContainsPoint(px, py) && bounds_->ContainsPoint(px, py) != nullptr;
}

bool CSkeletonInstance::CollisionLine(float f, float x, float y, float sx, float sy, float a,
                                      float x1, float y1, float x2, float y2) {
  if (!skeleton_) return false;
  Update(f, x, y, sx, sy, a, nullptr, nullptr);
  return bounds_->IntersectsSegment(x1, y1, x2, y2) != nullptr;
}

bool CSkeletonInstance::CollisionRectangle(float f, float x, float y, float sx, float sy, float a,
                                           float x1, float y1, float x2, float y2) {
  if (!skeleton_) return false;
  Update(f, x, y, sx, sy, a, nullptr, nullptr);
  // The diagonal is tested as well as the four sides. For a rectangle from 0,0 to 10,10, a small
  // polygon around 5,5 touches no side but does cross the diagonal.
  const float lines[5][4] = {
      {x1, y1, x2, y2}, {x1, y1, x2, y1}, {x2, y1, x2, y2}, {x2, y2, x1, y2}, {x1, y2, x1, y1}};
  for (const auto& l : lines)
    if (bounds_->IntersectsSegment(l[0], l[1], l[2], l[3])) return true;
  return false;
}

// Walks the whole-number points shared by the given box and the pose's bounds and stops at the
// first one that keep accepts and a polygon contains. The caller must have posed the skeleton, as
// the bounds are read as they are.
template <typename Keep>
bool CSkeletonInstance::ScanBox(int32_t left, int32_t top, int32_t right, int32_t bottom, float,
                                float, float, float, float, Keep keep) {
  // The casts drop the fraction, so the scan may start just outside the bounds: a minX of 3.7
  // gives x0 = 3, which the later box test rejects at ox = -0.7. Without an overlap x1 ends up
  // below x0 and the loops do not run.
  const int32_t x0 = int32_t(std::max(bounds_->minX, float(left)));
  const int32_t x1 = int32_t(std::min(bounds_->maxX, float(right)));
  const int32_t y0 = int32_t(std::max(bounds_->minY, float(top)));
  const int32_t y1 = int32_t(std::min(bounds_->maxY, float(bottom)));
  // A scan of a huge overlap is cut short: the polygons of a pose are small.
  if (int64_t(x1) - x0 > 16384 || int64_t(y1) - y0 > 16384) return false;
  const float w = bounds_->maxX - bounds_->minX, h = bounds_->maxY - bounds_->minY;
  for (int32_t px = x0; px <= x1; ++px)
    for (int32_t py = y0; py <= y1; ++py) {
      // The caller's shape is asked first, so points outside it do not reach the polygon test.
      if (!keep(px, py)) continue;
      // Only points within the bounds' box can lie in a polygon.
      const float ox = float(px) - bounds_->minX, oy = float(py) - bounds_->minY;
      if (ox < 0 || oy < 0 || ox >= w || oy >= h) continue;
      if (bounds_->ContainsPoint(float(px), float(py))) return true;
    }
  return false;
}

bool CSkeletonInstance::CollisionEllipse(float f, float x, float y, float sx, float sy, float a,
                                         const int32_t box[4]) {
  if (!skeleton_) return false;
  Update(f, x, y, sx, sy, a, nullptr, nullptr);
  if (bounds_->Count() == 0) return false;
  const int32_t L = box[0], T = box[1], R = box[2], B = box[3];
  // Whole-number centre and radii: the box 0, 0, 10, 6 gives centre 5,3 and radii 5 and 3. Point
  // 8,5 is kept (0.36 + 0.44 = 0.80), and 9,5 is not (0.64 + 0.44 = 1.08).
  const int32_t cx = (L + R) / 2, rx = (R - L) / 2, cy = (T + B) / 2, ry = (B - T) / 2;
  return ScanBox(L, T, R, B, x, y, sx, sy, a, [&](int32_t px, int32_t py) {
    // A radius of 0 would divide by zero. Instead the centre column counts as 0 and others as 2,
    // whose square already exceeds 1, so the ellipse shrinks to a line.
    const double dx = rx != 0 ? double(px - cx) / rx : (px == cx ? 0.0 : 2.0);
    const double dy = ry != 0 ? double(py - cy) / ry : (py == cy ? 0.0 : 2.0);
    return dx * dx + dy * dy <= 1.0;
  });
}

bool CSkeletonInstance::CollisionSkeleton(float f, float x, float y, float sx, float sy, float a,
                                          CSkeletonInstance* other, float of, float ox, float oy,
                                          float osx, float osy, float oa) {
  if (!skeleton_ || !other || !other->skeleton_) return false;
  Update(f, x, y, sx, sy, a, nullptr, nullptr);
  // Both skeletons are posed before comparing, each with its own frame and placement, so that
  // their polygons share one space.
  other->Update(of, ox, oy, osx, osy, oa, nullptr, nullptr);
  for (const auto& poly : other->bounds_->polygons) {
    const size_t n = poly.size() / 2;
    for (size_t i = 0; i < n; ++i) {
      // The remainder closes the polygon: with 4 points, the last edge runs from point 3 back to
      // point 0.
      const size_t j = (i + 1) % n;
      if (bounds_->IntersectsSegment(poly[2 * i], poly[2 * i + 1], poly[2 * j], poly[2 * j + 1]))
        return true;
    }
  }
  return false;
}

bool CSkeletonInstance::CollisionMask(float f, float x, float y, float sx, float sy, float a,
                                      CSprite* other, const int32_t obox[4], float oframe, float ox,
                                      float oy, float osx, float osy, float oangle) {
  if (!skeleton_) return false;
  Update(f, x, y, sx, sy, a, nullptr, nullptr);
  if (!other || other->frameCount < 1 || bounds_->Count() == 0) return false;
  // The masks must be unpacked before the vector is looked at below.
  other->UnpackMasks(0);
  const SpriteMask* mask = nullptr;
  if (!other->masks.empty()) {
    int32_t m = int32_t(oframe) % int32_t(other->masks.size());
    // The remainder keeps the sign of the frame, so with 4 masks frame -1 gives -1 and is moved up
    // to 3.
    if (m < 0) m += int32_t(other->masks.size());
    mask = &other->masks[size_t(m)];
  }
  // Degrees to radians, negated because the scan turns room points back into the sprite's
  // unrotated image.
  const float ang = oangle * -0.017453292f;
  const float s = std::sin(ang), c = std::cos(ang);
  return ScanBox(obox[0], obox[1], obox[2], obox[3], x, y, sx, sy, a, [&](int32_t px, int32_t py) {
    const float dx = float(px) - ox, dy = float(py) - oy;
    if (osx == 0 || osy == 0) return false;
    // Undoes rotation, then scale, then origin. At 90 degrees, s is -1 and c is 0, so a point 10
    // above the origin (dx 0, dy -10) lands 10 pixels to the right of it in the image.
    const int32_t fx = int32_t((dy * s + dx * c) / osx + float(other->xOrigin));
    const int32_t fy = int32_t((dy * c - dx * s) / osy + float(other->yOrigin));
    if (fx < 0 || fy < 0 || fx >= other->width || fy >= other->height) return false;
    // Without precise collision the whole image rectangle counts as solid.
    if (!other->precise) return true;
    // A missing or short mask also counts as solid, and this test keeps the index below inside the
    // data.
    if (!mask || !mask->data || mask->size < other->width * other->height) return true;
    // One byte per pixel, row by row: with width 16, pixel 3,2 is byte 2 * 16 + 3 = 35.
    return mask->data[fy * other->width + fx] != 0;
  });
}
