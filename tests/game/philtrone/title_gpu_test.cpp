// The title screen: its four plain lines, and the release of space that opens the brewing
// room with one game manager.
#include <gtest/gtest.h>

#include "game/philtrone/philtrone_vars.h"
#include "support/builtin_call.h"
#include "support/game_harness.h"
#include "support/philtrone_screen.h"

namespace {

using namespace philtrone;
using kvtest::GameHarness;

constexpr int kVkSpace = 32;
constexpr uint32_t kTitleWhite = 16777215;

class PhiltroneTitle : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kvtest::StartGame(game));
    // The room change is made during the next frame, so one has to run before the room is checked.
    game.GoToRoom(3);
    game.Frame(1);
    ASSERT_EQ(game.Room(), 3);
  }
  GameHarness game;
};

TEST_F(PhiltroneTitle, DrawsTheFourLinesAsPlainText) {
  game.Frame(1);
  struct Line {
    const char* text;
    double x, y;
    int halign;
  };
  // "[Mouse]" must arrive with its brackets: the rich-text library would take it for a tag.
  const Line lines[] = {
      {"PHILTRONE", 240, 67.5, 1},
      {"Press space to start", 240, 151, 1},
      {"This game is played exclusively with a [Mouse]", 240, 167, 1},
      {"Rich text by Inkstand", 8, 258, 0},
  };
  std::vector<GameHarness::PlainText> drawn;
  // The outer loop follows the drawing order, so drawn[i] can be held against lines[i]. Other
  // texts are passed over, and a line drawn twice makes the count 5.
  for (const auto& t : game.PlainTexts())
    for (const Line& l : lines)
      if (t.text == l.text) drawn.push_back(t);
  ASSERT_EQ(drawn.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(lines[i].text);
    EXPECT_EQ(drawn[i].text, lines[i].text);  // in this order
    EXPECT_EQ(drawn[i].x, lines[i].x);
    EXPECT_EQ(drawn[i].y, lines[i].y);
    EXPECT_EQ(drawn[i].halign, lines[i].halign);
    EXPECT_EQ(drawn[i].colour, kTitleWhite);
    EXPECT_EQ(drawn[i].valign, 0);
  }
}

TEST_F(PhiltroneTitle, ThePressDoesNothingAndTheReleaseStartsWithOneGameManager) {
  // Any manager already present is removed first, so the one found later must come from the
  // release.
  kvtest::DestroyAll(game, kGameManager);
  ASSERT_TRUE(game.Instances(kGameManager).empty());
  game.KeyDown(kVkSpace);
  // Three frames with the key down cover both the press and the holding.
  game.Frame(3);
  EXPECT_EQ(game.Room(), 3);
  EXPECT_TRUE(game.Instances(kGameManager).empty());
  game.KeyUp(kVkSpace);
  game.Frame(1);
  EXPECT_EQ(game.Room(), 1);
  ASSERT_EQ(game.Instances(kGameManager).size(), 1u);
  CInstance* manager = game.Instances(kGameManager)[0];
  EXPECT_EQ(kvtest::VarNumber(game, manager, "x"), 0);
  EXPECT_EQ(kvtest::VarNumber(game, manager, "y"), 0);

  // Back on the title: the persistent manager is still there and no second one is made.
  game.GoToRoom(3);
  game.Frame(1);
  game.Tap(kVkSpace);
  game.Frame(2);
  EXPECT_EQ(game.Room(), 1);
  EXPECT_EQ(game.Instances(kGameManager).size(), 1u);
}

TEST_F(PhiltroneTitle, SpaceHeldIntoTheTitleRoomStartsOnItsRelease) {
  game.GoToRoom(0);
  game.Frame(1);
  // The press is handled in the splash room, which reacts only to a release, so the key is still
  // down when the title opens.
  game.KeyDown(kVkSpace);
  game.Frame(1);
  game.GoToRoom(3);
  game.Frame(2);
  EXPECT_EQ(game.Room(), 3);
  game.KeyUp(kVkSpace);
  game.Frame(1);
  EXPECT_EQ(game.Room(), 1);
}

// Built without the fixture, which would jump past the splash. One release moves the splash to
// room 3; the title must not take that same release as its own, and five more frames show that it
// does not act on it later either.
TEST(PhiltroneTitleFromSplash, TheReleaseThatEndsTheSplashDoesNotStartTheGame) {
  GameHarness game;
  ASSERT_TRUE(kvtest::StartGame(game));
  game.Frame(1);
  ASSERT_EQ(game.Room(), 0);
  game.KeyDown(kVkSpace);
  game.Frame(1);
  game.KeyUp(kVkSpace);
  game.Frame(1);
  EXPECT_EQ(game.Room(), 3);
  game.Frame(5);
  EXPECT_EQ(game.Room(), 3);
}

}  // namespace
