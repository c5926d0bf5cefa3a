// The displays: their desktops, refresh rates, pixel densities and modes.
#include "platform/window/display.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <tuple>

namespace {

// Answers questions about the displays from SDL, or from a list given by tests, which takes its
// place in every query while it is set. Only the pointer to that list is kept, so the list must
// outlive its use. Display numbers are checked against the current count first, and what SDL
// cannot tell falls back to the defaults.
const std::vector<DisplayInfo>* g_testDisplays = nullptr;

bool IsDisplay(int display) {
  return display >= 0 && display < PlatformDisplay_Count();
}

int32_t RefreshOrDefault(int refresh_rate) {
  return refresh_rate > 0 ? refresh_rate : kDefaultRefreshRate;
}

WindowRect RectOf(const SDL_Rect& rect) {
  return WindowRect{rect.x, rect.y, rect.w, rect.h};
}

}  // namespace

void PlatformDisplay_SetTestDisplays(const std::vector<DisplayInfo>* displays) {
  g_testDisplays = displays;
}

int PlatformDisplay_Count() {
  if (g_testDisplays) return int(g_testDisplays->size());
  const int count = SDL_GetNumVideoDisplays();
  // SDL reports failure as a negative number; as zero it makes IsDisplay refuse every index.
  return count > 0 ? count : 0;
}

bool PlatformDisplay_GetInfo(int display, DisplayInfo* info) {
  if (!IsDisplay(display)) return false;
  if (g_testDisplays) {
    *info = (*g_testDisplays)[size_t(display)];
    return true;
  }
  *info = DisplayInfo{};
  if (const char* name = SDL_GetDisplayName(display)) info->name = name;
  SDL_Rect rect;
  if (SDL_GetDisplayBounds(display, &rect) == 0) info->bounds = RectOf(rect);
  // Set beforehand, so that a failed query below leaves the whole desktop area as usable.
  info->usable_bounds = info->bounds;
  if (SDL_GetDisplayUsableBounds(display, &rect) == 0) info->usable_bounds = RectOf(rect);
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(display, &mode) == 0) {
    info->refresh_rate = RefreshOrDefault(mode.refresh_rate);
  }
  float diagonal = 0, horizontal = 0, vertical = 0;
  // Both densities must be positive, or neither is taken and the defaults stay.
  if (SDL_GetDisplayDPI(display, &diagonal, &horizontal, &vertical) == 0 && horizontal > 0 &&
      vertical > 0) {
    info->dpi_x = horizontal;
    info->dpi_y = vertical;
  }
  return true;
}

WindowSize PlatformDisplay_DesktopSize(int display) {
  if (g_testDisplays) {
    if (!IsDisplay(display)) return WindowSize{};
    const WindowRect& b = (*g_testDisplays)[size_t(display)].bounds;
    return WindowSize{b.width, b.height};
  }
  SDL_DisplayMode mode;
  if (!IsDisplay(display) || SDL_GetDesktopDisplayMode(display, &mode) != 0) return WindowSize{};
  return WindowSize{mode.w, mode.h};
}

std::vector<DisplayMode> PlatformDisplay_GetModes(int display) {
  std::vector<DisplayMode> modes;
  if (!IsDisplay(display)) return modes;
  if (g_testDisplays) {
    const DisplayInfo& d = (*g_testDisplays)[size_t(display)];
    modes.push_back(DisplayMode{d.bounds.width, d.bounds.height, d.refresh_rate});
    return modes;
  }
  const int count = SDL_GetNumDisplayModes(display);
  // A failed count is negative, so the loop does not run and the desktop mode below steps in.
  for (int i = 0; i < count; ++i) {
    SDL_DisplayMode mode;
    if (SDL_GetDisplayMode(display, i, &mode) != 0 || mode.w <= 0 || mode.h <= 0) continue;
    modes.push_back(DisplayMode{mode.w, mode.h, RefreshOrDefault(mode.refresh_rate)});
  }
  // Some drivers list nothing usable; the desktop mode is always there.
  SDL_DisplayMode desktop;
  if (modes.empty() && SDL_GetDesktopDisplayMode(display, &desktop) == 0 && desktop.w > 0) {
    modes.push_back(DisplayMode{desktop.w, desktop.h, RefreshOrDefault(desktop.refresh_rate)});
  }
  // SDL lists a size once per pixel format, largest first.
  auto key = [](const DisplayMode& mode) {
    // The tie refers to the mode's own fields, so the parameter has to stay a reference; a copy
    // would be gone when the lambda returns.
    return std::tie(mode.width, mode.height, mode.refresh_rate);
  };
  std::sort(modes.begin(), modes.end(),
            [&key](const DisplayMode& a, const DisplayMode& b) { return key(a) < key(b); });
  // unique drops only equal neighbours, which is why the sort comes first: 1920x1080 at 60 Hz
  // listed for two pixel formats stays once, after 1280x720.
  modes.erase(std::unique(modes.begin(), modes.end()), modes.end());
  return modes;
}
