// A marked-up text laid out, drawn through the text shader and read back, end to end: a
// started game with a blocks font added from its project file and a one-colour sprite,
// an element drawn into a surface, every glyph a solid rectangle at the place its metrics
// give and everything else the clear colour.
#include <string>
#include <vector>

#include "inkstand_draw_page_util.h"

namespace {

using namespace inkstand_draw_test;

class InkstandDrawPage : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(StartBlocksGame(&game_)); }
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
    std::vector<uint32_t> pixels = ReadSurface(g, surface, kSurfaceW, kSurfaceH);
    g.Builtin("surface_free", {surface});
    return pixels;
  }
  std::unique_ptr<FontGame> game_;
};

TEST_F(InkstandDrawPage, PlainAndColouredGlyphsAreSolidRectanglesAtTheirAdvances) {
  // A at 16 + 1, B one advance on, the space 4, C in red.
  ExpectImage(DrawText("AB [c_red]C[/c]"),
              Paint({{17, 16, 22, 25, kBody}, {25, 16, 30, 25, kBody}, {37, 16, 42, 25, kRed}}));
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
  const RValue model =
      FontGame::Member(game_->Call(kvl_Script_inkstand, "AB [c_red]C[/c]"), "model");
  const std::vector<uint32_t> thrice = DrawText("AB [c_red]C[/c]", 3);
  EXPECT_EQ(thrice, once);
  EXPECT_EQ(FontGame::Member(game_->Call(kvl_Script_inkstand, "AB [c_red]C[/c]"), "model").obj,
            model.obj);
}

}  // namespace
