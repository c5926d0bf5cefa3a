/*
 * Follows a runtime error from the throw to the end of the process: the message built from the
 * current event, the dialog and last-error text, and the exit code for an exception nobody caught.
 * Hooks installed by the fixture replace the dialog, the abort request and the event and name
 * lookups with recorders and fixed answers. Tests steer them by setting g_event or g_dialogAnswer
 * before raising or showing an error. Reporting state such as g_LastError and g_Aborting is global
 * and carries over between calls, so several tests depend on the order of their steps or clear a
 * flag halfway.
 */
#include "compiled_fixture.h"

#include <string>
#include <vector>

#include "core/accessor.h"
#include "core/memory_manager.h"
#include "core/value_array.h"
#include "vm/error_text.h"
#include "vm/script_stack.h"
#include "vm/string_convert.h"

using kvtest::CompiledWorld;
using kvtest::ProcessExit;
using kvtest::Text;

namespace {

kvc::Var v_longMessage("longMessage");
kvc::Var v_line("line");
kvc::Var v_error_report_script("script");

std::vector<std::string> g_dialogs;
int g_dialogAnswer = 0;
int RecordDialog(const char* text) {
  g_dialogs.push_back(text);
  return g_dialogAnswer;
}
int g_aborts = 0;

// Copied out by the CurrentEvent hook whenever the runner asks for the event, so it has to be set
// before the error is raised, as the message text is built from it.
VMEventContext g_event;
void CurrentEvent(VMEventContext* out) {
  *out = g_event;
}

class ErrorTest : public CompiledWorld {
 protected:
  void SetUp() override {
    CompiledWorld::SetUp();
    g_dialogs.clear();
    g_dialogAnswer = 0;
    g_aborts = 0;
    g_ErrorOccurred = false;
    // The result is stored back so that the global does not keep pointing at the string just
    // released.
    g_LastError = RefString_Release(g_LastError);
    g_event = VMEventContext{};
    g_RunnerHooks.ErrorDialog_Show = RecordDialog;
    g_RunnerHooks.Run_RequestAbort = [] { ++g_aborts; };
    g_RunnerHooks.Event_GetCurrent = CurrentEvent;
    g_RunnerHooks.Event_GetName = [](int type, int) { return type == 3 ? "Step Event" : "?"; };
    g_RunnerHooks.Object_GetName = [](int index) {
      return index == 5 ? "o_cauldron" : "<undefined>";
    };
    g_RunnerHooks.Room_GetName = [](int) { return "rm_brew"; };
    g_RunnerHooks.TimeLine_GetName = [](int) { return "tl_intro"; };
    Bind();
  }
};

std::string LastError() {
  return g_LastError ? g_LastError->text : "";
}

// Raises a runtime error and gives back what it threw.
RValue Raise(const char* message) {
  try {
    // Passing the message through "%s" keeps percent signs in it from being read as format
    // directives.
    VM_ThrowError("%s", message);
  } catch (const VXKVLException& e) {
    return e.value;
  }
  return RValue();
}

TEST_F(ErrorTest, LongMessagePlacesTheErrorByEvent) {
  // Event type 3 and object 5 are turned into names by the hooks, and the action index 0 is
  // printed counting from one, as "action number 1".
  g_event = {3, 0, 5, 0, 2};
  EXPECT_EQ(Text(kvc::Get(Raise("bad"), v_longMessage)),
            "ERROR in\naction number 1\nof Step Event\nfor object o_cauldron:\n\n\nbad");
  g_event = {-2, 0, -1, 0, 2};
  EXPECT_EQ(Text(kvc::Get(Raise("bad"), v_longMessage)),
            "FATAL ERROR in Room Creation Code for room rm_brew\n\n\nbad\n");
  // Here the second field is the time step, 30, and action index 1 prints as number 2.
  g_event = {100000, 30, 1, 1, 2};
  EXPECT_EQ(Text(kvc::Get(Raise("bad"), v_longMessage)),
            "ERROR in\naction number 2\nat time step30\nof time line tl_intro:\n\n\nbad");
  g_event = {-1, 0, -1, 0, 2};
  g_RunnerHooks.Shader_CurrentlyCompiling = [](const char** name, bool* fragment) {
    *name = "sh_glow";
    *fragment = true;
    return true;
  };
  EXPECT_EQ(Text(kvc::Get(Raise("bad"), v_longMessage)),
            "FATAL ERROR in Fragment Shader compilation\n\nShaderName: sh_glow\n\n\nbad\n");
}

TEST_F(ErrorTest, CompiledCodeErrorsHaveLineZeroAndAnUnknownScriptOutsideFunctions) {
  RValue exception = Raise("x");
  EXPECT_EQ(kvc::Get(exception, v_line).val, 0);
  EXPECT_EQ(Text(kvc::Get(exception, v_error_report_script)), "unknown");
}

TEST_F(ErrorTest, MessagesAreCutAt1024Bytes) {
  std::string longText(5000, 'm');
  try {
    VM_ThrowError("%s", longText.c_str());
  } catch (const VXKVLException& e) {
    // 1024 bytes include the terminating zero, so 1023 of the 5000 characters remain.
    EXPECT_EQ(std::string(e.what()).size(), 1023u);
  }
}

TEST_F(ErrorTest, SuppressedErrorsAreRecordedNotThrownAsScriptExceptions) {
  g_ErrorRaisedWhileSuppressed = false;
  {
    // The guard suppresses errors until the inner block closes, so the flag can be checked as
    // cleared only after that brace.
    VMSuppressedErrors guard;
    EXPECT_THROW(VM_ThrowError("quiet"), VMSuppressedError);
  }
  EXPECT_TRUE(g_ErrorRaisedWhileSuppressed);
  EXPECT_FALSE(g_ErrorsSuppressed);
}

TEST_F(ErrorTest, DialogTextFramesTheMessageAndExpandsTabs) {
  EXPECT_EQ(Error_BuildDialogText("a\r\nb\tc"),
            "\r\n___________________________________________\r\na\r\nb       c");
  // Many tabs must not overflow anything: each becomes seven spaces.
  std::string tabs(4000, '\t');
  // The frame is 47 characters: two line breaks of two characters each and 43 underscores. With
  // 4000 tabs the total is 28047.
  EXPECT_EQ(Error_BuildDialogText(tabs.c_str()).size(), 47u + 4000u * 7u);
}

TEST_F(ErrorTest, ShowReportsOnceAndAbortsWhenAsked) {
  g_OptionHeadless = false;
  g_dialogAnswer = 1;  // Abort
  Error_Show("first", false);
  ASSERT_EQ(g_dialogs.size(), 1u);
  EXPECT_NE(g_dialogs[0].find("first"), std::string::npos);
  EXPECT_EQ(LastError(), "first");
  EXPECT_TRUE(g_ErrorOccurred);
  EXPECT_EQ(g_Aborting, 1);
  EXPECT_EQ(g_aborts, 1);
  // The abort is already under way, so the second error opens no dialog and does not replace the
  // recorded text.
  Error_Show("second", false);
  EXPECT_EQ(g_dialogs.size(), 1u);
  EXPECT_EQ(LastError(), "first");
}

TEST_F(ErrorTest, HeadlessShowsNoDialogAndAbortsOnlyWhenAsked) {
  Error_Show("quiet", false);
  EXPECT_TRUE(g_dialogs.empty());
  EXPECT_EQ(LastError(), "quiet");
  EXPECT_EQ(g_Aborting, 0);
  g_RunnerHooks.Options_ErrorsAbort = [] { return true; };
  Error_Show("fatal", false);
  EXPECT_EQ(g_Aborting, 1);
}

// Handlers for the unhandled-exception path.
RValue& kvl_handler_three(CInstance*, CInstance*, RValue& result, int, RValue**) {
  result = RValue(3);
  return result;
}
RValue& kvl_handler_zero(CInstance*, CInstance*, RValue& result, int, RValue**) {
  result = RValue(0);
  return result;
}
RValue& kvl_handler_nothing(CInstance*, CInstance*, RValue& result, int, RValue**) {
  return result;
}
// The text "0" is not converted to a number, so the exit code is 1 and not 0.
RValue& kvl_handler_text(CInstance*, CInstance*, RValue& result, int, RValue**) {
  result = "0";
  return result;
}
RValue& kvl_handler_fails(CInstance*, CInstance*, RValue& result, int, RValue**) {
  VM_ThrowError("handler broke");
}

// The fixture's ProcessExit exception stands for the end of the process and carries the exit code.
// -999 means the report returned without exiting, and it equals no code the tests expect.
int ExitCodeOf(const RValue& thrown) {
  try {
    VM_ReportUnhandledException(thrown);
  } catch (const ProcessExit& exit) {
    return exit.code;
  }
  return -999;
}

TEST_F(ErrorTest, UnhandledExceptionExitsWithTheHandlersNumberOrOne) {
  struct Case {
    TCompiledRoutine handler;
    int code;
  } cases[] = {
      {kvl_handler_three, 3}, {kvl_handler_zero, 0},  {kvl_handler_nothing, 1},
      {kvl_handler_text, 1},  {kvl_handler_fails, 1},
  };
  for (const Case& c : cases) {
    // The report leaves this flag set. Without clearing it, the check at the end of the loop would
    // pass on the previous round's value.
    g_ErrorsSuppressed = false;
    RValue handler = kvc::Method(c.handler, nullptr);
    RValue old;
    JS_Hook_SetUnhandledHandler(old, nullptr, nullptr, 1, &handler);
    EXPECT_EQ(ExitCodeOf(RValue("boom")), c.code);
    EXPECT_TRUE(g_ErrorsSuppressed);
  }
  // With a handler installed nothing is shown or recorded, even when the handler itself throws.
  EXPECT_TRUE(g_dialogs.empty());
  EXPECT_EQ(LastError(), "");
}

TEST_F(ErrorTest, UnhandledExceptionWithoutHandlerReportsAndExitsWithOne) {
  EXPECT_EQ(ExitCodeOf(RValue("plain text")), 1);
  EXPECT_EQ(LastError(), "plain text\n");
  // Cleared so that the second report is recorded; an error arriving while an abort is under way
  // leaves the last text in place.
  g_Aborting = 0;
  g_event = {3, 0, 5, 0, 2};
  RValue exception = Raise("kaput");
  EXPECT_EQ(ExitCodeOf(exception), 1);
  std::string rule(92, '#');
  EXPECT_EQ(LastError(), rule +
                             "\nERROR in\naction number 1\nof Step Event\nfor object "
                             "o_cauldron:\n\n\nkaput\n" +
                             rule + "\n");
}

TEST_F(ErrorTest, HandlerRegistrationReturnsThePreviousHandler) {
  RValue first = kvc::Method(kvl_handler_three, nullptr);
  RValue second = kvc::Method(kvl_handler_zero, nullptr);
  RValue old;
  JS_Hook_SetUnhandledHandler(old, nullptr, nullptr, 1, &first);
  EXPECT_EQ(old.Kind(), KIND_UNDEFINED);
  JS_Hook_SetUnhandledHandler(old, nullptr, nullptr, 1, &second);
  // Comparing the object pointers shows that the very same method comes back, not an equal one.
  EXPECT_EQ(old.obj, first.obj);
  RValue none;
  // Passing undefined removes the handler, whereas a value that is neither undefined nor callable
  // throws.
  JS_Hook_SetUnhandledHandler(old, nullptr, nullptr, 1, &none);
  EXPECT_EQ(g_UnhandledExceptionHandler.Kind(), KIND_UNDEFINED);
  RValue text("not callable");
  EXPECT_THROW(JS_Hook_SetUnhandledHandler(old, nullptr, nullptr, 1, &text), VXKVLException);
}

TEST_F(ErrorTest, StringConversionsReportFailures) {
  // Starts as true, so the first check proves that a successful conversion writes false. Leading
  // digits are enough for success: "123abc" gives 123, while "abc" gives 0 and sets the flag.
  bool failed = true;
  EXPECT_EQ(VM_StringToInt64("123abc", false, &failed), 123);
  EXPECT_FALSE(failed);
  EXPECT_EQ(VM_StringToInt64("abc", false, &failed), 0);
  EXPECT_TRUE(failed);
  EXPECT_EQ(VM_StringToDouble("2.5x", false, &failed), 2.5);
  EXPECT_FALSE(failed);
  try {
    // With true as the second argument, a failed conversion throws instead of just setting the
    // flag.
    VM_StringToDouble("zz", true, &failed);
    FAIL();
  } catch (const VXKVLException& e) {
    EXPECT_STREQ(e.what(), "unable to convert string \"zz\" to float");
  }
  EXPECT_EQ(VM_ConcatStrings(nullptr, nullptr), nullptr);
  // A single null counts as empty text, and only two nulls give null. The caller owns the joined
  // string and frees it with MemoryManager_Free.
  char* joined = VM_ConcatStrings("ab", nullptr);
  EXPECT_STREQ(joined, "ab");
  MemoryManager_Free(joined);
  joined = VM_ConcatStrings("ab", "cd");
  EXPECT_STREQ(joined, "abcd");
  MemoryManager_Free(joined);
}

}  // namespace
