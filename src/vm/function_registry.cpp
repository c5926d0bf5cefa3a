// The table of built-in functions.
#include "vm/function_registry.h"

#include <cstring>

#include "core/console.h"
#include "core/hook.h"
#include "core/memory_manager.h"
#include "vm/function_table.h"
#include "vm/runner_hooks.h"

namespace function_table {
BuiltinFunctionRecord* g_functions = nullptr;
int32_t g_functionCount = 0;
}  // namespace function_table

using function_table::g_functionCount;
using function_table::g_functions;

namespace {

constexpr const char* kFunctionRegistrySource = "Files\\Code\\Code_Function";
constexpr int kGrowth = 500;

// Slots allocated, as against g_functionCount slots in use. It must change together with
// g_functions, since Function_Add relies on it to know when to allocate.
int32_t g_functionCapacity = 0;

}  // namespace

bool Function_Add(const char* name, TBuiltinRoutine routine, int argumentCount) {
  size_t length = name ? std::strlen(name) : 0;
  // The limit leaves room for the terminator: 127 characters plus the NUL fill the 128-byte field,
  // so the copy of length + 1 bytes below cannot overrun it.
  if (length == 0 || length >= kBuiltinNameSize) {
    if (DebugConsole) {
      DebugConsole->Output("Built-in function name \"%s\" is not usable (%zu characters)\n",
                           name ? name : "(null)", length);
    }
    return false;
  }
  // The table grows by 500 records at a time, and growing can move it, so a record pointer must
  // not be kept across a registration.
  if (g_functionCount >= g_functionCapacity) {
    g_functionCapacity += kGrowth;
    g_functions = static_cast<BuiltinFunctionRecord*>(
        MemoryManager_Realloc(g_functions, g_functionCapacity * sizeof(BuiltinFunctionRecord),
                              kFunctionRegistrySource, 52));
  }
  BuiltinFunctionRecord& record = g_functions[g_functionCount++];
  std::memset(&record, 0, sizeof(record));
  std::memcpy(record.name, name, length + 1);
  record.routine = routine;
  record.argumentCount = argumentCount;
  record.reserved = -1;
  return true;
}

void Function_Replace(const char* name, TBuiltinRoutine routine) {
  if (!name) return;
  for (int i = 0; i < g_functionCount; ++i) {
    if (std::strcmp(g_functions[i].name, name) == 0) {
      // Only the routine changes. The position stays the same, so indices already resolved reach
      // the new routine, and the recorded argument count stays as registered.
      g_functions[i].routine = routine;
      return;
    }
  }
}

bool Code_Function_GetInfo(int index, BuiltinFunctionRecord** record, TBuiltinRoutine* routine,
                           int* argumentCount) {
  if (index < 0 || index >= g_functionCount) return false;
  // Each output is optional: a null pointer skips it.
  if (record) *record = &g_functions[index];
  if (routine) *routine = g_functions[index].routine;
  if (argumentCount) *argumentCount = g_functions[index].argumentCount;
  return true;
}

int Code_Function_GetCount() {
  return g_functionCount;
}

BuiltinFunctionRecord* Code_Function_GetRecord(int index) {
  return function_table::Record(index);
}

// The range of the index tells the kind of callee: script 7 gives 100007, extension function 3
// gives 500003, and a built-in gives its bare position. `index` must not be null, since it is
// written even when the lookup fails.
bool Code_Function_Find(const char* name, int* index) {
  *index = kFunctionIndexNone;
  if (!name || !*name) return false;
  if (g_RunnerHooks.Script_Find) {
    int script = g_RunnerHooks.Script_Find(name);
    // Returning here lets a script hide an extension function or a built-in of the same name.
    if (script >= 0) {
      *index = kFunctionIndexScriptBase + script;
      return true;
    }
  }
  if (g_RunnerHooks.Extension_FindFunction) {
    int extension = g_RunnerHooks.Extension_FindFunction(name);
    if (extension >= 0) {
      *index = kFunctionIndexExtensionBase + extension;
      return true;
    }
  }
  // The scan runs from the oldest record, so when a name was registered twice, the first
  // registration is the one found.
  for (int i = 0; i < g_functionCount; ++i) {
    if (std::strcmp(g_functions[i].name, name) == 0) {
      *index = i;
      return true;
    }
  }
  return false;
}

void Code_Function_FreeAll() {
  MemoryManager_Free(g_functions);
  g_functions = nullptr;
  g_functionCount = 0;
  // The capacity has to drop to 0 with the pointer; otherwise the next Function_Add would skip the
  // allocation and write through null.
  g_functionCapacity = 0;
}

// Leaves the built-in table alone; Code_Function_FreeAll releases that.
void Code_Function_Shutdown() {
  Call(g_RunnerHooks.Script_Free);
}
