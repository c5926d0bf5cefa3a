// The state of the main loop that other modules read: the step counter and the current
// room's index (the room itself is g_RunRoom).
#pragma once
#include <cstdint>

extern int32_t StepCounter;
extern int32_t CurrentRoomIndex;
