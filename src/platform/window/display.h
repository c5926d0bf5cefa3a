// The displays (monitors): their desktops, refresh rates, pixel densities and modes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/window/geometry.h"

// Used where the system cannot tell.
inline constexpr float kDefaultDisplayDpi = 96.0f;
inline constexpr int32_t kDefaultRefreshRate = 60;

struct DisplayMode {
  int32_t width = 0;
  int32_t height = 0;
  int32_t refresh_rate = 0;  // Hz
  bool operator==(const DisplayMode&) const = default;
};

struct DisplayInfo {
  std::string name;
  WindowRect bounds;                           // the display's desktop area on the virtual screen
  WindowRect usable_bounds;                    // without task bars and docks
  int32_t refresh_rate = kDefaultRefreshRate;  // of the desktop mode, Hz
  float dpi_x = kDefaultDisplayDpi;
  float dpi_y = kDefaultDisplayDpi;
};

int PlatformDisplay_Count();
// False when there is no such display.
bool PlatformDisplay_GetInfo(int display, DisplayInfo* info);
// The desktop size of a display; (0, 0) when there is no such display.
WindowSize PlatformDisplay_DesktopSize(int display);
// Every distinct (width, height, refresh rate) the display offers, in increasing order.
std::vector<DisplayMode> PlatformDisplay_GetModes(int display);

// Tests give the process displays of their own (count, bounds, desktop mode = bounds,
// refresh rate and density as given); null puts the system's back. The product never
// sets it.
void PlatformDisplay_SetTestDisplays(const std::vector<DisplayInfo>* displays);
