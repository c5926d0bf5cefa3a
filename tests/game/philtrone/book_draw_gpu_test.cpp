// The book's pages as the player sees them: drawn in the GUI stage over a flat page colour
// with the game's font, read back from the presented frame.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "game/philtrone/book_pages.h"
#include "game/program_code.h"
#include "gamedata/philtrone/philtrone_data.h"
#include "support/game_harness.h"
#include "support/philtrone_screen.h"
#include "vm/compiled.h"

namespace {

constexpr int kBookDrawSpeech = 2, kBookDrawBrewElement = 12;
constexpr double kLeft = 64, kTop = 48;
// Red is in the low byte, then green, then blue. The same number serves as the drawing colour and,
// with the top byte masked off, as the value of a pixel read back.
constexpr uint32_t kBookDrawPaper = 240 | 230 << 8 | 210 << 16;
// The icons' fill colours, by frame of s_Book_icons.
constexpr int kIcon[6][3] = {{204, 60, 60},  {232, 204, 64}, {72, 112, 212},
                             {152, 82, 184}, {84, 172, 84},  {232, 142, 52}};

// The replaced draw code receives no arguments from a test, so the page number reaches it through
// this global, which is read anew on each draw.
double g_page = 0;

// Stands in for an object's draw event and covers 480 x 270 with the paper colour; the final 0
// asks for a filled rectangle, not an outline. It belongs to the normal draw stage, which comes
// before the GUI stage, so the page lands on top of it.
RValue& PaperRoom(CInstance* self, CInstance*, RValue& result, int, RValue**) {
  static kvc::Builtin colour("draw_set_colour"), rectangle("draw_rectangle");
  kvc::Call(colour, self, self, double(kBookDrawPaper));
  kvc::Call(rectangle, self, self, 0.0, 0.0, 480.0, 270.0, 0.0);
  return result;
}

// Stands in for a draw GUI event and runs the real page script at a fixed corner, so the position
// of the instance has no influence on the result.
RValue& DrawPage(CInstance* self, CInstance* other, RValue& result, int, RValue**) {
  kvc::CallDirect(kvl_Script_book_draw_page, self, other, kLeft, kTop, g_page);
  return result;
}

int Red(uint32_t p) {
  return int(p & 0xFF);
}
int Green(uint32_t p) {
  return int(p >> 8 & 0xFF);
}
int Blue(uint32_t p) {
  return int(p >> 16 & 0xFF);
}

// The frame of s_Book_icons whose fill the pixel shows, or -1.
int IconAt(uint32_t p) {
  // A tolerance of 3 per channel absorbs small rounding in the frame. Each two fills differ by far
  // more than 6 in some channel, and the paper is far from all of them, so at most one frame can
  // match.
  for (int f = 0; f < 6; ++f)
    if (std::abs(Red(p) - kIcon[f][0]) <= 3 && std::abs(Green(p) - kIcon[f][1]) <= 3 &&
        std::abs(Blue(p) - kIcon[f][2]) <= 3)
      return f;
  return -1;
}

class PhiltroneBookPagesDrawn : public ::testing::Test {
 protected:
  void SetUp() override {
    // The draw code is replaced before the room starts, and the instances that run it are created
    // afterwards. Page 0 draws nothing, so the frame rendered before the calibration is bare paper
    // where the page would lie.
    kvtest::QuietBrewManager(game);
    ASSERT_TRUE(game.ReplaceCode("kvl_Object_o_Brew_Element_Draw_0", PaperRoom));
    ASSERT_TRUE(game.ReplaceCode("kvl_Object_o_Speech_Draw_64", DrawPage));
    ASSERT_TRUE(kvtest::StartInBrewRoom(game));
    ASSERT_TRUE(kvtest::RichTextDraws()) << "the rich-text element has no draw method";
    static kvc::Builtin create("instance_create_depth");
    ASSERT_NE(game.Create(kBookDrawBrewElement), nullptr);
    ASSERT_NE(kvc::Call(create, game.Global(), game.Global(), -1000.0, -1000.0, -100.0,
                        double(kBookDrawSpeech))
                  .val,
              -1);
    g_page = 0;
    game.Frame(1);
    ASSERT_TRUE(frame.Calibrate());
  }
  void Show(double page) {
    // The page must be set before the frames run and the image read after them, or the pixels
    // would belong to the page shown before.
    g_page = page;
    game.Frame(2);
    frame.Read();
  }
  // Pixels of the page area that are not the paper.
  int Inked() {
    // The area is 170 x 192 design pixels from the page's corner. The mask drops the top byte,
    // which is not part of the colour.
    int n = 0;
    for (double y = kTop; y < kTop + 192; ++y)
      for (double x = kLeft; x < kLeft + 170; ++x)
        n += (frame.At(x, y) & 0xFFFFFF) != kBookDrawPaper;
    return n;
  }
  // The rows of icons on the page, each as its frames from left to right.
  std::vector<std::vector<int>> IconRows() {
    // Two passes: first find the rows with any icon colour, then join neighbouring rows into bands
    // and read each band along its middle. Icon rows must have at least one row without fill
    // between them, or two would count as one.
    std::vector<int> rows;  // the design rows that show icon fill
    for (double y = kTop; y < kTop + 192; ++y) {
      bool any = false;
      for (double x = kLeft; x < kLeft + 170 && !any; ++x) any = IconAt(frame.At(x, y)) >= 0;
      if (any) rows.push_back(int(y));
    }
    std::vector<std::vector<int>> out;
    for (size_t i = 0; i < rows.size();) {
      size_t j = i;
      while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1) ++j;
      // With rows 50 to 57 in a band, the integer division gives row 53.
      const double middle = (rows[i] + rows[j]) / 2;
      std::vector<int> icons;
      int last = -1;
      for (double x = kLeft; x < kLeft + 170; ++x) {
        const int f = IconAt(frame.At(x, middle));
        // A new icon counts when the colour changes, and the gap's -1 is remembered too, so equal
        // icons side by side stay separate: 0, 0, -1, 0, -1, 2 along the row gives 0, 0, 2.
        if (f >= 0 && f != last) icons.push_back(f);
        last = f;
      }
      out.push_back(icons);
      i = j + 1;
    }
    return out;
  }
  kvtest::GameHarness game;
  kvtest::DesignFrame frame{game, kBookDrawPaper};
};

TEST_F(PhiltroneBookPagesDrawn, BlankPagesShowNothing) {
  Show(5);
  // A page with text comes first to prove that ink is detected at all; without it, a screen that
  // never draws would pass the blank checks.
  EXPECT_GT(Inked(), 100);
  for (double page : {6.0, 10.0, 0.0, 13.0}) {
    Show(page);
    EXPECT_EQ(Inked(), 0) << page;
  }
}

// Used for failure messages: rows {0, 2} and {1} become "[0 2 ][1 ]".
std::string RowsText(const std::vector<std::vector<int>>& rows) {
  std::ostringstream s;
  for (const auto& r : rows) {
    s << "[";
    for (int f : r) s << f << " ";
    s << "]";
  }
  return s.str();
}

TEST_F(PhiltroneBookPagesDrawn, RecipeRowsShowTheirEssencesInOrder) {
  Show(11);
  const std::vector<std::vector<int>> essences = {{0, 0, 2, 2}, {1, 1, 2, 2}, {0, 0, 1, 1}};
  EXPECT_EQ(IconRows(), essences) << RowsText(IconRows());
  Show(12);
  const std::vector<std::vector<int>> antidotes = {
      {0, 0, 0, 3}, {0, 2, 3, 3}, {0, 1, 5, 5}, {1, 1, 4, 5}};
  EXPECT_EQ(IconRows(), antidotes) << RowsText(IconRows());
}

// The x of each word's start on the page's first paragraph, wrapped greedily at 160 pixels,
// and the line it lands on.
struct Placed {
  std::string word;
  int line;
  int x;
};
// An x of -1 means that the line has no word yet, so its first word starts at 0 without a space
// and is kept whole even if wider than 160. With a word ending at 40 and a space of 4, the next
// starts at 44 and stays on the line up to a width of 116, since exactly 160 still fits.
std::vector<Placed> Wrap(const gamedata::BakedFont& font, const std::string& paragraph) {
  std::vector<Placed> out;
  std::istringstream words(paragraph);
  const int space = font.Advance(" ");
  int line = 0, x = -1;
  for (std::string w; words >> w;) {
    const int width = font.Advance(w);
    if (x >= 0 && x + space + width > 160) {
      ++line;
      x = -1;
    }
    const int at = x < 0 ? 0 : x + space;
    out.push_back({w, line, at});
    x = at + width;
  }
  return out;
}

TEST_F(PhiltroneBookPagesDrawn, HintsOnPageThreeAreRedWithTheirOpeningBrackets) {
  // The word positions are computed from this font's advances, so they match the screen only if
  // the game draws with the same metrics.
  const gamedata::BakedFont font =
      gamedata::philtrone::BakeMainFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  Show(3);
  auto red = [](uint32_t p) { return Red(p) > 200 && Green(p) < 110 && Blue(p) < 110; };
  const std::vector<Placed> words =
      Wrap(font, "You can [move this book] by just [holding the click] and moving around.");
  for (const char* start : {"[move", "[holding"}) {
    SCOPED_TRACE(start);
    const Placed* w = nullptr;
    for (const Placed& p : words)
      if (p.word == start) w = &p;
    ASSERT_NE(w, nullptr);
    // The first red column on that word's line from the space before it (the word
    // before it is not red).
    int first = -1;
    // Columns are scanned from left to right and the search ends at the first red one, looking at
    // the word's own line. Starting within the space before the word leaves room to notice red
    // that begins too early.
    for (double x = kLeft + w->x - font.Advance(" ") + 1; x < kLeft + 170 && first < 0; ++x)
      for (double y = kTop + w->line * font.lineHeight; y < kTop + (w->line + 1) * font.lineHeight;
           ++y)
        if (red(frame.At(x, y))) {
          // Measured from the page's left edge, to compare with the word's x.
          first = int(x - kLeft);
          break;
        }
    ASSERT_GE(first, 0) << "no red on line " << w->line;
    // Red from the bracket on: before the word's first letter.
    EXPECT_GE(first, w->x - 1);
    // For a word at 44 with a bracket advance of 5, the first red column must be 43 to 47. If the
    // letters alone were red, it would fall beyond that.
    EXPECT_LT(first, w->x + font.Advance("[") - 1);
  }
}

TEST_F(PhiltroneBookPagesDrawn, EveryPageLaysOutWithinThePageArea) {
  static kvc::Var getHeight("get_height");
  for (int page = 1; page <= philtrone::kBookPageCount; ++page) {
    // Nothing is drawn here: each page's text is laid out by the library and asked for its height,
    // which must fit the 192 pixels that the pixel checks scan.
    const RValue element = game.CallScript(kvl_Script_inkstand, philtrone::kBookPageText[page]);
    ASSERT_EQ(element.Kind(), KIND_OBJECT);
    const RValue method = kvc::Get(element, getHeight);
    const RValue height = kvc::CallMethod(reinterpret_cast<CInstance*>(element.obj), game.Global(),
                                          method, 0, nullptr);
    EXPECT_LE(height.val, 192) << "page " << page;
    // Pages 6 and 10 are blank, so they may have no height; a zero anywhere else would mean that
    // the text was lost.
    if (page != 6 && page != 10) {
      EXPECT_GT(height.val, 0) << "page " << page;
    }
  }
}

}  // namespace
