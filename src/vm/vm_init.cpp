// Connects the registries to the value layer and the object model, which reach them
// through hooks because they are built first.
#include "core/accessor.h"
#include "vm/function_registry.h"
#include "vm/variable_registry.h"
#include "vm/vm_hooks.h"

namespace {

const char* VariableName(VariableId id) {
  return Code_Variable_GetName(nullptr, 0, id);
}

void CallMethodFromValueLayer(VXObjectBase* self, const RValue* method, RValue* result, int argc,
                              RValue** args) {
  VM_CallMethod(AsInstance(self), AsInstance(self), result, argc, const_cast<RValue*>(method),
                args);
}

}  // namespace

void VM_InitRegistries() {
  VM_Hooks.variableFindOrAdd = Code_Variable_FindOrAdd;
  VM_Hooks.variableFindSlot = [](const char* name) {
    return Code_Variable_FindSlot(nullptr, name);
  };
  VM_Hooks.variableGetName = VariableName;
  VM_Hooks.builtinVariableFind = Variable_BuiltIn_Find;
  VM_Hooks.callMethod = CallMethodFromValueLayer;
}
