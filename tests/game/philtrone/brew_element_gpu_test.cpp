// The cauldron block's drawing, read back from the presented frame: which sprite and frame
// each ingredient shows, sampled where the game data's art has a flat colour.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/value_convert.h"
#include "game/philtrone/philtrone_vars.h"
#include "support/builtin_call.h"
#include "support/game_harness.h"
#include "support/philtrone_screen.h"

namespace {

using namespace philtrone;

struct BrewElementRgb {
  int r, g, b;
};
constexpr BrewElementRgb kPlum = {74, 36, 70};  // the splash room's colour
constexpr BrewElementRgb kInk = {34, 24, 36}, kGrey = {150, 150, 150}, kSludge = {96, 104, 48};
constexpr BrewElementRgb kPurple = {152, 82, 184};  // the purple essence, and the berries
constexpr BrewElementRgb kPurpleLit = {210, 182,
                                       221};  // the drop's highlight: 0.6 of the way to white
constexpr BrewElementRgb kAntidotePink = {236, 120, 170};  // the antidote sprite's liquid

uint32_t Packed(BrewElementRgb c) {
  return uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16;
}

class PhiltroneCauldronItem : public ::testing::Test {
 protected:
  void SetUp() override {
    // The splash room without its splash: the room's flat colour under the blocks.
    ASSERT_TRUE(kvtest::StartGame(game));
    game.Frame(1);
    kvtest::DestroyAll(game, kSplashscreen);
    game.Frame(1);
    ASSERT_TRUE(frame.Calibrate());
  }
  ::testing::AssertionResult Shows(double x, double y, BrewElementRgb c) const {
    return frame.Shows(x, y, c.r, c.g, c.b);
  }
  kvtest::GameHarness game;
  kvtest::DesignFrame frame{game, Packed(kPlum)};
};

TEST_F(PhiltroneCauldronItem, EachIngredientDrawsItsSpriteAndFrame) {
  struct Probe {
    double x, y;  // in the block's 32 x 32 cell
    BrewElementRgb colour;
  };
  struct Case {
    const char* what;
    RValue ingredient;  // undefined: never set
    std::vector<Probe> probes;
  };
  const std::vector<Case> cases = {
      // Sprite 24: the sludge with an inked X; the failed mixture of the item icons has no X.
      {"15, the failed mixture", Value_Int64(15), {{16, 24, kSludge}, {11, 9, kInk}}},
      // Sprite 20's pink liquid; the item icon of 17 holds another colour.
      {"17, an antidote", Value_Int64(17), {{16, 23, kAntidotePink}}},
      // Sprite 6 frame 3: the purple drop, its highlight, its tip.
      {"10, purple", Value_Int64(10), {{16, 22, kPurple}, {12, 18, kPurpleLit}, {20, 12, kPurple}}},
      {"10.9, cut to 10", RValue(10.9), {{16, 22, kPurple}, {12, 18, kPurpleLit}}},
      // Sprite 11 frame 3: the berries, with nothing where the drop has its tip.
      {"3, berries", Value_Int64(3), {{12, 18, kPurple}, {20, 12, kPlum}}},
      {"3.7, cut to 3", RValue(3.7), {{12, 18, kPurple}, {20, 12, kPlum}}},
      // Sprite 5: grey with an inked question mark.
      {"never set", RValue(), {{5, 25, kGrey}, {12, 8, kInk}}},
      {"13", Value_Int64(13), {{5, 25, kGrey}, {12, 8, kInk}}},
  };
  std::vector<CInstance*> blocks;
  for (size_t i = 0; i < cases.size(); ++i) {
    const double x = 8 + 48.0 * double(i % 8), y = 64 + 48.0 * double(i / 8);
    CInstance* block = game.Create(kBrewElement, x, y);
    ASSERT_NE(block, nullptr);
    if (cases[i].ingredient.Kind() != KIND_UNDEFINED)
      game.SetVar(block, "ingredient", cases[i].ingredient);
    blocks.push_back(block);
  }
  game.Frame(1);
  frame.Read();
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    const double x = kvtest::VarNumber(game, blocks[i], "display_x"),
                 y = kvtest::VarNumber(game, blocks[i], "display_y");
    for (const Probe& p : cases[i].probes) EXPECT_TRUE(Shows(x + p.x, y + p.y, p.colour));
  }
}

TEST_F(PhiltroneCauldronItem, AGlidingBlockIsDrawnAtItsDrawnPosition) {
  CInstance* block = game.Create(kBrewElement, 100, 64);
  game.SetVar(block, "ingredient", Value_Int64(15));
  game.SetVar(block, "y", 192.0);
  for (int step = 1; step <= 24; ++step) {
    game.Frame(1);
    frame.Read();
    const double drawn = kvtest::VarNumber(game, block, "display_y");
    SCOPED_TRACE(step);
    ASSERT_TRUE(Shows(100 + 16, std::floor(drawn) + 24, kSludge));
    if (drawn >= 64 + 32) {
      EXPECT_TRUE(Shows(100 + 16, 64 + 24, kPlum));  // nothing left behind
    }
  }
  EXPECT_EQ(kvtest::VarNumber(game, block, "display_y"), 192);
}

}  // namespace
