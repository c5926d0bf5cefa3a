// The book of poisons in the brewing manager's begin step: hover, the page-turning edges,
// the speech box in the way, picking the book up, dragging it and putting it down.
#include <gtest/gtest.h>

#include <string>

#include "game/philtrone/philtrone_vars.h"
#include "support/builtin_call.h"
#include "support/philtrone_screen.h"

namespace {

using namespace philtrone;

// With the book at (32, 16): its left edge runs over x 32..64, its middle band 64..416,
// its right edge 416..448, all over y 16..256.
constexpr double kLeftEdgeX = 48, kMiddleX = 240, kRightEdgeX = 430, kBookRowY = 100;

class PhiltroneBookHandling : public kvtest::BrewScreen {
 protected:
  void Open(bool release = true) {
    Enter(release);
    CloseIntro();
    Set("book_x", 32.0);
    Set("book_y", 16.0);
  }
  void Press(double x, double y) {
    PointerTo(x, y);
    game.Press();
    Frames(1);
  }
  void Release() {
    game.Release();
    Frames(1);
  }
};

TEST_F(PhiltroneBookHandling, TheIntroductionKeepsTheBookStillButTheCursorFollows) {
  Enter();
  // Above the storage's arrows, which work during the introduction.
  constexpr double kY = 60;
  for (double x : {kLeftEdgeX, kMiddleX, kRightEdgeX}) {
    ClickAt(x, kY);
    EXPECT_EQ(N("cursor_x"), x);
    EXPECT_EQ(N("cursor_y"), kY);
    EXPECT_EQ(N("book_hover"), 0);
    EXPECT_EQ(N("book_turn_left"), 0);
    EXPECT_EQ(N("book_turn_right"), 0);
  }
  EXPECT_EQ(N("book_page"), 1);
  EXPECT_TRUE(Sounds().empty());
}

struct Turn {
  double startPage, x, page;
  const char* log;  // or null
  int sound;        // or -1
};

class PhiltroneBookHandlingTurns : public PhiltroneBookHandling,
                                   public ::testing::WithParamInterface<Turn> {};

TEST_P(PhiltroneBookHandlingTurns, TurnsOrRefusesAtTheEnds) {
  const Turn& t = GetParam();
  Open();
  Set("book_page", t.startPage);
  Set("tutorial_1", 1.0);  // no second speech in the way
  ClickAt(t.x, kBookRowY);
  EXPECT_EQ(N("book_page"), t.page);
  if (t.log) {
    EXPECT_EQ(Logs(), std::vector<std::string>{t.log});
  } else {
    EXPECT_TRUE(Logs().empty());
  }
  if (t.sound >= 0) {
    EXPECT_EQ(Sounds(), (std::vector<std::pair<int, double>>{{t.sound, 64}}));
  } else {
    EXPECT_TRUE(Sounds().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    PhiltroneBookHandling, PhiltroneBookHandlingTurns,
    ::testing::Values(Turn{1, kLeftEdgeX, 1, "beginning of the book, can't go back!", -1},
                      Turn{3, kLeftEdgeX, 1, nullptr, 0},
                      Turn{11, kRightEdgeX, 11, "end of the book, can't go any further!", -1},
                      Turn{9, kRightEdgeX, 11, nullptr, 5}, Turn{1, kRightEdgeX, 3, nullptr, 5},
                      // The border between the left edge and the middle band is neither.
                      Turn{3, 64, 3, nullptr, -1}),
    [](const auto& info) {
      const Turn& t = info.param;
      return std::string(t.x < 100 ? "Left" : "Right") + "FromPage" +
             std::to_string(int(t.startPage)) + (t.x == 64 ? "OnTheBorder" : "");
    });

TEST_F(PhiltroneBookHandling, TheEdgesMarkWhereAClickWouldTurn) {
  Open();
  struct Case {
    double x;
    double left, right, hover;
  };
  for (const Case& c : {Case{kLeftEdgeX, 1, 0, 1}, Case{kMiddleX, 0, 0, 1},
                        Case{kRightEdgeX, 0, 1, 1}, Case{460, 0, 0, 0}, Case{32, 0, 0, 0}}) {
    PointerTo(c.x, kBookRowY);
    Frames(1);
    EXPECT_EQ(N("book_turn_left"), c.left) << c.x;
    EXPECT_EQ(N("book_turn_right"), c.right) << c.x;
    EXPECT_EQ(N("book_hover"), c.hover) << c.x;
  }
}

TEST_F(PhiltroneBookHandling, ASpeechBoxOverTheBookBlocksTurnsAndPickupButNotHover) {
  Open(false);
  // A press inside a speech box closes it (its one page ends), so each press gets a box.
  auto box = [&] { return game.Create(kSpeech, 300, 140); };
  CInstance* first = box();
  ASSERT_NE(first, nullptr);
  const double left = kvtest::Num(game.Var(first, "bbox_left"));
  const double top = kvtest::Num(game.Var(first, "bbox_top"));
  const double bottom = kvtest::Num(game.Var(first, "bbox_bottom"));
  ASSERT_LT(top + 10, bottom - 12);
  // The book's right edge strip under the box, and its middle band 40 pixels left of it.
  const double x = left + 60, y = top + 10;
  Set("book_x", x - 400);
  Set("book_y", y - 50);
  for (double px : {x, x - 40}) {
    if (Count(kSpeech) == 0) box();
    Press(px, y);
    EXPECT_EQ(N("book_hover"), 1) << px;
    EXPECT_EQ(N("book_turn_right"), 0) << px;
    EXPECT_EQ(N("book_held"), 0) << px;
    Release();
  }
  EXPECT_EQ(N("book_page"), 1);
  EXPECT_EQ(N("book_held"), 0);
  // The box's lowest 12 pixels don't count.
  if (Count(kSpeech) == 0) box();
  ClickAt(x, bottom - 6);
  EXPECT_EQ(N("book_page"), 3);
}

TEST_F(PhiltroneBookHandling, ALockedBookCannotBePickedUpUntilTheFirstForwardTurn) {
  Open(true);
  ClickAt(kMiddleX, kBookRowY);
  EXPECT_EQ(N("book_held"), 0);
  EXPECT_EQ(N("book_x"), 32);
  ClickAt(kRightEdgeX, kBookRowY);
  EXPECT_EQ(N("tutorial_move_book"), 0);
  Press(kMiddleX, kBookRowY);
  EXPECT_EQ(N("book_held"), 1);
}

TEST_F(PhiltroneBookHandling, PickingUpLiftsTheBookAndPuttingItDownSetsItBack) {
  Open(false);
  Press(kMiddleX, kBookRowY);
  EXPECT_EQ(N("book_held"), 1);
  EXPECT_EQ(N("book_x"), 34);
  EXPECT_EQ(N("book_y"), 18);
  EXPECT_EQ(N("book_offx"), 32 - kMiddleX + 2);
  EXPECT_EQ(N("book_offy"), 16 - kBookRowY + 2);
  // Held, the book counts as hovered wherever the pointer is.
  PointerTo(470, 265);
  Frames(1);
  EXPECT_EQ(N("book_hover"), 1);
  EXPECT_EQ(N("book_x"), 470 + 32 - kMiddleX + 2);
  PointerTo(kMiddleX, kBookRowY);
  Frames(1);
  Release();
  EXPECT_EQ(N("book_held"), 0);
  EXPECT_EQ(N("book_x"), 32);
  EXPECT_EQ(N("book_y"), 16);
}

TEST_F(PhiltroneBookHandling, ADraggedBookKeepsAStripOnTheScreen) {
  Open(false);
  struct Case {
    double offx, offy, pointerX, pointerY, x, y;
  };
  for (const Case& c : {Case{100, 100, 470, 260, 464, 254}, Case{-500, -500, 10, 10, -400, -224},
                        Case{-50, -20, 300, 100, 250, 80}}) {
    Set("book_held", 1.0);
    Set("book_offx", c.offx);
    Set("book_offy", c.offy);
    PointerTo(c.pointerX, c.pointerY);
    Frames(1);
    EXPECT_EQ(N("book_x"), c.x) << c.offx;
    EXPECT_EQ(N("book_y"), c.y) << c.offx;
  }
}

TEST_F(PhiltroneBookHandling, ReachingPageSevenOpensTheSecondSpeechOnce) {
  Open();
  Set("book_page", 5.0);
  ClickAt(kRightEdgeX, kBookRowY);
  EXPECT_EQ(N("book_page"), 7);
  EXPECT_EQ(N("tutorial_1"), 1);
  EXPECT_EQ(Count(kSpeech), 1);
  DestroyAll(kSpeech);
  Frames(1);
  ClickAt(kLeftEdgeX, kBookRowY);
  EXPECT_EQ(N("book_page"), 5);
  Frames(1);
  ClickAt(kRightEdgeX, kBookRowY);
  EXPECT_EQ(N("book_page"), 7);
  EXPECT_EQ(Count(kSpeech), 0);
}

TEST_F(PhiltroneBookHandling, APopupFreezesTheBook) {
  Open();
  Set("antidode_ready", 100001.0);
  ClickAt(kRightEdgeX, kBookRowY);
  EXPECT_EQ(N("book_page"), 1);
  EXPECT_EQ(N("book_hover"), 0);
}

}  // namespace
