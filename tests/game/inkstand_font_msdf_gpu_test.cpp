// MSDF fonts from an atlas description: boxes turned to rows from the top and shrunk by a
// pixel, offsets and advances at the em size, the space's fix-up, and the reports.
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

// A 128 x 128 atlas at (64, 32) on a 256 x 256 page: uvs 0.25, 0.125, 0.75, 0.625.
FontGamePlan Atlas() {
  FontGamePlan plan;
  // The pixels are left empty, which Start fills as transparent: the tests look only at
  // coordinates and numbers.
  plan.pageWidth = plan.pageHeight = 256;
  // The sprite, its frame and the frame's crop are all 128 x 128, so one atlas pixel is one page
  // pixel and no trimming enters the sums. The uvs follow from the page size: 64/256 and 32/256 to
  // 192/256 and 160/256.
  plan.sprites.push_back({.name = "s_atlas",
                          .width = 128,
                          .height = 128,
                          .frames = {{.x = 64,
                                      .y = 32,
                                      .width = 128,
                                      .height = 128,
                                      .cropWidth = 128,
                                      .cropHeight = 128,
                                      .fullWidth = 128,
                                      .fullHeight = 128}}});
  return plan;
}

// Rows count from the bottom here, so top is the larger number. In a 128-high atlas the box covers
// rows 68 to 88 from the top.
const char* const kBox = "{\"left\": 10, \"right\": 30, \"bottom\": 40, \"top\": 60}";

// Size 32 is the factor for the glyphs' em units, and lineHeight 1.25 gives 1.25 * 32 = 40, the
// height the space ends up with.
std::string Description(const std::string& glyphs) {
  return "{\"atlas\": {\"type\": \"msdf\", \"size\": 32, \"distanceRange\": 4}, \"metrics\": "
         "{\"lineHeight\": 1.25, \"ascender\": 0.9}, \"glyphs\": [" +
         glyphs + "]}";
}

// Only "A" is complete. The space has no bounds, "B" no plane bounds, "C" no atlas bounds and only
// half its plane bounds, and "D" comes twice, so the six entries make five glyphs.
const std::string kGlyphs =
    std::string("{\"unicode\": 32, \"advance\": 0.25}, ") +
    "{\"unicode\": 65, \"advance\": 0.5, \"planeBounds\": {\"left\": 0.1, \"top\": 0.75, "
    "\"right\": 0.6, \"bottom\": 0}, \"atlasBounds\": " +
    kBox + "}, " + "{\"unicode\": 66, \"advance\": 0.6, \"atlasBounds\": " + kBox + "}, " +
    "{\"unicode\": 67, \"advance\": 0.3, \"planeBounds\": {\"left\": 0.5, \"top\": 1}}, " +
    "{\"unicode\": 68, \"advance\": 0.1}, {\"unicode\": 68, \"advance\": 0.2}";

// Adds the atlas sprite's index to the started game. A test calls Begin before Add, which passes
// that index on.
class InkstandMsdf : public FontGameTest {
 protected:
  void Begin(FontGamePlan plan) {
    FontGameTest::Begin(std::move(plan));
    // The sprite can be looked up by name only once the game is running, so this follows the base
    // class's Begin.
    atlas_ = game_->Builtin("asset_get_index", {"s_atlas"});
  }
  // The file name is relative to the game file's folder, where Start writes the plan's files.
  RValue Add(const char* name, const char* file) {
    return game_->Call(kvl_Script_inkstand_font_add_msdf, name, atlas_, file);
  }
  RValue atlas_;
};

TEST_F(InkstandMsdf, GlyphRecordsFromTheDescription) {
  FontGamePlan plan = Atlas();
  plan.files = {{"m_main.json", Description(kGlyphs)}};
  Begin(plan);
  EXPECT_EQ(Add("m_main", "m_main.json").Kind(), KIND_UNDEFINED);
  const RValue font = game_->Font("m_main");
  ASSERT_EQ(font.Kind(), KIND_OBJECT);
  EXPECT_EQ(Str(FontGame::Member(font, "type")), "msdf");
  EXPECT_EQ(Num(FontGame::Member(font, "msdf_range")), 4);
  // MSDF glyphs are kept in the map alone, which is why GlyphOf below looks them up there.
  EXPECT_EQ(FontGame::Member(font, "glyphs_array").Kind(), KIND_UNDEFINED);
  EXPECT_EQ(Num(FontGame::Member(font, "glyph_min")), 32);
  EXPECT_EQ(Num(game_->Builtin("ds_map_size", {FontGame::Member(font, "glyphs_map")})), 5);
  EXPECT_EQ(Str(game_->GetGlobal("__inkstand_default_font")), "m_main");
  const RValue texture = game_->Builtin("sprite_get_texture", {atlas_, 0.0});

  // The box 10, 30, 40, 60 in a 128-high atlas: l 11, r 29, t 69, b 87.
  auto u = [](double x) { return 0.25 + (0.75 - 0.25) * (x / 128); };
  // Turns an atlas pixel into a page coordinate: v(69) is 0.125 + 0.5 * 69/128 = 0.39453125. A
  // glyph without a box gets u(0) and v(0), the atlas's own corner, and not zero.
  auto v = [](double y) { return 0.125 + (0.625 - 0.125) * (y / 128); };
  // For "A": the box shrinks from 20 to 18 each way, the x offset is 0.1 * 32 = 3.2, the y offset
  // 32 - 0.75 * 32 = 8 and the separation 0.5 * 32 = 16. Separations are rounded, offsets are not:
  // 0.6 * 32 = 19.2 gives 19, 0.3 * 32 = 9.6 gives 10, and the later "D" 0.2 * 32 = 6.4 gives 6.
  const struct {
    double code;
    std::vector<double> values;  // elements 1 to 6 and 8 to 11
  } cases[] = {
      {65, {65, 18, 18, 3.2, 8, 16, u(11), v(69), u(29), v(87)}},
      {66, {66, 18, 18, 0, 0, 19, u(11), v(69), u(29), v(87)}},  // no plane bounds
      {67, {67, 0, 0, 16, 0, 10, u(0), v(0), u(0), v(0)}},       // no atlas bounds
      {68, {68, 0, 0, 0, 0, 6, u(0), v(0), u(0), v(0)}},         // the later entry
      {32, {32, 8, 40, 0, 0, 8, u(0), v(0), u(0), v(0)}},        // width its advance
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const RValue g = game().GlyphOf("m_main", c.code);
    ASSERT_EQ(g.Kind(), KIND_ARRAY);
    EXPECT_EQ(Num(game_->Builtin("array_length", {g})), 12);
    EXPECT_EQ(Str(At(g, 0)), std::string(1, char(c.code)));
    // Elements 0 and 7 are left out because they are not numbers; the character and the texture
    // have checks of their own.
    const int elements[] = {1, 2, 3, 4, 5, 6, 8, 9, 10, 11};
    for (size_t i = 0; i < 10; ++i)
      EXPECT_DOUBLE_EQ(Num(At(g, elements[i])), c.values[i]) << elements[i];
    // Compares the pointers: the glyph must hold the very texture that the sprite gives.
    EXPECT_EQ(At(g, 7).ptr, texture.ptr);
  }
  // Begin cleared the lines written while starting, so anything here would come from the add.
  EXPECT_TRUE(game_->Lines().empty());
}

TEST_F(InkstandMsdf, ReportsAndWhatTheyLeave) {
  FontGamePlan plan = Atlas();
  plan.files = {{"m_main.json", Description(kGlyphs)},
                {"m_nospace.json", Description("{\"unicode\": 65, \"advance\": 0.5}")},
                {"m_empty.json", Description("")},
                {"m_broken.json", "{\"atlas\": 3, \"glyphs\": 0}"},
                {"m_partial.json", Description("{\"unicode\": 32, \"advance\": 0.25}, "
                                               "{\"unicode\": 65}")}};
  Begin(plan);
  // Cleared so that the first add has to set it; the check further down then shows that the later
  // adds did not replace it.
  game_->SetGlobal("__inkstand_default_font", RValue());
  Add("m_main", "m_main.json");
  const RValue first = game_->Font("m_main");
  const RValue firstMap = FontGame::Member(first, "glyphs_map");
  // A second add changes nothing.
  EXPECT_EQ(ErrorOf([&] { Add("m_main", "m_empty.json"); }),
            "Inkstand:\nFont \"m_main\" has already been defined\n\n(Set "
            "INKSTAND_WARNING_REDEFINITION to <false> to turn off this error)\n ");
  // The same record and the same map index, still with five entries: the refused add neither
  // rebuilt the font nor emptied its map, though its file describes no glyphs.
  EXPECT_EQ(game_->Font("m_main").obj, first.obj);
  EXPECT_EQ(FontGame::Member(first, "glyphs_map").val, firstMap.val);
  EXPECT_EQ(Num(game_->Builtin("ds_map_size", {firstMap})), 5);

  // No space: the font is registered and filled, then reported.
  for (const char* name : {"m_nospace", "m_empty"}) {
    SCOPED_TRACE(name);
    const std::string file = std::string(name) + ".json";
    // The report comes after the registration, so the name stays taken even though the call
    // failed.
    EXPECT_EQ(ErrorOf([&] { Add(name, file.c_str()); }),
              std::string("Inkstand:\nSpace character not found in character string for MSDF "
                          "font \"") +
                  name + "\"\n ");
    EXPECT_TRUE(game_->Registered(name));
  }
  // The one glyph of m_nospace is there, and m_empty has a map with nothing in it.
  EXPECT_EQ(Num(game_->Builtin("ds_map_size",
                               {FontGame::Member(game_->Font("m_nospace"), "glyphs_map")})),
            1);
  EXPECT_EQ(
      Num(game_->Builtin("ds_map_size", {FontGame::Member(game_->Font("m_empty"), "glyphs_map")})),
      0);
  EXPECT_EQ(Str(game_->GetGlobal("__inkstand_default_font")), "m_main");

  // Members of the wrong kind read as missing: the runtime's error, the font taken out of
  // the registry again, the default as it was, and the decoded description gone.
  const double maps = game_->LiveMaps();
  // The first try runs with "m_main" as the default; the ones below repeat it with none set.
  // Comparing the number of live maps before and after shows whether a decoded description or
  // glyph map was left behind.
  EXPECT_FALSE(ErrorOf([&] { Add("m_broken", "m_broken.json"); }).empty());
  EXPECT_FALSE(game_->Registered("m_broken"));
  EXPECT_EQ(game_->LiveMaps(), maps);
  game_->SetGlobal("__inkstand_default_font", RValue());
  // The second file has a good space and then a glyph without an advance, so it fails with glyph
  // work already under way. Both use one name, which is free again only because each failure takes
  // it out of the registry.
  for (const char* file : {"m_broken.json", "m_partial.json"}) {  // before and after the map
    SCOPED_TRACE(file);
    EXPECT_FALSE(ErrorOf([&] { Add("m_broken", file); }).empty());
    EXPECT_FALSE(game_->Registered("m_broken"));
  }
  // With no default set, a successful add would have made its font the default, as m_main's did; a
  // failed one must leave it undefined.
  EXPECT_EQ(game_->GetGlobal("__inkstand_default_font").Kind(), KIND_UNDEFINED);
  EXPECT_EQ(game_->LiveMaps(), maps);
}

}  // namespace
