// Connects the loader and the code objects to the script runtime's registries.
#include "run/runner_glue.h"

#include "assets/code_tables.h"
#include "assets/compiled_code.h"
#include "assets/game_data_hooks.h"
#include "core/console.h"
#include "core/random.h"
#include "run/startup.h"
#include "vm/code_object.h"
#include "vm/function_registry.h"
#include "vm/gc.h"
#include "vm/gc_container.h"
#include "vm/gc_hooks.h"
#include "vm/interp.h"
#include "vm/js/js_global.h"
#include "vm/js/js_math.h"
#include "vm/js/js_object_ctor.h"
#include "vm/object_base.h"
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

// The global object (self of global code) with the collector's root container stored in
// it. Made by the chunk walk, or earlier by the object runtime when the header asks for
// it; it lives for the run.
void EnsureGlobalObject(int globalCount, int instanceCount) {
  if (GlobalObject) return;
  const int slots = globalCount > instanceCount ? globalCount : instanceCount;
  GlobalObject = VXObject_Allocate(slots, KIND_UNSET, OBJECT_KIND_STRUCT, false);
  RootContainer = new GCObjectContainer();
  GlobalObject->AddObject("ObjectContainer", RootContainer, 0);
  GC_AddGlobalRoot(GlobalObject);
}

void BeginWalkObjects(int globalCount, int instanceCount) {
  GC_SetCurrentGeneration(4);
  EnsureGlobalObject(globalCount, instanceCount);
  GC_StartThread();
}

void EndWalkObjects() {
  GC_SetCurrentGeneration(0);
}

// The standard objects must be in the initialiser table before the global
// environment is built from it.
void InitObjectRuntime() {
  GC_SetCurrentGeneration(4);
  EnsureGlobalObject(0, 0);
  JS_RegisterStandardObjects();
  JS_InitGlobalEnvironment();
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
  // Byte code's string operands index the game file's string list.
  g_VMGameString = GameFile_String;
  h.BeginWalkObjects = BeginWalkObjects;
  h.EndWalkObjects = EndWalkObjects;
  h.JS_InitGlobalEnvironment = InitObjectRuntime;
  h.JS_CreateResourceObject = JS_CreateResourceObject;
  JS_RandomRealHook = Random_Real;
}
