// The table that turns keyboard keys into virtual-key codes.
#include "platform/window/key_translation.h"

#include <SDL2/SDL.h>

#include <array>

#include "platform/window/virtual_key.h"

namespace {

// One key's codes, indexed by scancode in the table. TranslateKey reads a row forwards, from key
// to code, and ScancodeForVirtualKey searches the rows backwards. A row left at zero means that
// the key has no virtual key.
struct KeyRow {
  uint8_t key = 0;
  uint8_t sided_key = 0;
  uint8_t key_without_num_lock = 0;  // the keypad's navigation meaning; 0 = same as key
};

using KeyTable = std::array<KeyRow, SDL_NUM_SCANCODES>;

KeyTable BuildKeyTable() {
  // Starts with zeros throughout, so a scancode that is not listed below translates to key 0, and
  // the event translation then drops its events.
  KeyTable table{};
  auto plain = [&table](SDL_Scancode scancode, uint8_t key) {
    table[scancode] = KeyRow{key, key, 0};
  };
  // Used for Shift, Ctrl and Alt, where the message carries the neutral code while the state table
  // needs to know which side it was.
  auto sided = [&table](SDL_Scancode scancode, uint8_t key, uint8_t sided_key) {
    table[scancode] = KeyRow{key, sided_key, 0};
  };
  auto keypad = [&table](SDL_Scancode scancode, uint8_t key, uint8_t navigation) {
    table[scancode] = KeyRow{key, key, navigation};
  };

  // Relies on both the SDL scancodes and the virtual keys of the letters being consecutive. These
  // rows serve when the layout gives no Latin letter for the key.
  for (int i = 0; i < 26; ++i) plain(SDL_Scancode(SDL_SCANCODE_A + i), uint8_t(kVkA + i));
  // The digit row runs 1..9 then 0.
  for (int i = 0; i < 9; ++i) plain(SDL_Scancode(SDL_SCANCODE_1 + i), uint8_t('1' + i));
  plain(SDL_SCANCODE_0, kVk0);
  for (int i = 0; i < 12; ++i) plain(SDL_Scancode(SDL_SCANCODE_F1 + i), uint8_t(kVkF1 + i));
  // A separate loop because SDL's scancodes for F13 to F24 do not follow directly after F12.
  for (int i = 0; i < 12; ++i) plain(SDL_Scancode(SDL_SCANCODE_F13 + i), uint8_t(kVkF13 + i));

  plain(SDL_SCANCODE_RETURN, kVkReturn);
  plain(SDL_SCANCODE_ESCAPE, kVkEscape);
  plain(SDL_SCANCODE_BACKSPACE, kVkBackspace);
  plain(SDL_SCANCODE_TAB, kVkTab);
  plain(SDL_SCANCODE_SPACE, kVkSpace);
  plain(SDL_SCANCODE_MINUS, kVkOemMinus);
  plain(SDL_SCANCODE_EQUALS, kVkOemPlus);
  plain(SDL_SCANCODE_LEFTBRACKET, kVkOemOpenBracket);
  plain(SDL_SCANCODE_RIGHTBRACKET, kVkOemCloseBracket);
  plain(SDL_SCANCODE_BACKSLASH, kVkOemBackslash);
  // Shares its code with the key above. The backward search returns the lower scancode, so
  // kVkOemBackslash leads to SDL_SCANCODE_BACKSLASH.
  plain(SDL_SCANCODE_NONUSHASH, kVkOemBackslash);
  plain(SDL_SCANCODE_SEMICOLON, kVkOemSemicolon);
  plain(SDL_SCANCODE_APOSTROPHE, kVkOemQuote);
  plain(SDL_SCANCODE_GRAVE, kVkOemBacktick);
  plain(SDL_SCANCODE_COMMA, kVkOemComma);
  plain(SDL_SCANCODE_PERIOD, kVkOemPeriod);
  plain(SDL_SCANCODE_SLASH, kVkOemSlash);
  plain(SDL_SCANCODE_NONUSBACKSLASH, kVkOem102);
  plain(SDL_SCANCODE_CAPSLOCK, kVkCapsLock);
  plain(SDL_SCANCODE_PRINTSCREEN, kVkPrintScreen);
  plain(SDL_SCANCODE_SCROLLLOCK, kVkScrollLock);
  plain(SDL_SCANCODE_PAUSE, kVkPause);
  plain(SDL_SCANCODE_INSERT, kVkInsert);
  plain(SDL_SCANCODE_HOME, kVkHome);
  plain(SDL_SCANCODE_PAGEUP, kVkPageUp);
  plain(SDL_SCANCODE_DELETE, kVkDelete);
  plain(SDL_SCANCODE_END, kVkEnd);
  plain(SDL_SCANCODE_PAGEDOWN, kVkPageDown);
  plain(SDL_SCANCODE_RIGHT, kVkRight);
  plain(SDL_SCANCODE_LEFT, kVkLeft);
  plain(SDL_SCANCODE_DOWN, kVkDown);
  plain(SDL_SCANCODE_UP, kVkUp);
  plain(SDL_SCANCODE_NUMLOCKCLEAR, kVkNumLock);

  plain(SDL_SCANCODE_KP_DIVIDE, kVkDivide);
  plain(SDL_SCANCODE_KP_MULTIPLY, kVkMultiply);
  plain(SDL_SCANCODE_KP_MINUS, kVkSubtract);
  plain(SDL_SCANCODE_KP_PLUS, kVkAdd);
  // Both Enter keys give the same code, so a handler cannot tell them apart by it. Injecting
  // kVkReturn uses the main one, whose scancode is lower.
  plain(SDL_SCANCODE_KP_ENTER, kVkReturn);
  plain(SDL_SCANCODE_KP_COMMA, kVkSeparator);
  keypad(SDL_SCANCODE_KP_1, kVkNumpad0 + 1, kVkEnd);
  keypad(SDL_SCANCODE_KP_2, kVkNumpad0 + 2, kVkDown);
  keypad(SDL_SCANCODE_KP_3, kVkNumpad0 + 3, kVkPageDown);
  keypad(SDL_SCANCODE_KP_4, kVkNumpad0 + 4, kVkLeft);
  keypad(SDL_SCANCODE_KP_5, kVkNumpad0 + 5, kVkClear);
  keypad(SDL_SCANCODE_KP_6, kVkNumpad0 + 6, kVkRight);
  keypad(SDL_SCANCODE_KP_7, kVkNumpad0 + 7, kVkHome);
  keypad(SDL_SCANCODE_KP_8, kVkNumpad0 + 8, kVkUp);
  keypad(SDL_SCANCODE_KP_9, kVkNumpad0 + 9, kVkPageUp);
  // As in the digit row, SDL places the keypad's 0 after its 9, while kVkNumpad0 comes before
  // kVkNumpad0 + 1.
  keypad(SDL_SCANCODE_KP_0, kVkNumpad0, kVkInsert);
  keypad(SDL_SCANCODE_KP_PERIOD, kVkDecimal, kVkDelete);

  // The left keys have lower scancodes than the right ones. ScancodeForVirtualKey depends on that
  // to answer a neutral code such as kVkShift with the left key.
  sided(SDL_SCANCODE_LSHIFT, kVkShift, kVkLeftShift);
  sided(SDL_SCANCODE_RSHIFT, kVkShift, kVkRightShift);
  sided(SDL_SCANCODE_LCTRL, kVkControl, kVkLeftControl);
  sided(SDL_SCANCODE_RCTRL, kVkControl, kVkRightControl);
  sided(SDL_SCANCODE_LALT, kVkMenu, kVkLeftMenu);
  sided(SDL_SCANCODE_RALT, kVkMenu, kVkRightMenu);
  plain(SDL_SCANCODE_LGUI, kVkLeftWindows);
  plain(SDL_SCANCODE_RGUI, kVkRightWindows);
  plain(SDL_SCANCODE_APPLICATION, kVkApplications);
  plain(SDL_SCANCODE_MENU, kVkApplications);

  plain(SDL_SCANCODE_HELP, kVkHelp);
  plain(SDL_SCANCODE_SELECT, kVkSelect);
  plain(SDL_SCANCODE_EXECUTE, kVkExecute);
  plain(SDL_SCANCODE_CANCEL, kVkCancel);
  plain(SDL_SCANCODE_CLEAR, kVkClear);
  plain(SDL_SCANCODE_SLEEP, kVkSleep);
  plain(SDL_SCANCODE_MUTE, kVkVolumeMute);
  plain(SDL_SCANCODE_VOLUMEDOWN, kVkVolumeDown);
  plain(SDL_SCANCODE_VOLUMEUP, kVkVolumeUp);
  plain(SDL_SCANCODE_AUDIONEXT, kVkMediaNextTrack);
  plain(SDL_SCANCODE_AUDIOPREV, kVkMediaPreviousTrack);
  plain(SDL_SCANCODE_AUDIOSTOP, kVkMediaStop);
  plain(SDL_SCANCODE_AUDIOPLAY, kVkMediaPlayPause);
  plain(SDL_SCANCODE_MAIL, kVkLaunchMail);
  plain(SDL_SCANCODE_MEDIASELECT, kVkLaunchMediaSelect);
  plain(SDL_SCANCODE_CALCULATOR, kVkLaunchApp2);
  plain(SDL_SCANCODE_COMPUTER, kVkLaunchApp1);
  plain(SDL_SCANCODE_AC_SEARCH, kVkBrowserSearch);
  plain(SDL_SCANCODE_AC_HOME, kVkBrowserHome);
  plain(SDL_SCANCODE_AC_BACK, kVkBrowserBack);
  plain(SDL_SCANCODE_AC_FORWARD, kVkBrowserForward);
  plain(SDL_SCANCODE_AC_STOP, kVkBrowserStop);
  plain(SDL_SCANCODE_AC_REFRESH, kVkBrowserRefresh);
  plain(SDL_SCANCODE_AC_BOOKMARKS, kVkBrowserFavourites);
  return table;
}

const KeyTable& Table() {
  // Built on first use and never changed afterwards, so references to its rows stay valid.
  static const KeyTable table = BuildKeyTable();
  return table;
}

bool IsLetterKey(uint8_t key) {
  return key >= kVkA && key <= kVkZ;
}

}  // namespace

KeyCodes TranslateKey(int scancode, int32_t keycode, bool num_lock_on) {
  // Checked before the table is indexed. The empty result has key 0, the same answer as for a key
  // without a virtual key.
  if (scancode <= SDL_SCANCODE_UNKNOWN || scancode >= SDL_NUM_SCANCODES) return KeyCodes{};
  const KeyRow& row = Table()[scancode];
  // A letter's code names the letter printed on the key, so it moves with the layout; every
  // other key keeps the code of its position.
  if (keycode >= 'a' && keycode <= 'z') {
    // On a French layout the key at the position of A sends 'q', so it gives kVkA + 16, the code
    // of Q, whatever its row says.
    const uint8_t letter = uint8_t(kVkA + (keycode - 'a'));
    return KeyCodes{letter, letter};
  }
  // Only keypad rows have a second meaning, so Num Lock changes nothing for other keys. Keypad 7
  // gives kVkHome with it off, the same code as the Home key, and kVkNumpad0 + 7 with it on.
  if (!num_lock_on && row.key_without_num_lock != 0) {
    return KeyCodes{row.key_without_num_lock, row.key_without_num_lock};
  }
  return KeyCodes{row.key, row.sided_key};
}

int ScancodeForVirtualKey(int virtual_key) {
  // Also keeps 0 out of the search below, where it would match the first unlisted scancode.
  if (virtual_key <= 0 || virtual_key > 255) return 0;
  if (IsLetterKey(uint8_t(virtual_key))) {
    // Undoes the layout rule of TranslateKey: on a German layout Z is found at the position of Y.
    // If the layout has no such letter, the search below falls back to the letter's position in
    // the table.
    const SDL_Scancode by_layout = SDL_GetScancodeFromKey(SDLK_a + (virtual_key - kVkA));
    if (by_layout != SDL_SCANCODE_UNKNOWN) return by_layout;
  }
  const KeyTable& table = Table();
  for (int scancode = 1; scancode < SDL_NUM_SCANCODES; ++scancode) {
    // Looks at both codes, so kVkShift and kVkRightShift can each be found. The keypad's
    // navigation meanings are not searched: kVkHome leads to the Home key, not to keypad 7.
    if (table[scancode].key == virtual_key || table[scancode].sided_key == virtual_key) {
      return scancode;
    }
  }
  return 0;
}
