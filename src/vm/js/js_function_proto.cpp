// Function.prototype: toString, apply, call and bind (ECMA-262 5.1 clause 15.3.4).
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/hash_map.h"
#include "core/value_convert.h"
#include "vm/gc_hooks.h"
#include "vm/js/js_convert.h"
#include "vm/js/js_error.h"
#include "vm/js/js_global.h"
#include "vm/js/js_internal.h"
#include "vm/js/js_object.h"
#include "vm/runner_hooks.h"
#include "vm/runtime_hooks.h"
#include "vm/script_ref.h"
#include "vm/vm_hooks.h"

using js_internal::AsSelf;
using js_internal::RootGuard;

namespace {

// Implements toString, apply, call and bind as built-in routines that receive the function as
// self. The last three pass self through SelfFunction, which throws a TypeError and returns null
// for a non-callable, so they stop there; toString makes its own, stricter test. ThisValue then
// turns the first script argument into the object to run on. apply and call go straight on to
// JS_CallFunction, while bind stores that object, the leading arguments and the target on a new
// function object for a later call.
CScriptRef* SelfFunction(CInstance* self, const char* failText) {
  VXObjectBase* object = self;
  if (!JS_IsMethod(object)) {
    JS_ThrowTypeError(failText);
    return nullptr;
  }
  return static_cast<CScriptRef*>(object);
}

// The this value of apply, call and bind.
VXObjectBase* ThisValue(const RValue* thisArg, RValue* holder) {
  // An object goes through as it stands; a primitive is wrapped, and the caller's holder keeps the
  // wrapper. Whatever yields no object falls back to g_GlobalScope.
  if (thisArg->Kind() == KIND_OBJECT) return thisArg->obj;
  if (JS_IsPrimitive(thisArg)) {
    holder->kind = KIND_UNSET;
    if (F_JS_ToObject(holder, thisArg) == JS_OK && holder->Kind() == KIND_OBJECT)
      return holder->obj;
  }
  return g_GlobalScope;
}

}  // namespace

void JS_Function_toString(RValue& result, CInstance* self, CInstance*, int, RValue*) {
  VXObjectBase* object = self;
  // The null tests must come before strcmp. The class name has to match exactly, so the prototype
  // object, which JS_InitFunctionObject labels [[Function]], takes the TypeError path.
  if (!object || !object->className || strcmp(object->className, "Function") != 0 ||
      !JS_IsMethod(object)) {
    JS_ThrowTypeError("NoMessage");
    return;
  }
  auto* f = static_cast<CScriptRef*>(object);
  char text[1024];
  const char* scriptName = f->scriptRecord && g_RunnerHooks.Script_GetName
                               ? g_RunnerHooks.Script_GetName(f->scriptRecord)
                               : nullptr;
  if (f->scriptRecord) {
    snprintf(text, sizeof text, "function %s() {}", scriptName ? scriptName : "");
  } else {
    // A built-in has no script name, so its routine address stands in, zero-padded to pointer
    // width: with 8-byte pointers, address 0x1400 prints as 0000000000001400.
    snprintf(text, sizeof text, "function %0*" PRIXPTR "() {}", static_cast<int>(2 * sizeof(void*)),
             reinterpret_cast<uintptr_t>(f->builtinFunction));
  }
  RValue_SetString(&result, text);
}

void JS_Function_apply(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
  CScriptRef* f = SelfFunction(self, "Using Function.prototype.apply on a non-callable object");
  if (!f) return;
  RValue holder;
  VXObjectBase* t = ThisValue(argc > 0 ? &args[0] : &JS_UndefinedValue, &holder);
  const RValue* list = argc > 1 ? &args[1] : &JS_UndefinedValue;
  if (list->Kind() == KIND_UNDEFINED || list->Kind() == KIND_NULL) {
    JS_CallFunction(AsSelf(t), AsSelf(t), &result, f, 0, nullptr);
    return;
  }
  if (list->Kind() != KIND_OBJECT || !list->obj) {
    JS_ThrowTypeError("Second argument to Function.prototype.apply is not an object");
    return;
  }
  RValue length;
  JS_Get(list->obj, &length, "length");
  // Any object with a numeric length serves as the list, not just an array. A length of another
  // kind, NaN or a negative number counts as 0, and a fraction is cut off, so 2.7 reads two
  // elements.
  const double n = length.Kind() == KIND_NUMBER ? length.val : 0;
  const int count = n > 0 ? static_cast<int>(n) : 0;
  std::vector<RValue> values(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    char name[32];
    snprintf(name, sizeof name, "%d", i);
    JS_Get(list->obj, &values[i], name);
  }
  JS_CallFunction(AsSelf(t), AsSelf(t), &result, f, count, values.data());
}

void JS_Function_call(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
  CScriptRef* f = SelfFunction(self, "Using Function.prototype.call on a non-callable object");
  if (!f) return;
  RValue holder;
  VXObjectBase* t = ThisValue(argc > 0 ? &args[0] : &JS_UndefinedValue, &holder);
  // The first argument is the this value and is not passed on: f.call(o, 1, 2) arrives with argc 3
  // and calls f with two arguments starting at args + 1.
  JS_CallFunction(AsSelf(t), AsSelf(t), &result, f, argc > 0 ? argc - 1 : 0,
                  argc > 1 ? args + 1 : nullptr);
}

void JS_ThrowTypeErrorRoutine(RValue&, CInstance*, CInstance*, int, RValue*) {
  JS_ThrowTypeError("NoMessage");
}

void JS_Function_bind(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
  CScriptRef* f = SelfFunction(self, "Using Function.prototype.bind on a non-callable object");
  if (!f) return;
  CScriptRef* bound = js_internal::NewScriptRef();
  js_internal::SetObjectValue(&result, bound);
  // The steps below allocate cells, accessor pairs and the argument list, so bound stays rooted
  // until the function returns.
  RootGuard root(bound);
  // The bound function is a function object like its target: it answers the Function
  // prototype's methods and typeof, instanceof and toString as its target does.
  bound->className = "Function";
  bound->flags |= OBJECT_FLAG_EXTENSIBLE;
  js_internal::SetDefaultHooks(bound);
  JS_SetPrototype(bound, f->prototype);
  bound->instanceOfHook = f->instanceOfHook;

  // Copies the target's own properties, among them the length that is adjusted further down.
  if (f->propertyMap) {
    PropertyMapIterator it;
    VariableId id;
    while (auto* entry = PropertyMap_Next(f->propertyMap, &it, &id)) {
      JS_StoreCell(bound->FindOrAllocValue(id), entry->value);
    }
  }
  // Added after the copy loop, so a property copied from the target cannot overwrite these
  // throwing accessors.
  bound->AddObject(
      "caller", JS_NewBuiltinAccessorPair(JS_ThrowTypeErrorRoutine, JS_ThrowTypeErrorRoutine), 0);
  bound->AddObject("arguments",
                   JS_NewBuiltinAccessorPair(JS_ThrowTypeErrorRoutine, JS_ThrowTypeErrorRoutine),
                   0);
  if (RValue* length = bound->FindValueByName("length")) {
    if (length->Kind() != KIND_UNSET) {
      // Bound arguments no longer count as expected ones: a target of length 3 bound with (o, 1)
      // has argc 2 and gets 3 - 1 = 2. More bound arguments than parameters give 0, not a negative
      // length.
      const int32_t n = RValue_ToInt32(length) - (argc > 0 ? argc - 1 : 0);
      const uint32_t flags = length->flags;
      RValue_Free(length);
      length->val = n > 0 ? n : 0;
      length->kind = KIND_NUMBER;
      length->flags = flags;
    }
  }
  RValue holder;
  VXObjectBase* t = ThisValue(argc > 0 ? &args[0] : &JS_UndefinedValue, &holder);
  bound->boundSelf.obj = t;
  bound->boundSelf.flags = 0;
  bound->boundSelf.kind = KIND_OBJECT;
  // The pointer was stored directly in boundSelf, so the collector has to be told of the new
  // reference; t may be null.
  if (t) GC_WriteBarrier(bound, t);

  const int count = argc > 1 ? argc - 1 : 0;
  RValue boundArgs;
  if (JS_StandardObjects.createArrayObject) {
    JS_StandardObjects.createArrayObject(&boundArgs, count, argc > 1 ? args + 1 : nullptr);
  } else {
    // Without Array objects the bound arguments live in an array-like Arguments object.
    JS_CreateArgumentsObject(&boundArgs, nullptr, count, argc > 1 ? args + 1 : nullptr, true);
  }
  bound->AddValue("[[BoundArgs]]", boundArgs, 0);
  // The target: a call of the bound function calls it (see JS_CallFunction).
  bound->AddObject("[[TargetFunction]]", f, 0);
}
