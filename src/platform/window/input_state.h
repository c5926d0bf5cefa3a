// Keyboard and mouse state as the message pump has seen it: what the input layer reads when a
// key message alone cannot tell it (left and right Shift, lock keys, the pointer right now).
#pragma once

#include <cstdint>

#include "platform/window/geometry.h"
#include "platform/window/window_event.h"

// Queries. Keys are virtual-key codes 0..255 (the mouse buttons have codes too); the
// side-neutral kVkShift, kVkControl and kVkMenu read down while either side is down.
bool PlatformKeyboard_IsKeyDown(int virtual_key);
// Caps Lock, Num Lock and Scroll Lock: whether the lock is on.
bool PlatformKeyboard_IsKeyToggled(int virtual_key);
bool PlatformMouse_IsButtonDown(MouseButton button);
// Last pointer position in the client area of the window the pointer was last over.
WindowPoint PlatformMouse_ClientPosition();
// The pointer's position on the screen.
WindowPoint PlatformMouse_ScreenPosition();

// Makes a key go down or up as if typed: the key message arrives through the pump. False when
// no key produces the virtual key.
bool PlatformKeyboard_InjectKey(int virtual_key, bool down);

// Fed by the message pump.
void PlatformInput_NoteKey(const WindowEvent& key_event);
void PlatformInput_NoteMouse(const WindowEvent& mouse_event);
// Every key and button up (the window lost the focus); lock states re-read from the system.
void PlatformInput_Reset();
// Lock states re-read from the system (they may have changed while another window had focus).
void PlatformInput_SyncLocks();
