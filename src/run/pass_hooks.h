// Services the per-frame event passes take from later modules: the input layer (keys,
// buttons, the instance under the mouse, enter and leave, gestures), the legacy
// joystick view of the gamepad layer, sprite facts and bounding boxes, cameras and the
// profiler. Each module registers its entries at start-up; while one is null the pass
// does without it (no key held, no joystick present, no sprite, ...).
#pragma once
#include <cstdint>

class CInstance;

struct LegacyJoystickPosition {
  uint32_t x, y;     // 0 to 65535, centre 32767
  uint32_t buttons;  // bit b - 1 for button b
};

// A signed 16-bit device axis (-32768 to 32767) as the legacy position reports it.
inline uint32_t LegacyJoystick_AxisFromSigned(int16_t axis) {
  return uint32_t(int32_t(axis) + 32768);
}

struct PassHooks {
  // Keyboard: the three whole-keyboard flags of this step, and each key.
  bool (*KeyPressedThisStep)() = nullptr;
  bool (*KeyReleasedThisStep)() = nullptr;
  bool (*KeyHeld)() = nullptr;
  bool (*KeyDown)(int key) = nullptr;
  bool (*KeyPressed)(int key) = nullptr;
  bool (*KeyReleased)(int key) = nullptr;
  // Mouse buttons 1 left, 2 right, 3 middle; the wheel this step.
  bool (*ButtonDown)(int button) = nullptr;
  bool (*ButtonPressed)(int button) = nullptr;
  bool (*ButtonReleased)(int button) = nullptr;
  bool (*WheelUp)() = nullptr;
  bool (*WheelDown)() = nullptr;
  // Performs the mouse event on the instances under the mouse.
  void (*PerformOnInstancesUnderMouse)(int number) = nullptr;
  // Raises mouse enter (10) and leave (11) for the instances the mouse crossed.
  void (*PerformEnterLeave)() = nullptr;
  void (*GestureStep)() = nullptr;
  // The previous room position of the mouse becomes the current one, and the current
  // one is read again for device 0.
  void (*UpdateMouseRoomPosition)() = nullptr;
  bool (*WindowVisible)() = nullptr;  // window_get_visible

  // Legacy joysticks 0 and 1 (joystick 1 and 2): presence, and the position when the
  // device answers.
  bool (*JoystickPresent)(int joystick) = nullptr;
  bool (*JoystickPosition)(int joystick, LegacyJoystickPosition* out) = nullptr;

  // Sprite facts and the bounding box recomputed when marked dirty.
  bool (*SpriteExists)(int32_t sprite) = nullptr;
  void (*ComputeBoundingBox)(CInstance* instance) = nullptr;

  // Newer runtime: the four corners (x, y pairs, clockwise from the top left) of the
  // camera's view in room space, its follow updated first; false when no such camera.
  bool (*CameraViewCorners)(int32_t camera, float corners[8]) = nullptr;
};
extern PassHooks g_PassHooks;
