// Four user slots of gamepads in the shape the XInput-style backend reads: SDL game
// controllers, each kept in its slot by its instance id while it stays attached.
#pragma once
#include <cstdint>

struct PadState {
  uint16_t buttons = 0;  // d-pad up, down, left, right, start, back, thumbs, shoulders, A, B, X, Y
  uint8_t leftTrigger = 0, rightTrigger = 0;
  int16_t thumbLX = 0, thumbLY = 0, thumbRX = 0, thumbRY = 0;  // y grows upward
};

// Starts SDL's game-controller subsystem (the mapping variable left empty, so SDL
// classifies devices by its own knowledge): false when it cannot start.
bool PadView_Start();
bool PadView_Started();
// 0 and the state when a controller is in the user slot (an unclaimed attached one is
// taken into an empty slot); non-zero when none is.
int PadView_GetState(int user, PadState* state);
// The controller's subtype (1 game controller, 2 wheel, 3 arcade stick, 4 flight stick,
// 5 dance pad, 6 guitar, 8 drum kit, 19 arcade pad, 0 unknown); false without one.
bool PadView_GetSubtype(int user, int* subtype);
// Rumble, 0..65535 per motor, until the next call.
void PadView_SetMotors(int user, uint16_t left, uint16_t right);
// The last motor speeds sent to the slot (tests).
void PadView_LastMotors(int user, uint16_t* left, uint16_t* right);
// Closes every controller (shutdown, tests).
void PadView_CloseAll();
