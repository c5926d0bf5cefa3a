// Gamepad records, their value queries and the gamepad list with its connection events.
#include "io/gamepad_device.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/console.h"
#include "core/hook.h"
#include "core/memory_manager.h"
#include "core/rvalue.h"
#include "data/ds_map.h"
#include "io/gamepad_mapping.h"
#include "io/later_services.h"
#include "platform/gamepad/joystick_view.h"
#include "platform/gamepad/xinput_view.h"
#include "run/async_events.h"
#include "run/command_line.h"
#include "run/frame_hooks.h"
#include "run/pass_hooks.h"
#include "run/runner_slots.h"

// The array holds g_GamepadCount pointers. Entries can be null, and the pool records among them
// are borrowed from the device-input backend, so the list must not delete those.
GamepadDevice** g_GamepadDevices = nullptr;
int32_t g_GamepadCount = 0;

// An option a platform's backend may offer on a pad (none here).
struct GamepadOption {
  // Owned by the option and freed with VXFree in the device's destructor.
  char* name;
  RValue value;
  bool changed;
};

namespace {

constexpr int32_t kSystemEvent = 75;
constexpr int32_t kXInputSlots = 4;
constexpr int32_t kXInputButtons = 16, kXInputAxes = 4;

template <typename T>
T* NewArray(int32_t count) {
  // The zero fill makes new buttons read as up and new axes as centred. A count of 0 gives null,
  // which Zero and Advance skip.
  return count > 0 ? static_cast<T*>(KV_ALLOC_ZERO(sizeof(T) * size_t(count))) : nullptr;
}

// Both frames are replaced together so that they keep the same length, which lets Advance copy
// with a single count. The old values are lost.
template <typename T>
void Renew(T*& current, T*& previous, int32_t count) {
  KV_FREE(current);
  KV_FREE(previous);
  current = NewArray<T>(count);
  previous = NewArray<T>(count);
}

template <typename T>
void Zero(T* values, int32_t count) {
  if (values && count > 0) std::memset(values, 0, sizeof(T) * size_t(count));
}

template <typename T>
void Advance(T* current, T* previous, const T* incoming, int32_t count) {
  if (count <= 0 || !current) return;
  // The current values must be saved before the new ones overwrite them, or pressed and released
  // would have nothing to compare.
  std::memcpy(previous, current, sizeof(T) * size_t(count));
  // Without new values the frame still advances: previous catches up with current, so the
  // comparison finds no edge.
  if (incoming) std::memcpy(current, incoming, sizeof(T) * size_t(count));
}

void PostConnection(int32_t slot, bool connected) {
  const DsMapPair pairs[] = {
      {"event_type", 0, connected ? "gamepad discovered" : "gamepad lost"},
      {"pad_index", double(slot), nullptr},
  };
  // The 2 is the number of pairs above and has to change with them.
  CreateAsyncEventWithDSMap(DsMap_CreateFromPairs(2, pairs), kSystemEvent);
}

}  // namespace

// Negative counts become 0 before Renew sizes the arrays from them. The array pointers start as
// null through their default initialisers, so Renew finds nothing to free.
GamepadDevice::GamepadDevice(int32_t buttons_, int32_t axes_)
    : buttonCount(std::max(buttons_, 0)), axisCount(std::max(axes_, 0)) {
  Renew(buttons, previousButtons, buttonCount);
  Renew(axes, previousAxes, axisCount);
}

GamepadDevice::~GamepadDevice() {
  KV_FREE(buttons);
  KV_FREE(previousButtons);
  KV_FREE(axes);
  KV_FREE(previousAxes);
  KV_FREE(hats);
  KV_FREE(previousHats);
  VXFree(guidText);
  // The names are separate allocations and must go before the array that holds their pointers.
  for (int32_t i = 0; i < optionCount; ++i) VXFree(options[i].name);
  delete[] options;
  DropMapping();
}

void GamepadDevice::SetValues(const float* newButtons, const float* newAxes) {
  // The copy length comes from the record, so the incoming arrays must hold at least buttonCount
  // and axisCount values. The device-input poll resizes the record first for this reason.
  Advance(buttons, previousButtons, newButtons, buttonCount);
  Advance(axes, previousAxes, newAxes, axisCount);
}

void GamepadDevice::SetValuesAndHats(const float* newButtons, const float* newAxes,
                                     const int32_t* newHats) {
  SetValues(newButtons, newAxes);
  Advance(hats, previousHats, newHats, hatCount);
}

void GamepadDevice::Resize(int32_t newButtons, int32_t newAxes) {
  // An unchanged count must keep the arrays, since the poll calls this every frame. Renewing them
  // each time would zero the previous values, and a held button would read as pressed on every
  // frame.
  if (newButtons != buttonCount) {
    buttonCount = std::max(newButtons, 0);
    Renew(buttons, previousButtons, buttonCount);
  }
  if (newAxes != axisCount) {
    axisCount = std::max(newAxes, 0);
    Renew(axes, previousAxes, axisCount);
  }
}

void GamepadDevice::ResizeWithHats(int32_t newButtons, int32_t newAxes, int32_t newHats) {
  Resize(newButtons, newAxes);
  if (newHats != hatCount) {
    hatCount = std::max(newHats, 0);
    Renew(hats, previousHats, hatCount);
  }
}

void GamepadDevice::ClearValues() {
  // Both frames are wiped. Clearing just the current one would make a button that was held in the
  // previous frame read as released.
  Zero(buttons, buttonCount);
  Zero(previousButtons, buttonCount);
  Zero(axes, axisCount);
  Zero(previousAxes, axisCount);
  Zero(hats, hatCount);
  Zero(previousHats, hatCount);
  for (int32_t i = 0; i < optionCount; ++i) {
    options[i].value = RValue();
    options[i].changed = false;
  }
}

void GamepadDevice::SetDescription(const char* text) {
  if (!text || std::strncmp(description, text, sizeof(description)) == 0) return;
  // strncpy writes no terminator when the text fills its limit, so the last byte is set by hand; a
  // longer text is cut to 511 characters.
  std::strncpy(description, text, sizeof(description) - 1);
  description[sizeof(description) - 1] = '\0';
}

void GamepadDevice::SetVibration(float left, float right) {
  vibrationLeft = std::clamp(left, 0.0f, 1.0f);
  vibrationRight = std::clamp(right, 0.0f, 1.0f);
}

void GamepadDevice::DropMapping() {
  // A mapping parsed for this device belongs to it, while one found by GUID belongs to the
  // database and may serve several pads. Deleting a database entry here would leave the others
  // with a dangling pointer.
  if (mapping && !mapping->inDatabase) delete mapping;
  mapping = nullptr;
}

void GamepadDevice::SetGUID(const uint8_t* guid) {
  // This has to come before the new lookup overwrites the pointer, or a mapping the device owns
  // would leak.
  DropMapping();
  char text[33];
  GamepadMapping_FormatGUID(guid, text);
  VXFree(guidText);
  guidText = VXStrDup(text);
  mapping = GamepadMapping_Find(guid);
}

void GamepadDevice::SetMapping(const char* text) {
  DropMapping();
  mapping = GamepadMapping_ParseLine(text);
}

void GamepadDevice::RemoveMapping() {
  DropMapping();
}

char* GamepadDevice::GetMappingString() const {
  return mapping ? GamepadMapping_ToString(mapping) : nullptr;
}

// Reads one half of an axis as a button value. Index 0x3002 means the negative half of axis 2:
// with no dead zone, -0.75 gives 0.75 and +0.75 gives 0.
float GamepadDevice::AxisHalf(int32_t index, const float* axisValues) const {
  const bool negative = (index & kGamepadIndexNegative) != 0;
  const int32_t i = index & ~(kGamepadIndexOther | kGamepadIndexIgnored | kGamepadIndexNegative);
  if (i < 0 || i >= axisCount || !axisValues) return 0.0f;
  const float v = axisValues[i];
  if (negative) return v < -axisDeadZone ? std::fabs(v) : 0.0f;
  // The value is not rescaled past the dead zone as in AxisValue: with a dead zone of 0.2, 0.6
  // stays 0.6 here and becomes 0.5 there.
  return v > axisDeadZone ? v : 0.0f;
}

float GamepadDevice::ButtonFrom(int32_t index, const float* buttonValues,
                                const float* axisValues) const {
  // Negative indexes must go first: in -1 all flag bits are set, so it would be taken for an axis
  // half.
  if (index < 0) return 0.0f;
  if (index & kGamepadIndexOther) return AxisHalf(index, axisValues);
  const int32_t i = index & ~kGamepadIndexIgnored;
  return i < buttonCount && buttonValues ? buttonValues[i] : 0.0f;
}

bool GamepadDevice::ButtonDown(int32_t index) const {
  return ButtonFrom(index, buttons, axes) >= buttonThreshold;
}

bool GamepadDevice::ButtonPressed(int32_t index) const {
  // Both frames are judged by the threshold as it is now. At 0.5, going from 0.4 to 0.7 is a
  // press, while 0.7 to 0.8 is not.
  return ButtonFrom(index, buttons, axes) >= buttonThreshold &&
         ButtonFrom(index, previousButtons, previousAxes) < buttonThreshold;
}

bool GamepadDevice::ButtonReleased(int32_t index) const {
  return ButtonFrom(index, buttons, axes) < buttonThreshold &&
         ButtonFrom(index, previousButtons, previousAxes) >= buttonThreshold;
}

float GamepadDevice::ButtonValue(int32_t index) const {
  return ButtonFrom(index, buttons, axes);
}

float GamepadDevice::AxisValue(int32_t index) const {
  if (index < 0) return 0.0f;
  // With this bit a button feeds the axis: 0x1003 returns the value of button 3, with no dead zone
  // or sign applied.
  if (index & kGamepadIndexOther) {
    const int32_t j = index & ~kGamepadIndexOther;
    return j < buttonCount ? buttons[j] : 0.0f;
  }
  float sign = 1.0f;
  // The bit must come off before the range check: 0x8002 means axis 2 negated, but would be
  // compared as 32770.
  if (index & kGamepadIndexNegate) {
    sign = -1.0f;
    index &= ~kGamepadIndexNegate;
  }
  if (index >= axisCount) return 0.0f;
  const float v = axes[index], d = axisDeadZone;
  if (d <= 0.0f) return v * sign;
  if (d > std::fabs(v)) return 0.0f;
  const float direction = v >= 0.0f ? 1.0f : -1.0f;
  // A dead zone of 1 would divide by zero below. Only full deflection gets this far, so the answer
  // is plus or minus 1.
  if (d >= 1.0f) return direction * sign;
  // Rescales so that the output starts at 0 at the edge of the dead zone and still reaches 1: with
  // d = 0.2, v = -0.6 gives 0.4 / 0.8 = 0.5, then -0.5.
  return (std::fabs(v) - d) / (1.0f - d) * direction * sign;
}

int32_t GamepadDevice::HatValue(int32_t index) const {
  return index >= 0 && index < hatCount && hats ? hats[index] : 0;
}

bool GamepadDevice::FindOption(const char* name, RValue* out) const {
  for (int32_t i = 0; name && i < optionCount; ++i)
    if (std::strcmp(options[i].name, name) == 0) {
      if (out) *out = options[i].value;
      return true;
    }
  return false;
}

bool GamepadDevice::SetOption(const char* name, const RValue* value) {
  for (int32_t i = 0; name && i < optionCount; ++i)
    if (std::strcmp(options[i].name, name) == 0) {
      options[i].value = *value;
      options[i].changed = true;
      return true;
    }
  return false;
}

// ---- The list ---------------------------------------------------------------------------

void Gamepad_SetCount(int32_t count) {
  OutputConsole->Output("Attempting to set gamepadcount to %d\n", count);
  // An equal count keeps the array, so running Gamepad_InitList again with the same size keeps the
  // records.
  if (count == g_GamepadCount || count < 0) return;
  // The trailing () zeroes the array, so added slots start as null, which Gamepad_InitList tests
  // for.
  auto** slots = count > 0 ? new GamepadDevice*[size_t(count)]() : nullptr;
  // Just pointers are copied. Records beyond a smaller count are not deleted, so the caller must
  // release them first, as Gamepad_Shutdown does.
  for (int32_t i = 0; i < std::min(count, g_GamepadCount); ++i) slots[i] = g_GamepadDevices[i];
  delete[] g_GamepadDevices;
  g_GamepadDevices = slots;
  g_GamepadCount = count;
}

int32_t Gamepad_SlotOf(const GamepadDevice* device) {
  for (int32_t i = 0; i < g_GamepadCount; ++i)
    if (g_GamepadDevices[i] == device) return i;
  return -1;
}

GamepadDevice* Gamepad_Get(int32_t slot) {
  return slot >= 0 && slot < g_GamepadCount ? g_GamepadDevices[slot] : nullptr;
}

void Gamepad_SetConnected(GamepadDevice* device, bool connected) {
  // The poll reports the state every frame, so the event is posted only when the flag changes.
  if (device->connected != connected) {
    device->connected = connected;
    PostConnection(Gamepad_SlotOf(device), connected);
  }
  if (!connected) device->ClearValues();
}

void Gamepad_PostDiscovered() {
  // The flags have not changed at this point, so Gamepad_SetConnected would post nothing; the
  // events are sent directly.
  for (int32_t i = 0; i < g_GamepadCount; ++i)
    if (g_GamepadDevices[i] && g_GamepadDevices[i]->connected) PostConnection(i, true);
}

void Gamepad_InitList(int32_t directInputSlots) {
  const int32_t pool = std::clamp(directInputSlots, 0, kDirectInputSlots);
  Gamepad_SetCount(kXInputSlots + pool);
  for (int32_t i = 0; i < kXInputSlots; ++i)
    if (!g_GamepadDevices[i]) g_GamepadDevices[i] = new GamepadDevice(kXInputButtons, kXInputAxes);
  // The list must already have its full size, because DInput_BindDevices writes into it from slot
  // 4 on and checks g_GamepadCount.
  if (pool > 0) DInput_BindDevices(kXInputSlots, pool);
  XInput_Rescan();
}

void Gamepad_Shutdown() {
  for (int32_t i = 0; i < g_GamepadCount; ++i) {
    GamepadDevice* d = g_GamepadDevices[i];
    // The device-input records belong to their pool, released below.
    if (!DInput_IsPoolRecord(d)) delete d;
    g_GamepadDevices[i] = nullptr;
  }
  Gamepad_SetCount(0);
  // The slot pool is made with the window whether or not device input is used.
  DInput_ReleaseAll();
  PadView_CloseAll();
}

namespace {

// A joystick counts as present when its position can be read; the values themselves are dropped.
bool LegacyJoystickPresent(int joystick) {
  int16_t x, y;
  uint32_t buttons;
  return JoyView_LegacyPosition(joystick, &x, &y, &buttons);
}

bool LegacyJoystickAt(int joystick, LegacyJoystickPosition* out) {
  int16_t x, y;
  if (!JoyView_LegacyPosition(joystick, &x, &y, &out->buttons)) return false;
  out->x = LegacyJoystick_AxisFromSigned(x);
  out->y = LegacyJoystick_AxisFromSigned(y);
  return true;
}

}  // namespace

void Gamepad_RegisterModule() {
  Fill(g_PassHooks.JoystickPresent, LegacyJoystickPresent);
  Fill(g_PassHooks.JoystickPosition, LegacyJoystickAt);
  // Only stores the function; the built-ins are registered when the registrar is run.
  Fill(g_KVLRegistrars.Gamepad, Gamepad_RegisterFunctions);
  Fill(g_FrameHooks.GamepadRestartNotice, Gamepad_PostDiscovered);
}
