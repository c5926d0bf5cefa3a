// Bounding polygons of a posed skeleton with their box, point and segment tests, and the
// clipping of triangles by a convex polygon.
#include <algorithm>
#include <cmath>

#include "core/console.h"
#include "sprite/skeleton/skeleton_runtime.h"

namespace skel {
namespace {

// Positive when b turns from a the way the y axis turns from the x axis, negative for the other
// way, zero when they are parallel: (1,0) and (0,1) give 1. The geometry below reads the sign as
// the side of a line.
float Cross(float ax, float ay, float bx, float by) {
  return ax * by - ay * bx;
}

// Compares the sides on which each segment's ends lie relative to the other segment's line.
// Touching ends and overlapping collinear segments count as crossing.
bool SegmentsCross(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4) {
  const float d1 = Cross(x2 - x1, y2 - y1, x3 - x1, y3 - y1);
  const float d2 = Cross(x2 - x1, y2 - y1, x4 - x1, y4 - y1);
  const float d3 = Cross(x4 - x3, y4 - y3, x1 - x3, y1 - y3);
  const float d4 = Cross(x4 - x3, y4 - y3, x2 - x3, y2 - y3);
  // A proper crossing needs strictly opposite signs in both pairs; a zero is left to the touching
  // cases below.
  if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
    return true;
  // This is only a box test, so it proves that the point is on the segment only once the matching
  // cross product is zero.
  const auto on = [](float ax, float ay, float bx, float by, float px, float py) {
    return std::min(ax, bx) <= px && px <= std::max(ax, bx) && std::min(ay, by) <= py &&
           py <= std::max(ay, by);
  };
  // For (0,0)-(10,0) and (5,0)-(5,5), d1 is 0 and x 5 lies within 0..10, so the touch counts.
  return (d1 == 0 && on(x1, y1, x2, y2, x3, y3)) || (d2 == 0 && on(x1, y1, x2, y2, x4, y4)) ||
         (d3 == 0 && on(x3, y3, x4, y4, x1, y1)) || (d4 == 0 && on(x3, y3, x4, y4, x2, y2));
}

// Shoelace sum, positive when the points run in the direction Cross calls positive. The unit
// square (0,0), (1,0), (1,1), (0,1) sums to 2 and gives 1.
float SignedArea(const std::vector<float>& p) {
  float a = 0;
  const size_t n = p.size() / 2;
  for (size_t i = 0; i < n; ++i) {
    const size_t j = (i + 1) % n;
    a += p[2 * i] * p[2 * j + 1] - p[2 * j] * p[2 * i + 1];
  }
  return a / 2;
}

}  // namespace

// Takes a snapshot of the pose, so it must run again after the skeleton moves. polygons and
// attachments are filled in step, and the queries rely on equal indexes. The attachment pointers
// are borrowed. Without updateAabb the box keeps its earlier values.
void SkeletonBounds::Update(const Skeleton& skeleton, bool updateAabb) {
  polygons.clear();
  attachments.clear();
  for (auto& slot : skeleton.slots) {
    const Attachment* a = slot->attachment;
    if (!a || a->type != AttachmentType::BoundingBox) continue;
    const auto* box = static_cast<const BoundingBoxAttachment*>(a);
    std::vector<float> poly(size_t(box->worldVerticesLength));
    ComputeWorldVertices(*box, *slot, 0, box->worldVerticesLength, poly.data(), 0, 2);
    polygons.push_back(std::move(poly));
    attachments.push_back(box);
  }
  if (!updateAabb) return;
  // The inverted start values make the first vertex set all four sides.
  minX = minY = 1e30f;
  maxX = maxY = -1e30f;
  bool any = false;
  for (auto& p : polygons)
    for (size_t i = 0; i + 1 < p.size(); i += 2) {
      any = true;
      minX = std::min(minX, p[i]);
      maxX = std::max(maxX, p[i]);
      minY = std::min(minY, p[i + 1]);
      maxY = std::max(maxY, p[i + 1]);
    }
  // With no vertices the box collapses to the origin instead of keeping the inverted limits.
  if (!any) minX = minY = maxX = maxY = 0;
}

bool SkeletonBounds::AabbContainsPoint(float x, float y) const {
  return x >= minX && x <= maxX && y >= minY && y <= maxY;
}

bool SkeletonBounds::AabbIntersectsSegment(float x1, float y1, float x2, float y2) const {
  // A quick rejection: it returns false only when both ends lie on or beyond the same side. A
  // segment running along a side is therefore rejected, although AabbContainsPoint counts the
  // border as inside.
  if ((x1 <= minX && x2 <= minX) || (y1 <= minY && y2 <= minY) || (x1 >= maxX && x2 >= maxX) ||
      (y1 >= maxY && y2 >= maxY))
    return false;
  return true;
}

// Even-odd rule: each edge crossed by a ray towards larger x flips the answer. It works for
// concave polygons and for either winding.
bool SkeletonBounds::PolygonContains(const std::vector<float>& p, float x, float y) {
  const size_t n = p.size() / 2;
  bool inside = false;
  // j trails i by one vertex and starts at the last, so the closing edge is tested too. For an
  // empty polygon n - 1 wraps, but the loop body is never entered.
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    const float xi = p[2 * i], yi = p[2 * i + 1], xj = p[2 * j], yj = p[2 * j + 1];
    // One end must be strictly below y and the other not, so a vertex shared by two edges is not
    // counted twice and a horizontal edge never reaches the division. In a square from 0 to 10,
    // point (5,5) passes only the right edge's test, 5 < 10, and flips once.
    if ((yi < y) != (yj < y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
  }
  return inside;
}

// Only the outline is tested, so a segment lying wholly inside the polygon returns false.
bool SkeletonBounds::PolygonIntersectsSegment(const std::vector<float>& p, float x1, float y1,
                                              float x2, float y2) {
  const size_t n = p.size() / 2;
  for (size_t i = 0; i < n; ++i) {
    const size_t j = (i + 1) % n;
    if (SegmentsCross(x1, y1, x2, y2, p[2 * i], p[2 * i + 1], p[2 * j], p[2 * j + 1])) return true;
  }
  return false;
}

// Polygons are tried in the order of the skeleton's slots and the first hit wins. The box is not
// consulted here; a caller wanting the cheap test makes it first.
const BoundingBoxAttachment* SkeletonBounds::ContainsPoint(float x, float y) const {
  for (size_t i = 0; i < polygons.size(); ++i)
    if (PolygonContains(polygons[i], x, y)) return attachments[i];
  return nullptr;
}

const BoundingBoxAttachment* SkeletonBounds::IntersectsSegment(float x1, float y1, float x2,
                                                               float y2) const {
  for (size_t i = 0; i < polygons.size(); ++i)
    if (PolygonIntersectsSegment(polygons[i], x1, y1, x2, y2)) return attachments[i];
  return nullptr;
}

// ---- Clipping ---------------------------------------------------------------------------

bool SkeletonClipping::IsConvex(const std::vector<float>& p) {
  const size_t n = p.size() / 2;
  if (n < 3) return false;
  int sign = 0;
  for (size_t i = 0; i < n; ++i) {
    const size_t j = (i + 1) % n, k = (i + 2) % n;
    const float c = Cross(p[2 * j] - p[2 * i], p[2 * j + 1] - p[2 * i + 1], p[2 * k] - p[2 * j],
                          p[2 * k + 1] - p[2 * j + 1]);
    // Collinear or repeated points give no turn and must not fix or contradict the sign.
    if (c == 0) continue;
    const int s = c > 0 ? 1 : -1;
    if (sign && s != sign) return false;
    sign = s;
  }
  return true;
}

// Monotone chain: the sorted points are swept once forwards and once backwards, and the result
// turns the positive way. Fewer than three distinct points come back as they are, for the caller
// to refuse.
std::vector<float> SkeletonClipping::ConvexHull(const std::vector<float>& polygon) {
  std::vector<std::pair<float, float>> pts;
  for (size_t i = 0; i + 1 < polygon.size(); i += 2) pts.emplace_back(polygon[i], polygon[i + 1]);
  std::sort(pts.begin(), pts.end());
  // unique removes only neighbours, so it depends on the sort above.
  pts.erase(std::unique(pts.begin(), pts.end()), pts.end());
  if (pts.size() < 3) {
    std::vector<float> out;
    for (auto& q : pts) out.insert(out.end(), {q.first, q.second});
    return out;
  }
  std::vector<std::pair<float, float>> h(pts.size() * 2);
  size_t k = 0;
  const auto turn = [](const std::pair<float, float>& o, const std::pair<float, float>& a,
                       const std::pair<float, float>& b) {
    return Cross(a.first - o.first, a.second - o.second, b.first - o.first, b.second - o.second);
  };
  // Popping on a zero turn as well drops points in the middle of a straight side.
  for (size_t i = 0; i < pts.size(); ++i) {
    while (k >= 2 && turn(h[k - 2], h[k - 1], pts[i]) <= 0) --k;
    h[k++] = pts[i];
  }
  // t marks the end of the first chain, so the backward sweep cannot pop points belonging to it.
  for (size_t i = pts.size() - 1, t = k + 1; i > 0; --i) {
    while (k >= t && turn(h[k - 2], h[k - 1], pts[i - 1]) <= 0) --k;
    h[k++] = pts[i - 1];
  }
  // The backward sweep ends on the starting point again; the repeat is dropped.
  h.resize(k - 1);
  std::vector<float> out;
  for (auto& q : h) out.insert(out.end(), {q.first, q.second});
  return out;
}

// Returns the number of polygon points, or 0 when nothing was started. Clips do not nest: while
// one is active a further start is ignored.
int32_t SkeletonClipping::ClipStart(const Slot& slot, const ClippingAttachment& clip) {
  if (clip_) return 0;
  const int32_t n = clip.worldVerticesLength;
  if (n < 6) return 0;
  polygon_.assign(size_t(n), 0.0f);
  ComputeWorldVertices(clip, slot, 0, n, polygon_.data(), 0, 2);
  if (!IsConvex(polygon_)) {
    DebugConsole->Output("Skeleton: clipping polygon %s is concave and clips by its convex hull\n",
                         clip.name.c_str());
    polygon_ = ConvexHull(polygon_);
  }
  // The hull may have collapsed to a point or a line, which has no inside to clip to.
  if (polygon_.size() < 6) return 0;
  if (SignedArea(polygon_) < 0) {
    // Keep the polygon turning the positive way so that "inside" is the left of each edge.
    std::vector<float> r;
    for (size_t i = polygon_.size(); i >= 2; i -= 2)
      r.insert(r.end(), {polygon_[i - 2], polygon_[i - 1]});
    polygon_ = r;
  }
  // Set last, so a refused polygon does not block the next ClipStart. The pointer is borrowed and
  // must stay valid until ClipEnd.
  clip_ = &clip;
  return int32_t(polygon_.size() / 2);
}

void SkeletonClipping::ClipEnd(const Slot& slot) {
  if (clip_ && clip_->endSlot == slot.data) ClipEnd();
}

void SkeletonClipping::ClipEnd() {
  clip_ = nullptr;
  polygon_.clear();
  clippedVertices.clear();
  clippedUVs.clear();
  clippedTriangles.clear();
}

// Cuts each triangle by one polygon edge after another (Sutherland-Hodgman) and replaces the
// results of the previous call. stride counts floats per vertex with x and y first, while uvs are
// packed pairs.
void SkeletonClipping::ClipTriangles(const float* vertices, const uint16_t* triangles,
                                     int32_t triangleCount, const float* uvs, int32_t stride) {
  clippedVertices.clear();
  clippedUVs.clear();
  clippedTriangles.clear();
  const size_t edges = polygon_.size() / 2;
  std::vector<float> in, out;
  for (int32_t t = 0; t < triangleCount; ++t) {
    const uint16_t* tri = triangles + t * 3;
    const float x1 = vertices[tri[0] * stride], y1 = vertices[tri[0] * stride + 1];
    const float x2 = vertices[tri[1] * stride], y2 = vertices[tri[1] * stride + 1];
    const float x3 = vertices[tri[2] * stride], y3 = vertices[tri[2] * stride + 1];
    in = {x1, y1, x2, y2, x3, y3};
    for (size_t e = 0; e < edges && !in.empty(); ++e) {
      const float ex = polygon_[2 * e], ey = polygon_[2 * e + 1];
      const float fx = polygon_[2 * ((e + 1) % edges)], fy = polygon_[2 * ((e + 1) % edges) + 1];
      out.clear();
      const size_t n = in.size() / 2;
      for (size_t i = 0; i < n; ++i) {
        const float px = in[2 * i], py = in[2 * i + 1];
        const float qx = in[2 * ((i + 1) % n)], qy = in[2 * ((i + 1) % n) + 1];
        const float sp = Cross(fx - ex, fy - ey, px - ex, py - ey);
        const float sq = Cross(fx - ex, fy - ey, qx - ex, qy - ey);
        if (sp >= 0) out.insert(out.end(), {px, py});
        if ((sp >= 0) != (sq >= 0)) {
          // The two signs differ here, so the divisor cannot be zero. With sp 3 and sq -1, s is
          // 0.75 and the new point lies three quarters of the way from p to q.
          const float s = sp / (sp - sq);
          out.insert(out.end(), {px + (qx - px) * s, py + (qy - py) * s});
        }
      }
      in.swap(out);
    }
    if (in.size() < 6) continue;
    // Texture coordinates by the position's barycentric weights in the source triangle.
    const float u1 = uvs[tri[0] * 2], v1 = uvs[tri[0] * 2 + 1];
    const float u2 = uvs[tri[1] * 2], v2 = uvs[tri[1] * 2 + 1];
    const float u3 = uvs[tri[2] * 2], v3 = uvs[tri[2] * 2 + 1];
    const float d = (y2 - y3) * (x1 - x3) + (x3 - x2) * (y1 - y3);
    // A triangle without area gets zero weights for a and b, so its points take the third corner's
    // coordinates and no division by zero happens.
    const float inv = d != 0 ? 1 / d : 0;
    const size_t base = clippedVertices.size() / 2;
    // Indices are 16 bits wide. Stopping before anything of this triangle is added leaves the
    // output complete up to the previous one.
    if (base + in.size() / 2 > 65535) break;
    for (size_t i = 0; i + 1 < in.size(); i += 2) {
      const float x = in[i], y = in[i + 1];
      const float a = ((y2 - y3) * (x - x3) + (x3 - x2) * (y - y3)) * inv;
      const float b = ((y3 - y1) * (x - x3) + (x1 - x3) * (y - y3)) * inv;
      const float c = 1 - a - b;
      clippedVertices.insert(clippedVertices.end(), {x, y});
      clippedUVs.insert(clippedUVs.end(), {u1 * a + u2 * b + u3 * c, v1 * a + v2 * b + v3 * c});
    }
    // The cut piece is convex, so a fan from its first point covers it: five points give (0,1,2),
    // (0,2,3) and (0,3,4), each shifted by base.
    for (size_t i = 1; i + 1 < in.size() / 2; ++i)
      clippedTriangles.insert(clippedTriangles.end(),
                              {uint16_t(base), uint16_t(base + i), uint16_t(base + i + 1)});
  }
}

}  // namespace skel
