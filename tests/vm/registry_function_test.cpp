/*
 * Checks the table of built-in functions: adding, finding and replacing entries by name, and
 * calling them by index. Lookups consult script and extension hooks before the table, and the
 * nested-call and padding tests drive real calls, recording in globals what the routines saw.
 * Table and hooks are shared by the process, so the fixture clears them around each test, and an
 * index is the position in which a test added the function.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "vm/function_registry.h"
#include "vm/runner_hooks.h"

namespace {

void RoutineA(RValue&, CInstance*, CInstance*, int, RValue*) {}
void RoutineB(RValue&, CInstance*, CInstance*, int, RValue*) {}

// Both fakes answer for floor, with different numbers, so the index found shows which source won:
// 7 becomes 100007 for a script, 3 becomes 500003 for an extension.
int FakeScriptFind(const char* name) {
  return std::strcmp(name, "floor") == 0 ? 7 : -1;
}
int FakeExtensionFind(const char* name) {
  return std::strcmp(name, "ext_fn") == 0 || std::strcmp(name, "floor") == 0 ? 3 : -1;
}

class FunctionRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Code_Function_FreeAll();
    g_RunnerHooks = RunnerHooks{};
  }
  void TearDown() override {
    Code_Function_FreeAll();
    g_RunnerHooks = RunnerHooks{};
  }
};

TEST_F(FunctionRegistryTest, LookupByNameAndIndex) {
  ASSERT_TRUE(Function_Add("string", RoutineA, 1));
  ASSERT_TRUE(Function_Add("floor", RoutineB, 1));
  ASSERT_TRUE(Function_Add("min", RoutineA, -1));
  int index = 99;
  EXPECT_TRUE(Code_Function_Find("floor", &index));
  EXPECT_EQ(index, 1);
  // Names are case-sensitive, and a failed lookup overwrites the index with -1.
  EXPECT_FALSE(Code_Function_Find("Floor", &index));
  EXPECT_EQ(index, -1);
  // The cast gives both list elements the type const char*; a bare nullptr would not let the list
  // type be deduced.
  for (const char* name : {"", static_cast<const char*>(nullptr)}) {
    index = 5;
    EXPECT_FALSE(Code_Function_Find(name, &index));
    EXPECT_EQ(index, -1);
  }

  BuiltinFunctionRecord* record = nullptr;
  TBuiltinRoutine routine = nullptr;
  int argc = 0;
  ASSERT_TRUE(Code_Function_GetInfo(2, &record, &routine, &argc));
  EXPECT_STREQ(record->name, "min");
  EXPECT_EQ(routine, &RoutineA);
  EXPECT_EQ(argc, -1);
  EXPECT_EQ(record->reserved, -1);
  // Out of range: the outputs keep what they held.
  for (int bad : {3, -1}) {
    record = nullptr;
    argc = 42;
    EXPECT_FALSE(Code_Function_GetInfo(bad, &record, &routine, &argc));
    EXPECT_EQ(record, nullptr);
    EXPECT_EQ(argc, 42);
  }
}

TEST_F(FunctionRegistryTest, DuplicatesResolveToTheFirstAndReplaceChangesOnlyIt) {
  Function_Add("dup", RoutineA, 2);
  Function_Add("dup", RoutineA, 3);
  int index = -1;
  EXPECT_TRUE(Code_Function_Find("dup", &index));
  EXPECT_EQ(index, 0);
  // Replacing swaps the routine of the first match and keeps its argument count of 2. An absent
  // name adds nothing, so the count below stays 2.
  Function_Replace("dup", RoutineB);
  Function_Replace("absent", RoutineB);
  EXPECT_EQ(Code_Function_GetRecord(0)->routine, &RoutineB);
  EXPECT_EQ(Code_Function_GetRecord(0)->argumentCount, 2);
  EXPECT_EQ(Code_Function_GetRecord(1)->routine, &RoutineA);
  EXPECT_EQ(Code_Function_GetCount(), 2);
}

TEST_F(FunctionRegistryTest, ScriptsShadowExtensionsWhichShadowBuiltins) {
  Function_Add("floor", RoutineA, 1);
  Function_Add("ext_fn", RoutineA, 1);
  g_RunnerHooks.Script_Find = FakeScriptFind;
  g_RunnerHooks.Extension_FindFunction = FakeExtensionFind;
  int index = -1;
  EXPECT_TRUE(Code_Function_Find("floor", &index));
  EXPECT_EQ(index, 100007);
  EXPECT_TRUE(Code_Function_Find("ext_fn", &index));
  EXPECT_EQ(index, 500003);
}

TEST_F(FunctionRegistryTest, NamesThatDoNotFitTheRecordAreRefused) {
  // The 64-character names of the platform stubs fit; 128 characters do not.
  std::string longest(kBuiltinNameSize - 1, 'a');
  std::string tooLong(kBuiltinNameSize, 'b');
  EXPECT_TRUE(Function_Add(longest.c_str(), RoutineA, 0));
  EXPECT_FALSE(Function_Add(tooLong.c_str(), RoutineA, 0));
  EXPECT_FALSE(Function_Add("", RoutineA, 0));
  EXPECT_EQ(Code_Function_GetCount(), 1);
  int index = -1;
  EXPECT_TRUE(Code_Function_Find(longest.c_str(), &index));
  EXPECT_EQ(index, 0);
  EXPECT_FALSE(Code_Function_Find(tooLong.c_str(), &index));
  // A prefix of the refused name must not match a truncated record either.
  EXPECT_FALSE(Code_Function_Find(tooLong.substr(0, kBuiltinNameSize - 1).c_str(), &index));
  EXPECT_TRUE(Function_Add(std::string(64, 'c').c_str(), RoutineA, 0));
}

TEST_F(FunctionRegistryTest, TableGrowsPastItsFirstBlockKeepingIndices) {
  char name[32];
  for (int i = 0; i < 1200; ++i) {
    snprintf(name, sizeof(name), "fn_%d", i);
    // The argument count equals the index, so a record can be checked after the table has grown:
    // record 777 must still hold 777.
    ASSERT_TRUE(Function_Add(name, i % 2 ? RoutineA : RoutineB, i));
  }
  int index = -1;
  EXPECT_TRUE(Code_Function_Find("fn_1100", &index));
  EXPECT_EQ(index, 1100);
  EXPECT_EQ(Code_Function_GetRecord(777)->argumentCount, 777);
  EXPECT_STREQ(Code_Function_GetRecord(3)->name, "fn_3");
}

}  // namespace

#include "core/rvalue.h"

namespace {

std::string g_seenInside;
std::string g_seenAfterInner;
int g_innerIndex = -1;

void Inner(RValue& result, CInstance*, CInstance*, int, RValue*) {
  g_seenInside = Code_Function_Current()->name;
  result = RValue(1);
}

void Outer(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
  // The caller passed a result holding a string; the routine must receive it already emptied.
  EXPECT_EQ(result.Kind(), KIND_UNDEFINED);
  RValue inner;
  VM_CallBuiltin(self, other, &inner, 0, g_innerIndex, nullptr);
  // Read after the inner call has returned, so it must name the outer function again.
  g_seenAfterInner = Code_Function_Current()->name;
  result = RValue(args[0].val + inner.val);
}

TEST_F(FunctionRegistryTest, NestedCallsRestoreTheCurrentBuiltin) {
  Function_Add("outer_fn", Outer, 1);
  Function_Add("inner_fn", Inner, 0);
  ASSERT_TRUE(Code_Function_Find("inner_fn", &g_innerIndex));
  RValue arg(41);
  RValue* args[] = {&arg};
  RValue result("a string the call frees first");
  // Index 0 is outer_fn, the first added. It adds its argument 41 to the inner result 1, giving
  // 42.
  VM_CallBuiltin(nullptr, nullptr, &result, 1, 0, args);
  EXPECT_EQ(result.val, 42);
  EXPECT_EQ(g_seenInside, "inner_fn");
  EXPECT_EQ(g_seenAfterInner, "outer_fn");
  EXPECT_EQ(Code_Function_Current(), nullptr);
  EXPECT_EQ(arg.val, 41);
}

}  // namespace

#include <vector>

#include "vm/compiled.h"

namespace {

// What a routine that reads a fixed number of slots, whatever argc says, saw.
struct PaddingSeen {
  int argc = -1;
  std::vector<uint32_t> kinds;
};
PaddingSeen g_paddingSeen;

// Reads kReads slots even when argc is smaller, so the caller has to supply readable undefined
// values after the real arguments.
template <int kReads>
void PaddingReads(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  g_paddingSeen = {argc, {}};
  for (int i = 0; i < kReads; ++i) g_paddingSeen.kinds.push_back(args[i].Kind());
  result = RValue(double(argc));
}

enum class PaddingPath { kFlat, kPointers, kCompiled };

TEST_F(FunctionRegistryTest, RoutinesReadUndefinedPastTheArgumentsTheyWereGiven) {
  ASSERT_TRUE(Function_Add("reads_three", PaddingReads<3>, 3));
  ASSERT_TRUE(Function_Add("reads_any", PaddingReads<16>, -1));
  ASSERT_TRUE(Function_Add("reads_twenty", PaddingReads<20>, 20));
  // Counts below, at and just short of the declared number, over the three ways of calling. With
  // 19 given to the function of 20, the last slot alone must be undefined.
  struct Case {
    int index;
    int given;
    bool nullArgs;
    PaddingPath path;
  } cases[] = {
      {0, 0, true, PaddingPath::kFlat},       {0, 1, false, PaddingPath::kFlat},
      {0, 3, false, PaddingPath::kFlat},      {1, 0, true, PaddingPath::kFlat},
      {1, 2, false, PaddingPath::kFlat},      {2, 0, true, PaddingPath::kFlat},
      {2, 5, false, PaddingPath::kFlat},      {0, 0, true, PaddingPath::kPointers},
      {1, 1, false, PaddingPath::kPointers},  {2, 0, true, PaddingPath::kPointers},
      {0, 0, true, PaddingPath::kCompiled},   {1, 0, true, PaddingPath::kCompiled},
      {1, 4, false, PaddingPath::kCompiled},  {2, 19, false, PaddingPath::kCompiled},
      {2, 20, false, PaddingPath::kCompiled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "index " << c.index << ", " << c.given << " given, path " << int(c.path));
    std::vector<RValue> values(size_t(c.given));
    std::vector<RValue*> pointers;
    for (int i = 0; i < c.given; ++i) {
      values[size_t(i)] = RValue(double(i + 1));
      // The vector got its full size above and does not grow, so these addresses stay valid.
      pointers.push_back(&values[size_t(i)]);
    }
    RValue* flat = c.nullArgs ? nullptr : values.data();
    RValue** indirect = c.nullArgs ? nullptr : pointers.data();
    // Clears what the previous case recorded, so a call that never reaches its routine cannot pass
    // on old data.
    g_paddingSeen = {};
    RValue result;
    switch (c.path) {
      case PaddingPath::kFlat:
        VM_CallBuiltinFlat(nullptr, nullptr, &result, c.given, c.index, flat);
        break;
      case PaddingPath::kPointers:
        VM_CallBuiltin(nullptr, nullptr, &result, c.given, c.index, indirect);
        break;
      case PaddingPath::kCompiled:
        result = kvc::CallValues(c.index, nullptr, nullptr, c.given, flat);
        break;
    }
    EXPECT_EQ(g_paddingSeen.argc, c.given);
    EXPECT_EQ(result.val, c.given);
    // With one argument given to reads_three, the kinds must be number, undefined, undefined.
    for (size_t i = 0; i < g_paddingSeen.kinds.size(); ++i)
      EXPECT_EQ(g_paddingSeen.kinds[i], int(i) < c.given ? KIND_NUMBER : KIND_UNDEFINED) << i;
    // The loop above checks nothing when no kinds were recorded, so that case is failed here.
    EXPECT_FALSE(g_paddingSeen.kinds.empty());
  }
}

}  // namespace
