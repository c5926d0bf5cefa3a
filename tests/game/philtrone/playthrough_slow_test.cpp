// PHILTRONE won by the scripted player for each of the four poisons, and on a wide display.
#include <gtest/gtest.h>

#include "playthrough.h"

namespace {

using namespace philtrone_play;

// Seeds under which the timer's draw gives each poison. A changed generator or a changed
// order of draws before the timer names the seed to replace.
const struct {
  uint32_t seed;
  int poison;
} kSeeds[] = {
    {9, 16},
    {2, 17},
    {1, 18},
    {7, 19},
};

TEST(PhiltronePlaySlow, WinsAgainstEachPoison) {
  for (const auto& s : kSeeds) {
    SCOPED_TRACE(testing::Message() << "seed " << s.seed);
    kvtest::GameHarness game;
    kvtest::GameOptions options;
    options.seed = s.seed;
    ASSERT_TRUE(game.Start(options));
    Player player(game);
    PlayToVerdict(game, player, WinChecks{false});
    EXPECT_EQ(ManagerNumber(game, "poison_taken"), s.poison)
        << "the seed no longer gives this poison";
    EXPECT_EQ(ManagerNumber(game, "timer_pause"), 1);
  }
}

TEST(PhiltronePlaySlow, WinsOnAWideDisplay) {
  kvtest::GameHarness game;
  kvtest::GameOptions options;
  options.displayWidth = 3440;
  options.displayHeight = 1440;
  ASSERT_TRUE(game.Start(options));
  Player player(game);
  PlayToVerdict(game, player, WinChecks{false});
  if (HasFatalFailure()) return;
  EXPECT_EQ(ManagerNumber(game, "timer_pause"), 1);
  // The view shows the 480-wide design inside a wider resolution.
  static kvc::Builtin viewWidth("camera_get_view_width"), viewCamera("view_get_camera");
  const RValue camera = kvc::Call(viewCamera, game.Global(), game.Global(), 0.0);
  const RValue width = kvc::Call(viewWidth, game.Global(), game.Global(), camera);
  EXPECT_EQ(RValue_ToReal(&width), 646);
}

}  // namespace
