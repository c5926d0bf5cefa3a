// The brewing manager's draw event, through the plain-text probe: the station labels, the
// timer's count in its two forms and the hint under the button.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/brew_screen.h"

namespace {

using Text = kvtest::GameHarness::PlainText;
constexpr uint32_t kWhite = 0xffffff, kBlack = 0;

class PhiltroneBrewDraw : public kvtest::BrewScreen {
 protected:
  void Open() {
    Enter();
    CloseIntro();
    Set("book_y", 1000.0);
    PointerTo(460, 20);
    Frames(1);
  }
  // The drawn texts of the last frame with this content.
  std::vector<Text> Drawn(const std::string& text) const {
    std::vector<Text> out;
    for (const Text& t : game.PlainTexts())
      if (t.text == text) out.push_back(t);
    return out;
  }
};

TEST_F(PhiltroneBrewDraw, LabelsEachStationAboveItsTile) {
  Open();
  struct Label {
    const char* text;
    const char *x, *y;
    double above;
  };
  for (const Label& l : {Label{"Trash", "trash_x", "trash_y", 10},
                         Label{"Decanter", "decanter_x", "decanter_y", 10},
                         Label{"Cauldron", "cauldron_x", "cauldron_y", 16},
                         Label{"Storage", "picker_x", "picker_y", 10}}) {
    const auto drawn = Drawn(l.text);
    ASSERT_EQ(drawn.size(), 1u) << l.text;
    EXPECT_EQ(drawn[0].x, N(l.x)) << l.text;
    EXPECT_EQ(drawn[0].y, N(l.y) - l.above) << l.text;
    EXPECT_EQ(drawn[0].colour, kWhite) << l.text;
    EXPECT_EQ(drawn[0].halign, 0) << l.text;
  }
}

TEST_F(PhiltroneBrewDraw, TheCountShowsTwoDigitsAndMovesBelowTen) {
  Open();
  Set("timer_started", 1.0);
  Set("timer_pause", 1.0);  // the clock stands still
  struct Count {
    double counter;
    const char* text;
    double x, y;
  };
  for (const Count& c : {Count{60, "60", 241, 30}, Count{10, "10", 241, 30},
                         Count{9, "09", 240, 32}, Count{0, "00", 240, 32}}) {
    Set("timer_counter", c.counter);
    Frames(1);
    const auto drawn = Drawn(c.text);
    ASSERT_EQ(drawn.size(), 1u) << c.text;
    EXPECT_EQ(drawn[0].x, c.x) << c.text;
    EXPECT_EQ(drawn[0].y, c.y) << c.text;
    EXPECT_EQ(drawn[0].colour, kBlack) << c.text;
    EXPECT_EQ(drawn[0].halign, 1) << c.text;
  }
  EXPECT_TRUE(Drawn("Click to ingest the poison").empty());
}

TEST_F(PhiltroneBrewDraw, TheHintShowsOnceTheBookWasReadUntilTheStart) {
  Open();
  EXPECT_TRUE(Drawn("Click to ingest the poison").empty());
  Set("tutorial_1", 1.0);
  Frames(1);
  const auto hint = Drawn("Click to ingest the poison");
  ASSERT_EQ(hint.size(), 1u);
  EXPECT_EQ(hint[0].x, 241);
  EXPECT_EQ(hint[0].y, 52);
  EXPECT_EQ(hint[0].colour, kWhite);
  EXPECT_EQ(hint[0].halign, 1);
  // The labels of the next frame start white again, and nothing else is drawn in white.
  Frames(1);
  for (const Text& t : game.PlainTexts())
    if (t.text != "Click to ingest the poison" && t.text != "Trash" && t.text != "Decanter" &&
        t.text != "Cauldron" && t.text != "Storage")
      EXPECT_NE(t.colour, kWhite) << t.text;
}

}  // namespace
