// Display and window built-ins: display modes and frame-pacing settings over the
// renderer's display functions, and the game window's state through the window table.
#include <algorithm>
#include <string>

#include "core/hook.h"
#include "core/rvalue.h"
#include "core/timing.h"
#include "core/value_convert.h"
#include "gfx/d3d_device.h"
#include "gfx/d3d_globals.h"
#include "gfx/display.h"
#include "gfx/frame.h"
#include "gfx/real_array.h"
#include "run/main_loop.h"
#include "sprite/graphics_builtins.h"
#include "sprite/window_ops.h"
#include "vm/function_registry.h"

WindowOps g_WindowOps;

namespace {

// The window's state while no window module keeps it.
std::string g_Caption;
uint32_t g_WindowColour = 0xFF000000u;
int32_t g_Cursor = 0;

#define BUILTIN(name) void name(RValue& r, CInstance*, CInstance*, int, RValue* a)
#define UNUSED (void)r, (void)a

bool HasFocus() {
  return g_WindowOps.HasFocus ? g_WindowOps.HasFocus() : true;
}

// Without a window module, size and mode requests go straight to the renderer's window
// sizes and the display-reset countdown, which apply them as the window layer would.
bool IsFullscreen() {
  return g_WindowOps.IsFullscreen ? g_WindowOps.IsFullscreen() : g_WindowSizes.fullscreenRequested;
}

void SetFullscreen(bool on) {
  if (g_WindowOps.SetFullscreen) return g_WindowOps.SetFullscreen(on);
  if (on == g_WindowSizes.fullscreenRequested) return;
  if (on) {
    g_WindowSizes.savedWidth = g_BackBufferWidth;
    g_WindowSizes.savedHeight = g_BackBufferHeight;
  }
  g_WindowSizes.fullscreenRequested = on;
  DisplayResetCountdown = 10;
}

void SetSize(int w, int h) {
  if (w <= 0 || h <= 0) return;
  if (g_WindowOps.SetSize) return g_WindowOps.SetSize(w, h);
  g_WindowSizes.pendingWidth = w;
  g_WindowSizes.pendingHeight = h;
  if (w == g_BackBufferWidth && h == g_BackBufferHeight) return;
  if (g_WindowSizes.fullscreenRequested) return;
  // A reset due this very tick stays due; a longer countdown is left alone.
  if (DisplayResetCountdown <= 10 && DisplayResetCountdown != 1) DisplayResetCountdown = 10;
}

// ---- Display ------------------------------------------------------------------------------

// A display whose size is not known (reported as 0 by 0) answers the window's current
// size, so that game code dividing by the display's height never divides by 0.
int32_t WindowWidth() {
  return g_WindowOps.GetClientWidth ? g_WindowOps.GetClientWidth() : g_BackBufferWidth;
}
int32_t WindowHeight() {
  return g_WindowOps.GetClientHeight ? g_WindowOps.GetClientHeight() : g_BackBufferHeight;
}
bool DisplaySizeKnown() {
  return GR_Display_GetOutputWidth() > 0 && GR_Display_GetOutputHeight() > 0;
}
BUILTIN(F_DisplayGetWidth) {
  (void)a;
  r = double(DisplaySizeKnown() ? GR_Display_GetOutputWidth() : WindowWidth());
}
BUILTIN(F_DisplayGetHeight) {
  (void)a;
  r = double(DisplaySizeKnown() ? GR_Display_GetOutputHeight() : WindowHeight());
}
BUILTIN(F_DisplayGetColourDepth) {
  (void)a;
  r = double(GR_Display_GetColourDepth());
}
BUILTIN(F_DisplayGetFrequency) {
  (void)a;
  r = double(GR_Display_GetFrequency());
}
BUILTIN(F_DisplayGetOrientation) {
  (void)a;
  r = double(g_WindowOps.GetDisplayOrientation ? g_WindowOps.GetDisplayOrientation() : 0);
}
BUILTIN(F_DisplaySetSize) {
  const int w = VXGetInt32(a, 0), h = VXGetInt32(a, 1);
  const bool ok = GR_Display_SetSize(w, h);
  GR_D3D_ResetDisplay();
  r = ok ? 1.0 : 0.0;
}
BUILTIN(F_DisplaySetColourDepth) {
  const bool ok = GR_Display_SetColourDepth(VXGetInt32(a, 0));
  GR_D3D_ResetDisplay();
  r = ok ? 1.0 : 0.0;
}
BUILTIN(F_DisplaySetFrequency) {
  const bool ok = GR_Display_SetFrequency(VXGetInt32(a, 0));
  GR_D3D_ResetDisplay();
  r = ok ? 1.0 : 0.0;
}
BUILTIN(F_DisplaySetAll) {
  const int w = VXGetInt32(a, 0), h = VXGetInt32(a, 1), f = VXGetInt32(a, 2),
            d = VXGetInt32(a, 3);
  const bool ok = GR_Display_SetMode(w, h, f, d);
  GR_D3D_ResetDisplay();
  r = ok ? 1.0 : 0.0;
}
BUILTIN(F_DisplayTestAll) {
  const int w = VXGetInt32(a, 0), h = VXGetInt32(a, 1), f = VXGetInt32(a, 2),
            d = VXGetInt32(a, 3);
  r = GR_Display_TestMode(w, h, f, d) ? 1.0 : 0.0;
}
BUILTIN(F_DisplayReset) {
  (void)r;
  const int32_t level = VXGetInt32(a, 0);
  const bool vsync = VXGetBool(a, 1);
  const uint32_t low = uint32_t(level) & 0xFFu;
  g_MultisampleLevel = (low & g_MultisampleMask) ? int32_t(low) : 0;
  g_VSync = vsync;
  DisplayResetCountdown = 1;
}
BUILTIN(F_DisplayMouseGetX) {
  (void)a;
  r = double(GR_Display_GetMouseX());
}
BUILTIN(F_DisplayMouseGetY) {
  (void)a;
  r = double(GR_Display_GetMouseY());
}
BUILTIN(F_DisplayMouseSet) {
  (void)r;
  const int x = VXGetInt32(a, 0), y = VXGetInt32(a, 1);
  if (HasFocus()) GR_Display_SetMousePos(x, y);
}
BUILTIN(F_DisplaySetSleepMargin) {
  (void)r;
  g_SleepMargin = VXGetInt32(a, 0);
}
BUILTIN(F_DisplayGetSleepMargin) {
  (void)a;
  r = double(uint32_t(g_SleepMargin));
}
BUILTIN(F_DisplaySetTimingMethod) {
  (void)r;
  const int32_t method = VXGetInt32(a, 0);
  if (method == 0) g_SleepTimingChosen = true;
  if (method == 1) g_SleepTimingChosen = false;
}
BUILTIN(F_DisplayGetTimingMethod) {
  (void)a;
  r = g_SleepTimingChosen ? 0.0 : 1.0;
}
BUILTIN(F_ReturnZero) {
  (void)a;
  r = 0.0;
}
BUILTIN(F_Nothing) {
  UNUSED;
}

// ---- Window -------------------------------------------------------------------------------

BUILTIN(F_WindowSetCaption) {
  (void)r;
  const char* text = VXGetString(a, 0);
  if (g_WindowOps.SetCaption)
    g_WindowOps.SetCaption(text);
  else
    g_Caption = text ? text : "";
}
BUILTIN(F_WindowGetCaption) {
  (void)a;
  RValue_CreateString(&r, g_WindowOps.GetCaption ? g_WindowOps.GetCaption() : g_Caption.c_str());
}
BUILTIN(F_WindowSetColour) {
  (void)r;
  const uint32_t c = (uint32_t(VXGetInt32(a, 0)) & 0xFFFFFFu) | 0xFF000000u;
  if (g_WindowOps.SetColour)
    g_WindowOps.SetColour(c);
  else
    g_WindowColour = c;
}
BUILTIN(F_WindowGetColour) {
  (void)a;
  r = double((g_WindowOps.GetColour ? g_WindowOps.GetColour() : g_WindowColour) & 0xFFFFFFu);
}
BUILTIN(F_WindowSetCursor) {
  (void)r;
  const int32_t c = VXGetInt32(a, 0);
  if (g_WindowOps.SetCursor)
    g_WindowOps.SetCursor(c);
  else
    g_Cursor = c;
}
BUILTIN(F_WindowGetCursor) {
  (void)a;
  r = double(g_WindowOps.GetCursor ? g_WindowOps.GetCursor() : g_Cursor);
}
BUILTIN(F_WindowSetFullscreen) {
  (void)r;
  SetFullscreen(VXGetBool(a, 0));
}
BUILTIN(F_WindowGetFullscreen) {
  (void)a;
  r = IsFullscreen() ? 1.0 : 0.0;
}
BUILTIN(F_WindowGetVisible) {
  (void)a;
  r = !g_WindowOps.IsVisible || g_WindowOps.IsVisible() ? 1.0 : 0.0;
}
BUILTIN(F_WindowSetPosition) {
  (void)r;
  const int x = VXGetInt32(a, 0), y = VXGetInt32(a, 1);
  Call(g_WindowOps.SetPosition, x, y);
}
BUILTIN(F_WindowSetSize) {
  (void)r;
  const int w = VXGetInt32(a, 0), h = VXGetInt32(a, 1);
  SetSize(w, h);
}
BUILTIN(F_WindowSetRectangle) {
  (void)r;
  const int x = VXGetInt32(a, 0), y = VXGetInt32(a, 1), w = VXGetInt32(a, 2),
            h = VXGetInt32(a, 3);
  Call(g_WindowOps.SetPosition, x, y);
  SetSize(w, h);
}
template <int kWhich>
BUILTIN(F_WindowSetLimit) {
  (void)r;
  const int v = VXGetInt32(a, 0);
  void (*op)(int32_t) = kWhich == 0   ? g_WindowOps.SetMinWidth
                        : kWhich == 1 ? g_WindowOps.SetMaxWidth
                        : kWhich == 2 ? g_WindowOps.SetMinHeight
                                      : g_WindowOps.SetMaxHeight;
  if (op) op(v);
}
BUILTIN(F_WindowCenter) {
  UNUSED;
  Call(g_WindowOps.Center);
}
int32_t Get(int32_t (*op)()) {
  return op ? op() : 0;
}
BUILTIN(F_WindowGetX) {
  (void)a;
  r = double(Get(g_WindowOps.GetX));
}
BUILTIN(F_WindowGetY) {
  (void)a;
  r = double(Get(g_WindowOps.GetY));
}
BUILTIN(F_WindowGetWidth) {
  (void)a;
  r = double(WindowWidth());
}
BUILTIN(F_WindowGetHeight) {
  (void)a;
  r = double(WindowHeight());
}
BUILTIN(F_WindowGetVisibleRects) {
  const double x1 = VXGetReal(a, 0), y1 = VXGetReal(a, 1), x2 = VXGetReal(a, 2),
               y2 = VXGetReal(a, 3);
  WindowOutputRect outputs[16];
  int count = 0;
  if (g_WindowOps.GetOutputs) {
    count = std::clamp(g_WindowOps.GetOutputs(outputs, 16), 0, 16);
  } else {
    outputs[0] = {0, 0, GR_Display_ScreenWidth(), GR_Display_ScreenHeight()};
    count = 1;
  }
  double values[16 * 8];
  for (int i = 0; i < count; ++i) {
    const WindowOutputRect& o = outputs[i];
    double* v = values + i * 8;
    const bool overlaps = o.left < x2 && o.right > x1 && o.top < y2 && o.bottom > y1;
    v[0] = overlaps ? std::max(x1, double(o.left)) : 0.0;
    v[1] = overlaps ? std::max(y1, double(o.top)) : 0.0;
    v[2] = overlaps ? std::min(x2, double(o.right)) : 0.0;
    v[3] = overlaps ? std::min(y2, double(o.bottom)) : 0.0;
    v[4] = o.left;
    v[5] = o.top;
    v[6] = o.right;
    v[7] = o.bottom;
  }
  Graphics_ReturnRealArrayOf(r, count * 8, values);
}
BUILTIN(F_WindowMouseGetX) {
  (void)a;
  r = double(Get(g_WindowOps.GetMouseX));
}
BUILTIN(F_WindowMouseGetY) {
  (void)a;
  r = double(Get(g_WindowOps.GetMouseY));
}
BUILTIN(F_WindowMouseSet) {
  (void)r;
  const int x = VXGetInt32(a, 0), y = VXGetInt32(a, 1);
  if (HasFocus() && g_WindowOps.SetMousePos) g_WindowOps.SetMousePos(x, y);
}
BUILTIN(F_WindowViewMouseGetX) {
  const int32_t view = VXGetInt32(a, 0);
  r = g_WindowOps.GetViewMouseX ? g_WindowOps.GetViewMouseX(view) : 0.0;
}
BUILTIN(F_WindowViewMouseGetY) {
  const int32_t view = VXGetInt32(a, 0);
  r = g_WindowOps.GetViewMouseY ? g_WindowOps.GetViewMouseY(view) : 0.0;
}
BUILTIN(F_WindowViewsMouseGetX) {
  (void)a;
  r = g_WindowOps.GetMouseRoomX ? g_WindowOps.GetMouseRoomX(0) : 0.0;
}
BUILTIN(F_WindowViewsMouseGetY) {
  (void)a;
  r = g_WindowOps.GetMouseRoomY ? g_WindowOps.GetMouseRoomY(0) : 0.0;
}

#undef BUILTIN
#undef UNUSED

}  // namespace

void Graphics_RegisterDisplayAndWindow() {
  Function_Add("display_get_width", F_DisplayGetWidth, 0);
  Function_Add("display_get_height", F_DisplayGetHeight, 0);
  Function_Add("display_get_colordepth", F_DisplayGetColourDepth, 0);
  Function_Add("display_get_frequency", F_DisplayGetFrequency, 0);
  Function_Add("display_get_orientation", F_DisplayGetOrientation, 0);
  Function_Add("display_set_size", F_DisplaySetSize, 2);
  Function_Add("display_set_colordepth", F_DisplaySetColourDepth, 1);
  Function_Add("display_set_frequency", F_DisplaySetFrequency, 1);
  Function_Add("display_set_all", F_DisplaySetAll, 4);
  Function_Add("display_test_all", F_DisplayTestAll, 4);
  Function_Add("display_reset", F_DisplayReset, 2);
  Function_Add("display_mouse_get_x", F_DisplayMouseGetX, 0);
  Function_Add("display_mouse_get_y", F_DisplayMouseGetY, 0);
  Function_Add("display_mouse_set", F_DisplayMouseSet, 2);
  Function_Add("display_set_sleep_margin", F_DisplaySetSleepMargin, 1);
  Function_Add("display_get_sleep_margin", F_DisplayGetSleepMargin, 0);
  Function_Add("display_set_timing_method", F_DisplaySetTimingMethod, 1);
  Function_Add("display_get_timing_method", F_DisplayGetTimingMethod, 0);
  Function_Add("display_set_windows_alternate_sync", F_ReturnZero, 1);
  Function_Add("display_set_ui_visibility", F_ReturnZero, 1);

  Function_Add("window_set_caption", F_WindowSetCaption, 1);
  Function_Add("window_get_caption", F_WindowGetCaption, 0);
  Function_Add("window_set_colour", F_WindowSetColour, 1);
  Function_Add("window_set_color", F_WindowSetColour, 1);
  Function_Add("window_get_colour", F_WindowGetColour, 0);
  Function_Add("window_get_color", F_WindowGetColour, 0);
  Function_Add("window_set_cursor", F_WindowSetCursor, 1);
  Function_Add("window_get_cursor", F_WindowGetCursor, 0);
  Function_Add("window_set_fullscreen", F_WindowSetFullscreen, 1);
  Function_Add("window_get_fullscreen", F_WindowGetFullscreen, 0);
  Function_Add("window_get_visible", F_WindowGetVisible, 0);
  Function_Add("window_set_position", F_WindowSetPosition, 2);
  Function_Add("window_set_size", F_WindowSetSize, 2);
  Function_Add("window_set_rectangle", F_WindowSetRectangle, 4);
  Function_Add("window_set_min_width", F_WindowSetLimit<0>, 1);
  Function_Add("window_set_max_width", F_WindowSetLimit<1>, 1);
  Function_Add("window_set_min_height", F_WindowSetLimit<2>, 1);
  Function_Add("window_set_max_height", F_WindowSetLimit<3>, 1);
  Function_Add("window_center", F_WindowCenter, 0);
  Function_Add("window_get_x", F_WindowGetX, 0);
  Function_Add("window_get_y", F_WindowGetY, 0);
  Function_Add("window_get_width", F_WindowGetWidth, 0);
  Function_Add("window_get_height", F_WindowGetHeight, 0);
  Function_Add("window_get_visible_rects", F_WindowGetVisibleRects, 4);
  Function_Add("window_mouse_get_x", F_WindowMouseGetX, 0);
  Function_Add("window_mouse_get_y", F_WindowMouseGetY, 0);
  Function_Add("window_mouse_set", F_WindowMouseSet, 2);
  Function_Add("window_view_mouse_get_x", F_WindowViewMouseGetX, 1);
  Function_Add("window_view_mouse_get_y", F_WindowViewMouseGetY, 1);
  Function_Add("window_views_mouse_get_x", F_WindowViewsMouseGetX, 0);
  Function_Add("window_views_mouse_get_y", F_WindowViewsMouseGetY, 0);
  Function_Add("window_default", F_Nothing, 0);
  Function_Add("window_set_showborder", F_Nothing, 1);
  Function_Add("window_set_showicons", F_Nothing, 1);
  Function_Add("window_set_sizeable", F_Nothing, 1);
  Function_Add("window_set_stayontop", F_Nothing, 1);
  Function_Add("window_set_visible", F_Nothing, 1);
  Function_Add("window_view_mouse_set", F_Nothing, 3);
  Function_Add("window_views_mouse_set", F_Nothing, 2);
  Function_Add("window_get_showborder", F_ReturnZero, 0);
  Function_Add("window_get_showicons", F_ReturnZero, 0);
  Function_Add("window_get_sizeable", F_ReturnZero, 0);
  Function_Add("window_get_stayontop", F_ReturnZero, 0);
}
