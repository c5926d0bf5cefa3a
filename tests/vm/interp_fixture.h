// A small world for the interpreter tests: registries, the interpreter's hooks, the
// test string table, code objects made from listings, scripts over them and fake
// instances served through the runner hooks.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/memory_manager.h"
#include "core/rvalue.h"
#include "core/value_array.h"
#include "interp_asm.h"
#include "value_text.h"
#include "vm/code_object.h"
#include "vm/function_registry.h"
#include "vm/gc_hooks.h"
#include "vm/instance.h"
#include "vm/interp.h"
#include "vm/object_base.h"
#include "vm/runner_hooks.h"
#include "vm/runtime_error.h"
#include "vm/runtime_hooks.h"
#include "vm/variable_registry.h"

namespace kvtest {

struct InterpScript {
  std::string name;
  CCode* code;
};

inline std::deque<InterpScript>& InterpScripts() {
  static std::deque<InterpScript> scripts;
  return scripts;
}

inline std::vector<CInstance*>& RoomInstances() {
  static std::vector<CInstance*> list;
  return list;
}

class InterpWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    g_RunnerHooks = RunnerHooks{};
    Code_Function_FreeAll();
    Variable_BuiltIn_FreeAll();
    InterpScripts().clear();
    RoomInstances().clear();
    AsmStrings().clear();
    VM_InitRegistries();
    Code_Variable_Init(0, 0);
    JS_RegisterVMHooks();
    g_ObjectRuntimeHooks = ObjectRuntimeHooks{};
    VM_InterpInit();
    g_VMGameString = AsmString;
    g_VMStructRuntime = true;
    g_VMBadRefsIgnore = false;
    g_VMDebuggerHooks = VMDebuggerHooks{};
    GlobalObject = VXObject_Allocate(64, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    g_ErrorsSuppressed = false;
    g_OptionHeadless = true;
    g_RunnerHooks.Script_Data = [](int i) -> CScript* {
      if (i < 0 || i >= int(InterpScripts().size())) return nullptr;
      return reinterpret_cast<CScript*>(&InterpScripts()[size_t(i)]);
    };
    g_RunnerHooks.Script_Find = [](const char* name) {
      for (size_t i = 0; i < InterpScripts().size(); ++i)
        if (InterpScripts()[i].name == name) return int(i);
      return -1;
    };
    g_RunnerHooks.Script_GetName = [](CScript* s) {
      return reinterpret_cast<InterpScript*>(s)->name.c_str();
    };
    g_RunnerHooks.Script_GetCode = [](CScript* s) {
      return reinterpret_cast<InterpScript*>(s)->code;
    };
    g_RunnerHooks.Room_ForEachActiveInstance = [](InstanceVisitor visit, void* context) {
      for (CInstance* i : RoomInstances())
        if (!visit(i, context)) break;
      return true;
    };
    g_RunnerHooks.InstanceIdMap_Find = [](int32_t id) -> CInstance* {
      for (CInstance* i : RoomInstances())
        if (i->id == id) return i;
      return nullptr;
    };
  }
  void TearDown() override {
    for (CCode* c : codes_) delete c;
    codes_.clear();
    for (CInstance* i : RoomInstances()) delete i;
    RoomInstances().clear();
    InterpScripts().clear();
    g_ErrorsSuppressed = false;
    g_OptionHeadless = false;
    g_VMDebuggerHooks = VMDebuggerHooks{};
    Code_Function_FreeAll();
    Variable_BuiltIn_FreeAll();
    g_RunnerHooks = RunnerHooks{};
  }

  // A code object over the listing's byte code.
  CCode* Code(const std::string& listing, int32_t argumentCount = 0, int32_t localCount = 8,
              const char* name = "kvl_Test") {
    std::vector<uint8_t> bytes = Assembler().Assemble(listing);
    return CodeFromBytes(bytes, argumentCount, localCount, name);
  }
  CCode* CodeFromBytes(const std::vector<uint8_t>& bytes, int32_t argumentCount, int32_t localCount,
                       const char* name) {
    auto* code = new CCode(-1 & 0x7FFFFFFF, 0);
    code->name = name;
    code->codeName = name;
    auto* buffer = new VMBuffer();
    buffer->size = int32_t(bytes.size());
    buffer->localCount = localCount;
    buffer->byteCode = static_cast<uint8_t*>(
        MemoryManager_Alloc(uint32_t(bytes.size() + 4), __FILE__, __LINE__, true));
    memcpy(buffer->byteCode, bytes.data(), bytes.size());
    code->byteCode = buffer;
    code->argumentCount = argumentCount;
    code->localCount = localCount;
    codes_.push_back(code);
    return code;
  }
  // Registers a script (function index 100000 + its position) over a listing.
  void Script(const std::string& name, const std::string& listing, int32_t argumentCount = 0) {
    // Registered first, so that the listing can call the script itself.
    InterpScripts().push_back(InterpScript{name, nullptr});
    const size_t at = InterpScripts().size() - 1;
    CCode* code = Code(listing, argumentCount, 8, "script");
    code->name = code->codeName = InterpScripts()[at].name.c_str();
    InterpScripts()[at].code = code;
  }

  RValue Run(CCode* code, std::vector<RValue> args = {}, CInstance* self = nullptr) {
    RValue result;
    VM_ExecuteScript(code, self, self, &result, nullptr, int(args.size()), args.data(), 0, nullptr);
    return result;
  }
  RValue Run(const std::string& listing, std::vector<RValue> args = {}, CInstance* self = nullptr) {
    return Run(Code(listing), std::move(args), self);
  }

  // The message of the runtime error the run raises ("" when none).
  std::string ErrorOf(const std::string& listing) {
    try {
      Run(listing);
    } catch (const VXKVLException& e) {
      return e.what();
    }
    return "";
  }

  CInstance* Instance(int32_t id, int32_t objectIndex = 0) {
    auto* i = new CInstance(0, 0, id, objectIndex, false);
    RoomInstances().push_back(i);
    return i;
  }

  std::vector<CCode*> codes_;
};

}  // namespace kvtest
