// The per-frame event passes the frame step raises: step, alarms, timelines, keyboard,
// legacy joystick, mouse and the position-dependent other events.
#pragma once
#include <cstdint>

// Perform (type, number) on every live instance of the objects listed for it that was
// created before the pass began; the pass takes a new serial.
void Run_StandardPass(int32_t type, int32_t number);

void Run_PerformStepEvents(int32_t number);
void Run_PerformAlarmEvents();
void Run_AdvanceTimelines();
void IO_HandleKeyboardEvents();
void IO_JoystickEvents();
void IO_PerformJoystickEvent(int32_t number);
void IO_CheckJoysticks();
void HandleMouse();
void Run_PerformOtherEvents();

// Bit 0 joystick 1, bit 1 joystick 2, bit 16 probe again (set by the window procedure
// when devices change).
extern uint32_t JoystickMask;
// Worked out once per process at the first joystick pass; -1 until then.
extern int32_t JoystickEventsUsed;
