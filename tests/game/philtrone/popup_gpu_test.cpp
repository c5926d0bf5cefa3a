// The antidote pop-up in running frames, made as the brewing manager makes it: hover areas,
// the answers and their verdicts, and the two dimmed drawings of every frame.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/game_harness.h"
#include "support/philtrone_screen.h"
#include "vm/compiled.h"

namespace {

// Runs the pop-up inside the brewing room of the real game and checks it through instance
// variables, recorded texts and pixels. The base fixture starts the room, and its maker creates
// the pop-up and links it to the manager by hand, so no potion has to be brewed first. Tests then
// move the pointer, press or release, and run frames before they read anything, since the game
// reacts only in its steps. The pixel fixture swaps two draw handlers before the start, which
// gives the dimming known colours to work on.
constexpr int kPopupObject = 0, kPopupSpeech = 2, kPopupGameover = 9, kPopupBrewElement = 12;
// The middle of the 480 x 270 design area. Button and sample positions are mostly written as
// offsets from it.
constexpr double kX = 240, kY = 135;
const char* const kQuestion =
    "[fa_center]You've brewed an [c_teal]ANTIDOTE[/color]!\n[fa_center]Do you want to drink it?";
const char* const kRight = "[fa_center]That was the correct antidote! You're safe!";
const char* const kWrong = "[fa_center]That... was the wrong antidote. Huh oh...";

kvc::Builtin g_create("instance_create_depth");

class PopupTest : public ::testing::Test {
 protected:
  // The order matters: the manager is quieted and the hook runs before the room starts, and the
  // manager can be looked up only once the room is there. A failed assertion here keeps the test
  // body from running.
  void SetUp() override {
    kvtest::QuietBrewManager(game);
    BeforeStart();
    ASSERT_TRUE(kvtest::StartInBrewRoom(game));
    manager = kvtest::BrewManager(game);
    ASSERT_NE(manager, nullptr);
  }
  // Empty here; the pixel fixture overrides it to replace draw handlers before the first frame.
  virtual void BeforeStart() {}
  // The pop-up as the manager's begin step makes it.
  CInstance* Make(double antidote, double needed) {
    const RValue id =
        kvc::Call(g_create, game.Global(), game.Global(), kX, kY, -150.0, double(kPopupObject));
    CInstance* popup = kvtest::GameHarness::Instance(id);
    if (!popup) return nullptr;
    // The manager holds the pop-up by its id, and the closing test expects this link to go back to
    // -4. The two antidote numbers are set after creation: equal ones make the verdict right (18
    // and 18), different ones wrong (16 and 19).
    game.SetVar(manager, "antidode_ready", id);
    game.SetVar(popup, "antidote", antidote);
    game.SetVar(popup, "antidote_needed", needed);
    return popup;
  }
  CInstance* Popup() {
    const auto all = game.Instances(kPopupObject);
    return all.empty() ? nullptr : all[0];
  }
  void ClickAt(double x, double y) {
    game.PointerTo(x, y);
    game.Click();
    // Gives the game steps in which to take the click, so callers can read the outcome at once.
    game.Frame(2);
  }
  // Yes is clicked at (208, 165) and no at (272, 165), both well inside the bounds the hover test
  // establishes.
  void ClickYes() { ClickAt(kX - 32, kY + 30); }
  void ClickNo() { ClickAt(kX + 32, kY + 30); }
  // How many times this frame drew the text at the pop-up's position.
  int Drawn(const char* text) {
    int n = 0;
    // Each match adds one. The position is compared exactly, so the same words drawn elsewhere do
    // not count.
    for (const auto& t : game.RichTexts()) n += t.text == text && t.x == kX && t.y == kY;
    return n;
  }
  kvtest::GameHarness game;
  CInstance* manager = nullptr;
};

using PhiltronePopup = PopupTest;

// Yes covers offsets -48 to -16 across and 24 to 40 down, no the mirror image, with the bounds
// themselves outside. So -47 hovers while -48 does not, and both variables are checked in each
// case to show that the other button stays off.
TEST_F(PhiltronePopup, HoverAreasAreStrictOnEveryBound) {
  CInstance* popup = Make(16, 16);
  ASSERT_NE(popup, nullptr);
  const struct {
    double dx, dy;
    int yes, no;
  } cases[] = {
      {-32, 32, 1, 0}, {32, 32, 0, 1}, {-47, 25, 1, 0}, {-17, 39, 1, 0},
      {17, 25, 0, 1},  {47, 39, 0, 1}, {-16, 32, 0, 0}, {-48, 32, 0, 0},
      {16, 32, 0, 0},  {48, 32, 0, 0}, {-32, 24, 0, 0}, {-32, 40, 0, 0},
      {32, 40, 0, 0},  {0, 32, 0, 0},  {10, 30, 0, 0},  {-32, 0, 0, 0},
  };
  for (const auto& c : cases) {
    game.PointerTo(kX + c.dx, kY + c.dy);
    game.Frame(1);
    EXPECT_EQ(game.Var(popup, "hover_yes").val, c.yes) << c.dx << ", " << c.dy;
    EXPECT_EQ(game.Var(popup, "hover_no").val, c.no) << c.dx << ", " << c.dy;
  }
}

TEST_F(PhiltronePopup, OnlyAReleaseOnAButtonAnswers) {
  // A wrong pair, so that an accepted answer also shows as a game-over instance.
  CInstance* popup = Make(16, 17);
  ASSERT_NE(popup, nullptr);
  ClickAt(kX, kY + 30);       // the gap
  ClickAt(kX - 32, kY + 60);  // below the buttons
  game.PointerTo(kX - 32, kY + 30);
  game.Press();
  game.Frame(4);  // held on yes
  EXPECT_EQ(game.Var(popup, "reply").val, 0);
  EXPECT_TRUE(game.Instances(kPopupGameover).empty());
  game.Release();
  game.Frame(1);
  EXPECT_EQ(game.Var(popup, "reply").val, 1);
  EXPECT_EQ(game.Instances(kPopupGameover).size(), 1u);
}

TEST_F(PhiltronePopup, NoClosesAtOnceAndTheManagerLetsGo) {
  CInstance* popup = Make(16, 16);
  ASSERT_NE(popup, nullptr);
  game.PointerTo(kX + 32, kY + 30);
  game.Press();
  game.Frame(1);
  // The press alone must leave both the pop-up and the manager's link in place.
  ASSERT_NE(Popup(), nullptr);
  ASSERT_NE(game.Var(manager, "antidode_ready").val, -4);
  game.Release();
  game.Frame(1);  // the release's step destroys it, and its destroy event runs there
  EXPECT_EQ(Popup(), nullptr);
  EXPECT_EQ(game.Var(manager, "antidode_ready").val, -4);
  EXPECT_EQ(game.Var(manager, "timer_pause").val, 0);
  EXPECT_TRUE(game.Instances(kPopupGameover).empty());
}

TEST_F(PhiltronePopup, TheRightAntidoteCancelsTheGameOverAndStaysWithItsVerdict) {
  // A game-over is already under way, so the right answer has something to cancel.
  ASSERT_NE(game.Create(kPopupGameover), nullptr);
  CInstance* popup = Make(18, 18);
  ASSERT_NE(popup, nullptr);
  game.Frame(1);
  EXPECT_EQ(Drawn(kQuestion), 2);  // draw GUI and draw GUI end
  ClickYes();
  EXPECT_TRUE(game.Instances(kPopupGameover).empty());
  EXPECT_EQ(game.Var(manager, "timer_pause").val, 1);
  for (int frame = 0; frame < 300; ++frame) {
    game.Frame(1);
    ASSERT_EQ(Drawn(kRight), 2) << "frame " << frame;
  }
  EXPECT_EQ(Popup(), popup);
  EXPECT_EQ(game.Var(manager, "antidode_ready").val, game.Var(popup, "id").val);
}

TEST_F(PhiltronePopup, AWrongAntidoteMakesOneGameOverOnly) {
  for (bool already : {false, true}) {
    SCOPED_TRACE(already);
    // Clears what the first pass left, its game-over and its answered pop-up, so that the count
    // below belongs to this pass alone.
    for (CInstance* g : game.Instances(kPopupGameover)) {
      static kvc::Builtin destroy("instance_destroy");
      kvc::Call(destroy, game.Global(), game.Global(), game.Var(g, "id"));
    }
    if (CInstance* old = Popup()) {
      static kvc::Builtin destroy("instance_destroy");
      kvc::Call(destroy, game.Global(), game.Global(), game.Var(old, "id"));
    }
    game.Frame(1);
    CInstance* first = already ? game.Create(kPopupGameover) : nullptr;
    ASSERT_NE(Make(16, 19), nullptr);
    ClickYes();
    const auto overs = game.Instances(kPopupGameover);
    ASSERT_EQ(overs.size(), 1u);
    if (already) {
      // The same instance shows that the running game-over was kept and not replaced by a new one.
      EXPECT_EQ(overs[0], first);
    }
    if (!already) {
      // A smaller depth draws later, so at -199 the game-over comes over the pop-up at -150.
      EXPECT_EQ(game.Var(overs[0], "depth").val, -199);
    }
    EXPECT_EQ(game.Var(manager, "timer_pause").val, 0);
    game.Frame(1);
    EXPECT_EQ(Drawn(kWrong), 2);
  }
}

TEST_F(PhiltronePopup, AfterYesNoReleaseChangesAnything) {
  CInstance* popup = Make(17, 19);
  ASSERT_NE(popup, nullptr);
  ClickYes();
  ASSERT_EQ(game.Var(popup, "reply").val, 1);
  // If no were still taken the pop-up would vanish, and a second yes could add another game-over.
  ClickNo();
  ClickYes();
  EXPECT_EQ(Popup(), popup);
  EXPECT_EQ(game.Var(popup, "reply").val, 1);
  EXPECT_EQ(game.Instances(kPopupGameover).size(), 1u);
  EXPECT_NE(game.Var(manager, "antidode_ready").val, -4);
}

// ---- the two dimmed drawings ---------------------------------------------------------

constexpr uint32_t kFlatRed = 200, kFlatGreen = 120, kFlatBlue = 64;

// Fills the whole design area with one colour, packed with red in the low byte. It draws only
// while a brew element exists, so the pixel tests create one first.
RValue& FlatRoom(CInstance* self, CInstance*, RValue& result, int, RValue**) {
  static kvc::Builtin colour("draw_set_colour"), rectangle("draw_rectangle");
  kvc::Call(colour, self, self, double(kFlatRed | kFlatGreen << 8 | kFlatBlue << 16));
  kvc::Call(rectangle, self, self, 0.0, 0.0, 480.0, 270.0, 0.0);
  return result;
}

// A white square in the GUI stage, left of the pop-up for a greater depth than the
// pop-up's, right of it for a smaller one.
RValue& GuiSquare(CInstance* self, CInstance*, RValue& result, int, RValue**) {
  static kvc::Builtin colour("draw_set_colour"), rectangle("draw_rectangle");
  static kvc::Var depth("depth");
  // Depth -100 gives the left square and -175 the right one, on either side of the pop-up's -150.
  const double left = kvc::Get(self, depth).val > -150 ? 20 : 400;
  kvc::Call(colour, self, self, double(0xFFFFFF));
  kvc::Call(rectangle, self, self, left, 200.0, left + 40, 240.0, 0.0);
  return result;
}

class PhiltronePopupPixels : public PopupTest {
 protected:
  void BeforeStart() override {
    ASSERT_TRUE(game.ReplaceCode("kvl_Object_o_Brew_Element_Draw_0", FlatRoom));
    ASSERT_TRUE(game.ReplaceCode("kvl_Object_o_Speech_Draw_64", GuiSquare));
  }
  // Call it after a frame of the flat room and before a pop-up dims it, as both tests do.
  bool Calibrate() { return frame_.Calibrate(); }
  uint32_t Raw(double x, double y) {
    // The frame is read anew for each sample, so the value belongs to the last frame run.
    frame_.Read();
    return frame_.At(x, y);
  }
  void Pixel(double x, double y, int rgb[3]) {
    const uint32_t p = Raw(x, y);
    rgb[0] = int(p & 0xFF);
    rgb[1] = int(p >> 8 & 0xFF);
    rgb[2] = int(p >> 16 & 0xFF);
  }
  void ExpectPixel(double x, double y, double r, double g, double b) {
    int rgb[3];
    Pixel(x, y, rgb);
    // The tolerance allows one level of rounding: 255 / 8 is 31.875 and may be shown as 31 or 32.
    EXPECT_NEAR(rgb[0], r, 1.01) << x << ", " << y;
    EXPECT_NEAR(rgb[1], g, 1.01) << x << ", " << y;
    EXPECT_NEAR(rgb[2], b, 1.01) << x << ", " << y;
  }
  kvtest::DesignFrame frame_{game, kFlatRed | kFlatGreen << 8 | kFlatBlue << 16};
};

TEST_F(PhiltronePopupPixels, TheRoomKeepsAnEighthAndGuiDrawingFollowsDepth) {
  ASSERT_NE(game.Create(kPopupBrewElement, 0, 0), nullptr);
  for (double depth : {-100.0, -175.0}) {
    // Boxes off the room, so that only their GUI squares show.
    ASSERT_NE(kvc::Call(g_create, game.Global(), game.Global(), -1000.0, -1000.0, depth,
                        double(kPopupSpeech))
                  .val,
              -1);
  }
  game.Frame(1);
  ASSERT_TRUE(Calibrate());
  ExpectPixel(100, 100, kFlatRed, kFlatGreen, kFlatBlue);
  ExpectPixel(30, 210, 255, 255, 255);
  ASSERT_NE(Make(16, 16), nullptr);
  // The pointer rests above the buttons, so neither is hovered.
  game.PointerTo(kX, kY - 30);
  game.Frame(1);
  // The right-hand square, under one backdrop, keeps a half, so the other backdrop leaves a
  // quarter, and together they leave an eighth: red 200 becomes 25.
  ExpectPixel(100, 100, kFlatRed / 8.0, kFlatGreen / 8.0, kFlatBlue / 8.0);
  ExpectPixel(470, 10, kFlatRed / 8.0, kFlatGreen / 8.0, kFlatBlue / 8.0);
  ExpectPixel(30, 210, 255 / 8.0, 255 / 8.0, 255 / 8.0);   // drawn before: under both
  ExpectPixel(410, 210, 255 / 2.0, 255 / 2.0, 255 / 2.0);  // drawn after: under one

  static kvc::Builtin getColour("draw_get_colour"), getAlpha("draw_get_alpha");
  // The squares set the colour to white, so black at full alpha must have been set after them.
  EXPECT_EQ(kvc::Call(getColour, game.Global(), game.Global()).val, 0);
  EXPECT_EQ(kvc::Call(getAlpha, game.Global(), game.Global()).val, 1);
}

// The pop-up's sprite, sampled on its two buttons in the window's pixels.
struct ButtonPixels {
  uint32_t yes, no;
};

TEST_F(PhiltronePopupPixels, TheFrameShownFollowsReplyThenYesThenNo) {
  ASSERT_NE(game.Create(kPopupBrewElement, 0, 0), nullptr);
  game.Frame(1);
  ASSERT_TRUE(Calibrate());
  CInstance* popup = Make(16, 16);
  ASSERT_NE(popup, nullptr);
  // The frame after the move lets the hover change reach the drawing before the pixels are read.
  auto sample = [&](double px, double py) {
    game.PointerTo(px, py);
    game.Frame(1);
    // Corners of the buttons, away from their words.
    return ButtonPixels{Raw(kX - 44, kY + 27), Raw(kX + 20, kY + 27)};
  };
  const ButtonPixels asking = sample(kX, kY - 30);
  const ButtonPixels yes = sample(kX - 32, kY + 32);
  const ButtonPixels no = sample(kX + 32, kY + 32);
  // Hovering changes the hovered button only; the other keeps its asking look.
  EXPECT_NE(yes.yes, asking.yes);
  EXPECT_EQ(yes.no, asking.no);
  EXPECT_EQ(no.yes, asking.yes);
  EXPECT_NE(no.no, asking.no);
  ClickYes();
  const ButtonPixels answered = sample(kX - 32, kY + 32);  // yes still hovered
  EXPECT_EQ(answered.yes, answered.no);                    // both greyed
  EXPECT_NE(answered.yes, asking.yes);
  EXPECT_NE(answered.yes, yes.yes);
  // Yes still counts as hovered while both buttons are grey, which shows that the reply outranks
  // the hover in choosing the frame.
  EXPECT_EQ(game.Var(popup, "hover_yes").val, 1);
}

}  // namespace
