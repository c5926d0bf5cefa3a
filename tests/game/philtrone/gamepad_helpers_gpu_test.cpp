// The gamepad helper scripts on the running game, with an SDL virtual game controller in
// slot 0 and its dead zone 0: sticks beyond the centre zone, fresh and held buttons, the
// right stick that is never scanned, an empty slot, and the released test's gate.
#include <gtest/gtest.h>

#include <cmath>

#include "game/program_code.h"
#include "support/game_harness.h"
#include "vm/compiled.h"

namespace {

constexpr double gp_face1 = 32769, gp_face2 = 32770, gp_padu = 32781, gp_start = 32778;
constexpr double gp_axislh = 32785, gp_axislv = 32786, gp_axisrh = 32787, gp_axisrv = 32788;

// The pad reports an axis in steps of 1/32768: 13107 steps read 0.39999 (within the math
// epsilon of 0.4, so not beyond it) and 13108 steps 0.40002 (beyond it).
constexpr double kStepBelow = 13107.0 / 32768, kStepAbove = 13108.0 / 32768;

class PhiltroneGamepadHelpers : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(game.Start(kvtest::GameOptions{}));
    ASSERT_TRUE(game.PadPlug());
    game.Frame(2);
    static kvc::Builtin deadzone("gamepad_set_axis_deadzone"), connected("gamepad_is_connected");
    kvc::Call(deadzone, game.Global(), game.Global(), 0.0, 0.0);
    ASSERT_TRUE(kvc::Truth(kvc::Call(connected, game.Global(), game.Global(), 0.0)));
  }
  double Any(double device = 0) {
    return game.CallScript(kvl_Script_gamepad_button_pressed_any, device).val;
  }
  double Pressed(double axis) {
    return game.CallScript(kvl_Script_gamepad_axis_pressed, 0.0, axis).val;
  }
  double Released(double axis) {
    return game.CallScript(kvl_Script_gamepad_axis_released, 0.0, axis).val;
  }
  // Puts the stick there and lets a frame read it.
  void Stick(double axis, double value) {
    game.PadAxis(int(axis), value);
    game.Frame(1);
  }
  kvtest::GameHarness game;
};

TEST_F(PhiltroneGamepadHelpers, TheLeftStickBeyondTheCentreZoneGivesItsDirection) {
  const struct {
    double value;
    double any, pressed;
  } kCases[] = {
      {0.4, 0, 0},          {kStepBelow, 0, 0}, {-kStepBelow, 0, 0}, {kStepAbove, 1, 1},
      {-kStepAbove, 1, -1}, {-0.7, 1, -1},      {0.7, 1, 1},         {0.2, 0, 0},
      {0.0, 0, 0},          {1.0, 1, 1},        {-1.0, 1, -1},
  };
  for (double axis : {gp_axislh, gp_axislv}) {
    const double other = axis == gp_axislh ? gp_axislv : gp_axislh;
    for (const auto& c : kCases) {
      Stick(axis, c.value);
      EXPECT_EQ(Any(), c.any) << "axis " << axis << " at " << c.value;
      EXPECT_EQ(Pressed(axis), c.pressed) << "axis " << axis << " at " << c.value;
      EXPECT_EQ(Pressed(other), 0) << "axis " << axis << " at " << c.value;
      // The remembered states are 0, below gamepad_axis_max - 1: never released.
      EXPECT_EQ(Released(axis), 0) << "axis " << axis << " at " << c.value;
    }
    Stick(axis, 0);
  }
}

TEST_F(PhiltroneGamepadHelpers, TheRightStickIsNeverScanned) {
  for (double axis : {gp_axisrh, gp_axisrv}) {
    Stick(axis, -0.9);
    EXPECT_EQ(Any(), 0);
    EXPECT_EQ(Pressed(axis), 0);
    EXPECT_EQ(Released(axis), 0);
    game.SetGlobal("gamepad_axis_h", 2.0);
    game.SetGlobal("gamepad_axis_v", 2.0);
    EXPECT_EQ(Released(axis), 0);
    game.SetGlobal("gamepad_axis_h", 0.0);
    game.SetGlobal("gamepad_axis_v", 0.0);
    Stick(axis, 0);
  }
}

// With a remembered state of gamepad_axis_max - 1 the released test opens: it gives the
// sign of the stick's lean inside the zone, 0 at rest, and 0 once the stick is out again;
// while the state is not 0 the stick no longer counts as fresh input.
TEST_F(PhiltroneGamepadHelpers, TheReleasedTestNeedsTheRememberedStateAndTheCentreZone) {
  const struct {
    double value;
    double released;
  } kCases[] = {{0.4, 1}, {-kStepBelow, -1}, {0.2, 1}, {0.0, 0}, {kStepAbove, 0}, {-0.7, 0}};
  for (const auto& [axis, state] :
       {std::pair{gp_axislh, "gamepad_axis_h"}, std::pair{gp_axislv, "gamepad_axis_v"}}) {
    game.SetGlobal(state, 2.0);
    for (const auto& c : kCases) {
      Stick(axis, c.value);
      EXPECT_EQ(Released(axis), c.released) << state << " at " << c.value;
      EXPECT_EQ(Pressed(axis), 0) << state << " at " << c.value;
    }
    Stick(axis, 0.9);
    EXPECT_EQ(Any(), 0) << state;
    game.SetGlobal(state, 1.0);  // below 2: closed again
    Stick(axis, 0.1);
    EXPECT_EQ(Released(axis), 0) << state;
    game.SetGlobal(state, 0.0);
    Stick(axis, 0);
  }
}

TEST_F(PhiltroneGamepadHelpers, OnlyFreshButtonsCount) {
  // Each listed button alone, then several at once; a button held on gives 0.
  for (int button = 32769; button <= 32784; ++button) {
    game.PadButton(button, true);
    game.Frame(1);
    EXPECT_EQ(Any(), 1) << "button " << button;
    game.Frame(1);
    EXPECT_EQ(Any(), 0) << "button " << button << " held";
    game.PadButton(button, false);
    game.Frame(1);
    EXPECT_EQ(Any(), 0) << "button " << button << " let go";
  }
  for (double b : {gp_face1, gp_face2, gp_padu, gp_start}) game.PadButton(int(b), true);
  game.Frame(1);
  EXPECT_EQ(Any(), 1);
  game.Frame(1);
  EXPECT_EQ(Any(), 0);
}

TEST_F(PhiltroneGamepadHelpers, ASlotWithoutAPadReadsNothing) {
  game.PadButton(int(gp_face1), true);
  Stick(gp_axislh, 0.9);
  EXPECT_EQ(Any(1), 0);
  EXPECT_EQ(game.CallScript(kvl_Script_gamepad_axis_pressed, 1.0, gp_axislh).val, 0);
  game.PadUnplug();
  game.Frame(2);
  EXPECT_EQ(Any(0), 0);
  EXPECT_EQ(Pressed(gp_axislh), 0);
  EXPECT_EQ(Released(gp_axislh), 0);
}

TEST_F(PhiltroneGamepadHelpers, ScriptsAnswerTheSameThroughTheirGlobalsAndGetInputDoesNothing) {
  Stick(gp_axislh, -0.7);
  EXPECT_EQ(game.CallScript("gamepad_axis_pressed", nullptr, 0.0, gp_axislh).val, -1);
  EXPECT_EQ(game.CallScript("gamepad_button_pressed_any", nullptr, 0.0).val, 1);
  EXPECT_EQ(game.CallScript("gamepad_axis_released", nullptr, 0.0, gp_axislh).val, 0);
  // An axis other than the two left-stick ones, and no axis at all, give 0.
  EXPECT_EQ(Pressed(0), 0);
  EXPECT_EQ(game.CallScript(kvl_Script_gamepad_axis_pressed, 0.0).val, 0);
  const RValue r = game.CallScript(kvl_Script_get_input);
  EXPECT_EQ(r.Kind(), KIND_UNDEFINED);
  EXPECT_EQ(game.CallScript("get_input", nullptr).Kind(), KIND_UNDEFINED);
  EXPECT_EQ(game.GetGlobal("gamepad_axis_h").val, 0);  // nothing written
  EXPECT_EQ(game.GetGlobal("gamepad_axis_v").val, 0);
}

}  // namespace
