// A small RGBA canvas for the game's art drawn in code: filled shapes, outlines and a
// 3 x 5 pixel letter set, all on whole pixels so that every image is exactly repeatable.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace gamedata::philtrone {

struct Rgb {
  uint8_t r, g, b;
};

class Canvas {
 public:
  Canvas(int32_t width, int32_t height)
      : w_(width), h_(height), px_(size_t(width) * height * 4, 0) {}
  int32_t width() const { return w_; }
  int32_t height() const { return h_; }
  const std::vector<uint8_t>& pixels() const { return px_; }

  void Set(int32_t x, int32_t y, Rgb c, uint8_t alpha = 255);
  void Clear(int32_t x, int32_t y);
  // Filled rectangle [x0, x1) x [y0, y1).
  void Rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, Rgb c, uint8_t alpha = 255);
  // The border of the rectangle, `t` pixels thick, inside it.
  void Frame(int32_t x0, int32_t y0, int32_t x1, int32_t y1, Rgb c, int32_t t = 1);
  // Pixels whose centres lie within r of (cx, cy) (half-pixel centres).
  void Disc(double cx, double cy, double r, Rgb c, uint8_t alpha = 255);
  // Pixels whose centres lie between r0 and r1 of the centre, between two angles in
  // degrees (0 right, clockwise on screen, a0 < a1).
  void Arc(double cx, double cy, double r0, double r1, double a0, double a1, Rgb c);
  void Triangle(double x0, double y0, double x1, double y1, double x2, double y2, Rgb c);
  void Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, Rgb c, int32_t thickness = 1);
  // Letters, digits, '?', '!' and '.' of the 3 x 5 set, each pixel `scale` wide, one
  // column apart.
  void Text(int32_t x, int32_t y, const std::string& text, Rgb c, int32_t scale = 1);
  static int32_t TextWidth(const std::string& text, int32_t scale = 1);
  // Every opaque pixel, darkened where a transparent or far pixel is next to it: an
  // outline of `c` around the drawn shapes.
  void Outline(Rgb c);

 private:
  int32_t w_, h_;
  std::vector<uint8_t> px_;
};

}  // namespace gamedata::philtrone
