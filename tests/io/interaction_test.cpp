// The interaction built-ins: key and button checks, messages and questions with their
// "#" line breaks, the modal input and file dialogs (through the scripted dialog
// backend), and the high-score table's layout.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "assets/game_header.h"
#include "core/console.h"
#include "core/runtime_flags.h"
#include "core/rvalue.h"
#include "data/file_builtins.h"
#include "data/highscore.h"
#include "data/save_area.h"
#include "io/input.h"
#include "io/interaction_builtins.h"
#include "io/io_module.h"
#include "io/window_state.h"
#include "platform/dialog/scripted_backend.h"
#include "platform/window/event_pump.h"
#include "platform/window/input_state.h"
#include "platform/window/virtual_key.h"
#include "run/frame_hooks.h"
#include "run/instance_fixture.h"
#include "support/builtin_call.h"
#include "support/test_support.h"
#include "vm/runner_hooks.h"

namespace {

using kvtest::CallBuiltin;
using kvtest::Num;
using kvtest::Str;

// The dialog built-ins run against a scripted backend: a test queues an answer with Confirm or
// Cancel, calls the built-in, then looks at the logged request. The backend is a member of the
// fixture, so TearDown must unhook it before the fixture is destroyed.
class InteractionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Io_RegisterModule();
    kvtest::EnsureBuiltins("keyboard_check", Interaction_RegisterFunctions);
    PlatformDialog_SetBackend(&dialogs_);
    // A headless run shows no dialogs, so the flag has to be off for requests to reach the
    // backend. The caption set next is the title that show_message gives its dialog.
    g_OptionHeadless = false;
    g_WindowState.caption = "Game";
    IO_Reset();
  }
  void TearDown() override {
    PlatformDialog_SetBackend(nullptr);
    IO_Reset();
  }
  // Needs a dialog to have been shown. The reference points into the log, so it is fetched anew
  // after each call and not kept across one.
  const DialogRequest& LastRequest() {
    EXPECT_FALSE(dialogs_.log.empty());
    return dialogs_.log.back().request;
  }
  ScriptedDialogBackend dialogs_;
};

TEST_F(InteractionTest, KeyChecksOfNoKeyAnyKeyAndKeysOutsideTheTable) {
  struct Case {
    const char* builtin;
    int held;  // key put in the state, 0 for none
    double key;
    double expected;
  };
  // Key 0 asks for no key and key 1 for any key. With 65 held, key 0 therefore gives 0 and key 1
  // gives 1. The table covers codes 0 to 255, so 255 is still found, while 256, 300 and -1 read as
  // not held.
  const Case cases[] = {
      {"keyboard_check", 0, 0, 1},
      {"keyboard_check", 0, 1, 0},
      {"keyboard_check", 65, 0, 0},
      {"keyboard_check", 65, 1, 1},
      {"keyboard_check", 65, 65, 1},
      {"keyboard_check", 65, 66, 0},
      {"keyboard_check", 65, 300, 0},
      {"keyboard_check", 65, -1, 0},
      {"keyboard_check_pressed", 0, 0, 1},
      {"keyboard_check_pressed", 70, 1, 1},
      {"keyboard_check_pressed", 70, 70, 1},
      {"keyboard_check_pressed", 255, 255, 1},
      {"keyboard_check_released", 0, 1, 0},
      {"keyboard_check_released", 70, 0, 0},
      {"keyboard_check_released", 70, 256, 0},
  };
  for (const Case& c : cases) {
    IO_Reset();
    if (c.held) {
      // The key goes into all three tables, so one row format serves the check, pressed and
      // released built-ins without passing through an update.
      g_IOState.down[c.held] = 1;
      g_IOState.pressed[c.held] = 1;
      g_IOState.released[c.held] = 1;
    }
    EXPECT_EQ(Num(CallBuiltin(c.builtin, {RValue(c.key)})), c.expected)
        << c.builtin << "(" << c.key << ") with key " << c.held;
  }
}

TEST_F(InteractionTest, ButtonChecksOfAnyAndNoneOnTheFirstMouse) {
  struct Case {
    int held;  // button 1..3 down on device 0, 0 for none
    double button;
    double expected;
  };
  // Button -1 asks for any button and 0 for none. With button 3 held, -1 gives 1 and 0 gives 0.
  // Values outside -1 to 3, such as 4 and -2, give 0.
  const Case cases[] = {{3, -1, 1}, {3, 0, 0}, {3, 3, 1}, {3, 1, 0}, {3, 4, 0},
                        {0, -1, 0}, {0, 0, 1}, {0, 4, 0}, {1, 1, 1}, {2, -2, 0}};
  for (const Case& c : cases) {
    IO_Reset();
    // Buttons count from 1 but the table from 0, so button 3 is at index 2.
    if (c.held) g_IOState.mouseDown[0][c.held - 1] = 1;
    // Another device's buttons are not the mouse's.
    g_IOState.mouseDown[1][0] = 1;
    // The rows with nothing held on the first mouse show that device 1 is left out: its button is
    // down, yet "any" gives 0 and "none" gives 1.
    EXPECT_EQ(Num(CallBuiltin("mouse_check_button", {RValue(c.button)})), c.expected)
        << "button " << c.button << " with " << c.held << " held";
  }
}

TEST_F(InteractionTest, MessagesAndQuestionsTurnUnescapedHashesIntoLineBreaks) {
  CallBuiltin("show_message", {RValue("a#b")});
  EXPECT_EQ(LastRequest().kind, DialogKind::kMessage);
  EXPECT_EQ(LastRequest().text, "a\nb");
  EXPECT_EQ(LastRequest().title, "Game");
  // The C++ literal holds a backslash before the hash. That escape keeps the hash as a character
  // and is itself dropped from the text.
  CallBuiltin("show_message", {RValue("a\\#b")});
  EXPECT_EQ(LastRequest().text, "a#b");
  // A number is turned into text for the message, and a whole one has no decimals.
  CallBuiltin("show_message", {RValue(12.0)});
  EXPECT_EQ(LastRequest().text, "12");

  // The answer is queued before the call, because the built-in does not return until the dialog is
  // answered. Confirming gives 1 and cancelling 0.
  dialogs_.Confirm();
  EXPECT_EQ(Num(CallBuiltin("show_question", {RValue("sure?#really")})), 1);
  EXPECT_EQ(LastRequest().kind, DialogKind::kQuestion);
  EXPECT_EQ(LastRequest().text, "sure?\nreally");
  dialogs_.Cancel();
  EXPECT_EQ(Num(CallBuiltin("show_question", {RValue("again?")})), 0);
}

TEST_F(InteractionTest, ModalDialogsClearTheInputThatArrivedMeanwhile) {
  // The key is down before the dialog opens. If the call did not clear the state, a key whose
  // release went to the dialog would still read as held afterwards.
  g_IOState.down[65] = 1;
  CallBuiltin("show_message", {RValue("x")});
  EXPECT_EQ(g_IOState.down[65], 0);
}

TEST_F(InteractionTest, GetIntegerTakesTheLeadingNumberAndLeavesTheResultWhenCancelled) {
  struct Case {
    bool confirm;
    const char* entry;
    bool set;
    double value;
  };
  // Text after the number is ignored, so "12ab" gives 12. A confirmed entry with no number gives
  // 0, which differs from a cancelled dialog: there the result stays undefined.
  const Case cases[] = {{true, "12ab", true, 12},
                        {true, "ab", true, 0},
                        {true, "-3.5", true, -3.5},
                        {false, "", false, 0}};
  for (const Case& c : cases) {
    if (c.confirm) {
      dialogs_.Confirm(c.entry);
    } else {
      dialogs_.Cancel();
    }
    const RValue result = CallBuiltin("get_integer", {RValue("How many?"), RValue(7.0)});
    if (c.set) {
      EXPECT_EQ(result.Kind(), uint32_t(KIND_NUMBER)) << c.entry;
      EXPECT_EQ(Num(result), c.value) << c.entry;
    } else {
      EXPECT_EQ(result.Kind(), uint32_t(KIND_UNDEFINED));
    }
    EXPECT_EQ(LastRequest().kind, DialogKind::kInput);
    EXPECT_EQ(LastRequest().text, "How many?");
    // The default 7.0 is handed to the dialog as the text "7".
    EXPECT_EQ(LastRequest().defaultText, "7");
  }
}

TEST_F(InteractionTest, GetStringGivesTheEntryOrAnEmptyText) {
  dialogs_.Confirm("Ann");
  EXPECT_EQ(Str(CallBuiltin("get_string", {RValue("a#b"), RValue("x#y")})), "Ann");
  // The prompt is taken as it is, the default gets its line breaks.
  EXPECT_EQ(LastRequest().text, "a#b");
  EXPECT_EQ(LastRequest().defaultText, "x\ny");
  dialogs_.Cancel();
  const RValue cancelled = CallBuiltin("get_string", {RValue("?"), RValue("d")});
  // A cancelled get_string still returns a string, an empty one, and neither the default "d" nor
  // undefined as get_integer does.
  EXPECT_EQ(cancelled.Kind(), uint32_t(KIND_STRING));
  EXPECT_EQ(Str(cancelled), "");
}

TEST_F(InteractionTest, ALongDefaultIsCutAtACharacterBoundary) {
  // 4096 two-byte characters and one more: 8194 bytes, one character too many.
  std::string text;
  for (int i = 0; i < 4097; ++i) text += "\xC3\xA9";
  // The answer just lets the call return. What is tested is the default text that reached the
  // dialog.
  dialogs_.Confirm("ok");
  CallBuiltin("get_string", {RValue("?"), RValue(text.c_str())});
  EXPECT_EQ(LastRequest().defaultText.size(), 8192u);
  EXPECT_EQ(LastRequest().defaultText, text.substr(0, 8192));
}

TEST_F(InteractionTest, AChosenFileIsWhitelistedAndThenOpens) {
  // The bundle directory stands for the game's own files, while the picked files lie in a
  // directory outside it. They can be opened through the whitelist and not through the game's
  // directories.
  kvtest::TempDir bundle, elsewhere;
  SaveArea_Reset();
  SaveArea_SetBundleDirectory(bundle.path().c_str());
  SaveArea_SetSaveDirectory(bundle.path().c_str());
  kvtest::EnsureBuiltins("file_text_open_read", FileText_RegisterBuiltins);
  const std::string picked = elsewhere.File("notes.txt");
  kvtest::WriteFile(picked, "hello\n");

  dialogs_.Cancel();
  EXPECT_EQ(Str(CallBuiltin("get_open_filename", {RValue("Text|*.txt"), RValue("")})), "");
  EXPECT_EQ(FileReadWhitelist.head, nullptr);
  EXPECT_EQ(FileWriteWhitelist.head, nullptr);
  // The file exists, so this failure comes from the path not being allowed yet. The same call
  // succeeds below, once the dialog has returned the path.
  EXPECT_LT(Num(CallBuiltin("file_text_open_read", {RValue(picked.c_str())})), 0);

  dialogs_.Confirm(picked);
  EXPECT_EQ(Str(CallBuiltin("get_open_filename", {RValue("Text|*.txt"), RValue("n.txt")})), picked);
  EXPECT_EQ(LastRequest().kind, DialogKind::kOpenFile);
  EXPECT_EQ(LastRequest().defaultText, "n.txt");
  const double file = Num(CallBuiltin("file_text_open_read", {RValue(picked.c_str())}));
  ASSERT_GE(file, 0);
  EXPECT_EQ(Str(CallBuiltin("file_text_read_string", {RValue(file)})), "hello");
  CallBuiltin("file_text_close", {RValue(file)});
  // Only the very path: its folder is not opened up.
  EXPECT_FALSE(FileWhitelist_Contains(&FileReadWhitelist, elsewhere.path().c_str()));
  // A file chosen for opening is allowed for reading and not for writing. The save dialog below
  // fills the write list.
  EXPECT_EQ(FileWriteWhitelist.head, nullptr);

  const std::string target = elsewhere.File("out");
  dialogs_.Confirm(target);
  // The filter text comes in pairs of a name and a pattern, so these four parts make two filters.
  // The default extension is taken from the first one, "*.png" giving "png".
  EXPECT_EQ(Str(CallBuiltin("get_save_filename_ext",
                            {RValue("Images|*.png|All|*.*"), RValue("pic"),
                             RValue(elsewhere.path().c_str()), RValue("Save it")})),
            target);
  EXPECT_EQ(LastRequest().kind, DialogKind::kSaveFile);
  EXPECT_EQ(LastRequest().defaultExtension, "png");
  EXPECT_EQ(LastRequest().directory, elsewhere.path());
  EXPECT_EQ(LastRequest().title, "Save it");
  ASSERT_EQ(LastRequest().filters.size(), 2u);
  EXPECT_EQ(LastRequest().filters[1].patterns, std::vector<std::string>{"*.*"});
  EXPECT_TRUE(FileWhitelist_Contains(&FileWriteWhitelist, target.c_str()));
  // The save area is global and still names the temporary directories, which are gone after this
  // test.
  SaveArea_Reset();
}

TEST_F(InteractionTest, HeadlessRunsShowNothingAndAnswerTheDefaults) {
  kvtest::NullConsole console;
  // The console is a local object, so the global pointer must be put back before the function
  // ends. Message text goes to it when no dialog can be shown.
  tagIConsole* saved = DebugConsole;
  DebugConsole = &console;
  g_OptionHeadless = true;
  // This answer must stay unused. If a dialog were shown after all, the question would be
  // confirmed and return 1 instead of 0.
  dialogs_.Confirm("never taken");
  CallBuiltin("show_message", {RValue("left#right")});
  const double yes = Num(CallBuiltin("show_question", {RValue("q")}));
  const std::string text = Str(CallBuiltin("get_string", {RValue("?"), RValue("d")}));
  g_OptionHeadless = false;
  DebugConsole = saved;
  EXPECT_TRUE(dialogs_.log.empty());
  EXPECT_EQ(yes, 0);
  // The answer is an empty text, as for a cancelled dialog, and not the default "d" passed in the
  // call.
  EXPECT_EQ(text, "");
  EXPECT_NE(console.text.find("left\nright\n"), std::string::npos) << console.text;
}

// The hooks set in the next test are lambdas without captures, so what they record has to live
// outside the test body. The test empties these first, as they keep their values between runs.
std::vector<std::string> g_debuggerLines;
int g_threadStarts = 0, g_threadStops = 0;

TEST_F(InteractionTest, AConnectedDebuggerIsServedWhileAModalDialogIsOpen) {
  // The hook tables are saved whole and put back before the results are compared, so the later
  // tests do not meet the lambdas set here.
  const RunnerHooks savedRunner = g_RunnerHooks;
  const FrameHooks savedFrame = g_FrameHooks;
  const InteractionHooks savedInteraction = g_InteractionHooks;
  const bool savedNewer = g_NewerRuntime;
  g_debuggerLines.clear();
  g_threadStarts = g_threadStops = 0;
  g_RunnerHooks.Debug_IsConnected = [] { return true; };
  g_FrameHooks.DebugOutputLine = [](int kind, const char* line) {
    g_debuggerLines.push_back(std::to_string(kind) + " " + line);
  };
  g_InteractionHooks.DebugStartThread = [] {
    // At a start, all earlier starts must have been stopped. This catches a dialog that leaves the
    // thread running or starts it twice.
    EXPECT_EQ(g_threadStarts, g_threadStops);
    ++g_threadStarts;
  };
  g_InteractionHooks.DebugStopThread = [] { ++g_threadStops; };
  g_NewerRuntime = true;
  g_GameHeader.debugByte = 0;
  CallBuiltin("show_message", {RValue("m")});
  CallBuiltin("show_question", {RValue("q")});
  CallBuiltin("get_string", {RValue("p"), RValue("")});
  g_RunnerHooks = savedRunner;
  g_FrameHooks = savedFrame;
  g_InteractionHooks = savedInteraction;
  g_NewerRuntime = savedNewer;
  // The input dialog runs the thread too, without a line.
  EXPECT_EQ(g_debuggerLines,
            (std::vector<std::string>{"1 Show modal dialog", "1 Show modal dialog"}));
  // One start and one stop for each of the three dialogs, including the input dialog that writes
  // no line.
  EXPECT_EQ(g_threadStarts, 3);
  EXPECT_EQ(g_threadStops, 3);
}

struct DrawnText {
  float x, y;
  std::string text;
};
// Filled by the draw hook in call order, which is why a row's texts can be found by index.
std::vector<DrawnText> g_drawn;

// The rows of draw_highscore(x1, y1, x2, y2): the step between them and where the score
// of an empty place ("0", 10 wide) starts.
struct HighscoreRowsCase {
  const char* what;
  double x1, y1, x2, y2;
  // Both expected values are 64 bits wide, since the last two cases give positions that a 32-bit
  // integer cannot hold.
  int64_t step;
  int64_t scoreX;
};

// The step is (y2 - y1) / 10 with the fraction dropped: 105 / 10 gives 10, and 4294967295 / 10
// gives 429496729. The score of an empty place starts at x2 - 10, so 200 gives 190 and -2147483648
// gives -2147483658.
const HighscoreRowsCase kHighscoreRowsCases[] = {
    // (95 - 300) / 10 is -20 (towards zero): each row 20 above the last.
    {"bottom above the top", 10, 300, 200, 95, -20, 190},
    {"downwards", 0, 0, 100, 105, 10, 90},
    // Edges at the ends of the integers: their difference and the score's left edge pass
    // 32 bits.
    {"edges at the ends of the integers", 0, -2147483648.0, -2147483648.0, 2147483647.0, 429496729,
     -2147483658LL},
    {"edges at the ends, upwards", 2147483647.0, 2147483647.0, -2147483648.0, -2147483648.0,
     -429496729, -2147483658LL},
};

TEST_F(InteractionTest, HighscoreRowsStepFromTheTopToTheBottom) {
  // The text operations are replaced so that no font or graphics device is needed, and so that
  // widths are known exactly. The saved ones are put back at the end.
  const HighscoreTextOps saved = g_HighscoreTextOps;
  g_HighscoreTextOps.draw = [](float x, float y, const char* text, int32_t, int32_t) {
    g_drawn.push_back({x, y, text});
  };
  // Every character 10 wide.
  g_HighscoreTextOps.width = [](const char* text, int32_t, int32_t) {
    return int32_t(std::string(text).size() * 10);
  };
  for (const HighscoreRowsCase& c : kHighscoreRowsCases) {
    SCOPED_TRACE(c.what);
    g_drawn.clear();
    HighScore_Clear();
    // One entry leaves nine empty places, whose score is drawn as "0".
    HighScore_Add("Ann", 120);
    CallBuiltin("draw_highscore", {RValue(c.x1), RValue(c.y1), RValue(c.x2), RValue(c.y2)});

    // Ten rows of two texts each. The name of a row is at index 2 * row and its score right after
    // it.
    ASSERT_EQ(g_drawn.size(), 20u);
    for (int row = 0; row < 10; ++row) {
      // The row is computed in 64 bits and then converted to float, the type the draw hook
      // receives, so both sides are rounded alike at the large values.
      const float y = float(int64_t(c.y1) + c.step * row);
      EXPECT_EQ(g_drawn[2 * row].y, y) << row;
      EXPECT_EQ(g_drawn[2 * row].x, float(c.x1)) << row;
      EXPECT_EQ(g_drawn[2 * row + 1].y, y) << row;
    }
    EXPECT_EQ(g_drawn[0].text, "Ann");
    EXPECT_EQ(g_drawn[1].text, "120");
    // Scores are aligned to the right edge: "120" is 30 wide, so it starts at x2 - 30.
    EXPECT_EQ(g_drawn[1].x, float(int64_t(c.x2) - 30));
    EXPECT_EQ(g_drawn[3].text, "0");
    EXPECT_EQ(g_drawn[3].x, float(c.scoreX));
  }
  g_HighscoreTextOps = saved;
}

TEST_F(InteractionTest, ShowErrorRaisesItsTextAsWritten) {
  // The text contains what printf would read as conversions. It must come out unchanged, so it may
  // not be used as a format string on its way to the error.
  EXPECT_EQ(kvtest::ErrorOf([] {
              CallBuiltin("show_error", {RValue("100% %s %n"), RValue(1.0)});
            }),
            "100% %s %n");
}

TEST_F(InteractionTest, TheSplashAndPresentationBuiltinsOnlyStoreTheirSettings) {
  CallBuiltin("splash_set_caption", {RValue("Intro")});
  CallBuiltin("splash_set_size", {RValue(320.0), RValue(200.0)});
  CallBuiltin("show_text", {RValue("info.txt"), RValue(1.0), RValue(255.0), RValue(0.0)});
  // The calls share one settings record. The caption and the size come from the first two, and the
  // colour 255 is the third argument of show_text.
  EXPECT_STREQ(g_SplashSettings.caption, "Intro");
  EXPECT_EQ(g_SplashSettings.width, 320);
  EXPECT_EQ(g_SplashSettings.height, 200);
  EXPECT_TRUE(g_SplashSettings.fullscreen);
  EXPECT_FALSE(g_SplashSettings.main);
  EXPECT_EQ(g_SplashSettings.colour, 255);
  // An empty error text means that the call raised nothing.
  EXPECT_EQ(kvtest::ErrorOf([] {
              CallBuiltin("show_image", {RValue("a.png"), RValue(0.0), RValue(0.0)});
            }),
            "");
  EXPECT_EQ(Num(CallBuiltin("load_info", {RValue("x")})), 0);
}

// Keys made through the window layer: they arrive through the message pump like typed ones.
class InjectedKeyTest : public InteractionTest {
 protected:
  static void SetUpTestSuite() {
    // SDL picks its video driver when the subsystem starts, so the variable must be set first. The
    // offscreen driver needs no display.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    started_ = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  }
  static void TearDownTestSuite() {
    // The subsystem is shut down only if it was started, which keeps SDL's count of starts and
    // stops even.
    if (started_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  void SetUp() override {
    InteractionTest::SetUp();
    // Messages and key states left by an earlier test would otherwise be counted or read as this
    // test's own.
    WindowPump_Discard();
    PlatformInput_Reset();
  }
  // What the pump has waiting, delivered; answers how many records came.
  static int Pump() {
    // Polling goes on until nothing is waiting. The count lets a test tell that a call made no
    // messages at all.
    WindowEvent event;
    int n = 0;
    while (WindowPump_Poll(&event)) ++n;
    return n;
  }
  static inline bool started_ = false;
};

TEST_F(InjectedKeyTest, PressedAndReleasedKeysReadDirectly) {
  // Stops the test with SDL's own message if the video subsystem did not start.
  ASSERT_TRUE(started_) << SDL_GetError();
  CallBuiltin("keyboard_key_press", {RValue(65.0)});
  EXPECT_EQ(Num(CallBuiltin("keyboard_check_direct", {RValue(65.0)})), 0);  // not pumped yet
  Pump();
  EXPECT_EQ(Num(CallBuiltin("keyboard_check_direct", {RValue(65.0)})), 1);
  CallBuiltin("keyboard_key_release", {RValue(65.0)});
  Pump();
  EXPECT_EQ(Num(CallBuiltin("keyboard_check_direct", {RValue(65.0)})), 0);
}

TEST_F(InjectedKeyTest, NumLockIsToggledOnlyWhenItDiffers) {
  ASSERT_TRUE(started_) << SDL_GetError();
  // The lock's state at the start is not known, so the test asks for the opposite of whatever it
  // finds.
  const double was = Num(CallBuiltin("keyboard_get_numlock", {}));
  CallBuiltin("keyboard_set_numlock", {RValue(was ? 0.0 : 1.0)});
  EXPECT_EQ(Pump(), 2);  // a press and a release
  EXPECT_EQ(Num(CallBuiltin("keyboard_get_numlock", {})), was ? 0 : 1);
  // The same value is asked for again. A toggle made without looking at the current state would
  // send two more records and turn the lock back.
  CallBuiltin("keyboard_set_numlock", {RValue(was ? 0.0 : 1.0)});
  EXPECT_EQ(Pump(), 0);
  // While the key is held the lock reads off.
  PlatformKeyboard_InjectKey(kVkNumLock, true);
  Pump();
  EXPECT_EQ(Num(CallBuiltin("keyboard_get_numlock", {})), 0);
  // The key is released and pumped so that it is not left held for whatever runs next.
  PlatformKeyboard_InjectKey(kVkNumLock, false);
  Pump();
}

}  // namespace
