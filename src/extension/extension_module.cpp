// The extension module's registration: every slot it fills, in one place.
#include "extension/extension_module.h"

#include "assets/chunk_tags.h"
#include "assets/chunk_walker.h"
#include "core/hook.h"
#include "extension/extension_main.h"
#include "extension/extension_records.h"
#include "extension/external_functions.h"
#include "run/frame_hooks.h"
#include "run/misc_builtins.h"
#include "run/runner_slots.h"
#include "vm/runner_hooks.h"

// Hands the extension code to the rest of the program by filling hooks: the EXTN chunk reader,
// look-up and calls by id, preparation, the files' start and end functions, and the
// external-library services.
void Extension_RegisterModule() {
  GameData_RegisterChunkReader(ChunkTag("EXTN"), Extension_Load);
  Fill(g_RunnerHooks.Extension_FindFunction,
       [](const char* name) -> int { return Extension_FindFunctionId(name); });
  // The boolean answer is dropped here, so a caller through this hook isn't told that an id has no
  // function; its result is then left as it was.
  Fill(g_RunnerHooks.Extension_CallFunction, [](int id, int argc, RValue* args, RValue* result) {
    Extension_CallFunction(id, argc, args, result);
  });
  Fill(g_RunnerSlots.Extension_Prepare, Extension_Prepare);
  Fill(g_FrameHooks.ExtensionsInitialise, Extension_CallInitFunctions);
  Fill(g_FrameHooks.ExtensionsFinalise, Extension_CallFinalFunctions);
  Fill(g_MiscHooks.dllDefine, [](const char* dll, const char* name, int32_t callType, int32_t count,
                                 const bool* isString, bool resultIsString) {
    int32_t kinds[kDllMaxArguments] = {};
    // The copy stops at the array's size, but the full count is passed on, so DLL_Define still
    // sees and refuses an oversized list.
    for (int32_t i = 0; i < count && i < kDllMaxArguments; ++i) kinds[i] = isString[i] ? 1 : 0;
    return DLL_Define(dll, name, callType, count, kinds, resultIsString ? 1 : 0);
  });
  Fill(g_MiscHooks.dllCall, DLL_Call);
  Fill(g_MiscHooks.dllFree, DLL_Free);
}
