// The gamepad_* built-ins over the gamepad list, and their registrar, which then fills
// the mapping database and starts the pad view.
#include <string>

#include "core/console.h"
#include "core/memory_manager.h"
#include "core/rvalue.h"
#include "core/value_convert.h"
#include "io/gamepad_device.h"
#include "io/gamepad_mapping.h"
#include "io/gamepad_xinput.h"
#include "io/platform_builtins.h"
#include "vm/runtime_error.h"

namespace {

// The device of argument 0; null when out of range.
GamepadDevice* Device(RValue* args, int32_t* slot = nullptr) {
  // The index is handed back even when the lookup fails, so F_SetOption and F_GetOption can still
  // name the slot in their failure message.
  const int32_t index = VXGetInt32(args, 0);
  if (slot) *slot = index;
  return Gamepad_Get(index);
}

void F_IsSupported(RValue& r, CInstance*, CInstance*, int, RValue*) {
  r = XInput_IsLoaded() ? 1.0 : 0.0;
}
void F_DeviceCount(RValue& r, CInstance*, CInstance*, int, RValue*) {
  r = double(g_GamepadCount);
}
void F_IsConnected(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  GamepadDevice* d = Device(a);
  // A slot can hold a record with no pad behind it, so the flag is tested as well as the pointer.
  r = d && d->connected ? 1.0 : 0.0;
}
void F_GetDescription(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  GamepadDevice* d = Device(a);
  r = d ? d->description : "";
}
// The threshold and the dead zone: read back, and set only within 0..1.
template <float GamepadDevice::*kSetting>
void F_GetSetting(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  GamepadDevice* d = Device(a);
  // A slot whose pad is unplugged still answers with its record's setting; just an index without a
  // record reads as 0.0.
  r = d ? double(d->*kSetting) : 0.0;
}

// A string literal cannot be a template argument, so the texts are named arrays whose addresses
// F_SetSetting can take.
constexpr char kThresholdRange[] = "Button threshold is outside the accepted range";
constexpr char kDeadZoneRange[] = "Axis dead zone is outside the accepted range";

// The member pointer and the text are fixed at compile time, so one body serves both the threshold
// and the dead zone setter.
template <float GamepadDevice::*kSetting, const char* kRangeError>
void F_SetSetting(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  r = 0.0;
  GamepadDevice* d = Device(a);
  // An unknown slot ends the call before argument 1 is read, so a value outside the range raises
  // no error there.
  if (!d) return;
  const float v = VXGetFloat(a, 1);
  // The test is written as a negated range so that NaN fails it too. With v < 0 || v > 1 a NaN
  // threshold would pass, and no comparison in ButtonDown could then hold.
  if (!(v >= 0.0f && v <= 1.0f)) VM_ThrowError("%s", kRangeError);
  d->*kSetting = v;
}

void F_ButtonCount(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  GamepadDevice* d = Device(a);
  // The accessor answers 0 while the pad is disconnected, whereas the buttonCount field keeps the
  // size of the arrays.
  r = d ? double(d->ButtonCount()) : 0.0;
}
void F_AxisCount(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  GamepadDevice* d = Device(a);
  r = d ? double(d->AxisCount()) : 0.0;
}
void F_HatCount(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  GamepadDevice* d = Device(a);
  r = d ? double(d->HatCount()) : 0.0;
}

enum class Query { kDown, kPressed, kReleased, kValue };

// The four button built-ins share the slot lookup and the index mapping here and differ just in
// the query they put to the record.
template <Query kQuery>
void F_Button(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  XInput_ReportMissing();
  int32_t slot = 0;
  GamepadDevice* d = Device(a, &slot);
  // The default is stored first, so an unknown slot reads as not down, not pressed, not released
  // and value 0.
  r = 0.0;
  if (!d) return;
  // The mapping depends on the slot, which is why Device hands the number back. A negative result
  // is allowed: ButtonFrom reads it as 0.
  const int32_t b = XInput_MapButton(slot, VXGetInt32(a, 1));
  switch (kQuery) {
    case Query::kDown:
      r = d->ButtonDown(b) ? 1.0 : 0.0;
      break;
    case Query::kPressed:
      r = d->ButtonPressed(b) ? 1.0 : 0.0;
      break;
    case Query::kReleased:
      r = d->ButtonReleased(b) ? 1.0 : 0.0;
      break;
    case Query::kValue:
      r = double(d->ButtonValue(b));
      break;
  }
}

void F_AxisValue(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  XInput_ReportMissing();
  int32_t slot = 0;
  GamepadDevice* d = Device(a, &slot);
  // The axis index is read and mapped only when the slot has a record. AxisValue then applies the
  // dead zone and the sign.
  r = d ? double(d->AxisValue(XInput_MapAxis(slot, VXGetInt32(a, 1)))) : 0.0;
}

void F_HatValue(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  XInput_ReportMissing();
  GamepadDevice* d = Device(a);
  // The hat index is not mapped per slot as buttons and axes are. The answer is a mask of the kHat
  // bits, for instance 3 for up and right together.
  r = d ? double(d->HatValue(VXGetInt32(a, 1))) : 0.0;
}

void F_SetVibration(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  XInput_ReportMissing();
  r = 0.0;
  // This call just records the two strengths in the device, each clamped to 0..1 by SetVibration.
  if (GamepadDevice* d = Device(a)) d->SetVibration(VXGetFloat(a, 1), VXGetFloat(a, 2));
}

// The pad's light colour: this platform has nothing to set it on.
void SetPadColour(int32_t, uint32_t) {}

void F_SetColour(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  XInput_ReportMissing();
  r = 0.0;
  int32_t slot = 0;
  // Keeps the low 24 bits of the colour and sets bit 24 above them: 0xFF0000FF becomes 0x10000FF.
  if (Device(a, &slot)) SetPadColour(slot, (uint32_t(VXGetInt32(a, 1)) & 0xFFFFFFu) | 0x1000000u);
}

void F_GetGuid(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  GamepadDevice* d = Device(a);
  // The two fixed texts let a script tell a bad index from a record that has no GUID text yet.
  if (!d)
    r = "device index out of range";
  else
    r = d->guidText ? d->guidText : "none";
}

void F_GetMapping(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  GamepadDevice* d = Device(a);
  if (!d) {
    r = "device index out of range";
    return;
  }
  // This function owns the returned text. It may be freed only after r has been assigned from it.
  char* text = d->GetMappingString();
  r = text ? text : "no mapping";
  VXFree(text);
}

void F_TestMapping(RValue&, CInstance*, CInstance*, int, RValue* a) {
  // The parsed mapping goes to this one device and is not added to the database, so other pads
  // with the same GUID keep theirs.
  if (GamepadDevice* d = Device(a)) d->SetMapping(VXGetString(a, 1));
}

void F_RemoveMapping(RValue&, CInstance*, CInstance*, int, RValue* a) {
  // This does not fall back to the database's entry. A device-input pad is stored in its raw
  // layout from the next poll on, because DInput_Update chooses by this pointer.
  if (GamepadDevice* d = Device(a)) d->RemoveMapping();
}

void F_AddMappingFromString(RValue&, CInstance*, CInstance*, int, RValue* a) {
  const char* text = VXGetString(a, 0);
  // A parsed entry is passed on to the database and not freed here; null means the line could not
  // be parsed.
  if (GamepadMapping* entry = GamepadMapping_ParseLine(text))
    GamepadMapping_Add(entry);
  else
    OutputConsole->Output("Unable to parse mapping string - %s\n", text);
}

void F_AddMappingFromFile(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  r = double(GamepadMapping_LoadFile(VXGetString(a, 0)));
}

void F_GetHardwareMappings(RValue& r, CInstance*, CInstance*, int, RValue*) {
  std::string all;
  // Each entry becomes one line ended by a newline, so an empty database gives an empty string.
  for (const GamepadMapping* e = GamepadMapping_First(); e; e = e->next) {
    char* text = GamepadMapping_ToString(e);
    all += text;
    all += '\n';
    VXFree(text);
  }
  r = all.c_str();
}

const char* OptionName(RValue* a) {
  // Any other kind gives null, which FindOption and SetOption answer with false, so a number is
  // never taken as an option name.
  return a[1].Kind() == KIND_STRING ? RValue_GetStringOrEmpty(&a[1]) : nullptr;
}

void F_SetOption(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  XInput_ReportMissing();
  r = 0.0;
  int32_t slot = 0;
  GamepadDevice* d = Device(a, &slot);
  const char* name = OptionName(a);
  if (d && d->SetOption(name, &a[2])) {
    r = 1.0;
    return;
  }
  // An unknown slot ends here too, with the index the script passed.
  OutputConsole->Output("Failed to set option '%s' for gamepad %d.\n", name ? name : "", slot);
}

void F_GetOption(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  XInput_ReportMissing();
  int32_t slot = 0;
  GamepadDevice* d = Device(a, &slot);
  const char* name = OptionName(a);
  // On a hit FindOption has already written the option's value into r.
  if (d && d->FindOption(name, &r)) return;
  OutputConsole->Output("Could not get option '%s' for gamepad %d.\n", name ? name : "", slot);
}

}  // namespace

void Gamepad_RegisterFunctions() {
  // The last number is the argument count. The handlers ignore the count they are called with and
  // index the arguments directly, so it must cover the highest one read: F_SetVibration reads a[2]
  // and needs 3.
  static const PlatformBuiltin kEntries[] = {
      {"gamepad_is_supported", F_IsSupported, 0},
      {"gamepad_get_device_count", F_DeviceCount, 0},
      {"gamepad_is_connected", F_IsConnected, 1},
      {"gamepad_get_description", F_GetDescription, 1},
      {"gamepad_get_button_threshold", F_GetSetting<&GamepadDevice::buttonThreshold>, 1},
      {"gamepad_set_button_threshold",
       F_SetSetting<&GamepadDevice::buttonThreshold, kThresholdRange>, 2},
      {"gamepad_get_axis_deadzone", F_GetSetting<&GamepadDevice::axisDeadZone>, 1},
      {"gamepad_set_axis_deadzone", F_SetSetting<&GamepadDevice::axisDeadZone, kDeadZoneRange>, 2},
      {"gamepad_button_count", F_ButtonCount, 1},
      {"gamepad_axis_count", F_AxisCount, 1},
      {"gamepad_hat_count", F_HatCount, 1},
      {"gamepad_button_check", F_Button<Query::kDown>, 2},
      {"gamepad_button_check_pressed", F_Button<Query::kPressed>, 2},
      {"gamepad_button_check_released", F_Button<Query::kReleased>, 2},
      {"gamepad_button_value", F_Button<Query::kValue>, 2},
      {"gamepad_axis_value", F_AxisValue, 2},
      {"gamepad_hat_value", F_HatValue, 2},
      {"gamepad_set_vibration", F_SetVibration, 3},
      {"gamepad_set_color", F_SetColour, 2},
      {"gamepad_set_colour", F_SetColour, 2},
      {"gamepad_get_guid", F_GetGuid, 1},
      {"gamepad_get_mapping", F_GetMapping, 1},
      {"gamepad_test_mapping", F_TestMapping, 2},
      {"gamepad_remove_mapping", F_RemoveMapping, 1},
      {"gamepad_add_hardware_mapping_from_string", F_AddMappingFromString, 1},
      {"gamepad_add_hardware_mapping_from_file", F_AddMappingFromFile, 1},
      {"gamepad_get_hardware_mappings", F_GetHardwareMappings, 0},
      {"gamepad_set_option", F_SetOption, 3},
      {"gamepad_get_option", F_GetOption, 2},
  };
  Platform_AddBuiltins(kEntries);
  // A device-input pad looks its entry up once, when it is bound, so entries added later do not
  // reach pads that are already bound.
  GamepadMapping_LoadStartupSources();
  XInput_Load();
}
