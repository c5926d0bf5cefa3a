// Fonts baked through a shader: the checks, the packing order and places, the no-space
// report, the new font built from the source's settings, and the baked pixels read back.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/accessor.h"
#include "inkstand_font_bake_fixture.h"

namespace {

using inkstand_bake_test::BakeTest;
using inkstand_bake_test::Cell;
using inkstand_font_test::At;
using inkstand_font_test::FontGame;
using kvtest::ErrorOf;
using kvtest::Num;
using kvtest::Str;

class InkstandBakeShader : public BakeTest {};

std::string Report(const std::string& message) {
  return "Inkstand:\n" + message + "\n ";
}

TEST_F(InkstandBakeShader, ArgumentsAreCheckedBeforeAnythingIsMade) {
  const RValue twin = game().Font("f_twin");
  game().Call(kvl_Script_inkstand_font_combine, "f_msdf", "f_dense");
  game().Call(kvl_Script_inkstand_font_combine, "f_runtime_msdf", "f_dense");
  SetMember(game().Font("f_msdf"), "type", "msdf");
  SetMember(game().Font("f_runtime_msdf"), "type", "runtime msdf");
  const std::string notAString =
      "Fonts should be specified using their name as a string.\n(Input was an invalid datatype)";
  const struct {
    RValue source, target;
    std::string message;
  } cases[] = {
      {3.0, "f_new", notAString},
      {"f_dense", RValue(), notAString},
      {"f_dense", "f_dense", "Source font and new font cannot share the same name"},
      {"f_none", "f_new", "Source font \"f_none\" not found\n\"f_new\" will not be available"},
      {"f_msdf", "f_new", "Source font cannot be an MSDF font"},
      {"f_runtime_msdf", "f_new", "Source font cannot be an MSDF font"},
  };
  const double fonts = FontCount();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(ErrorOf([&] { Bake(c.source, c.target, 0, 0, 0, 0, 0); }), Report(c.message));
    EXPECT_EQ(FontCount(), fonts);
    EXPECT_FALSE(game().Registered("f_new"));
  }
  EXPECT_EQ(game().Font("f_twin").obj, twin.obj);
}

TEST_F(InkstandBakeShader, WidestCellFirstEachToTheRightOfTheFirstPlacementWithRoom) {
  // Cells 12 x 22, 14 x 7 and 12 x 32 have the priorities 790, 903 and 800: taken as
  // 12 x 5, 10 x 30, 10 x 20 and placed at (2, 2), (16, 2), (28, 2).
  Bake("f_dense", "f_baked", 0, 0, 0, 0, 0, 64);
  const struct {
    double code, left, top, width, height;
  } cases[] = {{34, 2, 2, 12, 5}, {35, 16, 2, 10, 30}, {33, 28, 2, 10, 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const Cell cell = CellOf("f_baked", c.code, 64);
    EXPECT_DOUBLE_EQ(cell.left, c.left);
    EXPECT_DOUBLE_EQ(cell.top, c.top);
    EXPECT_DOUBLE_EQ(cell.right - cell.left, c.width);
    EXPECT_DOUBLE_EQ(cell.bottom - cell.top, c.height);
  }
}

TEST_F(InkstandBakeShader, BelowAPlacementWhenTheRowIsFull) {
  // In 32 x 32: 14 x 7 at (2, 2), 13 x 7 to its right at (16, 2); the 12 x 22 cell fits
  // to the right of neither and goes below the first.
  Bake("f_row", "f_baked", 0, 0, 0, 0, 0, 32);
  EXPECT_DOUBLE_EQ(CellOf("f_baked", 33, 32).left, 2);
  EXPECT_DOUBLE_EQ(CellOf("f_baked", 34, 32).left, 16);
  EXPECT_DOUBLE_EQ(CellOf("f_baked", 34, 32).top, 2);
  EXPECT_DOUBLE_EQ(CellOf("f_baked", 35, 32).left, 2);
  EXPECT_DOUBLE_EQ(CellOf("f_baked", 35, 32).top, 9);
}

TEST_F(InkstandBakeShader, NoSpaceIsReportedWithTheTextureSize) {
  const struct {
    const char* source;
    double size;  // 0: ten arguments
    std::string name;
  } cases[] = {
      {"f_spaces", 0, "2048x2048"},  // nothing but the space: no glyph taken
      {"f_one", 16, "16x16"},        // the first glyph's cell is larger than the texture
      {"f_tight", 24, "24x24"},      // the second glyph fits nowhere, the third is not tried
      {"f_one", 512, "512x512"},     // an eleventh argument
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string want = Report("No space left on " + c.name +
                                    " texture page\nPlease increase the size of the texture page");
    if (std::string(c.source) == "f_one" && c.size == 512) {
      // 512 is room enough: the eleventh argument is the size, and bigger glyphs report it.
      Bake(c.source, "f_fits", 0, 0, 0, 0, 0, 512);
      EXPECT_TRUE(game().Registered("f_fits"));
      EXPECT_EQ(ErrorOf([&] { Bake(c.source, "f_new", 0, 600, 0, 0, 0, 512); }), want);
    } else if (c.size == 0) {
      EXPECT_EQ(ErrorOf([&] { Bake(c.source, "f_new", 0, 0, 0, 0, 0); }), want);
    } else {
      EXPECT_EQ(ErrorOf([&] { Bake(c.source, "f_new", 0, 0, 0, 0, 0, c.size); }), want);
    }
    EXPECT_FALSE(game().Registered("f_new"));
  }
}

TEST_F(InkstandBakeShader, TenArgumentsBakeOntoTwoThousandAndFortyEightPixels) {
  Bake("f_one", "f_baked", 0, 0, 0, 0, 0);
  const Cell cell = CellOf("f_baked", 33, 2048);
  EXPECT_DOUBLE_EQ(cell.left, 2);
  EXPECT_DOUBLE_EQ(cell.right, 12);
  EXPECT_DOUBLE_EQ(SpriteSizeOf(At(game().GlyphOf("f_baked", 33), 7)), 2048);
}

TEST_F(InkstandBakeShader, TextureCoordinatesOfTheFirstCell) {
  // S 64 and paddings 0: the 10 x 20 glyph at (2, 2); its cell's border is not its region.
  Bake("f_one", "f_baked", 0, 0, 0, 0, 0, 64);
  const RValue g = game().GlyphOf("f_baked", 33);
  const RValue uvs = game().Builtin("sprite_get_uvs", {SpriteOfTexture(At(g, 7)), 0.0});
  ASSERT_DOUBLE_EQ(Num(At(uvs, 0)), 0);
  ASSERT_DOUBLE_EQ(Num(At(uvs, 2)), 1);
  ASSERT_DOUBLE_EQ(Num(At(uvs, 3)), 1);
  EXPECT_DOUBLE_EQ(Num(At(g, 8)), 0.03125);
  EXPECT_DOUBLE_EQ(Num(At(g, 9)), 0.03125);
  EXPECT_DOUBLE_EQ(Num(At(g, 10)), 0.1875);
  EXPECT_DOUBLE_EQ(Num(At(g, 11)), 0.34375);
}

TEST_F(InkstandBakeShader, TheNewFontTakesTheSourcesSettingsAndContainerKind) {
  game().Call(kvl_Script_inkstand_font_combine, "f_mapped", "f_dense");
  const struct {
    const char* source;
    bool array;
  } cases[] = {{"f_dense", true}, {"f_mapped", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    const RValue source = game().Font(c.source);
    ASSERT_EQ(FontGame::Member(source, "glyphs_array").Kind() == KIND_ARRAY, c.array);
    SetMember(source, "xscale", 2.5);
    SetMember(source, "separation", 3.0);
    SetMember(source, "path", "somewhere.vx");
    SetMember(source, "style_bold", "f_bold");
    game().Call(kvl_Script_inkstand_glyph_set, c.source, "!", 5.0, 5.0);
    const std::string name = std::string(c.source) + "_baked";
    // Paddings left 1, top 2, right 3, bottom 4 and a separation change of 4.
    Bake(c.source, name.c_str(), 1, 2, 3, 4, 4, 128);
    const RValue font = game().Font(name.c_str());
    ASSERT_EQ(font.Kind(), KIND_OBJECT);
    EXPECT_EQ(Str(FontGame::Member(font, "type")), "runtime");
    EXPECT_EQ(Str(FontGame::Member(font, "name")), name);
    for (const char* field :
         {"path", "style_regular", "style_bold", "style_italic", "style_bold_italic"})
      EXPECT_EQ(FontGame::Member(font, field).Kind(), KIND_UNDEFINED) << field;
    EXPECT_DOUBLE_EQ(Num(FontGame::Member(font, "xscale")), 2.5);
    EXPECT_DOUBLE_EQ(Num(FontGame::Member(font, "separation")), 3);
    EXPECT_DOUBLE_EQ(Num(FontGame::Member(font, "glyph_min")),
                     Num(FontGame::Member(source, "glyph_min")));
    EXPECT_DOUBLE_EQ(Num(FontGame::Member(font, "glyph_max")),
                     Num(FontGame::Member(source, "glyph_max")));
    const RValue array = FontGame::Member(font, "glyphs_array");
    const RValue map = FontGame::Member(font, "glyphs_map");
    EXPECT_EQ(array.Kind() == KIND_ARRAY, c.array);
    EXPECT_EQ(map.Kind() == KIND_UNDEFINED, c.array);
    if (c.array) {
      EXPECT_NE(array.arr, FontGame::Member(source, "glyphs_array").arr);
      EXPECT_DOUBLE_EQ(Num(game().Builtin("array_length", {array})), 4);
    } else {
      EXPECT_NE(Num(map), Num(FontGame::Member(source, "glyphs_map")));
      EXPECT_DOUBLE_EQ(Num(game().Builtin("ds_map_size", {map})), 4);
    }

    // 10, 20, 0, 5, 11 become 14, 26, -1, 3, 15.
    const RValue g = game().GlyphOf(name.c_str(), 33);
    const RValue original = game().GlyphOf(c.source, 33);
    EXPECT_EQ(Str(At(g, 0)), "!");
    const double want[] = {33, 14, 26, -1, 3, 15};
    for (int e = 1; e <= 6; ++e) EXPECT_DOUBLE_EQ(Num(At(g, e)), want[e - 1]) << e;
    EXPECT_NE(At(g, 7).ptr, At(original, 7).ptr);
    EXPECT_DOUBLE_EQ(Num(At(original, 2)), 10);  // the source is untouched
    EXPECT_DOUBLE_EQ(Num(At(original, 5)), 5);

    // The space is copied as it was, texture and coordinates included.
    const RValue space = game().GlyphOf(name.c_str(), 32);
    const RValue sourceSpace = game().GlyphOf(c.source, 32);
    EXPECT_NE(space.arr, sourceSpace.arr);
    for (int e = 1; e < 12; ++e)
      if (e == 7)
        EXPECT_EQ(At(space, e).ptr, At(sourceSpace, e).ptr);
      else
        EXPECT_DOUBLE_EQ(Num(At(space, e)), Num(At(sourceSpace, e))) << e;
  }
}

TEST_F(InkstandBakeShader, AnExistingNameIsReplacedAndTheStateIsPutBack) {
  const RValue twin = game().Font("f_twin");
  game().Builtin("gpu_set_blendenable", {0.0});
  game().Builtin("gpu_set_tex_filter", {1.0});
  Bake("f_one", "f_twin", 0, 0, 0, 0, 0, 64);
  const RValue baked = game().Font("f_twin");
  EXPECT_NE(baked.obj, twin.obj);
  EXPECT_EQ(Str(FontGame::Member(baked, "type")), "runtime");
  EXPECT_EQ(Str(FontGame::Member(twin, "name")), "f_twin");
  EXPECT_EQ(FontGame::Member(twin, "glyphs_array").Kind(), KIND_ARRAY);
  // Blending on whatever it was; the filtering as it was; no target and no shader left.
  EXPECT_EQ(Num(game().Builtin("gpu_get_blendenable", {})), 1);
  EXPECT_EQ(Num(game().Builtin("gpu_get_tex_filter", {})), 1);
  EXPECT_EQ(Num(game().Builtin("shader_current", {})), -1);
  EXPECT_EQ(Surface_StackDepth(), 0);
  game().Builtin("gpu_set_tex_filter", {0.0});
}

TEST_F(InkstandBakeShader, AFailingShaderPassLeavesNoTargetAndNothingRegistered) {
  // Shader 7 names no shader: the error ends the call inside the shader pass.
  const double surfaces = LiveSurfaces();
  EXPECT_EQ(ErrorOf([&] { Bake("f_one", "f_new", 0, 0, 0, 0, 0, 64, 7); }),
            "Illegal shader handle");
  EXPECT_FALSE(game().Registered("f_new"));
  EXPECT_EQ(Surface_StackDepth(), 0);
  EXPECT_EQ(LiveSurfaces(), surfaces);
  EXPECT_EQ(Num(game().Builtin("gpu_get_blendenable", {})), 1);
}

TEST_F(InkstandBakeShader, GlyphsOnTwoTexturesAreEachBakedFromTheirOwn) {
  // '"' is moved onto a blue sprite of its own: the bake must draw '!' from the page and
  // '"' from the sprite, each cell holding its own glyph's texels.
  const RValue blue = SolidSprite(16, 16, 0xFF0000);
  const RValue uvs = game().Builtin("sprite_get_uvs", {blue, 0.0});
  const RValue texture = game().Builtin("sprite_get_texture", {blue, 0.0});
  game().Call(kvl_Script_inkstand_glyph_set, "f_dense", "\"", 7.0, texture);
  for (int e = 0; e < 4; ++e)
    game().Call(kvl_Script_inkstand_glyph_set, "f_dense", "\"", double(8 + e), At(uvs, e));
  PassThroughShader();
  Bake("f_dense", "f_baked", 0, 0, 0, 0, 0, 64);
  const uint32_t white = 0xFFFFFFFFu, blueWord = 0xFFFF0000u;
  const struct {
    double code;
    uint32_t colour;
  } cases[] = {{33, white}, {34, blueWord}, {35, white}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const Cell cell = CellOf("f_baked", c.code, 64);
    const std::vector<uint32_t> px = ReadCell(cell);
    ASSERT_FALSE(px.empty());
    int wrong = 0;
    for (uint32_t p : px) wrong += p != c.colour;
    EXPECT_EQ(wrong, 0) << std::hex << px[0];
  }
}

}  // namespace
