// The tables through which compiled game code reaches the runtime: the compiled
// functions in code-entry order, the callee names it uses, the code ids it passes for
// its static structs, and the variable names it uses. The game-data loader binds them
// by name once, after it has read the game file.
#pragma once
#include <cstdint>

#include "vm/runner_hooks.h"

struct ScriptStackFrame;

struct CompiledFunctionRefEntry {
  const char* name;
  int32_t index;  // filled at load; -1 when the name names nothing
};

struct CodeIdEntry {
  const char* name;
  int32_t id;  // 100000 + position, replaced at load by the script's function index
};

struct CompiledFunctionEntry {
  const char* name;
  TCompiledRoutine function;
  CodeIdEntry* codeId;  // may be null
};

struct CompiledVariableEntry {
  const char* name;
  int32_t id;  // the game's own names: fixed ids; others -1, filled at load
};

struct CompiledCodeDescriptor {
  CompiledFunctionEntry* functions;
  int32_t functionCount;
  CompiledFunctionRefEntry** functionRefs;  // ends with a null pointer
  CompiledVariableEntry* variables;
  int32_t variableCount;
  int32_t globalCount;    // the first globalCount variable entries are global names
  int32_t instanceCount;  // the first instanceCount entries are the game's own names
};

// The compiled code of this executable; null when the game runs from byte code only.
extern const CompiledCodeDescriptor* g_CompiledCode;
// The head of the compiled code's call chain (read by the call-stack built-in).
ScriptStackFrame** Code_CompiledStackHead();

// Before the chunk walk: registers the game's own variable names and gives the
// built-in names their built-in index.
void Code_BindCompiledVariablesBeforeLoad();
// After the chunk walk: every callee name, every code id and every variable name of
// the tables.
void Code_BindCompiledReferences();
// The same, then the names that compiled functions hold themselves (kvc::Builtin and
// kvc::Var); the loader runs this one.
void Code_BindAllCompiledReferences();

// Entry `index` of the compiled-function table, or null.
const CompiledFunctionEntry* Code_CompiledFunctionAt(int index);
