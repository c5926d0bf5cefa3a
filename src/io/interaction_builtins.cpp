// The interaction built-ins: keyboard and mouse queries, messages and the splash.
#include "io/interaction_builtins.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "assets/game_header.h"
#include "core/console.h"
#include "core/func_internal.h"
#include "core/hook.h"
#include "core/runtime_flags.h"
#include "core/rvalue.h"
#include "core/support.h"
#include "core/support_dialogs.h"
#include "core/value_convert.h"
#include "data/highscore.h"
#include "data/save_area.h"
#include "io/dialog.h"
#include "io/gestures.h"
#include "io/input.h"
#include "io/platform_family.h"
#include "io/window_state.h"
#include "platform/window/input_state.h"
#include "platform/window/virtual_key.h"
#include "run/frame_hooks.h"
#include "run/startup.h"
#include "sprite/text.h"
#include "vm/function_registry.h"
#include "vm/runner_hooks.h"
#include "vm/runtime_error.h"

// Backs the script functions for splash screens, dialogs, high scores, keyboard and mouse.
// Interaction_RegisterFunctions pairs script names with the routines in the unnamed namespace,
// which read their arguments, call the platform, dialog or input layer and write any answer into
// the result. Blocking dialogs and presentations end with IO_Clear, so input from that time is not
// taken for game input. Splash setters and the show_* functions share g_SplashSettings, so a
// setting lasts until something overwrites it. Keyboard and mouse checks read the stable step
// state in g_IOState, while keyboard_check_direct and the Num Lock functions ask the platform at
// the moment of the call.
InteractionHooks g_InteractionHooks;
// draw_highscore goes through this pair. Replace both together: the width function decides where a
// score starts, and the draw function must then produce text of that width for the right edge to
// line up.
HighscoreTextOps g_HighscoreTextOps = {GR_Text_Draw, GR_Text_StringWidth};
SplashSettings g_SplashSettings;
// Stays false until a script calls device_mouse_dbclick_enable with an argument.
bool g_DoubleClickEnabled = false;

namespace {

using kvbuiltin::Args;
using kvbuiltin::SetReal;
using kvbuiltin::SetString;

void SetBool01(RValue& r, bool v) {
  SetReal(r, v ? 1.0 : 0.0);
}

// The pointer belongs to g_WindowState.caption and holds only while that string is unchanged, so
// callers fetch it anew for each dialog.
const char* Caption() {
  return g_WindowState.caption.c_str();
}

// Gates the extra debug output lines: both the runtime flag and a zero debug byte in the game
// header are required.
bool NewerWithDebugByte0() {
  return g_NewerRuntime && g_GameHeader.debugByte == 0;
}

// A dialog text: the value as text with every unescaped "#" a line feed.
std::string DialogText(RValue* args, int i) {
  const char* text = VXGetString(args, i);
  // Support_HashToNewline edits its text in place, so it gets a writable copy with its own
  // terminator rather than the value's characters.
  std::vector<char> buffer(text ? text : "", (text ? text : "") + (text ? std::strlen(text) : 0));
  buffer.push_back('\0');
  Support_HashToNewline(buffer.data());
  // Building from the pointer stops at the first zero byte, so if the conversion shortens the
  // text, the unused tail of the buffer is dropped.
  return std::string(buffer.data());
}

// Runs a modal dialog; while a debugger is connected its thread serves the link.
template <typename F>
void WithDebugger(bool announce, F&& show) {
  // Asked once and kept: the stop below follows the same answer as the start, even if the debugger
  // connects or disconnects while the dialog is open.
  const bool connected = g_RunnerHooks.Debug_IsConnected && g_RunnerHooks.Debug_IsConnected();
  if (connected) {
    if (announce && NewerWithDebugByte0() && g_FrameHooks.DebugOutputLine)
      g_FrameHooks.DebugOutputLine(1, "Show modal dialog");
    Call(g_InteractionHooks.DebugStartThread);
  }
  // show runs on the calling thread and returns when the dialog closes, so the lambdas may capture
  // the caller's locals by reference.
  show();
  if (connected && g_InteractionHooks.DebugStopThread) g_InteractionHooks.DebugStopThread();
}

// ---- splash settings and the older presentations ----------------------------------

void F_SplashSetCaption(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  // The settings own their caption. The new text is read before the old copy is freed, and a null
  // text is stored as an empty string, so the field holds an allocated string afterwards.
  Args a(argc, argv, 1);
  const char* text = VXGetString(a, 0);
  VXFree(g_SplashSettings.caption);
  g_SplashSettings.caption = VXStrDup(text ? text : "");
}

// The member pointer is a template argument, so each flag gets a plain function of its own that
// fits the registration table. F_SplashSetFlag<&SplashSettings::top> writes only top.
template <bool SplashSettings::*Field>
void F_SplashSetFlag(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argc, argv, 1);
  g_SplashSettings.*Field = VXGetBool(a, 0);
}

void F_SplashSetSize(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argc, argv, 2);
  g_SplashSettings.width = VXGetInt32(a, 0);
  g_SplashSettings.height = VXGetInt32(a, 1);
}

void F_SplashSetColor(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argc, argv, 1);
  g_SplashSettings.colour = VXGetInt32(a, 0);
}

void F_SplashSetScale(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argc, argv, 1);
  g_SplashSettings.scale = VXGetReal(a, 0);
}

// Shared by splash_show_video and show_video. A zero return from the platform becomes a script
// error; otherwise the input is cleared once the platform call returns.
void ShowVideo(const char* file, bool loop) {
  if (!Platform_ShowVideo(file, loop ? 1 : 0))
    VM_ThrowErrorText("Video file not found (or name too long).");
  IO_Clear();
}
void ShowImage(const char* file, int32_t delay) {
  if (!Platform_ShowImage(file, delay)) VM_ThrowErrorText("Image file not found.");
  IO_Clear();
}
void ShowText(const char* file, int32_t delay) {
  if (!Platform_ShowText(file, delay)) VM_ThrowErrorText("Text file not found.");
  IO_Clear();
}

void F_SplashShowVideo(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argc, argv, 2);
  // The other argument is converted first, so no further conversion comes between fetching the
  // file name pointer and using it. The image and text variants keep the same order.
  const bool loop = VXGetBool(a, 1);
  ShowVideo(VXGetString(a, 0), loop);
}
void F_SplashShowImage(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argc, argv, 2);
  const int32_t delay = VXGetInt32(a, 1);
  ShowImage(VXGetString(a, 0), delay);
}
void F_SplashShowText(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argc, argv, 2);
  const int32_t delay = VXGetInt32(a, 1);
  ShowText(VXGetString(a, 0), delay);
}

// Reads argument 1 of the show_* functions and sets two flags as opposites: true gives fullscreen
// on and main off, false the reverse. Both remain set for later splash_show_* calls.
void SetFullscreenSetting(RValue* args) {
  g_SplashSettings.fullscreen = VXGetBool(args, 1);
  g_SplashSettings.main = !g_SplashSettings.fullscreen;
}

void F_ShowImage(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argc, argv, 3);
  SetFullscreenSetting(a);
  const int32_t delay = VXGetInt32(a, 2);
  ShowImage(VXGetString(a, 0), delay);
}
void F_ShowVideo(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argc, argv, 3);
  SetFullscreenSetting(a);
  const bool loop = VXGetBool(a, 2);
  ShowVideo(VXGetString(a, 0), loop);
}
void F_ShowText(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argc, argv, 4);
  SetFullscreenSetting(a);
  // show_text has a colour in argument 2, which moves the delay to argument 3; show_image takes
  // its delay from argument 2. The colour has to be stored before ShowText runs.
  g_SplashSettings.colour = VXGetInt32(a, 2);
  const int32_t delay = VXGetInt32(a, 3);
  ShowText(VXGetString(a, 0), delay);
}

// Shows nothing: it writes a notice to the console, if there is one, and still clears the input as
// the other show_* functions do.
void F_ShowInfo(RValue&, CInstance*, CInstance*, int, RValue*) {
  if (DebugConsole) DebugConsole->Output("show_info(str) not supported\n");
  IO_Clear();
}
void F_LoadInfo(RValue& result, CInstance*, CInstance*, int, RValue*) {
  if (DebugConsole) DebugConsole->Output("load_info(str) not supported\n");
  SetReal(result, 0);
}

// ---- messages and questions ---------------------------------------------------------

void F_ShowMessage(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argc, argv, 1);
  const std::string text = DialogText(a, 0);
  WithDebugger(true, [&] { Support_ShowMessage(text.c_str()); });
  IO_Clear();
}

void F_ShowQuestion(RValue& result, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argc, argv, 1);
  const std::string text = DialogText(a, 0);
  // Stays false unless the dialog reports yes. The lambda writes it before WithDebugger returns,
  // so it is final when the result is set.
  bool yes = false;
  WithDebugger(true, [&] { yes = Dialog_Question(Caption(), text.c_str()); });
  SetBool01(result, yes);
  IO_Clear();
}

// Hands the script the number Dialog_StartMessage returns, not an answer. It runs without
// WithDebugger, as the question variant does.
void F_ShowMessageAsync(RValue& result, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argc, argv, 1);
  const std::string text = DialogText(a, 0);
  SetReal(result, Dialog_StartMessage(Caption(), text.c_str()));
  IO_Clear();
}

void F_ShowQuestionAsync(RValue& result, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argc, argv, 1);
  const std::string text = DialogText(a, 0);
  SetReal(result, Dialog_StartQuestion(Caption(), text.c_str()));
  IO_Clear();
}

// show_error(text, abort): the text becomes a runtime error, whatever abort says. While
// errors are being collected the raise only marks that an error happened and returns.
void F_ShowError(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  // Reads the raw arguments by argc, so a call without any gives an empty error text. The abort
  // value is converted and then dropped.
  const char* text = argc > 0 ? VXGetString(args, 0) : "";
  if (argc > 1) (void)VXGetBool(args, 1);
  // This path only sets the flag for whoever collects the errors; the text itself is not kept.
  if (g_ErrorsSuppressed) {
    g_ErrorRaisedWhileSuppressed = true;
    if (NewerWithDebugByte0() && g_FrameHooks.DebugOutputLine)
      g_FrameHooks.DebugOutputLine(1, "Show error");
    return;
  }
  VM_ThrowErrorText(text ? text : "");
}

// ---- high scores ------------------------------------------------------------------

void F_HighscoreClear(RValue&, CInstance*, CInstance*, int, RValue*) {
  HighScore_Clear();
}
void F_HighscoreAdd(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argc, argv, 2);
  const int32_t score = VXGetInt32(a, 1);
  HighScore_Add(VXGetString(a, 0), score);
}
void F_HighscoreValue(RValue& result, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argc, argv, 1);
  SetReal(result, HighScore_GetValue(VXGetInt32(a, 0)));
}
void F_HighscoreName(RValue& result, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argc, argv, 1);
  SetString(result, HighScore_GetName(VXGetInt32(a, 0)));
}

// Draws one row per table entry, names from the left edge x1 and scores ending at the right edge
// x2. The row distance is a tenth of the height, rounded towards zero: y1 = 100 and y2 = 395 give
// 29, so rows start at 100, 129, 158 and so on. With y2 above y1 the step is negative and the rows
// run upwards.
void F_DrawHighscore(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argc, argv, 4);
  const int32_t x1 = VXGetInt32(a, 0);
  const int32_t y1 = VXGetInt32(a, 1);
  const int32_t x2 = VXGetInt32(a, 2);
  const int32_t y2 = VXGetInt32(a, 3);
  // In 64 bits: the edges a script gives may lie at the ends of the integers, where their
  // difference, the rows below and a score's left edge pass them.
  const int64_t step = (int64_t(y2) - y1) / 10;
  int64_t y = y1;
  // Places count from 1, as the HighScore_ getters are called here.
  for (int32_t place = 1; place <= kHighScoreEntries; ++place) {
    g_HighscoreTextOps.draw(float(x1), float(y), HighScore_GetName(place), -1, -1);
    char score[256];
    std::snprintf(score, sizeof(score), "%d", HighScore_GetValue(place));
    // Right alignment: with x2 = 300 and a score 40 wide, the text starts at 260. The 64-bit width
    // makes the subtraction below 64-bit too.
    const int64_t width = g_HighscoreTextOps.width(score, -1, -1);
    g_HighscoreTextOps.draw(float(x2 - width), float(y), score, -1, -1);
    y += step;
  }
}

// ---- input and file dialogs -------------------------------------------------------

bool ModalInput(RValue* args, std::string* answer) {
  // The blocking prompt behind get_integer and get_string. It returns false when the query is not
  // confirmed and then leaves *answer alone; a confirmed query without text gives an empty answer.
  const char* prompt = VXGetString(args, 0);
  // Copied before argument 1 is converted, so the prompt does not depend on its pointer outliving
  // that conversion.
  const std::string prompt_copy = prompt ? prompt : "";
  const std::string defaultText = DialogText(args, 1);
  char* text = nullptr;
  bool ok = false;
  WithDebugger(false, [&] {
    ok = Dialog_InputQuery(Caption(), prompt_copy.c_str(), defaultText.c_str(), &text);
  });
  if (ok) *answer = text ? text : "";
  // The query's text is this function's to free, confirmed or not; the answer was copied out
  // above.
  VXFree(text);
  return ok;
}

void F_GetInteger(RValue& result, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argc, argv, 2);
  std::string answer;
  // The result is written only on confirmation, so a cancelled prompt leaves it as it came in.
  // atof keeps fractions and gives 0 for text that does not start with a number: "12.7" becomes
  // 12.7, "abc" becomes 0.
  if (ModalInput(a, &answer)) SetReal(result, std::atof(answer.c_str()));
  IO_Clear();
}

void F_GetString(RValue& result, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argc, argv, 2);
  std::string answer;
  // The return value is not needed: a cancelled prompt leaves answer empty, and the script gets an
  // empty string.
  ModalInput(a, &answer);
  SetString(result, answer.c_str());
  IO_Clear();
}

// Serves both get_integer_async and get_string_async, which therefore start the same request. The
// result is the number from Dialog_RequestInput, and the input is not cleared.
void F_GetInputAsync(RValue& result, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argc, argv, 2);
  const char* prompt = VXGetString(a, 0);
  const std::string prompt_copy = prompt ? prompt : "";
  const std::string defaultText = DialogText(a, 1);
  SetReal(result, Dialog_RequestInput(Caption(), prompt_copy.c_str(), defaultText.c_str()));
}

void F_GetLoginAsync(RValue& result, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argc, argv, 2);
  const char* user = VXGetString(a, 0);
  // The user name is copied because the password's conversion follows before either is used.
  const std::string user_copy = user ? user : "";
  const char* password = VXGetString(a, 1);
  SetReal(result, Dialog_StartLogin(user_copy.c_str(), password ? password : ""));
}

std::string ArgText(RValue* args, int i) {
  const char* text = VXGetString(args, i);
  return text ? text : "";
}

// One body for four script functions: Save picks the dialog and the whitelist, Count tells the
// plain form (2) from the _ext form (4), which adds a start directory and a title.
template <bool Save, int Count>
void F_FileDialog(RValue& result, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argc, argv, Count);
  const std::string filter = ArgText(a, 0);
  const std::string name = ArgText(a, 1);
  std::string directory, title;
  if (Count == 4) {
    directory = ArgText(a, 2);
    title = ArgText(a, 3);
  }
  // Null, not an empty string, tells the dialog that the plain form gave no directory or title.
  const char* dir = Count == 4 ? directory.c_str() : nullptr;
  const char* caption = Count == 4 ? title.c_str() : nullptr;
  std::string path;
  const bool chosen =
      Save ? Dialog_GetSaveFileName(filter.c_str(), name.c_str(), dir, caption, &path)
           : Dialog_GetOpenFileName(filter.c_str(), name.c_str(), dir, caption, &path);
  // A path the user picked is added to the list for its direction only: the save dialog to the
  // write list, the open dialog to the read list. A cancelled dialog adds nothing and returns an
  // empty string.
  if (chosen)
    FileWhitelist_Add(Save ? &FileWriteWhitelist : &FileReadWhitelist, path.c_str(), false);
  SetString(result, chosen ? path.c_str() : "");
  IO_Clear();
}

// ---- keyboard and mouse -------------------------------------------------------------

bool NumLockOn() {
  // While the Num Lock key is physically down this reports off, whatever the toggle says.
  return PlatformKeyboard_IsKeyToggled(kVkNumLock) && !PlatformKeyboard_IsKeyDown(kVkNumLock);
}

void F_KeyboardGetNumlock(RValue& result, CInstance*, CInstance*, int, RValue*) {
  SetBool01(result, NumLockOn());
}
void F_KeyboardSetNumlock(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argc, argv, 1);
  // A key press flips the lock rather than setting it, so nothing may be injected when the state
  // already matches. Otherwise one press and its release flip it once.
  if (VXGetBool(a, 0) == NumLockOn()) return;
  PlatformKeyboard_InjectKey(kVkNumLock, true);
  PlatformKeyboard_InjectKey(kVkNumLock, false);
}
void F_KeyboardKeyPress(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argc, argv, 1);
  PlatformKeyboard_InjectKey(VXGetInt32(a, 0), true);
}
void F_KeyboardKeyRelease(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argc, argv, 1);
  PlatformKeyboard_InjectKey(VXGetInt32(a, 0), false);
}
void F_KeyboardSetMap(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argc, argv, 2);
  const int32_t key = VXGetInt32(a, 0);
  // The casts carry negative codes through as large unsigned values: -1 arrives as 4294967295.
  // F_KeyboardGetMap converts the unsigned result to double, so it never returns a negative
  // number.
  IO_SetKeyMap(uint32_t(key), uint32_t(VXGetInt32(a, 1)));
}
void F_KeyboardGetMap(RValue& result, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argc, argv, 1);
  SetReal(result, double(IO_MapKey(uint32_t(VXGetInt32(a, 0)))));
}
void F_KeyboardUnsetMap(RValue&, CInstance*, CInstance*, int, RValue*) {
  IO_ResetKeyMap();
}

template <InputCheck Check>
void F_KeyboardCheck(RValue& result, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argc, argv, 1);
  SetBool01(result, IO_CheckKeyState(VXGetInt32(a, 0), Check));
}
// Bypasses g_IOState, so it can differ from keyboard_check within a step, and the codes 0 and 1
// get none of the special meaning IO_CheckKeyState gives them.
void F_KeyboardCheckDirect(RValue& result, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argc, argv, 1);
  SetBool01(result, PlatformKeyboard_IsKeyDown(VXGetInt32(a, 0)));
}
template <InputCheck Check>
void F_MouseCheckButton(RValue& result, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argc, argv, 1);
  SetBool01(result, IO_CheckMouseButtonState(VXGetInt32(a, 0), 0, Check));
}
void F_MouseWheelUp(RValue& result, CInstance*, CInstance*, int, RValue*) {
  SetBool01(result, IO_IsWheelUp(0));
}
void F_MouseWheelDown(RValue& result, CInstance*, CInstance*, int, RValue*) {
  SetBool01(result, IO_IsWheelDown(0));
}

// Stands in for functions that do nothing here; it leaves the result untouched.
void F_Nothing(RValue&, CInstance*, CInstance*, int, RValue*) {}

void F_KeyboardClear(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argc, argv, 1);
  const int32_t key = VXGetInt32(a, 0);
  // Waiting window messages are processed first. A key press still in the queue would otherwise
  // arrive after the clear and show up as new input. mouse_clear and io_clear keep this order too.
  ProcessMessages();
  IO_ClearKey(key);
}
void F_MouseClear(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argc, argv, 1);
  const int32_t button = VXGetInt32(a, 0);
  ProcessMessages();
  // -1 means all of device 0's buttons, 1 to 3; any other value is passed on as it is.
  if (button == -1) {
    for (int b = 1; b <= kMouseButtons; ++b) IO_ClearMouseButton(b, 0);
  } else {
    IO_ClearMouseButton(button, 0);
  }
}
void F_IoClear(RValue&, CInstance*, CInstance*, int, RValue*) {
  ProcessMessages();
  IO_Clear();
}
void F_DeviceMouseDbclickEnable(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  // Without an argument the setting stays as it was.
  if (argc > 0) g_DoubleClickEnabled = VXGetBool(argv, 0);
}

struct Entry {
  const char* name;
  TBuiltinRoutine routine;
  int count;
};

void Register(const Entry* entries, size_t n) {
  for (size_t i = 0; i < n; ++i)
    Function_Add(entries[i].name, entries[i].routine, entries[i].count);
}

}  // namespace

bool IO_CheckKeyState(int32_t key, InputCheck check) {
  // One of three per-key tables of the current step; the rest of the function is the same for
  // held, pressed and released.
  const uint8_t* states = check == InputCheck::kHeld      ? g_IOState.down
                          : check == InputCheck::kPressed ? g_IOState.pressed
                                                          : g_IOState.released;
  // Codes 0 and 1 are questions about the whole table: 1 asks whether any key is set, 0 whether
  // none is. With only key 65 held, a held check gives true for 1 and 65 and false for 0.
  if (key == 0 || key == 1) {
    bool any = false;
    for (int k = 0; k < kKeyCount && !any; ++k) any = states[k] != 0;
    return key == 0 ? !any : any;
  }
  // Keeps the index inside the table: negative codes and those from 256 up answer false.
  if (key < 2 || key >= kKeyCount) return false;
  return states[key] != 0;
}

bool IO_CheckMouseButtonState(int32_t button, int32_t device, InputCheck check) {
  auto has = [&](int b) {
    switch (check) {
      case InputCheck::kHeld:
        return IO_MouseButtonDown(b, device);
      case InputCheck::kPressed:
        return IO_MouseButtonPressed(b, device);
      case InputCheck::kReleased:
        return IO_MouseButtonReleased(b, device);
    }
    return false;
  };
  // The special codes differ from the keyboard's: -1 asks for any button and 0 for none. With only
  // the right button held, -1 and 2 give true, 0 and 1 give false.
  if (button == -1 || button == 0) {
    bool any = false;
    for (int b = 1; b <= kMouseButtons; ++b) any = any || has(b);
    return button == -1 ? any : !any;
  }
  // Only 1 to 3 are left as single buttons; 4, for example, answers false.
  if (button < 1 || button > kMouseButtons) return false;
  return has(button);
}

void Interaction_RegisterFunctions() {
  // Sets the window caption to the game's display name before any script function is registered.
  Window_SetCaption(g_GameHeader.displayName.c_str());
  const Entry first[] = {
      {"splash_set_caption", F_SplashSetCaption, 1},
      {"splash_set_fullscreen", F_SplashSetFlag<&SplashSettings::fullscreen>, 1},
      {"splash_set_border", F_SplashSetFlag<&SplashSettings::border>, 1},
      {"splash_set_size", F_SplashSetSize, 2},
      {"splash_set_adapt", F_SplashSetFlag<&SplashSettings::adapt>, 1},
      {"splash_set_top", F_SplashSetFlag<&SplashSettings::top>, 1},
      {"splash_set_color", F_SplashSetColor, 1},
      {"splash_set_main", F_SplashSetFlag<&SplashSettings::main>, 1},
      {"splash_set_scale", F_SplashSetScale, 1},
      {"splash_set_cursor", F_SplashSetFlag<&SplashSettings::cursor>, 1},
      {"splash_set_interrupt", F_SplashSetFlag<&SplashSettings::interrupt>, 1},
      {"splash_set_stop_key", F_SplashSetFlag<&SplashSettings::stopKey>, 1},
      {"splash_set_stop_mouse", F_SplashSetFlag<&SplashSettings::stopMouse>, 1},
      {"splash_show_video", F_SplashShowVideo, 2},
      {"splash_show_image", F_SplashShowImage, 2},
      {"splash_show_text", F_SplashShowText, 2},
      {"show_image", F_ShowImage, 3},
      {"show_video", F_ShowVideo, 3},
      {"show_text", F_ShowText, 4},
      {"show_message", F_ShowMessage, 1},
      {"show_question", F_ShowQuestion, 1},
      {"show_message_async", F_ShowMessageAsync, 1},
      {"show_question_async", F_ShowQuestionAsync, 1},
      {"show_error", F_ShowError, 2},
      {"show_info", F_ShowInfo, 0},
      {"load_info", F_LoadInfo, 1},
      {"highscore_clear", F_HighscoreClear, 0},
      {"highscore_add", F_HighscoreAdd, 2},
      {"highscore_value", F_HighscoreValue, 1},
      {"highscore_name", F_HighscoreName, 1},
      {"draw_highscore", F_DrawHighscore, 4},
      {"get_integer", F_GetInteger, 2},
      {"get_integer_async", F_GetInputAsync, 2},
      {"get_string", F_GetString, 2},
      {"get_string_async", F_GetInputAsync, 2},
      {"get_login_async", F_GetLoginAsync, 2},
      {"get_open_filename", F_FileDialog<false, 2>, 2},
      {"get_save_filename", F_FileDialog<true, 2>, 2},
      {"get_open_filename_ext", F_FileDialog<false, 4>, 4},
      {"get_save_filename_ext", F_FileDialog<true, 4>, 4},
      {"keyboard_get_numlock", F_KeyboardGetNumlock, 0},
      {"keyboard_set_numlock", F_KeyboardSetNumlock, 1},
      {"keyboard_key_press", F_KeyboardKeyPress, 1},
      {"keyboard_key_release", F_KeyboardKeyRelease, 1},
      {"keyboard_set_map", F_KeyboardSetMap, 2},
      {"keyboard_get_map", F_KeyboardGetMap, 1},
      {"keyboard_unset_map", F_KeyboardUnsetMap, 0},
      {"keyboard_check", F_KeyboardCheck<InputCheck::kHeld>, 1},
      {"keyboard_check_pressed", F_KeyboardCheck<InputCheck::kPressed>, 1},
      {"keyboard_check_released", F_KeyboardCheck<InputCheck::kReleased>, 1},
      {"keyboard_check_direct", F_KeyboardCheckDirect, 1},
      {"mouse_check_button", F_MouseCheckButton<InputCheck::kHeld>, 1},
      {"mouse_check_button_pressed", F_MouseCheckButton<InputCheck::kPressed>, 1},
      {"mouse_check_button_released", F_MouseCheckButton<InputCheck::kReleased>, 1},
      {"mouse_wheel_up", F_MouseWheelUp, 0},
      {"mouse_wheel_down", F_MouseWheelDown, 0},
  };
  Register(first, sizeof(first) / sizeof(first[0]));
  // These four names are added between the two lists, so in the newer runtime the functions after
  // them are registered four places later. Moving a block changes the registration order.
  if (g_NewerRuntime) {
    const Entry virtualKeyboard[] = {
        {"keyboard_virtual_show", F_Nothing, 4},
        {"keyboard_virtual_hide", F_Nothing, 0},
        {"keyboard_virtual_status", F_Nothing, 0},
        {"keyboard_virtual_height", F_Nothing, 0},
    };
    Register(virtualKeyboard, 4);
  }
  const Entry last[] = {
      {"keyboard_clear", F_KeyboardClear, 1},
      {"mouse_clear", F_MouseClear, 1},
      {"io_clear", F_IoClear, 0},
      {"device_mouse_dbclick_enable", F_DeviceMouseDbclickEnable, 0},
      {"browser_input_capture", F_Nothing, 1},
  };
  Register(last, sizeof(last) / sizeof(last[0]));
  // Gesture functions come last, after every entry of this table.
  if (g_NewerRuntime) Gesture_RegisterFunctions();
}
