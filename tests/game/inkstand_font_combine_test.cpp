// Combining fonts: the new font's glyph copies, each source centred in the common extent,
// the first-named font winning shared characters, MSDF kinds and ranges, and the reports.
#include <string>
#include <vector>

#include "inkstand_test_util.h"

using inkstand_test::InkstandCoreTest;

namespace {

using kvtest::ErrorOf;
using kvtest::Num;
using kvtest::Str;

class InkstandCombine : public InkstandCoreTest {
 protected:
  void TearDown() override { g_ErrorRaisedWhileSuppressed = false; }
  RValue Glyph(double code, double height, double yOffset) {
    return Array(
        {Builtin("chr", {code}), code, 5.0, height, 1.0, yOffset, 6.0, 0.0, 0.1, 0.2, 0.3, 0.4});
  }
  // A font whose glyphs (code, height, y offset) sit in a map, or in an array from 65
  // with the slots of absent codes empty.
  RValue MapFont(const char* name, std::vector<std::vector<double>> glyphs,
                 const char* type = "standard", RValue range = RValue()) {
    RValue font = NewFont(name, type);
    RValue map = Builtin("ds_map_create", {});
    for (const auto& g : glyphs) Builtin("ds_map_set", {map, g[0], Glyph(g[0], g[1], g[2])});
    SetMember(font, "glyphs_map", map);
    SetMember(font, "msdf_range", range);
    return font;
  }
  RValue ArrayFont(const char* name, std::vector<std::vector<double>> glyphs) {
    RValue font = NewFont(name, "standard");
    std::vector<RValue> slots(6);
    for (const auto& g : glyphs) slots[size_t(g[0] - 65)] = Glyph(g[0], g[1], g[2]);
    SetMember(font, "glyph_min", 65);
    SetMember(font, "glyphs_array", Array(slots));
    return font;
  }
  RValue Combined(const char* name) {
    return Builtin("ds_map_find_value", {game.GetGlobal("__inkstand_font_data"), name});
  }
  RValue GlyphOf(const char* font, double code) {
    return Builtin("ds_map_find_value", {Member(Combined(font), "glyphs_map"), code});
  }
  double YOffset(const char* font, double code) {
    RValue g = GlyphOf(font, code);
    return g.Kind() == KIND_ARRAY ? Num(*g[5]) : -1000;
  }
  double Size(const char* font) {
    return Num(Builtin("ds_map_size", {Member(Combined(font), "glyphs_map")}));
  }
  RValue Combine(std::vector<RValue> args) {
    std::vector<RValue*> pointers;
    for (RValue& a : args) pointers.push_back(&a);
    RValue result;
    kvl_Script_inkstand_font_combine(game.Global(), game.Global(), result, int(pointers.size()),
                                     pointers.data());
    return result;
  }
};

TEST_F(InkstandCombine, EachSourceIsCentredInTheCommonExtent) {
  MapFont("f_a", {{65, 20, 0}, {67, 20, 0}});  // 0 to 20
  MapFont("f_b", {{66, 10, 2}, {67, 4, 1}});   // 0 to 12
  MapFont("f_c", {{68, 10, -4}});              // -4 to 6
  MapFont("f_d", {{69, 13, 0}});               // 0 to 13
  MapFont("f_e", {{70, 12.1, 0}});             // 0 to 12.1
  const struct {
    const char* name;
    std::vector<RValue> sources;
    std::vector<std::pair<double, double>> offsets;  // code, y offset afterwards
  } cases[] = {
      {"ab", {"f_a", "f_b"}, {{65, 0}, {66, 6}, {67, 0}}},
      {"ba", {"f_b", "f_a"}, {{65, 0}, {66, 6}, {67, 5}}},  // the first named wins "C"
      {"ca", {"f_c", "f_a"}, {{68, 3}, {65, -2}}},
      {"ad", {"f_a", "f_d"}, {{69, 3}}},  // spare 7: 3
      {"ae", {"f_a", "f_e"}, {{70, 3}}},  // spare 7.9: 3
      {"aa", {"f_a", "f_a"}, {{65, 0}, {67, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<RValue> args = {c.name};
    args.insert(args.end(), c.sources.begin(), c.sources.end());
    EXPECT_EQ(Combine(args).Kind(), KIND_UNDEFINED);
    for (const auto& [code, offset] : c.offsets) EXPECT_EQ(YOffset(c.name, code), offset) << code;
  }
  EXPECT_EQ(Size("ab"), 3);
  EXPECT_EQ(Size("aa"), 2);  // one source named twice adds its glyphs once
  const RValue font = Combined("ab");
  EXPECT_EQ(Str(Member(font, "type")), "runtime");
  EXPECT_EQ(Member(font, "glyphs_array").Kind(), KIND_UNDEFINED);
  // Everything but the y offset is copied; the copies are the new font's own.
  RValue b = GlyphOf("ab", 66);
  const double copied[] = {66, 5, 10, 1, 6, 6, 0, 0.1, 0.2, 0.3, 0.4};
  for (int i = 1; i < 12; ++i) EXPECT_EQ(Num(*b[i]), copied[i - 1]) << i;
  EXPECT_EQ(Str(*b[0]), "B");
  *b[3] = 99.0;
  RValue source = Builtin("ds_map_find_value", {Member(Combined("f_b"), "glyphs_map"), 66});
  EXPECT_EQ(Num(*source[3]), 10);
  EXPECT_EQ(Num(*source[5]), 2);
}

TEST_F(InkstandCombine, ArrayHolesAddNothing) {
  ArrayFont("f_arr", {{65, 8, 0}, {68, 8, 0}});
  Combine({"f_new", "f_arr"});
  EXPECT_EQ(Size("f_new"), 2);
  EXPECT_EQ(YOffset("f_new", 68), 0);
  // The new name alone: an empty runtime font.
  Combine({"f_empty"});
  EXPECT_EQ(Size("f_empty"), 0);
  EXPECT_EQ(Str(Member(Combined("f_empty"), "type")), "runtime");
}

TEST_F(InkstandCombine, MsdfFontsCombineOnlyWithOneAnotherAndOneRange) {
  MapFont("m_1", {{65, 10, 0}}, "msdf", 4.0);
  MapFont("m_2", {{66, 10, 0}}, "msdf", 4.000001);  // within the epsilon
  MapFont("m_3", {{67, 10, 0}}, "msdf", 8.0);
  MapFont("f_std", {{68, 10, 0}});
  Combine({"mm", "m_1", "m_2"});
  EXPECT_EQ(Str(Member(Combined("mm"), "type")), "runtime msdf");
  EXPECT_EQ(Num(Member(Combined("mm"), "msdf_range")), 4.000001);
  Combine({"mm2", "mm", "m_1"});  // a combined MSDF font combines again
  EXPECT_EQ(Str(Member(Combined("mm2"), "type")), "runtime msdf");
  EXPECT_EQ(Size("mm2"), 2);

  const struct {
    const char* name;
    std::vector<RValue> sources;
    std::string message;
    double range;
  } refused[] = {
      {"mixed", {"m_1", "f_std"}, "Cannot combine MSDF fonts with other types of fonts", 4},
      {"ranges", {"m_3", "m_1"}, "Combined MSDF fonts must have the same pxrange", 4},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    std::vector<RValue> args = {c.name};
    args.insert(args.end(), c.sources.begin(), c.sources.end());
    EXPECT_EQ(ErrorOf([&] { Combine(args); }), "Inkstand:\n" + c.message + "\n ");
    // The new font was registered before the report; while errors are suppressed the
    // call carries on and gives it the range of the last MSDF source.
    EXPECT_EQ(Size(c.name), 0);
    const std::string again = std::string(c.name) + "_quiet";
    args[0] = again.c_str();
    {
      VMSuppressedErrors quiet;
      Combine(args);
    }
    EXPECT_EQ(Str(Member(Combined(again.c_str()), "type")), "runtime msdf");
    EXPECT_EQ(Num(Member(Combined(again.c_str()), "msdf_range")), c.range);
    EXPECT_EQ(Size(again.c_str()), 2);
  }
}

TEST_F(InkstandCombine, NamesAreChecked) {
  MapFont("f_a", {{65, 20, 0}});
  const std::string notString =
      "Fonts should be specified using their name as a string.\n(Input was an invalid datatype)";
  EXPECT_EQ(ErrorOf([&] { Combine({3.0, "f_a"}); }), "Inkstand:\n" + notString + "\n ");
  EXPECT_EQ(ErrorOf([&] {
              Combine({"f_a", "f_a"});
            }),
            "Inkstand:\nNew font name \"f_a\" already exists as a font\n ");
  EXPECT_EQ(ErrorOf([&] { Combine({"f_new", "f_a", 7.0}); }), "Inkstand:\n" + notString + "\n ");
  EXPECT_EQ(Size("f_new"), 0);  // registered, left empty
  EXPECT_EQ(ErrorOf([&] {
              Combine({"f_other", "f_a", "f_none"});
            }),
            "Inkstand:\nFont \"f_none\" doesn't exist. Ensure input fonts exist before combining "
            "them together\n ");
  EXPECT_EQ(Size("f_other"), 0);
  EXPECT_EQ(ErrorOf([&] {
              Combine({"f_other", "f_a"});
            }),
            "Inkstand:\nNew font name \"f_other\" already exists as a font\n ");
}

}  // namespace
