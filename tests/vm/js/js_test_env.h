// A small environment for the object-layer tests: a variable-name registry, a global
// object, and the global environment built once per process.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/rvalue.h"
#include "vm/constants.h"
#include "vm/function_registry.h"
#include "vm/gc_hooks.h"
#include "vm/js/js_global.h"
#include "vm/js/js_object.h"
#include "vm/variable_registry.h"
#include "vm/vm_hooks.h"
#include "vm/vm_hooks_reset.h"

namespace jstest {

// User names numbered from 100000, as the real registry numbers them.
inline std::map<std::string, VariableId>& Names() {
  static std::map<std::string, VariableId> names;
  return names;
}
inline std::vector<std::string>& NamesById() {
  static std::vector<std::string> byId;
  return byId;
}
inline VariableId FindOrAdd(const char* name) {
  auto it = Names().find(name);
  if (it != Names().end()) return it->second;
  const VariableId id = 100000 + static_cast<VariableId>(NamesById().size());
  Names()[name] = id;
  NamesById().push_back(name);
  return id;
}
inline VariableId FindSlot(const char* name) {
  auto it = Names().find(name);
  return it == Names().end() ? -1 : it->second;
}
inline const char* GetName(VariableId id) {
  const int i = id - 100000;
  return i >= 0 && i < static_cast<int>(NamesById().size()) ? NamesById()[i].c_str() : nullptr;
}

// A built-in that the library object shows: its result is the argument count.
inline void LibraryBuiltin(RValue& result, CInstance*, CInstance*, int argc, RValue*) {
  result = RValue(static_cast<double>(argc));
}

// A reserved built-in variable that the library object shows as an accessor.
inline double& LibraryVariable() {
  static double value = 0;
  return value;
}
inline bool LibraryVariableGet(CInstance*, int, RValue* out) {
  *out = RValue(LibraryVariable());
  return true;
}
inline bool LibraryVariableSet(CInstance*, int, RValue* in) {
  LibraryVariable() = in->val;
  return true;
}

class JsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VM_Hooks.variableFindOrAdd = FindOrAdd;
    VM_Hooks.variableFindSlot = FindSlot;
    VM_Hooks.variableGetName = GetName;
    VM_Hooks.instanceVariableCount = 4;
    JS_RegisterObjectModelHooks();
    // Other tests empty the tables of built-ins: what the library shows is put back where
    // it is missing before an environment is made from them.
    int index = 0;
    if (!Code_Function_Find("js_test_library_builtin", &index)) {
      Function_Add("js_test_library_builtin", LibraryBuiltin, 3);
    }
    if (!Code_Constant_Find("js_test_constant")) Code_Constant_AddReal("js_test_constant", 42);
    if (Variable_BuiltIn_Find("async_load") < 0) {
      Variable_BuiltIn_Add("async_load", LibraryVariableGet, LibraryVariableSet);
    }
    // Another fixture may have put its own global in place since, and a collector test's
    // world frees every object it does not reach, this environment's among them: the
    // environment is made again then rather than used after it was freed.
    static VXObjectBase* global = nullptr;
    if (!global || GlobalObject != global) {
      global = VXObject_Allocate(4, KIND_UNSET, OBJECT_KIND_STRUCT, false);
      GlobalObject = global;
      JS_InitGlobalEnvironment();
    }
    GlobalObject = global;
    JS_ObjectRuntimeEnabled = true;
  }
  void TearDown() override { vmtest::ResetVmHooks(); }

  static RValue Str(const char* s) { return RValue(s); }
  static RValue Int32(int32_t i) {
    RValue v;
    v.v32 = i;
    v.kind = KIND_INT32;
    return v;
  }
  static RValue Int64(int64_t i) {
    RValue v;
    v.v64 = i;
    v.kind = KIND_INT64;
    return v;
  }
  static RValue Bool(bool b) {
    RValue v;
    v.val = b ? 1 : 0;
    v.kind = KIND_BOOL;
    return v;
  }
  static RValue Null() {
    RValue v;
    v.kind = KIND_NULL;
    return v;
  }
  static RValue Obj(VXObjectBase* o) {
    RValue v;
    v.obj = o;
    v.kind = KIND_OBJECT;
    return v;
  }
  // The own or inherited value of a property ([[Get]]).
  static RValue Get(VXObjectBase* o, const char* name) {
    RValue out;
    JS_Get(o, &out, name);
    return out;
  }
  static std::string Text(const RValue& v) {
    const char* s = RValue_GetString(&v);
    return s ? s : "<not a string>";
  }
};

}  // namespace jstest
