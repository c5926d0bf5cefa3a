// Readable names of events and keys for error messages.
#include "run/event_names.h"

#include <cstdio>

#include "assets/object.h"

namespace {

// Holds the text EventType formats. It is kept apart from KeyNameBuffer because EventType prints a
// KeyName result into it, and snprintf must not read from the buffer it is writing. Text past 511
// characters is cut off, so a long object name shortens the message instead of overrunning the
// array.
char EventNameBuffer[512];
// Written by KeyName alone, but EventType calls KeyName for types 5, 9 and 10, so those calls can
// also replace a key name a caller still holds. Two formatted key names in one printf would both
// show the later one; copy the first.
char KeyNameBuffer[64];

// Looks a number up in a table with gaps. The range test must come before the element is read, and
// count must be the table's real length. Callers get a string literal, never null, so the result
// can go straight to %s.
const char* Named(int32_t number, const char* const* names, int32_t count) {
  if (number < 0 || number >= count || !names[number]) return "<unknown>";
  return names[number];
}

// The position in the table is the mouse sub-event number, so the null entries must stay to keep
// later names in place: 50 has to land on "Glob Left Button" and 60 on "Mouse Wheel Up".
const char* const kMouseNames[62] = {"Left Button",
                                     "Right Button",
                                     "Middle Button",
                                     "No Button",
                                     "Left Pressed",
                                     "Right Pressed",
                                     "Middle Pressed",
                                     "Left Released",
                                     "Right Released",
                                     "Middle Released",
                                     "Mouse Enter",
                                     "Mouse Leave",
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     "Joystick 1 Left",
                                     "Joystick 1 Right",
                                     "Joystick 1 Up",
                                     "Joystick 1 Down",
                                     nullptr,
                                     "Joystick 1 Button 1",
                                     "Joystick 1 Button 2",
                                     "Joystick 1 Button 3",
                                     "Joystick 1 Button 4",
                                     "Joystick 1 Button 5",
                                     "Joystick 1 Button 6",
                                     "Joystick 1 Button 7",
                                     "Joystick 1 Button 8",
                                     nullptr,
                                     nullptr,
                                     "Joystick 2 Left",
                                     "Joystick 2 Right",
                                     "Joystick 2 Up",
                                     "Joystick 2 Down",
                                     nullptr,
                                     "Joystick 2 Button 1",
                                     "Joystick 2 Button 2",
                                     "Joystick 2 Button 3",
                                     "Joystick 2 Button 4",
                                     "Joystick 2 Button 5",
                                     "Joystick 2 Button 6",
                                     "Joystick 2 Button 7",
                                     "Joystick 2 Button 8",
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     "Glob Left Button",
                                     "Glob Right Button",
                                     "Glob Middle Button",
                                     "Glob Left Pressed",
                                     "Glob Right Pressed",
                                     "Glob Middle Pressed",
                                     "Glob Left Released",
                                     "Glob Right Released",
                                     "Glob Middle Released",
                                     nullptr,
                                     "Mouse Wheel Up",
                                     "Mouse Wheel Down"};

// Indexed directly by the sub-event number of type 7 below 60. User event n sits at 10 + n, so 25
// is "User Defined 15"; the outside-view names start at 40 and the boundary-view names at 50.
const char* const kOtherNames[59] = {"Outside Room",    "Intersect Boundary",
                                     "Game Start",      "Game End",
                                     "Room Start",      "Room End",
                                     "No More Lives",   "Animation End",
                                     "End Of Path",     "No More Health",
                                     "User Defined 0",  "User Defined 1",
                                     "User Defined 2",  "User Defined 3",
                                     "User Defined 4",  "User Defined 5",
                                     "User Defined 6",  "User Defined 7",
                                     "User Defined 8",  "User Defined 9",
                                     "User Defined 10", "User Defined 11",
                                     "User Defined 12", "User Defined 13",
                                     "User Defined 14", "User Defined 15",
                                     nullptr,           nullptr,
                                     nullptr,           nullptr,
                                     "Close Button",    nullptr,
                                     nullptr,           nullptr,
                                     nullptr,           nullptr,
                                     nullptr,           nullptr,
                                     nullptr,           nullptr,
                                     "Outside View 0",  "Outside View 1",
                                     "Outside View 2",  "Outside View 3",
                                     "Outside View 4",  "Outside View 5",
                                     "Outside View 6",  "Outside View 7",
                                     nullptr,           nullptr,
                                     "Boundary View 0", "Boundary View 1",
                                     "Boundary View 2", "Boundary View 3",
                                     "Boundary View 4", "Boundary View 5",
                                     "Boundary View 6", "Boundary View 7",
                                     "Animation Update"};

// Indexed by the sub-event number less 60: entry 0 is number 60 and entry 15 is number 75. The
// nulls at 4 to 6 keep "Cloud" at 67.
const char* const kAsyncNames[16] = {
    "Image Loaded", "Sound Loaded",    "HTTP",           "Dialog",      nullptr,  nullptr,
    nullptr,        "Cloud",           "Networking",     "Steam",       "Social", "Push",
    "Save-Load",    "Audio Recording", "Audio Playback", "System Event"};

}  // namespace

// Fixed names come back as literals that stay valid; only the letter, digit, keypad-digit and
// function-key ranges further down are formatted into the shared buffer. The numbers follow the
// Windows virtual-key codes, apart from 0 and 1, which stand for no key and any key.
const char* KeyName(int32_t key) {
  switch (key) {
    case 0:
      return "<no key>";
    case 1:
      return "<any key>";
    case 8:
      return "<Backspace>";
    case 9:
      return "<Tab>";
    case 13:
      return "<Enter>";
    case 16:
      return "<Shift>";
    case 17:
      return "<Ctrl>";
    case 18:
      return "<Alt>";
    case 27:
      return "<Escape>";
    case 32:
      return "<Space>";
    case 33:
      return "<Page Up>";
    case 34:
      return "<Page Down>";
    case 35:
      return "<End>";
    case 36:
      return "<Home>";
    case 37:
      return "<Left>";
    case 38:
      return "<Up>";
    case 39:
      return "<Right>";
    case 40:
      return "<Down>";
    case 45:
      return "<Insert>";
    case 46:
      return "<Delete>";
    case 106:
      return "Keypad *";
    case 107:
      return "Keypad +";
    case 109:
      return "Keypad -";
    case 110:
      return "Keypad .";
    case 111:
      return "Keypad /";
    default:
      break;
  }
  // In these two ranges the key code equals the ASCII code of the character, so it can be printed
  // as it is: 65 gives "A-key" and 48 gives "0-key".
  if ((key >= 48 && key <= 57) || (key >= 65 && key <= 90)) {
    snprintf(KeyNameBuffer, sizeof(KeyNameBuffer), "%c-key", char(key));
  } else if (key >= 96 && key <= 105) {
    // 96 is keypad 0, so 105 gives "Keypad-9".
    snprintf(KeyNameBuffer, sizeof(KeyNameBuffer), "Keypad-%d", key - 96);
  } else if (key >= 112 && key <= 123) {
    // Subtracting 111 rather than 112 makes the count start at one: 112 gives "F1" and 123 gives
    // "F12".
    snprintf(KeyNameBuffer, sizeof(KeyNameBuffer), "F%d", key - 111);
  } else {
    // Returns without touching the buffer, so an earlier formatted name survives an unknown key.
    return "<unknown>";
  }
  return KeyNameBuffer;
}

const char* MouseEventName(int32_t number) {
  // The count repeats the table's declared length; change both together.
  return Named(number, kMouseNames, 62);
}

const char* OtherEventName(int32_t number) {
  return Named(number, kOtherNames, 59);
}

const char* AsyncEventName(int32_t number) {
  // Shifts the number to the table's base: 62 becomes 2, "HTTP". A number just under 60 turns
  // negative and one above 75 runs past the end; Named answers "<unknown>" for both.
  return Named(number - 60, kAsyncNames, 16);
}

// What number means depends on type: an alarm index, an object index, a key code or a sub-event.
// Types 0, 1, 8 and 14 ignore it. Those return literals, while the others share one buffer, so a
// caller should use or copy the text before asking for another.
const char* EventType(int32_t type, int32_t number) {
  char* out = EventNameBuffer;
  // Taken from the array itself; sizeof(out) would give only the size of a pointer.
  const size_t size = sizeof(EventNameBuffer);
  switch (type) {
    case 0:
      return "Create Event";
    case 1:
      return "Destroy Event";
    case 2:
      // The number is printed unchecked, so an alarm index out of range still shows up in the
      // message.
      snprintf(out, size, "Alarm Event for alarm %d", number);
      return out;
    case 3:
      snprintf(out, size, " Step Event%d", number);
      return out;
    case 4:
      snprintf(out, size, " Step Event%s", Object_GetName(number));
      return out;
    case 5:
      // KeyName's own wording is kept inside the sentence: key 13 reads "Keyboard Event for
      // <Enter> Key" and key 65 "Keyboard Event for A-key Key".
      snprintf(out, size, "%s%s%s", "Keyboard Event for ", KeyName(number), " Key");
      return out;
    case 6:
      snprintf(out, size, "%s%s", "Mouse Event for ", MouseEventName(number));
      return out;
    case 7:
      // Type 7 covers two families, split at 60: 62 reads "Async Event: HTTP", while 58 reads
      // "Other Event: Animation Update". 59 falls just past the other table and reads "Other
      // Event: <unknown>".
      if (number >= 60) {
        snprintf(out, size, "Async Event: %s", AsyncEventName(number));
      } else {
        snprintf(out, size, "%s%s", "Other Event: ", OtherEventName(number));
      }
      return out;
    case 8:
      return "Draw Event";
    case 9:
      snprintf(out, size, "%s%s%s", "Key Press Event for ", KeyName(number), " Key");
      return out;
    case 10:
      snprintf(out, size, "%s%s%s", "Key Release Event for ", KeyName(number), " Key");
      return out;
    case 14:
      return "PreCreate Event";
    default:
      // Also the answer for type 100000, which the current-event globals hold while a timeline
      // moment runs.
      return "<Unknown Event>";
  }
}
