// Gamepad slots 0..3: the four user slots of the pad view, probed on device changes,
// polled every frame while the game window is in front, each sent its vibration.
#include "io/gamepad_xinput.h"

#include <cmath>

#include "assets/game_header.h"
#include "core/console.h"
#include "io/gamepad_device.h"
#include "io/later_services.h"
#include "io/window_state.h"
#include "platform/gamepad/xinput_view.h"
#include "run/command_line.h"

namespace {

// Feeds the first four gamepad slots from the pad view. XInput_Rescan notices pads that come and
// go, and XInput_Poll reads the connected ones each frame and passes them to XInput_ApplyState,
// which stores the values and sends the motor strengths back. Both entry points do nothing unless
// the view is started and the game header enables this backend. The mapping functions turn script
// constants into positions in the arrays XInput_ApplyState fills, so the tables and that layout
// must change together.
constexpr int kUsers = 4;
constexpr uint64_t kXInputFeature = 4;  // the header's feature bit for this backend
bool g_ReportedMissing = false;

bool Gate() {
  return XInput_IsLoaded() && (g_GameHeader.featureFlags & kXInputFeature) != 0;
}

constexpr int32_t kFirstCode = 32769;      // gp_face1
constexpr int32_t kFirstAxisCode = 32785;  // gp_axislh
// Indexed by code minus kFirstCode. Code 32775 is entry 6 and gives 10, the place where
// XInput_ApplyState puts the left trigger.
constexpr int32_t kButtonOfCode[16] = {12, 13, 14, 15, 8, 9, 10, 11, 5, 4, 6, 7, 0, 1, 2, 3};
// The second and fourth entries are axes 1 and 3 with bit 0x8000 set, so a result is not always a
// plain index from 0 to 3.
constexpr int32_t kAxisOfCode[4] = {0, 0x8001, 2, 0x8003};

}  // namespace

void XInput_Load() {
  PadView_Start();
}

bool XInput_IsLoaded() {
  return PadView_Started();
}

void XInput_ReportMissing() {
  if (XInput_IsLoaded() || g_ReportedMissing) return;
  DebugConsole->Output("!!!!! %s not found. Gamepad support disabled", "xinput1_3.dll");
  g_ReportedMissing = true;
}

void XInput_Describe(int user) {
  GamepadDevice* d = Gamepad_Get(user);
  int subtype = 0;
  if (!d || !PadView_GetSubtype(user, &subtype)) return;
  // Stays in use for a subtype the switch does not list.
  const char* text = "XInput device";
  switch (subtype) {
    case 1:
      text = "XInput STANDARD GAMEPAD";
      break;
    case 2:
      text = "XInput WHEEL";
      break;
    case 3:
      text = "XInput ARCADE STICK";
      break;
    case 4:
      text = "XInput FLIGHT STICK";
      break;
    case 5:
      text = "XInput DANCE PAD";
      break;
    case 6:
    case 7:
    case 11:
      text = "XInput GUITAR";
      break;
    case 8:
      text = "XInput DRUM KIT";
      break;
    case 19:
      text = "XInput ARCADE PAD";
      break;
    default:
      break;
  }
  d->SetDescription(text);
}

void XInput_Rescan() {
  if (!Gate()) return;
  for (int i = 0; i < kUsers; ++i) {
    GamepadDevice* d = Gamepad_Get(i);
    if (!d) continue;
    PadState state;
    if (PadView_GetState(i, &state) != 0) {
      // Cleared before the connection flag drops, and just for a pad that was connected.
      if (d->connected) d->SetDescription("");
      Gamepad_SetConnected(d, false);
    } else if (!d->connected) {
      Gamepad_SetConnected(d, true);
      XInput_Describe(i);
    }
  }
}

void XInput_ApplyState(int user, const PadState& state) {
  GamepadDevice* d = Gamepad_Get(user);
  if (!d) return;
  float buttons[16];
  for (int bit = 0; bit < 16; ++bit) buttons[bit] = (state.buttons >> bit) & 1 ? 1.0f : 0.0f;
  // Triggers replace whatever bits 10 and 11 gave, so this must follow the loop. A trigger at 128
  // reads 0.5.
  buttons[10] = float(state.leftTrigger) / 256.0f;
  buttons[11] = float(state.rightTrigger) / 256.0f;
  const float axes[4] = {float(state.thumbLX) / 32768.0f, float(state.thumbLY) / 32768.0f,
                         float(state.thumbRX) / 32768.0f, float(state.thumbRY) / 32768.0f};
  d->SetValues(buttons, axes);
  // Scales to the 16-bit motor range and cuts off the fraction: 0.5 becomes 32767.
  PadView_SetMotors(user, uint16_t(d->vibrationLeft * 65535.0f),
                    uint16_t(d->vibrationRight * 65535.0f));
}

void XInput_Poll() {
  if (!Gate() || !Window_IsActive()) return;
  for (int i = 0; i < kUsers; ++i) {
    GamepadDevice* d = Gamepad_Get(i);
    if (!d || !d->connected) continue;
    PadState state;
    if (PadView_GetState(i, &state) != 0) {
      // A pad that stops answering is disconnected here, without waiting for a rescan.
      d->SetDescription("");
      Gamepad_SetConnected(d, false);
    } else {
      XInput_ApplyState(i, state);
    }
  }
}

int32_t DInput_MapButton(int32_t code) {
  return code >= kFirstCode && code < kFirstAxisCode ? code - kFirstCode : code;
}

int32_t DInput_MapAxis(int32_t code) {
  return code >= kFirstAxisCode && code < kFirstAxisCode + 4 ? code - kFirstAxisCode : code;
}

// Codes below 32768 are taken as raw indices. Code 32769 gives 12 for slot 0 but 0 for slot 4,
// which uses the direct numbering; an unknown code on slots 0 to 3 falls back to 0.
int32_t XInput_MapButton(int32_t slot, int32_t code) {
  if (code < 32768) return code;
  if (slot >= kUsers) return DInput_MapButton(code);
  return code >= kFirstCode && code < kFirstAxisCode ? kButtonOfCode[code - kFirstCode] : 0;
}

int32_t XInput_MapAxis(int32_t slot, int32_t code) {
  if (code < 32768) return code;
  if (slot >= kUsers) return DInput_MapAxis(code);
  return code >= kFirstAxisCode && code < kFirstAxisCode + 4 ? kAxisOfCode[code - kFirstAxisCode]
                                                             : 0;
}

// The poll of every frame: device-input slots first, then the pads of the user slots.
void Gamepad_Update() {
  if (!g_NoDirectInput) DInput_Update();
  XInput_Poll();
}
