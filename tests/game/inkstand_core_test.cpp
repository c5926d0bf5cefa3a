// The library's diagnostics, random numbers, array search, colour conversion and the
// binding of its functions, run inside the runner on a fixture game file.
#include <cmath>

#include "assets/game_header.h"
#include "core/value_ops.h"
#include "inkstand_test_util.h"
#include "run/frame_hooks.h"
#include "vm/object_base.h"
#include "vm/script_ref.h"
#include "vm/script_stack.h"

using inkstand_test::InkstandCoreTest;
using inkstand_test::Text;

namespace {

// ---- Notes and errors -------------------------------------------------------------------

struct DiagnosticCase {
  const char* what;
  TCompiledRoutine function;
  std::vector<RValue> args;
  // Console lines expected, one element for each line of output.
  std::vector<std::string> lines;
  const char* raised;  // null: nothing raised
};

// The empty subclass only gives the group its own suite name; the game comes from
// InkstandCoreTest.
class InkstandCoreDiagnostics : public InkstandCoreTest {};

TEST_F(InkstandCoreDiagnostics, TraceAndErrorTexts) {
  // A raised text is "Inkstand:", the message and a last line of one blank. In the console an
  // error's later lines are indented by ten blanks, the width of "Inkstand: ", while a trace
  // leaves them as they are. Numbers join as text: 1 gives "1" and 12.5 gives "12.50".
  const DiagnosticCase cases[] = {
      {"trace, no arguments", kvl_Script___inkstand_trace, {}, {"Inkstand: "}, nullptr},
      {"trace joins without blanks",
       kvl_Script___inkstand_trace,
       {"a", 1, "b"},
       {"Inkstand: a1b"},
       nullptr},
      {"trace keeps line feeds",
       kvl_Script___inkstand_trace,
       {"x\ny"},
       {"Inkstand: x", "y"},
       nullptr},
      {"error indents continuation lines",
       kvl_Script___inkstand_error,
       {"first\nsecond"},
       {"Inkstand: first", "          second"},
       "Inkstand:\nfirst\nsecond\n "},
      {"error, no arguments", kvl_Script___inkstand_error, {}, {"Inkstand: "}, "Inkstand:\n\n "},
      {"error joins its pieces",
       kvl_Script___inkstand_error,
       {"Font \"", 12.5, "\" gone"},
       {"Inkstand: Font \"12.50\" gone"},
       "Inkstand:\nFont \"12.50\" gone\n "},
  };
  for (const DiagnosticCase& c : cases) {
    SCOPED_TRACE(c.what);
    game.ClearLines();
    // A copy, because the call takes non-const pointers and the table is const. The pointers stay
    // good as `args` doesn't grow after they are taken.
    std::vector<RValue> args = c.args;
    std::vector<RValue*> pointers;
    for (RValue& a : args) pointers.push_back(&a);
    // Starts as 7, so an undefined result shows that the function wrote it.
    RValue result(7);
    const std::string raised = kvtest::ErrorOf([&] {
      c.function(game.Global(), game.Global(), result, int(pointers.size()), pointers.data());
    });
    EXPECT_EQ(raised, c.raised ? c.raised : "");
    EXPECT_EQ(game.Lines(), c.lines);
    // A call that raised was left by the exception, so its result is not looked at.
    if (!c.raised) {
      EXPECT_EQ(result.Kind(), KIND_UNDEFINED);
    }
  }
}

TEST_F(InkstandCoreDiagnostics, ErrorReturnsWhileErrorsAreSuppressed) {
  // Errors are suppressed to the end of the test, so both calls of the error function below return
  // instead of throwing. The flag is global and is cleared around each part, so that an earlier
  // error can't pass for a new one.
  VMSuppressedErrors suppress;
  g_ErrorRaisedWhileSuppressed = false;
  RValue result = game.Call(kvl_Script___inkstand_error, "bad\nthing");
  EXPECT_EQ(result.Kind(), KIND_UNDEFINED);
  EXPECT_TRUE(g_ErrorRaisedWhileSuppressed);
  EXPECT_EQ(game.Lines(), (std::vector<std::string>{"Inkstand: bad", "          thing"}));
  g_ErrorRaisedWhileSuppressed = false;

  // A debugging build of the newer runtime tells the debugger about the error.
  static std::vector<std::string> told;
  // `told` is static so that the hook's lambda can reach it without a capture. It therefore
  // outlives the test and must be emptied first.
  told.clear();
  g_FrameHooks.DebugOutputLine = [](int kind, const char* line) {
    told.push_back(std::to_string(kind) + " " + line);
  };
  // The header byte and the hook are global, so both are put back before the check.
  const uint8_t debugByte = g_GameHeader.debugByte;
  g_GameHeader.debugByte = 0;
  game.Call(kvl_Script___inkstand_error, "x");
  g_GameHeader.debugByte = debugByte;
  g_FrameHooks.DebugOutputLine = nullptr;
  EXPECT_EQ(told, (std::vector<std::string>{"1 Show error"}));
  g_ErrorRaisedWhileSuppressed = false;
}

TEST_F(InkstandCoreDiagnostics, AnErrorLeavingTheLibraryRestoresFrameAndOwner) {
  ScriptStackFrame outer{};
  outer.name = "kvl_Script_test_caller";
  outer.line = 3;
  outer.previous = g_ScriptStackHead;
  g_ScriptStackHead = &outer;
  RValue caller = kvc::NewStruct();
  Array_SetCurrentOwner(caller.obj);
  const int64_t owner = Array_CurrentOwner;
  RValue message, stack;
  // Caught directly, since the test needs the stack trace in the thrown value and not just the
  // message.
  try {
    game.Call(kvl_Script___inkstand_get_font_data, "f_nowhere");
    ADD_FAILURE() << "no error";
  } catch (const VXKVLException& e) {
    message = Member(e.value, "message");
    stack = Member(e.value, "stacktrace");
  }
  EXPECT_EQ(g_ScriptStackHead, &outer);
  EXPECT_EQ(Array_CurrentOwner, owner);
  // Unlinked before the ASSERT lines, which can leave the test early and would otherwise leave the
  // list head pointing at a dead frame.
  g_ScriptStackHead = outer.previous;
  EXPECT_EQ(Text(message),
            "Inkstand:\nFont \"f_nowhere\" not recognised\nIf you're using tags, check this font "
            "has been tagged with \"Inkstand\"\n ");
  ASSERT_EQ(stack.Kind(), KIND_ARRAY);
  ASSERT_EQ(Array_Length(stack.arr), 3);
  // The innermost function comes first. The line numbers are those the library's functions report,
  // so they change when its script lines move.
  EXPECT_EQ(Text(*Array_Entry(stack.arr, 0)), "kvl_Script___inkstand_error (line 270)");
  EXPECT_EQ(Text(*Array_Entry(stack.arr, 1)), "kvl_Script___inkstand_get_font_data (line 280)");
  EXPECT_EQ(Text(*Array_Entry(stack.arr, 2)), "kvl_Script_test_caller (line 3)");
}

// ---- Random numbers ---------------------------------------------------------------------

class InkstandCoreRandom : public InkstandCoreTest {};

// Each step sets the state to state * 48271 mod (2^31 - 1) and returns it divided by 2^31. The
// divisor is larger than any remainder, so a draw stays below 1.
TEST_F(InkstandCoreRandom, TheGeneratorStepsOnDoubles) {
  game.SetGlobal("__inkstand_lcg", 1);
  RValue r = game.Call(kvl_Script___inkstand_random);
  ASSERT_EQ(r.Kind(), KIND_NUMBER);
  EXPECT_EQ(r.val, 48271.0 / 2147483648.0);
  EXPECT_EQ(game.GetGlobal("__inkstand_lcg").val, 48271.0);
  // The next step as the real remainder: 48271^2 mod (2^31 - 1).
  r = game.Call(kvl_Script___inkstand_random);
  // 48271 squared is 2330089441, past the modulus once, so the state becomes 182605794. A product
  // cut to 32 bits would give something else.
  EXPECT_EQ(game.GetGlobal("__inkstand_lcg").val, std::fmod(48271.0 * 48271.0, 2147483647.0));

  // Zero is a fixed point: once the state is 0, each further draw is 0 too.
  game.SetGlobal("__inkstand_lcg", 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(game.Call(kvl_Script___inkstand_random).val, 0.0);
  EXPECT_EQ(game.GetGlobal("__inkstand_lcg").val, 0.0);

  // A fractional state stays fractional: nothing turns it into an integer.
  game.SetGlobal("__inkstand_lcg", 0.5);
  game.Call(kvl_Script___inkstand_random);
  EXPECT_EQ(game.GetGlobal("__inkstand_lcg").val, 24135.5);
}

TEST_F(InkstandCoreRandom, DrawsFromADateSeedStayBelowOne) {
  const RValue seed = Builtin("date_current_datetime", {});
  game.SetGlobal("__inkstand_lcg", RValue(seed.val * 100));
  // Each bound starts at the opposite end of the range, so the first draw can move both.
  double lowest = 1, highest = 0;
  for (int i = 0; i < 1000000; ++i) {
    const double r = game.Call(kvl_Script___inkstand_random).val;
    lowest = std::min(lowest, r);
    highest = std::max(highest, r);
  }
  EXPECT_GE(lowest, 0.0);
  EXPECT_LT(highest, 1.0);
  // With a million evenly spread draws, missing the lowest or highest hundredth is practically
  // impossible, so the test doesn't depend on the time it is run.
  EXPECT_LT(lowest, 0.01);
  EXPECT_GT(highest, 0.99);
}

// ---- Array search -----------------------------------------------------------------------

class InkstandCoreSearch : public InkstandCoreTest {};

// The index is that of the first match: 5 is found at 0 although it is also at 2. 5.000001 still
// counts as 5, undefined equals undefined, and the number 7 matches the text "7" at index 1 before
// the real 7 at index 2. No match gives -1.
TEST_F(InkstandCoreSearch, FirstEqualElementWithinTheEpsilon) {
  const RValue fives = Array({5, 7, 5});
  const RValue empty = Array({});
  const RValue mixed = Array({RValue(), "7", 7});
  struct Case {
    const RValue* array;
    RValue value;
    double index;
  } cases[] = {
      {&fives, 5, 0},  {&fives, 5.000001, 0}, {&fives, 7, 1}, {&fives, 6, -1},
      {&empty, 5, -1}, {&mixed, RValue(), 0}, {&mixed, 7, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    RValue found = game.Call(kvl_Script___inkstand_array_find_index, *c.array, c.value);
    ASSERT_EQ(found.Kind(), KIND_NUMBER);
    EXPECT_EQ(found.val, c.index);
  }
  // A first argument that is not an array raises an error instead of giving -1.
  EXPECT_EQ(kvtest::ErrorOf([&] { game.Call(kvl_Script___inkstand_array_find_index, 3, 3); }),
            "REAL argument is undefined");
}

// ---- Colour conversion ------------------------------------------------------------------

class InkstandCoreConversion : public InkstandCoreTest {};

TEST_F(InkstandCoreConversion, RedAndBlueSwapHigherBitsDrop) {
  // 16726016 is 0xFF3800 and becomes 0x0038FF, which is 14591. Only the low 24 bits count, so bit
  // 24 is dropped and -1 acts as 0xFFFFFF. A fraction is cut off, so 2.9 becomes 2 and then
  // 0x020000, or 131072.
  const struct {
    double in;
    double out;
  } cases[] = {
      {16726016, 14591},          {255, 16711680}, {16777215, 16777215}, {0, 0},
      {16777216 + 255, 16711680}, {-1, 16777215},  {2.9, 131072},        {65280, 65280},
  };
  for (const auto& c : cases) {
    RValue out = game.Call(kvl_Script_inkstand_rgb_to_bgr, c.in);
    ASSERT_EQ(out.Kind(), KIND_NUMBER) << c.in;
    EXPECT_EQ(out.val, c.out) << c.in;
  }
  EXPECT_EQ(kvtest::ErrorOf([&] { game.Call(kvl_Script_inkstand_rgb_to_bgr); }),
            "I64 argument is undefined");
}

// ---- Binding ----------------------------------------------------------------------------

class InkstandCoreBinding : public InkstandCoreTest {};

TEST_F(InkstandCoreBinding, PreparingTheGameBindsEveryFunctionToItsGlobal) {
  const struct {
    const char* global;
    TCompiledRoutine function;
    bool constructor;
  } bindings[] = {
      {"__inkstand_trace", kvl_Script___inkstand_trace, false},
      {"__inkstand_error", kvl_Script___inkstand_error, false},
      {"__inkstand_random", kvl_Script___inkstand_random, false},
      {"__inkstand_array_find_index", kvl_Script___inkstand_array_find_index, false},
      {"__inkstand_get_font_data", kvl_Script___inkstand_get_font_data, false},
      {"__inkstand_process_colour", kvl_Script___inkstand_process_colour, false},
      {"inkstand_rgb_to_bgr", kvl_Script_inkstand_rgb_to_bgr, false},
      {"inkstand_font_has_character", kvl_Script_inkstand_font_has_character, false},
      {"__inkstand_class_font", kvl_Script___inkstand_class_font, true},
  };
  for (const auto& b : bindings) {
    SCOPED_TRACE(b.global);
    RValue value = game.GetGlobal(b.global);
    ASSERT_EQ(value.Kind(), KIND_OBJECT);
    // Checked with ASSERT because the cast below is valid only for a method object.
    ASSERT_EQ(value.obj->objectKind, OBJECT_KIND_METHOD);
    auto* method = static_cast<CScriptRef*>(value.obj);
    EXPECT_EQ(method->compiledFunction, b.function);
    EXPECT_EQ((method->flags & OBJECT_FLAG_CONSTRUCTOR) != 0, b.constructor);
    // A constructor has no bound self, while the other functions are bound to the global object.
    if (b.constructor) {
      EXPECT_NE(method->boundSelf.Kind(), KIND_OBJECT);
    } else {
      ASSERT_EQ(method->boundSelf.Kind(), KIND_OBJECT);
      EXPECT_EQ(method->boundSelf.obj, GlobalObject);
    }
  }
  // A call through the global runs the compiled function with the bound self, whatever
  // self the caller has.
  RValue other = kvc::NewStruct();
  RValue method = game.GetGlobal("inkstand_rgb_to_bgr");
  EXPECT_EQ(kvc::Invoke(AsInstance(other.obj), AsInstance(other.obj), method, 255).val, 16711680);
  // The configuration file leaves nothing behind.
  EXPECT_EQ(Builtin("variable_global_exists", {"__inkstand_config_macros"}).val, 0);
}

}  // namespace
