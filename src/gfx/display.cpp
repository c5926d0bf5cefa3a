// The display functions behind the display built-ins.
#include "gfx/display.h"

#include <SDL2/SDL.h>

#include <vector>

#include "gfx/d3d_globals.h"
#include "gfx/gfx_hooks.h"
#include "platform/window/display.h"
#include "platform/window/window.h"

namespace {

// Answers display questions and changes modes through SDL for display 0, and reads the drawing and
// output sizes straight from the renderer's globals. The setters and the test share one path:
// ApplyMode checks the request against the mode list, then completes it from the current mode and
// gives the window SDL's closest match. While SDL's video subsystem is down, mode requests fail,
// depth and frequency read -1 and the mouse reads 0.
int g_screenOverrideW = 0, g_screenOverrideH = 0;

bool CurrentMode(SDL_DisplayMode* mode) {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
  return SDL_GetCurrentDisplayMode(0, mode) == 0;
}

// Whether the primary display offers the mode; fields of 0 or less match anything.
bool ModeAvailable(int width, int height, int frequency, int depth) {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
  const int count = SDL_GetNumDisplayModes(0);
  for (int i = 0; i < count; ++i) {
    SDL_DisplayMode m;
    if (SDL_GetDisplayMode(0, i, &m) != 0) continue;
    int bits = int(SDL_BITSPERPIXEL(m.format));
    if (bits == 24) bits = 32;
    if (width > 0 && m.w != width) continue;
    if (height > 0 && m.h != height) continue;
    // A listed rate of 0 means SDL does not know it, so such a mode passes for whatever frequency
    // is asked.
    if (frequency > 0 && m.refresh_rate != 0 && m.refresh_rate != frequency) continue;
    // A request for 16 bits also accepts 32-bit modes. Depth only filters here; ApplyMode does not
    // carry it into the mode it asks for.
    if (depth > 0 && bits != depth && !(depth == 16 && bits == 32)) continue;
    return true;
  }
  return false;
}

// A mode is only ever switched for a window in full screen: the desktop of a windowed
// game stays as the user set it.
bool ApplyMode(int width, int height, int frequency, int depth, bool test) {
  if (!ModeAvailable(width, height, frequency, depth)) return false;
  if (test) return true;
  SDL_Window* window = g_SwapChainWindow ? g_SwapChainWindow->sdl_window() : nullptr;
  // True without a full-screen window means only that the mode is offered; nothing has been
  // switched.
  if (!window || !(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN)) return true;
  SDL_DisplayMode current;
  if (!CurrentMode(&current)) return false;
  // Fields left at 0 keep their current values: at 1920 x 1080 and 60 Hz, a request for 144 Hz
  // alone becomes 1920 x 1080 at 144.
  SDL_DisplayMode want = current;
  if (width > 0) want.w = width;
  if (height > 0) want.h = height;
  if (frequency > 0) want.refresh_rate = frequency;
  SDL_DisplayMode closest;
  // The list check looked only at the fields given, so the completed combination may not exist as
  // such; SDL picks the nearest, or returns null when no listed mode is large enough.
  if (!SDL_GetClosestDisplayMode(0, &want, &closest)) return false;
  return SDL_SetWindowDisplayMode(window, &closest) == 0;
}

}  // namespace

int32_t GR_Display_GetColourDepth() {
  SDL_DisplayMode m;
  if (!CurrentMode(&m)) return -1;
  const int bits = int(SDL_BITSPERPIXEL(m.format));
  // A desktop of 24 colour bits keeps them in 32-bit pixels.
  return bits == 24 ? 32 : bits;
}

int32_t GR_Display_GetFrequency() {
  SDL_DisplayMode m;
  if (!CurrentMode(&m)) return -1;
  return m.refresh_rate;
}

int32_t GR_Display_GetMouseX() {
  int x = 0, y = 0;
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_GetGlobalMouseState(&x, &y);
  return x;
}

int32_t GR_Display_GetMouseY() {
  int x = 0, y = 0;
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_GetGlobalMouseState(&x, &y);
  return y;
}

bool GR_Display_SetMode(int width, int height, int frequency, int depth) {
  return ApplyMode(width, height, frequency, depth, false);
}

bool GR_Display_SetColourDepth(int depth) {
  return ApplyMode(0, 0, 0, depth, false);
}

bool GR_Display_SetFrequency(int frequency) {
  return ApplyMode(0, 0, frequency, 0, false);
}

bool GR_Display_SetSize(int width, int height) {
  return ApplyMode(width, height, 0, 0, false);
}

bool GR_Display_TestMode(int width, int height, int frequency, int depth) {
  return ApplyMode(width, height, frequency, depth, true);
}

void GR_Display_SetMousePos(int x, int y) {
  // An unset hook counts as active. With the window inactive the pointer is left alone, as the
  // user may be working elsewhere.
  const bool active = !g_GfxHooks.WindowIsActive || g_GfxHooks.WindowIsActive();
  if (active && SDL_WasInit(SDL_INIT_VIDEO)) SDL_WarpMouseGlobal(x, y);
}

int32_t GR_Display_GetWidth() {
  return g_DisplayWidth;
}

int32_t GR_Display_GetHeight() {
  return g_DisplayHeight;
}

int32_t GR_Display_GetOutputWidth() {
  return g_OutputWidth;
}

int32_t GR_Display_GetOutputHeight() {
  return g_OutputHeight;
}

int32_t GR_Display_ScreenWidth() {
  // Width and height are overridden separately; a value of 0 or less falls back to the desktop's.
  if (g_screenOverrideW > 0) return g_screenOverrideW;
  return PlatformDisplay_DesktopSize(0).width;
}

int32_t GR_Display_ScreenHeight() {
  if (g_screenOverrideH > 0) return g_screenOverrideH;
  return PlatformDisplay_DesktopSize(0).height;
}

void GR_Display_SetScreenSizeOverride(int width, int height) {
  g_screenOverrideW = width;
  g_screenOverrideH = height;
}
