// Scripts: the SCPT chunk, names with and without the prefix, calls by script value
// and through script_execute and script_execute_ext, and the global scripts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asset_fixture.h"
#include "assets/compiled_code.h"
#include "core/rvalue.h"
#include "core/value_array.h"
#include "vm/code_object.h"
#include "vm/function_registry.h"
#include "vm/gc_hooks.h"
#include "vm/instance.h"
#include "vm/runtime_error.h"

namespace {

using gamedata::GameDataWriter;

// The argument values of each script call, in call order. Both lists are global because a compiled
// routine is a plain function with no place for test state.
std::vector<std::vector<double>> g_calls;
// The value of g_ScriptArgumentCount during each call, which can differ from its value before and
// after.
std::vector<int> g_counts;

// The body shared by the loaded scripts. It returns ten times its argument count, so a test can
// tell from the result alone how many arguments arrived: two give 20. Arguments come as an array
// of pointers here, while built-ins take a flat array of values.
RValue& RecordArgs(CInstance*, CInstance*, RValue& result, int argc, RValue** args) {
  std::vector<double> seen;
  for (int i = 0; i < argc; ++i) seen.push_back(args[i]->val);
  g_calls.push_back(seen);
  g_counts.push_back(g_ScriptArgumentCount);
  result = double(argc * 10);
  return result;
}

CompiledFunctionEntry g_entry = {"kvl_Script_rec", RecordArgs, nullptr};

class ScriptTest : public kvtest::AssetTest {
 protected:
  // Leaves slot 1 absent and gives slots 0 and 3 the same name once the prefix is taken off, which
  // is what the lookup tests build on.
  void LoadScripts() {
    GameDataWriter w;
    gamedata::WriteScripts(w, {{.name = "kvl_Script_alpha", .code = 0},
                               {.present = false},
                               {.name = "beta", .code = int32_t(0x80000001u)},
                               {.name = "alpha", .code = 2}});
    ASSERT_TRUE(LoadFile(w)) << Log();
    g_calls.clear();
    g_counts.clear();
    // Done after loading, since the load creates the script records. Slot 1 is left out because it
    // has no script.
    for (int i : {0, 2, 3}) Script_Data(i)->function = &g_entry;
  }
};

// A script value is 100000 plus the table index. Names and existence accept the script value, and
// names also accept the bare index.
TEST_F(ScriptTest, NamesAndLookups) {
  LoadScripts();
  EXPECT_EQ(Script_GetCount(), 4);
  // The top bit of the code index survives loading, which makes the value negative when read as
  // signed.
  EXPECT_EQ(Script_Data(2)->codeIndex, int32_t(0x80000001u));
  EXPECT_STREQ(Script_GetName(100000), "alpha");
  // GetName takes the prefix off, while GetRawName returns the name as it is in the file.
  EXPECT_STREQ(Script_GetName(0), "alpha");
  EXPECT_STREQ(Script_GetRawName(0), "kvl_Script_alpha");
  EXPECT_STREQ(Script_GetName(2), "beta");
  EXPECT_STREQ(Script_GetName(1), "<undefined>");
  EXPECT_STREQ(Script_GetName(100004), "<undefined>");
  EXPECT_TRUE(Script_Exists(100000));
  EXPECT_FALSE(Script_Exists(100004));
  EXPECT_FALSE(Script_Exists(-1));
  EXPECT_FALSE(Script_Exists(1));
  // Both spellings of "alpha" exist: the higher index wins.
  EXPECT_EQ(Script_FindAsset("alpha"), 100003);
  EXPECT_EQ(Script_FindAsset("beta"), 100002);
  // Script_Find compares the stored name and returns the bare index. Script_FindAsset, used above,
  // returns the script value.
  EXPECT_EQ(Script_Find("kvl_Script_alpha"), 0);
  EXPECT_EQ(Script_Find("gamma"), -1);
  int32_t type = -1;
  EXPECT_EQ(Asset_FindByName("beta", &type), 100002);
  EXPECT_EQ(type, kAssetScript);
}

TEST_F(ScriptTest, PerformSetsAndRestoresTheArguments) {
  LoadScripts();
  RValue args[2] = {RValue(1.0), RValue(2.0)};
  RValue result;
  // 7 plays the count of an outer script. The callee has to see its own count of 2, and the 7 has
  // to be back afterwards.
  g_ScriptArgumentCount = 7;
  EXPECT_TRUE(Script_Perform(100003, nullptr, nullptr, 2, &result, args));
  EXPECT_EQ(g_calls.back(), (std::vector<double>{1, 2}));
  EXPECT_EQ(g_counts.back(), 2);
  EXPECT_EQ(g_ScriptArgumentCount, 7);
  EXPECT_DOUBLE_EQ(result.val, 20);
  // Slot 1 has no script, so nothing runs and the call reports false.
  EXPECT_FALSE(Script_Perform(1, nullptr, nullptr, 0, &result, nullptr));
  g_ScriptArgumentCount = 0;
}

class ScriptBuiltinTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    // Starts from an empty registry, so the indexes the tests look up come from the functions
    // added here.
    Code_Function_FreeAll();
    Script_RegisterFunctions();
    Function_Add(
        "test_count_args",
        [](RValue& r, CInstance*, CInstance*, int argc, RValue*) { r = double(argc); }, -1);
  }
  void TearDown() override {
    Code_Function_FreeAll();
    ScriptTest::TearDown();
  }
  // Calls the routine directly with a flat argument list, without going through
  // VM_CallBuiltinFlat.
  RValue Call(const char* name, std::vector<RValue> args) {
    int index = -1;
    for (int i = 0; i < Code_Function_GetCount(); ++i)
      if (std::string(Code_Function_GetRecord(i)->name) == name) index = i;
    RValue result;
    Code_Function_GetRecord(index)->routine(result, nullptr, nullptr, int(args.size()),
                                            args.data());
    return result;
  }
  static RValue Array(std::vector<double> values) {
    RValue a;
    RValue_MakeArray(&a);
    for (size_t i = 0; i < values.size(); ++i) *RValue_ArrayElementForWrite(&a, int(i)) = values[i];
    return a;
  }
};

TEST_F(ScriptBuiltinTest, ExecuteScriptsAndBuiltins) {
  LoadScripts();
  // The first argument names the callee and is not passed on, so two arguments arrive and the
  // result is 20.
  EXPECT_DOUBLE_EQ(Call("script_execute", {100000.0, 5.0, 6.0}).val, 20);
  EXPECT_EQ(g_calls.back(), (std::vector<double>{5, 6}));
  int counter = -1;
  for (int i = 0; i < Code_Function_GetCount(); ++i)
    if (std::string(Code_Function_GetRecord(i)->name) == "test_count_args") counter = i;
  // A number that is a registry index calls a built-in through the same function. One argument is
  // left for it.
  EXPECT_DOUBLE_EQ(Call("script_execute", {double(counter), 1.0}).val, 1);
  // 100001 is in the table's range, but its slot is absent, so the call throws.
  EXPECT_THROW(Call("script_execute", {100001.0}), VXKVLException);
  EXPECT_DOUBLE_EQ(Call("script_exists", {100002.0}).val, 1);
  EXPECT_DOUBLE_EQ(Call("script_exists", {100004.0}).val, 0);
  RValue name = Call("script_get_name", {100000.0});
  EXPECT_STREQ(RValue_GetString(&name), "alpha");
}

TEST_F(ScriptBuiltinTest, ExecuteExtTakesArrayElements) {
  LoadScripts();
  // The extra arguments are an offset and a count. Offset 1 alone passes the rest, {2, 3}, and
  // offset 1 with count 1 passes {2}. Offset 3 equals the array's length and passes nothing, as
  // does a count of -1 at offset 0.
  struct Case {
    std::vector<RValue> extra;
    std::vector<double> passed;
  } cases[] = {{{1.0}, {2, 3}}, {{3.0}, {}}, {{1.0, 1.0}, {2}}, {{0.0, -1.0}, {}}};
  for (auto& c : cases) {
    std::vector<RValue> args = {100000.0, Array({1, 2, 3})};
    for (auto& e : c.extra) args.push_back(e);
    Call("script_execute_ext", args);
    EXPECT_EQ(g_calls.back(), c.passed);
  }
  // Offset 4 lies past the end of a three-element array. Offset 3 above was still accepted.
  EXPECT_THROW(Call("script_execute_ext", {100000.0, Array({1, 2, 3}), 4.0}), VXKVLException);
  // An index below every built-in and script is none.
  EXPECT_THROW(Call("script_execute_ext", {-2147430344.0, Array({1})}), VXKVLException);
}

// Forwarded argument lists shorter than what the callee reads, called the way scripts
// call: the callee sees undefined past them and the call ends normally or with an error.
TEST_F(ScriptBuiltinTest, ForwardedShortListsEndInAnAnswerOrAnError) {
  LoadScripts();
  Function_Add(
      "test_reads_two",
      [](RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
        // The answer packs two facts: ten times the argument count, plus one for each of the two
        // arguments that is undefined. No arguments give 2, and one gives 10 + 1 = 11.
        r = double(argc * 10 + (args[0].Kind() == KIND_UNDEFINED) +
                   (args[1].Kind() == KIND_UNDEFINED));
      },
      2);
  int reader = -1;
  ASSERT_TRUE(Code_Function_Find("test_reads_two", &reader));
  // With an empty array, offset 0 and count 9 still answer 2, because the count is cut to what is
  // there. Offsets 1 and -1 lie outside it and throw.
  struct Case {
    const char* name;
    std::vector<RValue> args;
    bool throws;
    double answer;
  } cases[] = {
      {"script_execute_ext", {double(reader), Array({})}, false, 2},
      {"script_execute_ext", {double(reader), Array({}), 0.0, 9.0}, false, 2},
      {"script_execute_ext", {double(reader), Array({4})}, false, 11},
      {"script_execute_ext", {double(reader), Array({}), 1.0}, true, 0},
      {"script_execute_ext", {double(reader), Array({}), -1.0}, true, 0},
      {"script_execute_ext", {double(reader)}, false, 2},
      {"script_execute", {double(reader)}, false, 2},
      {"script_execute_ext", {}, true, 0},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " with " << c.args.size() << " arguments");
    int index = -1;
    ASSERT_TRUE(Code_Function_Find(c.name, &index));
    RValue result;
    bool threw = false;
    // Caught here so that one loop can check both outcomes. The result is compared only when the
    // call ended normally.
    try {
      VM_CallBuiltinFlat(nullptr, nullptr, &result, int(c.args.size()), index,
                         c.args.empty() ? nullptr : c.args.data());
    } catch (const VXKVLException&) {
      threw = true;
    }
    EXPECT_EQ(threw, c.throws);
    if (!c.throws) {
      EXPECT_DOUBLE_EQ(result.val, c.answer);
    }
  }
}

}  // namespace

namespace {

// The code index and the self instance of each run, in order.
std::vector<std::pair<int, CInstance*>> g_ran;

// A routine is not told which code it stands for, so each index gets its own instantiation with
// the number built in.
template <int kCode>
RValue& Ran(CInstance* self, CInstance*, RValue& result, int, RValue**) {
  g_ran.push_back({kCode, self});
  return result;
}

class ScriptPrepareTest : public kvtest::AssetTest {
 protected:
  void TearDown() override {
    // The hook and the list are global, so both are reset before the next test.
    g_CompiledFunctionForCode = nullptr;
    g_ran.clear();
    AssetTest::TearDown();
  }
};

TEST_F(ScriptPrepareTest, GlobalScriptsRunInOrderWithTheGlobalInstance) {
  // Installed before the load and Script_Prepare, so that code indexes can be resolved to routines
  // in either step. Indexes outside 0 to 2 are reported as having no routine.
  g_CompiledFunctionForCode = [](int32_t index, const char** name, TCompiledRoutine* f,
                                 const void** entry) {
    static const TCompiledRoutine kRoutines[] = {Ran<0>, Ran<1>, Ran<2>};
    if (index < 0 || index > 2) return false;
    *name = "code";
    *f = kRoutines[index];
    *entry = nullptr;
    return true;
  };
  GameDataWriter w;
  // Added as 2 and then 0, so that running them in numeric order would fail the test.
  w.AddGlobalInit(2);
  w.AddGlobalInit(0);
  w.AddGameEnd(1);
  ASSERT_TRUE(LoadFile(w)) << Log();
  ASSERT_TRUE(Script_Prepare());
  // The game-end script 1 is not among them. It runs only with Script_RunGameEnd below.
  ASSERT_EQ(g_ran.size(), 2u);
  EXPECT_EQ(g_ran[0].first, 2);
  EXPECT_EQ(g_ran[1].first, 0);
  EXPECT_EQ(g_ran[0].second, GlobalObject_AsSelf());
  Script_RunGameEnd();
  ASSERT_EQ(g_ran.size(), 3u);
  EXPECT_EQ(g_ran[2].first, 1);
}

}  // namespace
