// Text drawn on a 160 x 128 target and read back: a sprite font of solid squares placed by
// alignment, separation and vertical offset; TrueType glyphs through a cache with fewer
// cells than characters in one frame; and the sprite built-ins' frame choice.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "assets/font_table.h"
#include "assets/sprite_table.h"
#include "core/runtime_flags.h"
#include "core/value_array.h"
#include "data/save_area.h"
#include "gfx/draw_state.h"
#include "gfx/draw_target_fixture.h"
#include "gfx/primitives.h"
#include "gfx/render_state.h"
#include "gfx/surfaces.h"
#include "gfx/texture_records.h"
#include "run/global_variables.h"
#include "sprite/draw_sprite_builtins.h"
#include "sprite/font.h"
#include "sprite/font_files.h"
#include "sprite/graphics_builtins.h"
#include "sprite/image_decode.h"
#include "sprite/sprite.h"
#include "sprite/sprite_canvas.h"
#include "sprite/sprite_module.h"
#include "sprite/text.h"
#include "support/builtin_call.h"
#include "vm/instance.h"

namespace {

// Draws text and sprites on a small canvas, reads the pixels back and compares them with positions
// and colours worked out by hand. A sprite-font test builds a strip of solid squares, turns it
// into a font, selects that font, draws, and then reads the canvas. The font table, the current
// font, the alignment, the draw colour and the canvas are shared state, so the base fixture resets
// fonts and text around each test, and loops over cases clear the canvas before each draw. The
// derived fixtures add a restored font page size for TrueType glyphs and the registration of the
// built-ins that are called by name.
constexpr int kTextDrawW = 160, kTextDrawH = 128;

class TextDrawTest : public kvtest::SpriteCanvasTest {
 protected:
  TextDrawTest() : SpriteCanvasTest(kTextDrawW, kTextDrawH) {}

  void SetUp() override {
    // The canvas fixture comes up first and goes down last, so the font and text calls here run
    // while it is in place.
    SpriteCanvasTest::SetUp();
    Font_Init();
    GR_Text_Reset();
    g_DrawColour = 0xFFFFFFFFu;
    g_DrawAlpha = 255;
  }
  void TearDown() override {
    // Vertices still batched go out before the text state and the fonts they were built from are
    // released.
    GR_VertexBuilder_Flush();
    GR_Text_Free();
    Font_Init();
    SpriteCanvasTest::TearDown();
  }
  // A sprite of `frames` solid w x h frames, frame f in colour `colours[f]`.
  int32_t SquareSprite(int w, int h, const std::vector<uint32_t>& colours) {
    const int frames = int(colours.size());
    // The frames lie side by side in one strip, so a row is w * frames pixels long and x / w is
    // the frame: with w 5, columns 0 to 4 take colours[0] and 5 to 9 take colours[1].
    std::vector<uint32_t> px(size_t(w * frames * h));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w * frames; ++x) px[size_t(y * w * frames + x)] = colours[size_t(x / w)];
    const int32_t index = Sprite_New();
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
    // returning void.
    EXPECT_TRUE(Sprite_Data(index)->LoadFromPixels(reinterpret_cast<const uint8_t*>(px.data()),
                                                   w * frames, h, frames, false, false, false, 0, 0,
                                                   true));
    return index;
  }
  // The first drawn row and column of the canvas, -1 when nothing is drawn.
  void Extent(const std::vector<uint32_t>& px, int* left, int* top) const {
    *left = *top = -1;
    // Rows run downwards, so the first hit settles the top. The left edge may come from a later,
    // longer line, so the scan has to cover the whole canvas. A pixel counts as drawn when it is
    // not 0, which relies on a canvas cleared to 0.
    for (int y = 0; y < kTextDrawH; ++y)
      for (int x = 0; x < kTextDrawW; ++x)
        if (At(px, x, y)) {
          if (*top < 0) *top = y;
          if (*left < 0 || x < *left) *left = x;
        }
  }
};

constexpr uint32_t kWhite = 0xFFFFFFFFu;

TEST_F(TextDrawTest, SquareFontPlacedByAlignment) {
  const int32_t font =
      Font_AddSpriteExt(SquareSprite(5, 5, {kWhite, kWhite, kWhite}), "ABC", false, 0);
  ASSERT_GE(font, 0);
  GR_Text_SetFont(font);
  struct Case {
    const char* what;
    int32_t halign, valign;
    const char* text;
    int32_t separation;
    int left, top;
  } cases[] = {
      {"three lines middle", 0, 1, "A\nA\nA", 15, 40, 60 - 22},
      {"centred 15 wide", 1, 0, "ABC", -1, 40 - 7, 60},
      {"right", 2, 0, "AB", -1, 40 - 10, 60},
      {"bottom", 0, 2, "A\nB", 10, 40, 60 - 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GR_D3D_Clear(0, 1.0f, 0, 1);
    GR_Text_SetHAlign(c.halign);
    GR_Text_SetVAlign(c.valign);
    GR_Text_Draw(40, 60, c.text, c.separation, -1);
    int left, top;
    Extent(Canvas(), &left, &top);
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(top, c.top);
  }
  // A vertical offset of 3 at scale 2 draws 6 higher.
  GR_Text_SetHAlign(0);
  // The last case left the vertical alignment at 2, which would move the line up and spoil the
  // expected row.
  GR_Text_SetVAlign(0);
  CFontKV* f = Font_Data(font);
  // Written straight into the font's record: 3 * 2 = 6, so the top row goes from 60 to 54.
  f->verticalOffset = 3;
  f->scaleY = 2;
  GR_D3D_Clear(0, 1.0f, 0, 1);
  GR_Text_Draw(40, 60, "A", -1, -1);
  int left, top;
  Extent(Canvas(), &left, &top);
  EXPECT_EQ(top, 54);
}

TEST_F(TextDrawTest, TransformedTextScalesAndTurns) {
  const int32_t font = Font_AddSpriteExt(SquareSprite(5, 5, {kWhite, kWhite}), "AB", false, 0);
  GR_Text_SetFont(font);
  // The in point must be drawn and the out point empty. Doubled, the line covers x 40 to 59, so 59
  // and 60 straddle its right edge. Turned, its 10 pixels of length cover y 50 to 59 and its
  // height covers x 40 to 44.
  struct Case {
    const char* what;
    float xs, ys, angle;
    int inX, inY, outX, outY;
  } cases[] = {
      // 20 x 10: the two squares doubled across, the height kept.
      {"doubled across", 2, 1, 0, 59, 64, 60, 64},
      // A quarter turn: the line runs up the screen from the pen.
      {"quarter turn", 1, 1, 90, 42, 51, 42, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GR_D3D_Clear(0, 1.0f, 0, 1);
    GR_Text_DrawTransformed(40, 60, "AB", -1, -1, c.xs, c.ys, c.angle);
    const auto px = Canvas();
    EXPECT_NE(At(px, c.inX, c.inY), 0u);
    EXPECT_EQ(At(px, c.outX, c.outY), 0u);
  }
}

TEST_F(TextDrawTest, GradientSpansTheLine) {
  const int32_t font = Font_AddSpriteExt(SquareSprite(10, 4, {kWhite, kWhite}), "AB", false, 0);
  GR_Text_SetFont(font);
  // Red at the left of the line, blue at its right; the middle is their blend.
  GR_Text_DrawColour(20, 20, "AB", -1, -1, 0x0000FF, 0xFF0000, 0xFF0000, 0x0000FF, 1);
  // The line covers x 20 to 39. Red is the low byte of a pixel and blue the third.
  const auto px = Canvas();
  EXPECT_GT(At(px, 20, 21) & 0xFF, 240u);          // left edge red
  EXPECT_GT((At(px, 39, 21) >> 16) & 0xFF, 200u);  // right edge blue
  // x 30 is the first column of "B". A gradient restarted for each character would be almost pure
  // red there, and the blue check would fail.
  EXPECT_GT(At(px, 30, 21) & 0xFF, 60u);
  EXPECT_GT((At(px, 30, 21) >> 16) & 0xFF, 60u);
}

TEST_F(TextDrawTest, DefaultFontCopiesItsGlyphTexelForTexel) {
  const bool newer = g_NewerRuntime;
  g_NewerRuntime = true;
  GR_Text_SetFont(-1);
  GR_Text_Draw(10, 10, "A!", -1, -1);
  const auto px = Canvas();
  int32_t w = 0, h = 0;
  uint8_t* image = ReadPNG(kBuiltinFont.png, kBuiltinFont.pngSize, &w, &h, false);
  ASSERT_NE(image, nullptr);
  // The texel index below uses 256 as the row length.
  ASSERT_EQ(w, 256);
  // "A" at (76, 2), 9 x 17, offset 0; "!" at (117, 65), 3 x 17, offset 3, after a shift of 9.
  struct Glyph {
    // penX is the canvas column of the glyph's first texel: "A" starts at the pen, 10, and "!" at
    // 10 + 9 = 19 plus its offset of 3, so 22.
    int gx, gy, width, height, penX;
  } glyphs[] = {{76, 2, 9, 17, 10}, {117, 65, 3, 17, 19 + 3}};
  size_t inked = 0;
  for (const Glyph& g : glyphs)
    for (int y = 0; y < g.height; ++y)
      for (int x = 0; x < g.width; ++x) {
        // Four bytes per texel, alpha last; only alpha is compared with the canvas.
        const uint32_t alpha = image[(size_t(g.gy + y) * 256 + size_t(g.gx + x)) * 4 + 3];
        EXPECT_EQ(At(px, g.penX + x, 10 + y) >> 24, alpha) << x << "," << y;
        inked += alpha > 0;
      }
  // Without this, a blank image and a blank canvas would agree and pass.
  EXPECT_GT(inked, 40u);
  ReadPNG_FreeState(image);
  g_NewerRuntime = newer;
}

class TrueTypeDrawTest : public TextDrawTest {
 protected:
  void SetUp() override {
    TextDrawTest::SetUp();
    // Tests shrink the global page size, so it is put back for whatever runs next.
    savedPage_ = g_FontTexturePageSize;
  }
  void TearDown() override {
    g_FontTexturePageSize = savedPage_;
    TextDrawTest::TearDown();
  }
  kvtest::FontFiles files_;
  int32_t savedPage_ = 1024;
};

TEST_F(TrueTypeDrawTest, MoreCharactersThanCellsInOneFrame) {
  // Has to be set before Font_Add, whose cache is then checked to hold fewer cells than the eight
  // characters; with enough cells none would need reusing.
  g_FontTexturePageSize = 64;  // a handful of cells
  const int32_t font = Font_Add("DejaVuSans.ttf", 12, false, false, 32, 127);
  ASSERT_GE(font, 0);
  CFontKV* f = Font_Data(font);
  const std::string text = "ABCDEFGH";
  ASSERT_LT(f->cache.cellCount, int32_t(text.size()));
  GR_Text_SetFont(font);
  // Each character alone, the coverage of its block of the canvas kept.
  auto block = [&](const std::vector<uint32_t>& px, size_t i) {
    // Blocks start 20 pixels apart and are 15 wide, so the eighth covers x 140 to 154 and still
    // fits the 160-pixel canvas. The pen sits one column inside its block.
    std::vector<uint32_t> b;
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 15; ++x) b.push_back(At(px, int(i) * 20 + x, 10 + y) >> 24);
    return b;
  };
  std::vector<std::vector<uint32_t>> alone;
  for (size_t i = 0; i < text.size(); ++i) {
    GR_D3D_Clear(0, 1.0f, 0, 1);
    GR_Text_Draw(float(i * 20) + 1, 10, text.substr(i, 1).c_str(), -1, -1);
    alone.push_back(block(Canvas(), i));
    // Puts each reference character in a frame of its own. The second pass leaves the counter
    // alone, so all eight draws compete for the cells within one frame.
    ++g_FrameCounter;
  }
  // All in one frame, each at its own place.
  GR_D3D_Clear(0, 1.0f, 0, 1);
  for (size_t i = 0; i < text.size(); ++i)
    GR_Text_Draw(float(i * 20) + 1, 10, text.substr(i, 1).c_str(), -1, -1);
  const auto px = Canvas();
  for (size_t i = 0; i < text.size(); ++i) {
    SCOPED_TRACE(text.substr(i, 1));
    // A cell refilled before the text using it was drawn would show another character here.
    EXPECT_EQ(block(px, i), alone[i]);
    size_t inked = 0;
    for (uint32_t v : alone[i]) inked += v != 0;
    EXPECT_GT(inked, 10u);
  }
}

class SpriteBuiltinTest : public TextDrawTest {
 protected:
  void SetUp() override {
    TextDrawTest::SetUp();
    kvtest::EnsureBuiltins("draw_sprite", SpriteTextFontTexture_Register);
  }
};

// Each frame has its own colour, so one pixel tells which was drawn. 2.7 gives frame 2 either way;
// -0.5 separates the two paths, as -1 wraps to frame 3, grey, while 0 is red.
TEST_F(SpriteBuiltinTest, NegativeSubimageTakesTheInstanceFrame) {
  const uint32_t red = 0xFF0000FFu, green = 0xFF00FF00u, blue = 0xFFFF0000u, grey = 0xFF808080u;
  const int32_t s = SquareSprite(4, 4, {red, green, blue, grey});
  CInstance self(0, 0, 1, -1, false);
  self.sprite_index = s;
  struct Case {
    const char* what;
    float imageIndex;
    bool entryPoint;
    uint32_t colour;
  } cases[] = {
      {"built-in, 2.7", 2.7f, false, blue},
      {"entry point, 2.7", 2.7f, true, blue},
      {"built-in, -0.5 floors to -1", -0.5f, false, grey},
      {"entry point, -0.5 truncates to 0", -0.5f, true, red},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GR_D3D_Clear(0, 1.0f, 0, 1);
    self.image_index = c.imageIndex;
    if (c.entryPoint)
      Graphics_DrawSprite(&self, s, -1, 10, 10);
    else
      kvtest::CallBuiltin("draw_sprite",
                          {RValue(double(s)), RValue(-1.0), RValue(10.0), RValue(10.0)}, &self);
    EXPECT_EQ(At(Canvas(), 11, 11), c.colour);
  }
  EXPECT_EQ(
      kvtest::ErrorOf([&] {
        kvtest::CallBuiltin("draw_sprite", {RValue(99.0), RValue(0.0), RValue(0.0), RValue(0.0)});
      }),
      "Trying to draw non-existing sprite.");
}

TEST_F(SpriteBuiltinTest, PosKeepsItsSubimageAndTiledNeedsARoom) {
  const uint32_t red = 0xFF0000FFu, grey = 0xFF808080u;
  const int32_t s = SquareSprite(4, 4, {red, red, red, grey});
  CInstance self(0, 0, 1, -1, false);
  // Frame 1 is red like frames 0 and 2, so grey can only come from -1 wrapping to frame 3, not
  // from the instance's image_index.
  self.image_index = 1;
  // -1 reaches the drawing core unchanged, which wraps it to the last frame.
  kvtest::CallBuiltin(
      "draw_sprite_pos",
      {RValue(double(s)), RValue(-1.0), RValue(10.0), RValue(10.0), RValue(20.0), RValue(10.0),
       RValue(20.0), RValue(20.0), RValue(10.0), RValue(20.0), RValue(1.0)},
      &self);
  EXPECT_EQ(At(Canvas(), 15, 15), grey);
  // Outside any room: nothing drawn and nothing raised, even for a missing sprite.
  GR_D3D_Clear(0, 1.0f, 0, 1);
  // An empty string means no error was raised, though draw_sprite does raise one for the same
  // index 99.
  EXPECT_EQ(kvtest::ErrorOf([&] {
              kvtest::CallBuiltin("draw_sprite_tiled",
                                  {RValue(99.0), RValue(0.0), RValue(0.0), RValue(0.0)});
              kvtest::CallBuiltin("draw_sprite_tiled",
                                  {RValue(double(s)), RValue(0.0), RValue(0.0), RValue(0.0)});
            }),
            "");
  // Tiles laid from (0, 0) would have covered this pixel.
  EXPECT_EQ(At(Canvas(), 1, 1), 0u);
}

TEST_F(SpriteBuiltinTest, UvsAndTextureChecks) {
  const int32_t s = SquareSprite(4, 4, {kWhite, kWhite});
  const RValue first = kvtest::CallBuiltin("sprite_get_uvs", {RValue(double(s)), RValue(0.0)});
  // The sprite has two frames, so subimage 2 wraps to 0 and must give the same eight values.
  const RValue wrapped = kvtest::CallBuiltin("sprite_get_uvs", {RValue(double(s)), RValue(2.0)});
  ASSERT_EQ(first.Kind(), KIND_ARRAY);
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(kvtest::Num(*Array_Entry(first.arr, i)), kvtest::Num(*Array_Entry(wrapped.arr, i)));
  // 3 is positive but no power of 2; 0 and -2 fail for not being positive.
  for (double scale : {3.0, 0.0, -2.0})
    EXPECT_EQ(
        kvtest::ErrorOf([&] { kvtest::CallBuiltin("texture_global_scale", {RValue(scale)}); }),
        "texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)");
  EXPECT_EQ(kvtest::ErrorOf([&] { kvtest::CallBuiltin("font_get_uvs", {RValue(5.0)}); }),
            "trying to get texture from non-existing font");
  // A font whose texture value is a small texture id gives the default coordinates.
  const RValue uvs = kvtest::CallBuiltin("texture_get_uvs", {RValue(0.0)});
  EXPECT_EQ(kvtest::Num(*Array_Entry(uvs.arr, 2)), 1.0);
  EXPECT_EQ(kvtest::Num(kvtest::CallBuiltin("texture_get_width", {RValue(1e9)})), 1.0);
}

}  // namespace
