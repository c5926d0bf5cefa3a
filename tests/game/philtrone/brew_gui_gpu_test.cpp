// The brewing manager's draw-GUI event on the brewing room: the stir swirl's frames while
// the cursor is on the cauldron, its freeze off it, the two pages at their corners, and,
// read back from the frame, the page-turn highlights over the book with the page text on
// top of them.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/value_convert.h"
#include "game/philtrone/philtrone_vars.h"
#include "support/builtin_call.h"
#include "support/game_harness.h"
#include "support/philtrone_screen.h"
#include "vm/variable_registry.h"

namespace {

class PhiltroneBrewGui : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kvtest::StartInBrewRoom(game));
    const auto managers = game.Instances(philtrone::kBrewManager);
    ASSERT_EQ(managers.size(), 1u);
    manager = managers[0];
    kvtest::DestroyAll(game, philtrone::kSpeech);
    Set("tutorial_0", 1.0);
    Set("book_y", 1000.0);
  }
  void Set(const char* name, const RValue& v) { game.SetVar(manager, name, v); }
  double N(const char* name) const {
    const RValue v = game.Var(manager, name);
    return RValue_ToReal(&v);
  }
  // The book at (32, 16) over the room's black, the pointer at (x, y), one frame read.
  void ShowBook(double page, double x, double y) {
    kvtest::HideBackground();
    Set("book_x", kBookX);
    Set("book_y", kBookY);
    Set("book_page", page);
    game.PointerTo(x, y);
    game.Frame(1);
    ASSERT_TRUE(frame.Calibrate());
  }
  int Red(double x, double y) const { return int(frame.At(x, y) & 0xFF); }
  ::testing::AssertionResult Shows(double x, double y, const double want[3]) const {
    return frame.Shows(x, y, want[0], want[1], want[2], 2);
  }
  static constexpr double kBookX = 32, kBookY = 16;
  kvtest::GameHarness game;
  kvtest::DesignFrame frame{game, 0};
  CInstance* manager = nullptr;
};

// The book's paper and its wooden cover, plain and under white at a quarter.
constexpr double kPaper[3] = {236, 220, 180}, kCover[3] = {86, 54, 34};
double Lit(double c) {
  return c + (255 - c) * 0.25;
}
const double kPaperLit[3] = {Lit(kPaper[0]), Lit(kPaper[1]), Lit(kPaper[2])};
const double kCoverLit[3] = {Lit(kCover[0]), Lit(kCover[1]), Lit(kCover[2])};

TEST_F(PhiltroneBrewGui, AStirPlaysTheSwirlsFramesWhileTheCursorIsOnTheCauldron) {
  game.PointerTo(208, 128);  // the block of the cauldron's top-left cells
  game.Frame(1);
  ASSERT_EQ(N("cauldron_cursor_xx"), 0);
  game.Press();
  std::vector<double> frames;
  for (int f = 0; f < 10; ++f) {
    if (f == 1) game.Release();
    game.Frame(1);
    frames.push_back(std::floor(N("cauldron_stir_anim")));
  }
  EXPECT_EQ(frames, (std::vector<double>{1, 2, 2, 3, 3, 4, 4, 5, 5, 0}));
}

TEST_F(PhiltroneBrewGui, TheSwirlFreezesOffTheCauldron) {
  game.PointerTo(208, 128);
  game.Frame(1);
  game.Click();
  game.Frame(2);
  EXPECT_EQ(N("cauldron_stir_anim"), 2);
  game.PointerTo(460, 20);
  game.Frame(5);
  EXPECT_EQ(N("cauldron_stir_anim"), 2);
  game.PointerTo(208, 128);
  game.Frame(1);
  EXPECT_EQ(N("cauldron_stir_anim"), 2.5);
}

TEST_F(PhiltroneBrewGui, DrawsTheTwoPagesInsideTheBook) {
  Set("book_x", 40.0);
  Set("book_y", 20.0);
  Set("book_page", 3.0);
  game.PointerTo(460, 265);
  game.Frame(1);
  std::vector<std::pair<double, double>> corners;
  for (const auto& t : game.RichTexts()) corners.emplace_back(t.x, t.y);
  EXPECT_EQ(corners, (std::vector<std::pair<double, double>>{{72, 52}, {272, 52}}));
}

TEST_F(PhiltroneBrewGui, AnEdgeLightsUpWhiteAtAQuarterOnlyWhereAClickWouldTurn) {
  const double midY = kBookY + 120;
  struct Case {
    double page;
    bool right;  // the pointer on the right edge, else on the left one
    bool lit;
  };
  for (const Case& c : {Case{1, false, false}, Case{3, false, true}, Case{11, false, true},
                        Case{9, true, true}, Case{11, true, false}, Case{1, true, true}}) {
    SCOPED_TRACE(testing::Message() << "page " << c.page << (c.right ? " right" : " left"));
    ShowBook(c.page, kBookX + (c.right ? 406 : 10), midY);
    ASSERT_EQ(N(c.right ? "book_turn_right" : "book_turn_left"), 1);
    const double paperX = kBookX + (c.right ? 400 : 20), coverX = kBookX + (c.right ? 412 : 4);
    EXPECT_TRUE(Shows(paperX, midY, c.lit ? kPaperLit : kPaper));
    EXPECT_TRUE(Shows(coverX, midY, c.lit ? kCoverLit : kCover));
    // The other edge stays plain.
    EXPECT_TRUE(Shows(kBookX + (c.right ? 20 : 400), midY, kPaper));
    EXPECT_EQ(kvtest::CallBuiltin("draw_get_alpha", {}).val, 1);
    EXPECT_EQ(kvtest::CallBuiltin("draw_get_colour", {}).val, 0);
  }
}

// Where a page's text reaches into a lit strip, its ink is as dark as without the strip:
// the pages are drawn after the highlight.
TEST_F(PhiltroneBrewGui, ThePageTextIsDrawnOverTheHighlight) {
  int inked = 0;
  for (double page : {3.0, 5.0, 7.0, 9.0}) {
    for (bool right : {false, true}) {
      SCOPED_TRACE(testing::Message() << "page " << page << (right ? " right" : " left"));
      // The strip's columns, and the ink there with the pointer away from the edges.
      const double x0 = kBookX + (right ? 384 : 0), x1 = kBookX + (right ? 417 : 33);
      ShowBook(page, kBookX + 200, kBookY + 120);
      std::vector<std::pair<double, double>> ink;
      for (double y = kBookY + 8; y < kBookY + 232; ++y)
        for (double x = x0; x < x1; ++x)
          if (Red(x, y) < 150 && x > kBookX + 8 && x < kBookX + 408) ink.emplace_back(x, y);
      std::vector<int> plain;
      for (const auto& p : ink) plain.push_back(Red(p.first, p.second));
      ShowBook(page, kBookX + (right ? 406 : 10), kBookY + 120);
      ASSERT_EQ(N(right ? "book_turn_right" : "book_turn_left"), 1);
      for (size_t i = 0; i < ink.size(); ++i)
        EXPECT_LE(Red(ink[i].first, ink[i].second) - plain[i], 6)
            << ink[i].first << ", " << ink[i].second;
      inked += int(ink.size());
    }
  }
  EXPECT_GT(inked, 0) << "no page text reaches into an edge strip";
}

}  // namespace
