// The keyboard and mouse event performers: they run one sub-event of the keyboard, key
// press, key release or mouse event on the instances that should get it, and keep each
// instance's mouse-over state for the mouse enter and leave events.
#pragma once
#include <cstdint>

class CInstance;

void IO_PerformKeyboardEvent(int32_t number);
void IO_PerformKeyPressEvent(int32_t number);
void IO_PerformKeyReleaseEvent(int32_t number);
void IO_PerformMouseEvent(int32_t number);
// Only the instances whose collision shape holds the mouse's room position.
void IO_PerformMouseEventAtMouse(int32_t number);
void IO_UpdateMouseEnterLeave();

// An instance's mouse-over state: low two bits 1 over, 2 not over; the next two the change
// since the last update. New instances start at 2.
inline constexpr int16_t kMouseOver = 1, kMouseNotOver = 2;
int16_t& IO_MouseOverState(CInstance* instance);
