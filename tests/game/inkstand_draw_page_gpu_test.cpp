// A marked-up text laid out, drawn through the text shader and read back, end to end: a
// started game with a blocks font added from its project file and a one-colour sprite,
// an element drawn into a surface, every glyph a solid rectangle at the place its metrics
// give and everything else the clear colour.
#include <string>
#include <vector>

#include "core/accessor.h"
#include "inkstand_draw_blocks.h"
#include "inkstand_font_fixture.h"

namespace {

using inkstand_font_test::FontGame;
using inkstand_font_test::FontGamePlan;
using inkstand_draw_test::BlocksProject;
using kvtest::Num;

constexpr int kPageW = 128, kPageH = 64;
constexpr int kSurfaceW = 96, kSurfaceH = 64;
constexpr uint32_t kDot = 0xFF30C850u;  // ABGR: red 0x50, green 0xC8, blue 0x30
constexpr uint32_t kClear = 0xFF000000u;

// The blocks font over the white corner of the page, and the sprite beside it.
FontGamePlan BlocksGame() {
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
                        .entry = {.x = 0, .y = 0, .width = 32, .height = 16, .cropWidth = 32,
                                  .cropHeight = 16, .fullWidth = 32, .fullHeight = 16}});
  plan.sprites.push_back({.name = "s_dot",
                          .width = 8,
                          .height = 8,
                          .bboxRight = 7,
                          .frames = {{.x = 64, .y = 0, .width = 8, .height = 8, .cropWidth = 8,
                                      .cropHeight = 8, .fullWidth = 8, .fullHeight = 8}}});
  plan.files = {{"f_blocks.vx", BlocksProject()}};
  return plan;
}

class InkstandDrawPage : public ::testing::Test {
 protected:
  void SetUp() override {
    game_ = std::make_unique<FontGame>(BlocksGame());
    ASSERT_TRUE(game_->Start());
    game_->Call(kvl_Script_inkstand_font_add, "f_blocks");
    game_->SetGlobal("__inkstand_default_font", "f_blocks");
  }
  // Draws the text at (16, 16) into a cleared surface and reads it back (ABGR words).
  std::vector<uint32_t> DrawText(const char* text, int times = 1) {
    FontGame& g = *game_;
    const RValue surface = g.Builtin("surface_create", {kSurfaceW, kSurfaceH});
    g.Builtin("surface_set_target", {surface});
    g.Builtin("draw_clear_alpha", {0, 1});
    for (int i = 0; i < times; ++i) {
      const RValue element = g.Call(kvl_Script_inkstand, text);
      RValue x(16), y(16);
      RValue* args[] = {&x, &y};
      kvc::CallMethod(AsInstance(element.obj), AsInstance(element.obj),
                      FontGame::Member(element, "draw"), 2, args);
    }
    g.Builtin("surface_reset_target", {});
    std::vector<uint32_t> pixels(size_t(kSurfaceW) * kSurfaceH);
    for (int y = 0; y < kSurfaceH; ++y)
      for (int x = 0; x < kSurfaceW; ++x)
        pixels[size_t(y) * kSurfaceW + size_t(x)] =
            uint32_t(Num(g.Builtin("surface_getpixel_ext", {surface, x, y})));
    g.Builtin("surface_free", {surface});
    return pixels;
  }
  std::unique_ptr<FontGame> game_;
};

// The expected image: rectangles (inclusive bounds) of one colour over the clear colour.
struct Rect {
  int left, top, right, bottom;
  uint32_t colour;
};

std::vector<uint32_t> Paint(const std::vector<Rect>& rects) {
  std::vector<uint32_t> out(size_t(kSurfaceW) * kSurfaceH, kClear);
  for (const Rect& r : rects)
    for (int y = r.top; y <= r.bottom; ++y)
      for (int x = r.left; x <= r.right; ++x) out[size_t(y) * kSurfaceW + size_t(x)] = r.colour;
  return out;
}

// Reports the first few differing pixels rather than thousands of words.
void ExpectImage(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want) {
  int shown = 0, differing = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    if (got[i] == want[i]) continue;
    ++differing;
    if (shown++ < 8)
      ADD_FAILURE() << "pixel (" << i % kSurfaceW << ", " << i / kSurfaceW << ") is " << std::hex
                    << got[i] << ", expected " << want[i];
  }
  EXPECT_EQ(differing, 0);
}

// The starting colour of the default template, (122, 85, 77), as an opaque ABGR word.
constexpr uint32_t kBody = 0xFF4D557Au;
constexpr uint32_t kRed = 0xFF0000FFu;

TEST_F(InkstandDrawPage, PlainAndColouredGlyphsAreSolidRectanglesAtTheirAdvances) {
  // A at 16 + 1, B one advance on, the space 4, C in red.
  ExpectImage(DrawText("AB [c_red]C[/c]"), Paint({{17, 16, 22, 25, kBody},
                                                  {25, 16, 30, 25, kBody},
                                                  {37, 16, 42, 25, kRed}}));
}

TEST_F(InkstandDrawPage, LinesFollowOneAnotherAndAnEscapedBracketIsAGlyph) {
  // The second line one line height (12) down; "[[" draws a "[".
  ExpectImage(DrawText("AB\n[[F"), Paint({{17, 16, 22, 25, kBody},
                                          {25, 16, 30, 25, kBody},
                                          {17, 28, 22, 37, kBody},
                                          {25, 28, 30, 37, kBody}}));
}

// A channel product as the blend of texture and vertex colour rounds it.
uint32_t Tinted(uint32_t texel, uint32_t colour) {
  uint32_t out = 0xFF000000u;
  for (int k = 0; k < 3; ++k) {
    const uint32_t a = (texel >> (8 * k)) & 0xFF, b = (colour >> (8 * k)) & 0xFF;
    out |= uint32_t((a * b + 127) / 255) << (8 * k);
  }
  return out;
}

TEST_F(InkstandDrawPage, ACentredLineAndASpriteAsWorkedOutByHand) {
  // Line 2 is centred on x 16: "DE" and the 8-wide sprite make 24, so it starts at 4; the
  // sprite sits on the glyphs' bottom and is tinted by the text colour as a glyph is. The
  // alignment carries on to line 3, "[F", 16 wide, starting at 8.
  ExpectImage(DrawText("AB [c_red]C[/c]\n[fa_center]DE[s_dot,0]\n[[F"),
              Paint({{17, 16, 22, 25, kBody},
                     {25, 16, 30, 25, kBody},
                     {37, 16, 42, 25, kRed},
                     {5, 28, 10, 37, kBody},
                     {13, 28, 18, 37, kBody},
                     {20, 30, 27, 37, Tinted(kDot, kBody)},
                     {9, 40, 14, 49, kBody},
                     {17, 40, 22, 49, kBody}}));
}

TEST_F(InkstandDrawPage, DrawingAgainReusesTheModel) {
  const std::vector<uint32_t> once = DrawText("AB [c_red]C[/c]");
  const RValue model = FontGame::Member(game_->Call(kvl_Script_inkstand, "AB [c_red]C[/c]"), "model");
  const std::vector<uint32_t> thrice = DrawText("AB [c_red]C[/c]", 3);
  EXPECT_EQ(thrice, once);
  EXPECT_EQ(FontGame::Member(game_->Call(kvl_Script_inkstand, "AB [c_red]C[/c]"), "model").obj,
            model.obj);
}

}  // namespace
