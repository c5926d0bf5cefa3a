// Sprite fonts: each frame's box from its trims and the sprite's origin, proportional and
// fixed advances, the space rules, empty frames, the page check and every report.
#include <functional>
#include <string>
#include <vector>

#include "inkstand_font_fixture.h"

namespace {

using inkstand_font_test::At;
using inkstand_font_test::FontGame;
using inkstand_font_test::FontGamePlan;
using inkstand_font_test::FontGameTest;
using kvtest::ErrorOf;
using kvtest::Num;
using kvtest::Str;
using Entry = gamedata::TexturePageEntrySpec;

// Frames of an 8 x 16 sprite (origin 1, 2; bounding box 1 to 6) on a 256 x 128 page.
// Trimmed: 4 x 8 kept, 2 off the left and 4 off the top, at (20, 10) on the page.
const Entry kTrimmedA = {.x = 20,
                         .y = 10,
                         .width = 4,
                         .height = 8,
                         .xOffset = 2,
                         .yOffset = 4,
                         .cropWidth = 4,
                         .cropHeight = 8,
                         .fullWidth = 8,
                         .fullHeight = 16};
// Trimmed: 6 x 12 kept, nothing off the left or top, at (40, 10).
const Entry kTrimmedB = {.x = 40,
                         .y = 10,
                         .width = 6,
                         .height = 12,
                         .cropWidth = 6,
                         .cropHeight = 12,
                         .fullWidth = 8,
                         .fullHeight = 16};
// Untrimmed at the page's top-left corner, as a frame alone on its own page lies.
const Entry kAlone = {
    .width = 8, .height = 16, .cropWidth = 8, .cropHeight = 16, .fullWidth = 8, .fullHeight = 16};
// Nothing kept.
const Entry kEmpty = {
    .x = 60, .y = 10, .xOffset = 3, .yOffset = 3, .fullWidth = 8, .fullHeight = 16};

FontGamePlan::Sprite Sprite(const std::string& name, std::vector<Entry> frames) {
  return {.name = name,
          .width = 8,
          .height = 16,
          .xOrigin = 1,
          .yOrigin = 2,
          .bboxLeft = 1,
          .bboxRight = 6,
          .frames = std::move(frames)};
}

class InkstandFontSprite : public FontGameTest {
 protected:
  // The glyph's elements 1 to 6 and 8 to 11.
  std::vector<double> GlyphNumbers(const char* font, double code) {
    const RValue g = game().GlyphOf(font, code);
    std::vector<double> out;
    if (g.Kind() != KIND_ARRAY) return out;
    for (int i : {1, 2, 3, 4, 5, 6, 8, 9, 10, 11}) out.push_back(Num(At(g, i)));
    return out;
  }
  RValue Add(std::vector<RValue> args) {
    std::vector<RValue*> pointers;
    for (RValue& a : args) pointers.push_back(&a);
    RValue result;
    kvl_Script_inkstand_font_add_from_sprite(game().Global(), game().Global(), result,
                                             int(pointers.size()), pointers.data());
    return result;
  }
};

using Numbers = std::vector<double>;
const double kU0 = 20.0f / 256, kV0 = 10.0f / 128, kU1 = 24.0f / 256, kV1 = 18.0f / 128;
const double kBU0 = 40.0f / 256, kBV0 = 10.0f / 128, kBU1 = 46.0f / 256, kBV1 = 22.0f / 128;

TEST_F(InkstandFontSprite, BoxesAdvancesAndTheSpaceByMode) {
  // "A" twice: the first frame named for a letter wins and frame 1 is never read (it
  // would count as alone on a page).
  const struct {
    const char* what;
    std::vector<RValue> more;  // after name, mapstring and separation 2
    Numbers a, b, space;
    double spaceWidthField;  // -1: undefined
  } cases[] = {
      {"proportional",
       {},
       {65, 4, 8, 0, 2, 6, kU0, kV0, kU1, kV1},
       {66, 6, 12, -2, -2, 8, kBU0, kBV0, kBU1, kBV1},
       {32, 8, 16, 0, 0, 10, 0, 0, 0, 0},  // 1 + 6 - 1 = 6, + 2 in the width and again
       -1},
      {"fixed width",
       {RValue(), 0.0},
       {65, 4, 8, 1, 2, 10, kU0, kV0, kU1, kV1},
       {66, 6, 12, -1, -2, 10, kBU0, kBV0, kBU1, kBV1},
       {32, 10, 16, 0, 0, 12, 0, 0, 0, 0},
       -1},
      {"an explicit undefined fifth argument is fixed width",
       {RValue(), RValue()},
       {65, 4, 8, 1, 2, 10, kU0, kV0, kU1, kV1},
       {66, 6, 12, -1, -2, 10, kBU0, kBV0, kBU1, kBV1},
       {32, 10, 16, 0, 0, 12, 0, 0, 0, 0},
       -1},
      {"a space width",
       {5.0},
       {65, 4, 8, 0, 2, 6, kU0, kV0, kU1, kV1},
       {66, 6, 12, -2, -2, 8, kBU0, kBV0, kBU1, kBV1},
       {32, 5, 16, 0, 0, 5, 0, 0, 0, 0},
       5},
  };
  FontGamePlan plan;
  for (size_t i = 0; i < std::size(cases); ++i)
    plan.sprites.push_back(Sprite("s_" + std::to_string(i), {kTrimmedA, kAlone, kTrimmedB}));
  Begin(plan);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    const std::string name = "s_" + std::to_string(i);
    std::vector<RValue> args = {name.c_str(), "AAB", 2.0};
    args.insert(args.end(), cases[i].more.begin(), cases[i].more.end());
    game().ClearLines();
    EXPECT_EQ(Add(args).Kind(), KIND_UNDEFINED);
    EXPECT_TRUE(game().Lines().empty());
    const RValue font = game().Font(name.c_str());
    ASSERT_EQ(font.Kind(), KIND_OBJECT);
    EXPECT_EQ(Str(FontGame::Member(font, "type")), "sprite");
    EXPECT_EQ(Str(FontGame::Member(font, "mapstring")), "AAB");
    EXPECT_EQ(Num(FontGame::Member(font, "separation")), 2);
    const RValue spaceWidth = FontGame::Member(font, "space_width");
    if (cases[i].spaceWidthField < 0)
      EXPECT_EQ(spaceWidth.Kind(), KIND_UNDEFINED);
    else
      EXPECT_EQ(Num(spaceWidth), cases[i].spaceWidthField);
    EXPECT_EQ(FontGame::Member(font, "glyphs_array").Kind(), KIND_UNDEFINED);
    EXPECT_EQ(Num(FontGame::Member(font, "glyph_min")), 32);
    EXPECT_EQ(Num(FontGame::Member(font, "glyph_max")), 32);
    EXPECT_EQ(Num(game().Builtin("ds_map_size", {FontGame::Member(font, "glyphs_map")})), 3);
    EXPECT_EQ(GlyphNumbers(name.c_str(), 65), cases[i].a);
    EXPECT_EQ(GlyphNumbers(name.c_str(), 66), cases[i].b);
    EXPECT_EQ(GlyphNumbers(name.c_str(), 32), cases[i].space);
    // Every glyph names the texture of frame 0.
    const RValue texture = game().Builtin("sprite_get_texture",
                                          {game().Builtin("asset_get_index", {name.c_str()}), 0.0});
    for (double code : {65.0, 66.0, 32.0}) {
      const RValue g = game().GlyphOf(name.c_str(), code);
      EXPECT_EQ(At(g, 7).ptr, texture.ptr) << code;
    }
    EXPECT_EQ(Str(At(game().GlyphOf(name.c_str(), 32), 0)), " ");
  }
  // The first sprite font became the default; the later ones left it.
  EXPECT_EQ(Str(game().GetGlobal("__inkstand_default_font")), "s_0");
}

TEST_F(InkstandFontSprite, SpacesInTheMapstringAndEmptyFrames) {
  FontGamePlan plan;
  plan.sprites = {
      Sprite("s_space", {kTrimmedA, kTrimmedA}), Sprite("s_space_width", {kTrimmedA, kTrimmedA}),
      Sprite("s_empty", {kTrimmedA, kEmpty}), Sprite("s_empty_space", {kEmpty, kTrimmedA}),
      Sprite("s_none", {kTrimmedA, kTrimmedB})};
  Begin(plan);
  const std::string spaceWarning =
      "Inkstand:   WARNING! It is recommended that you do *not* use a space character in your "
      "spritefont. Please override the space character width by using the optional "
      "[spaceWidth] argument of inkstand_add_spritefont()";
  const struct {
    const char* what;
    std::vector<RValue> args;
    std::vector<std::string> lines;
    double code;
    Numbers glyph;
  } cases[] = {
      // The space takes its frame; its height becomes the sprite's.
      {"a space frame",
       {"s_space", "A ", 3.0},
       {spaceWarning},
       32,
       {32, 4, 16, 0, 2, 7, kU0, kV0, kU1, kV1}},
      {"a space frame with a space width",
       {"s_space_width", "A ", 3.0, 9.0},
       {},
       32,
       {32, 9, 16, 0, 2, 9, kU0, kV0, kU1, kV1}},
      {"an empty frame",
       {"s_empty", "AB", 3.0},
       {"Inkstand:   WARNING! Character 66 (B) for spritefont \"s_empty\" is empty"},
       66,
       {66, 1, 16, 0, 0, 4, 0, 0, 0, 0}},
      {"an empty space frame",
       {"s_empty_space", " A", 3.0},
       {spaceWarning,
        "Inkstand:   WARNING! Character 32 ( ) for spritefont \"s_empty_space\" is empty"},
       32,
       {32, 1, 16, 0, 0, 4, 0, 0, 0, 0}},
      {"an empty mapstring",
       {"s_none", "", 3.0},
       {"Inkstand:   WARNING! mapString for \"s_none\" has fewer characters (0) than the "
        "sprite (2)"},
       32,
       {32, 9, 16, 0, 0, 12, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    game().ClearLines();
    const std::vector<RValue>& args = c.args;
    Add(args);
    EXPECT_EQ(game().Lines(), c.lines);
    EXPECT_EQ(GlyphNumbers(Str(args[0]).c_str(), c.code), c.glyph);
  }
  EXPECT_EQ(
      Num(game().Builtin("ds_map_size", {FontGame::Member(game().Font("s_none"), "glyphs_map")})),
      1);
}

TEST_F(InkstandFontSprite, TheMapstringAgainstTheFrameCount) {
  FontGamePlan plan;
  plan.sprites = {Sprite("s_two", {kTrimmedA, kTrimmedB})};
  Begin(plan);
  EXPECT_EQ(ErrorOf([&] {
              Add({"s_two", "ABC", 1.0});
            }),
            "Inkstand:\nmapString for \"s_two\" has more characters (3) than the sprite "
            "(2)\nPlease ensure you have one image in your sprite for every character\n ");
  EXPECT_FALSE(game().Registered("s_two"));
  EXPECT_EQ(game().GetGlobal("__inkstand_default_font").Kind(), KIND_UNDEFINED);
  game().ClearLines();
  Add({"s_two", "A", 1.0});
  EXPECT_EQ(game().Lines(),
            (std::vector<std::string>{"Inkstand:   WARNING! mapString for \"s_two\" has fewer "
                                      "characters (1) than the sprite (2)"}));
  // Frame 1 is not used: no "B", and the space measures the bounding box.
  EXPECT_EQ(game().GlyphOf("s_two", 66).Kind(), KIND_UNDEFINED);
  EXPECT_EQ(GlyphNumbers("s_two", 32), (Numbers{32, 7, 16, 0, 0, 8, 0, 0, 0, 0}));
}

TEST_F(InkstandFontSprite, FramesAloneOnTheirPagesAreReportedAfterTheFontIsComplete) {
  FontGamePlan plan;
  plan.sprites = {Sprite("s_pages", {kAlone, kTrimmedA, kAlone}),
                  Sprite("s_half", {kAlone, kAlone, kTrimmedA, kTrimmedB})};
  Begin(plan);
  // "AAB": frames 0 and 2 are read, both alone: 2 > 1.5.
  EXPECT_EQ(ErrorOf([&] {
              Add({"s_pages", "AAB", 0.0});
            }),
            "Inkstand:\nSpritefont \"s_pages\" appears to be set to Separate Texture "
            "Page\nPlease untick Separate Texture Page for this sprite\n \n(Set "
            "INKSTAND_WARNING_TEXTURE_PAGE to <false> to turn off this warning)\n ");
  EXPECT_TRUE(game().Registered("s_pages"));
  EXPECT_EQ(Str(game().GetGlobal("__inkstand_default_font")), "s_pages");
  EXPECT_EQ(
      Num(game().Builtin("ds_map_size", {FontGame::Member(game().Font("s_pages"), "glyphs_map")})),
      3);
  // Exactly half is not reported.
  EXPECT_EQ(ErrorOf([&] { Add({"s_half", "ABCD", 0.0}); }), "");
  EXPECT_TRUE(game().Registered("s_half"));
}

TEST_F(InkstandFontSprite, NamesThatAreNoSpriteAndSecondAdds) {
  FontGamePlan plan;
  plan.sprites = {Sprite("s_font", {kTrimmedA})};
  plan.fonts = {{.name = "f_main"}};
  plan.files = {{"f_main.vx",
                 "{\"glyphs\": {\"a\": {\"character\": 65, \"x\": 0, \"y\": 0, "
                 "\"w\": 1, \"h\": 1, \"offset\": 0, \"shift\": 2}}}"}};
  Begin(plan);
  Add({"s_font", "A", 1.0});
  const RValue before = game().Font("s_font");
  const struct {
    const char* what;
    std::vector<RValue> args;
    std::string message;
  } cases[] = {
      {"a second add",
       {"s_font", 5.0},
       "Font \"s_font\" has already been defined\n\n(Set INKSTAND_WARNING_REDEFINITION to "
       "<false> to turn off this error)"},
      {"a sprite index",
       {0.0, "A", 1.0},
       "Fonts should be initialised using their name as a string.\n(Input to script was "
       "\"0\", which might be sprite \"s_font\")"},
      {"undefined",
       {RValue()},
       "Fonts should be initialised using their name as a string.\n(Input to script was an "
       "invalid datatype)"},
      {"no such sprite", {"s_none", "A", 1.0}, "Sprite \"s_none\" not found in the project"},
      {"a font asset",
       {"f_main", "A", 1.0},
       "To add a normal font, please use inkstand_add_font()"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ErrorOf([&] { Add(c.args); }), "Inkstand:\n" + c.message + "\n ");
    EXPECT_EQ(game().Font("s_font").obj, before.obj);
    EXPECT_FALSE(game().Registered("f_main"));
  }
  // While errors are suppressed a font asset's name goes on to the standard font.
  {
    VMSuppressedErrors quiet;
    Add({"f_main", "ignored", 1.0});
  }
  g_ErrorRaisedWhileSuppressed = false;
  EXPECT_EQ(Str(FontGame::Member(game().Font("f_main"), "type")), "standard");
}

TEST_F(InkstandFontSprite, AnErrorWhileFillingLeavesNoFontAndTheDefaultAsItWas) {
  FontGamePlan plan;
  plan.sprites = {Sprite("s_font", {kTrimmedA, kTrimmedB})};
  Begin(plan);
  game().SetGlobal("__inkstand_default_font", RValue());
  // No separation: the first advance cannot be worked out.
  EXPECT_NE(ErrorOf([&] { Add({"s_font", "AB"}); }).find("undefined"), std::string::npos);
  EXPECT_FALSE(game().Registered("s_font"));
  EXPECT_EQ(game().GetGlobal("__inkstand_default_font").Kind(), KIND_UNDEFINED);
  // A missing mapstring stops the call before anything changes.
  EXPECT_FALSE(ErrorOf([&] { Add({"s_font"}); }).empty());
  EXPECT_FALSE(game().Registered("s_font"));
  Add({"s_font", "AB", 0.0});
  EXPECT_TRUE(game().Registered("s_font"));
}

}  // namespace
