// The program's compiled-code descriptor and the binding of code entries to its functions.
#include "assets/compiled_code.h"

#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include "assets/chunk_tags.h"
#include "assets/chunk_walker.h"
#include "assets/code_tables.h"
#include "assets/game_data_hooks.h"
#include "assets/game_image.h"
#include "core/console.h"
#include "core/hook.h"

CompiledCodeDescriptor* g_pCompiledCode = nullptr;

void GameData_SetCompiledCode(CompiledCodeDescriptor* descriptor) {
  g_pCompiledCode = descriptor;
}

namespace {

// The program's compiled functions by name, made for the descriptor in use.
struct FunctionsByName {
  const CompiledCodeDescriptor* descriptor = nullptr;
  const CompiledFunctionEntry* functions = nullptr;
  int32_t count = 0;
  std::unordered_map<std::string_view, const CompiledFunctionEntry*> byName;
};
FunctionsByName g_byName;

const FunctionsByName& ByName() {
  const CompiledCodeDescriptor* d = g_pCompiledCode;
  if (g_byName.descriptor == d && d && g_byName.functions == d->functions &&
      g_byName.count == d->functionCount)
    return g_byName;
  g_byName = FunctionsByName{};
  g_byName.descriptor = d;
  if (!d || !d->functions) return g_byName;
  g_byName.functions = d->functions;
  g_byName.count = d->functionCount;
  for (int32_t i = 0; i < d->functionCount; ++i)
    if (const char* name = d->functions[i].name) g_byName.byName.emplace(name, &d->functions[i]);
  return g_byName;
}

}  // namespace

const CompiledFunctionEntry* GameData_CompiledFunctionForCode(int codeIndex) {
  if (!g_pCompiledCode || !g_pCompiledCode->functions) return nullptr;
  if (codeIndex < 0 || codeIndex >= int(g_CodeEntries.size())) return nullptr;
  // A code entry runs a compiled function only when the names agree: a game file the
  // program was not built with keeps its own byte code for every other entry.
  const char* name = g_CodeEntries[size_t(codeIndex)].name;
  if (!name) return nullptr;
  const FunctionsByName& table = ByName();
  auto it = table.byName.find(name);
  return it == table.byName.end() ? nullptr : it->second;
}

bool GameData_CompiledForGame() {
  if (!g_pCompiledCode) return false;
  for (size_t i = 0; i < g_CodeEntries.size(); ++i)
    if (!GameData_CompiledFunctionForCode(int(i))) return false;
  return true;
}

void GameData_RegisterCompiledVariables() {
  CompiledCodeDescriptor* d = g_pCompiledCode;
  // A game file that brings byte code of its own keeps the names its variable list
  // registered (the first pass read it): the program's names would take their ids.
  if (!d || !GameData_CompiledForGame()) return;
  const GameDataHooks& h = g_GameDataHooks;
  if (d->globalCount > 0) g_GameVariables.globalCount = d->globalCount;
  if (d->instanceCount > 0) g_GameVariables.instanceCount = d->instanceCount;
  Call(h.Code_Variable_Init, g_GameVariables.globalCount, g_GameVariables.instanceCount);
  if (!d->variables) return;
  for (int i = 0; i < g_GameVariables.instanceCount && d->variables[i]; ++i)
    Call(h.Code_Variable_AddName, d->variables[i]->name, -1, i);
  for (int i = 0; i < g_GameVariables.globalCount && d->variables[i]; ++i)
    Call(h.Code_Variable_AddGlobalName, d->variables[i]->name);
  for (CompiledVariableEntry** e = d->variables; *e; ++e)
    if ((*e)->id == -1)
      (*e)->id = h.Variable_BuiltIn_Find ? h.Variable_BuiltIn_Find((*e)->name) : -1;
}

bool GameData_BindCompiledCode() {
  CompiledCodeDescriptor* d = g_pCompiledCode;
  if (!d) return true;
  const GameDataHooks& h = g_GameDataHooks;
  if (d->variables && h.Code_Variable_Resolve)
    for (CompiledVariableEntry** e = d->variables; *e; ++e)
      (*e)->id = h.Code_Variable_Resolve((*e)->name);
  if (h.Code_Function_Find) {
    if (d->functionRefs)
      for (CompiledFunctionRefEntry** e = d->functionRefs; *e; ++e) {
        int index = -1;
        if (!h.Code_Function_Find((*e)->name, &index)) index = -1;
        (*e)->index = index;
      }
    if (d->functions)
      for (int i = 0; i < d->functionCount; ++i) {
        CompiledFunctionEntry& f = d->functions[i];
        if (!f.codeId) continue;
        int index = -1;
        if (h.Code_Function_Find(f.name, &index) && index > 0) f.codeId->id = index;
      }
  }
  return true;
}
