// The game window's procedure: the only place where key, character, button, move and
// wheel records enter the program. Each becomes a change of the pending input; focus,
// size, Alt+Enter, device and close records keep the window's state.
#include "core/console.h"
#include "gfx/d3d_globals.h"
#include "io/game_window.h"
#include "io/input.h"
#include "io/later_services.h"
#include "io/window_state.h"
#include "platform/window/event_pump.h"
#include "platform/window/virtual_key.h"
#include "platform/window/window.h"
#include "platform/window/window_event.h"
#include "run/command_line.h"
#include "run/main_loop.h"
#include "run/pass_events.h"

namespace {

constexpr int32_t kProcResetFrames = 10;
constexpr uint32_t kJoystickProbeAgain = 0x10000;

int ButtonNumber(MouseButton button) {
  switch (button) {
    case MouseButton::kLeft:
      return 1;
    case MouseButton::kRight:
      return 2;
    case MouseButton::kMiddle:
      return 3;
    default:
      return 0;
  }
}

void OnMouseDown(const WindowEvent& e) {
  const int b = ButtonNumber(e.button);
  if (!b) return;
  if (++g_WindowState.captureCount == 1 && g_GameWindow) g_GameWindow->CaptureMouse(true);
  IO_MouseDown(b, int32_t(uint16_t(e.x)), int32_t(int16_t(e.y)));
}

void OnMouseUp(const WindowEvent& e) {
  const int b = ButtonNumber(e.button);
  if (!b) return;
  if (--g_WindowState.captureCount <= 0) {
    g_WindowState.captureCount = 0;
    if (g_GameWindow) g_GameWindow->CaptureMouse(false);
  }
  IO_MouseUp(b, int32_t(uint16_t(e.x)), int32_t(int16_t(e.y)));
}

int OnWheel(const WindowEvent& e) {
  if (e.wheel_delta > 0) {
    IO_WheelUp();
    return 0;
  }
  if (e.wheel_delta < 0) {
    IO_WheelDown();
    return 0;
  }
  return 1;
}

// Alt and Ctrl go down as the side-neutral key and then the side's own key, so that the
// game's last key names the side; Shift goes as the neutral key only (the input update
// reads each side itself).
template <typename Act>
void ForKeyAndSide(const WindowEvent& e, Act&& act) {
  if (e.key == kVkMenu || e.key == kVkControl) {
    act(e.key);
    const bool right = e.sided_key == kVkRightMenu || e.sided_key == kVkRightControl;
    if (e.key == kVkMenu)
      act(right ? kVkRightMenu : kVkLeftMenu);
    else
      act(right ? kVkRightControl : kVkLeftControl);
    return;
  }
  act(e.key);
}

int OnKeyDown(const WindowEvent& e) {
  if (e.system_key && e.key == kVkF4) return kWindowProcDefault;
  ForKeyAndSide(e, [&](uint32_t key) { IO_KeyDown(key, e.repeat); });
  return 0;
}

int OnKeyUp(const WindowEvent& e) {
  ForKeyAndSide(e, [](uint32_t key) { IO_KeyUp(key); });
  return 0;
}

// Characters outside the basic plane come as two UTF-16 units: they are joined into one
// code point; a unit without its partner becomes U+FFFD so that the string stays valid.
int OnCharacter(const WindowEvent& e) {
  const uint16_t unit = e.character;
  uint16_t& high = g_WindowState.highSurrogate;
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    if (high) IO_CharInput(0xFFFD);
    high = unit;
    return 0;
  }
  if (unit >= 0xDC00 && unit <= 0xDFFF) {
    if (high)
      IO_CharInput(0x10000u + ((uint32_t(high) - 0xD800u) << 10) + (unit - 0xDC00u));
    else
      IO_CharInput(0xFFFD);
    high = 0;
    return 0;
  }
  if (high) IO_CharInput(0xFFFD);
  high = 0;
  IO_CharInput(unit);
  return 0;
}

// SDL reports no start and end of an interactive resize, so a size record that arrives
// while a reset counts down replaces the size requested: the reset applies the size the
// user left the window at.
void OnSize(const WindowEvent& e) {
  WindowState& s = g_WindowState;
  WindowSizes& ws = g_WindowSizes;
  if (s.sizing || ws.fullscreenRequested || ws.resizing) return;
  if (e.size_state == SizeState::kMinimised) return;
  if (s.skipNextSize) {
    s.skipNextSize = false;
    return;
  }
  ws.keepPosition = true;
  const bool empty = e.width == 0 || e.height == 0;
  if (DisplayResetCountdown <= 0) {
    ws.pendingWidth = empty ? -1 : e.width;
    ws.pendingHeight = empty ? -1 : e.height;
    DisplayResetCountdown = kProcResetFrames;
  } else if (!empty) {
    ws.pendingWidth = e.width;
    ws.pendingHeight = e.height;
  }
}

void OnFocusGained() {
  WindowState& s = g_WindowState;
  IO_ClearKeyboard();
  IO_ClearMouseDevice(0);
  s.focus = true;
  s.active = true;
  if (g_WindowSizes.fullscreenRequested && g_GameWindow) g_GameWindow->Restore();
  if (g_WindowSizes.fullscreenRequested && !g_WindowSizes.fullscreenAchieved) {
    DebugConsole->Output("Trying to reset display as we're not in fullscreen\n");
    DisplayResetCountdown = kProcResetFrames;
  }
}

void OnFocusLost() {
  WindowState& s = g_WindowState;
  // Another program takes the focus: no key may stay held, and the game hears of it.
  Platform_RegisterPauseEvent();
  IO_ClearKeyboard();
  IO_ClearMouseDevice(0);
  s.focus = false;
  s.active = false;
  s.highSurrogate = 0;
  if (s.captureCount > 0 && g_GameWindow) g_GameWindow->CaptureMouse(false);
  s.captureCount = 0;
  if (g_WindowSizes.fullscreenRequested && g_GameWindow) g_GameWindow->Minimise();
}

void OnDeviceChange() {
  JoystickMask |= kJoystickProbeAgain;
  XInput_Rescan();
  if (!g_NoDirectInput) DInput_Rescan();
}

}  // namespace

int Window_Proc(const WindowEvent& e) {
  switch (e.kind) {
    case WindowEventKind::kMouseMove:
      IO_SetPendingMousePosition(int32_t(int16_t(e.x)), int32_t(int16_t(e.y)));
      return kWindowProcDefault;
    case WindowEventKind::kMouseDown:
      OnMouseDown(e);
      return kWindowProcDefault;
    case WindowEventKind::kMouseUp:
      OnMouseUp(e);
      return kWindowProcDefault;
    case WindowEventKind::kWheel:
      return OnWheel(e);
    case WindowEventKind::kKeyDown:
      return OnKeyDown(e);
    case WindowEventKind::kKeyUp:
      return OnKeyUp(e);
    case WindowEventKind::kCharacter:
      return OnCharacter(e);
    case WindowEventKind::kAltEnter:
      if (Window_AltEnterOption()) Window_SetFullscreen(!Window_IsFullscreen());
      return kWindowProcDefault;
    case WindowEventKind::kSize:
      OnSize(e);
      return kWindowProcDefault;
    case WindowEventKind::kFocusGained:
      OnFocusGained();
      return kWindowProcDefault;
    case WindowEventKind::kFocusLost:
      OnFocusLost();
      return kWindowProcDefault;
    case WindowEventKind::kDeviceArrived:
    case WindowEventKind::kDeviceRemoved:
      OnDeviceChange();
      return kWindowProcDefault;
    case WindowEventKind::kClose:
      WindowPump_PostQuit();
      return 0;
    default:
      return kWindowProcDefault;
  }
}
