// Keyboard and mouse state: what the window procedure gathers between two input updates
// (PendingInput) and the stable picture the game reads during a step (InputState), the
// keyboard string, the key map, ten mouse devices (device 0 is the real mouse), the
// pointer records and the recording and playback of every step's input.
#pragma once
#include <cstdint>
#include <cstdio>

inline constexpr int kKeyCount = 256;
inline constexpr int kMouseDevices = 10;
inline constexpr int kMouseButtons = 3;  // 1 left, 2 right, 3 middle
inline constexpr int kKeyboardStringCapacity = 1024;
inline constexpr int kPointerRecords = 128;
// The bytes of one recorded step.
inline constexpr int kInputRecordSize = 5086;

// One pointer (record 0 is the left mouse button): state negative while down.
struct PointerRecord {
  int32_t state;
  int32_t x, y;
  int32_t extra1, extra2;  // extra2 is cleared whenever x and y are written
};
static_assert(sizeof(PointerRecord) == 20);
inline constexpr int32_t kPointerDown = int32_t(0x80000003u);

struct InputState {
  uint32_t lastChar;
  uint32_t keyboardString[kKeyboardStringCapacity + 1];
  int32_t keyboardStringCount;  // shared with the pending state
  uint32_t lastKey;
  uint32_t currentKey;
  uint8_t down[kKeyCount];
  uint8_t released[kKeyCount];
  uint8_t pressed[kKeyCount];
  int32_t lastButton[kMouseDevices];
  int32_t heldButton[kMouseDevices];
  uint8_t mouseDown[kMouseDevices][kMouseButtons];
  uint8_t mouseReleased[kMouseDevices][kMouseButtons];
  uint8_t mousePressed[kMouseDevices][kMouseButtons];
  uint8_t wheelUp[kMouseDevices];
  uint8_t wheelDown[kMouseDevices];
  int32_t cursorX, cursorY;  // screen position at the last update
  int32_t mouseX, mouseY;    // device 0's window position
  int32_t deviceMouseX[kMouseDevices];
  int32_t deviceMouseY[kMouseDevices];
  uint32_t keyMap[kKeyCount];
  PointerRecord pointers[kPointerRecords];  // the copy the main loop hands over
};

// Device 0 only; the keyboard string count is the one of InputState.
struct PendingInput {
  uint32_t lastChar;
  uint32_t keyboardString[kKeyboardStringCapacity + 1];
  uint32_t previousKey;
  uint32_t lastKey;
  uint32_t currentKey;
  uint8_t held[kKeyCount];
  uint8_t released[kKeyCount];
  uint8_t pressed[kKeyCount];
  int32_t lastButton;
  int32_t heldButton;
  uint8_t down[kMouseButtons];
  uint8_t buttonReleased[kMouseButtons];
  uint8_t buttonPressed[kMouseButtons];
  uint8_t wheelUp, wheelDown;
  int32_t mouseX, mouseY;  // from the last mouse-move
};

extern InputState g_IOState;
extern PendingInput g_IOPending;

// Life cycle.
void IO_Init();
void IO_Shutdown();
void IO_Update();
// The main loop's hand-over of the window side's pointer records (words of 5 each).
void IO_SetInputState(const uint32_t* block, int words);

// Window-message side.
void IO_KeyDown(uint32_t key, bool autoRepeat);
void IO_KeyUp(uint32_t key);
void IO_CharInput(uint32_t character);
void IO_MouseDown(int button, int32_t x, int32_t y);
void IO_MouseUp(int button, int32_t x, int32_t y);
void IO_WheelUp();
void IO_WheelDown();
void IO_SetPendingMousePosition(int32_t x, int32_t y);

// Game side.
uint32_t IO_GetKeyboardKey();
void IO_SetKeyboardKey(uint32_t key);
uint32_t IO_GetLastKey();
void IO_SetLastKey(uint32_t key);
uint32_t IO_GetLastChar();
void IO_SetLastChar(int8_t byte);
// UTF-8; the buffer is reused by the next call.
const char* IO_GetKeyboardString();
void IO_SetKeyboardString(const char* text);
int32_t IO_GetMouseButton(int device);
void IO_SetMouseButton(int button, int device);
int32_t IO_GetLastMouseButton(int device);
void IO_SetLastMouseButton(int button, int device);
bool IO_IsKeyDown(int key);
bool IO_IsKeyPressed(int key);
bool IO_IsKeyReleased(int key);
bool IO_MouseButtonDown(int button, int device);
bool IO_MouseButtonPressed(int button, int device);
bool IO_MouseButtonReleased(int button, int device);
bool IO_IsWheelUp(int device);
bool IO_IsWheelDown(int device);
// Whether any key was pressed, released or is held in this step.
bool IO_AnyKeyPressed();
bool IO_AnyKeyReleased();
bool IO_AnyKeyDown();
uint32_t IO_MapKey(uint32_t key);
void IO_SetKeyMap(uint32_t key, uint32_t value);
void IO_ResetKeyMap();
// A mouse device's window position; (0, 0) for devices above 9.
void IO_MousePosition(int device, int32_t* x, int32_t* y);

// Clearing.
void IO_Clear();
void IO_ClearKeyboard();
void IO_ClearKey(int key);
void IO_ClearMouseDevice(int device);
void IO_ClearMouseButton(int button, int device);

// Elements before the terminator.
int UTF32_StrLen(const uint32_t* text);

// The step record: writes or reads the fields of InputState in the file's order.
void IO_EncodeRecord(const InputState& state, uint8_t out[kInputRecordSize]);
void IO_DecodeRecord(const uint8_t in[kInputRecordSize], InputState* state);
// The record or playback file of this run (null when none is open).
FILE* IO_RecordFile();
bool IO_IsPlayingBack();
bool IO_IsRecording();

// Back to the state before IO_Init (for tests and a relaunch): both states cleared, the
// first-update copy armed again, any file closed.
void IO_Reset();
