// The display, GUI and device-input built-ins: GUI size and maximise, the application
// surface switches, device positions in the window and the GUI, and virtual-key handles.
#include <gtest/gtest.h>

#include "core/rvalue.h"
#include "gfx/matrices.h"
#include "io/display_builtins.h"
#include "io/input.h"
#include "io/virtual_keys.h"
#include "io/window_state.h"
#include "room/frame_draw.h"
#include "run/runner_state.h"
#include "support/builtin_call.h"

namespace {

using kvtest::CallBuiltin;
using kvtest::ErrorOf;
using kvtest::Num;

// Calls the display, GUI, device and virtual-key built-ins by name and compares the results with
// the state they share: the frame-drawing record, the input state and the virtual button table.
// The position tests work the other way round, writing the input state and the GUI matrix first
// and then reading them through the built-ins. SetUp resets this state and removes the application
// surface, so sizes fall back to the window; TearDown frees the keys and restores the surface.
class DisplayBuiltinsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kvtest::EnsureBuiltins("virtual_key_add", Display_RegisterFunctions);
    FrameDraw_Reset();
    // Kept because the surface number is a runner global that other tests may rely on.
    savedSurface_ = g_RunnerGlobals.applicationSurface;
    g_RunnerGlobals.applicationSurface = kApplicationSurfaceNone;
    IO_Reset();
    IO_AllocateVirtualKeys();
  }
  void TearDown() override {
    IO_FreeVirtualKeys();
    g_RunnerGlobals.applicationSurface = savedSurface_;
    FrameDraw_Reset();
  }
  int32_t savedSurface_ = kApplicationSurfaceNone;
};

TEST_F(DisplayBuiltinsTest, GuiSizeAndMaximise) {
  EXPECT_EQ(Num(CallBuiltin("display_set_gui_size", {RValue(1280.0), RValue(720.0)})), 0);
  EXPECT_EQ(Num(CallBuiltin("display_get_gui_width", {})), 1280);
  EXPECT_EQ(Num(CallBuiltin("display_get_gui_height", {})), 720);
  EXPECT_FALSE(g_FrameDraw.guiMaximise);
  CallBuiltin("display_set_gui_maximise", {RValue(2.0), RValue(3.0), RValue(4.0)});
  EXPECT_TRUE(g_FrameDraw.guiMaximise);
  EXPECT_EQ(g_FrameDraw.guiScaleX, 2.0f);
  EXPECT_EQ(g_FrameDraw.guiScaleY, 3.0f);
  EXPECT_EQ(g_FrameDraw.guiOffsetX, 4.0f);
  // Only three arguments were passed, and the missing vertical offset reads as 2^31.
  EXPECT_EQ(g_FrameDraw.guiOffsetY, 2147483648.0f);
  // Back to following the application surface (here: no surface, the client size).
  EXPECT_EQ(Num(CallBuiltin("display_get_gui_width", {})), Window_GetClientWidth());
  EXPECT_EQ(Num(CallBuiltin("display_get_gui_height", {})), Window_GetClientHeight());
}

TEST_F(DisplayBuiltinsTest, ASizeSetWhileTheGuiIsDrawnAppliesAtOnce) {
  // The cleared matrix serves as a marker: its first element stays 0 until something builds the
  // GUI matrix again.
  g_FrameDraw.guiInverse = Matrix44{};
  CallBuiltin("display_set_gui_size", {RValue(640.0), RValue(360.0)});
  EXPECT_EQ(g_FrameDraw.guiInverse.m[0], 0.0f);  // outside the GUI drawing: later
  g_FrameDraw.drawingGUI = true;
  CallBuiltin("display_set_gui_size", {RValue(640.0), RValue(360.0)});
  // Put back before the check, so the flag does not stay on if the expectation fails.
  g_FrameDraw.drawingGUI = false;
  EXPECT_NE(g_FrameDraw.guiInverse.m[0], 0.0f);
}

TEST_F(DisplayBuiltinsTest, TheApplicationSurfaceIsOnOnlyAboveOneHalf) {
  // Exactly one half still counts as off, and 0.51 is on. Drawing the surface automatically
  // follows the same rule.
  CallBuiltin("application_surface_enable", {RValue(0.5)});
  EXPECT_EQ(Num(CallBuiltin("application_surface_is_enabled", {})), 0);
  CallBuiltin("application_surface_enable", {RValue(0.51)});
  EXPECT_EQ(Num(CallBuiltin("application_surface_is_enabled", {})), 1);
  CallBuiltin("application_surface_draw_enable", {RValue(0.5)});
  EXPECT_FALSE(g_FrameDraw.appSurfaceAutoDraw);
}

TEST_F(DisplayBuiltinsTest, DevicePositionsInTheWindowAndTheGui) {
  g_IOState.deviceMouseX[3] = 17;
  g_IOState.deviceMouseY[3] = 29;
  // With the identity matrix, GUI positions equal window positions, so the raw and GUI built-ins
  // must agree.
  Matrix_SetIdentity(g_FrameDraw.guiInverse);
  EXPECT_EQ(Num(CallBuiltin("device_mouse_raw_x", {RValue(3.0)})), 17);
  EXPECT_EQ(Num(CallBuiltin("Vexo_MouseYRaw", {RValue(3.0)})), 29);
  EXPECT_EQ(Num(CallBuiltin("device_mouse_x_to_gui", {RValue(3.0)})), 17);
  EXPECT_EQ(Num(CallBuiltin("device_mouse_y_to_gui", {RValue(3.0)})), 29);
  // Halved and moved: floor(17 * 0.5 - 3) = 5, floor(29 * 0.5 - 3) = 11.
  g_FrameDraw.guiInverse.m[0] = g_FrameDraw.guiInverse.m[5] = 0.5f;
  // Elements 0 and 5 scale x and y, 12 and 13 move them. Both results end in .5 before rounding,
  // 5.5 and 11.5, so rounding to nearest would give 6 and 12 and fail.
  g_FrameDraw.guiInverse.m[12] = g_FrameDraw.guiInverse.m[13] = -3.0f;
  EXPECT_EQ(Num(CallBuiltin("device_mouse_x_to_gui", {RValue(3.0)})), 5);
  EXPECT_EQ(Num(CallBuiltin("device_mouse_y_to_gui", {RValue(3.0)})), 11);
  // Device 10 is out of range. The raw position answers with 0, while the GUI position gives
  // undefined, as it does for -1.
  EXPECT_EQ(Num(CallBuiltin("device_mouse_raw_x", {RValue(10.0)})), 0);
  EXPECT_EQ(CallBuiltin("device_mouse_x_to_gui", {RValue(10.0)}).Kind(), uint32_t(KIND_UNDEFINED));
  EXPECT_EQ(CallBuiltin("device_mouse_y_to_gui", {RValue(-1.0)}).Kind(), uint32_t(KIND_UNDEFINED));
  // Buttons count from 1 in scripts and from 0 in the array, so index 1 is button 2. It is down on
  // device 3 only.
  g_IOState.mouseDown[3][1] = 1;
  EXPECT_EQ(Num(CallBuiltin("device_mouse_check_button", {RValue(3.0), RValue(2.0)})), 1);
  EXPECT_EQ(Num(CallBuiltin("device_mouse_check_button", {RValue(0.0), RValue(2.0)})), 0);
  EXPECT_EQ(Num(CallBuiltin("device_get_tilt_x", {})), 0);
  EXPECT_EQ(Num(CallBuiltin("display_get_dpi_x", {})), 96);
}

TEST_F(DisplayBuiltinsTest, VirtualKeyHandlesAreSlotsPlusOne) {
  EXPECT_EQ(Num(CallBuiltin("virtual_key_add",
                            {RValue(0.0), RValue(0.0), RValue(10.0), RValue(10.0), RValue(37.0)})),
            1);
  // The built-in takes a width, the table stores an edge: 0 + 10 = 10.
  EXPECT_EQ(g_VirtualButtons[0].right, 10);
  EXPECT_EQ(g_VirtualButtons[0].key, 37);
  CallBuiltin("virtual_key_show", {RValue(1.0)});
  EXPECT_EQ(g_VirtualButtons[0].flags, kVirtualKeyInUse | kVirtualKeyShown);
  CallBuiltin("virtual_key_hide", {RValue(1.0)});
  EXPECT_EQ(g_VirtualButtons[0].flags, kVirtualKeyInUse);
  // Frees slot 0, so the next key gets handle 1 again.
  CallBuiltin("virtual_key_delete", {RValue(1.0)});
  // Edges past the integers stop at their end.
  EXPECT_EQ(Num(CallBuiltin("virtual_key_add",
                            {RValue(2e9), RValue(-2e9), RValue(2e9), RValue(-2e9), RValue(65.0)})),
            1);
  // 2e9 + 2e9 is 4e9, above the largest 32-bit integer, and the bottom edge of -4e9 is below the
  // smallest. Both stop at the limit instead of wrapping to the other sign.
  EXPECT_EQ(g_VirtualButtons[0].right, INT32_MAX);
  EXPECT_EQ(g_VirtualButtons[0].bottom, INT32_MIN);
  CallBuiltin("virtual_key_delete", {RValue(1.0)});
  auto add = [] {
    return Num(CallBuiltin("Vexo_AddVirtualKey",
                           {RValue(0.0), RValue(0.0), RValue(1.0), RValue(1.0), RValue(65.0)}));
  };
  EXPECT_EQ(add(), 1);
  // Fills all 128 slots in order; one more key gets -1 rather than an error.
  for (int i = 2; i <= 128; ++i) ASSERT_EQ(add(), i);
  EXPECT_EQ(add(), -1);
  // Handle 0 would be slot -1 and 129 would be slot 128, just outside the table at either end.
  // Subtracting one from the last value would overflow a 32-bit integer. All slots are in use
  // here, so the refusal comes from the range and not from an empty slot.
  for (double handle : {0.0, 129.0, -5.0, -2147483648.0}) {
    EXPECT_EQ(ErrorOf([&] { CallBuiltin("virtual_key_show", {RValue(handle)}); }),
              "Illegal virtual key handle")
        << handle;
    EXPECT_EQ(ErrorOf([&] { CallBuiltin("virtual_key_delete", {RValue(handle)}); }),
              "Illegal virtual key handle")
        << handle;
  }
}

}  // namespace
