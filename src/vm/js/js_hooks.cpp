// Connects the object layer to the object model, the registries and the language hooks
// of compiled code and byte code, and the for-in routines behind those hooks.
#include <vector>

#include "vm/function_registry.h"
#include "vm/js/js_convert.h"
#include "vm/js/js_error.h"
#include "vm/js/js_internal.h"
#include "vm/js/js_object.h"
#include "vm/runtime_error.h"
#include "vm/runtime_hooks.h"
#include "vm/script_ref.h"
#include "vm/structs.h"
#include "vm/variable_access.h"
#include "vm/vm_hooks.h"

using js_internal::AsSelf;

namespace {

// Adapts the object layer's functions to the signatures of the engine's hook tables and supplies
// the three for-in routines. JS_RegisterObjectModelHooks installs them all, and
// JS_InitGlobalEnvironment calls it before it creates objects. A for-in loop creates an iterator
// with ForInIterator, draws names from it with ForInIteratorGetNext until undefined comes back,
// and frees it with ForInIteratorDelete. The iterator travels between these calls as a raw pointer
// in a value of kind KIND_ITERATOR, so the loop code has to keep that value and hand it back.
bool IsCallableHook(const RValue* v) {
  return v->Kind() == KIND_OBJECT && JS_IsMethod(v->obj);
}

VXObjectBase* NewBuiltinFunctionHook(TBuiltinRoutine routine, const char*, int argc) {
  return JS_NewBuiltinFunction(routine, argc, false);
}

VXObjectBase* NewStandardObjectHook() {
  return JS_NewStandardObject();
}

// Returns false and leaves out untouched when the conversion fails or gives something other than a
// number.
bool ObjectToNumberHook(VXObjectBase* object, double* out) {
  RValue v;
  v.obj = object;
  v.kind = KIND_OBJECT;
  RValue n;
  n.kind = KIND_UNSET;
  if (F_JS_ToNumber(&n, &v, false) != JS_OK || n.Kind() != KIND_NUMBER) return false;
  *out = n.val;
  return true;
}

void CallMethodHook(VXObjectBase* self, const RValue* method, RValue* result, int argc,
                    RValue** args) {
  std::vector<RValue> values;
  values.reserve(argc);
  // The hook receives an array of pointers, while JS_CallMethod takes consecutive values, so the
  // arguments are copied. If the callee assigns to an argument, the caller's value does not
  // change.
  for (int i = 0; i < argc; ++i) values.push_back(*args[i]);
  JS_CallMethod(AsSelf(self), result, method, argc, values.data());
}

void CallFunctionHook(CInstance* self, CInstance* other, RValue* result, VXObjectBase* function,
                      int argc, RValue* args) {
  // The cast is unchecked: the caller must pass a CScriptRef, not just any object.
  JS_CallFunction(self, other, result, static_cast<CScriptRef*>(function), argc, args);
}

void CallGetterHook(VXObjectBase* pair, RValue* result) {
  // The result becomes undefined before the call, so that is what the caller sees if the getter
  // stores nothing.
  RValue_Free(result);
  result->kind = KIND_UNDEFINED;
  RValue value;
  value.obj = pair;
  value.kind = KIND_OBJECT;
  JS_CallGetter(nullptr, result, &value);
}

void CallSetterHook(VXObjectBase* pair, RValue* value) {
  RValue accessor;
  accessor.obj = pair;
  accessor.kind = KIND_OBJECT;
  JS_CallSetter(nullptr, value, &accessor);
}

VXObjectBase* ScopeChainHead() {
  // Read on each call rather than captured, because the hook is registered before
  // JS_InitGlobalObject sets g_GlobalScope.
  return g_GlobalScope;
}

// ---- for-in ------------------------------------------------------------------------------

void ForInIterator(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  const RValue* v = argc > 0 ? &args[0] : &JS_UndefinedValue;
  const uint32_t k = v->Kind();
  // Looping over undefined or null is not an error. The undefined result means there is no
  // iterator, and the loop code must test for it, since ForInIteratorGetNext rejects anything but
  // KIND_ITERATOR.
  if (k == KIND_UNDEFINED || k == KIND_NULL || k == KIND_UNSET) {
    RValue_Free(&result);
    result.kind = KIND_UNDEFINED;
    return;
  }
  RValue object;
  object.kind = KIND_UNSET;
  if (F_JS_ToObject(&object, v) != JS_OK || object.Kind() != KIND_OBJECT || !object.obj) {
    JS_ThrowTypeError("Cannot convert argument of for-in loop to an object");
    return;
  }
  // Allocated with plain new and owned by the loop: unless ForInIteratorDelete runs, also on an
  // early exit, it leaks.
  auto* iterator = new JS_PropertyIterator(object.obj);
  iterator->walkPrototypes = true;
  RValue_Free(&result);
  result.ptr = iterator;
  result.kind = KIND_ITERATOR;
}

[[noreturn]] void StackInbalance() {
  VM_ThrowError(
      "For-in loop stack inbalance - expecting the iterator to be on top of the stack at this "
      "point");
}

void ForInIteratorGetNext(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc < 1 || args[0].Kind() != KIND_ITERATOR) StackInbalance();
  auto* iterator = static_cast<JS_PropertyIterator*>(args[0].ptr);
  RValue name;
  // Undefined marks the end of the names; a null iterator pointer ends the loop in the same way.
  if (iterator && iterator->GetNext(&name)) {
    result = name;
  } else {
    RValue_Free(&result);
    result.kind = KIND_UNDEFINED;
  }
}

void ForInIteratorDelete(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  const uint32_t k = argc > 0 ? args[0].Kind() : KIND_UNDEFINED;
  // Accepts the undefined that ForInIterator returns for an empty loop, so cleanup needs no
  // separate case.
  if (k == KIND_UNDEFINED) return;
  if (k != KIND_ITERATOR) StackInbalance();
  delete static_cast<JS_PropertyIterator*>(args[0].ptr);
  // Clearing the slot makes a second delete on it return early instead of freeing the iterator
  // twice.
  args[0].ptr = nullptr;
  args[0].kind = KIND_UNDEFINED;
}

}  // namespace

void JS_RegisterObjectModelHooks() {
  VM_Hooks.isCallable = IsCallableHook;
  VM_Hooks.callMethod = CallMethodHook;
  VM_Hooks.newBuiltinFunction = NewBuiltinFunctionHook;
  VM_Hooks.objectToNumber = ObjectToNumberHook;
  VM_Hooks.structToString = JS_StructToString;
  VM_Hooks.defaultGetOwnProperty = JS_DefaultGetOwnProperty;
  VM_Hooks.defaultDeleteProperty = JS_DefaultDeleteProperty;
  VM_Hooks.defaultDefineOwnProperty = JS_DefaultDefineOwnPropertyHook;

  g_JSNewStandardObject = NewStandardObjectHook;
  g_JSCallFunction = CallFunctionHook;
  g_JSCallGetter = CallGetterHook;
  g_JSCallSetter = CallSetterHook;
  g_ScopeChainHead = ScopeChainHead;

  g_ObjectRuntimeHooks.ThrowTypeError = JS_ThrowTypeError;
  g_ObjectRuntimeHooks.ThrowReferenceError = JS_ThrowReferenceError;
  // The same test as in VM_Hooks.isCallable, so both tables agree on what can be called.
  g_ObjectRuntimeHooks.IsCallable = IsCallableHook;
  g_ObjectRuntimeHooks.TryHook = JS_Exception_TryHook;
  g_ObjectRuntimeHooks.TryUnhook = JS_Exception_TryUnhook;
  g_ObjectRuntimeHooks.Throw = JS_Exception_Throw;
  g_ObjectRuntimeHooks.FinishCatch = JS_Exception_FinishCatch;
  g_ObjectRuntimeHooks.FinishFinally = JS_Exception_FinishFinally;
  g_ObjectRuntimeHooks.ForInIterator = ForInIterator;
  g_ObjectRuntimeHooks.ForInIteratorGetNext = ForInIteratorGetNext;
  g_ObjectRuntimeHooks.ForInIteratorDelete = ForInIteratorDelete;
}
