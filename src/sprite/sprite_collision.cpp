// Precise collisions: room pixels mapped into frame pixels through the instance's origin,
// scale and rotation, and read in the collision mask of its frame.
#include <algorithm>
#include <cmath>

#include "core/hook.h"
#include "core/value_convert.h"
#include "sprite/sprite.h"

namespace {

// Angles arrive in degrees while std::sin and std::cos take radians. Both users in this file
// negate the angle as well, because the mapping runs backwards, from the room into the frame.
constexpr float kDegToRad = 3.1415927f / 180.0f;

// Holds one placed frame for the length of one test. It borrows the sprite and the mask and
// expects sinA and cosA of the negated angle, so that Hit undoes the rotation first, then the
// scale, then the origin.
struct Mapper {
  const CSprite* s;
  const SpriteMask* mask;
  float x, y, xscale, yscale, sinA, cosA;

  // The rotating map of a room pixel; a zero scale reaches no pixel.
  bool Hit(float i, float j) const {
    if (xscale == 0.0f || yscale == 0.0f) return false;
    // Measures from the pixel's centre, half a pixel past its corner. With x 100, xscale 2,
    // xOrigin 8 and no angle, room pixel 103 gives dx 3.5, then 1.75 + 8 = 9.75, so column 9. The
    // half pixel also makes mirrored scales land on the right column: xscale -1 at pixel 100 gives
    // 7.5, column 7.
    const float dx = i - (x - 0.5f), dy = j - (y - 0.5f);
    const int32_t u = Double_FloorInt32((dy * sinA + dx * cosA) / xscale + float(s->xOrigin));
    const int32_t v = Double_FloorInt32((dy * cosA - dx * sinA) / yscale + float(s->yOrigin));
    return Read(u, v);
  }
  // The mask is row by row at the full frame width, one entry per pixel, nonzero being solid. The
  // range test must come before the index, since callers pass pixels that fall outside the frame.
  bool Read(int32_t u, int32_t v) const {
    if (u < 0 || v < 0 || u >= s->width || v >= s->height) return false;
    return mask->data[v * s->width + u] != 0;
  }
};

}  // namespace

// The common start: masks unpacked; none built answers the box; no frames false.
#define KV_SPRITE_PRECISE_START(frame)           \
  UnpackMasks(frame);                            \
  if (!masksBuilt || masks.empty()) return true; \
  if (frameCount < 1) return false;              \
  const SpriteMask* mask = MaskFor(frame);       \
  const float a = -angle * kDegToRad;            \
  const Mapper map{this, mask, float(x), float(y), xscale, yscale, std::sin(a), std::cos(a)};

// The box parameter goes unnamed because a single pixel needs no clipping; Read rejects a point
// outside the frame.
bool CSprite::PreciseCollisionPoint(int32_t frame, const int32_t[4], int32_t x, int32_t y,
                                    float xscale, float yscale, float angle, int32_t px,
                                    int32_t py) {
  // The start is a macro because it returns from the calling method and leaves mask and map
  // declared for the code after it.
  KV_SPRITE_PRECISE_START(frame)
  if (std::fabs(angle) >= 0.0001f) return map.Hit(float(px), float(py));
  // Hit makes this test itself, but the unrotated path divides here and needs its own.
  if (xscale == 0.0f || yscale == 0.0f) return false;
  const int32_t u = Double_FloorInt32((float(px) - (float(x) - 0.5f)) / xscale + float(xOrigin));
  const int32_t v = Double_FloorInt32((float(py) - (float(y) - 0.5f)) / yscale + float(yOrigin));
  return map.Read(u, v);
}

// Scans the overlap of the two boxes, edges included, and stops at the first solid pixel. An empty
// overlap runs no loop and gives false, though a sprite without masks has already answered true.
bool CSprite::PreciseCollisionRectangle(int32_t frame, const int32_t bbox[4], int32_t x, int32_t y,
                                        float xscale, float yscale, float angle,
                                        const int32_t rect[4]) {
  KV_SPRITE_PRECISE_START(frame)
  const int32_t l = std::max(rect[0], bbox[0]), r = std::min(rect[2], bbox[2]);
  const int32_t t = std::max(rect[1], bbox[1]), b = std::min(rect[3], bbox[3]);
  // With unit scales and no rotation the half pixel disappears in the floor, so whole-number
  // offsets give the same column and row as Hit without its float work.
  const bool plain = xscale == 1.0f && yscale == 1.0f && std::fabs(angle) < 0.0001f;
  // The counters are 64-bit because the upper edge is inclusive: a 32-bit counter could not step
  // past an edge at the largest int32_t and end the loop.
  for (int64_t j = t; j <= b; ++j)
    for (int64_t i = l; i <= r; ++i)
      if (plain ? map.Read(i - x + xOrigin, j - y + yOrigin) : map.Hit(float(i), float(j)))
        return true;
  return false;
}

bool CSprite::PreciseCollisionEllipse(int32_t frame, const int32_t bbox[4], int32_t x, int32_t y,
                                      float xscale, float yscale, float angle,
                                      const int32_t rect[4]) {
  KV_SPRITE_PRECISE_START(frame)
  const float cx = float((rect[0] + rect[2]) / 2), cy = float((rect[1] + rect[3]) / 2);
  // Centre and radii are halved as integers, so a rectangle from 0 to 10 has centre 5 and radius
  // 5.
  const float rx = float((rect[2] - rect[0]) / 2), ry = float((rect[3] - rect[1]) / 2);
  const int32_t l = std::max(rect[0], bbox[0]), r = std::min(rect[2], bbox[2]);
  const int32_t t = std::max(rect[1], bbox[1]), b = std::min(rect[3], bbox[3]);
  const bool plain = xscale == 1.0f && yscale == 1.0f && std::fabs(angle) < 0.0001f;
  for (int64_t j = t; j <= b; ++j)
    for (int64_t i = l; i <= r; ++i) {
      const float ey = (float(j) - cy) / ry, ex = (float(i) - cx) / rx;
      // A radius of 0 makes the centre 0/0, a NaN, which is not greater than 1, so that pixel is
      // still looked up. Turning the test round to keep only values up to 1 would drop it.
      if (ey * ey + ex * ex > 1.0f) continue;
      if (plain ? map.Read(xOrigin + (i - x), j - y + yOrigin) : map.Hit(float(i), float(j)))
        return true;
    }
  return false;
}

bool CSprite::PreciseCollisionLine(int32_t frame, const int32_t bbox[4], int32_t x, int32_t y,
                                   float xscale, float yscale, float angle, int32_t x1, int32_t y1,
                                   int32_t x2, int32_t y2) {
  if (x1 == x2 || y1 == y2) {
    const int32_t rect[4] = {x1, std::min(y1, y2), x2, std::max(y1, y2)};
    return PreciseCollisionRectangle(frame, bbox, x, y, xscale, yscale, angle, rect);
  }
  // Neither coordinate difference is zero from here on, so the slope divisions below have a
  // divisor.
  KV_SPRITE_PRECISE_START(frame)
  if (std::abs(x2 - x1) < std::abs(y2 - y1)) {
    // Both ends swap together, which keeps the same line and lets the loop count upwards.
    if (y1 > y2) {
      std::swap(x1, x2);
      std::swap(y1, y2);
    }
    // Steps along the longer axis so that no row is skipped, clipped to the box on that axis
    // alone; Read rejects what falls outside on the other. From (0,0) to (3,6), row 2 gives i = 2
    // * 3 / 6 = 1. The fraction is kept, as Hit floors after mapping.
    for (int32_t j = std::max(bbox[1], y1); j <= std::min(y2, bbox[3]); ++j) {
      const float i = float(j - y1) * float(x2 - x1) / float(y2 - y1) + float(x1);
      if (map.Hit(i, float(j))) return true;
    }
  } else {
    if (x1 > x2) {
      std::swap(x1, x2);
      std::swap(y1, y2);
    }
    // Lines at exactly 45 degrees come here too, since the test above is strict.
    for (int32_t i = std::max(bbox[0], x1); i <= std::min(bbox[2], x2); ++i) {
      const float j = float(i - x1) * float(y2 - y1) / float(x2 - x1) + float(y1);
      if (map.Hit(float(i), j)) return true;
    }
  }
  return false;
}

#undef KV_SPRITE_PRECISE_START

bool CSprite::PreciseCollisionSprite(int32_t frame, const int32_t bbox[4], int32_t x, int32_t y,
                                     float xscale, float yscale, float angle, CSprite* o,
                                     int32_t oframe, const int32_t obox[4], int32_t ox, int32_t oy,
                                     float oxscale, float oyscale, float oangle) {
  Call(g_SpriteDrawHooks.ProfilerBegin, 6, 3);
  // The destructor closes the profiler section on every return below.
  struct End {
    ~End() {
      if (g_SpriteDrawHooks.ProfilerBegin && g_SpriteDrawHooks.ProfilerEnd)
        g_SpriteDrawHooks.ProfilerEnd();
    }
  } end;
  if (!o || frameCount < 1 || o->frameCount < 1) return false;
  if (xscale == 0.0f || yscale == 0.0f || oxscale == 0.0f || oyscale == 0.0f) return false;
  UnpackMasks(frame);
  o->UnpackMasks(oframe);
  // A sprite without built masks gets a null mask, which solid reads as a filled frame. The other
  // sprite is still tested pixel by pixel, unlike the shared start, which answers true at once.
  const SpriteMask* ma = masksBuilt ? MaskFor(frame) : nullptr;
  const SpriteMask* mb = o->masksBuilt ? o->MaskFor(oframe) : nullptr;
  const auto solid = [](const CSprite* s, const SpriteMask* m, int32_t u, int32_t v) {
    if (u < 0 || v < 0 || u >= s->width || v >= s->height) return false;
    return !m || m->data[v * s->width + u] != 0;
  };
  // A shared solid pixel must lie in both boxes, so only their overlap is scanned; boxes that do
  // not meet give false.
  const int32_t l = std::max(bbox[0], obox[0]), r = std::min(bbox[2], obox[2]);
  const int32_t t = std::max(bbox[1], obox[1]), b = std::min(bbox[3], obox[3]);
  const bool plain = angle == 0.0f && oangle == 0.0f && xscale == 1.0f && yscale == 1.0f &&
                     oxscale == 1.0f && oyscale == 1.0f;
  if (plain) {
    for (int64_t j = t; j <= b; ++j)
      for (int64_t i = l; i <= r; ++i)
        if (solid(this, ma, i - x + xOrigin, j - y + yOrigin) &&
            solid(o, mb, i - ox + o->xOrigin, j - oy + o->yOrigin))
          return true;
    return false;
  }
  // A mirrored axis reads one pixel further along it.
  const float fx = float(x - (xscale < 0 ? 1 : 0)), fy = float(y - (yscale < 0 ? 1 : 0));
  // With x 100, origin 8 and scale -1 the base is 99: pixel 100 reads (100 - 99) / -1 + 8 = 7 and
  // pixel 99 reads 8.
  const float gx = float(ox - (oxscale < 0 ? 1 : 0)), gy = float(oy - (oyscale < 0 ? 1 : 0));
  if (angle == 0.0f && oangle == 0.0f) {
    for (int64_t j = t; j <= b; ++j)
      for (int64_t i = l; i <= r; ++i) {
        const int32_t ua = int32_t((float(i) - fx) / xscale + float(xOrigin));
        const int32_t va = int32_t((float(j) - fy) / yscale + float(yOrigin));
        if (!solid(this, ma, ua, va)) continue;
        const int32_t ub = int32_t((float(i) - gx) / oxscale + float(o->xOrigin));
        const int32_t vb = int32_t((float(j) - gy) / oyscale + float(o->yOrigin));
        if (solid(o, mb, ub, vb)) return true;
      }
    return false;
  }
  const float aa = -angle * kDegToRad, ab = -oangle * kDegToRad;
  const float sa = std::sin(aa), ca = std::cos(aa), sb = std::sin(ab), cb = std::cos(ab);
  const auto rotated = [&](const CSprite* s, const SpriteMask* m, float px, float py, float xs,
                           float ys, float sn, float cs, int32_t i, int32_t j) {
    const float dx = float(i) - px, dy = float(j) - py;
    const float u = (dy * sn + dx * cs) / xs + float(s->xOrigin);
    const float v = (dy * cs - dx * sn) / ys + float(s->yOrigin);
    // The range is checked on the floats, before the cast: -0.5 would truncate to 0 and count as
    // inside. The negated form also turns away NaN, and values too large for int32_t never reach
    // the conversion.
    if (!(u >= 0 && v >= 0 && u < float(s->width) && v < float(s->height))) return false;
    return solid(s, m, int32_t(u), int32_t(v));
  };
  for (int64_t j = t; j <= b; ++j)
    for (int64_t i = l; i <= r; ++i)
      if (rotated(this, ma, fx, fy, xscale, yscale, sa, ca, i, j) &&
          rotated(o, mb, gx, gy, oxscale, oyscale, sb, cb, i, j))
        return true;
  return false;
}
