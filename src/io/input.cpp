// Keyboard and mouse state between two input updates.
#include "io/input.h"

#include <cstring>
#include <initializer_list>

#include "core/utf8.h"
#include "io/later_services.h"
#include "platform/window/input_state.h"
#include "platform/window/virtual_key.h"
#include "run/runner_state.h"

// Collects keyboard and mouse input from window messages in a pending record and hands it to the
// game as a state that changes once per update. The message functions write g_IOPending; IO_Update
// clears the one-frame flags in g_IOState and, unless a recording is being played back, copies the
// pending record over. Most queries read g_IOState, so they give steady answers between two
// updates. Functions that clear or replace input often have to write both records, since the next
// snapshot would otherwise bring the old value back.
InputState g_IOState;
PendingInput g_IOPending;

namespace {

// The first update copies the game's state into the pending one before anything else.
bool g_copyOnFirstUpdate = true;

// Buttons count from 1 and devices from 0; the arrays are indexed with button - 1, so button 0 has
// to be refused.
bool ValidButton(int button, int device) {
  return button >= 1 && button <= kMouseButtons && device >= 0 && device < kMouseDevices;
}
bool ValidDevice(int device) {
  return device >= 0 && device < kMouseDevices;
}
bool ValidKey(int key) {
  return key >= 0 && key < kKeyCount;
}

// The window side's record 0 (the left button), which the main loop hands over.
PointerRecord* WindowPointerRecord() {
  // The check guarantees that the block is exactly kPointerRecords records long, so record 0
  // starts at its first byte.
  static_assert(sizeof(g_InputStateBlock) == kPointerRecords * sizeof(PointerRecord));
  return reinterpret_cast<PointerRecord*>(g_InputStateBlock);
}

void WritePointer(int32_t state, int32_t x, int32_t y) {
  PointerRecord* p = WindowPointerRecord();
  p->state = state;
  p->x = x;
  p->y = y;
  p->extra2 = 0;
}

// The typed text and the key map are not touched: IO_Clear empties the text and IO_ResetKeyMap
// restores the map.
void ClearKeyboardState(InputState& s) {
  s.lastKey = s.currentKey = s.lastChar = 0;
  memset(s.down, 0, sizeof s.down);
  memset(s.pressed, 0, sizeof s.pressed);
  memset(s.released, 0, sizeof s.released);
}
void ClearKeyboardPending(PendingInput& p) {
  p.lastKey = p.currentKey = p.previousKey = p.lastChar = 0;
  memset(p.held, 0, sizeof p.held);
  memset(p.pressed, 0, sizeof p.pressed);
  memset(p.released, 0, sizeof p.released);
}

void ClearDeviceState(int d) {
  InputState& s = g_IOState;
  s.lastButton[d] = s.heldButton[d] = 0;
  // The button count serves as the byte count here, which holds only while the flags are one byte
  // each. The device's position is left as it is.
  memset(s.mouseDown[d], 0, kMouseButtons);
  memset(s.mousePressed[d], 0, kMouseButtons);
  memset(s.mouseReleased[d], 0, kMouseButtons);
  s.wheelUp[d] = s.wheelDown[d] = 0;
}
void ClearDevicePending() {
  PendingInput& p = g_IOPending;
  p.lastButton = p.heldButton = 0;
  memset(p.down, 0, sizeof p.down);
  memset(p.buttonPressed, 0, sizeof p.buttonPressed);
  memset(p.buttonReleased, 0, sizeof p.buttonReleased);
  p.wheelUp = p.wheelDown = 0;
}

void CopyFirstStateIntoPending() {
  const InputState& s = g_IOState;
  PendingInput& p = g_IOPending;
  p.lastChar = s.lastChar;
  memcpy(p.keyboardString, s.keyboardString, sizeof p.keyboardString);
  p.lastKey = s.lastKey;
  p.currentKey = s.currentKey;
  memcpy(p.held, s.down, sizeof p.held);
  memcpy(p.pressed, s.pressed, sizeof p.pressed);
  memcpy(p.released, s.released, sizeof p.released);
  p.lastButton = s.lastButton[0];
  p.heldButton = s.heldButton[0];
  memcpy(p.down, s.mouseDown[0], kMouseButtons);
  memcpy(p.buttonPressed, s.mousePressed[0], kMouseButtons);
  memcpy(p.buttonReleased, s.mouseReleased[0], kMouseButtons);
  p.wheelUp = s.wheelUp[0];
  p.wheelDown = s.wheelDown[0];
}

// Key messages report only the side-neutral Shift: each side is read from the keyboard.
void PollShiftSides() {
  for (int key : {int(kVkLeftShift), int(kVkRightShift)}) {
    if (PlatformKeyboard_IsKeyDown(key)) {
      g_IOPending.held[key] = 1;
      g_IOPending.released[key] = 0;
      // Compares with g_IOState.down, which still holds the previous update because this runs
      // before the snapshot copies the held keys. A Shift held for several updates is thus pressed
      // only in the first.
      g_IOPending.pressed[key] = g_IOState.down[key] ? 0 : 1;
    } else {
      g_IOPending.held[key] = 0;
      g_IOPending.pressed[key] = 0;
      // Released only if the game had seen it down; a side that was up all along reports nothing.
      if (g_IOState.down[key]) g_IOPending.released[key] = 1;
    }
  }
}

void TakeSnapshot() {
  if (g_copyOnFirstUpdate) {
    CopyFirstStateIntoPending();
    g_copyOnFirstUpdate = false;
  }
  InputState& s = g_IOState;
  PendingInput& p = g_IOPending;
  const WindowPoint cursor = PlatformMouse_ScreenPosition();
  s.cursorX = cursor.x;
  s.cursorY = cursor.y;
  // The mouse position goes to device 0 and to the window's record alike; the record's state field
  // is left to the button messages.
  s.deviceMouseX[0] = s.mouseX = p.mouseX;
  s.deviceMouseY[0] = s.mouseY = p.mouseY;
  PointerRecord* windowSide = WindowPointerRecord();
  windowSide->x = p.mouseX;
  windowSide->y = p.mouseY;
  windowSide->extra2 = 0;
  PollShiftSides();

  s.lastChar = p.lastChar;
  memcpy(s.keyboardString, p.keyboardString, sizeof s.keyboardString);
  s.lastKey = p.lastKey;
  s.currentKey = p.currentKey;
  memcpy(s.down, p.held, sizeof s.down);
  // Every key every frame: written without a branch, so that the loop runs a vector at a
  // time.
  for (int k = 0; k < kKeyCount; ++k) {
    // The game's flags were cleared by IO_Update, and the pending ones only add to them. A key
    // tapped between two updates has held 0 but pressed and released 1, so the game still sees the
    // tap.
    s.pressed[k] |= uint8_t(p.pressed[k] != 0);
    s.released[k] |= uint8_t(p.released[k] != 0);
  }
  s.lastButton[0] = p.lastButton;
  s.heldButton[0] = p.heldButton;
  memcpy(s.mouseDown[0], p.down, kMouseButtons);
  s.wheelUp[0] = p.wheelUp;
  s.wheelDown[0] = p.wheelDown;
  for (int b = 0; b < kMouseButtons; ++b) {
    if (p.buttonPressed[b]) s.mousePressed[0][b] = 1;
    if (p.buttonReleased[b]) s.mouseReleased[0][b] = 1;
  }
  // Held keys and buttons stay in the pending record, but one-time flags are used up here; left
  // standing, they would report the same press again in the next update.
  memset(p.pressed, 0, sizeof p.pressed);
  memset(p.released, 0, sizeof p.released);
  memset(p.buttonPressed, 0, sizeof p.buttonPressed);
  memset(p.buttonReleased, 0, sizeof p.buttonReleased);
  p.wheelUp = p.wheelDown = 0;
}

// Room for every element as four bytes, and the terminator: no string is ever cut.
char g_keyboardStringUtf8[(kKeyboardStringCapacity + 1) * 4 + 1];

}  // namespace

void IO_InputRecord_Open();
void IO_InputRecord_Close();
void IO_InputRecord_Step();

// Clearing everything also zeroes the key map, which would send every key to 0, so the identity
// map is rebuilt last.
void IO_Reset() {
  IO_InputRecord_Close();
  memset(&g_IOState, 0, sizeof g_IOState);
  memset(&g_IOPending, 0, sizeof g_IOPending);
  g_copyOnFirstUpdate = true;
  IO_ResetKeyMap();
}

void IO_Init() {
  memset(g_IOState.pointers, 0, sizeof g_IOState.pointers);
  IO_Clear();
  IO_ResetKeyMap();
  IO_InputRecord_Open();
  IO_AllocateVirtualKeys();
}

void IO_Shutdown() {
  Gamepad_Shutdown();
  IO_InputRecord_Close();
  IO_FreeVirtualKeys();
}

void IO_SetInputState(const uint32_t* block, int words) {
  if (!block || words <= 0) return;
  const size_t bytes = size_t(words) * sizeof(uint32_t);
  const size_t room = sizeof g_IOState.pointers;
  // A block longer than the pointer array is cut to its size; a shorter one leaves the remaining
  // records as they were.
  memcpy(g_IOState.pointers, block, bytes < room ? bytes : room);
}

void IO_Update() {
  InputState& s = g_IOState;
  // These flags describe a single update and are cleared even during playback, when no snapshot
  // follows.
  memset(s.pressed, 0, sizeof s.pressed);
  memset(s.released, 0, sizeof s.released);
  memset(s.mousePressed, 0, sizeof s.mousePressed);
  memset(s.mouseReleased, 0, sizeof s.mouseReleased);
  memset(s.wheelUp, 0, sizeof s.wheelUp);
  memset(s.wheelDown, 0, sizeof s.wheelDown);
  if (!IO_IsPlayingBack()) {
    TakeSnapshot();
    Gamepad_Update();
    IO_UpdateVirtualButtons();
  }
  IO_InputRecord_Step();
}

// ---- Window-message side ------------------------------------------------------------------

void IO_KeyDown(uint32_t key, bool autoRepeat) {
  const uint32_t k = IO_MapKey(key);
  // The check comes after the mapping because a mapped value may itself be out of range. The key
  // is unsigned, so one comparison is enough.
  if (k >= kKeyCount) return;
  PendingInput& p = g_IOPending;
  p.previousKey = p.currentKey;
  p.lastKey = k;
  p.currentKey = k;
  // Must run before held is set. Neither a repeat nor a second message for a key already down
  // counts as a new press.
  if (!p.held[k] && !autoRepeat) p.pressed[k] = 1;
  p.held[k] = 1;
}

void IO_KeyUp(uint32_t key) {
  const uint32_t k = IO_MapKey(key);
  if (k >= kKeyCount) return;
  PendingInput& p = g_IOPending;
  if (p.currentKey == k) {
    const uint32_t previous = p.previousKey;
    // Falls back to the key pressed before, if it is still down: hold 37, press 39, release 39,
    // and the current key is 37 again. The test against k is needed because held[k] is cleared
    // only below, and a repeated key is its own previous key.
    p.currentKey = (previous < kKeyCount && p.held[previous] && previous != k) ? previous : 0;
  }
  p.held[k] = 0;
  p.released[k] = 1;
}

void IO_CharInput(uint32_t c) {
  PendingInput& p = g_IOPending;
  // The length lives in the game's record although the characters are added to the pending one;
  // the characters follow with the next snapshot.
  int32_t& count = g_IOState.keyboardStringCount;
  p.lastChar = c;
  if (count >= kKeyboardStringCapacity - 1) {
    // When the buffer is full the text starts over, with its last character kept as the first, so
    // that a backspace or the next character still has something to follow.
    p.keyboardString[0] = p.keyboardString[count - 1];
    count = 1;
  }
  // Code 8, backspace, removes the last character and does nothing on an empty text. Other codes
  // below 32 are remembered as the last character but not added.
  if (c == 8) {
    if (count > 0) --count;
  } else if (c >= 32) {
    p.keyboardString[count++] = c;
  }
  p.keyboardString[count] = 0;
}

void IO_MouseDown(int b, int32_t x, int32_t y) {
  if (b < 1 || b > kMouseButtons) return;
  PendingInput& p = g_IOPending;
  p.lastButton = b;
  p.heldButton = b;
  // Only the change from up to down counts as a press. The flag in down is set afterwards for that
  // reason.
  if (!p.down[b - 1]) p.buttonPressed[b - 1] = 1;
  p.down[b - 1] = 1;
  // Only the left button is mirrored into the window's pointer record.
  if (b == 1) WritePointer(kPointerDown, x, y);
}

void IO_MouseUp(int b, int32_t x, int32_t y) {
  if (b < 1 || b > kMouseButtons) return;
  PendingInput& p = g_IOPending;
  p.heldButton = 0;
  p.down[b - 1] = 0;
  p.buttonPressed[b - 1] = 0;
  p.buttonReleased[b - 1] = 1;
  if (b == 1) WritePointer(0, x, y);
}

void IO_WheelUp() {
  g_IOPending.wheelUp = 1;
}
void IO_WheelDown() {
  g_IOPending.wheelDown = 1;
}

void IO_SetPendingMousePosition(int32_t x, int32_t y) {
  g_IOPending.mouseX = x;
  g_IOPending.mouseY = y;
}

// ---- Game side ------------------------------------------------------------------------------

uint32_t IO_GetKeyboardKey() {
  return g_IOState.currentKey;
}
void IO_SetKeyboardKey(uint32_t key) {
  // Written to the game's record alone, so the value lasts until the next snapshot replaces it
  // with the pending key.
  if (key < kKeyCount) g_IOState.currentKey = key;
}
uint32_t IO_GetLastKey() {
  return g_IOState.lastKey;
}
void IO_SetLastKey(uint32_t key) {
  // Written to both records, so the next snapshot keeps the value.
  g_IOState.lastKey = g_IOPending.lastKey = key;
  g_IOPending.currentKey = 0;
}
uint32_t IO_GetLastChar() {
  return g_IOState.lastChar;
}
void IO_SetLastChar(int8_t byte) {
  g_IOState.lastChar = g_IOPending.lastChar = uint32_t(int32_t(byte));
}

// Returns a shared buffer that the next call overwrites; a caller that wants to keep the text must
// copy it. A zero element ends the text even before count is reached.
const char* IO_GetKeyboardString() {
  char* out = g_keyboardStringUtf8;
  const int32_t count = g_IOState.keyboardStringCount;
  for (int32_t i = 0; i < count && i <= kKeyboardStringCapacity; ++i) {
    const uint32_t c = g_IOState.keyboardString[i];
    if (c == 0) break;
    // What no character is (a played-back record may hold anything) reads as U+FFFD.
    const bool character = c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
    UTF8_Encode(&out, character ? c : 0xFFFD);
  }
  *out = 0;
  return g_keyboardStringUtf8;
}

// Null gives an empty text, and anything beyond kKeyboardStringCapacity characters is dropped. The
// limit counts decoded characters, not bytes.
void IO_SetKeyboardString(const char* text) {
  InputState& s = g_IOState;
  int32_t count = 0;
  if (text) {
    const char* p = text;
    while (*p && count < kKeyboardStringCapacity) s.keyboardString[count++] = UTF8_Decode(&p);
  }
  s.keyboardString[count] = 0;
  s.keyboardStringCount = count;
  // Without this copy the next snapshot would put the old text back.
  memcpy(g_IOPending.keyboardString, s.keyboardString, sizeof s.keyboardString);
}

int32_t IO_GetMouseButton(int device) {
  return ValidDevice(device) ? g_IOState.heldButton[device] : 0;
}
void IO_SetMouseButton(int button, int device) {
  if (ValidButton(button, device)) g_IOState.heldButton[device] = button;
}
int32_t IO_GetLastMouseButton(int device) {
  return ValidDevice(device) ? g_IOState.lastButton[device] : 0;
}
void IO_SetLastMouseButton(int button, int device) {
  if (ValidButton(button, device)) g_IOState.lastButton[device] = button;
}

bool IO_IsKeyDown(int key) {
  // The range test runs first, so an invalid key is answered with false and never used as an
  // index. The button and wheel queries work the same way.
  return ValidKey(key) && g_IOState.down[key];
}
bool IO_IsKeyPressed(int key) {
  return ValidKey(key) && g_IOState.pressed[key];
}
bool IO_IsKeyReleased(int key) {
  return ValidKey(key) && g_IOState.released[key];
}
bool IO_MouseButtonDown(int button, int device) {
  return ValidButton(button, device) && g_IOState.mouseDown[device][button - 1];
}
bool IO_MouseButtonPressed(int button, int device) {
  return ValidButton(button, device) && g_IOState.mousePressed[device][button - 1];
}
bool IO_MouseButtonReleased(int button, int device) {
  return ValidButton(button, device) && g_IOState.mouseReleased[device][button - 1];
}
bool IO_IsWheelUp(int device) {
  return ValidDevice(device) && g_IOState.wheelUp[device];
}
bool IO_IsWheelDown(int device) {
  return ValidDevice(device) && g_IOState.wheelDown[device];
}

namespace {
// Eight keys a step: the keyboard pass asks this three times every frame.
bool AnyOf(const uint8_t (&keys)[kKeyCount]) {
  // A multiple of eight means that no keys are left over after the last step.
  static_assert(kKeyCount % 8 == 0);
  uint64_t any = 0;
  for (int k = 0; k < kKeyCount; k += 8) {
    uint64_t eight;
    // Copying into a local reads eight flags at once without demanding any alignment of the array.
    memcpy(&eight, keys + k, sizeof eight);
    any |= eight;
  }
  return any != 0;
}
}  // namespace

bool IO_AnyKeyPressed() {
  return AnyOf(g_IOState.pressed);
}
bool IO_AnyKeyReleased() {
  return AnyOf(g_IOState.released);
}
bool IO_AnyKeyDown() {
  return AnyOf(g_IOState.down);
}

// A single lookup that is not followed further: with A mapped to B and B to C, pressing A gives B.
// Keys outside the table come back unchanged.
uint32_t IO_MapKey(uint32_t key) {
  return key < kKeyCount ? g_IOState.keyMap[key] : key;
}
void IO_SetKeyMap(uint32_t key, uint32_t value) {
  if (key < kKeyCount) g_IOState.keyMap[key] = value;
}
void IO_ResetKeyMap() {
  for (int k = 0; k < kKeyCount; ++k) g_IOState.keyMap[k] = uint32_t(k);
}

void IO_MousePosition(int device, int32_t* x, int32_t* y) {
  const bool valid = ValidDevice(device);
  // Either pointer may be null when only one coordinate is wanted; an invalid device reads as 0,
  // 0.
  if (x) *x = valid ? g_IOState.deviceMouseX[device] : 0;
  if (y) *y = valid ? g_IOState.deviceMouseY[device] : 0;
}

// ---- Clearing -------------------------------------------------------------------------------

void IO_Clear() {
  g_IOState.keyboardStringCount = 0;
  g_IOState.keyboardString[0] = 0;
  // The pending text is emptied too, or the next snapshot would restore it. Of the mouse devices,
  // only device 0 is cleared.
  g_IOPending.keyboardString[0] = 0;
  IO_ClearKeyboard();
  ClearDeviceState(0);
  ClearDevicePending();
}

void IO_ClearKeyboard() {
  ClearKeyboardState(g_IOState);
  ClearKeyboardPending(g_IOPending);
}

void IO_ClearKey(int k) {
  if (!ValidKey(k)) return;
  // A key still physically down reads as up from here on. Since held is cleared as well, its next
  // key message counts as a new press unless it is a repeat.
  g_IOState.down[k] = g_IOState.pressed[k] = g_IOState.released[k] = 0;
  g_IOPending.held[k] = g_IOPending.pressed[k] = g_IOPending.released[k] = 0;
}

void IO_ClearMouseDevice(int d) {
  if (!ValidDevice(d)) return;
  ClearDeviceState(d);
  // The pending record describes device 0 alone, so clearing another device must not touch it.
  if (d == 0) ClearDevicePending();
}

void IO_ClearMouseButton(int b, int d) {
  if (!ValidButton(b, d)) return;
  g_IOState.mouseDown[d][b - 1] = 0;
  g_IOState.mousePressed[d][b - 1] = 0;
  g_IOState.mouseReleased[d][b - 1] = 0;
  if (d != 0) return;
  g_IOPending.down[b - 1] = 0;
  g_IOPending.buttonPressed[b - 1] = 0;
  g_IOPending.buttonReleased[b - 1] = 0;
}

// Counts elements up to the terminating zero, not bytes; null has length 0.
int UTF32_StrLen(const uint32_t* text) {
  int n = 0;
  if (text)
    while (text[n]) ++n;
  return n;
}
