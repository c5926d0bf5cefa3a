// The game-over fade: the design area darkened by k / 180 after k steps, the title room at
// the 180th, the GUI left uncovered, and a cancelled fade gone at once.
#include <gtest/gtest.h>

#include <vector>

#include "game/philtrone/philtrone_vars.h"
#include "game/program_code.h"
#include "support/builtin_call.h"
#include "support/game_harness.h"
#include "support/philtrone_screen.h"

namespace {

using namespace philtrone;
using kvtest::GameHarness;
using kvtest::Image;

// The timer_gameover of each draw of the fade, in order.
std::vector<double> g_drawnAt;

RValue& RecordedDraw(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args) {
  g_drawnAt.push_back(kvtest::Num(GameHarness::Current()->Var(self, "timer_gameover")));
  return kvl_Object_o_Gameover_Draw_0(self, other, result, argc, args);
}

class PhiltroneGameover : public ::testing::Test {
 protected:
  void SetUp() override {
    // The splash room without its splash: a flat colour that nothing else draws over.
    ASSERT_TRUE(game.ReplaceCode("kvl_Object_o_Gameover_Draw_0", RecordedDraw));
    g_drawnAt.clear();
    ASSERT_TRUE(kvtest::StartGame(game));
    game.Frame(1);
    ASSERT_EQ(game.Room(), 0);
    kvtest::DestroyAll(game, kSplashscreen);
    game.Frame(2);
    background = kvtest::Capture(game);
  }
  CInstance* MakeGameover() {
    const RValue id =
        kvtest::CallBuiltin("instance_create_depth", {0.0, 0.0, -199.0, double(kGameover)});
    return GameHarness::Instance(id);
  }
  GameHarness game;
  Image background;
};

TEST_F(PhiltroneGameover, TheDesignAreaDarkensByOneStepInEveryHundredAndEighty) {
  CInstance* fade = MakeGameover();
  ASSERT_NE(fade, nullptr);
  EXPECT_EQ(kvtest::VarNumber(game, fade, "timer_gameover_max"), 180);
  EXPECT_EQ(kvtest::VarNumber(game, fade, "timer_gameover"), 180);
  int k = 0;
  for (int to : {1, 45, 90, 179}) {
    game.Frame(to - k);
    k = to;
    SCOPED_TRACE(k);
    EXPECT_EQ(kvtest::VarNumber(game, fade, "timer_gameover"), 180 - k);
    const Image shown = kvtest::Capture(game);
    EXPECT_EQ(kvtest::DrawnPixels(shown), int(shown.pixels.size()));  // the whole window
    EXPECT_LE(kvtest::BlendError(background, shown, k / 180.0, nullptr, 0), 1);
  }
  EXPECT_EQ(game.Room(), 0);
  // The last frame drawn shows 179 / 180: drawn with one step left.
  ASSERT_EQ(g_drawnAt.size(), 179u);
  EXPECT_EQ(g_drawnAt.front(), 179);
  EXPECT_EQ(g_drawnAt.back(), 1);
  game.Frame(1);  // the 180th step asks for the title room; that frame is not drawn
  EXPECT_EQ(game.Room(), 3);
  EXPECT_EQ(g_drawnAt.size(), 179u);
  EXPECT_TRUE(game.Instances(kGameover).empty());  // it ended with its room
}

// Near the end of the fade the design area is all but black; only the GUI layer, drawn
// after it, can still show the log line's bright green.
TEST_F(PhiltroneGameover, GuiDrawingStaysUncovered) {
  MakeGameover();
  game.Frame(150);
  game.SetGlobal("debug", 1.0);
  game.CallScript(kvl_Script_log, RValue("over the fade"));
  game.Frame(29);
  const Image dark = kvtest::Capture(game);
  int green = 0, bright = 0;
  for (uint32_t p : dark.pixels) {
    if (kvtest::Channel(p, 8) > 150) ++green;
    if (kvtest::Channel(p, 0) > 10 || kvtest::Channel(p, 16) > 10) ++bright;
  }
  EXPECT_GT(green, 20);
  EXPECT_EQ(bright, 0);  // lime has no red or blue; everything else is darkened
}

TEST_F(PhiltroneGameover, DestroyedMidFadeTheFadeGoesAtOnceAndTheRoomStays) {
  CInstance* fade = MakeGameover();
  game.Frame(90);
  EXPECT_GT(kvtest::BlendError(background, kvtest::Capture(game), 0, nullptr, 0), 30);
  kvtest::CallBuiltin("instance_destroy", {game.Var(fade, "id")});
  game.Frame(1);
  EXPECT_LE(kvtest::BlendError(background, kvtest::Capture(game), 0, nullptr, 0), 1);
  game.Frame(120);
  EXPECT_EQ(game.Room(), 0);
}

}  // namespace
