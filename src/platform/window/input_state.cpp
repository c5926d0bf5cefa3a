// Keyboard and mouse state as the message pump has seen it.
#include "platform/window/input_state.h"

#include <SDL2/SDL.h>

#include <array>
#include <cstring>

#include "platform/window/key_translation.h"
#include "platform/window/virtual_key.h"

namespace {

// Everything the queries answer from. The pump's Note functions write it as events are read, so it
// lags behind the hardware until the queue is processed. Mouse buttons share the down array with
// the keys, under their own virtual-key codes.
struct InputSnapshot {
  std::array<bool, 256> down{};  // by side-specific virtual key
  bool caps_lock = false;
  bool num_lock = false;
  bool scroll_lock = false;
  // False until the first read, which lets LockedState fetch the locks on first use instead of
  // reporting them all as off.
  bool locks_read = false;
  WindowPoint pointer;
  uint32_t pointer_window = 0;
  uint16_t injected_modifiers = 0;  // modifiers injected and not yet released by injection
};

InputSnapshot& State() {
  static InputSnapshot state;
  return state;
}

void ReadLocks(InputSnapshot& state) {
  const SDL_Keymod mods = SDL_GetModState();
  state.caps_lock = (mods & KMOD_CAPS) != 0;
  state.num_lock = (mods & KMOD_NUM) != 0;
  state.scroll_lock = (mods & KMOD_SCROLL) != 0;
  state.locks_read = true;
}

// For code that reads or toggles the locks: toggling before a first read would start from a guess.
// Code that leaves them alone uses State directly.
InputSnapshot& LockedState() {
  InputSnapshot& state = State();
  if (!state.locks_read) ReadLocks(state);
  return state;
}

uint8_t ButtonKey(MouseButton button) {
  switch (button) {
    case MouseButton::kLeft:
      return kVkLeftButton;
    case MouseButton::kRight:
      return kVkRightButton;
    case MouseButton::kMiddle:
      return kVkMiddleButton;
    case MouseButton::kX1:
      return kVkX1Button;
    case MouseButton::kX2:
      return kVkX2Button;
    case MouseButton::kNone:
      break;
  }
  // 0 is no button's code, and callers test for it before indexing the down array.
  return 0;
}

bool UsesWindowRelativePointer() {
  // These drivers have no pointer of their own outside the window; SDL then answers the
  // global query with window coordinates.
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver == nullptr || std::strcmp(driver, "offscreen") == 0 ||
         std::strcmp(driver, "dummy") == 0;
}

uint16_t ModifierOfKey(int scancode) {
  switch (scancode) {
    case SDL_SCANCODE_LSHIFT:
      return KMOD_LSHIFT;
    case SDL_SCANCODE_RSHIFT:
      return KMOD_RSHIFT;
    case SDL_SCANCODE_LCTRL:
      return KMOD_LCTRL;
    case SDL_SCANCODE_RCTRL:
      return KMOD_RCTRL;
    case SDL_SCANCODE_LALT:
      return KMOD_LALT;
    case SDL_SCANCODE_RALT:
      return KMOD_RALT;
    default:
      return 0;
  }
}

// The modifier state an injected key carries: what the pump has seen plus the modifiers
// injected before it, so that an injected Ctrl followed by an injected letter is Ctrl with the
// letter even before the pump has read the Ctrl.
uint16_t ModifiersOfState() {
  const InputSnapshot& state = LockedState();
  // Starts from the injected modifiers and adds the seen ones. A modifier present in both is
  // harmless, since the bits are combined with OR.
  uint16_t mods = state.injected_modifiers;
  if (state.down[kVkLeftShift]) mods |= KMOD_LSHIFT;
  if (state.down[kVkRightShift]) mods |= KMOD_RSHIFT;
  if (state.down[kVkLeftControl]) mods |= KMOD_LCTRL;
  if (state.down[kVkRightControl]) mods |= KMOD_RCTRL;
  if (state.down[kVkLeftMenu]) mods |= KMOD_LALT;
  if (state.down[kVkRightMenu]) mods |= KMOD_RALT;
  if (state.caps_lock) mods |= KMOD_CAPS;
  if (state.num_lock) mods |= KMOD_NUM;
  if (state.scroll_lock) mods |= KMOD_SCROLL;
  return mods;
}

}  // namespace

bool PlatformKeyboard_IsKeyDown(int virtual_key) {
  // Guards the array index below; code 0 stands for no key.
  if (virtual_key <= 0 || virtual_key > 255) return false;
  const auto& down = State().down;
  // The down array is filled by side-specific code only, so the neutral codes have no entry of
  // their own and must be worked out from both sides.
  switch (virtual_key) {
    case kVkShift:
      return down[kVkLeftShift] || down[kVkRightShift];
    case kVkControl:
      return down[kVkLeftControl] || down[kVkRightControl];
    case kVkMenu:
      return down[kVkLeftMenu] || down[kVkRightMenu];
    default:
      return down[virtual_key];
  }
}

bool PlatformKeyboard_IsKeyToggled(int virtual_key) {
  const InputSnapshot& state = LockedState();
  switch (virtual_key) {
    case kVkCapsLock:
      return state.caps_lock;
    case kVkNumLock:
      return state.num_lock;
    case kVkScrollLock:
      return state.scroll_lock;
    default:
      return false;
  }
}

bool PlatformMouse_IsButtonDown(MouseButton button) {
  const uint8_t key = ButtonKey(button);
  return key != 0 && State().down[key];
}

WindowPoint PlatformMouse_ClientPosition() {
  return State().pointer;
}

WindowPoint PlatformMouse_ScreenPosition() {
  const InputSnapshot& state = State();
  if (UsesWindowRelativePointer()) {
    WindowPoint screen = state.pointer;
    // Window position plus pointer position: a window at (100, 50) with the pointer at (10, 20)
    // gives (110, 70). If the window no longer exists, the client position is returned unchanged.
    if (SDL_Window* window = SDL_GetWindowFromID(state.pointer_window)) {
      int x = 0, y = 0;
      SDL_GetWindowPosition(window, &x, &y);
      screen.x += x;
      screen.y += y;
    }
    return screen;
  }
  int x = 0, y = 0;
  SDL_GetGlobalMouseState(&x, &y);
  return WindowPoint{x, y};
}

bool PlatformKeyboard_InjectKey(int virtual_key, bool down) {
  const int scancode = ScancodeForVirtualKey(virtual_key);
  if (scancode == 0) return false;
  InputSnapshot& state = State();
  // Updated before the event's modifiers are computed below, so an injected Ctrl press already
  // carries Ctrl itself.
  if (down) {
    state.injected_modifiers |= ModifierOfKey(scancode);
  } else {
    state.injected_modifiers &= ~ModifierOfKey(scancode);
  }
  SDL_Event event{};
  event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.timestamp = SDL_GetTicks();
  event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.scancode = SDL_Scancode(scancode);
  // The keycode has to be filled in as well, because TranslateKey decides letters by it and not by
  // the scancode.
  event.key.keysym.sym = SDL_GetKeyFromScancode(SDL_Scancode(scancode));
  event.key.keysym.mod = ModifiersOfState();
  // A keypad digit is asked for as such, whatever the state of Num Lock.
  if ((virtual_key >= kVkNumpad0 && virtual_key <= kVkNumpad9) || virtual_key == kVkDecimal) {
    // Without this bit, TranslateKey would give the navigation meaning: an injected kVkNumpad7
    // would arrive as kVkHome while Num Lock is off.
    event.key.keysym.mod |= KMOD_NUM;
  }
  // With no focused window the id stays 0 and the event is pushed all the same.
  if (SDL_Window* focus = SDL_GetKeyboardFocus()) event.key.windowID = SDL_GetWindowID(focus);
  // SDL answers 1 when the event was queued, 0 when a filter dropped it and a negative value on
  // error, so only 1 counts as success.
  return SDL_PushEvent(&event) == 1;
}

void PlatformInput_NoteKey(const WindowEvent& key_event) {
  InputSnapshot& state = LockedState();
  const bool down = key_event.kind == WindowEventKind::kKeyDown;
  // Stored by side, so releasing the left Shift leaves a held right Shift down.
  state.down[key_event.sided_key] = down;
  // A lock changes on the press alone. With Caps Lock off, a press turns it on, repeats and the
  // release leave it on, and the next press turns it off.
  if (down && !key_event.repeat) {
    switch (key_event.key) {
      case kVkCapsLock:
        state.caps_lock = !state.caps_lock;
        break;
      case kVkNumLock:
        state.num_lock = !state.num_lock;
        break;
      case kVkScrollLock:
        state.scroll_lock = !state.scroll_lock;
        break;
      default:
        break;
    }
  }
}

void PlatformInput_NoteMouse(const WindowEvent& mouse_event) {
  InputSnapshot& state = State();
  state.pointer = WindowPoint{mouse_event.x, mouse_event.y};
  state.pointer_window = mouse_event.window_id;
  const uint8_t key = ButtonKey(mouse_event.button);
  // Plain motion and wheel-free moves end here, with only the pointer updated.
  if (key == 0) return;
  if (mouse_event.kind == WindowEventKind::kMouseDown) state.down[key] = true;
  if (mouse_event.kind == WindowEventKind::kMouseUp) state.down[key] = false;
}

void PlatformInput_Reset() {
  InputSnapshot& state = State();
  // Clears the mouse buttons too, since they live in the same array. The pointer position is kept.
  state.down.fill(false);
  state.injected_modifiers = 0;
  ReadLocks(state);
}

void PlatformInput_SyncLocks() {
  ReadLocks(State());
}
