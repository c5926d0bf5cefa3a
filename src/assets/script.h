// Scripts: the table read from SCPT, each script bound to the compiled function of its
// code index, calls by script value (index + 100000), and the global scripts that run
// once at start-up.
#pragma once
#include <cstdint>

#include "vm/runner_hooks.h"

class CCode;
class CInstance;
class CStream;
struct CompiledFunctionEntry;
struct GameImage;
struct RValue;

struct CScript {
  virtual ~CScript();
  bool Prepare();
  CCode* GetCode() const { return code; }

  CStream* source = nullptr;
  CCode* code = nullptr;  // none for scripts bound to compiled functions
  const CompiledFunctionEntry* function = nullptr;
  int32_t codeIndex = -1;      // as read, bit 31 included
  const char* name = nullptr;  // inside the image
  VXObjectBase* staticStruct = nullptr;
};

// The argument count and arguments of the running script call, behind the
// argument_count and argument built-in variables; saved and restored around calls.
extern int32_t g_ScriptArgumentCount;
extern RValue* g_ScriptArguments;

void Script_Init();
bool Script_Load(uint8_t* data, uint32_t length, const GameImage& image);
CScript* Script_Data(int32_t index);
bool Script_Exists(int32_t value);
int32_t Script_GetCount();
const char* Script_GetName(int32_t value);
const char* Script_GetRawName(int32_t index);
int32_t Script_Find(const char* name);
int32_t Script_FindAsset(const char* name);
CScript* Script_FindByCodeIndex(int32_t codeIndex);
bool Script_Perform(int32_t value, CInstance* self, CInstance* other, int argc, RValue* result,
                    RValue* args);
bool Script_Prepare();
void Script_Free();

// The method-value prototype made by Script_Prepare (object runtime) and the debugger's
// wait for a connection; both registered by their subsystems, skipped while null.
struct ScriptHooks {
  void (*MakeMethodPrototype)();
  bool (*DebuggerWaitRequested)();
  void (*DebuggerPollUntilConnected)();
};
extern ScriptHooks g_ScriptHooks;

// The built-ins script_exists, script_get_name, script_execute, script_execute_ext.
void Script_RegisterFunctions();

// The game-end scripts (KVEN), run once with the global instance when the game ends.
void Script_RunGameEnd();
