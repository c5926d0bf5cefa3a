/*
 * Draws shapes and pixel lettering into a four-byte-per-pixel buffer, without blending or
 * smoothing. Shapes and text all end in one bounds-checked pixel write, so whatever falls outside
 * the canvas is dropped. Later calls replace what earlier ones drew, alpha included, which makes
 * the call order the stacking order. The outline works from the alpha present when it is called,
 * so it comes after the shapes it is meant to edge.
 */
#include "gamedata/philtrone/canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace gamedata::philtrone {

namespace {

// Rows of three bits, top first, most significant bit on the left.
struct Letter {
  char c;
  uint8_t rows[5];
};
constexpr Letter kLetters[] = {
    {'A', {2, 5, 7, 5, 5}}, {'B', {6, 5, 6, 5, 6}}, {'C', {3, 4, 4, 4, 3}}, {'D', {6, 5, 5, 5, 6}},
    {'E', {7, 4, 6, 4, 7}}, {'F', {7, 4, 6, 4, 4}}, {'G', {3, 4, 5, 5, 3}}, {'H', {5, 5, 7, 5, 5}},
    {'I', {7, 2, 2, 2, 7}}, {'J', {1, 1, 1, 5, 2}}, {'K', {5, 5, 6, 5, 5}}, {'L', {4, 4, 4, 4, 7}},
    {'M', {5, 7, 7, 5, 5}}, {'N', {6, 5, 5, 5, 5}}, {'O', {2, 5, 5, 5, 2}}, {'P', {6, 5, 6, 4, 4}},
    {'Q', {2, 5, 5, 6, 3}}, {'R', {6, 5, 6, 5, 5}}, {'S', {3, 4, 2, 1, 6}}, {'T', {7, 2, 2, 2, 2}},
    {'U', {5, 5, 5, 5, 7}}, {'V', {5, 5, 5, 5, 2}}, {'W', {5, 5, 7, 7, 5}}, {'X', {5, 5, 2, 5, 5}},
    {'Y', {5, 5, 2, 2, 2}}, {'Z', {7, 1, 2, 4, 7}}, {'0', {7, 5, 5, 5, 7}}, {'1', {2, 6, 2, 2, 7}},
    {'2', {6, 1, 2, 4, 7}}, {'3', {6, 1, 2, 1, 6}}, {'4', {5, 5, 7, 1, 1}}, {'5', {7, 4, 6, 1, 6}},
    {'6', {3, 4, 7, 5, 7}}, {'7', {7, 1, 2, 2, 2}}, {'8', {7, 5, 7, 5, 7}}, {'9', {7, 5, 7, 1, 6}},
    {'?', {6, 1, 2, 0, 2}}, {'!', {2, 2, 2, 0, 2}}, {'.', {0, 0, 0, 0, 2}}, {' ', {0, 0, 0, 0, 0}},
};

// Small letters are looked up as capitals; null means the set has no such character.
const Letter* FindLetter(char c) {
  if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  for (const Letter& l : kLetters)
    if (l.c == c) return &l;
  return nullptr;
}

}  // namespace

void Canvas::Set(int32_t x, int32_t y, Rgb c, uint8_t alpha) {
  if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
  uint8_t* p = &px_[(size_t(y) * size_t(w_) + size_t(x)) * 4];
  p[0] = c.r;
  p[1] = c.g;
  p[2] = c.b;
  p[3] = alpha;
}

void Canvas::Clear(int32_t x, int32_t y) {
  if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
  std::fill_n(&px_[(size_t(y) * size_t(w_) + size_t(x)) * 4], 4, uint8_t(0));
}

// The loops are clipped to the canvas up front, and a rectangle with x1 <= x0 or y1 <= y0 draws
// nothing.
void Canvas::Rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, Rgb c, uint8_t alpha) {
  for (int32_t y = std::max(y0, 0); y < std::min(y1, h_); ++y)
    for (int32_t x = std::max(x0, 0); x < std::min(x1, w_); ++x) Set(x, y, c, alpha);
}

void Canvas::Frame(int32_t x0, int32_t y0, int32_t x1, int32_t y1, Rgb c, int32_t t) {
  Rect(x0, y0, x1, y0 + t, c);
  Rect(x0, y1 - t, x1, y1, c);
  Rect(x0, y0, x0 + t, y1, c);
  Rect(x1 - t, y0, x1, y1, c);
}

void Canvas::Disc(double cx, double cy, double r, Rgb c, uint8_t alpha) {
  for (int32_t y = 0; y < h_; ++y)
    for (int32_t x = 0; x < w_; ++x) {
      const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
      if (dx * dx + dy * dy <= r * r) Set(x, y, c, alpha);
    }
}

// Rows grow downwards, so atan2 gives angles that run clockwise on screen; they are brought into 0
// to 360 before the comparison.
void Canvas::Arc(double cx, double cy, double r0, double r1, double a0, double a1, Rgb c) {
  for (int32_t y = 0; y < h_; ++y)
    for (int32_t x = 0; x < w_; ++x) {
      const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
      const double d = std::sqrt(dx * dx + dy * dy);
      if (d < r0 || d > r1) continue;
      double a = std::atan2(dy, dx) * 180.0 / 3.14159265358979;
      if (a < 0) a += 360;
      // The range may start below 0 or end above 360, so the angle is also tried one turn lower
      // and higher: for 300 to 420, a pixel at 30 degrees matches as 390.
      for (double base = -360; base <= 360; base += 360)
        if (a + base >= a0 && a + base <= a1) {
          Set(x, y, c);
          break;
        }
    }
}

// A pixel centre is inside when it lies on the same side of all three edges. Accepting all signs
// positive or all negative lets the corners be given in either direction.
void Canvas::Triangle(double x0, double y0, double x1, double y1, double x2, double y2, Rgb c) {
  auto edge = [](double ax, double ay, double bx, double by, double px, double py) {
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
  };
  for (int32_t y = 0; y < h_; ++y)
    for (int32_t x = 0; x < w_; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      const double e0 = edge(x0, y0, x1, y1, px, py), e1 = edge(x1, y1, x2, y2, px, py),
                   e2 = edge(x2, y2, x0, y0, px, py);
      if ((e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0)) Set(x, y, c);
    }
}

// Bresenham's algorithm in whole numbers, stamping a square of `thickness` pixels at each step.
// The square starts thickness / 2 before the point: at x = 16, thickness 4 covers 14 to 17 and
// thickness 3 covers 15 to 17.
void Canvas::Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, Rgb c, int32_t thickness) {
  const int32_t dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  const int32_t sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int32_t err = dx + dy;
  for (;;) {
    Rect(x0 - thickness / 2, y0 - thickness / 2, x0 - thickness / 2 + thickness,
         y0 - thickness / 2 + thickness, c);
    if (x0 == x1 && y0 == y1) break;
    // Doubled so that half-pixel comparisons need no fractions; both tests use this one value, so
    // a step can move diagonally.
    const int32_t e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

void Canvas::Text(int32_t x, int32_t y, const std::string& text, Rgb c, int32_t scale) {
  for (char ch : text) {
    if (const Letter* l = FindLetter(ch))
      for (int32_t r = 0; r < 5; ++r)
        for (int32_t b = 0; b < 3; ++b)
          if (l->rows[r] >> (2 - b) & 1)
            Rect(x + b * scale, y + r * scale, x + (b + 1) * scale, y + (r + 1) * scale, c);
    // A character outside the set draws nothing but still takes its cell, which keeps the result
    // in step with TextWidth.
    x += 4 * scale;
  }
}

// Each character takes three columns and a blank one, and the last blank is left off: "YES" at
// scale 1 is 3 * 4 - 1 = 11 pixels.
int32_t Canvas::TextWidth(const std::string& text, int32_t scale) {
  return text.empty() ? 0 : int32_t(text.size()) * 4 * scale - scale;
}

// Recolours the shape's own border pixels, so the silhouette does not grow. Positions off the
// canvas count as transparent, so a shape touching the edge is outlined there too. Diagonal
// neighbours are not looked at.
void Canvas::Outline(Rgb c) {
  std::vector<uint8_t> alpha(size_t(w_) * size_t(h_));
  for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = px_[i * 4 + 3];
  auto opaque = [&](int32_t x, int32_t y) {
    return x >= 0 && y >= 0 && x < w_ && y < h_ && alpha[size_t(y) * size_t(w_) + size_t(x)] > 0;
  };
  for (int32_t y = 0; y < h_; ++y)
    for (int32_t x = 0; x < w_; ++x)
      if (opaque(x, y) &&
          (!opaque(x - 1, y) || !opaque(x + 1, y) || !opaque(x, y - 1) || !opaque(x, y + 1)))
        Set(x, y, c);
}

}  // namespace gamedata::philtrone
