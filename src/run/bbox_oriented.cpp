// Rotated collision boxes: the mask box of a sprite whose mask is a rotated rectangle,
// turned with the instance, and separating-axis tests of it against another rotated
// box, a rectangle, an ellipse, a line and a point.
#include <algorithm>
#include <cmath>

#include "run/bbox.h"
#include "vm/instance.h"

namespace {

// Places a sprite's mask box in the room as four corners and decides hits by projecting shapes
// onto edge normals: one axis with a gap proves that they do not meet. The BBox_Oriented functions
// fetch an instance's box through InstanceBox and hand it to the OrientedBox tests, which work on
// corners alone. Nothing is cached, so each call uses the instance's present position, scale and
// angle.
constexpr float kPi = 3.1415927f;

struct Interval {
  double min, max;
};

// The interval starts inverted, so the first corner sets both ends. Corner order has no effect, so
// boxes mirrored by a negative scale need no special case.
Interval Project(const OrientedBox& box, const float n[2]) {
  Interval r{INFINITY, -INFINITY};
  for (int i = 0; i < 4; ++i) {
    const double d = box.x[i] * n[0] + box.y[i] * n[1];
    r.min = std::min(r.min, d);
    r.max = std::max(r.max, d);
  }
  return r;
}

// With >=, [0, 10] and [10, 20] are separated. Two [0, 0] intervals are as well, which is how a
// zero normal rules out a hit.
bool Separated(const Interval& a, const Interval& b) {
  return b.min >= a.max || a.min >= b.max;
}

bool SeparatedOnAxes(const OrientedBox& a, const OrientedBox& b, const float normals[2][2]) {
  for (int i = 0; i < 2; ++i)
    if (Separated(Project(a, normals[i]), Project(b, normals[i]))) return true;
  return false;
}

// A segment as a box whose corners pair up, so that projections treat both alike.
OrientedBox SegmentBox(double x1, double y1, double x2, double y2) {
  return {{x1, x2, x2, x1}, {y1, y2, y2, y1}};
}

// The instance's rotated box from its collision sprite; false when it has none.
bool InstanceBox(const CInstance* inst, OrientedBox* out) {
  BBoxSpriteFacts f{};
  if (BBox_CollisionSprite(inst, &f) < 0) return false;
  BBox_GetOrientedBox(inst, f, out);
  return true;
}

}  // namespace

void BBox_GetOrientedBox(const CInstance* inst, const BBoxSpriteFacts& f, OrientedBox* out) {
  const double x1 = float(std::min(f.maskLeft, f.maskRight) - f.originX) * inst->image_xscale;
  // The mask's right edge is inclusive, so 1 is added to reach the pixel's far side. Mask 0 to 15
  // with origin 8 and scale 2 gives -16 to 16; at x = 100 and angle 0 the corners lie at 83.5 and
  // 115.5.
  const double x2 = float(std::max(f.maskLeft, f.maskRight) + 1 - f.originX) * inst->image_xscale;
  const double y1 = float(std::min(f.maskTop, f.maskBottom) - f.originY) * inst->image_yscale;
  const double y2 = float(std::max(f.maskTop, f.maskBottom) + 1 - f.originY) * inst->image_yscale;
  // The angle is negated because y grows downwards: at 90 degrees the offset (1, 0) becomes (0,
  // -1), which is up on the screen.
  const double theta = double(-inst->image_angle * kPi / 180.0f);
  const double c = std::cos(theta), s = std::sin(theta);
  const double X = double(inst->x) - 0.5, Y = double(inst->y) - 0.5;
  const double cx[4] = {x1, x2, x2, x1}, cy[4] = {y1, y1, y2, y2};
  for (int i = 0; i < 4; ++i) {
    out->x[i] = c * cx[i] - s * cy[i] + X;
    out->y[i] = s * cx[i] + c * cy[i] + Y;
  }
}

// Two edges are enough, since the opposite edges of the box are parallel to them and would give
// the same axes.
void OrientedBox_EdgeNormals(const OrientedBox& box, float normals[2][2]) {
  for (int e = 0; e < 2; ++e) {
    const float dx = float(box.x[e + 1] - box.x[e]), dy = float(box.y[e + 1] - box.y[e]);
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length == 0.0f) {
      normals[e][0] = normals[e][1] = 0.0f;
    } else {
      normals[e][0] = -dy / length;
      normals[e][1] = dx / length;
    }
  }
}

bool OrientedBox_Overlap(const OrientedBox& a, const OrientedBox& b) {
  float na[2][2], nb[2][2];
  OrientedBox_EdgeNormals(a, na);
  OrientedBox_EdgeNormals(b, nb);
  return !SeparatedOnAxes(a, b, na) && !SeparatedOnAxes(a, b, nb);
}

bool OrientedBox_OverlapEllipse(const OrientedBox& box, double cx, double cy, double rx,
                                double ry) {
  // Callers hand over only ellipses that are not flat, so rx is not 0.
  const double k = std::fabs(ry / rx), r = std::fabs(ry);
  // Works on a copy, and the normals must be taken after the squeeze because it changes the
  // direction of slanted edges. With rx 20 and ry 10, k is 0.5 and a box edge at x = 40 moves to
  // 20.
  OrientedBox scaled = box;
  for (double& x : scaled.x) x *= k;
  const double sx = cx * k;
  float n[2][2];
  OrientedBox_EdgeNormals(scaled, n);
  for (const auto& axis : n) {
    const Interval b = Project(scaled, axis);
    const double c = sx * axis[0] + cy * axis[1];
    // The normals have unit length, so the circle covers c - r to c + r on either axis.
    if (c - r >= b.max || b.min >= c + r) return false;
  }
  return true;
}

bool OrientedBox_OverlapLine(const OrientedBox& box, double x1, double y1, double x2, double y2) {
  const OrientedBox line = SegmentBox(x1, y1, x2, y2);
  float n[2][2];
  OrientedBox_EdgeNormals(box, n);
  if (SeparatedOnAxes(box, line, n)) return false;
  const float dx = float(x2 - x1), dy = float(y2 - y1);
  const float length = std::sqrt(dx * dx + dy * dy);
  // A line of no length is a point: the box's own axes have settled it.
  if (length == 0.0f) return true;
  // The line's own normal is the third axis. The line shrinks to about one value on it, so the box
  // must reach past the line on both sides to count as hit.
  const float axis[2] = {-dy / length, dx / length};
  return !Separated(Project(box, axis), Project(line, axis));
}

bool OrientedBox_ContainsPoint(const OrientedBox& box, double px, double py) {
  float n[2][2];
  OrientedBox_EdgeNormals(box, n);
  for (const auto& axis : n) {
    const Interval b = Project(box, axis);
    const double p = px * axis[0] + py * axis[1];
    // A point on an edge is outside: for the interval 0 to 10, p = 10 fails. The negated form also
    // rejects NaN.
    if (!(b.min < p && p < b.max)) return false;
  }
  return true;
}

bool BBox_OrientedCollision(const CInstance* inst, const CInstance* other) {
  OrientedBox a, b;
  return InstanceBox(inst, &a) && InstanceBox(other, &b) && OrientedBox_Overlap(a, b);
}

// Swapped corners give the same answer. A rectangle without width or height has a zero normal and
// so never hits.
bool BBox_OrientedCollisionRectangle(const CInstance* inst, float x1, float y1, float x2,
                                     float y2) {
  OrientedBox a;
  const OrientedBox r{{x1, x2, x2, x1}, {y1, y1, y2, y2}};
  return InstanceBox(inst, &a) && OrientedBox_Overlap(a, r);
}

bool BBox_OrientedCollisionEllipse(const CInstance* inst, float x1, float y1, float x2, float y2) {
  OrientedBox a;
  if (!InstanceBox(inst, &a)) return false;
  const double cx = (double(x1) + x2) / 2, cy = (double(y1) + y2) / 2;
  return OrientedBox_OverlapEllipse(a, cx, cy, std::fabs(double(x1) - x2) / 2,
                                    std::fabs(double(y2) - y1) / 2);
}

bool BBox_OrientedCollisionLine(const CInstance* inst, float x1, float y1, float x2, float y2) {
  OrientedBox a;
  return InstanceBox(inst, &a) && OrientedBox_OverlapLine(a, x1, y1, x2, y2);
}

bool BBox_OrientedCollisionPoint(const CInstance* inst, float px, float py) {
  OrientedBox a;
  return InstanceBox(inst, &a) && OrientedBox_ContainsPoint(a, px, py);
}
