// Standard objects, function objects and their calls, accessor pairs, the arguments
// object, and the struct text of the shared "[[Object]]" prototype.
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/hash_map.h"
#include "core/hook.h"
#include "core/memory_manager.h"
#include "core/value_array.h"
#include "core/value_text.h"
#include "vm/function_table.h"
#include "vm/gc_hooks.h"
#include "vm/js/js_convert.h"
#include "vm/js/js_error.h"
#include "vm/js/js_global.h"
#include "vm/js/js_internal.h"
#include "vm/js/js_object.h"
#include "vm/script_ref.h"
#include "vm/vm_hooks.h"

using js_internal::AsSelf;
using js_internal::RootGuard;

namespace js_internal {

CScriptRef* NewScriptRef() {
  return new CScriptRef(VM_Hooks.instanceVariableCount, KIND_UNSET);
}

// Gives the object the ordinary property behaviour. Objects with special lookup, such as the
// arguments object, replace single hooks afterwards.
void SetDefaultHooks(VXObjectBase* object) {
  object->getOwnPropertyHook = JS_DefaultGetOwnProperty;
  object->deletePropertyHook = JS_DefaultDeleteProperty;
  object->defineOwnPropertyHook = JS_DefaultDefineOwnPropertyHook;
}

}  // namespace js_internal

using js_internal::NewScriptRef;
using js_internal::SetDefaultHooks;

namespace {

// Created by the first JS_MakeStandardObject call and kept as a collector root from then on.
VXObjectBase* g_StructPrototype = nullptr;  // the shared "[[Object]]" prototype

VXObjectBase* NewStruct() {
  return VXObject_Allocate(VM_Hooks.instanceVariableCount, KIND_UNSET, OBJECT_KIND_STRUCT, false);
}

// A function object of class "Function" over the Function prototype, default hooks.
CScriptRef* NewFunctionObject() {
  CScriptRef* f = NewScriptRef();
  f->flags |= OBJECT_FLAG_EXTENSIBLE;
  f->className = "Function";
  SetDefaultHooks(f);
  JS_SetPrototype(f, JS_FunctionPrototype);
  f->instanceOfHook = JS_HasInstance;
  return f;
}

VariableId LengthId() {
  // The id of "length" is looked up once and then reused, which spares a name lookup on each
  // byte-code call.
  static VariableId id = -1;
  if (id < 0) id = VM_VariableFindOrAdd("length");
  return id;
}

// `accessorCall` is true for getters and setters run by CallAccessor and false for ordinary calls
// from JS_CallFunction.
void RunByteCode(CScriptRef* f, CInstance* self, CInstance* other, RValue* result, int argc,
                 RValue* args, bool accessorCall) {
  Call(JS_Interpreter.runFunction, f, self, other, result, argc, args, accessorCall);
}

}  // namespace

// The barrier tells the collector about the new reference from object to prototype. Code that
// stores a non-null prototype should come through here; a null one needs no barrier.
void JS_SetPrototype(VXObjectBase* object, VXObjectBase* prototype) {
  object->prototype = prototype;
  if (prototype) GC_WriteBarrier(object, prototype);
}

// ---- standard objects ---------------------------------------------------------------------

void JS_MakeStandardObject(RValue* value) {
  VXObjectBase* object = value->obj;
  object->flags |= OBJECT_FLAG_EXTENSIBLE;
  object->className = "Object";
  SetDefaultHooks(object);
  if (!g_StructPrototype) {
    VXObjectBase* proto = NewStruct();
    proto->flags |= OBJECT_FLAG_EXTENSIBLE;
    // A null prototype ends the chain here, so property lookups stop at the shared prototype.
    proto->prototype = nullptr;
    proto->className = "[[Object]]";
    proto->AddObject("toString", JS_NewBuiltinFunction(JS_StructToString, 0, false),
                     JS_ATTR_METHOD);
    proto->getOwnPropertyHook = JS_DefaultGetOwnProperty;
    GC_AddRootObject(proto);
    // Published last, after the prototype is complete and rooted.
    g_StructPrototype = proto;
  }
  JS_SetPrototype(object, g_StructPrototype);
}

void JS_SetStandardObject(VXObjectBase* object) {
  JS_SetPrototype(object, JS_ObjectPrototype);
  object->flags |= OBJECT_FLAG_EXTENSIBLE;
  object->className = "Object";
  SetDefaultHooks(object);
}

VXObjectBase* JS_NewStandardObject() {
  VXObjectBase* object = NewStruct();
  JS_SetStandardObject(object);
  return object;
}

void JS_NewStandardObject(RValue* out) {
  js_internal::SetObjectValue(out, JS_NewStandardObject());
}

// The construct hook for functions without a special one of their own: `new` gives an empty
// standard object, and the arguments are ignored.
void JS_ConstructPlainObject(RValue& result, VXObjectBase*, CInstance*, int, RValue*) {
  JS_NewStandardObject(&result);
}

// `length` is only the value of the "length" property. The routine still gets the real argument
// count and must check it itself.
CScriptRef* JS_NewBuiltinFunction(TBuiltinRoutine routine, int length, bool constructible) {
  CScriptRef* f = NewFunctionObject();
  f->builtinFunction = routine;
  if (constructible) f->constructHook = JS_ConstructPlainObject;
  f->AddNumber("length", length, 0);
  return f;
}

void JS_AddMethod(VXObjectBase* object, const char* name, TBuiltinRoutine routine, int length) {
  object->AddObject(name, JS_NewBuiltinFunction(routine, length, false), JS_ATTR_METHOD);
}

// The routine is kept as a pointer property, and `builtinFunction` is not set here. CallAccessor
// relies on this: it looks for the property after finding neither a script record nor a built-in
// routine.
CScriptRef* JS_NewNativeAccessorFunction(TNativeAccessor routine, bool isSetter) {
  CScriptRef* f = NewScriptRef();
  f->AddPointer("[[Call_Cpp_Builtin]]", reinterpret_cast<void*>(routine), 0);
  f->instanceOfHook = JS_HasInstance;
  f->constructHook = JS_ConstructPlainObject;
  f->AddNumber("length", isSetter ? 1 : 0, 0);
  return f;
}

namespace {

// The function is stored as an object first and its cell marked as an accessor afterwards. The
// order matters, because storing the object sets the cell's kind.
void SetAccessorSlot(VXObjectBase* pair, VariableId slot, VXObjectBase* function) {
  JS_SetInternalSlotObject(pair, slot, function, 0);
  pair->GetValueCell(slot)->kind = KIND_ACCESSOR;
}

}  // namespace

// Slot 0 holds the getter and slot 1 the setter. A null routine leaves its slot as
// JS_NewAccessorPair made it, and CallAccessor treats an absent function as undefined on reading
// and as no action on writing.
VXObjectBase* JS_NewNativeAccessorPair(TNativeAccessor getter, TNativeAccessor setter) {
  VXObjectBase* pair = JS_NewAccessorPair();
  if (getter) SetAccessorSlot(pair, JS_SLOT_0, JS_NewNativeAccessorFunction(getter, false));
  if (setter) SetAccessorSlot(pair, JS_SLOT_1, JS_NewNativeAccessorFunction(setter, true));
  return pair;
}

VXObjectBase* JS_NewBuiltinAccessorPair(TBuiltinRoutine getter, TBuiltinRoutine setter) {
  VXObjectBase* pair = JS_NewAccessorPair();
  if (getter) SetAccessorSlot(pair, JS_SLOT_0, JS_NewBuiltinFunction(getter, 0, false));
  if (setter) SetAccessorSlot(pair, JS_SLOT_1, JS_NewBuiltinFunction(setter, 0, false));
  return pair;
}

// ---- calls ------------------------------------------------------------------------------------

namespace {

// A function made by bind holds its target and its bound arguments; calling it calls the
// target with the bound self and the bound arguments before the given ones.
int CallBound(CInstance* self, CInstance* other, RValue* result, CScriptRef* f, int argc,
              RValue* args) {
  // The target must be a callable object. A missing target, or a function that names itself as its
  // target, ends the call with JS_OK and leaves `result` alone; the second test also prevents
  // endless recursion.
  VXObjectBase* target = nullptr;
  if (RValue* cell = f->FindValueByName("[[TargetFunction]]")) {
    if (cell->Kind() == KIND_OBJECT && JS_IsMethod(cell->obj)) target = cell->obj;
  }
  if (!target || target == f) return JS_OK;
  std::vector<RValue> all;
  if (RValue* bound = f->FindValueByName("[[BoundArgs]]")) {
    if (bound->Kind() == KIND_OBJECT && bound->obj) {
      RValue length;
      JS_Get(bound->obj, &length, "length");
      // The bound arguments are read as the properties "0", "1" and so on, up to their "length".
      // With two bound arguments and one given, the target gets three: both bound ones, then the
      // given one.
      const int n = static_cast<int>(JS_ToInteger(&length));
      for (int i = 0; i < n; ++i) {
        char name[32];
        snprintf(name, sizeof name, "%d", i);
        all.emplace_back();
        JS_Get(bound->obj, &all.back(), name);
      }
    }
  }
  for (int i = 0; i < argc; ++i) all.push_back(args[i]);
  // `self` is already the bound one here, as JS_CallFunction replaced it before coming to
  // CallBound. Going through JS_CallFunction again lets the target be any kind of function, even
  // another bound one.
  return JS_CallFunction(self, other, result, static_cast<CScriptRef*>(target),
                         static_cast<int>(all.size()), all.data());
}

}  // namespace

int JS_CallFunction(CInstance* self, CInstance* other, RValue* result, CScriptRef* f, int argc,
                    RValue* args) {
  // A bound self overrides the caller's self for each kind of function below; `other` is not
  // changed.
  if (f->boundSelf.Kind() == KIND_OBJECT && f->boundSelf.obj) self = AsSelf(f->boundSelf.obj);
  if (!f->scriptRecord) {
    if (f->builtinFunction) {
      // The object is rooted for the duration of the native call, so a collection during it cannot
      // free self.
      RootGuard root(self);
      function_table::Invoke(f->builtinFunction, -1, *result, self, other, argc, args);
    } else if (f->compiledFunction) {
      RootGuard root(self);
      // Compiled functions take an array of pointers to the arguments. Up to 16 fit on the stack;
      // a call with 17 uses the vector.
      RValue* small[16];
      std::vector<RValue*> large;
      RValue** pointers = small;
      if (argc > 16) {
        large.resize(argc);
        pointers = large.data();
      }
      for (int i = 0; i < argc; ++i) pointers[i] = &args[i];
      f->compiledFunction(self, other, *result, argc, pointers);
    } else {
      return CallBound(self, other, result, f, argc, args);
    }
  } else {
    // A byte-code function sees at least as many arguments as its "length".
    RValue* lengthCell = f->GetValueCellIfExists(LengthId());
    // A "length" that is missing or not a KIND_NUMBER counts as 0, so no arguments are added.
    const int n =
        lengthCell && lengthCell->Kind() == KIND_NUMBER ? static_cast<int>(lengthCell->val) : 0;
    if (argc < n) {
      // With "length" 3 and one argument, the block holds that argument and two undefined values,
      // and the function is run with a count of 3. The caller's array is not extended because it
      // has no room for more.
      auto* extended = static_cast<RValue*>(
          MemoryManager_Alloc(static_cast<uint32_t>(n) * sizeof(RValue), __FILE__, __LINE__, true));
      if (argc > 0) memcpy(static_cast<void*>(extended), args, argc * sizeof(RValue));
      for (int i = argc; i < n; ++i) extended[i].kind = KIND_UNDEFINED;
      RunByteCode(f, self, other, result, n, extended, false);
      MemoryManager_Free(extended);  // raw copies: nothing to release
    } else {
      RunByteCode(f, self, other, result, argc, args, false);
    }
  }
  // JS_UNWINDING means a byte-code handler was chosen during the call. The caller must then return
  // without using `result`.
  return JS_Exception.unwinding ? JS_UNWINDING : JS_OK;
}

// JS_FAILED means that `function` is not callable and nothing was run. Other codes come from
// JS_CallFunction. The object is passed both as self and as other.
int JS_CallMethod(CInstance* self, RValue* result, const RValue* function, int argc, RValue* args) {
  if (function->Kind() != KIND_OBJECT || !JS_IsMethod(function->obj)) return JS_FAILED;
  return JS_CallFunction(self, self, result, static_cast<CScriptRef*>(function->obj), argc, args);
}

namespace {

// `value` has two roles: for a getter it receives the result, for a setter it is the one argument.
// If `accessor` is no accessor pair, it is left untouched.
void CallAccessor(CInstance* self, RValue* value, const RValue* accessor, VariableId slot) {
  if (!JS_IsAccessorPair(*accessor)) return;
  const bool getter = slot == JS_SLOT_0;
  RValue* cell = JS_InternalSlot(accessor->obj, slot);
  VXObjectBase* g = cell && !JS_IsAbsent(*cell) ? cell->obj : nullptr;
  if (!g || !JS_IsMethod(g)) {
    // Reading a property without a getter gives undefined, and the old content is released first.
    // Writing one without a setter does nothing.
    if (getter) {
      RValue_Free(value);
      value->kind = KIND_UNDEFINED;
    }
    return;
  }
  auto* f = static_cast<CScriptRef*>(g);
  if (f->scriptRecord) {
    // A setter's return value goes into this scratch cell and is dropped, so it cannot overwrite
    // the assigned value.
    RValue scratch;
    if (getter) {
      RunByteCode(f, self, self, value, 0, nullptr, true);
    } else {
      RunByteCode(f, self, self, &scratch, 1, value, true);
    }
  } else if (f->builtinFunction) {
    RootGuard root(self);
    if (getter) {
      function_table::Invoke(f->builtinFunction, -1, *value, self, self, 0, nullptr);
    } else {
      RValue scratch;
      function_table::Invoke(f->builtinFunction, -1, scratch, self, self, 1, value);
    }
  } else if (RValue* routine = f->FindValueByName("[[Call_Cpp_Builtin]]")) {
    if (routine->Kind() != KIND_PTR) return;
    auto native = reinterpret_cast<TNativeAccessor>(routine->ptr);
    RootGuard root(self);
    // A native accessor reads or writes `value` directly, so getter and setter share one call
    // form.
    native(self, 0, value);
  }
}

}  // namespace

void JS_CallGetter(CInstance* self, RValue* result, const RValue* accessor) {
  CallAccessor(self, result, accessor, JS_SLOT_0);
}

void JS_CallSetter(CInstance* self, RValue* value, const RValue* accessor) {
  CallAccessor(self, value, accessor, JS_SLOT_1);
}

// ---- the arguments object -----------------------------------------------------------------------

void JS_CreateArgumentsObject(RValue* out, CScriptRef* f, int argc, RValue* args,
                              bool withoutCallee) {
  VXObjectBase* object = JS_NewStandardObject();
  // `out` gets the object before the rest is built, and the guard keeps it rooted through the
  // allocations below.
  js_internal::SetObjectValue(out, object);
  RootGuard root(object);
  // Replaces the default lookup hook, so that names made of digits are read from the separate
  // store.
  object->getOwnPropertyHook = JS_ArgumentsGetOwnProperty;
  object->className = "Arguments";
  object->AddNumber("length", argc, JS_ATTR_METHOD);
  // The store has room for the larger of the argument count and the function's "length". With one
  // argument and "length" 3 it gets three slots, the last two undefined, while the "length"
  // property of the arguments object stays 1.
  int n = argc;
  if (f) {
    RValue length;
    JS_Get(f, &length, "length");
    const double d = JS_ToInteger(&length);
    if (d > argc) n = static_cast<int>(d);
  }
  VXObjectBase* store = VXObject_Allocate(n, KIND_UNDEFINED, OBJECT_KIND_STRUCT, false);
  JS_SetInternalSlotObject(object, JS_SLOT_1, store, 0);
  {
    RootGuard storeRoot(store);
    for (int i = argc - 1; i >= 0; --i) {
      RValue* cell = store->GetValueCell(i);
      // The flags are set on a copy, so the caller's arguments keep their own.
      RValue copy(args[i]);
      copy.flags = JS_ATTR_ALL;
      JS_StoreCell(cell, &copy);
    }
  }
  if (!withoutCallee && f) {
    RValue callee;
    callee.obj = f;
    callee.kind = KIND_OBJECT;
    callee.flags = JS_ATTR_METHOD;
    JS_DefineOwnProperty(object, "callee", &callee, false);
  }
}

// `out` is overwritten without being released, so it must not own a value on entry.
void JS_ArgumentsGetOwnProperty(VXObjectBase* object, RValue* out, const char* name) {
  int64_t index;
  if (JS_IsDigitName(name, true, &index)) {
    VXObjectBase* store = JS_InternalSlotObject(object, JS_SLOT_1);
    // An index past the store is looked up as an ordinary property: with three slots, "2" is read
    // from the store and "3" by the default lookup.
    if (store && index < store->slotCount) {
      // An element never written holds the store's default kind (undefined).
      out->kind = store->defaultKind;
      out->flags = 0;
      out->v64 = 0;
      // The raw copy replaces the default set above and takes the cell's attribute flags along
      // with its value.
      if (RValue* cell = store->GetValueCellIfExists(static_cast<VariableId>(index)))
        memcpy(static_cast<void*>(out), cell, sizeof(RValue));
      return;
    }
  }
  JS_DefaultGetOwnProperty(object, out, name);
}

void JS_ArgumentsPut(VXObjectBase* object, RValue* value, const char* name) {
  int64_t index;
  // The limit keeps the cast to VariableId within the int32 range. A larger index such as
  // "2147483648" is defined as an ordinary named property instead.
  if (JS_IsDigitName(name, true, &index) && index <= INT32_MAX) {
    VXObjectBase* store = JS_InternalSlotObject(object, JS_SLOT_1);
    if (!store) return;
    RootGuard root(store);
    JS_StoreCell(store->GetValueCell(static_cast<VariableId>(index)), value);
    return;
  }
  JS_DefineOwnProperty(object, name, value, false);
}

// ---- struct text
// -----------------------------------------------------------------------------------

void JS_StructToString(RValue& result, CInstance* self, CInstance*, int, RValue*) {
  VXObjectBase* object = self;
  uint32_t capacity = 256;
  char* base = static_cast<char*>(MemoryManager_Alloc(capacity, __FILE__, __LINE__, false));
  base[0] = 0;
  // `cursor` is the write position and `base` the start of the block. The append calls keep both
  // and `capacity` up to date, so code here must not hold on to an older copy of them.
  char* cursor = base;
  RValue_AppendCString(cursor, base, capacity, "{ ");
  bool first = true;
  try {
    PropertyMapIterator it;
    VariableId id = 0;
    // A null object or one without a property map skips the loop and gives just the braces.
    while (object && object->propertyMap) {
      auto* entry = PropertyMap_Next(object->propertyMap, &it, &id);
      if (!entry) break;
      RValue* cell = entry->value;
      // Unset cells are skipped before the separator is written, so they leave no stray comma.
      if (cell->Kind() == KIND_UNSET) continue;
      if (!first) RValue_AppendCString(cursor, base, capacity, ", ");
      first = false;
      const char* name = VM_VariableGetName(id);
      RValue_AppendCString(cursor, base, capacity, name ? name : "");
      RValue_AppendCString(cursor, base, capacity, " : ");
      if (cell->Kind() == KIND_UNDEFINED) {
        RValue_AppendCString(cursor, base, capacity, "undefined");
      } else if (cell->Kind() == KIND_OBJECT && cell->obj &&
                 (cell->obj == object || (object->textVisitStamp != 0 &&
                                          cell->obj->textVisitStamp >= object->textVisitStamp))) {
        RValue_AppendCString(cursor, base, capacity, "\"Warning: recursive struct found\"");
      } else {
        RValue value;
        RValue_GetArrayEntry(&value, cell, self, ARRAY_INDEX_NONE, false, false);
        RValue_AppendText(cursor, base, capacity, &value);
      }
    }
  } catch (...) {
    MemoryManager_Free(base);
    throw;
  }
  RValue_AppendCString(cursor, base, capacity, " }");
  RValue_SetString(&result, base);
  MemoryManager_Free(base);
}
