// The input-and-window module's start-up registration: fills every slot it serves.
#include "io/io_module.h"

#include <string>

#include "assets/options.h"
#include "core/hook.h"
#include "core/rvalue.h"
#include "core/support_dialogs.h"
#include "gfx/d3d_device.h"
#include "gfx/d3d_globals.h"
#include "gfx/gfx_hooks.h"
#include "gfx/view_mapping_hooks.h"
#include "io/dialog.h"
#include "io/display_builtins.h"
#include "io/error_dialog.h"
#include "io/game_window.h"
#include "io/gamepad_device.h"
#include "io/gestures.h"
#include "io/input.h"
#include "io/input_events.h"
#include "io/interaction_builtins.h"
#include "io/platform_family.h"
#include "io/view_mapping.h"
#include "io/virtual_keys.h"
#include "io/window_state.h"
#include "platform/window/display.h"
#include "run/command_line.h"
#include "run/frame_hooks.h"
#include "run/game_save.h"
#include "run/global_variables.h"
#include "run/misc_builtins.h"
#include "run/pass_hooks.h"
#include "run/runner_slots.h"
#include "sprite/surface_builtins.h"
#include "sprite/window_ops.h"
#include "vm/runner_hooks.h"

namespace {

bool CreateWindowSlot(int width, int height) {
  return Window_Create(width, height);
}
// Reads the global at each call, so the renderer follows a window that is created, replaced or
// destroyed after registration.
PlatformWindow* CurrentGameWindow() {
  return g_GameWindow;
}
// Forces the top byte to 0xFF whatever the stored colour has there, so 0x00402010 reaches the
// renderer as 0xFF402010. The GetColour entry of the window operations hands out the stored value
// without this change.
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

// Narrows the room position to float for the global-variable hooks. RoomMouseX hands the same
// position to the window operations as a double, so a fraction beyond float precision can differ
// between the two.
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
  // A negative key is ignored and the current key stays; without the test the cast would turn -1
  // into 4294967295.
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
  // Keeps the low eight bits and then reads them as a signed byte: 321 becomes 65, and 233 becomes
  // -23.
  IO_SetLastChar(int8_t(uint8_t(byte)));
}

// Writes at most max rectangles and returns how many were written. d walks the displays and n the
// filled places, so a display whose information cannot be had leaves no gap. With three displays
// of which the second fails, out[0] and out[1] hold displays 0 and 2 and the result is 2; an index
// into out is therefore not always a display number.
int DisplayOutputs(WindowOutputRect* out, int max) {
  const int count = PlatformDisplay_Count();
  int n = 0;
  for (int d = 0; d < count && n < max; ++d) {
    DisplayInfo info;
    if (!PlatformDisplay_GetInfo(d, &info)) continue;
    // Stores edges, not sizes: a display at x 1920 with width 1280 gives left 1920 and right 3200,
    // where right and bottom lie one past the last pixel.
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

// Serves both the view-mapping hook and the display reset below. It stores the two figures
// unchecked, so a caller that may hold an empty size has to test it first.
void SetRecordedWindowSize(int32_t w, int32_t h) {
  g_WindowRecordedWidth = w;
  g_WindowRecordedHeight = h;
}

// The renderer's display reset applies the requested size; window_get_width and
// window_get_height report the size it leaves.
void (*g_rendererReset)() = nullptr;
void ResetDisplayAndRecordSize() {
  if (g_rendererReset) g_rendererReset();
  // The back buffer is read only after the renderer's reset has run, because that reset may change
  // it. If either dimension is zero or negative, the earlier record stays as it was.
  if (g_BackBufferWidth > 0 && g_BackBufferHeight > 0)
    SetRecordedWindowSize(g_BackBufferWidth, g_BackBufferHeight);
}
// Puts the recording wrapper in front of the renderer's own reset. The local name is a reference
// to the hook, so assigning to it changes the hook itself.
void FollowDisplayResets() {
  void (*&reset)() = g_FrameHooks.ResetDisplay;
  // An empty slot offers nothing to wrap. The second test makes a repeated call harmless:
  // otherwise g_rendererReset would point at the wrapper, which would then call itself without
  // end.
  if (!reset || reset == ResetDisplayAndRecordSize) return;
  g_rendererReset = reset;
  reset = ResetDisplayAndRecordSize;
}

// Most operations match the window functions and are stored directly. The display list and the
// view and room mouse positions go through the adapters above, which supply the signatures used
// here.
void FillWindowOps() {
  WindowOps& o = g_WindowOps;
  Fill(o.SetCaption, Window_SetCaption);
  Fill(o.GetCaption, Window_GetCaption);
  Fill(o.SetColour, Window_SetColour);
  Fill(o.GetColour, Window_GetColour);
  Fill(o.SetCursor, Window_SetCursor);
  Fill(o.GetCursor, Window_GetCursor);
  Fill(o.SetFullscreen, Window_SetFullscreen);
  Fill(o.IsFullscreen, Window_IsFullscreen);
  Fill(o.IsVisible, Window_IsVisible);
  Fill(o.SetPosition, Window_SetPosition);
  Fill(o.SetSize, Window_SetSize);
  Fill(o.SetMinWidth, Window_SetMinWidth);
  Fill(o.SetMaxWidth, Window_SetMaxWidth);
  Fill(o.SetMinHeight, Window_SetMinHeight);
  Fill(o.SetMaxHeight, Window_SetMaxHeight);
  Fill(o.Center, Window_Center);
  Fill(o.GetX, Window_GetX);
  Fill(o.GetY, Window_GetY);
  Fill(o.GetClientWidth, Window_GetClientWidth);
  Fill(o.GetClientHeight, Window_GetClientHeight);
  Fill(o.GetOutputs, DisplayOutputs);
  Fill(o.GetMouseX, Window_GetMouseX);
  Fill(o.GetMouseY, Window_GetMouseY);
  Fill(o.SetMousePos, Window_SetMousePos);
  Fill(o.GetViewMouseX, ViewMouseX);
  Fill(o.GetViewMouseY, ViewMouseY);
  Fill(o.GetMouseRoomX, RoomMouseX);
  Fill(o.GetMouseRoomY, RoomMouseY);
  Fill(o.HasFocus, Window_HasFocus);
}

// The mouse-button and keyboard-string accessors are stored directly, while the key and
// last-character ones go through adapters that convert between the hooks' int and the input
// layer's own types.
void FillInputHooks() {
  GlobalVariableHooks& v = g_GlobalVariableHooks;
  Fill(v.MouseRoomX, MouseRoomX);
  Fill(v.MouseRoomY, MouseRoomY);
  Fill(v.GetMouseButton, IO_GetMouseButton);
  Fill(v.SetMouseButton, IO_SetMouseButton);
  Fill(v.GetLastMouseButton, IO_GetLastMouseButton);
  Fill(v.SetLastMouseButton, IO_SetLastMouseButton);
  Fill(v.GetKeyboardKey, GetKeyboardKey);
  Fill(v.SetKeyboardKey, SetKeyboardKey);
  Fill(v.GetLastKey, GetLastKey);
  Fill(v.SetLastKey, SetLastKey);
  Fill(v.GetLastChar, GetLastChar);
  Fill(v.SetLastChar, SetLastChar);
  Fill(v.GetKeyboardString, IO_GetKeyboardString);
  Fill(v.SetKeyboardString, IO_SetKeyboardString);
  Fill(v.WindowClientWidth, Window_GetClientWidth);
  Fill(v.WindowClientHeight, Window_GetClientHeight);

  PassHooks& p = g_PassHooks;
  Fill(p.KeyPressedThisStep, IO_AnyKeyPressed);
  Fill(p.KeyReleasedThisStep, IO_AnyKeyReleased);
  Fill(p.KeyHeld, IO_AnyKeyDown);
  Fill(p.KeyDown, IO_IsKeyDown);
  Fill(p.KeyPressed, IO_IsKeyPressed);
  Fill(p.KeyReleased, IO_IsKeyReleased);
  Fill(p.ButtonDown, ButtonDown);
  Fill(p.ButtonPressed, ButtonPressed);
  Fill(p.ButtonReleased, ButtonReleased);
  Fill(p.WheelUp, WheelUp);
  Fill(p.WheelDown, WheelDown);
  Fill(p.PerformOnInstancesUnderMouse, IO_PerformMouseEventAtMouse);
  Fill(p.PerformEnterLeave, IO_UpdateMouseEnterLeave);
  Fill(p.UpdateMouseRoomPosition, IO_UpdateMouseRoomPosition);
  Fill(p.WindowVisible, Window_IsVisible);
  Fill(p.GestureStep, Gesture_Update);
}

// The support layer's message box and open-file dialog, and window_handle and
// window_device, over the dialogs and the window of this module.
int SupportMessageBox(const char* caption, const char* text) {
  // A null caption or text is turned into an empty one before the request is filled. The dialog's
  // outcome is not looked at: the caller gets 1 however it was closed.
  DialogRequest request;
  request.kind = DialogKind::kMessage;
  request.title = caption ? caption : "";
  request.text = text ? text : "";
  Dialog_RunModal(request);
  return 1;
}
char* SupportOpenFile(const char* filterName, const char* filterPattern) {
  // Joins name and pattern with a bar, the form the dialog call takes: "Text" and "*.txt" give
  // "Text|*.txt". A null part counts as empty, so two nulls give just "|".
  const std::string filter =
      std::string(filterName ? filterName : "") + "|" + (filterPattern ? filterPattern : "");
  std::string path;
  // Null tells the caller that no file was chosen; path is used only when the dialog reports
  // success.
  if (!Dialog_GetOpenFileName(filter.c_str(), "", nullptr, nullptr, &path)) return nullptr;
  // path is destroyed on return, so the caller gets a duplicate, which this module keeps no record
  // of and does not free.
  return VXStrDup(path.c_str());
}
// Overwrites the three fields directly and releases nothing, so result must not arrive holding a
// value that still needs freeing.
void SetPointer(RValue& result, void* pointer) {
  result.ptr = pointer;
  result.flags = 0;
  result.kind = KIND_PTR;
}
// The value is the address held in g_GameWindow. A null global still gives a result of pointer
// kind, so a script must test the pointer and not the kind.
void WindowHandle(RValue& result, CInstance*, CInstance*, int, RValue*) {
  SetPointer(result, g_GameWindow);
}
void WindowDevice(RValue& result, CInstance*, CInstance*, int, RValue*) {
  SetPointer(result, GR_D3D_Device);
}

void FillDialogHooks() {
  Fill(Support_MessageBoxHook, SupportMessageBox);
  Fill(Support_OpenFileHook, SupportOpenFile);
  // Availability is asked at each call instead of being fixed at registration. The lambda captures
  // nothing, which lets it convert to a plain function pointer.
  Fill(Support_OpenFileAvailableHook, [] { return Dialog_CanShow(DialogKind::kOpenFile); });
  Fill(Support_BeforeModalHook, GR_Display_BeforeModal);
  Fill(g_RunnerHooks.ErrorDialog_Show, ErrorDialog_Show);
  Fill(g_RunnerSlots.ErrorForm_Create, ErrorDialog_Init);
  Fill(g_MiscHooks.windowHandle, WindowHandle);
  Fill(g_MiscHooks.windowDevice, WindowDevice);
}

// The options file's defaults of the command line, then its virtual buttons.
void ApplyOptionsIni(OptionsReader* ini) {
  CmdLine_ApplyOptionsDefaults(ini);
  IO_LoadVirtualButtons(ini);
}

void FillVirtualKeyHooks() {
  auto& apply = g_RunnerSlots.OptionsIni_Apply;
  // The slot may already hold the command-line step alone. Replacing that loses nothing, since
  // ApplyOptionsIni calls it first and then loads the virtual buttons. Any other function found
  // here is left in place.
  if (!apply || apply == CmdLine_ApplyOptionsDefaults) apply = ApplyOptionsIni;
  Fill(g_FrameHooks.DrawVirtualButtons, IO_DrawVirtualButtons);
  Fill(g_FrameHooks.FreeVirtualKeys, IO_DeleteAllVirtualKeys);
  Fill(g_GameSaveHooks.WriteVirtualKeys, IO_WriteVirtualKeys);
  Fill(g_GameSaveHooks.CheckVirtualKeys, IO_CheckVirtualKeys);
  Fill(g_GameSaveHooks.ReadVirtualKeys, IO_ReadVirtualKeys);
}

}  // namespace

// The body stores function pointers and calls the other registration routines; the window and the
// input state are set up later, when the runner calls the Window_Init, Window_Create and IO_Init
// slots.
void Io_RegisterModule() {
  RunnerSlots& s = g_RunnerSlots;
  Fill(s.Window_Init, Window_Init);
  Fill(s.Window_Create, CreateWindowSlot);
  Fill(s.Window_SetFocus, Window_SetFocus);
  Fill(s.IO_Init, IO_Init);
  Fill(s.IO_Shutdown, IO_Shutdown);
  Fill(s.IO_SetInputState, IO_SetInputState);
  Fill(g_RunnerFreeSteps.GameWindow, Window_Destroy);
  Fill(g_RunnerFreeSteps.Gestures, Gesture_ClearAll);

  FrameHooks& f = g_FrameHooks;
  Fill(f.WindowEvent, WindowEventSlot);
  Fill(f.IOUpdate, IO_Update);
  Fill(f.IOClear, IO_Clear);
  Fill(f.WindowInFront, WindowInFront);
  // Reads the option when the frame loop asks, so options loaded after registration still take
  // effect.
  Fill(f.FreezeWhenUnfocused, [] { return g_Options.option[kOptionFreezeUnfocused]; });
  Fill(f.SetCursor, Window_SetCursor);
  Fill(f.ShowCursorOption, Window_ShowCursorOption);
  // Has to run after the renderer has set its reset hook. With the slot still empty the call does
  // nothing, and later resets would not update the recorded window size.
  FollowDisplayResets();
  // The same function also sits in the frame hooks, so clearing through either table acts on one
  // input state.
  Fill(g_RunnerHooks.IO_Clear, IO_Clear);
  Fill(Support_WindowCaptionHook, Window_GetCaption);

  Fill(g_GfxHooks.GameWindow, CurrentGameWindow);
  Fill(g_GfxHooks.WindowColour, WindowColour);
  Fill(g_GfxHooks.WindowHasFocus, Window_HasFocus);
  Fill(g_GfxHooks.WindowIsActive, Window_IsActive);
  Fill(g_OptionsHooks.SetWindowColour, Window_SetColour);

  ViewMappingHooks& m = g_ViewMappingHooks;
  Fill(m.Set, Window_SetViewMapping);
  Fill(m.Clear, Window_ClearViewMapping);
  Fill(m.SetPortScale, Window_SetPortScale);
  Fill(m.SetAppSurfaceInUse, Window_SetAppSurfaceInUse);
  Fill(m.AppSurfaceRect, Window_GetAppSurfaceRect);
  Fill(m.SetRecordedWindowSize, SetRecordedWindowSize);
  Fill(m.MousePosition, MouseWindowPosition);
  // Screen saving and the view mapping share one source for the application surface's rectangle,
  // so the two cannot disagree about where it lies.
  Fill(g_ScreenSaveHooks.AppSurfaceRect, Window_GetAppSurfaceRect);

  FillWindowOps();
  FillInputHooks();
  // Only the registrar is stored here; the built-in names are added when start-up calls it.
  Fill(g_KVLRegistrars.Interaction, Interaction_RegisterFunctions);
  FillDialogHooks();
  FillVirtualKeyHooks();
  Platform_RegisterModule();
  // The display, GUI and device-input names join the platform family at their place.
  Fill(g_PlatformDisplayRegistrar, Display_RegisterFunctions);
  Gamepad_RegisterModule();
}
