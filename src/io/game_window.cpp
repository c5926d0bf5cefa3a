#include "io/game_window.h"

#include <memory>

#include "assets/game_header.h"
#include "core/console.h"
#include "gfx/d3d_globals.h"
#include "platform/window/display.h"
#include "platform/window/video.h"
#include "platform/window/window.h"

PlatformWindow* g_GameWindow = nullptr;
int32_t g_WindowRecordedWidth = 0, g_WindowRecordedHeight = 0;
int32_t g_WindowDrawingWidth = 0, g_WindowDrawingHeight = 0;

namespace {

std::unique_ptr<PlatformWindow> g_window;
bool g_videoStarted = false;
uint32_t g_windowColour = 0xFF000000u;

// Start-up flags of the game header used here.
constexpr uint32_t kFlagFullscreen = 0x1;
constexpr uint32_t kFlagKeepAspect = 0x10;
constexpr uint32_t kFlagResizable = 0x40;
constexpr uint32_t kFlagBorderless = 0x4000;

// The height a title bar and the frame take from a framed window.
constexpr int32_t kFrameAllowance = 31;

}  // namespace

bool Window_Create(int width, int height) {
  if (g_window) return true;
  if (!g_videoStarted) {
    if (!PlatformVideo_Init()) return false;
    g_videoStarted = true;
  }
  const uint32_t flags = g_GameHeader.flags;
  const WindowSize screen = PlatformDisplay_DesktopSize(0);
  const bool keepAspect = (flags & kFlagKeepAspect) != 0;
  int32_t w = width, h = height;
  if (screen.width > 0 && width > screen.width) {
    if (keepAspect) h = int32_t(float(screen.width) / float(width) * float(height));
    w = screen.width;
  }
  const bool borderless = (flags & kFlagBorderless) != 0;
  const int32_t allowance = borderless ? 0 : kFrameAllowance;
  if (screen.height > 0 && h > screen.height - allowance) {
    if (keepAspect) w = int32_t(float(screen.height - allowance) / float(h) * float(w));
    h = screen.height - allowance;
  }
  g_WindowDrawingWidth = w;
  g_WindowDrawingHeight = h;
  g_WindowRecordedWidth = width;
  g_WindowRecordedHeight = height;
  // The largest size the game may draw at until a mode change says otherwise.
  g_DisplayWidth = w;
  g_DisplayHeight = h;

  WindowCreateParams params;
  params.caption = g_GameHeader.displayName;
  params.width = w > 0 ? w : 1;
  params.height = h > 0 ? h : 1;
  params.x = screen.width > 0 ? (screen.width - params.width) / 2 : kWindowCentred;
  params.y = screen.height > 0 ? (screen.height - params.height) / 2 : kWindowCentred;
  params.borderless = borderless;
  params.resizable = (flags & kFlagResizable) != 0;
  // Shown after the first frame is drawn.
  params.visible = false;
  TraceConsole->Output("CreateWindowEx\n");
  g_window = PlatformWindow::Create(params);
  if (!g_window) {
    OutputConsole->Output("Failed to create mainwindow\n");
    return false;
  }
  g_GameWindow = g_window.get();
  g_GameWindow->SetCaption(g_GameHeader.displayName);
  return true;
}

void Window_Destroy() {
  g_GameWindow = nullptr;
  g_window.reset();
  if (g_videoStarted) {
    PlatformVideo_Shutdown();
    g_videoStarted = false;
  }
}

uint32_t Window_GetColour() {
  return g_windowColour & 0xFFFFFFu;
}

void Window_SetColour(uint32_t colour) {
  g_windowColour = colour | 0xFF000000u;
}
