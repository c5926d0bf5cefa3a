// Gamepad slots: one GamepadDevice record per pad the game can see, in one numbered list.
// The backends write raw or mapped values into the records once per frame; the gamepad
// built-ins read them. A record keeps this frame's and the last frame's values, so that
// "pressed" and "released" fall out of a comparison.
#pragma once
#include <cstdint>

struct GamepadMapping;
struct RValue;

// Index bits of the value queries.
constexpr int32_t kGamepadIndexOther = 0x1000;     // buttons: an axis half; axes: a button
constexpr int32_t kGamepadIndexNegative = 0x2000;  // with 0x1000: the axis's negative half
constexpr int32_t kGamepadIndexIgnored = 0x4000;
constexpr int32_t kGamepadIndexNegate = 0x8000;  // axes: the value negated

// Hat bit masks.
constexpr int32_t kHatUp = 1, kHatRight = 2, kHatDown = 4, kHatLeft = 8;

constexpr int kGamepadDescriptionSize = 512;

struct GamepadOption;

class GamepadDevice {
 public:
  GamepadDevice(int32_t buttonCount, int32_t axisCount);
  ~GamepadDevice();
  GamepadDevice(const GamepadDevice&) = delete;
  GamepadDevice& operator=(const GamepadDevice&) = delete;

  // This frame's values become last frame's; null arrays leave the current values.
  void SetValues(const float* buttons, const float* axes);
  void SetValuesAndHats(const float* buttons, const float* axes, const int32_t* hats);
  void Resize(int32_t buttonCount, int32_t axisCount);
  void ResizeWithHats(int32_t buttonCount, int32_t axisCount, int32_t hatCount);
  void ClearValues();
  void SetDescription(const char* text);
  void SetVibration(float left, float right);
  // Forms the GUID text and takes the database's entry for it (or none).
  void SetGUID(const uint8_t* guid);
  // A mapping line that the device owns from now on; a line that does not parse leaves it
  // without a mapping.
  void SetMapping(const char* text);
  // Drops the mapping (freed when the device owns it).
  void RemoveMapping();
  // A new memory-manager text, or null when there is no mapping.
  char* GetMappingString() const;

  bool ButtonDown(int32_t index) const;
  bool ButtonPressed(int32_t index) const;
  bool ButtonReleased(int32_t index) const;
  float ButtonValue(int32_t index) const;
  float AxisValue(int32_t index) const;
  int32_t HatValue(int32_t index) const;
  int32_t ButtonCount() const { return connected ? buttonCount : 0; }
  int32_t AxisCount() const { return connected ? axisCount : 0; }
  int32_t HatCount() const { return connected ? hatCount : 0; }

  // Options of a platform that offers them; none does here, so both answer false.
  bool FindOption(const char* name, RValue* out) const;
  bool SetOption(const char* name, const RValue* value);

  bool connected = false;
  int32_t buttonCount;
  int32_t axisCount;
  int32_t hatCount = 0;
  float* previousButtons = nullptr;
  float* buttons = nullptr;
  float* axes = nullptr;
  float* previousAxes = nullptr;
  int32_t* hats = nullptr;
  int32_t* previousHats = nullptr;
  GamepadMapping* mapping = nullptr;
  char* guidText = nullptr;
  float buttonThreshold = 0.5f;
  float axisDeadZone = 0.0f;
  float vibrationLeft = 0.0f, vibrationRight = 0.0f;
  char description[kGamepadDescriptionSize] = {};
  GamepadOption* options = nullptr;
  int32_t optionCount = 0;

 private:
  // The value of button index i from the given arrays (current or previous).
  float ButtonFrom(int32_t index, const float* buttonValues, const float* axisValues) const;
  float AxisHalf(int32_t index, const float* axisValues) const;
  void DropMapping();
};

// ---- The gamepad list ----------------------------------------------------------------
extern GamepadDevice** g_GamepadDevices;
extern int32_t g_GamepadCount;

void Gamepad_SetCount(int32_t count);
// Four XInput records in slots 0..3, then the device-input records in 4..11 (none when
// directInputSlots is 0).
void Gamepad_InitList(int32_t directInputSlots);
// Stores the flag; a change posts "gamepad discovered" or "gamepad lost" with the slot's
// "pad_index". A disconnected record's values are cleared.
void Gamepad_SetConnected(GamepadDevice* device, bool connected);
// Announces every connected slot again (after a game restart).
void Gamepad_PostDiscovered();
void Gamepad_Shutdown();
// The slot of the record, -1 when it is not in the list.
int32_t Gamepad_SlotOf(const GamepadDevice* device);
// The record of a slot, null outside the list.
GamepadDevice* Gamepad_Get(int32_t slot);

// The device-input records made before the window (the slot pool) and the start once the
// window exists, which builds the list.
constexpr int32_t kDirectInputSlots = 8;
void DInput_CreateSlotPool();
void DInput_Init();
void DInput_ReleaseAll();
// Binds the enumerated devices to pool records and puts the n pool records into the list
// from slot `first` on.
void DInput_BindDevices(int32_t first, int32_t n);
bool DInput_IsPoolRecord(const GamepadDevice* device);
// A POV (hundredths of a degree clockwise from up; low 16 bits 0xFFFF centred) as a hat
// mask.
int32_t DInput_SetHat(uint32_t pov);
// The per-frame poll of the device-input slots, and the rescan on device changes.
void DInput_Update();
void DInput_Rescan();
// Registers the gamepad_* built-ins, then fills the mapping database and starts the pad
// view.
void Gamepad_RegisterFunctions();
// Fills the frame hooks and the registrar the gamepads serve. Run once at start-up.
void Gamepad_RegisterModule();
