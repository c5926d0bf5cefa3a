#include "run/runner_glue.h"

#include "assets/code_tables.h"
#include "assets/compiled_code.h"
#include "assets/game_data_hooks.h"
#include "run/startup.h"
#include "vm/code_object.h"
#include "vm/function_registry.h"
#include "vm/variable_registry.h"

namespace {

void LoadCodeLocals(const CodeLocalsRecord* records, int count) {
  Code_Variable_ClearCodeLocals();
  for (int i = 0; i < count; ++i)
    Code_Variable_AddCodeLocals(records[i].codeName, records[i].localCount,
                                records[i].localNames.data());
}

bool CompiledFunctionForCode(int32_t index, const char** name, TCompiledRoutine* function,
                             const void** entry) {
  const CompiledFunctionEntry* e = GameData_CompiledFunctionForCode(index);
  if (!e) return false;
  if (name) *name = e->name;
  if (function) *function = e->function;
  if (entry) *entry = e;
  return true;
}

}  // namespace

void Runner_ConnectRegistries() {
  GameDataHooks& h = g_GameDataHooks;
  h.InitKVLFunctions = InitKVLFunctions;
  h.Code_Variable_Init = Code_Variable_Init;
  h.Code_Variable_AddName = Code_Variable_AddName;
  h.Code_Variable_AddGlobalName = Code_Variable_AddGlobalName;
  h.Code_Variable_Resolve = Code_Variable_Resolve;
  h.Variable_BuiltIn_Find = Variable_BuiltIn_Find;
  h.Code_Function_Find = Code_Function_Find;
  h.Code_Variable_LoadCodeLocals = LoadCodeLocals;
  g_CompiledFunctionForCode = CompiledFunctionForCode;
}
