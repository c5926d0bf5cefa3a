/*
 * Matches the names in the compiled-code tables to the runtime's registries and writes the
 * resulting numbers back into those tables. The variable pass comes before the game file is read
 * and fills the variable registry; the reference pass follows the load and resolves callees, code
 * ids and variables against it. Both passes return at once while g_CompiledCode is null.
 */
#include "vm/compiled_tables.h"

#include "vm/compiled.h"
#include "vm/function_registry.h"
#include "vm/script_stack.h"
#include "vm/variable_registry.h"

const CompiledCodeDescriptor* g_CompiledCode = nullptr;

ScriptStackFrame** Code_CompiledStackHead() { return &g_ScriptStackHead; }

void Code_BindCompiledVariablesBeforeLoad() {
  const CompiledCodeDescriptor* code = g_CompiledCode;
  if (!code) return;
  int globals = code->globalCount > 0 ? code->globalCount : 0;
  int instances = code->instanceCount > 0 ? code->instanceCount : 0;
  Code_Variable_Init(globals, instances);
  for (int i = 0; i < instances && i < code->variableCount; ++i)
    Code_Variable_AddName(code->variables[i].name, -1, i);
  for (int i = 0; i < globals && i < code->variableCount; ++i)
    Code_Variable_AddGlobalName(code->variables[i].name);
  // Entries with a fixed id keep it here; just those still at -1 are looked up among the built-in
  // names.
  for (int i = 0; i < code->variableCount; ++i) {
    if (code->variables[i].id == -1)
      code->variables[i].id = Variable_BuiltIn_Find(code->variables[i].name);
  }
}

void Code_BindCompiledReferences() {
  const CompiledCodeDescriptor* code = g_CompiledCode;
  if (!code) return;
  if (code->functionRefs) {
    for (CompiledFunctionRefEntry** ref = code->functionRefs; *ref; ++ref) {
      int index = -1;
      Code_Function_Find((*ref)->name, &index);
      (*ref)->index = index;
    }
  }
  for (int i = 0; i < code->functionCount; ++i) {
    CompiledFunctionEntry& entry = code->functions[i];
    if (!entry.codeId) continue;
    int index = -1;
    Code_Function_Find(entry.name, &index);
    // A name that resolves to nothing leaves the placeholder 100000 + position in place, whereas a
    // callee reference above stores -1 on a miss.
    if (index > 0) entry.codeId->id = index;
  }
  // This overwrites each id, the fixed ones included, with what the registry answers after the
  // load.
  for (int i = 0; i < code->variableCount; ++i)
    code->variables[i].id = Code_Variable_Resolve(code->variables[i].name);
}

void Code_BindAllCompiledReferences() {
  Code_BindCompiledReferences();
  kvc::BindNames();
}

const CompiledFunctionEntry* Code_CompiledFunctionAt(int index) {
  if (!g_CompiledCode || index < 0 || index >= g_CompiledCode->functionCount) return nullptr;
  return &g_CompiledCode->functions[index];
}
