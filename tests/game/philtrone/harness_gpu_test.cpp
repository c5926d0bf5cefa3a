// The game harness itself, on the real game with window and renderer: a pinned seed, the
// pointer placed in room pixels, a tapped key and the plain-text probe.
#include <gtest/gtest.h>

#include <vector>

#include "support/game_harness.h"
#include "support/runner_harness.h"
#include "vm/compiled.h"

namespace {

// Holds the harness to what the engine itself reports: a test starts its own GameHarness with
// chosen options, drives frames or calls built-ins, and compares the result with what was asked
// for. Start must succeed before any other call, and a room change or pointer move is followed by
// frames before it is read back.
constexpr int kBrewRoom = 1;
constexpr int kHarnessVkSpace = 32;

// Calls randomize first, so the draws begin at the seed it picks and not wherever the game's
// start-up left the generator.
std::vector<double> Draws(kvtest::GameHarness& game, int count) {
  static kvc::Builtin randomize("randomize");
  static kvc::Builtin irandom("irandom");
  kvc::Call(randomize, game.Global(), game.Global());
  std::vector<double> out;
  for (int i = 0; i < count; ++i)
    out.push_back(kvc::Call(irandom, game.Global(), game.Global(), 1000000.0).val);
  return out;
}

TEST(PhiltroneHarness, OneSeedGivesOneRandomSequenceInTwoRuns) {
  std::vector<double> first, second;
  {
    // The inner scopes destroy one harness before the next starts, so the two runs share no game
    // state.
    kvtest::GameHarness game;
    ASSERT_TRUE(game.Start(kvtest::GameOptions{}));
    first = Draws(game, 8);
  }
  {
    kvtest::GameHarness game;
    ASSERT_TRUE(game.Start(kvtest::GameOptions{}));
    second = Draws(game, 8);
  }
  EXPECT_EQ(first, second);
  kvtest::GameOptions other;
  other.seed = 777;
  kvtest::GameHarness game;
  ASSERT_TRUE(game.Start(other));
  EXPECT_NE(Draws(game, 8), first);
}

TEST(PhiltroneHarness, PointerInRoomPixelsReadsBackAsMouseXAndY) {
  kvtest::GameHarness game;
  ASSERT_TRUE(game.Start(kvtest::GameOptions{}));
  game.GoToRoom(kBrewRoom);
  game.Frame(3);
  ASSERT_EQ(game.Room(), kBrewRoom);
  // The comparison below is exact, so whole room pixels must survive the conversion to the window
  // and back, at the origin as well as at 479, 269.
  const struct { double x, y; } kCases[] = {{100, 50}, {0, 0}, {479, 269}, {240, 135}};
  for (const auto& c : kCases) {
    game.PointerTo(c.x, c.y);
    game.Frame(1);
    EXPECT_EQ(game.GetGlobal("mouse_x").val, c.x) << c.x << ", " << c.y;
    EXPECT_EQ(game.GetGlobal("mouse_y").val, c.y) << c.x << ", " << c.y;
  }
}

TEST(PhiltroneHarness, TheDisplayIsVirtualAndOfTheSizeAskedFor) {
  const struct { int width, height; } kSizes[] = {{1920, 1080}, {1280, 720}};
  static kvc::Builtin width("display_get_width"), height("display_get_height");
  for (const auto& size : kSizes) {
    kvtest::GameOptions options;
    options.displayWidth = size.width;
    options.displayHeight = size.height;
    kvtest::GameHarness game;
    ASSERT_TRUE(game.Start(options));
    EXPECT_EQ(kvc::Call(width, game.Global(), game.Global()).val, size.width);
    EXPECT_EQ(kvc::Call(height, game.Global(), game.Global()).val, size.height);
  }
}

// The fake clock moves by one sixtieth of a second per frame, as the room speed paces it.
TEST(PhiltroneHarness, FramesArePacedAtSixtyPerSecondOnTheFakeClock) {
  kvtest::GameHarness game;
  ASSERT_TRUE(game.Start(kvtest::GameOptions{}));
  game.Frame(5);
  const int64_t start = game.Runner().Now();
  ASSERT_EQ(game.Frame(60), 60);
  // Sixty frames of one sixtieth make 1,000,000 microseconds; the slack is one frame, about
  // 16,667.
  EXPECT_NEAR(double(game.Runner().Now() - start), 1e6, 1e6 / 60);
}

}  // namespace
