// The mouse event performers the frame step needs beyond its standard passes (which run
// the keyboard, key press, key release and plain mouse events themselves): a mouse event
// on the instances under the mouse, and each instance's mouse-over state for the mouse
// enter and leave events.
#pragma once
#include <cstdint>

class CInstance;

// Only the instances whose collision shape holds the mouse's room position.
void IO_PerformMouseEventAtMouse(int32_t number);
void IO_UpdateMouseEnterLeave();

// An instance's mouse-over state: low two bits 1 over, 2 not over; the next two the change
// since the last update. New instances start at 2.
inline constexpr int16_t kMouseOver = 1, kMouseNotOver = 2;
int16_t& IO_MouseOverState(CInstance* instance);
