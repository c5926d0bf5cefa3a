// The value layer's and object model's hook table into later subsystems.
#include "vm/vm_hooks.h"

#include "core/accessor.h"
#include "core/hook.h"
#include "vm/function_table.h"
#include "vm/script_ref.h"

// Holds the single hook table and the calls that lower layers make through it. Zero-initialised,
// so until a subsystem registers, name look-ups give their null answers, while the callable test
// and method calls fall back to inspecting the method object.
VMServiceHooks VM_Hooks = {};

VariableId VM_VariableFindOrAdd(const char* name) {
  return Ask(VM_Hooks.variableFindOrAdd, -1, name);
}
VariableId VM_VariableFindSlot(const char* name) {
  return Ask(VM_Hooks.variableFindSlot, -1, name);
}
const char* VM_VariableGetName(VariableId id) {
  return Ask(VM_Hooks.variableGetName, nullptr, id);
}

bool VM_IsCallable(const RValue* value) {
  if (VM_Hooks.isCallable) return VM_Hooks.isCallable(value);
  return value->Kind() == KIND_OBJECT && value->obj && value->obj->objectKind == OBJECT_KIND_METHOD;
}

void VM_CallMethod(VXObjectBase* self, const RValue* method, RValue* result, int argc,
                   RValue** args) {
  // VM_InitRegistries fills this hook, so the direct dispatch below serves only while it is null.
  if (VM_Hooks.callMethod) {
    VM_Hooks.callMethod(self, method, result, argc, args);
    return;
  }
  if (method->Kind() != KIND_OBJECT || !method->obj ||
      method->obj->objectKind != OBJECT_KIND_METHOD) {
    // Returns with `result` untouched, so a caller that reads it must have set it beforehand.
    return;
  }
  CScriptRef* ref = static_cast<CScriptRef*>(method->obj);
  // A bound object wins over the caller's: a method bound to A and called with self B runs on A.
  VXObjectBase* s =
      ref->boundSelf.Kind() == KIND_OBJECT && ref->boundSelf.obj ? ref->boundSelf.obj : self;
  if (ref->compiledFunction) {
    ref->compiledFunction(AsInstance(s), AsInstance(s), *result, argc, args);
  } else if (ref->builtinFunction) {
    // Built-ins take their arguments as one array of values.
    RValue* flat = argc > 0 ? new RValue[argc] : nullptr;
    // `args` holds pointers, so the values are copied into one contiguous block; with argc 0
    // `flat` stays null.
    for (int i = 0; i < argc; ++i) flat[i] = *args[i];
    function_table::Invoke(ref->builtinFunction, -1, *result, AsInstance(s), AsInstance(s), argc,
                           flat);
    delete[] flat;
  }
}
