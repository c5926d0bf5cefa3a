// The game window's record and the operations on it.
#include "io/window_state.h"

#include "assets/game_header.h"
#include "assets/options.h"
#include "core/console.h"
#include "gfx/d3d_globals.h"
#include "io/game_window.h"
#include "io/input.h"
#include "platform/window/display.h"
#include "platform/window/window.h"
#include "run/main_loop.h"
#include "vm/runner_hooks.h"

// Answers questions about the game window and carries out changes to it. Caption, cursor, limits
// and position go straight to the window if there is one, with all but the position also recorded
// in g_WindowState. Size and full screen changes are only written to g_WindowSizes, and
// DisplayResetCountdown is started so that a later reset applies them. Queries therefore draw on
// different sources: the record, the live window, or the requested mode.
WindowState g_WindowState;

namespace {

constexpr int32_t kResetFrames = 10;

// Judges by the requested mode, not the achieved one, so the answer changes as soon as
// Window_SetFullscreen is called.
bool Windowed() {
  return !g_WindowSizes.fullscreenRequested;
}

// Sends all four limits together, so each setter stores its value first. Without a window the
// values just stay in the record.
void ApplySizeLimits() {
  if (!g_GameWindow) return;
  const WindowState& s = g_WindowState;
  WindowSizeLimits limits;
  limits.min_width = s.minWidth;
  limits.min_height = s.minHeight;
  limits.max_width = s.maxWidth;
  limits.max_height = s.maxHeight;
  g_GameWindow->SetSizeLimits(limits);
}

// Under -headless no window exists; the game is told of the window it would have had:
// the size it last asked for, or its own from the header.
WindowSize HeadlessClientSize() {
  const WindowSizes& ws = g_WindowSizes;
  // Both sizes must be positive; a single valid one is not mixed with the header's other
  // dimension.
  if (ws.pendingWidth > 0 && ws.pendingHeight > 0) return {ws.pendingWidth, ws.pendingHeight};
  return {int32_t(g_GameHeader.windowWidth), int32_t(g_GameHeader.windowHeight)};
}

}  // namespace

void WindowState_Reset() {
  // g_WindowSizes and the countdown are not touched.
  g_WindowState = WindowState{};
}

bool Window_CursorForConstant(int32_t cr, CursorShape* shape) {
  // Indexed by -cr.
  static constexpr CursorShape kTable[23] = {
      CursorShape::kArrow,    CursorShape::kNone,        CursorShape::kArrow,
      CursorShape::kCross,    CursorShape::kBeam,        CursorShape::kNone,
      CursorShape::kSizeNeSw, CursorShape::kSizeNs,      CursorShape::kSizeNwSe,
      CursorShape::kSizeWe,   CursorShape::kUpArrow,     CursorShape::kWait,
      CursorShape::kHand,     CursorShape::kNo,          CursorShape::kNo,
      CursorShape::kNo,       CursorShape::kNo,          CursorShape::kNo,
      CursorShape::kNo,       CursorShape::kAppStarting, CursorShape::kHelp,
      CursorShape::kHand,     CursorShape::kSizeAll,
  };
  // The range check must come before the negation and lookup: -22 reads the last entry, kSizeAll.
  // On false, *shape is left unset.
  if (cr > 0 || cr < -22) return false;
  *shape = kTable[-cr];
  return true;
}

bool Window_ShowCursorOption() {
  return g_Options.option[kOptionShowCursor];
}
bool Window_AltEnterOption() {
  return g_Options.option[kOptionAltEnter];
}

// ---- Queries --------------------------------------------------------------------------------

bool Window_IsFullscreen() {
  return g_WindowSizes.fullscreenRequested;
}

// Only the width query logs the failure, so asking for both sizes without a window gives one
// message.
int32_t Window_GetClientWidth() {
  if (!g_GameWindow) {
    if (g_OptionHeadless) return HeadlessClientSize().width;
    DebugConsole->Output("GetClientRect failed (%d)\n", 1400);
    return 0;
  }
  return g_GameWindow->ClientSize().width;
}

int32_t Window_GetClientHeight() {
  if (!g_GameWindow) return g_OptionHeadless ? HeadlessClientSize().height : 0;
  return g_GameWindow->ClientSize().height;
}

int32_t Window_GetX() {
  return g_GameWindow ? g_GameWindow->ClientPosition().x : 0;
}
int32_t Window_GetY() {
  return g_GameWindow ? g_GameWindow->ClientPosition().y : 0;
}
int32_t Window_GetWidth() {
  return g_WindowRecordedWidth;
}
int32_t Window_GetHeight() {
  return g_WindowRecordedHeight;
}
int32_t Window_GetMouseX() {
  return g_IOState.deviceMouseX[0];
}
int32_t Window_GetMouseY() {
  return g_IOState.deviceMouseY[0];
}
const char* Window_GetCaption() {
  // The pointer belongs to the record's string and may become invalid at the next
  // Window_SetCaption.
  return g_WindowState.caption.c_str();
}
uint32_t Window_GetColour() {
  // Drops the opaque alpha that Window_SetColour adds: 0x112233 is stored as 0xFF112233 and comes
  // back as 0x112233.
  return g_WindowState.colour & 0xFFFFFFu;
}
int32_t Window_GetCursor() {
  return g_WindowState.cursor;
}
bool Window_HasFocus() {
  // Asks the window itself rather than the record's focus flag.
  return g_GameWindow && g_GameWindow->HasInputFocus();
}
bool Window_IsVisible() {
  return g_WindowState.visible;
}
bool Window_IsActive() {
  return g_WindowState.active;
}

// ---- Changes --------------------------------------------------------------------------------

void Window_SetCaption(const char* text) {
  g_WindowState.caption = text ? text : "";
  if (g_GameWindow) g_GameWindow->SetCaption(g_WindowState.caption);
}

void Window_SetColour(uint32_t colour) {
  g_WindowState.colour = colour | 0xFF000000u;
}

void Window_SetCursor(int32_t cr) {
  // Recorded before the checks, so Window_GetCursor returns the last value set even when it has no
  // shape or the option is off; currentCursor changes only when both checks pass.
  g_WindowState.cursor = cr;
  CursorShape shape;
  if (!Window_CursorForConstant(cr, &shape)) return;
  if (!Window_ShowCursorOption()) return;
  g_WindowState.currentCursor = shape;
  if (g_GameWindow) PlatformCursor_Set(shape);
}

void Window_SetMousePos(int32_t x, int32_t y) {
  if (!g_GameWindow || !g_WindowState.focus) return;
  g_GameWindow->WarpMouse(x, y);
}

void Window_SetMinWidth(int32_t value) {
  g_WindowState.minWidth = value;
  ApplySizeLimits();
}
void Window_SetMinHeight(int32_t value) {
  g_WindowState.minHeight = value;
  ApplySizeLimits();
}
void Window_SetMaxWidth(int32_t value) {
  g_WindowState.maxWidth = value;
  ApplySizeLimits();
}
void Window_SetMaxHeight(int32_t value) {
  g_WindowState.maxHeight = value;
  ApplySizeLimits();
}

// The client area's top-left corner goes to (x, y), whatever frame the window has.
void Window_SetPosition(int32_t x, int32_t y) {
  if (!Windowed() || !g_GameWindow) return;
  g_GameWindow->SetClientPosition(x, y);
}

void Window_SetSize(int32_t w, int32_t h) {
  if (w <= 0 || h <= 0) return;
  // Stored before the early returns: a reset already counting down finds the new size, and
  // HeadlessClientSize reports it.
  g_WindowSizes.pendingWidth = w;
  g_WindowSizes.pendingHeight = h;
  if (w == g_BackBufferWidth && h == g_BackBufferHeight) return;
  // In full screen the size is only remembered. In a window a countdown of 0 or 5 becomes 10,
  // while 1 and 25 stay.
  if (!Windowed()) return;
  // A reset due this very tick stays due; a longer countdown is left alone.
  if (DisplayResetCountdown <= kResetFrames && DisplayResetCountdown != 1)
    DisplayResetCountdown = kResetFrames;
}

void Window_SetRectangle(int32_t x, int32_t y, int32_t w, int32_t h) {
  Window_SetPosition(x, y);
  Window_SetSize(w, h);
  // Set even when the position or size call above was refused.
  g_WindowSizes.keepPosition = true;
}

void Window_SetFullscreen(bool on) {
  WindowSizes& ws = g_WindowSizes;
  // Besides avoiding a needless reset, this stops a repeated request from replacing the saved
  // windowed size with the full screen one.
  if (on == ws.fullscreenRequested) return;
  if (on) {
    // Must be read now, before the reset changes the back buffer.
    ws.savedWidth = g_BackBufferWidth;
    ws.savedHeight = g_BackBufferHeight;
  }
  ws.fullscreenRequested = on;
  DisplayResetCountdown = kResetFrames;
}

void Window_Center() {
  if (!Windowed() || !g_GameWindow) return;
  const WindowSize desktop = PlatformDisplay_DesktopSize(g_GameWindow->DisplayIndex());
  const WindowRect frame = g_GameWindow->FrameRect();
  DisplayInfo info;
  // The display's origin shifts the result on a second screen: with left 1920, a desktop width of
  // 1920 and a frame width of 800, x is 1920 + 560 = 2480. If the display query fails, the origin
  // stays (0, 0).
  int32_t left = 0, top = 0;
  if (PlatformDisplay_GetInfo(g_GameWindow->DisplayIndex(), &info)) {
    left = info.bounds.x;
    top = info.bounds.y;
  }
  g_GameWindow->SetFramePosition(left + (desktop.width - frame.width) / 2,
                                 top + (desktop.height - frame.height) / 2);
}
