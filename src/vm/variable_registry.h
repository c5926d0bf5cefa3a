// The registries that give out and explain variable ids: the table of built-in
// variables (backed by getter and setter routines) and the registry of user names.
#pragma once
#include <cstdint>

class CInstance;
class IValueStream;
struct RValue;

using VariableId = int32_t;

constexpr VariableId kVariableIdNone = -1;
constexpr VariableId kVariableIdBuiltinLimit = 10000;
constexpr VariableId kVariableIdUserBase = 100000;
constexpr VariableId kVariableIdUnknownScopeBase = 1000000;

// ---- Built-in variables -------------------------------------------------------------

using TBuiltinVariableGetter = bool (*)(CInstance* self, int arrayIndex, RValue* result);
using TBuiltinVariableSetter = bool (*)(CInstance* self, int arrayIndex, RValue* value);

struct BuiltinVariableRecord {
  char* name;  // owned copy
  TBuiltinVariableGetter getter;
  TBuiltinVariableSetter setter;  // null: read-only
  bool writable;
};

constexpr int kBuiltinVariableCapacity = 500;

void Variable_BuiltIn_Add(const char* name, TBuiltinVariableGetter getter,
                          TBuiltinVariableSetter setter);
int Variable_BuiltIn_Find(const char* name);
const char* Variable_BuiltIn_GetName(int index);
BuiltinVariableRecord* Variable_BuiltIn_GetRecord(int index);
int Variable_BuiltIn_GetCount();
// Makes result unset, then for a registered record answers its getter.
bool Variable_BuiltIn_Get(CInstance* self, int index, int arrayIndex, RValue* result);
// Called by the built-in variable registrars between the per-instance and the global
// built-ins: the first global built-in index becomes the current count.
void Variable_BuiltIn_BeginGlobals();
extern int g_FirstGlobalBuiltinVariable;
bool Variable_IsBuiltInName(const char* name);
void Variable_BuiltIn_FreeAll();

// ---- User names ---------------------------------------------------------------------

void Code_Variable_Init(int globalCount, int instanceCount);
VariableId Code_Variable_AddName(const char* name, int scope, int index);
VariableId Code_Variable_Resolve(const char* name);
VariableId Code_Variable_FindOrAdd(const char* name);
VariableId Code_Variable_Find(const char* name);
VariableId Code_Variable_FindSlot(void* object, const char* name);
const char* Code_Variable_GetName(void* object, int scope, VariableId id);
VariableId Code_Variable_FindForDebugger(const char* name, int scope);
int Code_Variable_GetGlobalCount();
int Code_Variable_GetInstanceCount();
// The name in slot i of the variable names (the variable 100000 + i); null when the slot
// holds none or lies outside them.
const char* Code_Variable_GetSlotName(int slot);
// Adds a name to the global-name array (compiled-code binding).
void Code_Variable_AddGlobalName(const char* name);
void Code_Variable_Shutdown();

// The code-locals table: per code entry its name and local names (copies), in the
// order of the FUNC chunk's code-locals list, which the loader parses and hands over.
struct CodeLocalsEntry {
  char* codeName;
  int32_t localCount;
  char** localNames;
};
void Code_Variable_ClearCodeLocals();
void Code_Variable_AddCodeLocals(const char* codeName, int32_t localCount,
                                 const char* const* localNames);
int Code_Variable_GetCodeLocalsCount();
const CodeLocalsEntry* Code_Variable_GetCodeLocals(int index);

// Services the registry needs from the asset module (game file strings), registered
// there at start-up. The interpreter tells whether one of its frames is running.
extern bool g_ByteCodeVersion15;  // the game file's byte code is of version 15 or later
extern int (*g_GameFileStringFind)(const char* text);  // position in the STRG chunk, -1
extern bool (*g_InterpreterFrameRunning)();

// ---- Global-reference flags and saved games -----------------------------------------

void Variable_InitGlobalReferences();
uint8_t Variable_IsGlobalReference(VariableId id);
void Variable_SetGlobalReference(VariableId id, bool value);
int Variable_GetGlobalReferenceCount();
// Frees the flags (shutdown, and a saved game without flags).
void Variable_FreeGlobalReferences();
// Replaces the flags by `count` zero bytes.
void Variable_ResizeGlobalReferences(int count);
// The global-variable section of a saved game (the values of ids 100000 + i for the
// game's globals); reading a section made for another global count, or a damaged one,
// raises "Save game format has changed" before any value is restored. The two-step
// form is in vm/globals_save.h.
bool Variable_SerialiseGlobals(IValueStream* buffer);
bool Variable_DeserialiseGlobals(IValueStream* buffer);

// Connects the registries to the value layer and the object model (variable names,
// built-in variables, method calls). Start-up runs it before anything is registered.
void VM_InitRegistries();
