// Io_RegisterModule fills every slot and hook the input-and-window module owns.
#include <gtest/gtest.h>

#include "assets/options.h"
#include "core/console.h"
#include "core/hook.h"
#include "core/memory_manager.h"
#include "core/runtime_flags.h"
#include "core/rvalue.h"
#include "core/support_dialogs.h"
#include "data/ds_map.h"
#include "gfx/d3d_device.h"
#include "gfx/d3d_globals.h"
#include "gfx/gfx_hooks.h"
#include "gfx/view_mapping_hooks.h"
#include "io/dialog.h"
#include "io/display_builtins.h"
#include "io/error_dialog.h"
#include "io/game_window.h"
#include "io/gamepad_device.h"
#include "io/gamepad_mapping.h"
#include "io/gestures.h"
#include "io/input.h"
#include "io/input_events.h"
#include "io/interaction_builtins.h"
#include "io/io_module.h"
#include "io/later_services.h"
#include "io/platform_family.h"
#include "io/view_mapping.h"
#include "io/virtual_keys.h"
#include "io/window_state.h"
#include "platform/gamepad/joystick_view.h"
#include "platform/gamepad/xinput_view.h"
#include "platform/window/display.h"
#include "run/async_events.h"
#include "run/command_line.h"
#include "run/frame_hooks.h"
#include "run/frame_step.h"
#include "run/game_save.h"
#include "run/global_variables.h"
#include "run/main_loop.h"
#include "run/misc_builtins.h"
#include "run/pass_hooks.h"
#include "run/runner_slots.h"
#include "sprite/surface_builtins.h"
#include "sprite/window_ops.h"
#include "support/module_slots_check.h"
#include "vm/constants.h"
#include "vm/runner_hooks.h"

namespace {

// The slots the module's registration fills, as its file lists them.
TEST(IoModuleTest, RegisteringFillsEverySlotTheModuleOwns) {
  // The slots are global and stay filled once set. The registration is called in each test of this
  // file, so either one can be run alone or in any order.
  Io_RegisterModule();
  // The check sees only the slots named here, so a slot that the module starts to fill needs its
  // own entry. Entries follow the hook tables, and some services appear in more than one: clearing
  // the input is reached through both g_FrameHooks and g_RunnerHooks, and the application surface
  // rectangle through both g_ViewMappingHooks and g_ScreenSaveHooks. The last two groups belong to
  // the platform and gamepad registrations, which one call to Io_RegisterModule has to bring in as
  // well.
  kvtest::ExpectSlotsFilled({
      KV_MODULE_SLOT(g_WindowOps.SetCaption),
      KV_MODULE_SLOT(g_WindowOps.GetCaption),
      KV_MODULE_SLOT(g_WindowOps.SetColour),
      KV_MODULE_SLOT(g_WindowOps.GetColour),
      KV_MODULE_SLOT(g_WindowOps.SetCursor),
      KV_MODULE_SLOT(g_WindowOps.GetCursor),
      KV_MODULE_SLOT(g_WindowOps.SetFullscreen),
      KV_MODULE_SLOT(g_WindowOps.IsFullscreen),
      KV_MODULE_SLOT(g_WindowOps.IsVisible),
      KV_MODULE_SLOT(g_WindowOps.SetPosition),
      KV_MODULE_SLOT(g_WindowOps.SetSize),
      KV_MODULE_SLOT(g_WindowOps.SetMinWidth),
      KV_MODULE_SLOT(g_WindowOps.SetMaxWidth),
      KV_MODULE_SLOT(g_WindowOps.SetMinHeight),
      KV_MODULE_SLOT(g_WindowOps.SetMaxHeight),
      KV_MODULE_SLOT(g_WindowOps.Center),
      KV_MODULE_SLOT(g_WindowOps.GetX),
      KV_MODULE_SLOT(g_WindowOps.GetY),
      KV_MODULE_SLOT(g_WindowOps.GetClientWidth),
      KV_MODULE_SLOT(g_WindowOps.GetClientHeight),
      KV_MODULE_SLOT(g_WindowOps.GetOutputs),
      KV_MODULE_SLOT(g_WindowOps.GetMouseX),
      KV_MODULE_SLOT(g_WindowOps.GetMouseY),
      KV_MODULE_SLOT(g_WindowOps.SetMousePos),
      KV_MODULE_SLOT(g_WindowOps.GetViewMouseX),
      KV_MODULE_SLOT(g_WindowOps.GetViewMouseY),
      KV_MODULE_SLOT(g_WindowOps.GetMouseRoomX),
      KV_MODULE_SLOT(g_WindowOps.GetMouseRoomY),
      KV_MODULE_SLOT(g_WindowOps.HasFocus),
      KV_MODULE_SLOT(g_GlobalVariableHooks.MouseRoomX),
      KV_MODULE_SLOT(g_GlobalVariableHooks.MouseRoomY),
      KV_MODULE_SLOT(g_GlobalVariableHooks.GetMouseButton),
      KV_MODULE_SLOT(g_GlobalVariableHooks.SetMouseButton),
      KV_MODULE_SLOT(g_GlobalVariableHooks.GetLastMouseButton),
      KV_MODULE_SLOT(g_GlobalVariableHooks.SetLastMouseButton),
      KV_MODULE_SLOT(g_GlobalVariableHooks.GetKeyboardKey),
      KV_MODULE_SLOT(g_GlobalVariableHooks.SetKeyboardKey),
      KV_MODULE_SLOT(g_GlobalVariableHooks.GetLastKey),
      KV_MODULE_SLOT(g_GlobalVariableHooks.SetLastKey),
      KV_MODULE_SLOT(g_GlobalVariableHooks.GetLastChar),
      KV_MODULE_SLOT(g_GlobalVariableHooks.SetLastChar),
      KV_MODULE_SLOT(g_GlobalVariableHooks.GetKeyboardString),
      KV_MODULE_SLOT(g_GlobalVariableHooks.SetKeyboardString),
      KV_MODULE_SLOT(g_GlobalVariableHooks.WindowClientWidth),
      KV_MODULE_SLOT(g_GlobalVariableHooks.WindowClientHeight),
      KV_MODULE_SLOT(g_PassHooks.KeyPressedThisStep),
      KV_MODULE_SLOT(g_PassHooks.KeyReleasedThisStep),
      KV_MODULE_SLOT(g_PassHooks.KeyHeld),
      KV_MODULE_SLOT(g_PassHooks.KeyDown),
      KV_MODULE_SLOT(g_PassHooks.KeyPressed),
      KV_MODULE_SLOT(g_PassHooks.KeyReleased),
      KV_MODULE_SLOT(g_PassHooks.ButtonDown),
      KV_MODULE_SLOT(g_PassHooks.ButtonPressed),
      KV_MODULE_SLOT(g_PassHooks.ButtonReleased),
      KV_MODULE_SLOT(g_PassHooks.WheelUp),
      KV_MODULE_SLOT(g_PassHooks.WheelDown),
      KV_MODULE_SLOT(g_PassHooks.PerformOnInstancesUnderMouse),
      KV_MODULE_SLOT(g_PassHooks.PerformEnterLeave),
      KV_MODULE_SLOT(g_PassHooks.UpdateMouseRoomPosition),
      KV_MODULE_SLOT(g_PassHooks.WindowVisible),
      KV_MODULE_SLOT(g_PassHooks.GestureStep),
      KV_MODULE_SLOT(Support_MessageBoxHook),
      KV_MODULE_SLOT(Support_OpenFileHook),
      KV_MODULE_SLOT(Support_OpenFileAvailableHook),
      KV_MODULE_SLOT(Support_BeforeModalHook),
      KV_MODULE_SLOT(g_RunnerHooks.ErrorDialog_Show),
      KV_MODULE_SLOT(g_RunnerSlots.ErrorForm_Create),
      KV_MODULE_SLOT(g_MiscHooks.windowHandle),
      KV_MODULE_SLOT(g_MiscHooks.windowDevice),
      KV_MODULE_SLOT(g_FrameHooks.DrawVirtualButtons),
      KV_MODULE_SLOT(g_FrameHooks.FreeVirtualKeys),
      KV_MODULE_SLOT(g_GameSaveHooks.WriteVirtualKeys),
      KV_MODULE_SLOT(g_GameSaveHooks.CheckVirtualKeys),
      KV_MODULE_SLOT(g_GameSaveHooks.ReadVirtualKeys),
      KV_MODULE_SLOT(g_RunnerSlots.Window_Init),
      KV_MODULE_SLOT(g_RunnerSlots.Window_Create),
      KV_MODULE_SLOT(g_RunnerSlots.Window_SetFocus),
      KV_MODULE_SLOT(g_RunnerSlots.IO_Init),
      KV_MODULE_SLOT(g_RunnerSlots.IO_Shutdown),
      KV_MODULE_SLOT(g_RunnerSlots.IO_SetInputState),
      KV_MODULE_SLOT(g_RunnerFreeSteps.GameWindow),
      KV_MODULE_SLOT(g_RunnerFreeSteps.Gestures),
      KV_MODULE_SLOT(g_FrameHooks.WindowEvent),
      KV_MODULE_SLOT(g_FrameHooks.IOUpdate),
      KV_MODULE_SLOT(g_FrameHooks.IOClear),
      KV_MODULE_SLOT(g_FrameHooks.WindowInFront),
      KV_MODULE_SLOT(g_FrameHooks.FreezeWhenUnfocused),
      KV_MODULE_SLOT(g_FrameHooks.SetCursor),
      KV_MODULE_SLOT(g_FrameHooks.ShowCursorOption),
      KV_MODULE_SLOT(g_RunnerHooks.IO_Clear),
      KV_MODULE_SLOT(Support_WindowCaptionHook),
      KV_MODULE_SLOT(g_GfxHooks.GameWindow),
      KV_MODULE_SLOT(g_GfxHooks.WindowColour),
      KV_MODULE_SLOT(g_GfxHooks.WindowHasFocus),
      KV_MODULE_SLOT(g_GfxHooks.WindowIsActive),
      KV_MODULE_SLOT(g_OptionsHooks.SetWindowColour),
      KV_MODULE_SLOT(g_ViewMappingHooks.Set),
      KV_MODULE_SLOT(g_ViewMappingHooks.Clear),
      KV_MODULE_SLOT(g_ViewMappingHooks.SetPortScale),
      KV_MODULE_SLOT(g_ViewMappingHooks.SetAppSurfaceInUse),
      KV_MODULE_SLOT(g_ViewMappingHooks.AppSurfaceRect),
      KV_MODULE_SLOT(g_ViewMappingHooks.SetRecordedWindowSize),
      KV_MODULE_SLOT(g_ViewMappingHooks.MousePosition),
      KV_MODULE_SLOT(g_ScreenSaveHooks.AppSurfaceRect),
      KV_MODULE_SLOT(g_KVLRegistrars.Interaction),
      KV_MODULE_SLOT(g_PlatformDisplayRegistrar),
      // Platform_RegisterModule
      KV_MODULE_SLOT(g_KVLRegistrars.PushNotifications),
      KV_MODULE_SLOT(g_KVLRegistrars.Platform),
      KV_MODULE_SLOT(g_KVLRegistrars.LiveTiles),
      KV_MODULE_SLOT(g_RunnerHooks.Platform_RegisterConstants),
      KV_MODULE_SLOT(g_RunnerFreeSteps.PlatformFinalise),
      KV_MODULE_SLOT(g_FrameHooks.PlatformStep),
      KV_MODULE_SLOT(g_AsyncEventHooks.PushTick),
      KV_MODULE_SLOT(g_AsyncEventHooks.ProcessCallbackQueue),
      // Gamepad_RegisterModule
      KV_MODULE_SLOT(g_PassHooks.JoystickPresent),
      KV_MODULE_SLOT(g_PassHooks.JoystickPosition),
      KV_MODULE_SLOT(g_KVLRegistrars.Gamepad),
      KV_MODULE_SLOT(g_FrameHooks.GamepadRestartNotice),
  });
}

// The game option that freezes the game while its window is behind: the frame step stops
// right after the input update, and steps on once the option is off.
TEST(IoModuleTest, FreezeOptionSkipsTheStepWhileTheWindowIsBehind) {
  // Registration comes first for two reasons. The freeze hook under test must be the module's own,
  // and the copy taken next must hold the registered hooks. Registering later would also overwrite
  // the replacements set below.
  Io_RegisterModule();
  // The whole table is copied by value, so one assignment at the end undoes all the replacements,
  // including the slots set to null.
  const FrameHooks saved = g_FrameHooks;
  const bool savedOption = g_Options.option[kOptionFreezeUnfocused];
  // The counters are static because the lambdas below have no captures and can reach static
  // variables only. A static keeps its value when the test is repeated in one process, so both are
  // set to zero before use.
  static int inputs, particles;
  inputs = particles = 0;
  // The window counts as behind in both cases, so the option is the one thing that differs between
  // them.
  g_FrameHooks.WindowInFront = [] { return false; };
  // Counts the updates in place of the real one, so no messages are read and no step is recorded
  // or played back.
  g_FrameHooks.IOUpdate = [] { ++inputs; };
  // An empty slot leaves that part of the step out. The platform step and the drawing are not
  // needed to tell whether the step went on.
  g_FrameHooks.PlatformStep = nullptr;
  // The particle update serves as the sign that the step got past the freeze check, since it comes
  // after the input update and the check.
  g_FrameHooks.ParticlesUpdateAll = [] { ++particles; };
  g_FrameHooks.DrawRoom = nullptr;
  struct Case {
    bool option;
    int particles;
  };
  // With the option on, the step must stop before the particles, so 0 updates are expected. With
  // it off, the step runs through once, so 1 is expected, although the window is still behind.
  for (const Case c : {Case{true, 0}, Case{false, 1}}) {
    // Particles are counted for each case separately, while the input count runs on over both and
    // is checked after the loop.
    particles = 0;
    g_Options.option[kOptionFreezeUnfocused] = c.option;
    // The second argument is the answer used when the slot is empty. Passing the opposite of the
    // expected value makes an unfilled hook fail here: with the option on, the fallback is false
    // and the check wants true.
    EXPECT_EQ(Ask(g_FrameHooks.FreezeWhenUnfocused, !c.option), c.option);
    // The step counter is global and may already have moved in earlier tests, so the change is
    // compared and not the value itself.
    const int32_t steps = StepCounter;
    Run_FrameStep();
    EXPECT_EQ(particles, c.particles) << c.option;
    // The expected particle count doubles as the expected advance of the counter. A frozen step
    // adds 0 and a full one adds 1, so frozen frames do not count as game steps.
    EXPECT_EQ(StepCounter, steps + c.particles) << c.option;
  }
  // One input update for each case, the frozen one included. This shows that input is taken before
  // the freeze check: a check placed ahead of it would leave the count at 1.
  EXPECT_EQ(inputs, 2);
  // The option and the hooks are put back by hand. The test uses EXPECT and no ASSERT, so a failed
  // check does not return early and skip these lines.
  g_Options.option[kOptionFreezeUnfocused] = savedOption;
  g_FrameHooks = saved;
}

}  // namespace
