// The brewing manager's draw-GUI event on the brewing room: the stir swirl's frames while
// the cursor is on the cauldron, its freeze off it, and the two pages at their corners.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/value_convert.h"
#include "game/philtrone/philtrone_vars.h"
#include "support/game_harness.h"
#include "support/philtrone_screen.h"
#include "vm/variable_registry.h"

namespace {

class PhiltroneBrewGui : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kvtest::StartInBrewRoom(game));
    const auto managers = game.Instances(philtrone::kBrewManager);
    ASSERT_EQ(managers.size(), 1u);
    manager = managers[0];
    static kvc::Builtin destroy("instance_destroy");
    for (CInstance* box : game.Instances(philtrone::kSpeech))
      kvc::Call(destroy, game.Global(), game.Global(), game.Var(box, "id"));
    Set("tutorial_0", 1.0);
    Set("book_y", 1000.0);
  }
  void Set(const char* name, const RValue& v) { game.SetVar(manager, name, v); }
  double N(const char* name) const {
    const RValue v = game.Var(manager, name);
    return RValue_ToReal(&v);
  }
  kvtest::GameHarness game;
  CInstance* manager = nullptr;
};

TEST_F(PhiltroneBrewGui, AStirPlaysTheSwirlsFramesWhileTheCursorIsOnTheCauldron) {
  game.PointerTo(208, 128);  // the block of the cauldron's top-left cells
  game.Frame(1);
  ASSERT_EQ(N("cauldron_cursor_xx"), 0);
  game.Press();
  std::vector<double> frames;
  for (int f = 0; f < 10; ++f) {
    if (f == 1) game.Release();
    game.Frame(1);
    frames.push_back(std::floor(N("cauldron_stir_anim")));
  }
  EXPECT_EQ(frames, (std::vector<double>{1, 2, 2, 3, 3, 4, 4, 5, 5, 0}));
}

TEST_F(PhiltroneBrewGui, TheSwirlFreezesOffTheCauldron) {
  game.PointerTo(208, 128);
  game.Frame(1);
  game.Click();
  game.Frame(2);
  EXPECT_EQ(N("cauldron_stir_anim"), 2);
  game.PointerTo(460, 20);
  game.Frame(5);
  EXPECT_EQ(N("cauldron_stir_anim"), 2);
  game.PointerTo(208, 128);
  game.Frame(1);
  EXPECT_EQ(N("cauldron_stir_anim"), 2.5);
}

TEST_F(PhiltroneBrewGui, DrawsTheTwoPagesInsideTheBook) {
  Set("book_x", 40.0);
  Set("book_y", 20.0);
  Set("book_page", 3.0);
  game.PointerTo(460, 265);
  game.Frame(1);
  std::vector<std::pair<double, double>> corners;
  for (const auto& t : game.RichTexts()) corners.emplace_back(t.x, t.y);
  EXPECT_EQ(corners, (std::vector<std::pair<double, double>>{{72, 52}, {272, 52}}));
}

}  // namespace
