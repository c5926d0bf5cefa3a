// Line breaks of plain paragraphs in a baked DejaVu Sans against an independent layout
// in Python from the same font's project file.
#include <sstream>

#include "gamedata/font_baker.h"
#include "inkstand_generator_fixture.h"
#include "support/test_support.h"

using inkstand_test::InkstandGeneratorTest;

namespace {

// The test reads this face from disk when it runs, so the font has to be installed at this path;
// the break positions depend on its glyph advances.
const std::string kInkstandGeneratorLayoutFace = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Apart from newlines the text stays within codes 32 to 126, the range baked below. The doubled
// newline adds an empty line to the comparison.
const char kParagraphs[] =
    "The kettle hissed on the iron stove while the apprentice counted seeds into a bowl, "
    "losing his place twice and starting over each time without complaint.\n"
    "Outside, rain drummed on the shutters. A cart rolled past, its wheels sticking in the "
    "mud of the lane, and somebody shouted about the price of lamp oil.\n"
    "\n"
    "She wrote the recipe in a careful hand: three measures of bitterroot, one of honey, a "
    "pinch of ash, and water drawn before dawn from the well behind the chapel.\n"
    "Nobody remembered who had planted the quince tree by the gate, but every autumn its "
    "fruit was gathered, stewed and sealed in jars for the long winter.\n"
    "The last candle guttered. In the dark the cat crossed the table, knocked a spoon to "
    "the floor, and settled on the open book as if it had been waiting all evening.";

class InkstandGeneratorLayout : public InkstandGeneratorTest {
 protected:
  // The baked font as a font record: each glyph its ink box at the pen's offset, and the
  // space's entries the advance of a space and the height of a line.
  void AddBakedFont(const char* name, const gamedata::BakedFont& baked) {
    const RValue font = NewFont(name, "baked");
    const RValue map = Builtin("ds_map_create", {});
    for (const gamedata::BakedGlyph& g : baked.glyphs) {
      // A space has no useful ink box, yet its record supplies the font's space width and line
      // height, so those two entries take the advance and the baked line height instead.
      const bool space = g.code == 32;
      const std::string ch(1, char(g.code));
      const RValue glyph = Array({RValue(ch.c_str()), g.code, space ? g.shift : g.width,
                                  space ? baked.lineHeight : g.height, g.offset, 0, g.shift, 1,
                                  double(g.code), 0, g.code + 0.5, 1});
      Builtin("ds_map_set", {map, g.code, glyph});
    }
    SetMember(font, "glyphs_map", map);
  }
};

// One baked font feeds both sides: the model lays the text out from the glyph records, the Python
// script from the font's project file, and the two lists of line strings must match.
TEST_F(InkstandGeneratorLayout, PlainParagraphsBreakLikeTheReference) {
  const gamedata::BakedFont baked =
      gamedata::BakeTrueTypeFont(kInkstandGeneratorLayoutFace, 12, 32, 126);
  AddBakedFont("dejavu", baked);
  const RValue element = Element(kParagraphs, "dejavu");
  // The script gets the same 160 as its last argument; the two values must change together.
  SetMember(element, "wrap_max_width", 160);
  const RValue model = Build(element);

  // The model's lines as the characters it counts (everything but newlines).
  std::string counted;
  // Newlines take no character index, so start_char and last_char can index this string directly:
  // in "ab\nc" the "c" is character 2.
  for (const char* c = kParagraphs; *c; ++c)
    if (*c != '\n') counted += *c;
  std::vector<std::string> got;
  // Just page 0 is read below, so lines on a second page would go uncompared.
  ASSERT_EQ(Num(Member(model, "pages")), 1);
  const RValue page = Page(model, 0);
  for (int i = 0; i < Num(Member(page, "lines")); ++i) {
    const RValue line = Line(page, i);
    const int start = int(Num(Member(line, "start_char")));
    const int last = int(Num(Member(line, "last_char")));
    // An empty line has last_char one below start_char, which would be a length of 0; it becomes
    // "" here.
    got.push_back(last >= start ? counted.substr(size_t(start), size_t(last - start + 1)) : "");
  }

  kvtest::TempDir dir;
  kvtest::WriteFile(dir.File("font.json"), gamedata::FontProjectFile(baked));
  kvtest::WriteFile(dir.File("text.txt"), kParagraphs);
  int code = -1;
  const std::string out = kvtest::RunCommand(
      {KV_TEST_PYTHON, std::string(KV_SOURCE_DIR) + "/tests/game/inkstand/layout_reference.py",
       dir.File("font.json"), dir.File("text.txt"), "160"},
      &code);
  ASSERT_EQ(code, 0) << out;
  std::vector<std::string> expected;
  std::istringstream lines(out);
  // getline drops the newline but keeps a blank line as an empty entry, which pairs with the "" of
  // the empty paragraph.
  for (std::string l; std::getline(lines, l);) expected.push_back(l);
  // Guards against a script that succeeds but prints next to nothing.
  EXPECT_GT(expected.size(), 20u);
  EXPECT_EQ(got, expected);
  EXPECT_EQ(Num(Member(model, "wrapped")), 1);
}

}  // namespace
