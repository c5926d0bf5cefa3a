// The cauldron block glides toward its cell, run frame by frame in the game.
#include <gtest/gtest.h>

#include "core/value_convert.h"
#include "game/philtrone/philtrone_vars.h"
#include "game/program_code.h"
#include "support/game_harness.h"
#include "support/runner_harness.h"
#include "vm/instance.h"

namespace {

using namespace philtrone;

class PhiltroneCauldronItem : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(game.Start()); }
  // The step in which the block's drawn y first equals its target, after moving the target
  // by `fall` pixels; 0 when it has not landed within 60 steps.
  int LandingStep(CInstance* block, double fall) {
    const double target = kvc::Get(block, var::y).val + fall;
    kvc::Set(block, var::y, target);
    for (int step = 1; step <= 60; ++step) {
      game.Runner().Tick(1);
      if (kvc::Get(block, var::display_y).val == target) return step;
    }
    return 0;
  }
  kvtest::GameHarness game;
};

TEST_F(PhiltroneCauldronItem, ABlockStartsAsNothingWhereItWasMade) {
  CInstance* block = game.Create(kBrewElement, 176, 64);
  static kvc::Var ingredient("ingredient");
  const RValue id = kvc::Get(block, ingredient);
  EXPECT_EQ(id.Kind(), KIND_INT64);
  EXPECT_EQ(RValue_ToInt64(&id), 20);
  game.Runner().Tick(5);
  EXPECT_EQ(kvc::Get(block, var::display_x).val, 176);
  EXPECT_EQ(kvc::Get(block, var::display_y).val, 64);
}

// Built-in variables read through an instance id, as a script's `id.x` does, and a user
// variable the same way.
TEST_F(PhiltroneCauldronItem, BuiltInVariablesReadThroughTheInstanceId) {
  CInstance* block = game.Create(kBrewElement, 176, 64);
  const RValue id(double(block->id));
  struct Case {
    const kvc::Var& var;
    double want;
  };
  static kvc::Var ingredient("ingredient");
  for (const Case& c : {Case{var::x, 176}, Case{var::y, 64}, Case{ingredient, 20}}) {
    const RValue read = kvc::Get(id, c.var);
    EXPECT_EQ(RValue_ToReal(&read), c.want) << c.var.id;
  }
}

TEST_F(PhiltroneCauldronItem, OneCellTakesNineteenStepsAndFourCellsTwentyFour) {
  CInstance* one = game.Create(kBrewElement, 176, 64);
  EXPECT_EQ(LandingStep(one, 32), 19);
  CInstance* four = game.Create(kBrewElement, 208, 64);
  EXPECT_EQ(LandingStep(four, 128), 24);
  EXPECT_EQ(kvc::Get(four, var::display_x).val, 208);
}

TEST_F(PhiltroneCauldronItem, ANewTargetTurnsTheGlideFromWhereTheBlockIsDrawn) {
  CInstance* block = game.Create(kBrewElement, 176, 64);
  kvc::Set(block, var::y, 96.0);
  game.Runner().Tick(2);
  const double drawn = kvc::Get(block, var::display_y).val;
  EXPECT_EQ(drawn, 64 + 8 + 6);  // 32 x 1/4, then 24 x 1/4
  kvc::Set(block, var::y, 64.0);
  game.Runner().Tick(1);
  EXPECT_EQ(kvc::Get(block, var::display_y).val, drawn + (64 - drawn) * 0.25);
}

}  // namespace
