// The list that makes the table of compiled functions, bound to code entries by name
// through the loader's table.
#include "compiled_fixture.h"

#include <cstring>
#include <vector>

#include "assets/code_tables.h"
#include "assets/compiled_code.h"
#include "vm/code_object.h"
#include "vm/compiled_list.h"

namespace {

#define TEST_CODE(X) X(kvl_Script_first) X(kvl_Script_second) X(kvl_Object_o_x_Step_0)
KV_COMPILED_DECLARE(TEST_CODE)

CompiledFunctionEntry g_table[] = {TEST_CODE(KV_COMPILED_ROW)};
const char* const g_names[] = {TEST_CODE(KV_COMPILED_NAME)};

int g_last = -1;
RValue& kvl_Script_first(CInstance*, CInstance*, RValue& result, int, RValue**) {
  g_last = 0;
  return result;
}
RValue& kvl_Script_second(CInstance*, CInstance*, RValue& result, int, RValue**) {
  g_last = 1;
  return result;
}
RValue& kvl_Object_o_x_Step_0(CInstance*, CInstance*, RValue& result, int, RValue**) {
  g_last = 2;
  return result;
}

// What start-up registers: a code entry runs the loader's compiled function of its name.
bool FromLoaderTable(int32_t index, const char** name, TCompiledRoutine* function,
                     const void** entry) {
  const CompiledFunctionEntry* e = GameData_CompiledFunctionForCode(index);
  if (!e) return false;
  *name = e->name;
  *function = e->function;
  *entry = e;
  return true;
}

TEST(CompiledList, TableAndNamesComeFromOneListInOrder) {
  static_assert(sizeof(g_table) / sizeof(g_table[0]) == 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_STREQ(g_table[i].name, g_names[i]);
    EXPECT_EQ(g_table[i].codeId->id, 100000 + i);
  }
  EXPECT_EQ(g_table[1].function, &kvl_Script_second);

  CompiledCodeDescriptor descriptor{};
  descriptor.functionCount = 3;
  descriptor.functions = g_table;
  GameData_SetCompiledCode(&descriptor);
  g_CompiledFunctionForCode = FromLoaderTable;
  // The game file's entries, in another order than the list: each binds by its name.
  const std::vector<CodeEntry> saved = g_CodeEntries;
  g_CodeEntries.clear();
  for (int i = 2; i >= 0; --i)
    g_CodeEntries.push_back(CodeEntry{nullptr, g_names[i], 0, nullptr, 0, 0, 0});
  for (int i = 0; i < 3; ++i) {
    CCode code(i, 0);
    EXPECT_STREQ(code.name, g_names[2 - i]);
    RValue result;
    Code_Execute(nullptr, nullptr, &code, &result, 0);
    EXPECT_EQ(g_last, 2 - i);
  }
  g_CodeEntries = saved;
  g_CompiledFunctionForCode = nullptr;
  GameData_SetCompiledCode(nullptr);
}

}  // namespace
