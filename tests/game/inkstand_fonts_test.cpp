// The colour names, the font and colour lookups, glyph presence and the font record.
#include <sstream>

#include "inkstand_test_util.h"
#include "vm/object_base.h"
#include "vm/script_ref.h"

using inkstand_test::InkstandCoreTest;
using inkstand_test::Text;

namespace {

// ---- Colour names -----------------------------------------------------------------------

// The names and their red, green and blue, row by row.
const struct {
  const char* name;
  int red, green, blue;
} kColourRows[] = {
    {"c_aqua", 0, 255, 255},     {"c_black", 0, 0, 0},         {"c_blue", 0, 0, 255},
    {"c_dkgray", 64, 64, 64},    {"c_dkgrey", 64, 64, 64},     {"c_fuchsia", 255, 0, 255},
    {"c_gray", 128, 128, 128},   {"c_green", 0, 128, 0},       {"c_grey", 128, 128, 128},
    {"c_lime", 0, 255, 0},       {"c_ltgray", 192, 192, 192},  {"c_ltgrey", 192, 192, 192},
    {"c_maroon", 128, 0, 0},     {"c_navy", 0, 0, 128},        {"c_olive", 128, 128, 0},
    {"c_orange", 255, 160, 64},  {"c_purple", 128, 0, 128},    {"c_red", 255, 0, 0},
    {"c_silver", 192, 192, 192}, {"c_teal", 0, 128, 128},      {"c_white", 255, 255, 255},
    {"c_yellow", 255, 255, 0},   {"c_coquelicot", 255, 56, 0}, {"c_smaragdine", 80, 200, 117},
    {"c_xanadu", 115, 134, 120}, {"c_amaranth", 229, 43, 80},
};

// The colour numbers as Python computes them from the rows.
std::vector<double> ExpectedColours() {
  std::ostringstream program;
  program << "rows = [";
  for (const auto& row : kColourRows)
    program << "(" << row.red << "," << row.green << "," << row.blue << "),";
  program << "]\nfor r, g, b in rows:\n    print(r + 256 * g + 65536 * b)\n";
  std::istringstream out(kvtest::RunPython(program.str()));
  std::vector<double> values;
  for (double v; out >> v;) values.push_back(v);
  return values;
}

class InkstandCoreColours : public InkstandCoreTest {
 protected:
  void ExpectEveryRow(const RValue& map) {
    const std::vector<double> expected = ExpectedColours();
    ASSERT_EQ(expected.size(), std::size(kColourRows));
    for (size_t i = 0; i < expected.size(); ++i) {
      SCOPED_TRACE(kColourRows[i].name);
      RValue value = Builtin("ds_map_find_value", {map, kColourRows[i].name});
      ASSERT_EQ(value.Kind(), KIND_NUMBER);
      EXPECT_EQ(value.val, expected[i]);
    }
  }
};

TEST_F(InkstandCoreColours, TheConfigurationFillsTheMapRowByRow) {
  RValue map = game.GetGlobal("__inkstand_colours");
  ASSERT_EQ(map.Kind(), KIND_NUMBER);
  EXPECT_EQ(Builtin("ds_map_size", {map}).val, 26);
  ExpectEveryRow(map);
}

TEST_F(InkstandCoreColours, AMapThatExistsIsKeptAndAddedTo) {
  RValue before = Builtin("ds_map_create", {});
  Builtin("ds_map_set", {before, "c_red", 1});
  Builtin("ds_map_set", {before, "c_mine", 77});
  game.SetGlobal("__inkstand_colours", before);
  game.Call(kvl_GlobalScript___inkstand_config_colours);
  RValue after = game.GetGlobal("__inkstand_colours");
  EXPECT_EQ(after.val, before.val);
  EXPECT_EQ(Builtin("ds_map_size", {after}).val, 27);
  EXPECT_EQ(Builtin("ds_map_find_value", {after, "c_mine"}).val, 77);
  ExpectEveryRow(after);
}

class InkstandCoreColoursFirst : public InkstandCoreTest {
 protected:
  InkstandCoreColoursFirst() : InkstandCoreTest({.coloursBeforeStartUp = true}) {}
};

TEST_F(InkstandCoreColoursFirst, TheOtherOrderGivesTheSameMap) {
  RValue map = game.GetGlobal("__inkstand_colours");
  EXPECT_EQ(Builtin("ds_map_size", {map}).val, 26);
  for (const auto& row : kColourRows)
    EXPECT_EQ(Builtin("ds_map_find_value", {map, row.name}).val,
              row.red + 256.0 * row.green + 65536.0 * row.blue)
        << row.name;
}

// ---- Lookups ----------------------------------------------------------------------------

class InkstandCoreLookups : public InkstandCoreTest {};

TEST_F(InkstandCoreLookups, ColoursByNumberOrName) {
  EXPECT_EQ(game.Call(kvl_Script___inkstand_process_colour, 255).val, 255);
  EXPECT_EQ(game.Call(kvl_Script___inkstand_process_colour, -3.5).val, -3.5);
  EXPECT_EQ(game.Call(kvl_Script___inkstand_process_colour, "c_red").val, 255);
  EXPECT_EQ(game.Call(kvl_Script___inkstand_process_colour, "c_black").val, 0);
  EXPECT_EQ(game.Call(kvl_Script___inkstand_process_colour).Kind(), KIND_UNDEFINED);
  EXPECT_TRUE(game.Lines().empty());

  const char* raised =
      "Inkstand:\nColour \"c_nope\" not recognised. Please add it to inkstand_colours()\n ";
  EXPECT_EQ(kvtest::ErrorOf([&] { game.Call(kvl_Script___inkstand_process_colour, "c_nope"); }),
            raised);
  EXPECT_EQ(game.Lines(), (std::vector<std::string>{
                              "Inkstand: Colour \"c_nope\" not recognised. Please add it to "
                              "inkstand_colours()"}));
  {
    VMSuppressedErrors suppress;
    EXPECT_EQ(game.Call(kvl_Script___inkstand_process_colour, "c_nope").Kind(), KIND_UNDEFINED);
  }
  g_ErrorRaisedWhileSuppressed = false;
  EXPECT_EQ(Builtin("ds_map_size", {game.GetGlobal("__inkstand_colours")}).val, 26);
}

TEST_F(InkstandCoreLookups, FontsByName) {
  RValue font = NewFont("f_main", "standard");
  RValue found = game.Call(kvl_Script___inkstand_get_font_data, "f_main");
  ASSERT_EQ(found.Kind(), KIND_OBJECT);
  EXPECT_EQ(found.obj, font.obj);

  const struct {
    RValue name;
    const char* shown;
  } missing[] = {{"f_other", "f_other"}, {12, "12"}, {RValue(), "undefined"}};
  for (const auto& m : missing) {
    SCOPED_TRACE(m.shown);
    game.ClearLines();
    const std::string first = std::string("Font \"") + m.shown + "\" not recognised";
    const std::string second =
        "If you're using tags, check this font has been tagged with \"Inkstand\"";
    EXPECT_EQ(kvtest::ErrorOf([&] { game.Call(kvl_Script___inkstand_get_font_data, m.name); }),
              "Inkstand:\n" + first + "\n" + second + "\n ");
    EXPECT_EQ(game.Lines(),
              (std::vector<std::string>{"Inkstand: " + first, "          " + second}));
    VMSuppressedErrors suppress;
    EXPECT_EQ(game.Call(kvl_Script___inkstand_get_font_data, m.name).Kind(), KIND_UNDEFINED);
  }
  g_ErrorRaisedWhileSuppressed = false;
}

// ---- Glyph presence ---------------------------------------------------------------------

class InkstandCoreGlyphs : public InkstandCoreTest {};

TEST_F(InkstandCoreGlyphs, ArrayFontsAnswerByRangeMapFontsByKey) {
  // Codes 32 to 126 in the array, the slot of "#" (35) left empty.
  RValue arrayFont = NewFont("f_array", "standard");
  std::vector<RValue> slots;
  for (int code = 32; code <= 126; ++code)
    slots.push_back(code == 35 ? RValue() : Array({Builtin("chr", {code}), code}));
  SetMember(arrayFont, "glyphs_array", Array(slots));
  SetMember(arrayFont, "glyph_max", 126);

  RValue mapFont = NewFont("f_map", "sprite");
  RValue glyphs = Builtin("ds_map_create", {});
  Builtin("ds_map_set", {glyphs, 66, Array({"B", 66})});
  SetMember(mapFont, "glyphs_map", glyphs);

  const struct {
    const char* font;
    RValue character;
    double present;
  } cases[] = {
      {"f_array", "A", 1},    {"f_array", " ", 1},    {"f_array", "~", 1},  {"f_array", "#", 1},
      {"f_array", "\x7f", 0}, {"f_array", "\x1f", 0}, {"f_array", "AB", 1}, {"f_map", "B", 1},
      {"f_map", "A", 0},      {"f_map", "BA", 1},     {"f_map", "AB", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.font) + " " + Text(c.character));
    RValue r = game.Call(kvl_Script_inkstand_font_has_character, c.font, c.character);
    EXPECT_EQ(kvtest::Num(r), c.present);
  }
  EXPECT_NE(kvtest::ErrorOf([&] {
              game.Call(kvl_Script_inkstand_font_has_character, "f_none", "A");
            }).find("Font \"f_none\" not recognised"),
            std::string::npos);
}

// ---- The font record --------------------------------------------------------------------

class InkstandCoreFontRecord : public InkstandCoreTest {};

TEST_F(InkstandCoreFontRecord, ANewRecordHasItsDefaultsAndIsRegistered) {
  RValue font = NewFont("f_new", "standard");
  ASSERT_EQ(font.Kind(), KIND_OBJECT);
  EXPECT_STREQ(font.obj->className, "kvl_Script___inkstand_class_font");
  const struct {
    const char* name;
    RValue value;
  } fields[] = {
      {"name", "f_new"},
      {"type", "standard"},
      {"path", RValue()},
      {"glyphs_map", RValue()},
      {"glyphs_array", RValue()},
      {"glyph_min", 32},
      {"glyph_max", 32},
      {"space_width", RValue()},
      {"mapstring", RValue()},
      {"separation", RValue()},
      {"msdf_range", RValue()},
      {"xscale", 1},
      {"yscale", 1},
      {"scale_dist", 1},
      {"style_regular", RValue()},
      {"style_bold", RValue()},
      {"style_italic", RValue()},
      {"style_bold_italic", RValue()},
  };
  RValue names = Builtin("variable_struct_get_names", {font});
  ASSERT_EQ(Array_Length(names.arr), int(std::size(fields)));
  for (const auto& f : fields) {
    SCOPED_TRACE(f.name);
    EXPECT_TRUE(kvc::Equal(Member(font, f.name), f.value));
    EXPECT_EQ(Member(font, f.name).Kind(), f.value.Kind());
  }
  EXPECT_EQ(Builtin("ds_map_find_value", {game.GetGlobal("__inkstand_font_data"), "f_new"}).obj,
            font.obj);

  // copy_to lives on the shared statics, made once.
  RValue other = NewFont("f_second", "sprite");
  ASSERT_NE(font.obj->prototype, nullptr);
  EXPECT_EQ(font.obj->prototype, other.obj->prototype);
  RValue copyTo = Member(font, "copy_to");
  ASSERT_EQ(copyTo.Kind(), KIND_OBJECT);
  EXPECT_EQ(copyTo.obj, Member(other, "copy_to").obj);
  EXPECT_NE(static_cast<CScriptRef*>(copyTo.obj)->boundSelf.Kind(), KIND_OBJECT);
  for (int i = 0; i < Array_Length(names.arr); ++i)
    EXPECT_NE(Text(*Array_Entry(names.arr, i)), "copy_to");

  EXPECT_EQ(Member(NewFontOneArgument("f_untyped"), "type").Kind(), KIND_UNDEFINED);
}

TEST_F(InkstandCoreFontRecord, TheRegistryEntryComesBeforeAnyField) {
  // Without a registry the first step fails: nothing has been set, and the struct's own
  // prototype is back.
  game.SetGlobal("__inkstand_font_data", -1);
  RValue mine = kvc::NewStruct();
  RValue target = kvc::NewStruct();
  target.obj->prototype = mine.obj;
  RValue name("f_lost"), type("standard");
  RValue* args[] = {&name, &type};
  RValue ignored;
  EXPECT_EQ(kvtest::ErrorOf([&] {
              kvl_Script___inkstand_class_font(AsInstance(target.obj), game.Global(), ignored, 2,
                                               args);
            }),
            "Data structure with index does not exist.");
  EXPECT_EQ(Builtin("variable_struct_names_count", {target}).val, 0);
  EXPECT_EQ(target.obj->prototype, mine.obj);
  EXPECT_STREQ(target.obj->className, "kvl_Script___inkstand_class_font");
}

TEST_F(InkstandCoreFontRecord, ASecondRecordUnderOneNameReplacesTheEntry) {
  RValue first = NewFont("f_same", "standard");
  SetMember(first, "xscale", 3);
  RValue second = NewFont("f_same", "sprite");
  RValue registered = game.Call(kvl_Script___inkstand_get_font_data, "f_same");
  EXPECT_EQ(registered.obj, second.obj);
  EXPECT_EQ(Text(Member(first, "type")), "standard");
  EXPECT_EQ(Member(first, "xscale").val, 3);
  EXPECT_EQ(Member(second, "xscale").val, 1);
}

TEST_F(InkstandCoreFontRecord, CopyToIsShallowAndKeepsTheTargetsOwn) {
  RValue source = NewFont("f_source", "standard");
  RValue glyphs = Builtin("ds_map_create", {});
  RValue glyph = Array({"A", 65, 7});
  Builtin("ds_map_set", {glyphs, 65, glyph});
  SetMember(source, "glyphs_map", glyphs);
  SetMember(source, "glyph_max", 90);
  SetMember(source, "style_bold", "f_bold");
  SetMember(source, "only_source", 5);
  RValue target = NewFont("f_target", "runtime");
  SetMember(target, "only_target", "kept");
  SetMember(target, "xscale", 9);

  RValue copyTo = Member(source, "copy_to");
  RValue result = kvc::Invoke(AsInstance(source.obj), game.Global(), copyTo, target);
  EXPECT_EQ(result.Kind(), KIND_UNDEFINED);

  EXPECT_EQ(Text(Member(target, "name")), "f_target");
  EXPECT_EQ(Text(Member(target, "type")), "runtime");
  EXPECT_EQ(Member(target, "glyphs_map").val, glyphs.val);
  EXPECT_EQ(Member(target, "glyph_max").val, 90);
  EXPECT_EQ(Member(target, "xscale").val, 1);
  EXPECT_EQ(Text(Member(target, "style_bold")), "f_bold");
  EXPECT_EQ(Member(target, "only_source").val, 5);
  EXPECT_EQ(Text(Member(target, "only_target")), "kept");
  // The glyph record is shared: a change through the source shows through the target.
  RValue fromSource = Builtin("ds_map_find_value", {Member(source, "glyphs_map"), 65});
  *Array_Entry(fromSource.arr, 2) = RValue(11);
  RValue fromTarget = Builtin("ds_map_find_value", {Member(target, "glyphs_map"), 65});
  EXPECT_EQ(kvtest::Num(*Array_Entry(fromTarget.arr, 2)), 11);
}

}  // namespace
