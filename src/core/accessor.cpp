// Accessor properties: objects whose reads and writes call a getter or a setter.
#include "core/accessor.h"

#include <cstring>
#include <string>

#include "vm/array_object.h"
#include "vm/gc_hooks.h"
#include "vm/runtime_error.h"
#include "vm/script_ref.h"
#include "vm/vm_hooks.h"

namespace {

// Keeps an accessor as an object with three raw pointers in the variable slots numbered here.
// Reads and stores both test for such an object first: with one, the getter or setter runs on the
// bound self or, failing that, the caller's; with any other value, a plain copy replaces the old
// content. The rest builds the struct that a code object creates once and keeps, and the text a
// method gives for itself.
constexpr VariableId kPropertySelf = 0;
constexpr VariableId kPropertyGetter = 1;
constexpr VariableId kPropertySetter = 2;

// A missing slot and a slot of another kind both read as null, which the callers take as "not
// set".
void* PropertyWord(VXObjectBase* property, VariableId id) {
  RValue* cell = property->FindValue(id);
  return cell && cell->Kind() == KIND_PTR ? cell->ptr : nullptr;
}

// The self bound at creation wins over the caller's; the caller's is used only when the property
// was created with a null one.
VXObjectBase* PropertySelf(VXObjectBase* property, CInstance* self) {
  VXObjectBase* s = static_cast<VXObjectBase*>(PropertyWord(property, kPropertySelf));
  if (!s) s = AsObject(self);
  if (!s) VM_ThrowError("Dynamically bound property called with NULL self");
  return s;
}

}  // namespace

VXObjectBase* Property_Create(VXObjectBase* boundSelf, TCompiledRoutine getter,
                              TCompiledRoutine setter) {
  VXObjectBase* p = VXObject_Allocate(3, KIND_UNSET, OBJECT_KIND_PROPERTY, false);
  p->prototype = nullptr;
  p->flags |= OBJECT_FLAG_EXTENSIBLE;
  p->className = "Property";
  p->getOwnPropertyHook = VM_Hooks.defaultGetOwnProperty;
  p->deletePropertyHook = VM_Hooks.defaultDeleteProperty;
  p->defineOwnPropertyHook = VM_Hooks.defaultDefineOwnProperty;
  // The order must match the slot numbers, because the loop uses the index as the variable id.
  void* words[3] = {boundSelf, reinterpret_cast<void*>(getter), reinterpret_cast<void*>(setter)};
  for (VariableId id = 0; id < 3; ++id) {
    RValue* cell = p->FindOrAllocValue(id);
    cell->ptr = words[id];
    cell->flags = 0;
    cell->kind = KIND_PTR;
  }
  return p;
}

bool RValue_IsPropertyObject(const RValue* v) {
  return v->Kind() == KIND_OBJECT && v->obj && v->obj->objectKind == OBJECT_KIND_PROPERTY;
}

void RValue_GetThroughProperty(RValue* result, const RValue* source, CInstance* self,
                               int32_t index) {
  if (RValue_IsPropertyObject(source)) {
    VXObjectBase* property = source->obj;
    TCompiledRoutine getter =
        reinterpret_cast<TCompiledRoutine>(PropertyWord(property, kPropertyGetter));
    if (!getter) VM_ThrowError("Unable to get property");
    VXObjectBase* s = PropertySelf(property, self);
    RValue indexValue;
    indexValue.v64 = index;
    indexValue.kind = KIND_INT64;
    RValue* args[1] = {&indexValue};
    // The old value is released before the getter overwrites it. The getter and self were fetched
    // earlier, and source is not read after this point.
    RValue_Free(result);
    getter(AsInstance(s), AsInstance(s), *result, 1, args);
    uint32_t k = result->Kind();
    // The getter wrote the result directly, so the collector is told here about an object,
    // accessor or array it stored. Arrays are reached through their own pointer member.
    if ((k == KIND_OBJECT || k == KIND_ACCESSOR || k == KIND_ARRAY) && result->obj) {
      VXObjectBase* stored =
          k == KIND_ARRAY ? static_cast<VXObjectBase*>(result->arr) : result->obj;
      GC_WriteBarrierFromRoot(stored);
    }
    return;
  }
  if (result == source) return;
  // Copied before the release, because source may live inside the value that result holds: with a
  // = a[0], releasing a first could destroy the element.
  RValue copy(*source);
  RValue_Free(result);
  memcpy(static_cast<void*>(result), &copy, sizeof(RValue));
  // The bits now belong to result. Marking the copy undefined keeps its destruction from releasing
  // them a second time.
  copy.kind = KIND_UNDEFINED;
}

void RValue_Assign(RValue* target, const RValue* source, CInstance* self, int32_t index) {
  if (RValue_IsPropertyObject(target)) {
    VXObjectBase* property = target->obj;
    TCompiledRoutine setter =
        reinterpret_cast<TCompiledRoutine>(PropertyWord(property, kPropertySetter));
    if (!setter) VM_ThrowError("Unable to set property");
    VXObjectBase* s = PropertySelf(property, self);
    RValue result(0.0);
    RValue indexValue;
    indexValue.v64 = index;
    indexValue.kind = KIND_INT64;
    // The setter gets the caller's value itself, not a copy, with its const cast away; the index
    // follows it.
    RValue* args[2] = {const_cast<RValue*>(source), &indexValue};
    setter(AsInstance(s), AsInstance(s), result, 1, args);
    return;
  }
  // Releasing the target would destroy the very value about to be stored.
  if (target == source) return;
  RValue copy(*source);
  RValue_Free(target);
  memcpy(static_cast<void*>(target), &copy, sizeof(RValue));
  copy.kind = KIND_UNDEFINED;
}

VXObjectBase* Code_NewStaticStruct() {
  VXObjectBase* s =
      VXObject_Allocate(VM_Hooks.instanceVariableCount, KIND_UNSET, OBJECT_KIND_STRUCT, false);
  s->flags |= OBJECT_FLAG_EXTENSIBLE;
  s->prototype = nullptr;
  s->className = "[[Method]]";
  // Both hooks must be set before the first struct is made; a struct made earlier stays without
  // toString.
  if (VM_Hooks.newBuiltinFunction && VM_Hooks.structToString) {
    VXObjectBase* fn = VM_Hooks.newBuiltinFunction(VM_Hooks.structToString, "toString", 0);
    if (fn) s->AddObject("toString", fn, 6);
  }
  s->getOwnPropertyHook = VM_Hooks.defaultGetOwnProperty;
  GC_AddRootObject(s);
  return s;
}

VXObjectBase* Code_GetStaticStruct(VXObjectBase*& staticStructField) {
  // The field is taken by reference, so the new struct is stored in the caller's object and later
  // calls return the same one.
  if (!staticStructField) staticStructField = Code_NewStaticStruct();
  return staticStructField;
}

void Method_toString(RValue& result, CInstance* self, CInstance*, int, RValue*) {
  std::string text = "function";
  VXObjectBase* object = AsObject(self);
  // A method named foo gives "function foo"; a null self, another kind of object or a method
  // without a name gives just "function".
  if (object && object->objectKind == OBJECT_KIND_METHOD) {
    const char* name = static_cast<CScriptRef*>(object)->name;
    if (name) {
      text += ' ';
      text += name;
    }
  }
  RValue_SetString(&result, text.c_str());
}
