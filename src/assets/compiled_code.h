// The program's own compiled-code tables and the descriptor that hands them to the
// loader. The game's scripts are native functions; a game data file's code entry runs
// the compiled function of the same name (an entry without one runs its byte code), and
// the name tables below are resolved to runtime indices once the whole file is read.
#pragma once
#include <cstdint>

class CInstance;
struct RValue;
struct ScriptStackFrame;

// Every compiled script, object event, global script and room creation code.
using CompiledFunction = RValue& (*)(CInstance* self, CInstance* other, RValue& result, int argc,
                                     RValue** args);

// The id a compiled function passes to the runtime to find its static struct.
struct CodeIdEntry {
  const char* name;
  int32_t id;
};

struct CompiledFunctionEntry {
  const char* name;
  CompiledFunction function;
  CodeIdEntry* codeId;  // may be null
};

// A callee named by the compiled code; `index` is filled at load.
struct CompiledFunctionRefEntry {
  const char* name;
  int32_t index;
};

// A variable named by the compiled code; `id` is filled at load (-1 in the program for
// the names that are resolved at run time).
struct CompiledVariableEntry {
  const char* name;
  int32_t id;
};

struct CompiledCodeDescriptor {
  const uint8_t* builtInImage;  // a game data image built into the program, or null
  uint32_t builtInImageLength;
  int32_t globalCount;                      // the program's own variable names
  int32_t instanceCount;                    // the same number
  int32_t functionCount;                    // number of compiled functions
  CompiledVariableEntry** variables;        // null-terminated
  CompiledFunctionRefEntry** functionRefs;  // null-terminated
  CompiledFunctionEntry* functions;         // functionCount entries, found by name
  ScriptStackFrame** stackFrameHead;        // head of the script stack-frame chain
};

// The descriptor in use, or null. Set by the game's start-up before the first pass.
extern CompiledCodeDescriptor* g_pCompiledCode;
void GameData_SetCompiledCode(CompiledCodeDescriptor* descriptor);

// The compiled function of the name code entry `codeIndex` carries, or null when the
// program has none of that name (the entry then runs its byte code).
const CompiledFunctionEntry* GameData_CompiledFunctionForCode(int codeIndex);

// True when the descriptor binds every code entry of the game file read (the game the
// program was compiled for); false without a descriptor.
bool GameData_CompiledForGame();
// Walk step: the variable tables registered from the descriptor before the chunks, for
// the game the program was compiled for only.
void GameData_RegisterCompiledVariables();
// Walk step: resolves the descriptor's name tables. Always true.
bool GameData_BindCompiledCode();
