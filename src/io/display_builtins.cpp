// The display, GUI-layer and device-input built-ins.
#include "io/display_builtins.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/func_internal.h"
#include "core/rvalue.h"
#include "core/value_convert.h"
#include "gfx/real_array.h"
#include "gfx/surfaces.h"
#include "io/input.h"
#include "io/interaction_builtins.h"
#include "io/view_mapping.h"
#include "io/virtual_keys.h"
#include "io/window_state.h"
#include "platform/window/display.h"
#include "room/frame_draw.h"
#include "run/runner_state.h"
#include "vm/function_registry.h"
#include "vm/runtime_error.h"

namespace {

using kvbuiltin::Args;
using kvbuiltin::SetReal;

// Stands for "no offset given". It is 2 to the 31st, which a float holds exactly, so it can be
// compared by equality, and it lies one past the largest int32_t.
constexpr float kNoGuiOffset = 2147483648.0f;

// Only display 0 is asked, whichever display the window is on. With no display, or when its
// information cannot be read, the default DPI is the answer.
float Dpi(bool horizontal) {
  DisplayInfo info;
  if (PlatformDisplay_Count() < 1 || !PlatformDisplay_GetInfo(0, &info)) return kDefaultDisplayDpi;
  const float dpi = horizontal ? info.dpi_x : info.dpi_y;
  // A display that reports no DPI counts as a standard one, so distances stay finite.
  return dpi > 0 && std::isfinite(dpi) ? dpi : kDefaultDisplayDpi;
}

// Guards the indexing of the per-device mouse arrays: negative numbers and kMouseDevices itself
// are refused.
bool ValidDevice(int32_t device) {
  return device >= 0 && device < kMouseDevices;
}

// A change made while the GUI layer is being drawn has to reach the bounds at once. At other times
// the new fields are only stored.
void RecomputeGuiWhileDrawing() {
  if (g_FrameDraw.drawingGUI) GR_UpdateGUIBounds();
}

// The size the GUI layer falls back to. Each axis is decided by itself: without an application
// surface, or when its size there is 0 or less, the window's client area counts.
int32_t AppSurfaceSize(bool width) {
  const int32_t surface = g_RunnerGlobals.applicationSurface;
  if (surface != kApplicationSurfaceNone) {
    const int32_t size = width ? Surface_GetWidth(surface) : Surface_GetHeight(surface);
    if (size > 0) return size;
  }
  return width ? Window_GetClientWidth() : Window_GetClientHeight();
}

void F_DisplayGetDpiX(RValue& result, CInstance*, CInstance*, int, RValue*) {
  SetReal(result, Display_GetDpiX());
}
void F_DisplayGetDpiY(RValue& result, CInstance*, CInstance*, int, RValue*) {
  SetReal(result, Display_GetDpiY());
}

// Replaces whatever display_set_gui_maximise left: scale and offsets go back to neutral, so only
// the size counts. A negative size is stored as given, and the width and height getters then
// answer the fallback size, as if none were set.
void F_DisplaySetGuiSize(RValue& result, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argc, argv, 2);
  FrameDrawState& f = g_FrameDraw;
  f.guiWidth = VXGetInt32(a, 0);
  f.guiHeight = VXGetInt32(a, 1);
  f.guiMaximise = false;
  f.guiOffsetX = f.guiOffsetY = kNoGuiOffset;
  f.guiScaleX = f.guiScaleY = 1.0f;
  RecomputeGuiWhileDrawing();
  SetReal(result, 0);
}

// The counterpart of display_set_gui_size: a width and height of -1 withdraw any fixed size. Every
// field gets its default before the arguments are looked at, so a call without arguments is a full
// reset.
void F_DisplaySetGuiMaximise(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  FrameDrawState& f = g_FrameDraw;
  f.guiMaximise = true;
  f.guiOffsetX = f.guiOffsetY = kNoGuiOffset;
  f.guiScaleX = f.guiScaleY = 1.0f;
  f.guiWidth = f.guiHeight = -1;
  // The order here is the script's argument order. The loop stops at argc, so arguments left out
  // keep their defaults: (2, 3) sets the scales to 2 and 3 and leaves both offsets at
  // kNoGuiOffset.
  float* targets[] = {&f.guiScaleX, &f.guiScaleY, &f.guiOffsetX, &f.guiOffsetY};
  for (int i = 0; i < 4 && i < argc; ++i) *targets[i] = VXGetFloat(argv, i);
  RecomputeGuiWhileDrawing();
}

// Any size from 0 up counts as set; a negative one means the layer follows the application surface
// or the window.
void F_DisplayGetGuiWidth(RValue& result, CInstance*, CInstance*, int, RValue*) {
  SetReal(result, g_FrameDraw.guiWidth >= 0 ? g_FrameDraw.guiWidth : AppSurfaceSize(true));
}
void F_DisplayGetGuiHeight(RValue& result, CInstance*, CInstance*, int, RValue*) {
  SetReal(result, g_FrameDraw.guiHeight >= 0 ? g_FrameDraw.guiHeight : AppSurfaceSize(false));
}

// Only flips the switch and notes the size; no surface is made or freed here.
void F_ApplicationSurfaceEnable(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argc, argv, 1);
  const double on = VXGetReal(a, 0);
  FrameDrawState& f = g_FrameDraw;
  const int32_t surface = g_RunnerGlobals.applicationSurface;
  // Tests the switch's old value, so it must come before the assignment below. The size is noted
  // even when the call leaves the surface enabled.
  if (f.appSurfaceEnabled && surface != kApplicationSurfaceNone) {
    f.restoreWidth = Surface_GetWidth(surface);
    f.restoreHeight = Surface_GetHeight(surface);
  }
  f.appSurfaceEnabled = on > 0.5;
}
void F_ApplicationSurfaceIsEnabled(RValue& result, CInstance*, CInstance*, int, RValue*) {
  SetReal(result, g_FrameDraw.appSurfaceEnabled ? 1 : 0);
}
void F_ApplicationSurfaceDrawEnable(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argc, argv, 1);
  g_FrameDraw.appSurfaceAutoDraw = VXGetReal(a, 0) > 0.5;
}
void F_ApplicationGetPosition(RValue& result, CInstance*, CInstance*, int, RValue*) {
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  Window_GetAppSurfaceRect(&x0, &y0, &x1, &y1);
  Graphics_ReturnRealArray(result, 4, double(x0), double(y0), double(x1), double(y1));
}

// One instance per kind of check: held, pressed or released. Scripts pass the device first and the
// button second, while the input layer takes them the other way round.
template <InputCheck Check>
void F_DeviceMouseCheckButton(RValue& result, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argc, argv, 2);
  const int32_t device = VXGetInt32(a, 0);
  const int32_t button = VXGetInt32(a, 1);
  SetReal(result, IO_CheckMouseButtonState(button, device, Check) ? 1 : 0);
}

void F_DeviceMouseX(RValue& result, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argc, argv, 1);
  SetReal(result, Window_GetMouseRoomX(VXGetInt32(a, 0)));
}
void F_DeviceMouseY(RValue& result, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argc, argv, 1);
  SetReal(result, Window_GetMouseRoomY(VXGetInt32(a, 0)));
}
void F_DeviceMouseRawX(RValue& result, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argc, argv, 1);
  SetReal(result, IO_GetDeviceMouseRawX(VXGetInt32(a, 0)));
}
void F_DeviceMouseRawY(RValue& result, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argc, argv, 1);
  SetReal(result, IO_GetDeviceMouseRawY(VXGetInt32(a, 0)));
}

// Both raw coordinates are needed for either answer, since the matrix may mix the axes; X only
// picks which one is returned. Floor rounds towards minus infinity, so -0.5 gives -1 where a cast
// would give 0.
template <bool X>
void F_DeviceMouseToGui(RValue& result, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argc, argv, 1);
  const int32_t device = VXGetInt32(a, 0);
  // Without this check the raw getters would answer 0, 0 for an unknown device, and that would map
  // to a believable GUI point.
  if (!ValidDevice(device)) return;  // undefined for other devices
  float gx = 0, gy = 0;
  Window_MapToGUI(float(IO_GetDeviceMouseRawX(device)), float(IO_GetDeviceMouseRawY(device)), &gx,
                  &gy);
  SetReal(result, std::floor(double(X ? gx : gy)));
}

void F_Zero(RValue& result, CInstance*, CInstance*, int, RValue*) {
  SetReal(result, 0);
}

// The slot a handle names; raises for any other handle.
VirtualButton& SlotOfHandle(RValue* args) {
  // Handles are slot numbers plus one, so handle 1 is slot 0 and handle 0 is refused. The
  // subtraction is done in 64 bits because the smallest int32_t would overflow.
  const int64_t slot = int64_t{VXGetInt32(args, 0)} - 1;
  if (!g_VirtualButtons || slot < 0 || slot >= g_VirtualButtonCount)
    VM_ThrowError("Illegal virtual key handle");
  return g_VirtualButtons[slot];
}

// Fills a slot from the table and answers its handle, which the delete, show and hide routines
// take back through SlotOfHandle.
void F_VirtualKeyAdd(RValue& result, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argc, argv, 5);
  // Set first, so that running out of slots answers -1, which SlotOfHandle refuses.
  SetReal(result, -1);
  VirtualButton* b = IO_TakeVirtualButton();
  if (!b) return;
  // All arguments are converted before the first field is written, so the slot is never left half
  // filled by a conversion that raises.
  const int32_t x = VXGetInt32(a, 0), y = VXGetInt32(a, 1);
  const int32_t w = VXGetInt32(a, 2), h = VXGetInt32(a, 3);
  const int32_t key = VXGetInt32(a, 4);
  b->x = x;
  b->y = y;
  b->width = w;
  b->height = h;
  b->key = key;
  // Edges past the integers stop at their end: a key that far out is never pressed.
  auto edge = [](int32_t from, int32_t size) {
    // The sum is formed in 64 bits before clamping: from 2147483000 with size 1000 it is
    // 2147484000, stored as 2147483647.
    return int32_t(std::clamp<int64_t>(int64_t{from} + size, INT32_MIN, INT32_MAX));
  };
  b->right = edge(x, w);
  b->bottom = edge(y, h);
  b->u = b->v = 0;
  b->button = 0;
  // A plain assignment, so a shown flag from the slot's earlier use is dropped and the key stays
  // hidden until virtual_key_show.
  b->flags = kVirtualKeyInUse;
  SetReal(result, int32_t(b - g_VirtualButtons) + 1);
}
void F_VirtualKeyDelete(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argc, argv, 1);
  VirtualButton& b = SlotOfHandle(a);
  // The pointer difference turns the checked slot back into its index, without the handle's plus
  // one.
  IO_DeleteVirtualKey(int32_t(&b - g_VirtualButtons));
}
void F_VirtualKeyShow(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argc, argv, 1);
  SlotOfHandle(a).flags |= kVirtualKeyShown;
}
void F_VirtualKeyHide(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argc, argv, 1);
  // The complement is computed as an int; the cast brings it back to the flags' 16 bits. All other
  // flags stay.
  SlotOfHandle(a).flags &= uint16_t(~kVirtualKeyShown);
}

}  // namespace

float Display_GetDpiX() {
  return Dpi(true);
}
float Display_GetDpiY() {
  return Dpi(false);
}

// Treats the point as having z 0 and does no perspective divide. With m[0] 0.5, m[4] 0 and m[12]
// -10, an x of 100 becomes 40.
void Window_MapToGUI(float x, float y, float* guiX, float* guiY) {
  const float* m = g_FrameDraw.guiInverse.m;
  *guiX = x * m[0] + y * m[4] + m[12];
  *guiY = x * m[1] + y * m[5] + m[13];
}

// The 0 for an unknown device looks the same as a real position at the window's edge, so callers
// that must tell them apart check the device first.
int32_t IO_GetDeviceMouseRawX(int32_t device) {
  return ValidDevice(device) ? g_IOState.deviceMouseX[device] : 0;
}
int32_t IO_GetDeviceMouseRawY(int32_t device) {
  return ValidDevice(device) ? g_IOState.deviceMouseY[device] : 0;
}

// Names are added in table order, each older name straight after its current one with the same
// routine and argument count, so both behave alike.
void Display_RegisterFunctions() {
  struct Entry {
    const char* name;
    const char* older;  // null when there is none
    TBuiltinRoutine routine;
    int count;
  };
  const Entry entries[] = {
      {"display_get_dpi_x", nullptr, F_DisplayGetDpiX, 0},
      {"display_get_dpi_y", nullptr, F_DisplayGetDpiY, 0},
      {"display_set_gui_size", nullptr, F_DisplaySetGuiSize, 2},
      {"display_set_gui_maximise", nullptr, F_DisplaySetGuiMaximise, 2},
      {"display_set_gui_maximize", nullptr, F_DisplaySetGuiMaximise, 2},
      {"display_get_gui_width", nullptr, F_DisplayGetGuiWidth, 0},
      {"display_get_gui_height", nullptr, F_DisplayGetGuiHeight, 0},
      {"application_surface_enable", nullptr, F_ApplicationSurfaceEnable, 1},
      {"application_surface_is_enabled", nullptr, F_ApplicationSurfaceIsEnabled, 0},
      {"application_surface_draw_enable", nullptr, F_ApplicationSurfaceDrawEnable, 1},
      {"application_get_position", nullptr, F_ApplicationGetPosition, 0},
      {"device_mouse_check_button", "Vexo_MouseCheckButton",
       F_DeviceMouseCheckButton<InputCheck::kHeld>, 2},
      {"device_mouse_check_button_pressed", "Vexo_MouseCheckButtonPressed",
       F_DeviceMouseCheckButton<InputCheck::kPressed>, 2},
      {"device_mouse_check_button_released", "Vexo_MouseCheckButtonReleased",
       F_DeviceMouseCheckButton<InputCheck::kReleased>, 2},
      {"device_mouse_x", "Vexo_MouseX", F_DeviceMouseX, 1},
      {"device_mouse_y", "Vexo_MouseY", F_DeviceMouseY, 1},
      {"device_mouse_raw_x", "Vexo_MouseXRaw", F_DeviceMouseRawX, 1},
      {"device_mouse_raw_y", "Vexo_MouseYRaw", F_DeviceMouseRawY, 1},
      {"device_mouse_x_to_gui", nullptr, F_DeviceMouseToGui<true>, 1},
      {"device_mouse_y_to_gui", nullptr, F_DeviceMouseToGui<false>, 1},
      {"device_get_tilt_x", "Vexo_GetTiltX", F_Zero, 0},
      {"device_get_tilt_y", "Vexo_GetTiltY", F_Zero, 0},
      {"device_get_tilt_z", "Vexo_GetTiltZ", F_Zero, 0},
      {"device_is_keypad_open", "Vexo_IsKeypadOpen", F_Zero, 0},
      {"virtual_key_add", "Vexo_AddVirtualKey", F_VirtualKeyAdd, 5},
      {"virtual_key_delete", "Vexo_DeleteVirtualKey", F_VirtualKeyDelete, 1},
      {"virtual_key_show", "Vexo_ShowVirtualKey", F_VirtualKeyShow, 1},
      {"virtual_key_hide", "Vexo_HideVirtualKey", F_VirtualKeyHide, 1},
  };
  for (const Entry& e : entries) {
    Function_Add(e.name, e.routine, e.count);
    if (e.older) Function_Add(e.older, e.routine, e.count);
  }
}
