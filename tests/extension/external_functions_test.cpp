// External library functions: every call family against the test library, shared modules
// and freeing, redefinition, the refused definitions, the decorated name, the open
// attempts, "-ext", wrong argument counts, where libraries may come from, and the
// callbacks a library receives.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/rvalue.h"
#include "core/value_convert.h"
#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "data/save_area.h"
#include "extension/external_functions.h"
#include "platform/dynlib/dynlib.h"
#include "run/async_events.h"
#include "run/command_line.h"
#include "run/event_numbers.h"
#include "run/instance_fixture.h"
#include "run/main_loop.h"
#include "support/test_support.h"

namespace {

// Drives DLL_Define, DLL_Call and DLL_Free against a real shared library whose path the build
// supplies. A definition gives an index, calls go through that index, and freeing by library name
// unbinds the records while their indices stay. Records and the library's own counters outlive a
// single test, so tests compare counts before and after, and free the library where they need an
// unbound record. The last fixture follows an event posted by the library through the asynchronous
// queue to a listening instance.
const char* const kExtLib = KV_TEST_EXTLIB;

// Keeps what the debug and output consoles print while it stands in their place.
struct ExtFnConsoles : tagIConsole {
  // The initialisers read both globals before the body replaces them, so the destructor can put
  // the earlier consoles back.
  ExtFnConsoles() : debug(DebugConsole), output(OutputConsole) {
    DebugConsole = this;
    OutputConsole = this;
  }
  ~ExtFnConsoles() override {
    DebugConsole = debug;
    OutputConsole = output;
  }
  // A copy's destructor would restore the consoles a second time, perhaps while the original still
  // stands in for them.
  ExtFnConsoles(const ExtFnConsoles&) = delete;
  ExtFnConsoles& operator=(const ExtFnConsoles&) = delete;
  void Output(const char* format, ...) override {
    // vsnprintf cuts output that does not fit. The message for the 5000-letter library name used
    // below loses its end, but keeps the beginning that the test searches for.
    char buffer[4096];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    text += buffer;
  }
  tagIConsole* debug;
  tagIConsole* output;
  std::string text;
};

// In both the argument list and the result, kind 0 is a number and kind 1 a text. The argument
// count comes from the list, so an empty list defines a function without arguments.
int32_t ExtFnDefine(const char* library, const char* name, std::vector<int32_t> kinds,
                    int32_t resultKind) {
  return DLL_Define(library, name, 0, int32_t(kinds.size()), kinds.data(), resultKind);
}

RValue ExtFnCall(int32_t index, std::vector<RValue> args) {
  RValue result;
  // Starts as a text, so a call that never writes its result fails the kind check in ExtFnNumber
  // instead of passing as 0.
  result = "untouched";
  DLL_Call(index, int32_t(args.size()), args.data(), &result);
  return result;
}

double ExtFnNumber(const RValue& v) {
  EXPECT_EQ(v.Kind(), KIND_NUMBER);
  // The check above does not stop the test, so a wrong kind yields a number no test expects, and
  // val is not read from a value of another kind.
  return v.Kind() == KIND_NUMBER ? v.val : -12345;
}

std::string ExtFnText(const RValue& v) {
  EXPECT_EQ(v.Kind(), KIND_STRING);
  const char* s = RValue_GetString(&v);
  return s ? s : "<no text>";
}

// Reads the library's own call counter. Reading does not raise it, so two equal readings prove
// that no counted call reached the library in between.
double ExtFnCalls() {
  const int32_t index = ExtFnDefine(kExtLib, "kvt_calls", {}, 0);
  return ExtFnNumber(ExtFnCall(index, {}));
}

RValue ExtFnInt32(int32_t v) {
  RValue r;
  // Kind and field are set by hand so that the argument is certain to be a 32-bit integer and has
  // to be converted to a double by the call.
  r.kind = KIND_INT32;
  r.v32 = v;
  return r;
}
RValue ExtFnInt64(int64_t v) {
  RValue r;
  r.kind = KIND_INT64;
  r.v64 = v;
  return r;
}
RValue ExtFnBool(bool v) {
  RValue r;
  // A boolean keeps 1 or 0 in val, the field numbers use; only the kind tells them apart.
  r.kind = KIND_BOOL;
  r.val = v ? 1 : 0;
  return r;
}

class ExternalFunctionsTest : public ::testing::Test {
 protected:
  // The loader, the flag and the root hooks are global to the process, so each test starts from
  // known values and TearDown puts them back even after a failed ASSERT.
  void SetUp() override {
    g_DllLoader = kDllSystemLoader;
    g_ExtensionFlag = false;
    // The roots set here, not those of a game an earlier test started.
    savedRoots_ = SaveArea_RootHooks;
    SaveArea_RootHooks = SaveAreaRootHooks{};
  }
  void TearDown() override {
    g_DllLoader = kDllSystemLoader;
    g_ExtensionFlag = false;
    SaveArea_Reset();
    SaveArea_RootHooks = savedRoots_;
  }
  SaveAreaRootHooks savedRoots_{};
};

// Each family of call shapes: mixed numbers and texts up to four arguments, and five to
// sixteen numbers, with number and text results.
TEST_F(ExternalFunctionsTest, EveryShapeFamilyPassesItsArgumentsAndResult) {
  std::vector<RValue> sixteen;
  // The result expected below, 1496, equals 1*1 + 2*2 + ... + 16*16, and 54321 for five numbers
  // equals 1 + 20 + 300 + 4000 + 50000. Arguments passed in the wrong order would show in such
  // sums.
  for (int i = 1; i <= 16; ++i) sixteen.push_back(RValue(double(i)));
  // A non-null text selects the text comparison, and number is then ignored.
  struct Case {
    const char* name;
    std::vector<int32_t> kinds;
    int32_t resultKind;
    std::vector<RValue> args;
    double number;
    const char* text;
  } cases[] = {
      {"kvt_answer", {}, 0, {}, 42, nullptr},
      {"kvt_add", {0, 0}, 0, {RValue(2.5), RValue(4)}, 6.5, nullptr},
      // Whole numbers and booleans convert; anything else is passed as 0.
      {"kvt_add", {0, 0}, 0, {ExtFnInt32(7), ExtFnInt64(1000000000000)}, 1000000000007.0, nullptr},
      {"kvt_add", {0, 0}, 0, {ExtFnBool(true), RValue("9")}, 1, nullptr},
      {"kvt_join", {1, 1}, 1, {RValue("left"), RValue("right")}, 0, "left+right"},
      // A text argument given a number is passed as a null pointer.
      {"kvt_join", {1, 1}, 1, {RValue(3), RValue("b")}, 0, "<null>+b"},
      {"kvt_repeat", {1, 0}, 1, {RValue("ab"), RValue(3)}, 0, "ababab"},
      {"kvt_weigh",
       {0, 1, 0, 1},
       0,
       {RValue(1), RValue("abc"), RValue(2), RValue("de")},
       15,
       nullptr},
      {"kvt_sum5",
       {0, 0, 0, 0, 0},
       0,
       {RValue(1), RValue(2), RValue(3), RValue(4), RValue(5)},
       54321,
       nullptr},
      {"kvt_list5",
       {0, 0, 0, 0, 0},
       1,
       {RValue(1), RValue(2.5), RValue(-3), RValue(4), RValue(5)},
       0,
       "1,2.5,-3,4,5"},
      {"kvt_sum16", std::vector<int32_t>(16, 0), 0, sixteen, 1496, nullptr},
  };
  for (Case& c : cases) {
    const int32_t index = ExtFnDefine(kExtLib, c.name, c.kinds, c.resultKind);
    // Must stop the test on failure, because the next line dereferences the record at this index.
    ASSERT_GE(index, 0) << c.name;
    EXPECT_EQ(DLL_Function(index)->standardCall, 0) << c.name;
    const RValue r = ExtFnCall(index, c.args);
    if (c.text)
      EXPECT_EQ(ExtFnText(r), c.text) << c.name;
    else
      EXPECT_EQ(ExtFnNumber(r), c.number) << c.name;
  }
  // A null text result is the empty text.
  const RValue none = ExtFnCall(ExtFnDefine(kExtLib, "kvt_null_text", {}, 1), {});
  // A value of string kind can still hold a null pointer, so kind, pointer and content are checked
  // separately.
  EXPECT_EQ(none.Kind(), KIND_STRING);
  ASSERT_NE(RValue_GetString(&none), nullptr);
  EXPECT_STREQ(RValue_GetString(&none), "");
}

TEST_F(ExternalFunctionsTest, TwoFunctionsShareOneModuleAndFreeingDisablesBoth) {
  const int32_t add = ExtFnDefine(kExtLib, "kvt_add", {0, 0}, 0);
  const int32_t join = ExtFnDefine(kExtLib, "kvt_join", {1, 1}, 1);
  ASSERT_GE(add, 0);
  ASSERT_GE(join, 0);
  EXPECT_EQ(DLL_Function(add)->module, DLL_Function(join)->module);
  DLL_Free(kExtLib);
  // Freeing clears the module in every record of the library but removes no record, so both
  // indices can still be looked up.
  EXPECT_EQ(DLL_Function(add)->module, nullptr);
  EXPECT_EQ(DLL_Function(join)->module, nullptr);
  EXPECT_EQ(ExtFnNumber(ExtFnCall(add, {RValue(1), RValue(2)})), 0);
  // An unbound function gives the number 0 even when it was defined with a text result.
  EXPECT_EQ(ExtFnNumber(ExtFnCall(join, {RValue("a"), RValue("b")})), 0);
  // Defined again, the record comes back to life under its old index.
  EXPECT_EQ(ExtFnDefine(kExtLib, "kvt_add", {0, 0}, 0), add);
  EXPECT_EQ(ExtFnNumber(ExtFnCall(add, {RValue(1), RValue(2)})), 3);
  // Loading the library again for kvt_add does not rebind kvt_join; each function needs its own
  // new definition.
  EXPECT_EQ(ExtFnNumber(ExtFnCall(join, {RValue("a"), RValue("b")})), 0);
  EXPECT_EQ(ExtFnDefine(kExtLib, "kvt_join", {1, 1}, 1), join);
  EXPECT_EQ(ExtFnText(ExtFnCall(join, {RValue("a"), RValue("b")})), "a+b");
}

TEST_F(ExternalFunctionsTest, DefiningTwiceKeepsTheIndexAndTakesTheNewKinds) {
  const int32_t first = ExtFnDefine(kExtLib, "kvt_add", {0, 0}, 0);
  ASSERT_GE(first, 0);
  const int32_t count = DLL_FunctionCount();
  // These kinds do not match the real function, so the record is only inspected, not called, until
  // the true kinds are back.
  const int32_t again = ExtFnDefine(kExtLib, "kvt_add", {0, 1}, 1);
  EXPECT_EQ(again, first);
  EXPECT_EQ(DLL_FunctionCount(), count);
  EXPECT_EQ(DLL_Function(first)->argumentKinds[1], 1);
  EXPECT_EQ(DLL_Function(first)->resultKind, 1);
  EXPECT_EQ(ExtFnDefine(kExtLib, "kvt_add", {0, 0}, 0), first);
  EXPECT_EQ(ExtFnNumber(ExtFnCall(first, {RValue(1), RValue(2)})), 3);
}

TEST_F(ExternalFunctionsTest, TooManyArgumentsAndTextsPastFourAreRefused) {
  ExtFnConsoles consoles;
  // Above four arguments every kind must be a number, so one text in third place is enough for
  // refusal. Above sixteen even numbers alone are refused.
  EXPECT_EQ(ExtFnDefine(kExtLib, "kvt_sum5", {0, 0, 1, 0, 0}, 0), -1);
  EXPECT_NE(consoles.text.find("ERROR :: DLL_Define :: function kvt_sum5 has more than 4 "
                               "parameters and they are not all numbers\n"),
            std::string::npos)
      << consoles.text;
  EXPECT_EQ(ExtFnDefine(kExtLib, "kvt_sum16", std::vector<int32_t>(17, 0), 0), -1);
  EXPECT_NE(consoles.text.find("ERROR :: DLL_Define :: function kvt_sum16 has too many "
                               "parameters (limit 16) - has 17\n"),
            std::string::npos)
      << consoles.text;
  // Four texts and five numbers are fine.
  EXPECT_GE(ExtFnDefine(kExtLib, "kvt_weigh", {1, 1, 1, 1}, 0), 0);
  EXPECT_GE(ExtFnDefine(kExtLib, "kvt_sum5", {0, 0, 0, 0, 0}, 0), 0);
}

// The library exports the function only under its decorated name (a fake of the lookup).
TEST_F(ExternalFunctionsTest, AFunctionFoundOnlyUnderItsDecoratedNameIsAStandardCall) {
  // Static because a lambda without captures, which is what converts to the loader's function
  // pointer, can reach only static storage. It keeps its content if the test repeats, hence the
  // clear.
  static std::vector<std::string> asked;
  asked.clear();
  // A record still bound to a loaded library is not looked up again: start unbound.
  DLL_Free(kExtLib);
  g_DllLoader.symbol = [](void* module, const char* name) -> void* {
    asked.push_back(name);
    // In the 32-bit Windows decoration the number counts argument bytes: 4 for the text pointer
    // and 8 for the double make 12. The real symbol is returned, so the function can still be
    // called.
    return std::strcmp(name, "_kvt_repeat@12") == 0 ? DynLib_Symbol(module, "kvt_repeat") : nullptr;
  };
  const int32_t index = ExtFnDefine(kExtLib, "kvt_repeat", {1, 0}, 1);
  ASSERT_GE(index, 0);
  // The plain name is asked first, and the decorated one only after that fails.
  EXPECT_EQ(asked, (std::vector<std::string>{"kvt_repeat", "_kvt_repeat@12"}));
  EXPECT_EQ(DLL_Function(index)->standardCall, 1);
  EXPECT_EQ(ExtFnText(ExtFnCall(index, {RValue("xy"), RValue(2)})), "xyxy");
  // Freed and defined again, it is found again the same way.
  DLL_Free(kExtLib);
  EXPECT_EQ(ExtFnDefine(kExtLib, "kvt_repeat", {1, 0}, 1), index);
  EXPECT_EQ(DLL_Function(index)->standardCall, 1);
  EXPECT_EQ(ExtFnText(ExtFnCall(index, {RValue("z"), RValue(3)})), "zzz");
  // Neither name: no definition.
  EXPECT_EQ(ExtFnDefine(kExtLib, "kvt_missing", {0}, 0), -1);
  g_DllLoader = kDllSystemLoader;
  EXPECT_EQ(ExtFnDefine(kExtLib, "kvt_not_exported", {0, 1, 0}, 0), -1);
  // Found under its plain name again, it is an ordinary call once more.
  DLL_Free(kExtLib);
  EXPECT_EQ(ExtFnDefine(kExtLib, "kvt_repeat", {1, 0}, 1), index);
  EXPECT_EQ(DLL_Function(index)->standardCall, 0);
}

// The open attempts, seen through a probe of the loader that loads nothing.
TEST_F(ExternalFunctionsTest, OnlyAFileNameWithADotGetsTheFallbackNamesInOrder) {
  static std::vector<std::string> opened;
  // Answering null each time makes one definition walk through its whole list of candidates.
  g_DllLoader.open = [](const char* path) -> void* {
    opened.push_back(path);
    return nullptr;
  };
  // The stem is joined to four endings, each without and with "lib" in front, so plugin.dll gives
  // 1 + 4 * 2 = 9 attempts and net.so one fewer. The dot in the folder v1.2 does not count as an
  // extension.
  struct Case {
    const char* name;
    std::vector<std::string> tries;
  } cases[] = {
      {"/opt/game/plugin", {"/opt/game/plugin"}},
      {"/opt/game/plugin.dll",
       {"/opt/game/plugin.dll", "/opt/game/plugin.so", "/opt/game/libplugin.so",
        "/opt/game/plugin_x64.so", "/opt/game/libplugin_x64.so", "/opt/game/plugin_arm.so",
        "/opt/game/libplugin_arm.so", "/opt/game/plugin_arm64.so", "/opt/game/libplugin_arm64.so"}},
      // The stem with ".so" is the name itself: it is not tried twice.
      {"/opt/game/v1.2/net.so",
       {"/opt/game/v1.2/net.so", "/opt/game/v1.2/libnet.so", "/opt/game/v1.2/net_x64.so",
        "/opt/game/v1.2/libnet_x64.so", "/opt/game/v1.2/net_arm.so", "/opt/game/v1.2/libnet_arm.so",
        "/opt/game/v1.2/net_arm64.so", "/opt/game/v1.2/libnet_arm64.so"}},
  };
  for (const Case& c : cases) {
    opened.clear();
    ExtFnConsoles consoles;
    EXPECT_EQ(ExtFnDefine(c.name, "f", {}, 0), -1);
    EXPECT_EQ(opened, c.tries) << c.name;
    // Position 0 means the message comes first and quotes the name as given, not a fallback. The
    // error code itself is left open.
    EXPECT_EQ(
        consoles.text.find("LoadLibraryW " + std::string(c.name) + " failed with error code "), 0u)
        << consoles.text;
  }
}

TEST_F(ExternalFunctionsTest, TheFallbackNamesFindTheLibraryBesideTheGivenName) {
  // "kv_test_extlib.dll" does not exist; "libkv_test_extlib.so" does.
  const std::filesystem::path lib(kExtLib);
  const std::string stem = lib.stem().string().substr(3);  // without "lib"
  const std::string windowsName = (lib.parent_path() / (stem + ".dll")).string();
  // The .dll and the plain .so are tried first; the "lib" form is the third attempt.
  const int32_t index = ExtFnDefine(windowsName.c_str(), "kvt_add", {0, 0}, 0);
  ASSERT_GE(index, 0);
  EXPECT_EQ(ExtFnNumber(ExtFnCall(index, {RValue(20), RValue(22)})), 42);
}

TEST_F(ExternalFunctionsTest, ExtOnTheCommandLineMakesEveryCallZero) {
  const int32_t add = ExtFnDefine(kExtLib, "kvt_add", {0, 0}, 0);
  const int32_t join = ExtFnDefine(kExtLib, "kvt_join", {1, 1}, 1);
  // Read before the flag goes up, since the counter is itself fetched by a library call and would
  // come back as 0.
  const double before = ExtFnCalls();
  g_ExtensionFlag = true;
  EXPECT_EQ(ExtFnNumber(ExtFnCall(add, {RValue(1), RValue(2)})), 0);
  EXPECT_EQ(ExtFnNumber(ExtFnCall(join, {RValue("a"), RValue("b")})), 0);
  // Definitions still load libraries and hand over the callbacks.
  const int32_t registrations = ExtFnDefine(kExtLib, "kvt_registrations", {}, 0);
  EXPECT_GE(registrations, 0);
  // The flag is lifted just long enough to fetch the starting count, then set again for the
  // definition under test.
  const double registered = [&] {
    g_ExtensionFlag = false;
    return ExtFnNumber(ExtFnCall(registrations, {}));
  }();
  g_ExtensionFlag = true;
  EXPECT_GE(ExtFnDefine(kExtLib, "RegisterCallbacks", {0, 0, 0, 0}, 0), 0);
  g_ExtensionFlag = false;
  // Nothing here calls RegisterCallbacks; defining it is what makes the module call it, once, even
  // with the flag set.
  EXPECT_EQ(ExtFnNumber(ExtFnCall(registrations, {})), registered + 1);
  EXPECT_EQ(ExtFnCalls(), before);
}

TEST_F(ExternalFunctionsTest, AWrongArgumentCountOrIndexGivesZeroAndCallsNothing) {
  const int32_t add = ExtFnDefine(kExtLib, "kvt_add", {0, 0}, 0);
  const double before = ExtFnCalls();
  EXPECT_EQ(ExtFnNumber(ExtFnCall(add, {RValue(1)})), 0);
  EXPECT_EQ(ExtFnNumber(ExtFnCall(add, {RValue(1), RValue(2), RValue(3)})), 0);
  EXPECT_EQ(ExtFnNumber(ExtFnCall(-1, {})), 0);
  // Indices start at 0, so the count is the first one past the end, and -1 is what a refused
  // definition returns.
  EXPECT_EQ(ExtFnNumber(ExtFnCall(DLL_FunctionCount(), {})), 0);
  EXPECT_EQ(ExtFnCalls(), before);
}

// Names the game gives are looked up in its folder; only absolute paths lead elsewhere,
// and never into the save area, which downloads write to.
TEST_F(ExternalFunctionsTest, LibrariesComeFromTheBundleOrAnAbsolutePathOnly) {
  kvtest::TempDir bundle, save;
  SaveArea_SetBundleDirectory(bundle.path().c_str());
  SaveArea_SetSaveDirectory(save.path().c_str());
  std::filesystem::copy_file(kExtLib, bundle.File("bundled.so"));
  std::filesystem::copy_file(kExtLib, save.File("downloaded.so"));
  std::filesystem::create_directories(bundle.File("plugins"));
  std::filesystem::copy_file(kExtLib, bundle.File("plugins/deep.so"));

  const int32_t bundled = ExtFnDefine("bundled.so", "kvt_add", {0, 0}, 0);
  ASSERT_GE(bundled, 0);
  // The record keeps the resolved path, not the short name the game gave.
  EXPECT_EQ(std::string(DLL_Function(bundled)->libraryPath), bundle.File("bundled.so"));
  EXPECT_EQ(ExtFnNumber(ExtFnCall(bundled, {RValue(1), RValue(1)})), 2);
  // The backslash is taken as a folder separator, so this finds plugins/deep.so in the bundle.
  EXPECT_GE(ExtFnDefine("plugins\\deep.so", "kvt_add", {0, 0}, 0), 0);

  // In turn: a file present only in the save area, the same file by its absolute path, a path
  // climbing out of the bundle, and an overlong name.
  for (const std::string& refused : {std::string("downloaded.so"), save.File("downloaded.so"),
                                     std::string("../x/kv.so"), std::string(5000, 'a') + ".so"}) {
    // A new capture for each name, so the message of an earlier refusal cannot satisfy a later
    // check.
    ExtFnConsoles consoles;
    EXPECT_EQ(ExtFnDefine(refused.c_str(), "kvt_add", {0, 0}, 0), -1) << refused;
    EXPECT_NE(consoles.text.find("LoadLibraryW "), std::string::npos) << refused;
  }
  // external_free names the library as external_define did.
  DLL_Free("bundled.so");
  EXPECT_EQ(DLL_Function(bundled)->module, nullptr);
  EXPECT_EQ(ExtFnNumber(ExtFnCall(bundled, {RValue(1), RValue(1)})), 0);
}

class ExternalCallbacksTest : public kvtest::EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    // Clears requests left by an earlier test, which would otherwise fire at this test's pump.
    Async_FreeAll();
    MakeObjects({{"listener", -1, {{kEvOther, 70}}}});
    // The map is there only for the duration of the event, so the action copies its pairs into
    // strings. A failed ASSERT leaves just this action, and the pairs it missed then show up as a
    // difference in seen.
    actions[{0, kEvOther, 70}] = [this](CInstance*, CInstance*) {
      CDS_Map* map = DsMap_Get(AsyncLoadMap);
      ASSERT_NE(map, nullptr);
      for (const char* key : {"greeting", "value", "extra", "who"}) {
        RValue k(key);
        DsMapElement* e = map->FindNode(&k);
        ASSERT_NE(e, nullptr) << key;
        const char* text = RValue_GetString(&e->value);
        // Numbers are written times ten as integers, so 7.5 becomes "75" and 3 becomes "30", which
        // keeps one decimal without floating-point formatting.
        seen.push_back(std::string(key) + "=" +
                       (text ? text : std::to_string(int(RValue_ToReal(&e->value) * 10))));
      }
    };
    // The listener needs a live instance, or the event would have nobody to run for.
    Make(0);
  }
  void TearDown() override {
    Async_FreeAll();
    EventTest::TearDown();
  }
  std::vector<std::string> seen;
};

TEST_F(ExternalCallbacksTest, APostedEventFiresAtTheNextPumpWithTheMapsPairs) {
  // Comes first because the library posts its event through the callbacks it is handed here.
  ASSERT_GE(ExtFnDefine(kExtLib, "RegisterCallbacks", {0, 0, 0, 0}, 0), 0);
  const int32_t post = ExtFnDefine(kExtLib, "kvt_post_event", {0}, 0);
  // The argument is the event number the listener handles, and the result is the id of the map the
  // library filled.
  const double map = ExtFnNumber(ExtFnCall(post, {RValue(70)}));
  ASSERT_GE(map, 0);
  // Posting only queues the event; nothing runs before the pump.
  EXPECT_TRUE(seen.empty());
  Async_ProcessRequests();
  // The order is that of the key list in the action, not the order of the map.
  EXPECT_EQ(seen, (std::vector<std::string>{"greeting=hello", "value=75", "extra=30",
                                            "who=kv_test_extlib"}));
  // The map is destroyed once its event has run, so its id must not be used after the pump.
  EXPECT_FALSE(DsMapTable.Holds(int32_t(map)));
}

}  // namespace
