#include "assets/compiled_code.h"

#include <cstring>

#include "assets/chunk_tags.h"
#include "assets/chunk_walker.h"
#include "assets/code_tables.h"
#include "assets/game_data_hooks.h"
#include "assets/game_image.h"
#include "core/console.h"

CompiledCodeDescriptor* g_pCompiledCode = nullptr;

void GameData_SetCompiledCode(CompiledCodeDescriptor* descriptor) {
  g_pCompiledCode = descriptor;
}

const CompiledFunctionEntry* GameData_CompiledFunctionForCode(int codeIndex) {
  if (!g_pCompiledCode || !g_pCompiledCode->functions) return nullptr;
  if (codeIndex < 0 || codeIndex >= g_pCompiledCode->functionCount) return nullptr;
  return &g_pCompiledCode->functions[codeIndex];
}

void GameData_RegisterCompiledVariables() {
  CompiledCodeDescriptor* d = g_pCompiledCode;
  if (!d) return;
  const GameDataHooks& h = g_GameDataHooks;
  if (d->globalCount > 0) g_GameVariables.globalCount = d->globalCount;
  if (d->instanceCount > 0) g_GameVariables.instanceCount = d->instanceCount;
  if (h.Code_Variable_Init)
    h.Code_Variable_Init(g_GameVariables.globalCount, g_GameVariables.instanceCount);
  if (!d->variables) return;
  for (int i = 0; i < g_GameVariables.instanceCount && d->variables[i]; ++i)
    if (h.Code_Variable_AddName) h.Code_Variable_AddName(d->variables[i]->name, -1, i);
  for (int i = 0; i < g_GameVariables.globalCount && d->variables[i]; ++i)
    if (h.Code_Variable_AddGlobalName) h.Code_Variable_AddGlobalName(d->variables[i]->name);
  for (CompiledVariableEntry** e = d->variables; *e; ++e)
    if ((*e)->id == -1)
      (*e)->id = h.Variable_BuiltIn_Find ? h.Variable_BuiltIn_Find((*e)->name) : -1;
}

namespace {

bool NamesMatch(const char* a, const char* b) {
  return a && b && std::strcmp(a, b) == 0;
}

// Code entry n runs compiled function n. A file made for another build of the program
// would run the wrong functions, so the names have to agree one by one.
bool CheckCodeBinding(const CompiledCodeDescriptor& d) {
  const int entries = int(g_CodeEntries.size());
  // Reported against the code list, as damage is.
  GameData_SetCurrentChunk(ChunkTag("CODE"));
  if (entries != d.functionCount) {
    GameData_ReportDamageAt(g_CodeChunk.data,
                            "The game file has %d code entries but the program has %d compiled "
                            "functions",
                            entries, d.functionCount);
    return false;
  }
  for (int i = 0; i < entries; ++i) {
    const char* fileName = g_CodeEntries[size_t(i)].name;
    const char* ownName = d.functions[i].name;
    if (!NamesMatch(fileName, ownName)) {
      GameData_ReportDamageAt(g_CodeEntries[size_t(i)].entry,
                              "Code entry %d of the game file is %s but compiled function %d is %s",
                              i, fileName ? fileName : "(no name)", i,
                              ownName ? ownName : "(no name)");
      return false;
    }
  }
  GameData_SetCurrentChunk(0);
  return true;
}

}  // namespace

bool GameData_BindCompiledCode() {
  CompiledCodeDescriptor* d = g_pCompiledCode;
  if (!d) return true;
  if (d->functions && !CheckCodeBinding(*d)) return false;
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
