/*
 * Exercises code objects, which find their compiled function by index through a lookup hook when
 * they are constructed. A lookup that knows index 5 alone stands behind the tests, and a run
 * counter tells whether executing a code object reached its function. The tests also cover the
 * list of live code objects, the creation-code table and static structs. The hook must be
 * installed before a code object is made.
 */
#include "compiled_fixture.h"

#include "vm/code_object.h"

using kvtest::CompiledWorld;

namespace {

int g_runs = 0;
RValue& kvl_Object_o_test_Create_0(CInstance*, CInstance*, RValue& result, int, RValue**) {
  ++g_runs;
  result = RValue(11);
  return result;
}

// For an index other than 5 the outputs are left untouched and the result is false.
bool CompiledForCode(int32_t index, const char** name, TCompiledRoutine* function,
                     const void** entry) {
  if (index != 5) return false;
  *name = "kvl_Object_o_test_Create_0";
  *function = kvl_Object_o_test_Create_0;
  *entry = &g_runs;
  return true;
}

class CodeObjectTest : public CompiledWorld {
 protected:
  void SetUp() override {
    CompiledWorld::SetUp();
    g_runs = 0;
    g_CompiledFunctionForCode = CompiledForCode;
  }
  // The option is reset here because one test turns it on. Creation codes are freed before the
  // base fixture takes its world down.
  void TearDown() override {
    g_CompiledFunctionForCode = nullptr;
    g_OptionOldExec = false;
    Code_FreeCreationCodes();
    CompiledWorld::TearDown();
  }
};

TEST_F(CodeObjectTest, BindsByPositionAndRuns) {
  // The top bit is a flag, not part of the index: 0x80000005 gives index 5 with the bit kept in
  // flags. A second argument of 0 becomes kind 1.
  CCode code(int32_t(5u | 0x80000000u), 0);
  EXPECT_EQ(code.codeIndex, 5);
  EXPECT_EQ(code.flags & 0x80000000u, 0x80000000u);
  EXPECT_EQ(code.kind, 1);
  EXPECT_STREQ(code.name, "kvl_Object_o_test_Create_0");
  RValue result;
  EXPECT_TRUE(Code_Execute(nullptr, nullptr, &code, &result, 0));
  EXPECT_EQ(g_runs, 1);
  EXPECT_EQ(result.val, 11);
  // An index without a compiled function runs nothing.
  CCode empty(6, 1);
  EXPECT_EQ(empty.kind, 2);
  // Success is reported although nothing ran, so the counter is what tells the cases apart.
  EXPECT_TRUE(Code_Execute(nullptr, nullptr, &empty, &result, 0));
  EXPECT_EQ(g_runs, 1);
}

TEST_F(CodeObjectTest, OldExecRunsNothing) {
  CCode code(5, 0);
  g_OptionOldExec = true;
  RValue result;
  EXPECT_TRUE(Code_Execute(nullptr, nullptr, &code, &result, 0));
  EXPECT_EQ(g_runs, 0);
}

TEST_F(CodeObjectTest, ConstantCodeCopiesItsValue) {
  CCode code(7, 0);
  // Kind 3 yields the stored constant; index 7 has no function to run.
  code.kind = 3;
  code.constantValue = "constant";
  RValue result;
  Code_Execute(nullptr, nullptr, &code, &result, 0);
  EXPECT_EQ(kvtest::Text(result), "constant");
}

TEST_F(CodeObjectTest, CodeListKeepsEveryLiveCodeObject) {
  int32_t before = g_CodeListCount;
  CCode* a = new CCode(5, 0);
  CCode* b = new CCode(6, 0);
  EXPECT_EQ(g_CodeList, b);
  EXPECT_EQ(g_CodeListCount, before + 2);
  // The older object is not at the head, so this unlinks from further down the list.
  delete a;
  EXPECT_EQ(g_CodeListCount, before + 1);
  EXPECT_EQ(g_CodeList, b);
  delete b;
  EXPECT_EQ(g_CodeListCount, before);
}

TEST_F(CodeObjectTest, CreationCodesUseASlotEvenWhenEmpty) {
  int32_t first = Code_AddCreationCode(5, 0);
  int32_t none = Code_AddCreationCode(-1, 0);
  EXPECT_EQ(none, first + 1);
  EXPECT_NE(Code_GetCreationCode(first), nullptr);
  EXPECT_EQ(Code_GetCreationCode(none), nullptr);
  EXPECT_EQ(Code_GetCreationCode(Code_GetCreationCodeCount()), nullptr);
  for (int i = 0; i < 40; ++i) Code_AddCreationCode(5, 0);
  EXPECT_EQ(Code_GetCreationCode(first)->codeIndex, 5);
  // The two codes above and these 40 make 42 entries, the empty one included.
  EXPECT_EQ(Code_GetCreationCodeCount(), first + 42);
}

TEST_F(CodeObjectTest, StaticStructOfACodeObjectWithoutScript) {
  CCode code(5, 0);
  VXObjectBase* statics = VM_GetStaticStruct(100005);
  // The id is the code index plus 100000, so 100005 finds the object above while it lives.
  ASSERT_NE(statics, nullptr);
  EXPECT_EQ(VM_GetStaticStruct(100005), statics);
  EXPECT_EQ(code.staticStruct, statics);
  EXPECT_EQ(VM_GetStaticStruct(100077), nullptr);
  VXObjectBase* locals = VM_CreateLocalsObject(4);
  EXPECT_STREQ(locals->className, "Locals");
}

}  // namespace
