// The first-frame scene's expected pixels, checked by PIL: rows 0 to 15 the checker
// tiled across, the quadrants around (160, 120), the room colour everywhere else, all
// opaque. Shared by the saved-screen and the outside-screenshot tests.
#pragma once
#include <string>

#include "support/test_support.h"

namespace kvtest {

// Python that defines check(img, ox, oy): "OK", or the first mismatches.
inline std::string FirstFrameCheckProgram() {
  return R"PY(
def expected(x, y):
    if y < 16:
        return (255, 255, 255) if (x // 8 + y // 8) % 2 == 0 else (200, 40, 40)
    if 144 <= x < 176 and 104 <= y < 136:
        right, bottom = x >= 160, y >= 120
        if not bottom:
            return (0, 255, 0) if right else (255, 0, 0)
        return (255, 255, 0) if right else (0, 0, 255)
    return (24, 48, 96)

def check(img, ox, oy, alpha=True):
    img = img.convert('RGBA')
    px = img.load()
    bad = []
    for y in range(240):
        for x in range(320):
            p = px[ox + x, oy + y]
            want = expected(x, y)
            if p[:3] != want or (alpha and p[3] != 255):
                bad.append('(%d,%d)=%s want %s' % (x, y, p, want))
    return 'OK' if not bad else '%d wrong: %s' % (len(bad), '; '.join(bad[:8]))
)PY";
}

inline std::string CheckFirstFramePixels(const std::string& png, int ox, int oy) {
  return RunPython(FirstFrameCheckProgram() +
                   "from PIL import Image\n"
                   "img = Image.open(" +
                   std::string("'") + png +
                   "')\n"
                   "if img.size != (320, 240):\n"
                   "    print('size %s' % (img.size,))\n"
                   "else:\n"
                   "    print(check(img, " +
                   std::to_string(ox) + ", " + std::to_string(oy) + "), end='')\n");
}

}  // namespace kvtest
