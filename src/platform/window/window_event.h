// The event record that the message pump delivers for the game window, one per thing that
// happened: the window procedure's view of the mouse, the keyboard, the window and devices.
#pragma once

#include <cstdint>

enum class WindowEventKind : uint8_t {
  kMouseMove,        // x, y: client position
  kMouseDown,        // button, double_click, x, y
  kMouseUp,          // button, x, y
  kWheel,            // wheel_delta: 120 per notch, positive away from the user; x, y
  kHorizontalWheel,  // wheel_delta: 120 per notch, positive to the right; x, y
  kKeyDown,          // key, sided_key, repeat, system_key
  kKeyUp,            // key, sided_key, system_key
  kCharacter,        // character: one UTF-16 unit
  kAltEnter,         // Alt+Enter was pressed (after its kKeyDown)
  kFocusGained,
  kFocusLost,
  kSize,           // width, height: client size (0, 0 when minimised); size_state
  kMoved,          // x, y: client position on the screen
  kClose,          // the user asked to close the window (close box, Alt+F4)
  kQuit,           // the run should end (posted quit, or the process was asked to stop)
  kDeviceArrived,  // device, device_id
  kDeviceRemoved,  // device, device_id
};

enum class MouseButton : uint8_t {
  kNone = 0,
  kLeft = 1,
  kRight = 2,
  kMiddle = 3,
  kX1 = 4,
  kX2 = 5,
};

enum class SizeState : uint8_t { kRestored, kMinimised, kMaximised };

enum class DeviceKind : uint8_t {
  kNone,
  kJoystick,
  kGameController,
  kAudioOutput,
  kAudioCapture,
};

struct WindowEvent {
  WindowEventKind kind = WindowEventKind::kQuit;
  uint32_t window_id = 0;  // the SDL window id; 0 for events of no window (devices, quit)

  int32_t x = 0;
  int32_t y = 0;
  int32_t wheel_delta = 0;
  MouseButton button = MouseButton::kNone;
  uint8_t clicks = 0;         // 1 for a single press, 2 for the second press of a double click...
  bool double_click = false;  // the press completes a double click

  uint8_t key = 0;          // virtual key as a key message carries it (kVkShift for either Shift)
  uint8_t sided_key = 0;    // side-specific virtual key (kVkLeftShift...); key for other keys
  bool repeat = false;      // the key was already down (auto-repeat)
  bool system_key = false;  // pressed with Alt (without Ctrl), or F10: the menu-key messages

  uint16_t character = 0;

  int32_t width = 0;
  int32_t height = 0;
  SizeState size_state = SizeState::kRestored;

  DeviceKind device = DeviceKind::kNone;
  // Arrival: SDL's device index; removal: SDL's instance id (joysticks) or device id (audio).
  int32_t device_id = 0;
};
