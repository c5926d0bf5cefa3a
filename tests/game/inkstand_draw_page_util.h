// Shared pieces of the tests that draw laid-out text on the GPU and read it back: a game
// with the blocks font over a white corner of its texture page and a one-colour sprite
// beside it, a surface read back as ABGR words, and images made of rectangles to compare
// with.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/accessor.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "inkstand_draw_blocks.h"
#include "inkstand_font_fixture.h"

namespace inkstand_draw_test {

using inkstand_font_test::FontGame;
using inkstand_font_test::FontGamePlan;

inline constexpr uint32_t kDot = 0xFF30C850u;  // ABGR: red 0x50, green 0xC8, blue 0x30
inline constexpr uint32_t kClear = 0xFF000000u;
// The starting colour of the default template, (122, 85, 77), as an opaque ABGR word.
inline constexpr uint32_t kBody = 0xFF4D557Au;
inline constexpr uint32_t kRed = 0xFF0000FFu;
// The surface the tests draw into unless they say otherwise.
inline constexpr int kSurfaceW = 96, kSurfaceH = 64;

// The blocks font over the white corner of the page, and the sprite "s_dot" beside it.
inline FontGamePlan BlocksGame() {
  constexpr int kPageW = 128, kPageH = 64;
  FontGamePlan plan;
  plan.pageWidth = kPageW;
  plan.pageHeight = kPageH;
  plan.page.assign(size_t(kPageW) * kPageH * 4, 0);
  auto fill = [&](int x0, int y0, int w, int h, uint32_t abgr) {
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x)
        for (int k = 0; k < 4; ++k)
          plan.page[(size_t(y) * kPageW + size_t(x)) * 4 + size_t(k)] = uint8_t(abgr >> (8 * k));
  };
  fill(0, 0, 32, 16, 0xFFFFFFFFu);  // the font's glyphs, white
  fill(64, 0, 8, 8, kDot);          // the sprite
  plan.fonts.push_back({.name = "f_blocks",
                        .entry = {.x = 0,
                                  .y = 0,
                                  .width = 32,
                                  .height = 16,
                                  .cropWidth = 32,
                                  .cropHeight = 16,
                                  .fullWidth = 32,
                                  .fullHeight = 16}});
  plan.sprites.push_back({.name = "s_dot",
                          .width = 8,
                          .height = 8,
                          .bboxRight = 7,
                          .frames = {{.x = 64,
                                      .y = 0,
                                      .width = 8,
                                      .height = 8,
                                      .cropWidth = 8,
                                      .cropHeight = 8,
                                      .fullWidth = 8,
                                      .fullHeight = 8}}});
  plan.files = {{"f_blocks.vx", BlocksProject()}};
  return plan;
}

// The blocks game started, with the blocks font added and made the default; false when
// the game does not start.
inline bool StartBlocksGame(std::unique_ptr<FontGame>* game) {
  *game = std::make_unique<FontGame>(BlocksGame());
  if (!(*game)->Start()) return false;
  (*game)->Call(kvl_Script_inkstand_font_add, "f_blocks");
  (*game)->SetGlobal("__inkstand_default_font", "f_blocks");
  return true;
}

// The surface's pixels as ABGR words, row by row.
inline std::vector<uint32_t> ReadSurface(FontGame& g, const RValue& surface, int w, int h) {
  const RValue buffer = g.Builtin("buffer_create", {w * h * 4, 0, 1});
  g.Builtin("buffer_get_surface", {buffer, surface, 0});
  const IBuffer* b = Buffer_Get(int32_t(kvtest::Num(buffer)));
  std::vector<uint32_t> pixels(size_t(w) * size_t(h));
  for (size_t i = 0; i < pixels.size() && b; ++i) {
    const uint8_t* p = b->data + 4 * i;
    pixels[i] = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  }
  g.Builtin("buffer_delete", {buffer});
  return pixels;
}

// The expected image: rectangles (inclusive bounds) of one colour over the clear colour.
struct Rect {
  int left, top, right, bottom;
  uint32_t colour;
};

inline std::vector<uint32_t> Paint(const std::vector<Rect>& rects, int w = kSurfaceW,
                                   int h = kSurfaceH) {
  std::vector<uint32_t> out(size_t(w) * size_t(h), kClear);
  for (const Rect& r : rects)
    for (int y = r.top; y <= r.bottom; ++y)
      for (int x = r.left; x <= r.right; ++x) out[size_t(y) * size_t(w) + size_t(x)] = r.colour;
  return out;
}

// Reports the first few differing pixels rather than thousands of words.
inline void ExpectImage(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want,
                        int w = kSurfaceW) {
  ASSERT_EQ(got.size(), want.size());
  int shown = 0, differing = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    if (got[i] == want[i]) continue;
    ++differing;
    if (shown++ < 8)
      ADD_FAILURE() << "pixel (" << i % size_t(w) << ", " << i / size_t(w) << ") is " << std::hex
                    << got[i] << ", expected " << want[i];
  }
  EXPECT_EQ(differing, 0);
}

}  // namespace inkstand_draw_test
