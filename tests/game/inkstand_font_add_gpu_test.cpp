// Adding standard fonts from their project files: the table choice, the glyph records and
// their texture coordinates, where the file is looked for, the reports, and what a refused
// or broken file leaves behind (nothing: no registry entry, the default font as before).
#include <cmath>
#include <map>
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

// Tests fill a row by position, code first, so {65, 1, 0, 3} sets x to 1, y to 0 and w to 3 and
// leaves h, offset and shift at 6, 0 and 5. The code is a double because it is compared with
// runtime numbers and used as a map key.
struct Row {
  double code;
  int x = 0, y = 0, w = 4, h = 6, offset = 0, shift = 5;
};

// %.17g writes a whole code without a decimal point (65 gives "65") and keeps enough digits for
// any double to read back unchanged. The fixed text and seven numbers of the greatest length stay
// well below 256 characters, so the object is not cut short.
std::string GlyphObject(const Row& r) {
  char text[256];
  snprintf(text, sizeof(text),
           "{\"character\": %.17g, \"x\": %d, \"y\": %d, \"w\": %d, \"h\": %d, \"offset\": %d, "
           "\"shift\": %d}",
           r.code, r.x, r.y, r.w, r.h, r.offset, r.shift);
  return text;
}

// "glyphs" an object of glyph objects, keyed "g0", "g1", ... in row order.
std::string CurrentLayout(const std::vector<Row>& rows) {
  std::string out = "{\"glyphs\": {";
  // Keys come from the row's position and not from its code. Two rows with the same code thus stay
  // two separate members in the JSON, which the test of duplicate codes needs. The comma goes in
  // front of every entry but the first, so an empty list still gives valid JSON.
  for (size_t i = 0; i < rows.size(); ++i)
    out += (i ? ", \"g" : "\"g") + std::to_string(i) + "\": " + GlyphObject(rows[i]);
  return out + "}}";
}

// "mvc" present, "glyphs" an array of {"Key", "Value"}.
std::string LegacyLayout(const std::vector<Row>& rows) {
  std::string out = "{\"mvc\": \"1.0\", \"glyphs\": [";
  // An array keeps the rows in the order given, unlike the object of the current layout. The code
  // is written twice, as the entry's Key and as "character" inside its Value.
  for (size_t i = 0; i < rows.size(); ++i)
    out += (i ? ", {\"Key\": " : "{\"Key\": ") + std::to_string(int(rows[i].code)) +
           ", \"Value\": " + GlyphObject(rows[i]) + "}";
  return out + "]}";
}

// Both ends are included: Codes(32, 126) gives 95 rows, and Codes(32, 332, 2) gives 32, 34, ...
// 332. The other fields keep the defaults of Row.
std::vector<Row> Codes(int first, int last, int step = 1) {
  std::vector<Row> rows;
  for (int c = first; c <= last; c += step) rows.push_back({double(c)});
  return rows;
}

// The font image lies at (16, 8) on a 256 x 128 page.
FontGamePlan OneFont(const char* name = "f_main") {
  // The size, crop size and full size agree, so no trimmed margin enters the texture coordinates
  // and only the place (16, 8) shifts them. No project file is in the plan yet; the caller must
  // add one.
  FontGamePlan plan;
  plan.fonts.push_back({.name = name,
                        .entry = {.x = 16,
                                  .y = 8,
                                  .width = 64,
                                  .height = 32,
                                  .cropWidth = 64,
                                  .cropHeight = 32,
                                  .fullWidth = 64,
                                  .fullHeight = 32}});
  return plan;
}

class InkstandFontAdd : public FontGameTest {
 protected:
  double Size(const RValue& map) { return Num(game().Builtin("ds_map_size", {map})); }
};

// The expectations put the limit for an array at a range of 301 codes with at most half of them
// missing. 10 to 13 spans four codes with two missing and gets an array; 10 to 14 spans five with
// three missing and gets a map. A range of 302 gets a map even without a hole.
TEST_F(InkstandFontAdd, TheTableFollowsTheRangeAndTheMissingShare) {
  std::vector<Row> withEuro = Codes(32, 126);
  // One far code stretches the range to 8364 - 32 + 1 = 8333 while just 96 glyphs exist, so this
  // font exceeds the range limit and the limit on holes together.
  withEuro.push_back({8364});
  std::vector<Row> evenOf301 = Codes(32, 332, 2);  // 151 present, 150 of 301 missing
  const struct {
    const char* what;
    std::vector<Row> rows;
    bool array;
    // For an array the size is max - min + 1, holes counted; for a map it is the number of glyphs.
    // That is why codes 10 and 13 expect 4 but 10 and 14 expect 2.
    double size, min, max;
  } cases[] = {
      {"printable ASCII", Codes(32, 126), true, 95, 32, 126},
      {"with the euro sign", withEuro, false, 96, 32, 8364},
      {"301 codes, fewer than half missing", evenOf301, true, 301, 32, 332},
      {"302 codes, none missing", Codes(32, 333), false, 302, 32, 333},
      {"10 and 13: exactly half missing", {{10}, {13}}, true, 4, 10, 13},
      {"10 and 14: three of five missing", {{10}, {14}}, false, 2, 10, 14},
      {"one glyph", {{65}}, true, 1, 65, 65},
  };
  FontGamePlan plan;
  // Fonts and files are paired through the index in their names, and the loop further down
  // rebuilds the same names. One game holds all the cases, so the fonts are added one after
  // another to the same registry.
  for (size_t i = 0; i < std::size(cases); ++i) {
    plan.fonts.push_back({.name = "f_" + std::to_string(i)});
    plan.files.push_back({"f_" + std::to_string(i) + ".vx", CurrentLayout(cases[i].rows)});
  }
  Begin(plan);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    const std::string name = "f_" + std::to_string(i);
    EXPECT_EQ(game().Call(kvl_Script_inkstand_font_add, name.c_str()).Kind(), KIND_UNDEFINED);
    const RValue font = game().Font(name.c_str());
    // A fatal check, since the lines below read members of this object and would mean nothing
    // without it.
    ASSERT_EQ(font.Kind(), KIND_OBJECT);
    EXPECT_EQ(Num(FontGame::Member(font, "glyph_min")), cases[i].min);
    EXPECT_EQ(Num(FontGame::Member(font, "glyph_max")), cases[i].max);
    // Exactly one of the two tables may be set and the other must be undefined; both branches
    // check the pair.
    const RValue array = FontGame::Member(font, "glyphs_array");
    const RValue map = FontGame::Member(font, "glyphs_map");
    if (cases[i].array) {
      ASSERT_EQ(array.Kind(), KIND_ARRAY);
      EXPECT_EQ(map.Kind(), KIND_UNDEFINED);
      ASSERT_EQ(Num(game().Builtin("array_length", {array})), cases[i].size);
      // Element k holds code min + k; holes stay undefined.
      std::map<int, bool> present;
      // A lookup of the codes the file really contains. For 10 and 13 it makes elements 0 and 3
      // glyph records and requires elements 1 and 2 to be undefined.
      for (const Row& r : cases[i].rows) present[int(r.code)] = true;
      for (int k = 0; k < int(cases[i].size); ++k) {
        RValue copy = array;
        const RValue glyph = *copy[k];
        const int code = int(cases[i].min) + k;
        if (present.count(code)) {
          ASSERT_EQ(glyph.Kind(), KIND_ARRAY) << code;
          RValue g = glyph;
          // Element 1 of a record is its character code, so this catches a glyph stored at the
          // wrong offset from the minimum.
          EXPECT_EQ(Num(*g[1]), code);
        } else {
          EXPECT_EQ(glyph.Kind(), KIND_UNDEFINED) << code;
        }
      }
    } else {
      EXPECT_EQ(array.Kind(), KIND_UNDEFINED);
      ASSERT_EQ(map.Kind(), KIND_NUMBER);
      EXPECT_EQ(Size(map), cases[i].size);
      for (const Row& r : cases[i].rows) {
        // The map is keyed by the code itself, not by its distance from the minimum as in the
        // array.
        RValue glyph = game().Builtin("ds_map_find_value", {map, r.code});
        ASSERT_EQ(glyph.Kind(), KIND_ARRAY) << r.code;
        EXPECT_EQ(Num(*glyph[1]), r.code);
      }
    }
  }
  // The first font added is the default; later ones leave it.
  EXPECT_EQ(kvtest::Str(game().GetGlobal("__inkstand_default_font")), "f_0");
  EXPECT_TRUE(game().Lines().empty());
}

// Two fonts get the same rows, one with its own texture and one with a texture passed in, so their
// records may differ in the texture and the coordinates but in nothing else.
TEST_F(InkstandFontAdd, GlyphRecordsTakeTheFileAndTheFontsPlaceOnItsPage) {
  FontGamePlan plan = OneFont();
  // A sprite frame at (100, 40) stands for a texture given as the third argument.
  plan.sprites.push_back({.name = "s_page",
                          .width = 8,
                          .height = 8,
                          .frames = {{.x = 100,
                                      .y = 40,
                                      .width = 8,
                                      .height = 8,
                                      .cropWidth = 8,
                                      .cropHeight = 8,
                                      .fullWidth = 8,
                                      .fullHeight = 8}}});
  plan.fonts.push_back({.name = "f_given"});
  const std::vector<Row> rows = {{65, 10, 3, 7, 9, -1, 8}, {66, 20, 0, 5, 9, 2, 6}, {67}};
  // The same rows go through both layouts, which shows that the layout leaves no trace in the
  // records. The third row sets just its code and so covers the defaults of Row.
  plan.files = {{"f_main.vx", LegacyLayout(rows)}, {"given.json", CurrentLayout(rows)}};
  Begin(plan);
  const RValue sprite = game().Builtin("asset_get_index", {"s_page"});
  const RValue spriteTexture = game().Builtin("sprite_get_texture", {sprite, 0});
  EXPECT_EQ(game().Call(kvl_Script_inkstand_font_add, "f_main").Kind(), KIND_UNDEFINED);
  EXPECT_EQ(
      game().Call(kvl_Script_inkstand_font_add, "f_given", "given.json", spriteTexture).Kind(),
      KIND_UNDEFINED);

  const RValue fontTexture =
      game().Builtin("font_get_texture", {game().Builtin("asset_get_index", {"f_main"})});
  // The divisors are powers of two, so these quotients are exact even in float and no rounding
  // reaches the comparisons below.
  const struct {
    const char* font;
    RValue texture;
    double left, top;  // the image's top-left on the page, in texture coordinates
  } fonts[] = {{"f_main", fontTexture, 16.0f / 256, 8.0f / 128},
               {"f_given", spriteTexture, 100.0f / 256, 40.0f / 128}};
  for (const auto& f : fonts) {
    SCOPED_TRACE(f.font);
    for (const Row& r : rows) {
      SCOPED_TRACE(r.code);
      const RValue glyph = game().GlyphOf(f.font, r.code);
      ASSERT_EQ(glyph.Kind(), KIND_ARRAY);
      EXPECT_EQ(Num(game().Builtin("array_length", {glyph})), 12);
      // Building the string from one char works because the codes 65 to 67 are ASCII and take a
      // single byte.
      EXPECT_EQ(kvtest::Str(At(glyph, 0)), std::string(1, char(r.code)));
      // Elements 1 to 6 in order: code, width, height, offset, a zero, and shift. Element i is
      // compared with numbers[i - 1], as element 0 is the character string checked above.
      const double numbers[] = {r.code,           double(r.w), double(r.h),
                                double(r.offset), 0,           double(r.shift)};
      for (int i = 1; i <= 6; ++i) EXPECT_EQ(Num(At(glyph, i)), numbers[i - 1]) << i;
      EXPECT_EQ(At(glyph, 7).Kind(), f.texture.Kind());
      // Textures are compared by pointer: f_given must hold the very texture passed as its third
      // argument, not one that its font asset would supply.
      EXPECT_EQ(At(glyph, 7).ptr, f.texture.ptr);
      // A glyph's x and y count from the image's corner. For code 65 in f_main, left is (16 + 10)
      // / 256 and right is (16 + 10 + 7) / 256; in f_given the same glyph starts at (100 + 10) /
      // 256.
      const double left = f.left + r.x / 256.0, top = f.top + r.y / 128.0;
      EXPECT_DOUBLE_EQ(Num(At(glyph, 8)), left);
      EXPECT_DOUBLE_EQ(Num(At(glyph, 9)), top);
      EXPECT_DOUBLE_EQ(Num(At(glyph, 10)), left + r.w / 256.0);
      EXPECT_DOUBLE_EQ(Num(At(glyph, 11)), top + r.h / 128.0);
    }
  }
  EXPECT_EQ(kvtest::Str(game().GetGlobal("__inkstand_default_font")), "f_main");
}

TEST_F(InkstandFontAdd, TheLaterOfTwoEntriesForOneCodeWins) {
  FontGamePlan plan;
  plan.fonts = {{.name = "f_legacy"}, {.name = "f_current"}};
  // The two entries for 65 differ in width, 3 against 9, so element 2 of the stored record tells
  // which of them won.
  const std::vector<Row> rows = {{65, 1, 0, 3}, {66}, {65, 2, 0, 9}};
  plan.files = {{"f_legacy.vx", LegacyLayout(rows)}, {"f_current.vx", CurrentLayout(rows)}};
  Begin(plan);
  game().Call(kvl_Script_inkstand_font_add, "f_legacy");
  game().Call(kvl_Script_inkstand_font_add, "f_current");
  // The legacy list is read front to back, so the entry of width 9 overwrites that of width 3.
  EXPECT_EQ(Num(At(game().GlyphOf("f_legacy", 65), 2)), 9);
  // The current layout's glyphs come in the order of the runtime's map walk.
  const RValue decoded = game().Builtin("json_decode", {RValue(CurrentLayout(rows).c_str())});
  const RValue glyphs = game().Builtin("ds_map_find_value", {decoded, "glyphs"});
  RValue key = game().Builtin("ds_map_find_first", {glyphs});
  // No row has this width, so if the walk below met no entry for 65 the final comparison would
  // fail instead of passing by chance.
  double lastWidth = -1;
  // Three steps cover the keys g0, g1 and g2. A later match replaces an earlier one, so lastWidth
  // ends as 3 or 9 by the walk's order, and the test does not depend on which it is.
  for (int n = 0; n < 3; ++n) {
    const RValue g = game().Builtin("ds_map_find_value", {glyphs, key});
    if (Num(game().Builtin("ds_map_find_value", {g, "character"})) == 65)
      lastWidth = Num(game().Builtin("ds_map_find_value", {g, "w"}));
    key = game().Builtin("ds_map_find_next", {glyphs, key});
  }
  // Destroyed after the walk because glyphs is a map inside the decoded document and must stay
  // alive while its keys are read.
  game().Builtin("ds_map_destroy", {decoded});
  EXPECT_EQ(Num(At(game().GlyphOf("f_current", 65), 2)), lastWidth);
}

TEST_F(InkstandFontAdd, TheFileIsTheNameWithVxOrTheSecondArgumentAsGiven) {
  FontGamePlan plan;
  plan.fonts = {{.name = "f_main"}, {.name = "f_other"}};
  // The second file has neither an extension nor the font's name, so it can be found only through
  // the path passed as the second argument.
  plan.files = {{"f_main.vx", CurrentLayout({{65}})}, {"other_glyphs", CurrentLayout({{66}})}};
  Begin(plan);
  game().Call(kvl_Script_inkstand_font_add, "f_main");
  EXPECT_TRUE(game().Registered("f_main"));
  // No extension is added to a path that is given.
  EXPECT_EQ(ErrorOf([&] { game().Call(kvl_Script_inkstand_font_add, "f_other", "other"); }),
            "Inkstand:\nCould not find \"other\" in Included Files. Please add this file to your "
            "project.\nInkstand font \"f_other\" will not be available\n ");
  EXPECT_FALSE(game().Registered("f_other"));
  // The failed attempt above must not reserve the name: the same font is added again with the
  // right path and succeeds.
  game().Call(kvl_Script_inkstand_font_add, "f_other", "other_glyphs");
  EXPECT_EQ(Num(At(game().GlyphOf("f_other", 66), 1)), 66);
}

// One font is added first, and its record, the registry size and the default are compared after
// each refusal. Every case must also give its exact report, which fixes which check answers first.
TEST_F(InkstandFontAdd, EachRefusalBeforeTheRecordChangesNothing) {
  FontGamePlan plan = OneFont();
  plan.fonts.push_back({.name = "f_nofile"});
  plan.sprites.push_back({.name = "s_letters", .width = 4, .height = 4, .frames = {{}}});
  plan.files = {{"f_main.vx", CurrentLayout({{65}})}};
  Begin(plan);
  game().Call(kvl_Script_inkstand_font_add, "f_main");
  // Kept so that the object's identity can be compared later; a record rebuilt with equal contents
  // would still be noticed.
  const RValue mainRecord = game().Font("f_main");
  const std::string redefined =
      "Font \"f_main\" has already been defined\n\n(Set INKSTAND_WARNING_REDEFINITION to "
      "<false> to turn off this error)";
  const struct {
    const char* what;
    std::vector<RValue> args;
    std::string message;
  } cases[] = {
      {"a second add, before any other test", {"f_main", 12.0, "not a texture"}, redefined},
      {"a font index",
       {0.0},
       "Fonts should be initialised using their name as a string.\n(Input was \"0\", which "
       "might be font \"f_main\")"},
      {"undefined",
       {RValue()},
       "Fonts should be initialised using their name as a string.\n(Input was an invalid "
       "datatype)"},
      {"a sprite's name",
       {"s_letters"},
       "To add a spritefont, please use inkstand_font_add_from_sprite()"},
      {"no such asset",
       {"f_none"},
       "Font \"f_none\" not found in the project.\nInkstand font \"f_none\" will not be "
       "available"},
      {"no project file",
       {"f_nofile"},
       "Could not find \"f_nofile.vx\" in Included Files. Please add this file to your "
       "project.\nInkstand font \"f_nofile\" will not be available"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases are const and the script takes pointers to mutable values, so the arguments are
    // copied. The vector is complete before the addresses are taken and does not grow afterwards,
    // which keeps the pointers valid during the call.
    std::vector<RValue> args = c.args;
    std::vector<RValue*> pointers;
    for (RValue& a : args) pointers.push_back(&a);
    EXPECT_EQ(ErrorOf([&] {
                RValue result;
                // The script function is called directly because the number of arguments varies by
                // case and is passed as a count with an array of pointers.
                kvl_Script_inkstand_font_add(game().Global(), game().Global(), result,
                                             int(pointers.size()), pointers.data());
              }),
              "Inkstand:\n" + c.message + "\n ");
    EXPECT_EQ(Num(game().Builtin("ds_map_size", {game().GetGlobal("__inkstand_font_data")})), 1);
    EXPECT_EQ(game().Font("f_main").obj, mainRecord.obj);
    EXPECT_EQ(kvtest::Str(game().GetGlobal("__inkstand_default_font")), "f_main");
  }
}

TEST_F(InkstandFontAdd, ASpriteNameIsHandedOverWithoutItsMapstring) {
  FontGamePlan plan;
  plan.sprites.push_back({.name = "s_letters", .width = 4, .height = 4, .frames = {{}}});
  Begin(plan);
  // While errors are suppressed the hand-over runs, and stops where the sprite font reads
  // the missing mapstring: nothing is registered and no default is set.
  {
    // The braces end the suppression before the checks below. With errors raised as usual, the
    // call would stop at the report about spritefonts that the previous test expects.
    VMSuppressedErrors suppress;
    EXPECT_THROW(game().Call(kvl_Script_inkstand_font_add, "s_letters"), VMSuppressedError);
  }
  EXPECT_FALSE(game().Registered("s_letters"));
  EXPECT_EQ(game().GetGlobal("__inkstand_default_font").Kind(), KIND_UNDEFINED);
}

// ---- Broken project files ----------------------------------------------------------------

TEST_F(InkstandFontAdd, ARefusedOrBrokenFileLeavesNoEntryAndTheDefaultAsItWas) {
  const struct {
    const char* what;
    std::string file;
    std::string message;  // empty: the runtime's own error, whatever its words
  } cases[] = {
      // The runtime's json_decode wraps a text that is no JSON object under "default".
      {"not JSON", "glyphs", "Failed to find \"glyphs\" key for \"f_bad.vx\""},
      {"no glyphs key", "{\"glyph\": {}}", "Failed to find \"glyphs\" key for \"f_bad.vx\""},
      {"an empty glyph object", "{\"glyphs\": {}}", "Failed to find any glyphs for \"f_bad.vx\""},
      {"an empty legacy list", "{\"mvc\": 1, \"glyphs\": []}",
       "Failed to find any glyphs for \"f_bad.vx\""},
      // A bare number would name another data structure (the registry is map 0).
      {"glyphs a number", "{\"glyphs\": 0}", "Failed to find any glyphs for \"f_bad.vx\""},
      {"legacy glyphs an object", "{\"mvc\": 1, \"glyphs\": {\"a\": {}}}",
       "Failed to find any glyphs for \"f_bad.vx\""},
      {"a member that is no object", "{\"glyphs\": {\"g\": 0}}",
       "Glyph \"g\" in \"f_bad.vx\" is not an object"},
      {"a legacy entry without its Value", "{\"mvc\": 1, \"glyphs\": [{\"Key\": 65}]}",
       "Glyph 0 in \"f_bad.vx\" is not an object"},
      {"a legacy entry that is a number", "{\"mvc\": 1, \"glyphs\": [0]}",
       "Glyph 0 in \"f_bad.vx\" is not an object"},
      {"a glyph without x",
       "{\"glyphs\": {\"a\": {\"character\": 65, \"y\": 0, \"w\": 1, \"h\": 1}}}", ""},
      {"a glyph whose w is a string",
       "{\"glyphs\": {\"a\": {\"character\": 65, \"x\": 0, \"y\": 0, \"w\": \"1\", \"h\": 1}}}",
       ""},
      {"a glyph without its character",
       "{\"glyphs\": {\"a\": {\"x\": 0, \"y\": 0, \"w\": 1, \"h\": 1}}}", ""},
      {"a second glyph without h",
       "{\"glyphs\": {\"a\": {\"character\": 65, \"x\": 0, \"y\": 0, \"w\": 1, \"h\": 1}, "
       "\"b\": {\"character\": 66, \"x\": 0, \"y\": 0, \"w\": 1}}}",
       ""},
  };
  FontGamePlan plan;
  // f_bad gets no file here; each case writes its own before the call. f_good is not added until
  // the broken files are done, so the default must stay undefined throughout the loop.
  plan.fonts = {{.name = "f_bad"}, {.name = "f_good"}};
  plan.files = {{"f_good.vx", CurrentLayout({{65}})}};
  Begin(plan);
  const RValue registry = game().GetGlobal("__inkstand_font_data");
  // Counted once, before the first failure, so a map left behind by any case shows up in the
  // comparison at the end of that case.
  const double mapsBefore = game().LiveMaps();
  // The cases run twice because a report ends the call in the first pass but returns in the
  // second, where the script itself has to leave before it registers anything. Both ways out must
  // clean up alike.
  for (int suppressed = 0; suppressed < 2; ++suppressed) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (suppressed ? " (suppressed)" : ""));
      game().WriteIncluded("f_bad.vx", c.file);
      // Cleared so that the last line examined below belongs to this case and not to an earlier
      // one.
      game().ClearLines();
      if (suppressed) {
        VMSuppressedErrors quiet;
        // The runtime's own errors still leave the call as an exception while suppressed, whereas
        // a report from the script lets it return undefined and prints a line.
        if (c.message.empty()) {
          EXPECT_THROW(game().Call(kvl_Script_inkstand_font_add, "f_bad"), VMSuppressedError);
        } else {
          EXPECT_EQ(game().Call(kvl_Script_inkstand_font_add, "f_bad").Kind(), KIND_UNDEFINED);
          ASSERT_FALSE(game().Lines().empty());
          // rfind with position 0 can match only at the start, so this tests the prefix. The
          // printed line has a space after the colon where the raised error has a line break.
          EXPECT_EQ(game().Lines().back().rfind("Inkstand: ", 0), 0u);
        }
      } else {
        const std::string error =
            ErrorOf([&] { game().Call(kvl_Script_inkstand_font_add, "f_bad"); });
        if (c.message.empty())
          EXPECT_FALSE(error.empty());
        else
          EXPECT_EQ(error, "Inkstand:\n" + c.message + "\n ");
      }
      EXPECT_FALSE(game().Registered("f_bad"));
      EXPECT_EQ(game().GetGlobal("__inkstand_default_font").Kind(), KIND_UNDEFINED);
      EXPECT_EQ(game().GetGlobal("__inkstand_font_data").val, registry.val);
      // This matters most for the case whose "glyphs" is the number 0: that is the registry's own
      // handle, so treating it as a nested map and freeing it would destroy the registry.
      EXPECT_EQ(Num(game().Builtin("ds_exists", {registry, 1.0})), 1);
      // The decoded document and every map made on the way are gone.
      EXPECT_EQ(game().LiveMaps(), mapsBefore);
    }
  }
  // The flag is global and outlives the guard objects of the second pass, so it is reset by hand
  // before the calls below run with errors raised.
  g_ErrorRaisedWhileSuppressed = false;
  // A failed add does not take a default that an earlier add set, and the name can be
  // added again once its file is mended.
  game().Call(kvl_Script_inkstand_font_add, "f_good");
  game().WriteIncluded("f_bad.vx", "{}");
  EXPECT_FALSE(ErrorOf([&] { game().Call(kvl_Script_inkstand_font_add, "f_bad"); }).empty());
  EXPECT_EQ(kvtest::Str(game().GetGlobal("__inkstand_default_font")), "f_good");
  game().WriteIncluded("f_bad.vx", CurrentLayout({{66}}));
  game().Call(kvl_Script_inkstand_font_add, "f_bad");
  EXPECT_TRUE(game().Registered("f_bad"));
}

}  // namespace
