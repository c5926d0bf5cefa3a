// The miscellaneous built-ins: events, alarms, external libraries, debug output and
// switches, resource counts, game speed, extension options and the neutral answers of
// the subsystems that are not there.
#include "run/misc_builtins.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "assets/game_header.h"
#include "core/console.h"
#include "core/runtime_flags.h"
#include "data/ds_tables.h"
#include "data/save_area.h"
#include "instance_fixture.h"
#include "misc_call.h"
#include "run/command_line.h"
#include "run/event_numbers.h"
#include "run/game_clock.h"
#include "support/test_support.h"
#include "vm/gc.h"
#include "vm/gc_internal.h"
#include "vm/interp.h"
#include "vm/object_base.h"

namespace {

using kvtest::CallMisc;
using kvtest::CallMiscN;
using kvtest::ErrorOf;
using kvtest::EventTest;
using kvtest::Logged;
using kvtest::Num;
using kvtest::Str;

// Keeps every Output call as its own line of text.
struct RecordingConsole : tagIConsole {
  std::vector<std::string> calls;
  // Each call is formatted on its own, so a test can see how a message was split. The buffer holds
  // 8191 characters and the terminator, well above the 2047 letters and newline of the longest
  // message built here.
  void Output(const char* format, ...) override {
    va_list args;
    va_start(args, format);
    char buffer[8192];
    vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    calls.push_back(buffer);
  }
  // Joined without separators, so comparing this checks the text alone, while calls shows where it
  // was cut.
  std::string All() const {
    std::string text;
    for (const std::string& c : calls) text += c;
    return text;
  }
};

// Swaps a console for a recording one for the life of the object.
class ConsoleCapture {
 public:
  // The slot is saved in the initialiser list, before the body redirects it. By then console is
  // fully built, so the global never points at an unfinished object.
  explicit ConsoleCapture(tagIConsole*& slot) : slot_(slot), saved_(slot) { slot = &console; }
  // Restoring here also covers a test that leaves early through a failed ASSERT. Two captures of
  // the same slot must end in reverse order, or the slot is left pointing at a dead console.
  ~ConsoleCapture() { slot_ = saved_; }
  RecordingConsole console;

 private:
  tagIConsole*& slot_;
  tagIConsole* saved_;
};

class MiscEventTest : public EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    kvtest::EnsureMiscFunctions();
  }
};

TEST_F(MiscEventTest, EventCallsReachTheirHandlers) {
  // An object's index is its place in this list and the second value is its parent's index, -1 for
  // none. The child (1) has no alarm handler of its own, so alarm 4 has to be found in the parent
  // (0).
  MakeObjects({{"parent", -1, {{kEvStep, 0}, {kEvAlarm, 4}}},
               {"child", 0, {{kEvStep, 0}, {kEvOther, 13}}},
               {"lone", -1, {{kEvStep, 0}}}});
  CInstance* child = Make(1);
  CInstance* other = Make(2);
  struct Case {
    const char* name;
    std::vector<RValue> args;
    Logged expected;
  };
  // In Logged the first number is the object of the instance and the last is the object whose
  // handler ran. User event 3 is number 13 of kEvOther, since user events start at 10. With
  // event_perform_object the child stays self while the handler of object 2 runs.
  const Case cases[] = {
      {"event_user", {3}, {1, kEvOther, 13, child->id, other->id, 1}},
      {"event_perform", {kEvAlarm, 4}, {1, kEvAlarm, 4, child->id, other->id, 0}},
      {"event_perform", {kEvStep, 0}, {1, kEvStep, 0, child->id, other->id, 1}},
      {"event_perform_object", {2, kEvStep, 0}, {1, kEvStep, 0, child->id, other->id, 2}},
  };
  for (const Case& c : cases) {
    log.clear();
    CallMiscN(c.name, c.args, child, other);
    // This must be an ASSERT, because log[0] is read next and an empty log has no such element.
    ASSERT_EQ(log.size(), 1u) << c.name;
    EXPECT_EQ(log[0], c.expected) << c.name;
  }
  // A struct running a method has no object: nothing is performed.
  log.clear();
  // The cast below changes only the pointer type. What is behind it is still a struct, so no
  // CInstance member may be read through it here.
  VXObjectBase* s = VXObject_Allocate(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
  CallMisc("event_user", {RValue(3)}, reinterpret_cast<CInstance*>(s), other);
  CallMisc("event_perform", {RValue(kEvStep), RValue(0)}, reinterpret_cast<CInstance*>(s), other);
  EXPECT_TRUE(log.empty());
  // A user event past the last number names none.
  CallMisc("event_user", {RValue(2147483647.0)}, child, other);
  // 2147483647 is the largest 32-bit integer, so adding the offset of 10 in 32 bits would overflow
  // instead of giving a number that is plainly too high.
  EXPECT_TRUE(log.empty());
}

TEST_F(MiscEventTest, EventInheritedRunsTheParentsHandlerOfTheCurrentEvent) {
  MakeObjects(
      {{"parent", -1, {{kEvStep, 0}}}, {"child", 0, {{kEvStep, 0}}}, {"lone", -1, {{kEvStep, 0}}}});
  CInstance* child = Make(1);
  CInstance* lone = Make(2);
  // The built-in gets no event numbers and takes them from the event being performed, so it has to
  // be called from inside a running handler. The child's handler logs first and the parent's
  // second, which is why log[1] is checked.
  actions[{1, kEvStep, 0}] = [](CInstance* self, CInstance* other) {
    CallMisc("event_inherited", {}, self, other);
  };
  // This handler uses the C++ entry point and the child's uses the built-in, so both ways in are
  // covered.
  actions[{2, kEvStep, 0}] = [](CInstance* self, CInstance* other) {
    Event_PerformInherited(self, other);
  };
  Event_Perform(child, lone, kEvStep, 0);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1], (Logged{1, kEvStep, 0, child->id, lone->id, 0}));
  log.clear();
  Event_Perform(lone, lone, kEvStep, 0);  // no parent: only its own handler
  EXPECT_EQ(log.size(), 1u);
  log.clear();
  Event_PerformUser(child, lone, 0);  // no user-0 handler anywhere
  EXPECT_TRUE(log.empty());
}

TEST_F(MiscEventTest, Alarms) {
  MakeObjects({{"a"}});
  CInstance* x = Make(0);
  // The fraction is dropped: 10.7 is stored as 10 and not rounded to 11.
  CallMisc("alarm_set", {RValue(3), RValue(10.7)}, x);
  CallMisc("alarm_set", {RValue(12), RValue(5)}, x);
  CallMisc("alarm_set", {RValue(-1), RValue(5)}, x);
  // An alarm that was not set and an index out of range both read as -1. The reads of 12 and -1
  // would give 5 if the two writes above had been kept.
  const std::pair<int, double> reads[] = {{3, 10}, {0, -1}, {11, -1}, {12, -1}, {-1, -1}};
  for (auto [n, expected] : reads)
    EXPECT_EQ(Num(CallMisc("alarm_get", {RValue(n)}, x)), expected) << n;
  EXPECT_EQ(Num(CallMisc("alarm_get", {RValue(3)})), -1);  // no self
}

class MiscTest : public ::testing::Test {
 protected:
  void SetUp() override { kvtest::EnsureMiscFunctions(); }
  // The hooks are global. Tests that expect the answers given without extensions depend on no hook
  // being left over from an earlier test.
  void TearDown() override { g_MiscHooks = MiscHooks{}; }
};

// The members are static because the lambdas installed as hooks capture nothing and can only write
// to storage that needs no object.
struct DefineLog {
  static inline std::string dll, name;
  static inline std::vector<bool> strings;
  static inline int callType = 0;
  static inline bool resultString = false;
  static inline int calledWith = -1;
  static inline std::string freed;
};

TEST_F(MiscTest, ExternalDefineChecksItsArguments) {
  const std::string wrong = "Wrong number of arguments to external_define()";
  struct Case {
    std::vector<RValue> args;
    std::string error;
  };
  // The declared count and the list of types are passed separately so that they can disagree.
  // define(1, {}) promises a type and gives none, and define(0, {0}) does the reverse.
  auto define = [](int count, std::vector<RValue> types) {
    std::vector<RValue> args = {"lib.so", "fn", 0, 0, count};
    args.insert(args.end(), types.begin(), types.end());
    return args;
  };
  // A type of 1 means a string and 0 a number. The case of 17 has a matching count, so it gets
  // past the count check and meets the limit. The last case passes every argument check and fails
  // only because no dllDefine hook is installed.
  const Case cases[] = {
      {{"lib.so", "fn", 0, 0}, wrong},
      {define(1, {}), wrong},
      {define(0, {0}), wrong},
      {define(17, std::vector<RValue>(17, RValue(0))),
       "DLL functions can have at most 16 arguments"},
      {define(5, {0, 0, 1, 0, 0}),
       "DLL functions with more than 4 arguments cannot have string "
       "arguments"},
      {define(2, {1, 0}), "Error defining an external function."},  // no extensions
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorOf([&] { CallMiscN("external_define", c.args); }), c.error)
        << c.args.size() << " arguments";
  }
}

TEST_F(MiscTest, ExternalCallsGoThroughTheLibraryHooks) {
  EXPECT_EQ(Num(CallMisc("external_call", {RValue(0)})), -1);  // no extensions
  // The flags hold one entry for each declared argument, so the types 1, 0, 1 arrive as true,
  // false, true. The number returned becomes the id that the script gets and later passes to
  // external_call.
  g_MiscHooks.dllDefine = [](const char* dll, const char* name, int32_t callType, int32_t count,
                             const bool* isString, bool resultString) {
    DefineLog::dll = dll;
    DefineLog::name = name;
    DefineLog::callType = callType;
    DefineLog::strings.assign(isString, isString + count);
    DefineLog::resultString = resultString;
    return 3;
  };
  g_MiscHooks.dllCall = [](int32_t id, int32_t argc, RValue* args, RValue* result) {
    // Packs both numbers into one: id 3 with two arguments gives 302. The id itself counts as an
    // argument and sits in args[0], so the first value meant for the library is args[1].
    DefineLog::calledWith = id * 100 + argc;
    RValue_CreateString(result, RValue_GetStringOrEmpty(&args[1]));
  };
  g_MiscHooks.dllFree = [](const char* dll) { DefineLog::freed = dll; };
  RValue id =
      CallMisc("external_define", {"lib.so", "fn", RValue(1), RValue(1), RValue(3), 1, 0, 1});
  EXPECT_EQ(Num(id), 3);
  EXPECT_EQ(DefineLog::dll, "lib.so");
  EXPECT_EQ(DefineLog::name, "fn");
  EXPECT_EQ(DefineLog::callType, 1);
  EXPECT_EQ(DefineLog::strings, (std::vector<bool>{true, false, true}));
  EXPECT_TRUE(DefineLog::resultString);
  EXPECT_EQ(Str(CallMisc("external_call", {RValue(3), RValue(7), "text"})), "text");
  EXPECT_EQ(DefineLog::calledWith, 302);
  // Reset to a value no call could leave, so the check after the negative id proves that the hook
  // was not reached.
  DefineLog::calledWith = -1;
  EXPECT_EQ(Num(CallMisc("external_call", {RValue(-2), RValue(7)})), -1);
  EXPECT_EQ(DefineLog::calledWith, -1);
  CallMisc("external_free", {RValue(4)});
  EXPECT_EQ(DefineLog::freed, "");
  CallMisc("external_free", {"lib.so"});
  EXPECT_EQ(DefineLog::freed, "lib.so");
}

TEST_F(MiscTest, DebugMessagesLongerThan1024GoOutInChunks) {
  // Up to 1024 characters go out in one piece. Longer text is cut into pieces of 1023, so 1025
  // gives 1023 and 2, not 1024 and 1.
  const std::pair<size_t, std::vector<size_t>> cases[] = {
      {1, {1}}, {1024, {1024}}, {1025, {1023, 2}}, {2046, {1023, 1023}}, {2047, {1023, 1023, 1}},
  };
  for (const auto& [length, parts] : cases) {
    ConsoleCapture out(OutputConsole);
    std::string text;
    // The alphabet repeats every 26 letters, which does not divide 1023, so a piece sent twice or
    // out of place would change the joined text.
    for (size_t i = 0; i < length; ++i) text += char('a' + i % 26);
    CallMisc("show_debug_message", {RValue(text.c_str())});
    ASSERT_EQ(out.console.calls.size(), parts.size()) << length;
    for (size_t i = 0; i < parts.size(); ++i) {
      const bool last = i + 1 == parts.size();
      // Only the last piece carries the newline, which adds one to its size: for 1025 letters the
      // calls are 1023 and 3 characters long.
      EXPECT_EQ(out.console.calls[i].size(), parts[i] + (last ? 1 : 0)) << length;
      EXPECT_EQ(out.console.calls[i].back() == '\n', last) << length;
    }
    EXPECT_EQ(out.console.All(), text + "\n");
  }
  ConsoleCapture out(OutputConsole);
  // A number with a fraction is printed with two decimals, a whole one with none.
  Misc_ShowDebugMessage(RValue(2.5));
  CallMisc("show_debug_message", {RValue(7)});
  EXPECT_EQ(out.console.All(), "2.50\n7\n");
}

TEST_F(MiscTest, DebugBuildsEchoMessagesAndEventsToTheDebugger) {
  static std::vector<std::string> lines;
  lines.clear();
  g_MiscHooks.debuggerText = [](const char* text) { lines.push_back(text); };
  ConsoleCapture out(OutputConsole);
  const uint8_t savedByte = g_GameHeader.debugByte;
  struct Case {
    bool newer;
    uint8_t debugByte;
    bool echoed;
  };
  // The echo needs both the newer runtime and a debug byte of 0; the second and third cases each
  // break one of these conditions.
  for (Case c : {Case{true, 0, true}, Case{true, 1, false}, Case{false, 0, false}}) {
    lines.clear();
    g_NewerRuntime = c.newer;
    g_GameHeader.debugByte = c.debugByte;
    CallMisc("show_debug_message", {"hello"});
    // A name that matches no switch is echoed too, so the echo does not depend on the event being
    // known.
    CallMisc("debug_event", {"SomethingElse"});
    EXPECT_EQ(lines, c.echoed ? (std::vector<std::string>{"hello", "SomethingElse"})
                              : std::vector<std::string>{});
  }
  g_NewerRuntime = false;
  g_GameHeader.debugByte = savedByte;
}

TEST_F(MiscTest, DebugEventSwitches) {
  // These switches are global to the process, so their values are kept here and put back at the
  // end.
  const bool trace = g_VMTrace, badRefs = g_VMBadRefsIgnore, debugString = g_OutputDebugString;
  const bool threaded = GC_State().threadedWanted;
  struct Case {
    const char* name;
    bool* flag;
    bool expected;
  };
  const Case cases[] = {
      {"VMTraceOn", &g_VMTrace, true},
      {"VMTraceOff", &g_VMTrace, false},
      {"VMTraceOnAndMore", &g_VMTrace, true},
      {"VMBadRefsIgnore", &g_VMBadRefsIgnore, true},
      {"VMBadRefsCrash", &g_VMBadRefsIgnore, false},
      {"MultithreadGCOff", &GC_State().threadedWanted, false},
      {"MultithreadGCOn", &GC_State().threadedWanted, true},
      {"OutputDebugOn", &g_OutputDebugString, true},
      {"OutputDebugOff", &g_OutputDebugString, false},
      {"BreakOnError", &g_BreakOnError, true},
  };
  for (const Case& c : cases) {
    *c.flag = !c.expected;
    // The flag was just set to the opposite of the expected value, so a call that does nothing
    // fails the check.
    CallMisc("debug_event", {RValue(c.name)});
    EXPECT_EQ(*c.flag, c.expected) << c.name;
  }
  // Only a name the argument begins with applies; case matters.
  g_VMTrace = false;
  CallMisc("debug_event", {"vmtraceon"});
  // The match runs one way: "VMTraceOnAndMore" begins with a known name and applies, but "VMTrace"
  // is only the start of one and does not.
  CallMisc("debug_event", {"VMTrace"});
  EXPECT_FALSE(g_VMTrace);
  {
    ConsoleCapture out(OutputConsole);
    CallMisc("debug_event", {"DumpMemory"});
    ASSERT_EQ(out.console.calls.size(), 1u);
    // rfind with position 0 can match only at the start, which makes this a prefix test; the
    // amount that follows varies from run to run.
    EXPECT_EQ(out.console.calls[0].rfind("Total memory used = ", 0), 0u);
  }
  g_VMTrace = trace;
  g_VMBadRefsIgnore = badRefs;
  g_OutputDebugString = debugString;
  g_BreakOnError = false;
  GC_State().threadedWanted = threaded;
}

// A negative count leaves out the Instances line altogether, which differs from a count of 0. The
// other figures mirror what the test below creates and hooks in, so change both together.
std::string CountsText(int instances) {
  std::string text =
      "Resource Counts\nDS Lists: 2\nDS Maps: 1\nDS Queues: 0\nDS Grids: 0\nDS Priority: 0\n"
      "DS Stacks: 1\nMP Grids: 4\n";
  if (instances >= 0) text += "Instances: " + std::to_string(instances) + "\n";
  return text +
         "Sprites: 0\nSurfaces: 0\nPaths: 0\nBuffers: 0\nFonts: 7\nRooms: 0\nTimelines: 0\n"
         "Audio Emitters: 0\nParticle Systems: 0\nParticle Types: 0\nParticle Emitters: 0\n";
}

TEST_F(MiscEventTest, ResourceCountsWithAndWithoutARoom) {
  // The tables are global, and structures left by an earlier test would be added to the counts.
  Ds_FreeAll();
  DsList_Create();
  DsList_Create();
  DsMap_Create();
  DsStack_Create();
  // Only these two hooks are set; the counters without one are expected to report 0.
  g_ResourceCountHooks.mpGrids = [] { return 4; };
  g_ResourceCountHooks.fonts = [] { return 7; };
  {
    ConsoleCapture debug(DebugConsole);
    // Without a room the dump has no Instances line. Nothing here puts the pointer back by hand:
    // the line returns in the second dump after MakeObjects and Make have run.
    g_RunRoom = nullptr;
    CallMisc("debug_event", {"ResourceCounts"});
    EXPECT_EQ(debug.console.All(), CountsText(-1));
  }
  MakeObjects({{"a"}});
  Make(0);
  Make(0);
  Make(0);
  {
    ConsoleCapture debug(DebugConsole);
    CallMisc("debug_event", {"ResourceCounts"});
    EXPECT_EQ(debug.console.All(), CountsText(3));
  }
  // The base fixture is not MiscTest, whose TearDown resets only g_MiscHooks anyway, so these
  // hooks are cleared by hand.
  g_ResourceCountHooks = ResourceCountHooks{};
  Ds_FreeAll();
}

TEST_F(MiscTest, GameSpeed) {
  const double saved = g_GameClock.Fps();
  struct Case {
    double value;
    int type;
    double fps, microseconds;
  };
  // Type 0 is frames per second and type 1 microseconds per frame: 40000 gives 1000000 / 40000 =
  // 25. The order matters, because the case of type 2 expects the speed left by the one before it.
  const Case cases[] = {
      {60, 0, 60, 1000000.0 / 60},
      {40000, 1, 25, 40000},
      {50, 2, 25, 40000},  // other types change nothing
      {0, 1, 0, 0},        // speed 0, no division by zero
      {30, 0, 30, 1000000.0 / 30},
      {0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    CallMisc("game_set_speed", {RValue(c.value), RValue(c.type)});
    EXPECT_DOUBLE_EQ(Num(CallMisc("game_get_speed", {RValue(0)})), c.fps) << c.value;
    EXPECT_DOUBLE_EQ(Num(CallMisc("game_get_speed", {RValue(1)})), c.microseconds) << c.value;
  }
  EXPECT_EQ(ErrorOf([] {
              CallMisc("game_set_speed", {RValue(-1), RValue(0)});
            }),
            "game_set_speed() - game time can't run backwards");
  g_GameClock.SetFps(saved);
}

TEST_F(MiscTest, ExtensionOptionsComeFromTheOptionsFileBesideTheGame) {
  kvtest::TempDir dir;
  kvtest::WriteFile(dir.File("options.ini"),
                    "[Windows]\nSleepMargin=10\n[MyExtension]\nApiKey=abc 123\nEmpty=\n");
  // The global path is about to be replaced, so its text is copied first; null is kept as null for
  // a run that has no game path.
  char* savedPath = g_GameFilePath ? VXStrDup(g_GameFilePath) : nullptr;
  CmdLine_SetString(&g_GameFilePath, dir.File("data.win").c_str());
  // The game's directory is the bundle, as the start-up makes it.
  const SaveAreaRootHooks savedRoots = SaveArea_RootHooks;
  SaveArea_RootHooks = SaveAreaRootHooks{};
  SaveArea_SetBundleDirectory(dir.path().c_str());
  EXPECT_EQ(Str(CallMisc("extension_get_string", {"MyExtension", "ApiKey"})), "abc 123");
  EXPECT_EQ(Str(CallMisc("extension_get_string", {"MyExtension", "Missing"})), "<none>");
  EXPECT_EQ(ErrorOf([] {
              CallMisc("extension_get_string", {"Other", "ApiKey"});
            }),
            "extension_get_string() - Extension not found, extension name not listed with "
            "options");
  EXPECT_EQ(ErrorOf([] { CallMisc("extension_get_string", {"MyExtension"}); }),
            "extension_get_string() - should be passed two parameters");
  // The bundle directory still points at the folder with the options file, yet the lookup now
  // fails. The file is therefore sought beside the game file's path, and a missing file gives the
  // same error as an unknown extension.
  CmdLine_SetString(&g_GameFilePath, dir.File("none/data.win").c_str());
  EXPECT_EQ(ErrorOf([] {
              CallMisc("extension_get_string", {"MyExtension", "ApiKey"});
            }),
            "extension_get_string() - Extension not found, extension name not listed with "
            "options");
  CmdLine_SetString(&g_GameFilePath, savedPath);
  VXFree(savedPath);
  SaveArea_Reset();
  SaveArea_RootHooks = savedRoots;
}

TEST_F(MiscTest, LaterSubsystemsAnswerNeutrallyUntilTheyHookIn) {
  RValue handle = CallMisc("window_handle");
  // The kind matters as much as the value: a script gets a null pointer here, not the number 0.
  EXPECT_EQ(handle.Kind(), KIND_PTR);
  EXPECT_EQ(handle.ptr, nullptr);
  EXPECT_EQ(CallMisc("window_device").Kind(), KIND_PTR);
  for (const char* gif : {"gif_open", "gif_add_surface", "gif_save", "gif_save_buffer"})
    EXPECT_EQ(Num(CallMisc(gif, {RValue(1), RValue(2), RValue(3)})), -1) << gif;
  // Once installed, the hook supplies the whole result. Two arguments give 100 + 2 = 102, which
  // shows that the argument count is passed on unchanged.
  g_MiscHooks.gifOpen = [](RValue& result, CInstance*, CInstance*, int argc, RValue*) {
    result = RValue(100 + argc);
  };
  EXPECT_EQ(Num(CallMisc("gif_open", {RValue(64), RValue(48)})), 102);
}

TEST_F(MiscTest, DebugOverlaySwitch) {
  // Bit 0 starts out set to show that the switch touches only bit 1: 1 becomes 3 when turned on
  // and 1 again when turned off.
  g_DebugOverlayFlags = 0x1;
  CallMisc("show_debug_overlay", {RValue(1)});
  EXPECT_EQ(g_DebugOverlayFlags, 0x3u);
  CallMisc("show_debug_overlay", {RValue(0)});
  EXPECT_EQ(g_DebugOverlayFlags, 0x1u);
  g_DebugOverlayFlags = 0;
}

TEST_F(MiscTest, CollectorTargetFrameTimeIsNeverNegative) {
  const int64_t saved = GC_GetStepBudget();
  CallMisc("gc_target_frame_time", {RValue(-5)});
  RValue budget = CallMisc("gc_get_target_frame_time", {RValue(0)});
  // The kind is checked first because v64 is meaningful only for a 64-bit integer; a plain number
  // would keep its value in another form.
  EXPECT_EQ(budget.Kind(), KIND_INT64);
  EXPECT_EQ(budget.v64, 0);
  CallMisc("gc_target_frame_time", {RValue(250)});
  EXPECT_EQ(CallMisc("gc_get_target_frame_time", {RValue(0)}).v64, 250);
  GC_SetStepBudget(saved);
}

}  // namespace
