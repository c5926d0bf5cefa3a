// The user slots over SDL virtual joysticks (real SDL devices, no hardware): sticks,
// triggers, the d-pad through an axis constant, vibration on every poll, and the
// built-ins' range checks.
#include <SDL2/SDL.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/gamepad_device.h"
#include "io/gamepad_mapping.h"
#include "io/gamepad_xinput.h"
#include "io/later_services.h"
#include "io/window_state.h"
#include "platform/gamepad/xinput_view.h"
#include "platform_fixture.h"
#include "run/async_events.h"
#include "run/command_line.h"
#include "support/builtin_call.h"

namespace kvtest {
namespace {

using ::testing::HasSubstr;

constexpr double kAxisLV = 32786, kShoulderLB = 32775, kAxisLH = 32785;

// Every test starts with one virtual pad in slot 0, an empty mapping database and an active
// window. Axis and Button change only SDL's device; the built-ins see the change after the next
// Gamepad_Update, so each check follows a poll.
class GamepadPadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int index = -1;
    // Registration is skipped when the name is already known, as when an earlier test in the
    // process has registered the built-ins.
    if (!Code_Function_Find("gamepad_is_supported", &index)) Gamepad_RegisterFunctions();
    // The last test relies on this: it expects "no mapping" for slot 0 and a mapping list that
    // holds only its own entry.
    GamepadMapping_FreeAll();  // the registrar filled the database
    ASSERT_TRUE(XInput_IsLoaded());
    savedNoDI_ = g_NoDirectInput;
    g_NoDirectInput = true;
    DInput_Init();
    WindowState_Reset();
    g_WindowState.active = true;
    Plug();
    ASSERT_GE(deviceIndex_, 0) << SDL_GetError();
    ASSERT_NE(joystick_, nullptr);
    ASSERT_TRUE(SDL_IsGameController(deviceIndex_));
    // Attaching a device is not enough for the tests: they rescan after each plug or unplug before
    // asking whether the slot is connected.
    XInput_Rescan();
    Async_FreeAll();
  }
  void TearDown() override {
    Gamepad_Shutdown();
    // The handle is null when the attach failed, or when the unplugging test closed it and did not
    // get a new one.
    if (joystick_) SDL_JoystickClose(joystick_);
    SDL_JoystickDetachVirtual(deviceIndex_);
    g_NoDirectInput = savedNoDI_;
    Async_FreeAll();
    WindowState_Reset();
    GamepadMapping_FreeAll();
  }
  // A virtual game controller with every axis and button of SDL's layout.
  void Plug() {
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    // SDL refuses a description whose version field does not match, so it is set after the struct
    // is zeroed.
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    // With the full controller counts, an SDL_CONTROLLER_AXIS or BUTTON constant is also the raw
    // index that Axis and Button pass on.
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "test pad";
    deviceIndex_ = SDL_JoystickAttachVirtualEx(&desc);
    joystick_ = deviceIndex_ >= 0 ? SDL_JoystickOpen(deviceIndex_) : nullptr;
  }
  void Axis(SDL_GameControllerAxis axis, int16_t value) {
    SDL_JoystickSetVirtualAxis(joystick_, axis, value);
  }
  void Button(SDL_GameControllerButton button, bool down) {
    SDL_JoystickSetVirtualButton(joystick_, button, down ? 1 : 0);
  }
  static double Call(const char* name, std::vector<RValue> args) {
    return Num(CallBuiltin(name, std::move(args)));
  }
  int deviceIndex_ = -1;
  SDL_Joystick* joystick_ = nullptr;
  bool savedNoDI_ = false;
};

TEST_F(GamepadPadTest, SticksTriggersAndTheDpad) {
  ASSERT_EQ(Call("gamepad_is_connected", {0.0}), 1);
  EXPECT_EQ(Str(CallBuiltin("gamepad_get_description", {0.0})), "XInput STANDARD GAMEPAD");
  Axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);  // fully up
  Axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
  Button(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
  Gamepad_Update();
  EXPECT_NEAR(Call("gamepad_axis_value", {0.0, kAxisLV}), -1.0, 1e-4);
  // A full pull gives 255/256 = 0.99609375, not 1.
  EXPECT_EQ(Call("gamepad_button_value", {0.0, kShoulderLB}), 0.99609375);
  EXPECT_EQ(Call("gamepad_button_check", {0.0, kAxisLH}), 1);  // reads button 0: d-pad up
  Axis(SDL_CONTROLLER_AXIS_LEFTY, 32767);                      // fully down
  Axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0);
  Gamepad_Update();
  EXPECT_EQ(Call("gamepad_axis_value", {0.0, kAxisLV}), 1.0);
  // "Released" compares two polls: the trigger was down in the first Gamepad_Update and is up in
  // the second.
  EXPECT_EQ(Call("gamepad_button_check_released", {0.0, kShoulderLB}), 1);
  // A raw index with the axis bit reads the left stick's x half as a button.
  Axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
  Gamepad_Update();
  EXPECT_EQ(Call("gamepad_button_check", {0.0, 4096.0 + 0}), 1);
}

TEST_F(GamepadPadTest, VibrationEveryPollAndAnotherWindowInFront) {
  Call("gamepad_set_vibration", {0.0, 1.0, 0.5});
  Gamepad_Update();
  uint16_t left = 0, right = 0;
  PadView_LastMotors(0, &left, &right);
  // The strengths scale to 16 bits and are cut to whole numbers: 1.0 gives 65535, and 0.5 gives
  // 32767.5, stored as 32767.
  EXPECT_EQ(left, 65535);
  EXPECT_EQ(right, 32767);

  Button(SDL_CONTROLLER_BUTTON_A, true);
  Gamepad_Update();
  EXPECT_EQ(Call("gamepad_button_check_pressed", {0.0, 32769.0}), 1);
  // Another window in front: the pad keeps its last values, so the press still shows.
  g_WindowState.active = false;
  // The button goes up while the window is inactive, so this poll does not take the change over.
  Button(SDL_CONTROLLER_BUTTON_A, false);
  Gamepad_Update();
  EXPECT_EQ(Call("gamepad_button_check_pressed", {0.0, 32769.0}), 1);
  g_WindowState.active = true;
  // The first poll with the window active again finds the button up against the kept "down", so
  // the release is reported late but not lost.
  Gamepad_Update();
  EXPECT_EQ(Call("gamepad_button_check_released", {0.0, 32769.0}), 1);
}

TEST_F(GamepadPadTest, UnpluggingAndPluggingAgainKeepsTheSlot) {
  SDL_JoystickClose(joystick_);
  // Cleared so that TearDown does not close the same handle twice if Plug fails.
  joystick_ = nullptr;
  SDL_JoystickDetachVirtual(deviceIndex_);
  XInput_Rescan();
  EXPECT_EQ(Call("gamepad_is_connected", {0.0}), 0);
  // SDL may hand out another device index, so Plug stores both the index and the handle anew; the
  // slot number must still be 0.
  Plug();
  ASSERT_GE(deviceIndex_, 0);
  XInput_Rescan();
  EXPECT_EQ(Call("gamepad_is_connected", {0.0}), 1);
}

TEST_F(GamepadPadTest, BuiltinRangesAndMappings) {
  // The count is the number of slots, not of pads: only one is plugged in here.
  EXPECT_EQ(Call("gamepad_get_device_count", {}), 4);
  EXPECT_EQ(Str(CallBuiltin("gamepad_get_description", {-1.0})), "");
  EXPECT_EQ(Str(CallBuiltin("gamepad_get_guid", {-1.0})), "device index out of range");
  EXPECT_EQ(Str(CallBuiltin("gamepad_get_mapping", {9.0})), "device index out of range");
  EXPECT_EQ(Str(CallBuiltin("gamepad_get_guid", {0.0})), "none");
  EXPECT_EQ(Str(CallBuiltin("gamepad_get_mapping", {0.0})), "no mapping");
  EXPECT_EQ(ErrorOf([] { CallBuiltin("gamepad_set_axis_deadzone", {0.0, 1.0}); }), "");
  // The upper limit of 1.0 is itself accepted, while 1.01 below raises an error and leaves the
  // stored value alone.
  EXPECT_EQ(Call("gamepad_get_axis_deadzone", {0.0}), 1.0);
  EXPECT_THAT(ErrorOf([] {
                CallBuiltin("gamepad_set_axis_deadzone", {0.0, 1.01});
              }),
              HasSubstr("Axis dead zone is outside the accepted range"));
  EXPECT_THAT(ErrorOf([] {
                CallBuiltin("gamepad_set_button_threshold", {0.0, -0.1});
              }),
              HasSubstr("Button threshold is outside the accepted range"));
  EXPECT_EQ(Call("gamepad_get_axis_deadzone", {0.0}), 1.0);

  ConsoleLines lines;
  CallBuiltin("gamepad_add_hardware_mapping_from_string", {RValue("g,Added,a:b1,")});
  CallBuiltin("gamepad_add_hardware_mapping_from_string", {RValue("broken")});
  EXPECT_THAT(lines.text(), HasSubstr("Unable to parse mapping string - broken\n"));
  // The stored text gains a platform field after the name and ends in a newline. The string that
  // could not be parsed adds no line.
  EXPECT_EQ(Str(CallBuiltin("gamepad_get_hardware_mappings", {})),
            "g,Added,platform:linux,a:b1,\n");
  // An unknown option is no script error: the call returns 0 and writes a console line.
  EXPECT_EQ(Call("gamepad_set_option", {0.0, RValue("x"), 1.0}), 0);
  EXPECT_THAT(lines.text(), HasSubstr("Failed to set option 'x' for gamepad 0.\n"));
}

}  // namespace
}  // namespace kvtest
