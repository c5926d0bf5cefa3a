// The game window: made, shown, sized and given focus.
#include "io/game_window.h"

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "assets/game_header.h"
#include "core/console.h"
#include "core/printable_text.h"
#include "gfx/d3d_globals.h"
#include "io/later_services.h"
#include "io/window_state.h"
#include "platform/window/cursor.h"
#include "platform/window/display.h"
#include "platform/window/video.h"
#include "platform/window/window.h"

PlatformWindow* g_GameWindow = nullptr;
int32_t g_WindowRecordedWidth = 0, g_WindowRecordedHeight = 0;
int32_t g_WindowDrawingWidth = 0, g_WindowDrawingHeight = 0;

namespace {

// Owned here and destroyed only by Window_Destroy, in the shutdown's order (after the
// graphics device): never by the exit handlers, where the driver's threads may be gone
// already and destroying the window or its GL context waits for them for ever.
PlatformWindow* g_window = nullptr;
bool g_videoStarted = false;

constexpr int32_t kBigIcon = 32, kSmallIcon = 16;

// The display an environment variable names, as a line shows it ("" when it names none).
std::string NamedDisplay(const char* variable) {
  const char* value = std::getenv(variable);
  if (!value || !*value) return "";
  return PrintableText(value) + " (" + variable + ")";
}

// Why no window can be made where there is no display: the displays the environment names,
// which could not be opened, or that it names none.
std::string NoDisplayLine() {
  const std::string x = NamedDisplay("DISPLAY"), wayland = NamedDisplay("WAYLAND_DISPLAY");
  std::string line = "No display to open the game window on: ";
  if (x.empty() && wayland.empty()) {
    line += "set DISPLAY, or run with -headless";
  } else if (!x.empty() && !wayland.empty()) {
    line += "the displays " + x + " and " + wayland +
            " cannot be opened: start their servers or name displays that run, or run with "
            "-headless";
  } else {
    const char* variable = x.empty() ? "WAYLAND_DISPLAY" : "DISPLAY";
    line += "the display " + (x.empty() ? wayland : x) +
            " cannot be opened: start its server or set " + variable +
            " to a display that runs, or run with -headless";
  }
  return line;
}

// The frame's height above and below the client area, as the window layer reports it for
// a window of these styles (0 where the system draws no frame, as offscreen).
int32_t VerticalAllowance(const PlatformWindow& window, bool borderless) {
  if (borderless) return 0;
  const int32_t extra = window.FrameRect().height - window.ClientSize().height;
  return extra > 0 ? extra : 0;
}

void SetIcons(PlatformWindow& window) {
  g_WindowState.hasIcon = false;
  for (int32_t size : {kBigIcon, kSmallIcon}) {
    std::vector<uint8_t> pixels(size_t(size) * size * 4);
    if (!WindowIcon_Draw(size, pixels.data())) {
      OutputConsole->Output(size == kBigIcon ? "Unable to load icon\n"
                                             : "Unable to load small icon\n");
      continue;
    }
    // SDL keeps one icon per window and scales it: the big one is the one given.
    if (size == kBigIcon) g_WindowState.hasIcon = window.SetIcon(pixels.data(), size, size);
  }
}

void SetStartCursor() {
  const bool shown = (g_GameHeader.flags & kHeaderShowCursor) && Window_ShowCursorOption();
  g_WindowState.currentCursor = shown ? CursorShape::kArrow : CursorShape::kNone;
  g_WindowState.cursor = shown ? 0 : -1;
  PlatformCursor_Set(g_WindowState.currentCursor);
}

}  // namespace

WindowSize Window_FitToScreen(int32_t width, int32_t height, WindowSize screen, int32_t allowance,
                              bool keepAspect) {
  int32_t w = width, h = height;
  if (screen.width > 0 && width > screen.width) {
    if (keepAspect) h = int32_t(float(screen.width) / float(width) * float(height));
    w = screen.width;
  }
  const int32_t room = screen.height - allowance;
  if (screen.height > 0 && h > room) {
    if (keepAspect && h > 0) w = int32_t(float(room) / float(h) * float(w));
    h = room;
  }
  return WindowSize{w, h};
}

bool Window_Create(int width, int height) {
  if (g_window) return true;
  DInput_CreateSlotPool();
  if (!g_videoStarted) {
    if (!PlatformVideo_Init()) {
      const std::string x = NamedDisplay("DISPLAY"), wayland = NamedDisplay("WAYLAND_DISPLAY");
      if (x.empty() && wayland.empty())
        std::fprintf(stderr, "Unable to start video: %s\n", NoDisplayLine().c_str());
      else
        std::fprintf(stderr, "Unable to start video on %s%s%s: %s\n", x.c_str(),
                     x.empty() || wayland.empty() ? "" : " or ", wayland.c_str(),
                     PlatformVideo_Error());
      return false;
    }
    g_videoStarted = true;
  }
  // A window on SDL's fallback driver would run the game where nobody sees it, for ever.
  if (PlatformVideo_HasNoDisplay()) {
    PlatformVideo_Shutdown();
    g_videoStarted = false;
    std::fprintf(stderr, "%s\n", NoDisplayLine().c_str());
    return false;
  }
  const uint32_t flags = g_GameHeader.flags;
  const WindowSize screen = PlatformDisplay_DesktopSize(0);
  const bool keepAspect = (flags & kHeaderKeepAspect) != 0;
  const bool borderless = (flags & kHeaderBorderless) != 0;
  const bool fullscreen = (flags & kHeaderFullscreen) != 0;

  // Made hidden at the size without a frame, measured, then sized and centred; the first
  // presented frame shows it.
  WindowSize fit = Window_FitToScreen(width, height, screen, 0, keepAspect);
  WindowCreateParams params;
  params.caption = "";
  params.width = fit.width > 0 ? fit.width : 1;
  params.height = fit.height > 0 ? fit.height : 1;
  params.borderless = borderless;
  params.resizable = (flags & kHeaderResizable) != 0;
  params.fullscreen = fullscreen;
  params.visible = false;
  TraceConsole->Output("RegisterClassEx\n");
  TraceConsole->Output("CreateWindowEx\n");
  g_window = PlatformWindow::Create(params).release();
  if (!g_window) {
    OutputConsole->Output("Failed to create mainwindow\n");
    std::fprintf(stderr, "Failed to create the game window: %s\n", PlatformVideo_Error());
    return false;
  }
  g_GameWindow = g_window;
  // The size record every new window is sent is not the user's doing.
  g_WindowState.skipNextSize = true;
  g_WindowState.captureCount = 0;

  TraceConsole->Output("AdjustWindowRectEx\n");
  fit = Window_FitToScreen(width, height, screen, VerticalAllowance(*g_window, borderless),
                           keepAspect);
  const int32_t w = fit.width > 0 ? fit.width : 1, h = fit.height > 0 ? fit.height : 1;
  g_WindowDrawingWidth = w;
  g_WindowDrawingHeight = h;
  g_WindowRecordedWidth = width;
  g_WindowRecordedHeight = height;
  // The largest size the game may draw at until a mode change says otherwise.
  g_DisplayWidth = w;
  g_DisplayHeight = h;
  if (fullscreen) {
    g_WindowSizes.savedWidth = width;
    g_WindowSizes.savedHeight = height;
  }
  if (!fullscreen) {
    g_window->SetClientSize(w, h);
    if (screen.width > 0 && screen.height > 0) {
      const WindowRect frame = g_window->FrameRect();
      g_window->SetFramePosition((screen.width - frame.width) / 2,
                                 (screen.height - frame.height) / 2);
    }
  }

  Window_SetCaption(g_GameHeader.displayName.c_str());
  SetIcons(*g_window);
  SetStartCursor();
  DInput_Init();
  return true;
}

void Window_Destroy() {
  g_GameWindow = nullptr;
  delete g_window;
  g_window = nullptr;
  g_WindowState.captureCount = 0;
  if (g_videoStarted) {
    PlatformVideo_Shutdown();
    g_videoStarted = false;
  }
}

void Window_BringToFront() {
  if (!g_GameWindow) return;
  g_GameWindow->Show();
  g_GameWindow->Raise();
  g_GameWindow->SetTopmost(false);
  g_GameWindow->SetTopmost(true);
  g_GameWindow->SetTopmost(false);
  g_GameWindow->Show();
}

void Window_SetFocus() {
  if (g_GameWindow) g_GameWindow->SetInputFocus();
}
