// Gamepads in four user slots as the XInput-style backend reads them.
#include "platform/gamepad/xinput_view.h"

#include <SDL2/SDL.h>

namespace {

constexpr int kUsers = 4;

// One user's place: the open controller, the instance id that other slots check against, and the
// motor speeds last asked for.
struct UserSlot {
  SDL_GameController* controller = nullptr;
  SDL_JoystickID instance = -1;
  uint16_t left = 0, right = 0;
};
UserSlot g_Users[kUsers];
bool g_Started = false;

bool Claimed(SDL_JoystickID id) {
  for (const UserSlot& u : g_Users)
    if (u.controller && u.instance == id) return true;
  return false;
}

// Assigning a fresh slot also forgets the instance id and the motor speeds, so PadView_LastMotors
// reports 0 after a release.
void Release(UserSlot& u) {
  if (u.controller) SDL_GameControllerClose(u.controller);
  u = UserSlot{};
}

// Keeps the slot's controller while it is attached; an empty slot takes the first
// attached game controller no other slot holds.
bool Fill(int user) {
  UserSlot& u = g_Users[user];
  SDL_GameControllerUpdate();
  if (u.controller && SDL_GameControllerGetAttached(u.controller)) return true;
  // The detached controller is closed before the search, so the slot stays empty when no other
  // controller is found.
  Release(u);
  const int count = SDL_NumJoysticks();
  for (int j = 0; j < count; ++j) {
    if (!SDL_IsGameController(j) || Claimed(SDL_JoystickGetDeviceInstanceID(j))) continue;
    SDL_GameController* c = SDL_GameControllerOpen(j);
    if (!c) continue;
    u.controller = c;
    // The id is read from the opened device, not from index j, and is what Claimed compares for
    // the other slots.
    u.instance = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
    return true;
  }
  return false;
}

uint8_t Trigger(SDL_GameController* c, SDL_GameControllerAxis axis) {
  const int v = SDL_GameControllerGetAxis(c, axis);  // 0..32767
  // Rounds to the nearest of 256 steps: 32767 gives 255, 16384 gives 128, 65 gives 1 and 64 still
  // gives 0.
  return uint8_t(v <= 0 ? 0 : (v * 255 + 16383) / 32767);
}

}  // namespace

bool PadView_Start() {
  if (g_Started) return true;
  SDL_SetHint(SDL_HINT_GAMECONTROLLERCONFIG, "");
  // A failed start leaves the flag false, so the next call tries again.
  g_Started = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
  return g_Started;
}

bool PadView_Started() {
  return g_Started;
}

int PadView_GetState(int user, PadState* state) {
  *state = PadState{};
  // Fill comes last because it indexes g_Users and calls SDL: the range and the start have to be
  // checked first.
  if (!g_Started || user < 0 || user >= kUsers || !Fill(user)) return 1;
  SDL_GameController* c = g_Users[user].controller;
  // The position in the table is the bit number: A at index 12 sets 0x1000. The two invalid
  // entries keep bits 10 and 11 clear.
  static const SDL_GameControllerButton kBits[16] = {
      SDL_CONTROLLER_BUTTON_DPAD_UP,
      SDL_CONTROLLER_BUTTON_DPAD_DOWN,
      SDL_CONTROLLER_BUTTON_DPAD_LEFT,
      SDL_CONTROLLER_BUTTON_DPAD_RIGHT,
      SDL_CONTROLLER_BUTTON_START,
      SDL_CONTROLLER_BUTTON_BACK,
      SDL_CONTROLLER_BUTTON_LEFTSTICK,
      SDL_CONTROLLER_BUTTON_RIGHTSTICK,
      SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
      SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
      SDL_CONTROLLER_BUTTON_INVALID,
      SDL_CONTROLLER_BUTTON_INVALID,
      SDL_CONTROLLER_BUTTON_A,
      SDL_CONTROLLER_BUTTON_B,
      SDL_CONTROLLER_BUTTON_X,
      SDL_CONTROLLER_BUTTON_Y,
  };
  for (int bit = 0; bit < 16; ++bit)
    if (kBits[bit] != SDL_CONTROLLER_BUTTON_INVALID && SDL_GameControllerGetButton(c, kBits[bit]))
      state->buttons |= uint16_t(1u << bit);
  state->leftTrigger = Trigger(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
  state->rightTrigger = Trigger(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
  state->thumbLX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
  state->thumbRX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX);
  // SDL's y grows downward: turned once, so that -32768 (up) becomes 32767.
  state->thumbLY = int16_t(-1 - SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
  // Subtracting from -1 keeps both ends in range: 32767 becomes -32768, whereas negating -32768
  // would not fit 16 bits.
  state->thumbRY = int16_t(-1 - SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY));
  return 0;
}

bool PadView_GetSubtype(int user, int* subtype) {
  // Unlike PadView_GetState this does not fill the slot, so a controller is seen here only after a
  // state read has claimed it.
  if (!g_Started || user < 0 || user >= kUsers || !g_Users[user].controller) return false;
  switch (SDL_JoystickGetType(SDL_GameControllerGetJoystick(g_Users[user].controller))) {
    case SDL_JOYSTICK_TYPE_GAMECONTROLLER:
      *subtype = 1;
      break;
    case SDL_JOYSTICK_TYPE_WHEEL:
      *subtype = 2;
      break;
    case SDL_JOYSTICK_TYPE_ARCADE_STICK:
      *subtype = 3;
      break;
    case SDL_JOYSTICK_TYPE_FLIGHT_STICK:
      *subtype = 4;
      break;
    case SDL_JOYSTICK_TYPE_DANCE_PAD:
      *subtype = 5;
      break;
    case SDL_JOYSTICK_TYPE_GUITAR:
      *subtype = 6;
      break;
    case SDL_JOYSTICK_TYPE_DRUM_KIT:
      *subtype = 8;
      break;
    case SDL_JOYSTICK_TYPE_ARCADE_PAD:
      *subtype = 19;
      break;
    default:
      *subtype = 0;
      break;
  }
  return true;
}

void PadView_SetMotors(int user, uint16_t left, uint16_t right) {
  if (user < 0 || user >= kUsers) return;
  UserSlot& u = g_Users[user];
  // The speeds are kept even when the slot is empty; only the rumble call needs a controller.
  u.left = left;
  u.right = right;
  if (u.controller) SDL_GameControllerRumble(u.controller, left, right, 1000);
}

void PadView_LastMotors(int user, uint16_t* left, uint16_t* right) {
  *left = *right = 0;
  if (user < 0 || user >= kUsers) return;
  *left = g_Users[user].left;
  *right = g_Users[user].right;
}

void PadView_CloseAll() {
  // The started flag stays set, so a later PadView_GetState can fill the slots again.
  for (UserSlot& u : g_Users) Release(u);
}
