// The program's icon: a round-bellied flask of green potion, drawn at the size asked for
// so that it stays sharp as a big and as a small icon.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "io/game_window.h"

namespace {

struct IconColour {
  uint8_t r, g, b, a;
};

void PutIconPixel(uint8_t* rgba, int32_t size, int32_t x, int32_t y, IconColour c) {
  uint8_t* p = rgba + (size_t(y) * size + x) * 4;
  p[0] = c.r;
  p[1] = c.g;
  p[2] = c.b;
  p[3] = c.a;
}

}  // namespace

bool WindowIcon_Draw(int32_t size, uint8_t* rgba) {
  if (!rgba || size < 8 || size > 256) return false;
  memset(rgba, 0, size_t(size) * size * 4);
  const float s = float(size);
  const float cx = s * 0.5f, cy = s * 0.62f, radius = s * 0.36f;
  const float neckHalf = s * 0.11f, neckTop = s * 0.08f;
  const IconColour glass{200, 220, 235, 255}, potion{60, 190, 90, 255}, cork{150, 100, 60, 255};
  for (int32_t y = 0; y < size; ++y) {
    for (int32_t x = 0; x < size; ++x) {
      const float px = float(x) + 0.5f, py = float(y) + 0.5f;
      const float d = std::hypot(px - cx, py - cy);
      const bool inNeck = std::fabs(px - cx) <= neckHalf && py >= neckTop && py <= cy;
      if (d <= radius) {
        // Glass rim, potion below the surface line.
        const bool rim = d > radius - std::max(1.0f, s / 16.0f);
        PutIconPixel(rgba, size, x, y, rim || py < cy - radius * 0.2f ? glass : potion);
      } else if (inNeck) {
        PutIconPixel(rgba, size, x, y, py < neckTop + s * 0.1f ? cork : glass);
      }
    }
  }
  return true;
}
