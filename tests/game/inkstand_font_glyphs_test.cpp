// The font operations that work on registered records: the default font, style families,
// scaling, and reading and setting glyph properties.
#include <string>
#include <vector>

#include "inkstand_test_util.h"

using inkstand_test::InkstandCoreTest;

namespace {

using kvtest::ErrorOf;
using kvtest::Num;
using kvtest::Str;

// Builds font records by hand with NewFont, gives them glyphs in an array or a map, and calls the
// library's compiled font routines on them by name. The routines change the registered records in
// place, so an RValue a test took before a call shows the new values afterwards; many checks rely
// on that sharing. Failures come in two kinds that the tests keep apart: the library's own
// reports, unwrapped by Report, and the runtime's errors, read raw through ErrorOf. Glyph values
// start from the small fixed numbers in ArrayFont and MapFont, from which the expected results are
// worked out.
class InkstandFontRecords : public InkstandCoreTest {
 protected:
  // The flag is global, so it is put back to false here; otherwise an error raised under
  // VMSuppressedErrors in one test would still be marked in the next.
  void TearDown() override { g_ErrorRaisedWhileSuppressed = false; }
  // A glyph record: character, code, width, height, x offset, y offset, separation.
  RValue Glyph(const char* character, double code, double w, double h, double xo, double yo,
               double sep) {
    // The record has twelve elements. The five zeros fill 7 to 11, and the length matters:
    // property 12 is the first index out of range in the tests below.
    return Array({character, code, w, h, xo, yo, sep, 0.0, 0.0, 0.0, 0.0, 0.0});
  }
  // A font with its glyphs in an array from code 65 ("A", hole, "C").
  RValue ArrayFont(const char* name) {
    // A glyph's place in the array is its code minus glyph_min, so "C" sits at 67 - 65 = 2. The
    // undefined value at 1 keeps that place right though "B" has no glyph.
    RValue font = NewFont(name, "standard");
    SetMember(font, "glyph_min", 65);
    SetMember(font, "glyph_max", 67);
    SetMember(font, "glyphs_array",
              Array({Glyph("A", 65, 10, 12, 1, -2, 11), RValue(), Glyph("C", 67, 4, 5, 0, 0, 6)}));
    return font;
  }
  // A font with its glyphs in a map only, as an MSDF font keeps them.
  RValue MapFont(const char* name) {
    // The map is keyed by character code and no glyphs_array is set, which sends the operations to
    // the map. The codes are neither adjacent nor added in order, so nothing here can depend on a
    // range.
    RValue font = NewFont(name, "msdf");
    RValue map = Builtin("ds_map_create", {});
    Builtin("ds_map_set", {map, 65, Glyph("A", 65, 10, 12, 1, -2, 11)});
    Builtin("ds_map_set", {map, 98, Glyph("b", 98, 3, 3, 0, 0, 10)});
    Builtin("ds_map_set", {map, 32, Glyph(" ", 32, 5, 0, 0, 0, 5)});
    SetMember(font, "glyphs_map", map);
    return font;
  }
  // The subscript is taken on a local copy because the parameter is const. The copy still refers
  // to the same elements, so this reads the live record.
  static RValue At(const RValue& array, int i) {
    RValue copy = array;
    return *copy[i];
  }
  // A code without an entry gives undefined, as ds_map_find_value does for a missing key.
  RValue MapGlyph(const RValue& font, double code) {
    return Builtin("ds_map_find_value", {Member(font, "glyphs_map"), code});
  }
  // The error a call raises, with the library's dressing taken off.
  template <typename... A>
  std::string Report(TCompiledRoutine f, const A&... args) {
    // Cuts the fixed head and a tail of two characters, so "Inkstand:\nFont \"f_none\" not found\n
    // " becomes the bare sentence. Only the head's text and the total length are checked. Any
    // other error comes back with a marker in front, so a comparison fails and still shows what
    // was raised.
    const std::string e = ErrorOf([&] { game.Call(f, args...); });
    const std::string head = "Inkstand:\n", tail = "\n ";
    if (e.rfind(head, 0) == 0 && e.size() >= head.size() + tail.size())
      return e.substr(head.size(), e.size() - head.size() - tail.size());
    return "not a report: " + e;
  }
};

// ---- The default font --------------------------------------------------------------------

TEST_F(InkstandFontRecords, TheDefaultIsAnyStringAndNothingElse) {
  // A known value goes in first, so that the check after the refusals can tell "left alone" from
  // "cleared".
  game.SetGlobal("__inkstand_default_font", "f_before");
  const std::string refused =
      "The default font should be defined using its name as a string.\n(Input was an invalid "
      "datatype)";
  // A number, an undefined value and a missing argument are refused with the same text.
  EXPECT_EQ(Report(kvl_Script_inkstand_font_set_default, 3.0), refused);
  EXPECT_EQ(Report(kvl_Script_inkstand_font_set_default, RValue()), refused);
  EXPECT_EQ(Report(kvl_Script_inkstand_font_set_default), refused);
  EXPECT_EQ(Str(game.GetGlobal("__inkstand_default_font")), "f_before");
  // A name that no font has is taken: the lookup reports it when a text uses it.
  EXPECT_EQ(game.Call(kvl_Script_inkstand_font_set_default, "f_never").Kind(), KIND_UNDEFINED);
  EXPECT_EQ(Str(game.GetGlobal("__inkstand_default_font")), "f_never");
}

// ---- Style families ----------------------------------------------------------------------

TEST_F(InkstandFontRecords, EveryRegisteredMemberGetsTheWholeFamily) {
  // Index positions matter below: styles(2) is f_i and styles(4) is f_out, which is registered but
  // only ever passed as the fifth argument.
  const char* names[] = {"f_r", "f_b", "f_i", "f_bi", "f_out"};
  std::vector<RValue> fonts;
  for (const char* n : names) fonts.push_back(NewFont(n, "standard"));
  // Reads the four fields from the record at the time of the call and shows anything but a string
  // as "-", so an unset style can be compared as text.
  auto styles = [&](int font) {
    std::vector<std::string> out;
    for (const char* field : {"style_regular", "style_bold", "style_italic", "style_bold_italic"}) {
      const RValue v = Member(fonts[size_t(font)], field);
      out.push_back(v.Kind() == KIND_STRING ? Str(v) : "-");
    }
    return out;
  };
  using S = std::vector<std::string>;
  // No arguments: nothing changes.
  game.Call(kvl_Script_inkstand_font_set_style_family);
  for (int f = 0; f < 5; ++f) EXPECT_EQ(styles(f), (S{"-", "-", "-", "-"}));

  game.Call(kvl_Script_inkstand_font_set_style_family, "f_r", "f_b", "f_i", "f_bi", "f_out");
  for (int f = 0; f < 4; ++f) EXPECT_EQ(styles(f), (S{"f_r", "f_b", "f_i", "f_bi"})) << f;
  EXPECT_EQ(styles(4), (S{"-", "-", "-", "-"}));  // a fifth argument is ignored

  // The cases run in order on the same fonts, each on what the one before left. The first does not
  // name f_i, which keeps the full family from the call above. The second names it and gives it
  // the new set; the third leaves it out again, so that set stays. An absent style is also
  // written: f_r had "f_b" as its bold and has none after the second case.
  const struct {
    const char* what;
    std::vector<RValue> args;
    S expected;   // the fields of every registered member named
    S untouched;  // f_i's fields afterwards (named or not)
  } cases[] = {
      {"regular and bold only",
       {"f_r", "f_b"},
       {"f_r", "f_b", "-", "-"},
       {"f_r", "f_b", "f_i", "f_bi"}},
      {"a number counts as absent",
       {"f_r", 3.0, "f_i"},
       {"f_r", "-", "f_i", "-"},
       {"f_r", "-", "f_i", "-"}},
      {"an unregistered name is kept in the members",
       {"f_later", "f_r", "f_r"},
       {"f_later", "f_r", "f_r", "-"},
       {"f_r", "-", "f_i", "-"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The number of arguments differs by case, so the routine is called through its raw signature
    // with a count and an array of pointers. The arguments are copied because the table is const,
    // and the copy is complete before pointers into it are taken, as growing it would move the
    // elements.
    std::vector<RValue> args = c.args;
    std::vector<RValue*> pointers;
    for (RValue& a : args) pointers.push_back(&a);
    RValue result;
    kvl_Script_inkstand_font_set_style_family(game.Global(), game.Global(), result,
                                              int(pointers.size()), pointers.data());
    EXPECT_EQ(result.Kind(), KIND_UNDEFINED);
    // Only names that match a registered font are checked. "f_later" matches none and is passed
    // over, while a name given twice is simply checked twice.
    for (size_t k = 0; k < c.args.size(); ++k) {
      if (c.args[k].Kind() != KIND_STRING) continue;
      for (int f = 0; f < 5; ++f)
        if (Str(c.args[k]) == names[f]) {
          EXPECT_EQ(styles(f), c.expected) << names[f];
        }
    }
    EXPECT_EQ(styles(2), c.untouched);
  }
  // The font added later starts without a family.
  RValue later = NewFont("f_later", "standard");
  // Being named in another font's family leaves nothing behind for the name itself; the link is
  // stored only in the members that existed at the time.
  EXPECT_EQ(Member(later, "style_regular").Kind(), KIND_UNDEFINED);
}

// ---- Scaling -----------------------------------------------------------------------------

TEST_F(InkstandFontRecords, ScalingCompoundsAndKeepsTheDistanceInSinglePrecision) {
  RValue font = ArrayFont("f_main");
  // Taken before scaling and never fetched again: the checks on it hold only because scaling
  // writes into the existing glyph record.
  const RValue a = At(Member(font, "glyphs_array"), 0);
  game.Call(kvl_Script_inkstand_font_scale, "f_main", 2.0, 3.0);
  EXPECT_EQ(Num(Member(font, "xscale")), 2);
  EXPECT_EQ(Num(Member(font, "yscale")), 3);
  // The square root of 2*2 + 3*3 = 13 is 3.60555127... in double precision; the value expected is
  // that root rounded to a float, and the comparison is exact.
  EXPECT_EQ(Num(Member(font, "scale_dist")), 3.605551242828369);
  // Elements 2 to 6 in order: width 10*2, height 12*3, x offset 1*2, y offset -2*3, separation
  // 11*2. The separation follows the x factor.
  const double scaled[] = {20, 36, 2, -6, 22};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Num(At(a, 2 + i)), scaled[i]) << i;
  EXPECT_EQ(Str(At(a, 0)), "A");
  EXPECT_EQ(Num(At(a, 1)), 65);

  // The factors multiply what is there: xscale 2*0.5 = 1 and yscale 3*1 = 3. The distance is
  // worked out afresh from those totals, the root of 1 + 9 = 10 as a float, and not by multiplying
  // the old distance.
  game.Call(kvl_Script_inkstand_font_scale, "f_main", 0.5, 1.0);
  EXPECT_EQ(Num(Member(font, "xscale")), 1);
  EXPECT_EQ(Num(Member(font, "scale_dist")), 3.1622776985168457);
  const double halved[] = {10, 36, 1, -6, 11};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Num(At(a, 2 + i)), halved[i]) << i;
  // The glyph after the hole was scaled too; the record's own fields stayed.
  EXPECT_EQ(Num(At(At(Member(font, "glyphs_array"), 2), 2)), 4);
  EXPECT_EQ(Member(font, "space_width").Kind(), KIND_UNDEFINED);

  // Scaling by one is not without effect: the glyphs keep their sizes, but scale_dist goes from
  // its starting 1 to the root of 1 + 1 as a float.
  RValue ones = MapFont("f_ones");
  game.Call(kvl_Script_inkstand_font_scale, "f_ones", 1.0, 1.0);
  EXPECT_EQ(Num(Member(ones, "scale_dist")), 1.4142135381698608);
  EXPECT_EQ(Num(At(MapGlyph(ones, 65), 2)), 10);
}

// Zero and negative factors are accepted. A negative one flips the sign of the sizes, 10 * -2 =
// -20, while the distance stays positive because the scales are squared.
TEST_F(InkstandFontRecords, ScalingTableOfFactors) {
  const struct {
    double x, y, dist, width, height;
  } cases[] = {
      {0, 0, 0, 0, 0},
      {-2, 3, 3.605551242828369, -20, 36},
      {2, -3, 3.605551242828369, 20, -36},
      {0, 1, 1, 0, 12},
  };
  int n = 0;
  // Each case gets a font of its own, f_0, f_1 and so on, since a second scaling of the same font
  // would compound with the first.
  for (const auto& c : cases) {
    const std::string name = "f_" + std::to_string(n++);
    RValue font = MapFont(name.c_str());
    game.Call(kvl_Script_inkstand_font_scale, name.c_str(), c.x, c.y);
    EXPECT_EQ(Num(Member(font, "scale_dist")), c.dist) << name;
    EXPECT_EQ(Num(At(MapGlyph(font, 65), 2)), c.width) << name;
    EXPECT_EQ(Num(At(MapGlyph(font, 65), 3)), c.height) << name;
    // Every map entry is scaled once.
    EXPECT_EQ(Num(At(MapGlyph(font, 98), 6)), 10 * c.x) << name;
  }
}

// When a font has both tables, the array alone is scaled: the map's "Z" keeps its width of 7 while
// the array's "A" goes from 10 to 20.
TEST_F(InkstandFontRecords, AFontWithAnArrayIsNotScaledThroughItsMap) {
  RValue font = ArrayFont("f_both");
  RValue map = Builtin("ds_map_create", {});
  RValue onlyInMap = Glyph("Z", 90, 7, 7, 7, 7, 7);
  Builtin("ds_map_set", {map, 90, onlyInMap});
  SetMember(font, "glyphs_map", map);
  game.Call(kvl_Script_inkstand_font_scale, "f_both", 2.0, 2.0);
  EXPECT_EQ(Num(At(MapGlyph(font, 90), 2)), 7);
  EXPECT_EQ(Num(At(At(Member(font, "glyphs_array"), 0), 2)), 20);
}

TEST_F(InkstandFontRecords, ScalingFailures) {
  EXPECT_EQ(Report(kvl_Script_inkstand_font_scale, "f_none", 2.0, 2.0),
            "Font \"f_none\" not found");
  RValue font = ArrayFont("f_main");
  // A missing y factor fails after xscale was multiplied, before anything else.
  EXPECT_FALSE(ErrorOf([&] { game.Call(kvl_Script_inkstand_font_scale, "f_main", 2.0); }).empty());
  // The failed call is not rolled back. xscale keeps the doubled value while yscale, the distance
  // and the glyphs are as before, so the record is left half scaled.
  EXPECT_EQ(Num(Member(font, "xscale")), 2);
  EXPECT_EQ(Num(Member(font, "yscale")), 1);
  EXPECT_EQ(Num(Member(font, "scale_dist")), 1);
  EXPECT_EQ(Num(At(At(Member(font, "glyphs_array"), 0), 2)), 10);
  // A map entry that is no glyph record stops the walk with the runtime's error.
  RValue broken = NewFont("f_broken", "sprite");
  // The font gets no glyphs_array, so the walk goes through this map and meets the string.
  RValue map = Builtin("ds_map_create", {});
  Builtin("ds_map_set", {map, 65, "not a glyph"});
  SetMember(broken, "glyphs_map", map);
  EXPECT_FALSE(
      ErrorOf([&] { game.Call(kvl_Script_inkstand_font_scale, "f_broken", 2.0, 2.0); }).empty());
}

// ---- Glyph queries -----------------------------------------------------------------------

TEST_F(InkstandFontRecords, GlyphPropertiesByCharacterAndIndex) {
  ArrayFont("f_array");
  MapFont("f_map");
  // The same map font with one more record at code 0, the code an empty string reads as. With it
  // "" finds a glyph, and in f_map the same "" is reported.
  RValue zero = MapFont("f_zero");
  Builtin("ds_map_set", {Member(zero, "glyphs_map"), 0, Glyph("", 0, 1, 1, 0, 0, 9)});
  // Property 2.9 reads element 2, the width 10. The character is turned into text first, so the
  // number 65 becomes "65" and looks up "6", not the code 65; the report quotes the whole "65".
  const struct {
    const char* font;
    RValue character;
    RValue property;
    RValue expected;  // undefined: "not found"
  } cases[] = {
      {"f_array", "A", 2.9, 10.0},                                    // the property is truncated
      {"f_array", "A", 0.0, "A"},   {"f_array", "AC", 2.0, 10.0},     // the first character only
      {"f_array", "C", 6.0, 6.0},   {"f_array", "B", 2.0, RValue()},  // a hole in the array
      {"f_map", "b", 6.0, 10.0},    {"f_map", " ", 2.0, 5.0},        // the space is nothing special
      {"f_map", "", 2.0, RValue()},                                  // code 0
      {"f_zero", "", 6.0, 9.0},     {"f_map", 65.0, 2.0, RValue()},  // 65 reads "6"
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.font) + " " + inkstand_test::Text(c.character) + " " +
                 std::to_string(Num(c.property)));
    // A missing glyph is asked for twice: once to read the report, and once with errors suppressed
    // to see that the call then goes on and returns undefined.
    if (c.expected.Kind() == KIND_UNDEFINED) {
      EXPECT_EQ(Report(kvl_Script_inkstand_glyph_get, c.font, c.character, c.property),
                "Character \"" + (c.character.Kind() == KIND_STRING ? Str(c.character) : "65") +
                    "\" not found for font \"" + c.font + "\"");
      VMSuppressedErrors quiet;
      EXPECT_EQ(game.Call(kvl_Script_inkstand_glyph_get, c.font, c.character, c.property).Kind(),
                KIND_UNDEFINED);
    } else {
      const RValue r = game.Call(kvl_Script_inkstand_glyph_get, c.font, c.character, c.property);
      if (c.expected.Kind() == KIND_STRING)
        EXPECT_EQ(Str(r), Str(c.expected));
      else
        EXPECT_EQ(Num(r), Num(c.expected));
    }
  }
  // The runtime's own errors: no font, a code outside the array, a property past the record.
  for (auto call : std::vector<std::function<void()>>{
           [&] { game.Call(kvl_Script_inkstand_glyph_get, "f_none", "A", 2.0); },
           [&] { game.Call(kvl_Script_inkstand_glyph_get, "f_array", "D", 2.0); },
           [&] { game.Call(kvl_Script_inkstand_glyph_get, "f_array", "A", 12.0); },
           [&] { game.Call(kvl_Script_inkstand_glyph_get, "f_array", "A"); },
       }) {
    // These must not carry the library's heading, which shows that glyph_get does not check for
    // them itself. The last call leaves out the property altogether.
    const std::string e = ErrorOf(call);
    EXPECT_FALSE(e.empty());
    EXPECT_EQ(e.find("Inkstand:"), std::string::npos) << e;
  }
  // "D" is 68 - 65 = 3, one past the three slots, so the array read fails. The hole at "B" is
  // inside the array and gives the library's report instead.
  EXPECT_NE(ErrorOf([&] {
              game.Call(kvl_Script_inkstand_glyph_get, "f_array", "D", 2.0);
            }).find("index out of bounds request 3 maximum size is 3"),
            std::string::npos);
}

// ---- Setting glyph properties ------------------------------------------------------------

TEST_F(InkstandFontRecords, SettingOneGlyphAbsoluteOrRelative) {
  RValue font = MapFont("f_map");
  // Refers to the stored record, so the writes below can be read back through it without another
  // lookup.
  const RValue a = MapGlyph(font, 65);
  const struct {
    RValue relative;  // unset: not passed
    bool passed;
    double result;
  } cases[] = {
      {1.0, true, 21},                              // 11 + 10 (separation of "A" is 11)
      {0.0, true, 10},       {RValue(), true, 10},  // undefined counts as false
      {RValue(), false, 10}, {0.6, true, 21},       // true above 0.5
  };
  for (const auto& c : cases) {
    // Shares its elements with the stored record, so writing 11 here resets the glyph itself.
    // Without that the relative cases would add to the result of the case before.
    RValue copy = a;
    *copy[6] = 11.0;
    // Passing undefined and passing nothing differ in the argument count, so each needs its own
    // call; both give an absolute write.
    const RValue r =
        c.passed ? game.Call(kvl_Script_inkstand_glyph_set, "f_map", "A", 6.0, 10.0, c.relative)
                 : game.Call(kvl_Script_inkstand_glyph_set, "f_map", "A", 6.0, 10.0);
    // The new value is both returned and stored.
    EXPECT_EQ(Num(r), c.result);
    EXPECT_EQ(Num(At(a, 6)), c.result);
  }
  // The separation example: 10 + 2 = 12, returned.
  RValue copy = a;
  *copy[6] = 10.0;
  EXPECT_EQ(Num(game.Call(kvl_Script_inkstand_glyph_set, "f_map", "A", 6.0, 2.0, 1.0)), 12);
  // A two-character string names its first character only.
  game.Call(kvl_Script_inkstand_glyph_set, "f_map", "Ab", 2.0, 99.0);
  EXPECT_EQ(Num(At(a, 2)), 99);
  // The second letter of "Ab" has a glyph of its own in this map, and its width is still 3.
  EXPECT_EQ(Num(At(MapGlyph(font, 98), 2)), 3);
  // Strings join under a relative write.
  EXPECT_EQ(Str(game.Call(kvl_Script_inkstand_glyph_set, "f_map", "A", 0.0, "!", 1.0)), "A!");
}

TEST_F(InkstandFontRecords, SettingEveryGlyph) {
  // The number -3 and the string "all" both address every glyph. The fonts are made again under
  // the same names on each pass, so the second starts from the original values.
  for (const RValue& all : {RValue(-3.0), RValue("all")}) {
    RValue arrayFont = ArrayFont("f_array");
    RValue mapFont = MapFont("f_map");
    EXPECT_EQ(game.Call(kvl_Script_inkstand_glyph_set, "f_array", all, 6.0, 1.0, 1.0).Kind(),
              KIND_UNDEFINED);
    // Relative writes add to each glyph's own value: "A" 11 + 1 = 12 and "C" 6 + 1 = 7. Unlike a
    // write to one glyph, this form returns undefined, as there is no single result.
    EXPECT_EQ(Num(At(At(Member(arrayFont, "glyphs_array"), 0), 6)), 12);
    EXPECT_EQ(Num(At(At(Member(arrayFont, "glyphs_array"), 2), 6)), 7);
    EXPECT_EQ(At(Member(arrayFont, "glyphs_array"), 1).Kind(), KIND_UNDEFINED);  // hole kept
    EXPECT_EQ(game.Call(kvl_Script_inkstand_glyph_set, "f_map", all, 3.0, 40.0).Kind(),
              KIND_UNDEFINED);
    // The space is written like the other entries, its height going from 0 to 40.
    for (double code : {65.0, 98.0, 32.0}) EXPECT_EQ(Num(At(MapGlyph(mapFont, code), 3)), 40);
  }
}

TEST_F(InkstandFontRecords, SettingFailures) {
  RValue font = ArrayFont("f_array");
  // Setting reports an unknown font itself, whereas glyph_get lets the runtime's error through.
  EXPECT_EQ(Report(kvl_Script_inkstand_glyph_set, "f_none", "A", 2.0, 1.0),
            "Font \"f_none\" not found");
  EXPECT_EQ(Report(kvl_Script_inkstand_glyph_set, "f_array", "B", 2.0, 1.0),
            "Character \"B\" not found for font \"f_array\"");
  // "Z" is 90 - 65 = 25, far beyond the three slots, and fails on the array read before any glyph
  // is looked at.
  EXPECT_NE(ErrorOf([&] {
              game.Call(kvl_Script_inkstand_glyph_set, "f_array", "Z", 2.0, 1.0);
            }).find("index out of bounds request 25 maximum size is 3"),
            std::string::npos);
  // An absolute write does not read the old value, so a negative index is caught only by the
  // write, with a different message.
  EXPECT_NE(ErrorOf([&] {
              game.Call(kvl_Script_inkstand_glyph_set, "f_array", "A", -1.0, 1.0);
            }).find("array_set :: variable Index [-1] out of range"),
            std::string::npos);
  // A relative write must read the old value first, so index 12 of a twelve-element record fails
  // on the read and nothing is written. The absolute write to the same index below succeeds.
  EXPECT_NE(ErrorOf([&] {
              game.Call(kvl_Script_inkstand_glyph_set, "f_array", "A", 12.0, 1.0, 1.0);
            }).find("index out of bounds request 12 maximum size is 12"),
            std::string::npos);
  // An absolute write past the end lengthens the record.
  game.Call(kvl_Script_inkstand_glyph_set, "f_array", "A", 12.0, 5.0);
  // Index 12 becomes the thirteenth element of the stored record.
  EXPECT_EQ(Num(Builtin("array_length", {At(Member(font, "glyphs_array"), 0)})), 13);
  // Nothing else changed on the way.
  EXPECT_EQ(Num(At(At(Member(font, "glyphs_array"), 0), 2)), 10);
}

}  // namespace
