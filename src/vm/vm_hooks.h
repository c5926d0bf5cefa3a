// Services of later subsystems that the value layer and the object model call: the
// variable-name registry, the built-in variable registry and the object runtime.
// Each is a hook that its subsystem registers at start-up; a null hook answers as if
// the service had nothing to offer (no name, not callable, no number).
#pragma once
#include "vm/object_base.h"

struct VMServiceHooks {
  // Variable-name registry: Code_Variable_FindOrAdd, Code_Variable_FindSlot (-1 when
  // never registered), Code_Variable_GetName (null when none).
  VariableId (*variableFindOrAdd)(const char* name);
  VariableId (*variableFindSlot)(const char* name);
  const char* (*variableGetName)(VariableId id);
  // Built-in variable registry: Variable_BuiltIn_Find (-1 when not a built-in).
  int32_t (*builtinVariableFind)(const char* name);
  // Object runtime: the number value of an object (ToNumber); false when it fails.
  bool (*objectToNumber)(VXObjectBase* object, double* out);
  // Object runtime: JS_IsCallable and JS_CallMethod. When null, method values are
  // callable and are called through their compiled function or built-in.
  bool (*isCallable)(const RValue* value);
  void (*callMethod)(VXObjectBase* self, const RValue* method, RValue* result, int argc,
                     RValue** args);
  // Object runtime: JS_NewBuiltinFunction (a function object over a built-in).
  VXObjectBase* (*newBuiltinFunction)(TBuiltinRoutine routine, const char* name, int argc);
  // Object runtime: the struct text routine (JS_StructToString) and the standard
  // property operations (JS_DefaultGetOwnProperty, ...DeleteProperty, ...DefineOwnProperty).
  TBuiltinRoutine structToString;
  TGetOwnPropertyHook defaultGetOwnProperty;
  TDeletePropertyHook defaultDeleteProperty;
  TDefineOwnPropertyHook defaultDefineOwnProperty;
  // The regular-expression library's free function for a RegExp object's blocks.
  void (*regexFree)(void* block);
  // The variable registry's count of instance variables (the slot count of new
  // structs, instances and method values).
  int32_t instanceVariableCount;
};

extern VMServiceHooks VM_Hooks;

// Helpers over the hooks with their null answers.
VariableId VM_VariableFindOrAdd(const char* name);
VariableId VM_VariableFindSlot(const char* name);
const char* VM_VariableGetName(VariableId id);
bool VM_IsCallable(const RValue* value);
void VM_CallMethod(VXObjectBase* self, const RValue* method, RValue* result, int argc,
                   RValue** args);
