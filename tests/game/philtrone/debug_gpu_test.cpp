// The debug keys, the status overlay and the log lines, through the harness's keyboard,
// its plain-text probe and read-back frames.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "game/philtrone/philtrone_vars.h"
#include "game/program_code.h"
#include "support/builtin_call.h"
#include "support/game_harness.h"
#include "support/philtrone_screen.h"

namespace {

using namespace philtrone;
using kvtest::GameHarness;
using kvtest::GlobalNumber;

constexpr int kVkEscape = 27, kVkHome = 36, kVkEnd = 35, kVkAdd = 107, kVkSubtract = 109,
              kVkF12 = 123;
constexpr uint32_t kLime = 65280, kDarkGrey = 4210752, kRed = 255;

class PhiltroneDebug : public ::testing::Test {
 protected:
  void SetUp() override {
    // In the title room, where only space does anything else: in the splash room any
    // released key would move on.
    ASSERT_TRUE(kvtest::StartGame(game));
    game.GoToRoom(3);
    game.Frame(2);
    ASSERT_EQ(game.Room(), 3);
  }
  // The debug manager that start-up made came from its first room on a layer made at run
  // time; carried into later rooms it is on no layer and its overlay is not drawn (see
  // the disabled test below). A manager made in the running room draws.
  void DrawingDebugManager() {
    kvtest::DestroyAll(game, kDebugManager);
    ASSERT_NE(game.Create(kDebugManager, 0, 0), nullptr);
  }
  // The overlay and the log lines show while debug is on, which a release build undoes.
  void DebugOn() {
    game.SetGlobal("version_release", 0.0);
    game.SetGlobal("debug", 1.0);
  }
  // A key down in one frame and up in the next.
  void Hit(int vk) {
    game.Tap(vk);
    game.Frame(2);
  }
  // The texts drawn in the last frame that end with `suffix`.
  std::vector<GameHarness::PlainText> Ending(const std::string& suffix) {
    std::vector<GameHarness::PlainText> out;
    for (const auto& t : game.PlainTexts())
      if (t.text.size() >= suffix.size() &&
          t.text.compare(t.text.size() - suffix.size(), suffix.size(), suffix) == 0)
        out.push_back(t);
    return out;
  }
  GameHarness game;
};

TEST_F(PhiltroneDebug, HomeAndEndStepTheSpeedByATenthWithinItsBounds) {
  DrawingDebugManager();
  DebugOn();
  struct Press {
    bool fromOne;  // game_speed set to 1 first
    int key, times;
    double speed;
    const char* shown;
  };
  // Ordinary double arithmetic: the ninth Home leaves 1.9000000000000008, the tenth is
  // held at exactly 2; the ninth End leaves 0.10000000000000014, the tenth is held at 0.1.
  const Press presses[] = {
      {true, kVkHome, 9, 1.9000000000000008, "190% Speed"},
      {false, kVkHome, 1, 2, "200% Speed"},
      {false, kVkHome, 3, 2, "200% Speed"},
      {true, kVkEnd, 9, 0.10000000000000014, "10% Speed"},
      {false, kVkEnd, 1, 0.1, "10% Speed"},
      {false, kVkEnd, 2, 0.1, "10% Speed"},
  };
  for (const Press& p : presses) {
    SCOPED_TRACE(p.shown);
    if (p.fromOne) game.SetGlobal("game_speed", 1.0);
    for (int i = 0; i < p.times; ++i) Hit(p.key);
    EXPECT_EQ(GlobalNumber(game, "game_speed"), p.speed);
    ASSERT_EQ(Ending("% Speed").size(), 1u);
    EXPECT_EQ(Ending("% Speed")[0].text, p.shown);
  }
}

TEST_F(PhiltroneDebug, KeysThatGoDownTogetherAllActOnce) {
  game.SetGlobal("game_speed", 1.0);
  game.KeyDown(kVkHome);
  game.KeyDown(kVkF12);
  game.Frame(1);
  EXPECT_DOUBLE_EQ(GlobalNumber(game, "game_speed"), 1.1);
  EXPECT_EQ(GlobalNumber(game, "debug_more"), 1);
  game.Frame(3);  // held: no further action
  EXPECT_DOUBLE_EQ(GlobalNumber(game, "game_speed"), 1.1);
  EXPECT_EQ(GlobalNumber(game, "debug_more"), 1);
  game.KeyUp(kVkHome);
  game.KeyUp(kVkF12);
  game.Frame(1);
}

TEST_F(PhiltroneDebug, F12TogglesWhileTheOverlayIsHidden) {
  EXPECT_EQ(GlobalNumber(game, "debug"), 0);
  Hit(kVkF12);
  EXPECT_EQ(GlobalNumber(game, "debug_more"), 1);
  EXPECT_TRUE(Ending("MORE DEBUG").empty());  // hidden while debug is off
  DrawingDebugManager();
  DebugOn();
  game.Frame(1);
  EXPECT_EQ(Ending("MORE DEBUG").size(), 1u);
  Hit(kVkF12);
  EXPECT_EQ(GlobalNumber(game, "debug_more"), 0);
}

TEST_F(PhiltroneDebug, WindowZoomKeysReachTheDisplayManagerAndNothingWithoutIt) {
  game.Frame(2);
  EXPECT_EQ(GlobalNumber(game, "current_zoom"), 2);
  Hit(kVkAdd);
  EXPECT_EQ(GlobalNumber(game, "current_zoom"), 3);  // max_zoom 4 on 1920 x 1080
  Hit(kVkSubtract);
  Hit(kVkSubtract);
  EXPECT_EQ(GlobalNumber(game, "current_zoom"), 1);
  kvtest::DestroyAll(game, kDisplayManager);
  ASSERT_TRUE(game.Instances(kDisplayManager).empty());
  Hit(kVkAdd);
  Hit(kVkSubtract);
  EXPECT_EQ(GlobalNumber(game, "current_zoom"), 1);
}

TEST_F(PhiltroneDebug, EscapeGoesToTheTitleRoomFromAnyRoomTheTitleRoomIncluded) {
  game.GoToRoom(1);
  game.Frame(2);
  ASSERT_EQ(game.Room(), 1);
  Hit(kVkEscape);
  EXPECT_EQ(game.Room(), 3);
  CInstance* title = kvtest::First(game, kTitlescreen);
  ASSERT_NE(title, nullptr);
  game.SetVar(title, "marked", 1.0);
  const RValue id = game.Var(title, "id");
  EXPECT_EQ(kvtest::CallNumber("variable_instance_exists", {id, RValue("marked")}), 1);
  Hit(kVkEscape);
  EXPECT_EQ(game.Room(), 3);
  CInstance* again = kvtest::First(game, kTitlescreen);
  ASSERT_NE(again, nullptr);
  // The room started anew: its title screen is a fresh instance.
  EXPECT_EQ(
      kvtest::CallNumber("variable_instance_exists", {game.Var(again, "id"), RValue("marked")}), 0);
}

TEST_F(PhiltroneDebug, AReleaseBuildTurnsDebugOffInTheNextStep) {
  game.SetGlobal("debug", 1.0);
  game.Frame(1);
  EXPECT_EQ(GlobalNumber(game, "debug"), 0);
  game.SetGlobal("version_release", 0.0);
  game.SetGlobal("debug", 1.0);
  game.Frame(1);
  EXPECT_EQ(GlobalNumber(game, "debug"), 1);
}

TEST_F(PhiltroneDebug, TheOverlayDrawsItsLinesEightPixelsApartAtTheRightEdge) {
  DrawingDebugManager();
  DebugOn();
  game.SetGlobal("game_paused", 0.0);
  game.Frame(1);
  struct Line {
    const char* suffix;
    double y;
    uint32_t colour;
  };
  const Line lines[] = {
      {"  FPS", 8, kLime}, {" rFPS", 16, kLime}, {"PAUSED", 24, kDarkGrey}, {"% Speed", 32, kLime}};
  for (const Line& l : lines) {
    SCOPED_TRACE(l.suffix);
    const auto found = Ending(l.suffix);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].x, 472);
    EXPECT_EQ(found[0].y, l.y);
    EXPECT_EQ(found[0].colour, l.colour);
    EXPECT_EQ(found[0].halign, 2);
  }
  EXPECT_EQ(Ending("  FPS")[0].text.find('.'), std::string::npos);  // a whole number
  EXPECT_EQ(Ending("% Speed")[0].text, "100% Speed");
  EXPECT_TRUE(Ending("MORE DEBUG").empty());

  game.SetGlobal("game_paused", 1.0);
  game.SetGlobal("debug_more", 1.0);
  game.Frame(1);
  ASSERT_EQ(Ending("PAUSED").size(), 1u);
  EXPECT_EQ(Ending("PAUSED")[0].colour, kLime);
  const auto more = Ending("MORE DEBUG");
  ASSERT_EQ(more.size(), 1u);
  EXPECT_EQ(more[0].y, 40);
  EXPECT_EQ(more[0].colour, kRed);
  EXPECT_EQ(more[0].x, 472);
}

// The debug manager start-up made is persistent and sits on a layer made at run time for
// its depth: it arrives in every later room on such a layer, so its overlay still shows.
TEST_F(PhiltroneDebug, TheStartUpManagersOverlayShowsInLaterRooms) {
  DebugOn();
  game.Frame(1);
  EXPECT_EQ(Ending("% Speed").size(), 1u);
  game.GoToRoom(3);
  game.Frame(2);
  EXPECT_EQ(Ending("% Speed").size(), 1u);
}

TEST_F(PhiltroneDebug, ALineUnsetByItsCreatorShowsDebug) {
  CInstance* line = game.Create(kDebugLog, 8, 100);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(kvtest::Str(game.Var(line, "txt")), "debug");
  game.Frame(1);
  EXPECT_EQ(Ending("debug").size(), 1u);
}

TEST_F(PhiltroneDebug, ALogLineCountsDownFadesOverItsLastSixtyStepsAndGoes) {
  DebugOn();
  game.CallScript(kvl_Script_log, RValue("hello"));
  std::vector<CInstance*> lines = game.Instances(kDebugLog);
  ASSERT_EQ(lines.size(), 1u);
  CInstance* line = lines[0];
  EXPECT_EQ(kvtest::VarNumber(game, line, "x"), 8);
  for (int k = 1; k <= 120; ++k) {
    game.Frame(1);
    ASSERT_EQ(game.Instances(kDebugLog).size(), 1u) << "step " << k;
    EXPECT_EQ(kvtest::VarNumber(game, line, "timer"), 120 - k);
    const auto drawn = Ending("hello");
    ASSERT_EQ(drawn.size(), 1u) << "step " << k;
    const double alpha = k <= 60 ? 1.0 : (120.0 - k) / 60.0;
    EXPECT_NEAR(drawn[0].alpha, alpha, 1.0 / 255) << "step " << k;  // kept in 8 bits
    EXPECT_EQ(drawn[0].colour, kLime);
    EXPECT_EQ(drawn[0].halign, 0);
    EXPECT_EQ(drawn[0].x, 8);
    EXPECT_EQ(drawn[0].y, 258);
  }
  game.Frame(1);
  EXPECT_TRUE(game.Instances(kDebugLog).empty());
  EXPECT_TRUE(Ending("hello").empty());
}

TEST_F(PhiltroneDebug, TwoLinesInOneStepStackEightPixelsApart) {
  DebugOn();
  game.CallScript(kvl_Script_log, RValue("first"));
  game.CallScript(kvl_Script_log, RValue("second"));
  game.Frame(1);
  ASSERT_EQ(Ending("first").size(), 1u);
  ASSERT_EQ(Ending("second").size(), 1u);
  EXPECT_EQ(Ending("first")[0].y, 250);
  EXPECT_EQ(Ending("second")[0].y, 258);
}

// The fade on screen: against a flat room colour, every pixel of the line lies between
// the background and the line at full alpha by the fade's fraction.
TEST_F(PhiltroneDebug, AFadingLineBlendsItsPixelsByTheFadeFraction) {
  game.GoToRoom(0);
  game.Frame(2);
  kvtest::DestroyAll(game, kSplashscreen);
  game.Frame(1);
  const kvtest::Image background = kvtest::Capture(game);
  game.SetGlobal("debug", 1.0);  // for this call: the release build turns it off again
  game.CallScript(kvl_Script_log, RValue("fading"));
  game.Frame(1);  // k = 1, full alpha
  const kvtest::Image full = kvtest::Capture(game);
  // The pixels the text covers (nearly) whole.
  std::vector<size_t> covered;
  for (size_t i = 0; i < full.pixels.size(); ++i)
    if (kvtest::Channel(full.pixels[i], 8) >= 200 && kvtest::Channel(background.pixels[i], 8) < 100)
      covered.push_back(i);
  ASSERT_GT(covered.size(), 20u);
  const int steps[] = {59, 30, 15};  // to k = 60 (alpha 1), 90 (1/2) and 105 (1/4)
  const double alphas[] = {1, 0.5, 0.25};
  for (int n = 0; n < 3; ++n) {
    game.Frame(steps[n]);
    const kvtest::Image now = kvtest::Capture(game);
    SCOPED_TRACE(alphas[n]);
    int worst = 0;
    for (size_t i : covered)
      for (int shift = 0; shift < 24; shift += 8) {
        const double b = kvtest::Channel(background.pixels[i], shift);
        const double want = b + (kvtest::Channel(full.pixels[i], shift) - b) * alphas[n];
        worst = std::max(worst,
                         int(std::lround(std::fabs(kvtest::Channel(now.pixels[i], shift) - want))));
      }
    EXPECT_LE(worst, 2);
  }
}

}  // namespace
