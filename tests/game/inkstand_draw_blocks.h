// The blocks font of the drawing tests and benchmark, as a project file: every printable
// glyph 6 x 10 at offset 1 advancing 8, the space 4 wide and 12 high (the line height),
// all cut from the top-left corner of the font's image.
#pragma once
#include <cstdio>
#include <string>

namespace inkstand_draw_test {

inline std::string BlocksProject() {
  std::string out = "{\"glyphs\": {";
  for (int c = 32; c < 127; ++c) {
    const bool space = c == 32;
    char glyph[200];
    std::snprintf(glyph, sizeof(glyph),
                  "%s\"g%d\": {\"character\": %d, \"x\": 0, \"y\": 0, \"w\": %d, \"h\": %d, "
                  "\"offset\": %d, \"shift\": %d}",
                  space ? "" : ", ", c, c, space ? 4 : 6, space ? 12 : 10, space ? 0 : 1,
                  space ? 4 : 8);
    out += glyph;
  }
  return out + "}}";
}

}  // namespace inkstand_draw_test
