// Mouse and keyboard state of device 0 through the input layer, the cursor sprite, and
// score, lives and health with their display switches and captions.
#include "core/memory_manager.h"
#include "core/rvalue.h"
#include "run/command_line.h"
#include "run/event_dispatch.h"
#include "run/event_numbers.h"
#include "run/global_variables.h"
#include "run/global_variables_support.h"
#include "run/runner_state.h"

namespace kvglobals {
namespace {

// Connects script variables for mouse, keyboard, cursor, score, lives and health to the state
// behind them. Mouse and keyboard values are not stored here: each access goes through a function
// pointer in g_GlobalVariableHooks, while the rest lives in g_RunnerGlobals. Setters convert the
// script value first, with Round, Number, AboveHalf or NewText, and then store it or pass it on.
// Writing lives or health can also run an event for all instances before the assignment returns.
// InputRoutines exposes the table that ties names to getters and setters.
constexpr int kDevice = 0;
// This number and the next are passed together with kEvOther to Event_PerformForAll when lives or
// health run out.
constexpr int kEvNoMoreLives = 6;
constexpr int kEvNoMoreHealth = 9;

// The hooks are looked up on each access, so one installed later takes effect at once. An input
// hook may be unset: the numeric getters then report 0, the string getter reports "", and the
// setters drop the value and still return true.
const GlobalVariableHooks& Hooks() {
  return g_GlobalVariableHooks;
}

bool GetMouseX(CInstance*, int, RValue* result) {
  return SetNumber(result, Hooks().MouseRoomX ? Hooks().MouseRoomX(kDevice) : 0);
}

bool GetMouseY(CInstance*, int, RValue* result) {
  return SetNumber(result, Hooks().MouseRoomY ? Hooks().MouseRoomY(kDevice) : 0);
}

bool GetMouseButton(CInstance*, int, RValue* result) {
  return SetNumber(result, Hooks().GetMouseButton ? Hooks().GetMouseButton(kDevice) : 0);
}

bool SetMouseButton(CInstance*, int, RValue* value) {
  // The value comes first and the device second, whereas the getter hook takes the device alone.
  if (Hooks().SetMouseButton) Hooks().SetMouseButton(Round(value), kDevice);
  return true;
}

bool GetMouseLastButton(CInstance*, int, RValue* result) {
  return SetNumber(result, Hooks().GetLastMouseButton ? Hooks().GetLastMouseButton(kDevice) : 0);
}

bool SetMouseLastButton(CInstance*, int, RValue* value) {
  if (Hooks().SetLastMouseButton) Hooks().SetLastMouseButton(Round(value), kDevice);
  return true;
}

bool GetKeyboardKey(CInstance*, int, RValue* result) {
  return SetNumber(result, Hooks().GetKeyboardKey ? Hooks().GetKeyboardKey() : 0);
}

bool SetKeyboardKey(CInstance*, int, RValue* value) {
  if (Hooks().SetKeyboardKey) Hooks().SetKeyboardKey(Round(value));
  return true;
}

bool GetKeyboardLastKey(CInstance*, int, RValue* result) {
  return SetNumber(result, Hooks().GetLastKey ? Hooks().GetLastKey() : 0);
}

bool SetKeyboardLastKey(CInstance*, int, RValue* value) {
  if (Hooks().SetLastKey) Hooks().SetLastKey(Round(value));
  return true;
}

bool GetKeyboardLastChar(CInstance*, int, RValue* result) {
  // Builds a one-character string on the stack. A code of 0, which is also the result without a
  // hook, ends the text at once and so reads as "". The cast to char keeps a single byte of the
  // code.
  const char text[2] = {char(Hooks().GetLastChar ? Hooks().GetLastChar() : 0), 0};
  return SetText(result, text);
}

bool SetKeyboardLastChar(CInstance*, int, RValue* value) {
  const char* text = RValue_GetString(value);
  // Only the first byte of the text counts, and an empty string passes its terminator, 0. The cast
  // keeps bytes above 127 positive: 0xE9 arrives as 233, where a signed char would give -23. A
  // null text leaves the last character as it was.
  if (text && Hooks().SetLastChar) Hooks().SetLastChar(static_cast<unsigned char>(text[0]));
  return true;
}

bool GetKeyboardString(CInstance*, int, RValue* result) {
  return SetText(result, Hooks().GetKeyboardString ? Hooks().GetKeyboardString() : "");
}

bool SetKeyboardString(CInstance*, int, RValue* value) {
  if (Hooks().SetKeyboardString) Hooks().SetKeyboardString(RValue_GetString(value));
  return true;
}

bool GetCursorSprite(CInstance*, int, RValue* result) {
  return SetNumber(result, g_RunnerGlobals.cursorSprite);
}

bool SetCursorSprite(CInstance*, int, RValue* value) {
  g_RunnerGlobals.cursorSprite = Round(value);
  return true;
}

bool GetScore(CInstance*, int, RValue* result) {
  return SetNumber(result, g_RunnerGlobals.score);
}

bool SetScore(CInstance*, int, RValue* value) {
  g_RunnerGlobals.score = Round(value);
  return true;
}

bool GetLives(CInstance*, int, RValue* result) {
  return SetNumber(result, g_RunnerGlobals.lives);
}

bool SetLives(CInstance*, int, RValue* value) {
  const double before = g_RunnerGlobals.lives;
  g_RunnerGlobals.lives = Round(value);
  // The event marks the crossing, not the state: going from 1 to 0 fires it, while 3 to 2 or 0 to
  // -1 does not. The new value is stored first, so handlers that read lives see it.
  if (before >= 1 && g_RunnerGlobals.lives < 1) Event_PerformForAll(kEvOther, kEvNoMoreLives);
  return true;
}

bool GetHealth(CInstance*, int, RValue* result) {
  return SetNumber(result, g_RunnerGlobals.health);
}

bool SetHealth(CInstance*, int, RValue* value) {
  const double before = g_RunnerGlobals.health;
  // Health goes through Number, not Round as lives does, so no rounding is applied here. The event
  // again needs a crossing: 5 to -3 fires it, but a further drop from -3 to -5 does not.
  g_RunnerGlobals.health = Number(value);
  if (before > 0 && g_RunnerGlobals.health <= 0) Event_PerformForAll(kEvOther, kEvNoMoreHealth);
  return true;
}

// The flag is a template argument because a table entry is a plain function pointer with no room
// for extra data. Each instantiation is bound to one member of RunnerGlobals.
template <bool RunnerGlobals::*Flag>
bool GetShow(CInstance*, int, RValue* result) {
  return SetNumber(result, g_RunnerGlobals.*Flag ? 1 : 0);
}

template <bool RunnerGlobals::*Flag>
bool SetShow(CInstance*, int, RValue* value) {
  g_RunnerGlobals.*Flag = AboveHalf(value);
  return true;
}

// Wraps SetShow because a write to show_score must also raise scoreFlag2, even when the value
// written is false or equal to the old one. The lives and health switches use SetShow directly.
bool SetShowScore(CInstance* self, int arrayIndex, RValue* value) {
  g_RunnerGlobals.scoreFlag2 = true;  // the game has chosen for itself
  return SetShow<&RunnerGlobals::showScore>(self, arrayIndex, value);
}

template <char* RunnerGlobals::*Caption>
bool GetCaption(CInstance*, int, RValue* result) {
  return SetText(result, g_RunnerGlobals.*Caption);
}

template <char* RunnerGlobals::*Caption>
bool SetCaption(CInstance*, int, RValue* value) {
  char* text = NewText(value);
  // The address of the caption pointer is passed so that the callee can replace it. The converted
  // text is still owned here and freed on the next line, so the caption must not be left pointing
  // at it.
  CmdLine_SetString(&(g_RunnerGlobals.*Caption), text);
  MemoryManager_Free(text);
  return true;
}

// The names are what scripts use. A null setter makes the variable read-only, as for the mouse
// position.
const Routines kInputRoutines[] = {
    {"score", GetScore, SetScore},
    {"lives", GetLives, SetLives},
    {"health", GetHealth, SetHealth},
    {"mouse_x", GetMouseX, nullptr},
    {"mouse_y", GetMouseY, nullptr},
    {"mouse_button", GetMouseButton, SetMouseButton},
    {"mouse_lastbutton", GetMouseLastButton, SetMouseLastButton},
    {"keyboard_key", GetKeyboardKey, SetKeyboardKey},
    {"keyboard_lastkey", GetKeyboardLastKey, SetKeyboardLastKey},
    {"keyboard_lastchar", GetKeyboardLastChar, SetKeyboardLastChar},
    {"keyboard_string", GetKeyboardString, SetKeyboardString},
    {"cursor_sprite", GetCursorSprite, SetCursorSprite},
    {"show_score", GetShow<&RunnerGlobals::showScore>, SetShowScore},
    {"show_lives", GetShow<&RunnerGlobals::showLives>, SetShow<&RunnerGlobals::showLives>},
    {"show_health", GetShow<&RunnerGlobals::showHealth>, SetShow<&RunnerGlobals::showHealth>},
    {"caption_score", GetCaption<&RunnerGlobals::captionScore>,
     SetCaption<&RunnerGlobals::captionScore>},
    {"caption_lives", GetCaption<&RunnerGlobals::captionLives>,
     SetCaption<&RunnerGlobals::captionLives>},
    {"caption_health", GetCaption<&RunnerGlobals::captionHealth>,
     SetCaption<&RunnerGlobals::captionHealth>},
};

}  // namespace

// The count is derived from the array, so a new row needs no other change here.
const Routines* InputRoutines(int* count) {
  *count = int(sizeof kInputRoutines / sizeof kInputRoutines[0]);
  return kInputRoutines;
}

}  // namespace kvglobals
