#include "io/io_module.h"

#include <string>

#include "assets/options.h"
#include "core/rvalue.h"
#include "core/support_dialogs.h"
#include "gfx/d3d_device.h"
#include "gfx/d3d_globals.h"
#include "gfx/gfx_hooks.h"
#include "gfx/view_mapping_hooks.h"
#include "io/game_window.h"
#include "io/gamepad_device.h"
#include "io/input.h"
#include "io/input_events.h"
#include "io/dialog.h"
#include "io/display_builtins.h"
#include "io/error_dialog.h"
#include "io/interaction_builtins.h"
#include "io/platform_family.h"
#include "io/view_mapping.h"
#include "io/virtual_keys.h"
#include "io/window_state.h"
#include "platform/window/display.h"
#include "run/frame_hooks.h"
#include "run/command_line.h"
#include "run/game_save.h"
#include "run/global_variables.h"
#include "run/misc_builtins.h"
#include "io/gestures.h"
#include "run/pass_hooks.h"
#include "run/runner_slots.h"
#include "sprite/surface_builtins.h"
#include "sprite/window_ops.h"
#include "vm/runner_hooks.h"

namespace {

template <typename F>
void FillSlot(F*& slot, F* routine) {
  if (!slot) slot = routine;
}

bool CreateWindowSlot(int width, int height) {
  return Window_Create(width, height);
}
PlatformWindow* CurrentGameWindow() {
  return g_GameWindow;
}
uint32_t WindowColour() {
  return Window_GetColour() | 0xFF000000u;
}
void WindowEventSlot(const WindowEvent& event) {
  Window_Proc(event);
}
bool WindowInFront() {
  return g_WindowState.active;
}

// Device 0 for the per-frame passes.
bool ButtonDown(int b) {
  return IO_MouseButtonDown(b, 0);
}
bool ButtonPressed(int b) {
  return IO_MouseButtonPressed(b, 0);
}
bool ButtonReleased(int b) {
  return IO_MouseButtonReleased(b, 0);
}
bool WheelUp() {
  return IO_IsWheelUp(0);
}
bool WheelDown() {
  return IO_IsWheelDown(0);
}

float MouseRoomX(int device) {
  return float(Window_GetMouseRoomX(device));
}
float MouseRoomY(int device) {
  return float(Window_GetMouseRoomY(device));
}
int GetKeyboardKey() {
  return int(IO_GetKeyboardKey());
}
void SetKeyboardKey(int key) {
  if (key >= 0) IO_SetKeyboardKey(uint32_t(key));
}
int GetLastKey() {
  return int(IO_GetLastKey());
}
void SetLastKey(int key) {
  IO_SetLastKey(uint32_t(key));
}
int GetLastChar() {
  return int(IO_GetLastChar());
}
void SetLastChar(int byte) {
  IO_SetLastChar(int8_t(uint8_t(byte)));
}

int DisplayOutputs(WindowOutputRect* out, int max) {
  const int count = PlatformDisplay_Count();
  int n = 0;
  for (int d = 0; d < count && n < max; ++d) {
    DisplayInfo info;
    if (!PlatformDisplay_GetInfo(d, &info)) continue;
    out[n++] = {info.bounds.x, info.bounds.y, info.bounds.x + info.bounds.width,
                info.bounds.y + info.bounds.height};
  }
  return n;
}
double ViewMouseX(int32_t view) {
  return Window_GetViewMouseX(view);
}
double ViewMouseY(int32_t view) {
  return Window_GetViewMouseY(view);
}
double RoomMouseX(int32_t device) {
  return Window_GetMouseRoomX(device);
}
double RoomMouseY(int32_t device) {
  return Window_GetMouseRoomY(device);
}
// The cursor sprite is drawn where the first mouse is in the window.
void MouseWindowPosition(int32_t* x, int32_t* y) {
  IO_MousePosition(0, x, y);
}

void SetRecordedWindowSize(int32_t w, int32_t h) {
  g_WindowRecordedWidth = w;
  g_WindowRecordedHeight = h;
}

// The renderer's display reset applies the requested size; window_get_width and
// window_get_height report the size it leaves.
void (*g_rendererReset)() = nullptr;
void ResetDisplayAndRecordSize() {
  if (g_rendererReset) g_rendererReset();
  if (g_BackBufferWidth > 0 && g_BackBufferHeight > 0)
    SetRecordedWindowSize(g_BackBufferWidth, g_BackBufferHeight);
}
void FollowDisplayResets() {
  void (*&reset)() = g_FrameHooks.ResetDisplay;
  if (!reset || reset == ResetDisplayAndRecordSize) return;
  g_rendererReset = reset;
  reset = ResetDisplayAndRecordSize;
}

void FillWindowOps() {
  WindowOps& o = g_WindowOps;
  FillSlot(o.SetCaption, Window_SetCaption);
  FillSlot(o.GetCaption, Window_GetCaption);
  FillSlot(o.SetColour, Window_SetColour);
  FillSlot(o.GetColour, Window_GetColour);
  FillSlot(o.SetCursor, Window_SetCursor);
  FillSlot(o.GetCursor, Window_GetCursor);
  FillSlot(o.SetFullscreen, Window_SetFullscreen);
  FillSlot(o.IsFullscreen, Window_IsFullscreen);
  FillSlot(o.IsVisible, Window_IsVisible);
  FillSlot(o.SetPosition, Window_SetPosition);
  FillSlot(o.SetSize, Window_SetSize);
  FillSlot(o.SetMinWidth, Window_SetMinWidth);
  FillSlot(o.SetMaxWidth, Window_SetMaxWidth);
  FillSlot(o.SetMinHeight, Window_SetMinHeight);
  FillSlot(o.SetMaxHeight, Window_SetMaxHeight);
  FillSlot(o.Center, Window_Center);
  FillSlot(o.GetX, Window_GetX);
  FillSlot(o.GetY, Window_GetY);
  FillSlot(o.GetClientWidth, Window_GetClientWidth);
  FillSlot(o.GetClientHeight, Window_GetClientHeight);
  FillSlot(o.GetOutputs, DisplayOutputs);
  FillSlot(o.GetMouseX, Window_GetMouseX);
  FillSlot(o.GetMouseY, Window_GetMouseY);
  FillSlot(o.SetMousePos, Window_SetMousePos);
  FillSlot(o.GetViewMouseX, ViewMouseX);
  FillSlot(o.GetViewMouseY, ViewMouseY);
  FillSlot(o.GetMouseRoomX, RoomMouseX);
  FillSlot(o.GetMouseRoomY, RoomMouseY);
  FillSlot(o.HasFocus, Window_HasFocus);
}

void FillInputHooks() {
  GlobalVariableHooks& v = g_GlobalVariableHooks;
  FillSlot(v.MouseRoomX, MouseRoomX);
  FillSlot(v.MouseRoomY, MouseRoomY);
  FillSlot(v.GetMouseButton, IO_GetMouseButton);
  FillSlot(v.SetMouseButton, IO_SetMouseButton);
  FillSlot(v.GetLastMouseButton, IO_GetLastMouseButton);
  FillSlot(v.SetLastMouseButton, IO_SetLastMouseButton);
  FillSlot(v.GetKeyboardKey, GetKeyboardKey);
  FillSlot(v.SetKeyboardKey, SetKeyboardKey);
  FillSlot(v.GetLastKey, GetLastKey);
  FillSlot(v.SetLastKey, SetLastKey);
  FillSlot(v.GetLastChar, GetLastChar);
  FillSlot(v.SetLastChar, SetLastChar);
  FillSlot(v.GetKeyboardString, IO_GetKeyboardString);
  FillSlot(v.SetKeyboardString, IO_SetKeyboardString);
  FillSlot(v.WindowClientWidth, Window_GetClientWidth);
  FillSlot(v.WindowClientHeight, Window_GetClientHeight);

  PassHooks& p = g_PassHooks;
  FillSlot(p.KeyPressedThisStep, IO_AnyKeyPressed);
  FillSlot(p.KeyReleasedThisStep, IO_AnyKeyReleased);
  FillSlot(p.KeyHeld, IO_AnyKeyDown);
  FillSlot(p.KeyDown, IO_IsKeyDown);
  FillSlot(p.KeyPressed, IO_IsKeyPressed);
  FillSlot(p.KeyReleased, IO_IsKeyReleased);
  FillSlot(p.ButtonDown, ButtonDown);
  FillSlot(p.ButtonPressed, ButtonPressed);
  FillSlot(p.ButtonReleased, ButtonReleased);
  FillSlot(p.WheelUp, WheelUp);
  FillSlot(p.WheelDown, WheelDown);
  FillSlot(p.PerformOnInstancesUnderMouse, IO_PerformMouseEventAtMouse);
  FillSlot(p.PerformEnterLeave, IO_UpdateMouseEnterLeave);
  FillSlot(p.UpdateMouseRoomPosition, IO_UpdateMouseRoomPosition);
  FillSlot(p.WindowVisible, Window_IsVisible);
  FillSlot(p.GestureStep, Gesture_Update);
}

// The support layer's message box and open-file dialog, and window_handle and
// window_device, over the dialogs and the window of this module.
int SupportMessageBox(const char* caption, const char* text) {
  DialogRequest request;
  request.kind = DialogKind::kMessage;
  request.title = caption ? caption : "";
  request.text = text ? text : "";
  Dialog_RunModal(request);
  return 1;
}
char* SupportOpenFile(const char* filterName, const char* filterPattern) {
  const std::string filter =
      std::string(filterName ? filterName : "") + "|" + (filterPattern ? filterPattern : "");
  std::string path;
  if (!Dialog_GetOpenFileName(filter.c_str(), "", nullptr, nullptr, &path)) return nullptr;
  return VXStrDup(path.c_str());
}
void SetPointer(RValue& result, void* pointer) {
  result.ptr = pointer;
  result.flags = 0;
  result.kind = KIND_PTR;
}
void WindowHandle(RValue& result, CInstance*, CInstance*, int, RValue*) {
  SetPointer(result, g_GameWindow);
}
void WindowDevice(RValue& result, CInstance*, CInstance*, int, RValue*) {
  SetPointer(result, GR_D3D_Device);
}

void FillDialogHooks() {
  FillSlot(Support_MessageBoxHook, SupportMessageBox);
  FillSlot(Support_OpenFileHook, SupportOpenFile);
  FillSlot(Support_BeforeModalHook, GR_Display_BeforeModal);
  FillSlot(g_RunnerHooks.ErrorDialog_Show, ErrorDialog_Show);
  FillSlot(g_RunnerSlots.ErrorForm_Create, ErrorDialog_Init);
  FillSlot(g_MiscHooks.windowHandle, WindowHandle);
  FillSlot(g_MiscHooks.windowDevice, WindowDevice);
}

// The options file's defaults of the command line, then its virtual buttons.
void ApplyOptionsIni(OptionsReader* ini) {
  CmdLine_ApplyOptionsDefaults(ini);
  IO_LoadVirtualButtons(ini);
}

void FillVirtualKeyHooks() {
  auto& apply = g_RunnerSlots.OptionsIni_Apply;
  if (!apply || apply == CmdLine_ApplyOptionsDefaults) apply = ApplyOptionsIni;
  FillSlot(g_FrameHooks.DrawVirtualButtons, IO_DrawVirtualButtons);
  FillSlot(g_FrameHooks.FreeVirtualKeys, IO_DeleteAllVirtualKeys);
  FillSlot(g_GameSaveHooks.WriteVirtualKeys, IO_WriteVirtualKeys);
  FillSlot(g_GameSaveHooks.CheckVirtualKeys, IO_CheckVirtualKeys);
  FillSlot(g_GameSaveHooks.ReadVirtualKeys, IO_ReadVirtualKeys);
}

}  // namespace

void Io_RegisterModule() {
  RunnerSlots& s = g_RunnerSlots;
  FillSlot(s.Window_Init, Window_Init);
  FillSlot(s.Window_Create, CreateWindowSlot);
  FillSlot(s.Window_SetFocus, Window_SetFocus);
  FillSlot(s.IO_Init, IO_Init);
  FillSlot(s.IO_Shutdown, IO_Shutdown);
  FillSlot(s.IO_SetInputState, IO_SetInputState);
  FillSlot(g_RunnerFreeSteps.GameWindow, Window_Destroy);
  FillSlot(g_RunnerFreeSteps.Gestures, Gesture_ClearAll);

  FrameHooks& f = g_FrameHooks;
  FillSlot(f.WindowEvent, WindowEventSlot);
  FillSlot(f.IOUpdate, IO_Update);
  FillSlot(f.IOClear, IO_Clear);
  FillSlot(f.WindowInFront, WindowInFront);
  FillSlot(f.SetCursor, Window_SetCursor);
  FillSlot(f.ShowCursorOption, Window_ShowCursorOption);
  FollowDisplayResets();
  FillSlot(g_RunnerHooks.IO_Clear, IO_Clear);
  FillSlot(Support_WindowCaptionHook, Window_GetCaption);

  FillSlot(g_GfxHooks.GameWindow, CurrentGameWindow);
  FillSlot(g_GfxHooks.WindowColour, WindowColour);
  FillSlot(g_GfxHooks.WindowHasFocus, Window_HasFocus);
  FillSlot(g_GfxHooks.WindowIsActive, Window_IsActive);
  FillSlot(g_OptionsHooks.SetWindowColour, Window_SetColour);

  ViewMappingHooks& m = g_ViewMappingHooks;
  FillSlot(m.Set, Window_SetViewMapping);
  FillSlot(m.Clear, Window_ClearViewMapping);
  FillSlot(m.SetPortScale, Window_SetPortScale);
  FillSlot(m.SetAppSurfaceInUse, Window_SetAppSurfaceInUse);
  FillSlot(m.AppSurfaceRect, Window_GetAppSurfaceRect);
  FillSlot(m.SetRecordedWindowSize, SetRecordedWindowSize);
  FillSlot(m.MousePosition, MouseWindowPosition);
  FillSlot(g_ScreenSaveHooks.AppSurfaceRect, Window_GetAppSurfaceRect);

  FillWindowOps();
  FillInputHooks();
  FillSlot(g_KVLRegistrars.Interaction, Interaction_RegisterFunctions);
  FillDialogHooks();
  FillVirtualKeyHooks();
  Platform_RegisterModule();
  // The display, GUI and device-input names join the platform family at their place.
  FillSlot(g_PlatformDisplayRegistrar, Display_RegisterFunctions);
  Gamepad_RegisterModule();
}
