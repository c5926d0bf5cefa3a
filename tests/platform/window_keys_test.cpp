/*
 * Checks the translation between SDL keys and virtual key codes in both directions, from one
 * table. The first test feeds each row to TranslateKey and compares both codes. The second takes
 * the codes of the rows, asks ScancodeForVirtualKey for a key that gives them and translates that
 * key again. Since several keys can share a code, the way back need not reach the key it started
 * from, only one giving the same code.
 */
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "platform/window/key_translation.h"
#include "platform/window/virtual_key.h"
#include "window_fixture.h"

namespace {

// One row: an SDL key with the state of num lock, and the two codes expected for it. The codes
// differ for shift, ctrl and alt, where key is the same for both sides and sided_key tells left
// from right. Two zeros mean that the key has no code.
struct KeyCase {
  const char* name;
  SDL_Scancode scancode;
  SDL_Keycode keycode;
  bool num_lock;
  uint8_t key;
  uint8_t sided_key;
};

constexpr SDL_Keycode kNoKeycode = SDLK_UNKNOWN;

// Letters follow the keycode, so scancode Q with keycode a gives 'A'; without a keycode the
// scancode decides. The digit row goes by scancode: key 2 stays '2' even where the layout puts an
// ampersand on it. Num lock matters for the numpad's digits and point, so numpad 7 is 0x67 with it
// and Home without. The last row passes a scancode one past SDL's range, which must give zeros.
const KeyCase kKeyCases[] = {
    {"letter", SDL_SCANCODE_A, SDLK_a, true, 'A', 'A'},
    {"last letter", SDL_SCANCODE_Z, SDLK_z, true, 'Z', 'Z'},
    {"letter follows layout", SDL_SCANCODE_Q, SDLK_a, true, 'A', 'A'},
    {"letter on a punctuation key", SDL_SCANCODE_SEMICOLON, SDLK_m, true, 'M', 'M'},
    {"letter without keycode", SDL_SCANCODE_W, kNoKeycode, true, 'W', 'W'},
    {"digit 1", SDL_SCANCODE_1, SDLK_1, true, '1', '1'},
    {"digit 0", SDL_SCANCODE_0, SDLK_0, true, '0', '0'},
    {"digit row on another layout", SDL_SCANCODE_2, SDLK_AMPERSAND, true, '2', '2'},
    {"F1", SDL_SCANCODE_F1, SDLK_F1, true, 0x70, 0x70},
    {"F12", SDL_SCANCODE_F12, SDLK_F12, true, 0x7B, 0x7B},
    {"F13", SDL_SCANCODE_F13, SDLK_F13, true, 0x7C, 0x7C},
    {"F24", SDL_SCANCODE_F24, SDLK_F24, true, 0x87, 0x87},
    {"numpad 0", SDL_SCANCODE_KP_0, SDLK_KP_0, true, 0x60, 0x60},
    {"numpad 7", SDL_SCANCODE_KP_7, SDLK_KP_7, true, 0x67, 0x67},
    {"numpad 7 without num lock", SDL_SCANCODE_KP_7, SDLK_KP_7, false, kVkHome, kVkHome},
    {"numpad 5 without num lock", SDL_SCANCODE_KP_5, SDLK_KP_5, false, kVkClear, kVkClear},
    {"numpad 0 without num lock", SDL_SCANCODE_KP_0, SDLK_KP_0, false, kVkInsert, kVkInsert},
    {"numpad point", SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, true, 0x6E, 0x6E},
    {"numpad point without num lock", SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, false, kVkDelete,
     kVkDelete},
    {"numpad divide", SDL_SCANCODE_KP_DIVIDE, SDLK_KP_DIVIDE, false, 0x6F, 0x6F},
    {"numpad multiply", SDL_SCANCODE_KP_MULTIPLY, SDLK_KP_MULTIPLY, true, 0x6A, 0x6A},
    {"numpad minus", SDL_SCANCODE_KP_MINUS, SDLK_KP_MINUS, true, 0x6D, 0x6D},
    {"numpad plus", SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS, true, 0x6B, 0x6B},
    {"numpad enter", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, true, 0x0D, 0x0D},
    {"left", SDL_SCANCODE_LEFT, SDLK_LEFT, true, 0x25, 0x25},
    {"up", SDL_SCANCODE_UP, SDLK_UP, true, 0x26, 0x26},
    {"right", SDL_SCANCODE_RIGHT, SDLK_RIGHT, true, 0x27, 0x27},
    {"down", SDL_SCANCODE_DOWN, SDLK_DOWN, true, 0x28, 0x28},
    {"page up", SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, true, 0x21, 0x21},
    {"page down", SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, true, 0x22, 0x22},
    {"end", SDL_SCANCODE_END, SDLK_END, true, 0x23, 0x23},
    {"home", SDL_SCANCODE_HOME, SDLK_HOME, true, 0x24, 0x24},
    {"insert", SDL_SCANCODE_INSERT, SDLK_INSERT, true, 0x2D, 0x2D},
    {"delete", SDL_SCANCODE_DELETE, SDLK_DELETE, true, 0x2E, 0x2E},
    {"backspace", SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, true, 0x08, 0x08},
    {"tab", SDL_SCANCODE_TAB, SDLK_TAB, true, 0x09, 0x09},
    {"return", SDL_SCANCODE_RETURN, SDLK_RETURN, true, 0x0D, 0x0D},
    {"escape", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, true, 0x1B, 0x1B},
    {"space", SDL_SCANCODE_SPACE, SDLK_SPACE, true, 0x20, 0x20},
    {"pause", SDL_SCANCODE_PAUSE, SDLK_PAUSE, true, 0x13, 0x13},
    {"print screen", SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN, true, 0x2C, 0x2C},
    {"caps lock", SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK, true, 0x14, 0x14},
    {"num lock", SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR, true, 0x90, 0x90},
    {"scroll lock", SDL_SCANCODE_SCROLLLOCK, SDLK_SCROLLLOCK, true, 0x91, 0x91},
    {"left shift", SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, true, 0x10, 0xA0},
    {"right shift", SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, true, 0x10, 0xA1},
    {"left ctrl", SDL_SCANCODE_LCTRL, SDLK_LCTRL, true, 0x11, 0xA2},
    {"right ctrl", SDL_SCANCODE_RCTRL, SDLK_RCTRL, true, 0x11, 0xA3},
    {"left alt", SDL_SCANCODE_LALT, SDLK_LALT, true, 0x12, 0xA4},
    {"right alt", SDL_SCANCODE_RALT, SDLK_RALT, true, 0x12, 0xA5},
    {"left windows", SDL_SCANCODE_LGUI, SDLK_LGUI, true, 0x5B, 0x5B},
    {"right windows", SDL_SCANCODE_RGUI, SDLK_RGUI, true, 0x5C, 0x5C},
    {"menu", SDL_SCANCODE_APPLICATION, SDLK_APPLICATION, true, 0x5D, 0x5D},
    {"semicolon", SDL_SCANCODE_SEMICOLON, SDLK_SEMICOLON, true, 0xBA, 0xBA},
    {"equals", SDL_SCANCODE_EQUALS, SDLK_EQUALS, true, 0xBB, 0xBB},
    {"comma", SDL_SCANCODE_COMMA, SDLK_COMMA, true, 0xBC, 0xBC},
    {"minus", SDL_SCANCODE_MINUS, SDLK_MINUS, true, 0xBD, 0xBD},
    {"period", SDL_SCANCODE_PERIOD, SDLK_PERIOD, true, 0xBE, 0xBE},
    {"slash", SDL_SCANCODE_SLASH, SDLK_SLASH, true, 0xBF, 0xBF},
    {"backtick", SDL_SCANCODE_GRAVE, SDLK_BACKQUOTE, true, 0xC0, 0xC0},
    {"open bracket", SDL_SCANCODE_LEFTBRACKET, SDLK_LEFTBRACKET, true, 0xDB, 0xDB},
    {"backslash", SDL_SCANCODE_BACKSLASH, SDLK_BACKSLASH, true, 0xDC, 0xDC},
    {"close bracket", SDL_SCANCODE_RIGHTBRACKET, SDLK_RIGHTBRACKET, true, 0xDD, 0xDD},
    {"quote", SDL_SCANCODE_APOSTROPHE, SDLK_QUOTE, true, 0xDE, 0xDE},
    {"ISO extra key", SDL_SCANCODE_NONUSBACKSLASH, SDLK_LESS, true, 0xE2, 0xE2},
    {"volume up", SDL_SCANCODE_VOLUMEUP, SDLK_VOLUMEUP, true, 0xAF, 0xAF},
    {"key without a code", SDL_SCANCODE_INTERNATIONAL1, kNoKeycode, true, 0, 0},
    {"unknown scancode", SDL_SCANCODE_UNKNOWN, kNoKeycode, true, 0, 0},
    {"scancode out of range", SDL_Scancode(SDL_NUM_SCANCODES), kNoKeycode, true, 0, 0},
};

TEST(WindowKeyTranslation, TranslatesEachKey) {
  for (const KeyCase& c : kKeyCases) {
    const KeyCodes codes = TranslateKey(c.scancode, c.keycode, c.num_lock);
    EXPECT_EQ(codes.key, c.key) << c.name;
    EXPECT_EQ(codes.sided_key, c.sided_key) << c.name;
  }
}

// Adds nothing to the fixture but is needed for SDL's video to be running: the test asks SDL for
// its keymap, which the table test above does not.
class WindowKeyReverse : public OffscreenWindowTest {};

TEST_F(WindowKeyReverse, EveryTranslatedKeyLeadsBackToAKeyGivingIt) {
  for (const KeyCase& c : kKeyCases) {
    // Keys without a code have no way back. Rows without num lock are left out because the return
    // trip translates with num lock on.
    if (c.key == 0 || !c.num_lock) continue;
    // Right shift, for example, is tried as 0x10 and as 0xA1. For ordinary keys the two values are
    // equal and the same check runs twice.
    for (uint8_t vk : {c.key, c.sided_key}) {
      const int scancode = ScancodeForVirtualKey(vk);
      ASSERT_NE(scancode, 0) << c.name;
      const KeyCodes back =
          TranslateKey(scancode, SDL_GetKeyFromScancode(SDL_Scancode(scancode)), true);
      // Either code may match. 0x10 leads to left shift, whose key is 0x10 while its sided code is
      // 0xA0; 0xA1 matches through the sided code.
      EXPECT_TRUE(back.key == vk || back.sided_key == vk) << c.name << " " << int(vk);
    }
  }
  // Where several keys share a code, the choice is fixed: left shift for the neutral shift, and
  // the main Enter, not the numpad's.
  EXPECT_EQ(ScancodeForVirtualKey(kVkShift), SDL_SCANCODE_LSHIFT);
  EXPECT_EQ(ScancodeForVirtualKey(kVkReturn), SDL_SCANCODE_RETURN);
  EXPECT_EQ(ScancodeForVirtualKey(0), 0);
  EXPECT_EQ(ScancodeForVirtualKey(0xFF), 0);
  // 300 cut down to a byte would be 44, or 0x2C, which is print screen in the table. Getting 0
  // shows that the value is checked at full width.
  EXPECT_EQ(ScancodeForVirtualKey(300), 0);
}

}  // namespace
