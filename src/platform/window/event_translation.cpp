// SDL events turned into the window records they stand for.
#include "platform/window/event_translation.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/window/input_state.h"
#include "platform/window/key_translation.h"
#include "platform/window/virtual_key.h"

namespace {

// The codes each held key went down with, so that its key up matches its key down even when
// Num Lock or the layout changed in between.
std::array<KeyCodes, SDL_NUM_SCANCODES>& HeldKeys() {
  // Indexed by scancode. An entry whose key is 0 means that key is up, so the table doubles as the
  // record of what is held.
  static std::array<KeyCodes, SDL_NUM_SCANCODES> held{};
  return held;
}

WindowEvent Record(WindowEventKind kind, uint32_t window_id) {
  WindowEvent record;
  record.kind = kind;
  record.window_id = window_id;
  return record;
}

// Buttons past the fifth give kNone, and the caller drops those events before any state is noted.
MouseButton ButtonOf(uint8_t sdl_button) {
  switch (sdl_button) {
    case SDL_BUTTON_LEFT:
      return MouseButton::kLeft;
    case SDL_BUTTON_RIGHT:
      return MouseButton::kRight;
    case SDL_BUTTON_MIDDLE:
      return MouseButton::kMiddle;
    case SDL_BUTTON_X1:
      return MouseButton::kX1;
    case SDL_BUTTON_X2:
      return MouseButton::kX2;
    default:
      return MouseButton::kNone;
  }
}

// 120 per notch; smooth wheels give fractions of a notch.
int32_t WheelDelta(float precise, int32_t whole, bool flipped) {
  // The precise value wins whenever it is not zero: 0.25 of a notch gives 30, even if the whole
  // count is still 0. With precise at 0, a whole count of -1 gives -120. Very small movements
  // round to 0, which the caller does not report.
  int32_t delta = precise != 0.0f ? int32_t(std::lround(precise * 120.0f)) : whole * 120;
  return flipped ? -delta : delta;
}

void EmitCharacter(uint32_t window_id, uint16_t unit, WindowEventSink sink) {
  WindowEvent record = Record(WindowEventKind::kCharacter, window_id);
  record.character = unit;
  sink(record);
}

// The control characters a key gives as it goes down (and on each repeat), which text input
// never carries: Backspace, Tab, Enter, Escape and Ctrl with a letter.
uint16_t ControlCharacter(uint8_t key, bool ctrl) {
  switch (key) {
    case kVkBackspace:
      return ctrl ? 127 : 8;
    case kVkTab:
      return ctrl ? 0 : 9;
    case kVkReturn:
      return ctrl ? 10 : 13;
    case kVkEscape:
      return 27;
    default:
      break;
  }
  // Letters map to their place in the alphabet: Ctrl+C is 2 past A and gives 3, Ctrl+Z gives 26.
  // Zero means no character at all, which is also what Ctrl+Tab returns above.
  if (ctrl && key >= kVkA && key <= kVkZ) return uint16_t(key - kVkA + 1);
  return 0;
}

// Turns one key event into its key record, then into whatever follows from a press: a close or
// full-screen request with Alt, or a control character. Printable characters come separately,
// through TranslateText.
void TranslateKeyEvent(const SDL_KeyboardEvent& key, WindowEventSink sink) {
  const int scancode = key.keysym.scancode;
  if (scancode <= SDL_SCANCODE_UNKNOWN || scancode >= SDL_NUM_SCANCODES) return;
  const bool down = key.type == SDL_KEYDOWN;
  KeyCodes& held = HeldKeys()[scancode];
  const bool was_down = held.key != 0;
  // A key already held keeps the codes of its press. Keypad 7 pressed with Num Lock off goes down
  // as kVkHome, and still comes up as kVkHome if Num Lock was switched on meanwhile.
  const KeyCodes codes =
      was_down ? held : TranslateKey(scancode, key.keysym.sym, (key.keysym.mod & KMOD_NUM) != 0);
  // Keys without a virtual key produce nothing and must not reach the held table, where key 0
  // stands for up.
  if (codes.key == 0) return;
  held = down ? codes : KeyCodes{};

  // The Alt key itself counts as Alt here, because the modifier bits of its own key up may no
  // longer include it.
  const bool alt = (key.keysym.mod & KMOD_ALT) != 0 || codes.key == kVkMenu;
  const bool ctrl = (key.keysym.mod & KMOD_CTRL) != 0;
  WindowEvent record =
      Record(down ? WindowEventKind::kKeyDown : WindowEventKind::kKeyUp, key.windowID);
  record.key = codes.key;
  record.sided_key = codes.sided_key;
  // A second press without a release between is a repeat even when SDL does not mark it as one.
  record.repeat = down && (key.repeat != 0 || was_down);
  record.system_key = (alt && !ctrl) || codes.key == kVkF10;
  // State is updated before the record goes out, so a handler that asks PlatformKeyboard_IsKeyDown
  // about this key gets the answer that matches the record.
  PlatformInput_NoteKey(record);
  sink(record);
  if (!down) return;

  if (alt && !ctrl) {
    // What the system does with these menu keys: Alt+F4 asks to close the window, Alt+Enter
    // is reported for the full-screen switch. Neither acts again on auto-repeat.
    if (record.repeat) return;
    if (codes.key == kVkF4) sink(Record(WindowEventKind::kClose, key.windowID));
    if (codes.key == kVkReturn) sink(Record(WindowEventKind::kAltEnter, key.windowID));
    return;
  }
  if (alt) return;  // Ctrl+Alt (AltGr) types its characters through text input
  // Repeats get this far too, so a held Backspace gives another 8 each time.
  if (uint16_t control = ControlCharacter(codes.key, ctrl)) {
    EmitCharacter(key.windowID, control, sink);
  }
}

// Decodes one UTF-8 sequence at text; malformed bytes give U+FFFD, one byte at a time.
uint32_t NextCodePoint(const unsigned char*& text, const unsigned char* end) {
  // Reads without checking, so the caller must make sure that text is before end.
  const unsigned char lead = *text++;
  if (lead < 0x80) return lead;
  int extra = 0;
  uint32_t code = 0;
  uint32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, code = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, code = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, code = lead & 0x07, minimum = 0x10000;
  } else {
    return 0xFFFD;
  }
  // Works on a copy of the position: if a continuation byte is missing, only the lead byte has
  // been consumed and decoding resumes right after it.
  const unsigned char* p = text;
  for (int i = 0; i < extra; ++i, ++p) {
    if (p == end || (*p & 0xC0) != 0x80) return 0xFFFD;
    // Each continuation byte adds six bits. For E2 82 AC the lead leaves 2, then 2 * 64 + 2 = 130,
    // then 130 * 64 + 44 = 8364, which is U+20AC.
    code = (code << 6) | (*p & 0x3F);
  }
  text = p;
  // Refuses overlong forms, surrogates and values past the Unicode range. The sequence has been
  // consumed by now, so C0 80 (value 0, below the minimum of 0x80) gives one U+FFFD for both
  // bytes.
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0xFFFD;
  return code;
}

void TranslateText(const SDL_TextInputEvent& text, WindowEventSink sink) {
  // With Alt alone held, keys are menu keys and type nothing.
  if (PlatformKeyboard_IsKeyDown(kVkMenu) && !PlatformKeyboard_IsKeyDown(kVkControl)) return;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text.text);
  // The search stops at the end of the array, so text that fills it without a terminator is still
  // bounded.
  const unsigned char* end = std::find(p, p + sizeof(text.text), 0);
  while (p < end) {
    const uint32_t code = NextCodePoint(p, end);
    if (code < 0x10000) {
      EmitCharacter(text.windowID, uint16_t(code), sink);
    } else {
      // Characters are 16-bit units, so larger code points go out as a surrogate pair, high half
      // first. U+1F600 leaves an offset of 0xF600 and gives D83D, then DE00.
      const uint32_t offset = code - 0x10000;
      EmitCharacter(text.windowID, uint16_t(0xD800 + (offset >> 10)), sink);
      EmitCharacter(text.windowID, uint16_t(0xDC00 + (offset & 0x3FF)), sink);
    }
  }
}

void EmitSize(uint32_t window_id, SizeState state, int32_t width, int32_t height,
              WindowEventSink sink) {
  WindowEvent record = Record(WindowEventKind::kSize, window_id);
  record.size_state = state;
  // A minimised window reports no size of its own: width and height are left as the record starts
  // out.
  if (state != SizeState::kMinimised) {
    record.width = width;
    record.height = height;
  }
  sink(record);
}

void TranslateWindowEvent(const SDL_WindowEvent& window, WindowEventSink sink) {
  SDL_Window* sdl_window = SDL_GetWindowFromID(window.windowID);
  // The window may already be gone when its event is read. Flags and size then stay 0 and the
  // record is still sent.
  const uint32_t flags = sdl_window ? SDL_GetWindowFlags(sdl_window) : 0;
  int width = 0, height = 0;
  if (sdl_window) SDL_GetWindowSize(sdl_window, &width, &height);
  switch (window.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      // Locks are re-read before the record goes out, so the handler already sees their current
      // state.
      PlatformInput_SyncLocks();
      sink(Record(WindowEventKind::kFocusGained, window.windowID));
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      // No key up reaches a window without the focus: nothing may stay held.
      PlatformInput_Reset();
      // Goes together with the reset above: if the held codes stayed, the first press after the
      // focus returns would be taken for a repeat.
      ResetKeyTranslation();
      sink(Record(WindowEventKind::kFocusLost, window.windowID));
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESIZED: {
      SizeState state = SizeState::kRestored;
      if (flags & SDL_WINDOW_MINIMIZED) state = SizeState::kMinimised;
      // Tested last, so maximised wins if both flags are set.
      if (flags & SDL_WINDOW_MAXIMIZED) state = SizeState::kMaximised;
      EmitSize(window.windowID, state, window.data1, window.data2, sink);
      break;
    }
    case SDL_WINDOWEVENT_MINIMIZED:
      EmitSize(window.windowID, SizeState::kMinimised, 0, 0, sink);
      break;
    case SDL_WINDOWEVENT_MAXIMIZED:
      // This event carries no size, unlike the two size events above, so the size asked from the
      // window is used.
      EmitSize(window.windowID, SizeState::kMaximised, width, height, sink);
      break;
    case SDL_WINDOWEVENT_RESTORED:
      EmitSize(window.windowID, SizeState::kRestored, width, height, sink);
      break;
    case SDL_WINDOWEVENT_MOVED: {
      WindowEvent record = Record(WindowEventKind::kMoved, window.windowID);
      record.x = window.data1;
      record.y = window.data2;
      sink(record);
      break;
    }
    case SDL_WINDOWEVENT_CLOSE:
      sink(Record(WindowEventKind::kClose, window.windowID));
      break;
    default:
      break;
  }
}

void EmitDevice(WindowEventKind kind, DeviceKind device, int32_t id, WindowEventSink sink) {
  // Devices belong to no window, hence window id 0.
  WindowEvent record = Record(kind, 0);
  record.device = device;
  record.device_id = id;
  sink(record);
}

}  // namespace

// The sink is called before this returns, once for each record and in order. Key and mouse state
// is noted before the matching record is sent; event types not listed give nothing.
void TranslateSdlEvent(const SDL_Event& event, WindowEventSink sink) {
  switch (event.type) {
    case SDL_MOUSEMOTION: {
      WindowEvent record = Record(WindowEventKind::kMouseMove, event.motion.windowID);
      record.x = event.motion.x;
      record.y = event.motion.y;
      PlatformInput_NoteMouse(record);
      sink(record);
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const bool down = event.type == SDL_MOUSEBUTTONDOWN;
      WindowEvent record = Record(down ? WindowEventKind::kMouseDown : WindowEventKind::kMouseUp,
                                  event.button.windowID);
      record.button = ButtonOf(event.button.button);
      if (record.button == MouseButton::kNone) break;
      record.x = event.button.x;
      record.y = event.button.y;
      record.clicks = event.button.clicks;
      // SDL counts clicks in a row, so the 2nd and 4th press are double clicks while the 1st and
      // 3rd are not. The test for at least 2 keeps a count of 0, which is even, from passing.
      record.double_click = down && event.button.clicks >= 2 && event.button.clicks % 2 == 0;
      PlatformInput_NoteMouse(record);
      sink(record);
      break;
    }
    case SDL_MOUSEWHEEL: {
      const bool flipped = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED;
      // The position is the one noted from the last motion or button event, not one read from the
      // wheel event.
      const WindowPoint at = PlatformMouse_ClientPosition();
      WindowEvent record = Record(WindowEventKind::kWheel, event.wheel.windowID);
      record.x = at.x;
      record.y = at.y;
      record.wheel_delta = WheelDelta(event.wheel.preciseY, event.wheel.y, flipped);
      if (record.wheel_delta != 0) sink(record);
      // The same record is reused for the other axis, so one SDL event can give two records with
      // the same position, vertical first.
      record.kind = WindowEventKind::kHorizontalWheel;
      record.wheel_delta = WheelDelta(event.wheel.preciseX, event.wheel.x, flipped);
      if (record.wheel_delta != 0) sink(record);
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      TranslateKeyEvent(event.key, sink);
      break;
    case SDL_TEXTINPUT:
      TranslateText(event.text, sink);
      break;
    case SDL_WINDOWEVENT:
      TranslateWindowEvent(event.window, sink);
      break;
    case SDL_QUIT:
      sink(Record(WindowEventKind::kQuit, 0));
      break;
    case SDL_JOYDEVICEADDED:
      EmitDevice(WindowEventKind::kDeviceArrived, DeviceKind::kJoystick, event.jdevice.which, sink);
      break;
    case SDL_JOYDEVICEREMOVED:
      EmitDevice(WindowEventKind::kDeviceRemoved, DeviceKind::kJoystick, event.jdevice.which, sink);
      break;
    case SDL_CONTROLLERDEVICEADDED:
      EmitDevice(WindowEventKind::kDeviceArrived, DeviceKind::kGameController, event.cdevice.which,
                 sink);
      break;
    case SDL_CONTROLLERDEVICEREMOVED:
      EmitDevice(WindowEventKind::kDeviceRemoved, DeviceKind::kGameController, event.cdevice.which,
                 sink);
      break;
    case SDL_AUDIODEVICEADDED:
    case SDL_AUDIODEVICEREMOVED:
      EmitDevice(event.type == SDL_AUDIODEVICEADDED ? WindowEventKind::kDeviceArrived
                                                    : WindowEventKind::kDeviceRemoved,
                 event.adevice.iscapture ? DeviceKind::kAudioCapture : DeviceKind::kAudioOutput,
                 int32_t(event.adevice.which), sink);
      break;
    default:
      break;
  }
}

void ResetKeyTranslation() {
  // A key still physically down is translated afresh at its next event, with the layout and Num
  // Lock of that moment.
  HeldKeys().fill(KeyCodes{});
}
