// The one table that turns keyboard keys into virtual-key codes.
#pragma once

#include <cstdint>

struct KeyCodes {
  // The code a key message carries: for Shift, Ctrl and Alt the side-neutral code
  // (kVkShift, kVkControl, kVkMenu). 0 when the key has no virtual key.
  uint8_t key = 0;
  // The side-specific code (kVkLeftShift, kVkRightMenu, ...); equal to key for other keys.
  uint8_t sided_key = 0;
};

// Translates a key given by its SDL scancode and keycode. Letters follow the keyboard layout
// (the keycode); every other key follows its position (the scancode). With Num Lock off the
// numeric keypad gives the navigation keys, as it does on a PC keyboard.
KeyCodes TranslateKey(int scancode, int32_t keycode, bool num_lock_on);

// The SDL scancode of the key that produces the virtual key (the left one for the side-neutral
// modifier codes), or 0 when no key does.
int ScancodeForVirtualKey(int virtual_key);
