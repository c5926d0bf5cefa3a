// Display and window built-ins: display modes and frame-pacing settings over the
// renderer's display functions, and the game window's state through the window table.
#include <algorithm>
#include <string>

#include "core/builtin_signature.h"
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

// Connects the display, window and frame-pacing built-ins to the renderer and to the g_WindowOps
// table. Window calls look at the table's slot first; where it is empty they fall back on local
// variables, the renderer's window sizes or a fixed answer such as 0. Without a window module, a
// size or fullscreen request is only recorded, and DisplayResetCountdown leads to the reset that
// picks it up. The display mode setters call the renderer directly and then reset the display.
WindowOps g_WindowOps;

namespace {

// The window's state while no window module keeps it.
std::string g_Caption;
uint32_t g_WindowColour = 0xFF000000u;
int32_t g_Cursor = 0;

#define UNUSED (void)result, (void)args

bool HasFocus() {
  // Without a focus hook the window counts as focused, so the mouse setters that ask here are not
  // blocked.
  return Ask(g_WindowOps.HasFocus, true);
}

// Without a window module, size and mode requests go straight to the renderer's window
// sizes and the display-reset countdown, which apply them as the window layer would.
bool IsFullscreen() {
  // The fallback is the requested state, not the one on screen, so a read straight after switching
  // fullscreen on already answers true while the reset is still counting down.
  return Ask(g_WindowOps.IsFullscreen, g_WindowSizes.fullscreenRequested);
}

void SetFullscreen(bool on) {
  if (g_WindowOps.SetFullscreen) return g_WindowOps.SetFullscreen(on);
  // A repeated request stops here; otherwise a second "on" would overwrite the saved window size
  // with the current back buffer's and restart the countdown.
  if (on == g_WindowSizes.fullscreenRequested) return;
  if (on) {
    g_WindowSizes.savedWidth = g_BackBufferWidth;
    g_WindowSizes.savedHeight = g_BackBufferHeight;
  }
  g_WindowSizes.fullscreenRequested = on;
  DisplayResetCountdown = 10;
}

void SetSize(int w, int h) {
  // Zero or negative sizes are dropped before the hook is looked at, so a window module gets only
  // positive sizes from here.
  if (w <= 0 || h <= 0) return;
  if (g_WindowOps.SetSize) return g_WindowOps.SetSize(w, h);
  // Recorded before the early returns below, because asking for 1024 x 768 and then for the
  // current 800 x 600 has to replace the pending size even though the second call starts no reset.
  // While fullscreen is requested, the size is likewise stored without a reset.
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
  return Ask(g_WindowOps.GetClientWidth, g_BackBufferWidth);
}
int32_t WindowHeight() {
  return Ask(g_WindowOps.GetClientHeight, g_BackBufferHeight);
}
// Both sides must be positive, so that width and height come from the same source. An output
// reported as 1920 by 0 makes both getters answer the window's size, not a mix of the two.
bool DisplaySizeKnown() {
  return GR_Display_GetOutputWidth() > 0 && GR_Display_GetOutputHeight() > 0;
}
KV_BUILTIN(F_DisplayGetWidth) {
  (void)args;
  result = double(DisplaySizeKnown() ? GR_Display_GetOutputWidth() : WindowWidth());
}
KV_BUILTIN(F_DisplayGetHeight) {
  (void)args;
  result = double(DisplaySizeKnown() ? GR_Display_GetOutputHeight() : WindowHeight());
}
KV_BUILTIN(F_DisplayGetColourDepth) {
  (void)args;
  result = double(GR_Display_GetColourDepth());
}
KV_BUILTIN(F_DisplayGetFrequency) {
  (void)args;
  result = double(GR_Display_GetFrequency());
}
KV_BUILTIN(F_DisplayGetOrientation) {
  (void)args;
  result = double(Ask(g_WindowOps.GetDisplayOrientation, 0));
}
KV_BUILTIN(F_DisplaySetSize) {
  const int w = VXGetInt32(args, 0), h = VXGetInt32(args, 1);
  // The outcome is kept first because the reset that follows runs whether or not the renderer
  // accepted the size. The depth, frequency and combined setters below follow the same pattern.
  const bool ok = GR_Display_SetSize(w, h);
  GR_D3D_ResetDisplay();
  result = ok ? 1.0 : 0.0;
}
KV_BUILTIN(F_DisplaySetColourDepth) {
  const bool ok = GR_Display_SetColourDepth(VXGetInt32(args, 0));
  GR_D3D_ResetDisplay();
  result = ok ? 1.0 : 0.0;
}
KV_BUILTIN(F_DisplaySetFrequency) {
  const bool ok = GR_Display_SetFrequency(VXGetInt32(args, 0));
  GR_D3D_ResetDisplay();
  result = ok ? 1.0 : 0.0;
}
KV_BUILTIN(F_DisplaySetAll) {
  const int w = VXGetInt32(args, 0), h = VXGetInt32(args, 1), f = VXGetInt32(args, 2),
            d = VXGetInt32(args, 3);
  const bool ok = GR_Display_SetMode(w, h, f, d);
  GR_D3D_ResetDisplay();
  result = ok ? 1.0 : 0.0;
}
KV_BUILTIN(F_DisplayTestAll) {
  const int w = VXGetInt32(args, 0), h = VXGetInt32(args, 1), f = VXGetInt32(args, 2),
            d = VXGetInt32(args, 3);
  result = GR_Display_TestMode(w, h, f, d) ? 1.0 : 0.0;
}
KV_BUILTIN(F_DisplayReset) {
  (void)result;
  const int32_t level = VXGetInt32(args, 0);
  const bool vsync = VXGetBool(args, 1);
  const uint32_t low = uint32_t(level) & 0xFFu;
  // Only the low byte of the level counts, and it is kept when it shares a bit with the mask;
  // otherwise the level becomes 0. With a mask of 14, level 4 stays 4, level 16 becomes 0 and
  // level 260 becomes 4.
  g_MultisampleLevel = (low & g_MultisampleMask) ? int32_t(low) : 0;
  g_VSync = vsync;
  // Replaces a longer countdown. SetSize leaves a value of 1 alone, so a size request right after
  // this does not postpone the reset, whereas a fullscreen change without a window module sets the
  // countdown back to 10.
  DisplayResetCountdown = 1;
}
KV_BUILTIN(F_DisplayMouseGetX) {
  (void)args;
  result = double(GR_Display_GetMouseX());
}
KV_BUILTIN(F_DisplayMouseGetY) {
  (void)args;
  result = double(GR_Display_GetMouseY());
}
KV_BUILTIN(F_DisplayMouseSet) {
  (void)result;
  const int x = VXGetInt32(args, 0), y = VXGetInt32(args, 1);
  // Without focus the request is dropped, not kept for later.
  if (HasFocus()) GR_Display_SetMousePos(x, y);
}
KV_BUILTIN(F_DisplaySetSleepMargin) {
  (void)result;
  g_SleepMargin = VXGetInt32(args, 0);
}
KV_BUILTIN(F_DisplayGetSleepMargin) {
  (void)args;
  result = double(uint32_t(g_SleepMargin));
}
KV_BUILTIN(F_DisplaySetTimingMethod) {
  (void)result;
  const int32_t method = VXGetInt32(args, 0);
  // Method 0 turns the flag on and 1 turns it off; other numbers change nothing. The getter below
  // uses the same inverted mapping, in which a true flag reads as 0.
  if (method == 0) g_SleepTimingChosen = true;
  if (method == 1) g_SleepTimingChosen = false;
}
KV_BUILTIN(F_DisplayGetTimingMethod) {
  (void)args;
  result = g_SleepTimingChosen ? 0.0 : 1.0;
}
KV_BUILTIN(F_ReturnZero) {
  (void)args;
  result = 0.0;
}
KV_BUILTIN(F_Nothing) {
  UNUSED;
}

// ---- Window -------------------------------------------------------------------------------

KV_BUILTIN(F_WindowSetCaption) {
  (void)result;
  // A null text reaches the hook as null, while the local copy turns it into an empty caption,
  // since std::string cannot be assigned a null pointer.
  const char* text = VXGetString(args, 0);
  if (g_WindowOps.SetCaption)
    g_WindowOps.SetCaption(text);
  else
    g_Caption = text ? text : "";
}
KV_BUILTIN(F_WindowGetCaption) {
  (void)args;
  RValue_CreateString(&result,
                      g_WindowOps.GetCaption ? g_WindowOps.GetCaption() : g_Caption.c_str());
}
KV_BUILTIN(F_WindowSetColour) {
  (void)result;
  // The top byte from the script is replaced by 0xFF, so 255 is stored as 0xFF0000FF. The getter
  // masks that byte off again, and the script reads back 255.
  const uint32_t c = (uint32_t(VXGetInt32(args, 0)) & 0xFFFFFFu) | 0xFF000000u;
  if (g_WindowOps.SetColour)
    g_WindowOps.SetColour(c);
  else
    g_WindowColour = c;
}
KV_BUILTIN(F_WindowGetColour) {
  (void)args;
  result = double((Ask(g_WindowOps.GetColour, g_WindowColour)) & 0xFFFFFFu);
}
KV_BUILTIN(F_WindowSetCursor) {
  (void)result;
  const int32_t c = VXGetInt32(args, 0);
  if (g_WindowOps.SetCursor)
    g_WindowOps.SetCursor(c);
  else
    g_Cursor = c;
}
KV_BUILTIN(F_WindowGetCursor) {
  (void)args;
  result = double(Ask(g_WindowOps.GetCursor, g_Cursor));
}
KV_BUILTIN(F_WindowSetFullscreen) {
  (void)result;
  SetFullscreen(VXGetBool(args, 0));
}
KV_BUILTIN(F_WindowGetFullscreen) {
  (void)args;
  result = IsFullscreen() ? 1.0 : 0.0;
}
KV_BUILTIN(F_WindowGetVisible) {
  (void)args;
  result = !g_WindowOps.IsVisible || g_WindowOps.IsVisible() ? 1.0 : 0.0;
}
KV_BUILTIN(F_WindowSetPosition) {
  (void)result;
  const int x = VXGetInt32(args, 0), y = VXGetInt32(args, 1);
  Call(g_WindowOps.SetPosition, x, y);
}
KV_BUILTIN(F_WindowSetSize) {
  (void)result;
  const int w = VXGetInt32(args, 0), h = VXGetInt32(args, 1);
  SetSize(w, h);
}
KV_BUILTIN(F_WindowSetRectangle) {
  (void)result;
  const int x = VXGetInt32(args, 0), y = VXGetInt32(args, 1), w = VXGetInt32(args, 2),
            h = VXGetInt32(args, 3);
  // The position is sent before the size and does not depend on it: with a width of 0 the move is
  // still requested, and SetSize then ignores the size.
  Call(g_WindowOps.SetPosition, x, y);
  SetSize(w, h);
}
// kWhich selects the limit: 0 minimum width, 1 maximum width, 2 minimum height, 3 maximum height,
// matching the registrations below. There is no local copy, so with an empty slot the value is
// dropped.
template <int kWhich>
KV_BUILTIN(F_WindowSetLimit) {
  (void)result;
  const int v = VXGetInt32(args, 0);
  void (*op)(int32_t) = kWhich == 0   ? g_WindowOps.SetMinWidth
                        : kWhich == 1 ? g_WindowOps.SetMaxWidth
                        : kWhich == 2 ? g_WindowOps.SetMinHeight
                                      : g_WindowOps.SetMaxHeight;
  if (op) op(v);
}
KV_BUILTIN(F_WindowCenter) {
  UNUSED;
  Call(g_WindowOps.Center);
}
int32_t Get(int32_t (*op)()) {
  return op ? op() : 0;
}
KV_BUILTIN(F_WindowGetX) {
  (void)args;
  result = double(Get(g_WindowOps.GetX));
}
KV_BUILTIN(F_WindowGetY) {
  (void)args;
  result = double(Get(g_WindowOps.GetY));
}
KV_BUILTIN(F_WindowGetWidth) {
  (void)args;
  result = double(WindowWidth());
}
KV_BUILTIN(F_WindowGetHeight) {
  (void)args;
  result = double(WindowHeight());
}
KV_BUILTIN(F_WindowGetVisibleRects) {
  const double x1 = VXGetReal(args, 0), y1 = VXGetReal(args, 1), x2 = VXGetReal(args, 2),
               y2 = VXGetReal(args, 3);
  // The 16 here, the limit passed to the hook, the clamp and the size of values belong together
  // and have to change together.
  WindowOutputRect outputs[16];
  int count = 0;
  if (g_WindowOps.GetOutputs) {
    // Limits the reported count, so that a hook answering a negative number or more than 16 cannot
    // lead the loop past the end of the arrays.
    count = std::clamp(g_WindowOps.GetOutputs(outputs, 16), 0, 16);
  } else {
    outputs[0] = {0, 0, GR_Display_ScreenWidth(), GR_Display_ScreenHeight()};
    count = 1;
  }
  // Eight numbers per output: the given rectangle clipped to it, then the output's own left, top,
  // right and bottom. A window from 1800,100 to 2100,500 over two 1920 x 1080 outputs side by side
  // gives 1800,100,1920,500 for the first and 1920,100,2100,500 for the second.
  double values[16 * 8];
  for (int i = 0; i < count; ++i) {
    const WindowOutputRect& o = outputs[i];
    double* v = values + i * 8;
    // The strict comparisons mean that a rectangle merely touching an output's edge does not
    // overlap it. The four clipped values are then 0, while the output's own edges are still
    // reported.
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
  Graphics_ReturnRealArrayOf(result, count * 8, values);
}
KV_BUILTIN(F_WindowMouseGetX) {
  (void)args;
  result = double(Get(g_WindowOps.GetMouseX));
}
KV_BUILTIN(F_WindowMouseGetY) {
  (void)args;
  result = double(Get(g_WindowOps.GetMouseY));
}
KV_BUILTIN(F_WindowMouseSet) {
  (void)result;
  const int x = VXGetInt32(args, 0), y = VXGetInt32(args, 1);
  if (HasFocus() && g_WindowOps.SetMousePos) g_WindowOps.SetMousePos(x, y);
}
KV_BUILTIN(F_WindowViewMouseGetX) {
  const int32_t view = VXGetInt32(args, 0);
  result = Ask(g_WindowOps.GetViewMouseX, 0.0, view);
}
KV_BUILTIN(F_WindowViewMouseGetY) {
  const int32_t view = VXGetInt32(args, 0);
  result = Ask(g_WindowOps.GetViewMouseY, 0.0, view);
}
KV_BUILTIN(F_WindowViewsMouseGetX) {
  (void)args;
  result = Ask(g_WindowOps.GetMouseRoomX, 0.0, 0);
}
KV_BUILTIN(F_WindowViewsMouseGetY) {
  (void)args;
  result = Ask(g_WindowOps.GetMouseRoomY, 0.0, 0);
}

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
  // These names stay callable, but F_Nothing reads no argument and writes no result. The matching
  // getters at the end answer a constant 0.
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
