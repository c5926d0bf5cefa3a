// A small world for the tests of the compiled-code surface: registries initialised, a
// global object, and a script table of compiled functions served through the runner
// hooks.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/rvalue.h"
#include "value_text.h"
#include "vm/compiled.h"
#include "vm/constants.h"
#include "vm/function_registry.h"
#include "vm/gc_hooks.h"
#include "vm/object_base.h"
#include "vm/runner_hooks.h"
#include "vm/runtime_error.h"
#include "vm/runtime_hooks.h"
#include "vm/structs.h"
#include "vm/variable_registry.h"

namespace kvtest {

struct FakeScript {
  std::string name;
  TCompiledRoutine function;
  bool constructor;
  VXObjectBase* statics;
};

inline std::vector<FakeScript>& Scripts() {
  static std::vector<FakeScript> scripts;
  return scripts;
}

inline CScript* AsScript(FakeScript* s) {
  return reinterpret_cast<CScript*>(s);
}
inline FakeScript* FromScript(CScript* s) {
  return reinterpret_cast<FakeScript*>(s);
}

inline void InstallScriptHooks() {
  g_RunnerHooks.Script_GetCount = [] { return int(Scripts().size()); };
  g_RunnerHooks.Script_Data = [](int i) -> CScript* {
    if (i < 0 || i >= int(Scripts().size())) return nullptr;
    return AsScript(&Scripts()[i]);
  };
  g_RunnerHooks.Script_Find = [](const char* name) {
    for (int i = int(Scripts().size()) - 1; i >= 0; --i) {
      if (Scripts()[i].name == name) return i;
    }
    return -1;
  };
  g_RunnerHooks.Script_GetName = [](CScript* s) { return FromScript(s)->name.c_str(); };
  g_RunnerHooks.Script_GetFunction = [](CScript* s) { return FromScript(s)->function; };
  g_RunnerHooks.Script_IsConstructor = [](CScript* s) { return FromScript(s)->constructor; };
  g_RunnerHooks.Script_StaticStructSlot = [](CScript* s) { return &FromScript(s)->statics; };
}

// Stands in for the `method` built-in: (undefined, script function index) -> an unbound
// method value over the script's compiled function.
inline void FakeMethodBuiltin(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  int index = argc > 1 ? int(args[1].val) - 100000 : -1;
  if (index < 0 || index >= int(Scripts().size())) return;
  VM_MakeMethod(&result, Scripts()[index].function, nullptr);
}

// Thrown by the exit hook so that a test sees the exit code of an ending process.
struct ProcessExit {
  int code;
};

class CompiledWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    g_RunnerHooks = RunnerHooks{};
    g_RunnerHooks.ExitProcess = [](int code) { throw ProcessExit{code}; };
    Code_Function_FreeAll();
    Variable_BuiltIn_FreeAll();
    Scripts().clear();
    VM_InitRegistries();
    Code_Variable_Init(0, 0);
    InstallScriptHooks();
    JS_RegisterVMHooks();
    Function_Add("method", FakeMethodBuiltin, 2);
    GlobalObject = VXObject_Allocate(64, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    g_Aborting = 0;
    g_ErrorsSuppressed = false;
    g_OptionHeadless = true;
    RValue_Free(&g_UnhandledExceptionHandler);
  }
  void TearDown() override {
    RValue_Free(&g_UnhandledExceptionHandler);
    g_ErrorsSuppressed = false;
    g_OptionHeadless = false;
    g_Aborting = 0;
    GlobalObject = nullptr;
    Scripts().clear();
    Code_Function_FreeAll();
    Variable_BuiltIn_FreeAll();
    g_RunnerHooks = RunnerHooks{};
  }
  // Binds every name the compiled functions hold.
  void Bind() { kvc::BindNames(); }
};

}  // namespace kvtest
