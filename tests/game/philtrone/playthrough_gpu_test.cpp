// PHILTRONE played through by the scripted player: the win, from the splash to the right
// antidote's verdict and back to a second game, and the timeout, the sixty seconds run out
// with nothing brewed.
#include <gtest/gtest.h>

#include "playthrough.h"

namespace {

using namespace philtrone_play;
using philtrone::kBrewManager;
using philtrone::kGameManager;
using philtrone::kGameover;

constexpr int kPlaythroughVkEscape = 27, kPlaythroughVkSpace = 32;

bool PlainTextShown(kvtest::GameHarness& game, const std::string& text) {
  for (const auto& t : game.PlainTexts())
    if (t.text == text) return true;
  return false;
}

TEST(PhiltronePlay, Win) {
  kvtest::GameHarness game;
  ASSERT_TRUE(game.Start(kvtest::GameOptions{}));
  Player player(game);
  PlayToVerdict(game, player, WinChecks{});
  if (HasFatalFailure()) return;

  // The screen stays frozen on the verdict: the clock stands, stations take no press.
  EXPECT_EQ(ManagerNumber(game, "timer_pause"), 1);
  const double counter = ManagerNumber(game, "timer_counter");
  game.Frame(300);
  EXPECT_EQ(ManagerNumber(game, "timer_counter"), counter);
  EXPECT_TRUE(RichTextShown(game, "[fa_center]That was the correct antidote! You're safe!"));
  EXPECT_TRUE(game.Instances(kGameover).empty());
  const double picker = ManagerNumber(game, "picker_ingredient");
  const double px = ManagerNumber(game, "picker_x"), py = ManagerNumber(game, "picker_y");
  for (double x : {px - 16, px + 16, px + 48}) {
    game.PointerTo(x, py + 16);
    game.Click();
    game.Frame(2);
  }
  EXPECT_EQ(ManagerNumber(game, "picker_ingredient"), picker);
  EXPECT_EQ(ManagerNumber(game, "object_held"), 20);

  // Escape goes back to the title, and space starts a second game with the one manager.
  game.Tap(kPlaythroughVkEscape);
  game.Frame(3);
  EXPECT_EQ(game.Room(), 3);
  game.Tap(kPlaythroughVkSpace);
  game.Frame(3);
  EXPECT_EQ(game.Room(), 1);
  EXPECT_EQ(game.Instances(kGameManager).size(), 1u);
  EXPECT_EQ(game.Instances(kBrewManager).size(), 1u);
  EXPECT_EQ(ManagerNumber(game, "timer_started"), 0);
}

TEST(PhiltronePlay, Timeout) {
  kvtest::GameHarness game;
  ASSERT_TRUE(game.Start(kvtest::GameOptions{}));
  Player player(game);
  player.WatchSplash();
  ASSERT_EQ(game.Room(), 3);
  player.StartFromTitle();
  ASSERT_EQ(game.Room(), 1);
  player.CloseSpeech();
  player.TurnTo(7);
  player.CloseSpeech();
  player.PutBookAside();
  player.StartTimer();
  ASSERT_EQ(ManagerNumber(game, "timer_started"), 1);
  player.CloseSpeech();

  // The clock runs down; at "09" the frame is compared; "00" stands through the 61st second.
  // The seconds in between are run with the draw events off, which leaves the step events
  // and the clock as they are and spares the software renderer most of the long wait.
  static kvc::Builtin drawEvents("draw_enable_drawevent");
  auto drawing = [&](bool on) {
    kvc::Call(drawEvents, game.Global(), game.Global(), on ? 1.0 : 0.0);
  };
  bool sawNine = false;
  int zeroFrames = 0;
  Frame before;
  for (int f = 0; f < 62 * 60 && game.Instances(kGameover).empty(); ++f) {
    const double accumulated = ManagerNumber(game, "timer_accumulated");
    const double left = ManagerNumber(game, "timer_counter");
    drawing(left == 10 || left <= 1);
    game.Frame(1);
    const double counter = ManagerNumber(game, "timer_counter");
    if (counter == 9 && !sawNine) {
      sawNine = true;
      EXPECT_TRUE(PlainTextShown(game, "09"));
      EXPECT_TRUE(game.MatchesGolden(Golden("timer_09")));
    }
    if (!game.Instances(kGameover).empty()) {
      // The game-over comes in the frame that completes the 61st second.
      EXPECT_LT(ManagerNumber(game, "timer_accumulated"), accumulated);
      break;
    }
    if (counter == 0) {
      ++zeroFrames;
      EXPECT_TRUE(PlainTextShown(game, "00"));
      before = Read(game);
    }
  }
  EXPECT_TRUE(sawNine);
  ASSERT_EQ(game.Instances(kGameover).size(), 1u);
  EXPECT_GE(zeroFrames, 59);
  EXPECT_LE(zeroFrames, 61);

  // The design area darkens by k / 180 over the room's drawing; then the title room.
  CInstance* gameover = game.Instances(kGameover)[0];
  auto steps = [&] {
    const RValue v = game.Var(gameover, "timer_gameover");
    return 180 - int(std::lround(RValue_ToReal(&v)));
  };
  const int first = steps();
  int frames = 0;
  for (int k : {1, 90, 179}) {
    while (steps() < k && game.Room() == 1) frames += game.Frame(1);
    ASSERT_EQ(steps(), k);
    const Frame shown = Read(game);
    for (const Area& a : QuietAreas())
      EXPECT_LE(DarkenError(before, shown, 1 - k / 180.0, a), 2) << "k = " << k;
  }
  // The 180th step asks for the title room (the instance ends with the brewing room).
  while (game.Room() == 1 && frames < 400) frames += game.Frame(1);
  EXPECT_EQ(game.Room(), 3);
  EXPECT_EQ(first + frames, 180);
}

}  // namespace
