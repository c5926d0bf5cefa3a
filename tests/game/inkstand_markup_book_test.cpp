// The game's twelve book pages in DejaVu Sans 12 at width 160: the line breaks and widths
// of the generator against an independent Python layout of the same markup (colour tags,
// "[[" and static in-line sprites) from the baked font's advances.
#include <fstream>
#include <sstream>

#include "game/philtrone/book_pages.h"
#include "gamedata/font_baker.h"
#include "inkstand_markup_test_util.h"

namespace {

using markup_test::MarkupTest;

// Used for both the fake sprite and the reference script's argument; the two layouts agree only
// while they share this size.
constexpr double kIconSize = 24;

// Quotes a page text for the JSON file that the reference reads. Newline, quote and backslash are
// the only characters escaped; other bytes are copied as they are.
std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\n')
      out += "\\n";
    else if (c == '"' || c == '\\')
      out += std::string("\\") + c;
    else
      out += c;
  }
  return out + "\"";
}

class InkstandMarkupBook : public MarkupTest {};

TEST_F(InkstandMarkupBook, PagesBreakAndMeasureLikeTheReferenceLayout) {
  const gamedata::BakedFont baked =
      gamedata::BakeTrueTypeFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 12, 32, 126);
  const RValue font = markup_test::AddBlocksFont("dejavu", 40);
  const RValue map = Builtin("ds_map_create", {});
  for (const gamedata::BakedGlyph& g : baked.glyphs) {
    // The space takes its full advance as width and the font's line height as height; other glyphs
    // use their baked box.
    const RValue record = g.code == 32 ? Glyph(32, g.shift, baked.lineHeight, 0, 0, g.shift, 40)
                                       : Glyph(g.code, g.width, g.height, g.offset, 0, g.shift, 40);
    Builtin("ds_map_set", {map, double(g.code), record});
  }
  // Replaces the block glyphs, so the generator measures with the same baked advances that are
  // written to the reference's font file.
  SetMember(font, "glyphs_map", map);
  markup_test::g_sprites = {{"s_Book_icons", kIconSize, kIconSize, 6}};

  kvtest::TempDir dir;
  const std::string fontPath = dir.File("font.json"), textsPath = dir.File("texts.json");
  // The temporary stream closes at the end of this statement, so the file is complete before
  // Python opens it.
  std::ofstream(fontPath) << gamedata::FontProjectFile(baked);
  {
    // The enclosing block closes this stream before the script runs.
    std::ofstream texts(textsPath);
    texts << "[";
    for (int i = 1; i <= philtrone::kBookPageCount; ++i)
      texts << (i > 1 ? "," : "") << JsonString(philtrone::kBookPageText[i]);
    texts << "]";
  }
  const std::string reference =
      kvtest::RunPython("import runpy, sys\nsys.argv = ['ref', '" + fontPath + "', '160', '" +
                        std::to_string(kIconSize) + "', '" + textsPath +
                        "']\nrunpy.run_path('" KV_SOURCE_DIR
                        "/tests/game/inkstand/markup_layout_reference.py', run_name='__main__')\n");
  std::istringstream in(reference);
  for (int p = 1; p <= philtrone::kBookPageCount; ++p) {
    SCOPED_TRACE("page " + std::to_string(p));
    std::vector<std::pair<double, double>> expected;
    // Each reference line is a start character and a width, and the word "end" closes a page.
    // Reading a word first tells the two apart.
    for (std::string word; in >> word && word != "end";) {
      double width = 0;
      in >> width;
      expected.push_back({std::stod(word), width});
    }
    // Without this, a reference that printed too little could match an empty layout.
    ASSERT_FALSE(expected.empty());
    const RValue model = Lay(philtrone::kBookPageText[p], [](const RValue& e) {
      SetMember(e, "starting_font", "dejavu");
      SetMember(e, "wrap_max_width", 160);
    });
    const int pages = int(Num(model, "pages"));
    std::vector<std::pair<double, double>> actual;
    // Lines of all model pages go into one flat list, as the reference prints them.
    for (int page = 0; page < pages; ++page) {
      for (int l = 0; l < int(Num(Page(model, page), "lines")); ++l) {
        const RValue line = Line(model, l, page);
        actual.push_back({Num(line, "start_char"), Num(line, "width")});
      }
    }
    // Widths are compared exactly, with no tolerance.
    EXPECT_EQ(actual, expected);
    if (p == 3) {
      // Six newlines alone give seven lines, so at least nine means wrapping added two or more.
      EXPECT_GT(expected.size(), 8u);
    }  // six newlines; the long lines wrap
  }
  EXPECT_EQ(TakeLines(), std::vector<std::string>{});
}

}  // namespace
