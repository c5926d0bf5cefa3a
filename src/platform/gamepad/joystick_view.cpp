// Joysticks as the DirectInput-style backend reads them.
#include "platform/gamepad/joystick_view.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>

namespace {

struct PadId {
  uint16_t vendor, product;
};
// Vendor and product have to match together: a device that shares only the vendor number with a
// row is still listed by JoyView_Enumerate.
constexpr PadId kUserSlotPads[] = {{0x045E, 0x028E}, {0x045E, 0x02A1}, {0x28DE, 0x11FF}};

// SDL gives a hat as direction bits, a diagonal being two of them. Each 45 degrees clockwise adds
// 4500; a mask outside the eight directions, such as up with down, counts as centred.
uint32_t PovOfHat(uint8_t hat) {
  switch (hat) {
    case SDL_HAT_UP:
      return 0;
    case SDL_HAT_RIGHTUP:
      return 4500;
    case SDL_HAT_RIGHT:
      return 9000;
    case SDL_HAT_RIGHTDOWN:
      return 13500;
    case SDL_HAT_DOWN:
      return 18000;
    case SDL_HAT_LEFTDOWN:
      return 22500;
    case SDL_HAT_LEFT:
      return 27000;
    case SDL_HAT_LEFTUP:
      return 31500;
    default:
      return kJoyPovCentred;
  }
}

}  // namespace

// SDL counts subsystem starts, so asking first keeps repeated calls from piling up references.
bool JoyView_Start() {
  return SDL_WasInit(SDL_INIT_JOYSTICK) != 0 || SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
}

bool JoyView_IsPadOfUserSlots(uint16_t vendor, uint16_t product) {
  for (const PadId& p : kUserSlotPads)
    if (p.vendor == vendor && p.product == product) return true;
  return false;
}

void JoyView_Enumerate(std::vector<JoyInfo>* out) {
  out->clear();
  if (SDL_WasInit(SDL_INIT_JOYSTICK) == 0) return;
  // Lets SDL take in devices plugged or unplugged since the last update before they are counted.
  SDL_JoystickUpdate();
  const int count = SDL_NumJoysticks();
  for (int j = 0; j < count; ++j) {
    if (SDL_IsGameController(j)) continue;
    if (JoyView_IsPadOfUserSlots(SDL_JoystickGetDeviceVendor(j), SDL_JoystickGetDeviceProduct(j)))
      continue;
    JoyInfo info;
    // The device index j shifts as devices come and go, while the instance id stays with one
    // connection; JoyView_Open searches for the id again.
    info.instance = SDL_JoystickGetDeviceInstanceID(j);
    const SDL_JoystickGUID guid = SDL_JoystickGetDeviceGUID(j);
    std::memcpy(info.guid, guid.data, 16);
    const char* name = SDL_JoystickNameForIndex(j);
    info.name = name ? name : "";
    out->push_back(info);
  }
}

void* JoyView_Open(int32_t instance) {
  const int count = SDL_NumJoysticks();
  for (int j = 0; j < count; ++j)
    if (SDL_JoystickGetDeviceInstanceID(j) == instance) return SDL_JoystickOpen(j);
  return nullptr;
}

void JoyView_Close(void* handle) {
  if (handle) SDL_JoystickClose(static_cast<SDL_Joystick*>(handle));
}

void JoyView_Objects(void* handle, int32_t* buttons, int32_t* axes, int32_t* hats) {
  auto* j = static_cast<SDL_Joystick*>(handle);
  *buttons = j ? std::clamp(SDL_JoystickNumButtons(j), 0, kJoyMaxButtons) : 0;
  *axes = j ? std::clamp(SDL_JoystickNumAxes(j), 0, kJoyMaxAxes) : 0;
  *hats = j ? std::clamp(SDL_JoystickNumHats(j), 0, kJoyMaxHats) : 0;
}

bool JoyView_Read(void* handle, JoyState* state) {
  std::memset(state, 0, sizeof(*state));
  // Zero would read as a hat pushed up, so the centred value has to be written over the cleared
  // state. This precedes the checks, so a failed read also reports hats at rest.
  for (uint32_t& pov : state->povs) pov = kJoyPovCentred;
  auto* j = static_cast<SDL_Joystick*>(handle);
  if (!j) return false;
  SDL_JoystickUpdate();
  if (!SDL_JoystickGetAttached(j)) return false;
  int32_t buttons, axes, hats;
  JoyView_Objects(handle, &buttons, &axes, &hats);
  for (int i = 0; i < axes; ++i) {
    // -32768..32767 onto -1000..1000.
    const int v = SDL_JoystickGetAxis(j, i);
    // The two halves differ in length and are scaled apart, rounding to nearest: 32767 gives 1000,
    // -32768 gives -1000 and 16384 gives 500.
    state->axes[i] = v >= 0 ? (v * 1000 + 16383) / 32767 : -((-v * 1000 + 16384) / 32768);
  }
  for (int i = 0; i < hats; ++i) state->povs[i] = PovOfHat(SDL_JoystickGetHat(j, i));
  for (int i = 0; i < buttons; ++i) state->buttons[i] = SDL_JoystickGetButton(j, i) ? 0x80 : 0;
  return true;
}

bool JoyView_LegacyPosition(int joystick, int16_t* x, int16_t* y, uint32_t* buttons) {
  static SDL_Joystick* open[2] = {nullptr, nullptr};
  if (joystick < 0 || joystick > 1 || SDL_WasInit(SDL_INIT_JOYSTICK) == 0) return false;
  SDL_JoystickUpdate();
  if (joystick >= SDL_NumJoysticks()) return false;
  const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(joystick);
  SDL_Joystick*& j = open[joystick];
  // The index may now belong to another device, so the kept handle is used only while it is
  // attached and has the id found at that index.
  if (j && (!SDL_JoystickGetAttached(j) || SDL_JoystickInstanceID(j) != id)) {
    SDL_JoystickClose(j);
    j = nullptr;
  }
  if (!j) j = SDL_JoystickOpen(joystick);
  if (!j) return false;
  *x = SDL_JoystickNumAxes(j) > 0 ? SDL_JoystickGetAxis(j, 0) : 0;
  *y = SDL_JoystickNumAxes(j) > 1 ? SDL_JoystickGetAxis(j, 1) : 0;
  *buttons = 0;
  // The result has 32 bits, and shifting by 32 or more would be undefined.
  const int count = std::min(SDL_JoystickNumButtons(j), 32);
  for (int b = 0; b < count; ++b)
    if (SDL_JoystickGetButton(j, b)) *buttons |= 1u << b;
  return true;
}
