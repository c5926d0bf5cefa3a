// The dialogue box in running frames: clicks on the box turn its pages and close it, the
// introduction's last page tells the manager, and the page shown is drawn every frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/value_convert.h"
#include "game/program_code.h"
#include "support/game_harness.h"
#include "support/philtrone_screen.h"

namespace {

// Plays the dialogue box as a user would, with pointer presses in the running brewing room. Open
// calls the speech script and stores the new box's bounds, and ClickBox and the edge tests aim by
// those bounds, so a box must be opened before anything is clicked. Page reads the progress from
// the box and Tutorial reads the flag that the introduction sets on the manager.
constexpr int kDialogueSpeech = 2;

class PhiltroneDialogue : public ::testing::Test {
 protected:
  void SetUp() override {
    kvtest::QuietBrewManager(game);
    ASSERT_TRUE(kvtest::StartInBrewRoom(game));
    manager = kvtest::BrewManager(game);
    ASSERT_NE(manager, nullptr);
  }
  // Opens a speech and reads the click area from the new box's bounding box.
  CInstance* Open(const RValue& id) {
    game.CallScript(kvl_Script_call_speech, id);
    const std::vector<CInstance*> boxes = game.Instances(kDialogueSpeech);
    // Two boxes at once count as a failure just as none does, so a non-null result also proves
    // that an earlier box was replaced.
    if (boxes.size() != 1) return nullptr;
    left = game.Var(boxes[0], "bbox_left").val;
    right = game.Var(boxes[0], "bbox_right").val;
    top = game.Var(boxes[0], "bbox_top").val;
    bottom = game.Var(boxes[0], "bbox_bottom").val;
    return boxes[0];
  }
  void ClickAt(double x, double y) {
    game.PointerTo(x, y);
    game.Click();
    // The frames let the box handle the click before a test reads its state.
    game.Frame(2);
  }
  // The lowest 12 pixels ignore presses, so the aim is the middle of what remains: with top 206
  // and bottom 268, y is 231.
  void ClickBox() { ClickAt((left + right) / 2, (top + bottom - 12) / 2); }
  bool Open() { return !game.Instances(kDialogueSpeech).empty(); }
  // Needs an open box, since at(0) throws on an empty list.
  double Page() { return game.Var(game.Instances(kDialogueSpeech).at(0), "page").val; }
  double Tutorial() { return game.Var(manager, "tutorial_0").val; }

  kvtest::GameHarness game;
  CInstance* manager = nullptr;
  double left = 0, right = 0, top = 0, bottom = 0;
};

TEST_F(PhiltroneDialogue, TheBoxStandsWhereItsSpriteIsDrawn) {
  ASSERT_NE(Open(-1.0), nullptr);
  // The box's sprite is 192 x 64 around its bottom-middle origin at (240, 270).
  EXPECT_EQ(left, 144);
  EXPECT_EQ(top, 206);
  EXPECT_GT(right, 300);
  EXPECT_GE(bottom, 268);
}

struct PressCase {
  double id;
  int presses;
};

TEST_F(PhiltroneDialogue, EachSpeechClosesAfterOnePressPerPage) {
  const PressCase cases[] = {{-1, 5}, {-2, 3}, {16, 3}, {17, 3}, {18, 2}, {19, 3}, {0, 1}};
  for (const PressCase& c : cases) {
    SCOPED_TRACE(c.id);
    // The introduction leaves this flag at 1, so it is cleared before the next speech is tried.
    game.SetVar(manager, "tutorial_0", 0.0);
    ASSERT_NE(Open(c.id), nullptr);
    // Stops one press short of closing: for -1, four presses show pages 1 to 4 and the fifth,
    // below, closes the box.
    for (int i = 1; i < c.presses; ++i) {
      ClickBox();
      ASSERT_TRUE(Open()) << "closed after " << i;
      EXPECT_EQ(Page(), i);
    }
    EXPECT_EQ(Tutorial(), 0) << "set before the last page was closed";
    ClickBox();
    EXPECT_FALSE(Open());
    EXPECT_EQ(Tutorial(), c.id == -1 ? 1 : 0);
  }
}

TEST_F(PhiltroneDialogue, AnUnknownIdKeepsItsIdAndShowsError) {
  CInstance* box = Open(0.0);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(game.Var(box, "speech_id").val, 0);
  game.Frame(1);
  bool shown = false;
  for (const auto& t : game.RichTexts()) shown = shown || t.text == "error";
  EXPECT_TRUE(shown);
}

TEST_F(PhiltroneDialogue, ReplacingTheIntroductionLeavesTheManagerAlone) {
  ASSERT_NE(Open(-1.0), nullptr);
  // Leaves the introduction at page 2 of 5, so its last page is never closed and the flag must
  // stay 0.
  ClickBox();
  ClickBox();
  ASSERT_EQ(Page(), 2);
  ASSERT_NE(Open(18.0), nullptr);
  EXPECT_EQ(Page(), 0);
  ClickBox();
  ClickBox();
  EXPECT_FALSE(Open());
  EXPECT_EQ(Tutorial(), 0);
}

TEST_F(PhiltroneDialogue, PressesOnTheEdgesOrTheLowestStripDoNothing) {
  ASSERT_NE(Open(-1.0), nullptr);
  const double midX = (left + right) / 2, midY = (top + bottom - 12) / 2;
  // The bounds are strict: a press counts when left < x < right and top < y < bottom - 12, so
  // points exactly on a limit are misses.
  const struct {
    double x, y;
  } misses[] = {{left, midY},       {right, midY},  {midX, top},       {midX, bottom - 12},
                {midX, bottom - 6}, {midX, bottom}, {left - 20, midY}, {midX, top - 30}};
  for (const auto& m : misses) {
    ClickAt(m.x, m.y);
    EXPECT_EQ(Page(), 0) << m.x << ", " << m.y;
  }
  // Just inside every bound still counts.
  ClickAt(left + 1, top + 1);
  EXPECT_EQ(Page(), 1);
  ClickAt(right - 1, bottom - 13);
  EXPECT_EQ(Page(), 2);
}

TEST_F(PhiltroneDialogue, AHeldButtonTurnsOnePage) {
  ASSERT_NE(Open(-1.0), nullptr);
  game.PointerTo((left + right) / 2, (top + bottom - 12) / 2);
  game.Press();
  // The button stays down for six frames, and neither holding nor releasing it may turn a second
  // page.
  game.Frame(6);
  EXPECT_EQ(Page(), 1);
  game.Release();
  game.Frame(2);
  EXPECT_EQ(Page(), 1);
}

TEST_F(PhiltroneDialogue, EveryIdGoesToTheDebugOutput) {
  // Drops earlier output, so the searches below can match just what these calls print.
  game.ClearDebugLines();
  // Whole numbers print without decimals and 16.5 prints with two; the call without an argument
  // prints undefined.
  for (double id : {-1.0, 18.0, 0.0, 16.5}) game.CallScript(kvl_Script_call_speech, id);
  game.CallScript(kvl_Script_call_speech);
  const std::vector<std::string>& lines = game.DebugLines();
  for (const char* expected : {"-1", "18", "0", "16.50", "undefined"})
    EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected;
}

TEST_F(PhiltroneDialogue, TheCurrentPageIsDrawnEveryFrame) {
  ASSERT_NE(Open(19.0), nullptr);
  game.Frame(1);
  const std::string pages[] = {
      "EUGH. This poison tastes awful...",
      "Alright, let's get going, though. I [c_teal]feel like a million gold coins[/color], "
      "let's do this!!!"};
  for (int page = 0; page < 2; ++page) {
    for (int frame = 0; frame < 3; ++frame) {
      game.Frame(1);
      int seen = 0;
      // Counts matches rather than stopping at the first, so a page drawn twice in one frame fails
      // as well.
      for (const auto& t : game.RichTexts())
        if (t.text == pages[page] && t.x == 152 && t.y == 216) ++seen;
      EXPECT_EQ(seen, 1) << "page " << page << " frame " << frame;
    }
    ClickBox();
  }
}

}  // namespace
