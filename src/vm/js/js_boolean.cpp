// The Boolean constructor, Boolean.prototype and Boolean wrapper objects.
#include "vm/js/js_boolean.h"

#include "vm/gc_hooks.h"
#include "vm/js/js_error.h"
#include "vm/js/js_object.h"
#include "vm/js/js_object_ctor_helpers.h"
#include "vm/script_ref.h"

using namespace js_std;

namespace {

// Boolean called as a plain function gives back a primitive and creates no wrapper object. With no
// arguments the test short-circuits to false before args is touched.
void BooleanCall(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  SetBool(&result, argc > 0 && JS_ToBoolean(&args[0]));
}

// JS_InitBooleanObject installs this as the constructHook, so construction yields a wrapper object
// where the plain call through BooleanCall yields a primitive.
void BooleanConstruct(RValue& result, VXObjectBase*, CInstance*, int argc, RValue* args) {
  JS_NewBooleanObject(result, nullptr, nullptr, argc, args);
}

void BooleanToStringRoutine(RValue& result, CInstance* self, CInstance*, int, RValue*) {
  VXObjectBase* o = SelfObject(self);
  if (!HasClass(o, "Boolean"))
    return JS_ThrowTypeError("Boolean.toString : object is not a Boolean");
  const RValue* v = OwnCell(o, "[[PrimitiveValue]]");
  SetString(&result, !v ? "unknown-bool" : v->val != 0 ? "true" : "false");
}

void ValueOfRoutine(RValue& result, CInstance* self, CInstance*, int, RValue*) {
  VXObjectBase* o = SelfObject(self);
  if (!HasClass(o, "Boolean"))
    return JS_ThrowTypeError("Boolean.valueOf : object is not a Boolean");
  const RValue* v = OwnCell(o, "[[PrimitiveValue]]");
  if (v) SetBool(&result, v->v64 != 0);
}

// Adapts the wrapper constructor to the signature that F_JS_ToObject calls. The const value is
// copied because JS_NewBooleanObject takes a mutable argument array, here of length one.
void NewBooleanHook(RValue* out, const RValue* value) {
  RValue copy(*value);
  JS_NewBooleanObject(*out, nullptr, nullptr, 1, &copy);
}

}  // namespace

void JS_NewBooleanObject(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  VXObjectBase* o = JS_NewStandardObject();
  SetObjectValue(&result, o);
  // Keeps the new object rooted for the rest of the function, because its properties and the
  // holder object are created after it.
  RootGuard root(o);
  JS_SetPrototype(o, JS_BooleanPrototype);
  o->className = "Boolean";
  // An object argument converts to true whatever it wraps, so a wrapper built from another wrapper
  // that holds false itself holds true.
  o->AddBool("[[PrimitiveValue]]", argc > 0 && JS_ToBoolean(&args[0]), 0);
  VXObjectBase* holder = JS_NewStandardObject();
  holder->AddObject("constructor", o, JS_ATTR_METHOD);
  JS_SetInternalSlotObject(o, JS_SLOT_0, holder, 0);
}

void JS_InitBooleanObject() {
  VXObjectBase* proto = JS_NewStandardObject();
  GC_AddRootObject(proto);
  JS_BooleanPrototype = proto;
  proto->className = "Boolean";
  proto->AddBool("[[PrimitiveValue]]", false, 0);
  proto->AddObject("toString", JS_NewBuiltinFunction(BooleanToStringRoutine, 0, false), 0);
  proto->AddObject("valueOf", JS_NewBuiltinFunction(ValueOfRoutine, 0, false), 0);
  CScriptRef* constructor = JS_NewBuiltinFunction(BooleanCall, 0, false);
  constructor->constructHook = BooleanConstruct;
  JS_SetInternalSlotObject(constructor, JS_SLOT_0, proto, JS_ATTR_METHOD);
  proto->AddObject("constructor", constructor, 0);
  if (GlobalObject) GlobalObject->AddObject("Boolean", constructor, 0);
  // F_JS_ToObject reads this entry for booleans; while it is null, that conversion returns
  // JS_FAILED.
  JS_StandardObjects.newBooleanObject = NewBooleanHook;
}
