// Properties of the object layer: hooks and their dispatch, [[DefineOwnProperty]],
// [[Delete]], [[Get]], [[Put]], descriptors (ECMA-262 5.1 clause 8.10 and 8.12).
#include "vm/js/js_object.h"

#include <cmath>
#include <cstring>

#include "core/hash_map.h"
#include "vm/gc_hooks.h"
#include "vm/js/js_convert.h"
#include "vm/js/js_error.h"
#include "vm/js/js_internal.h"
#include "vm/runtime_error.h"
#include "vm/script_ref.h"
#include "vm/vm_hooks.h"

// The prototypes stay null until the matching init function runs; JS_InitNumberObject, for one,
// sets JS_NumberPrototype. Code that creates objects of a class depends on that order.
VXObjectBase* JS_ObjectPrototype = nullptr;
VXObjectBase* JS_FunctionPrototype = nullptr;
VXObjectBase* JS_ArrayPrototype = nullptr;
VXObjectBase* JS_StringPrototype = nullptr;
VXObjectBase* JS_BooleanPrototype = nullptr;
VXObjectBase* JS_NumberPrototype = nullptr;
VXObjectBase* JS_DatePrototype = nullptr;
VXObjectBase* JS_RegExpPrototype = nullptr;
// Both tables start with null entries, so an optional entry has to be tested before the call, as
// JS_Put does with arrayPut.
JSStandardObjectHooks JS_StandardObjects = {};
JSInterpreterHooks JS_Interpreter = {};

using js_internal::AsSelf;
using js_internal::IsNumberKind;
using js_internal::NumberOf;
using js_internal::RootGuard;

namespace {

template <typename Hook>
Hook FindHook(VXObjectBase* object, Hook VXObjectBase::*field) {
  // The search starts at the object itself, so its own hook wins over one from its prototypes. An
  // object without hooks thus behaves like the nearest ancestor that has them. The prototype chain
  // must not contain a cycle, or the walk would not end.
  for (VXObjectBase* o = object; o; o = o->prototype) {
    if (o->*field) return o->*field;
  }
  return nullptr;
}

}  // namespace

bool JS_IsAccessorPair(const RValue& v) {
  return v.Kind() == KIND_OBJECT && v.obj && v.obj->objectKind == OBJECT_KIND_ACCESSOR_PAIR;
}

// A descriptor is a plain cell: the value and the attribute flags sit together, an accessor pair
// object marks an accessor property, and KIND_UNSET means there is no descriptor.
bool JS_IsDataDescriptor(const RValue& d) {
  return !JS_IsUnset(d) && !JS_IsAccessorPair(d);
}

bool JS_IsAbsentDescriptor(const RValue& d) {
  return JS_IsUnset(d);
}

// ECMA-262 9.12: NaN is the same as NaN, +0 differs from -0, booleans by value.
bool JS_SameValue(const RValue& a, const RValue& b) {
  const uint32_t ka = a.Kind();
  if (ka != b.Kind()) return false;
  if (IsNumberKind(ka)) {
    const double x = NumberOf(&a), y = NumberOf(&b);
    if (std::isnan(x)) return std::isnan(y);
    // The == operator treats both zeros as equal, so the sign bit has to decide: +0 and -0 differ
    // here.
    if (x == 0 && y == 0) return std::signbit(x) == std::signbit(y);
    return x == y;
  }
  switch (ka) {
    case KIND_BOOL:
      return (a.val != 0) == (b.val != 0);
    case KIND_STRING: {
      const char* x = RValue_GetStringOrEmpty(&a);
      const char* y = RValue_GetStringOrEmpty(&b);
      return strcmp(x, y) == 0;
    }
    case KIND_UNDEFINED:
    case KIND_NULL:
      return true;
    case KIND_OBJECT:
      return a.obj == b.obj;
    default:
      return false;
  }
}

void JS_StoreCell(RValue* cell, const RValue* value) {
  RValue copy(*value);  // taken first: the value may live in the cell itself
  RValue_Free(cell);
  RValue_CopyInto(cell, &copy);
  // The attributes travel with the value, so a caller that wants others must set them after this
  // call.
  cell->flags = value->flags;
}

// ---- internal slots -------------------------------------------------------------------

RValue* JS_InternalSlot(VXObjectBase* object, VariableId slot) {
  // The lookup does not create the slot; a null object or a missing slot gives null.
  return object ? object->GetValueCellIfExists(slot) : nullptr;
}

VXObjectBase* JS_InternalSlotObject(VXObjectBase* object, VariableId slot) {
  RValue* cell = JS_InternalSlot(object, slot);
  // A slot that holds something other than an object reads as null, so callers need no kind check
  // of their own.
  return cell && cell->Kind() == KIND_OBJECT ? cell->obj : nullptr;
}

void JS_SetInternalSlotObject(VXObjectBase* object, VariableId slot, VXObjectBase* value,
                              uint32_t attributes) {
  RValue* cell = object->GetValueCell(slot);
  RValue_Free(cell);
  cell->obj = value;
  cell->kind = KIND_OBJECT;
  cell->flags = attributes;
  // The pointer was written straight into the cell, so the collector has to be told about the new
  // reference here. A null value stores an empty object cell and needs no barrier.
  if (value) GC_WriteBarrier(object, value);
}

// ---- default hooks ----------------------------------------------------------------------

void JS_DefaultGetOwnProperty(VXObjectBase* object, RValue* out, const char* name) {
  // out is overwritten without being released, so it must not own anything on entry. The result is
  // a bitwise copy that holds no reference: the caller has to reset its kind before it is
  // destroyed, or the property's own reference would be released.
  out->v64 = 0;
  out->flags = 0;
  out->kind = KIND_UNSET;
  if (!object->propertyMap) return;
  const VariableId id = VM_VariableFindOrAdd(name);
  if (id < 0) return;
  if (RValue* cell = object->FindValue(id)) memcpy(static_cast<void*>(out), cell, sizeof(RValue));
}

void JS_GetOwnProperty(VXObjectBase* object, RValue* out, const char* name) {
  TGetOwnPropertyHook hook = FindHook(object, &VXObjectBase::getOwnPropertyHook);
  if (hook) {
    hook(object, out, name);
    return;
  }
  out->v64 = 0;
  out->flags = 0;
  out->kind = KIND_UNSET;
}

// The answer has three values so that the caller can raise the TypeError: JS_DEFINE_THROW stands
// for a rejection with throwing set, JS_DEFINE_REJECTED for a silent one.
int JS_DefaultDefineOwnProperty(VXObjectBase* object, const char* name, RValue* desc,
                                bool throwing) {
  // The object is on the root stack for the whole call because JS_StoreCell below puts values into
  // its cells.
  RootGuard root(object);
  const int reject = throwing ? JS_DEFINE_THROW : JS_DEFINE_REJECTED;
  RValue current;
  JS_GetOwnProperty(object, &current, name);
  // `current` is a raw view of the cell: it must not release anything on exit.
  struct Forget {
    RValue& v;
    ~Forget() { v.kind = KIND_UNDEFINED; }
  } forget{current};

  if (JS_IsAbsent(current)) {
    // A new property needs an extensible object. It then takes the value and flags of desc
    // unchanged.
    if (!object->IsExtensible()) return reject;
    const VariableId id = VM_VariableFindOrAdd(name);
    if (id < 0) return JS_DEFINE_DONE;
    JS_StoreCell(object->GetValueCell(id), desc);
    return JS_DEFINE_DONE;
  }
  if (JS_IsAbsentDescriptor(*desc)) return JS_DEFINE_DONE;
  // Defining what is already there succeeds even on a locked property, which is why this comes
  // before the checks on configurable.
  if (JS_SameValue(current, *desc) && current.flags == desc->flags) return JS_DEFINE_DONE;

  const bool currentConfigurable = (current.flags & JS_ATTR_CONFIGURABLE) != 0;
  if (!currentConfigurable) {
    // A locked property cannot be made configurable again, nor can a hidden one be made
    // enumerable.
    if (desc->flags & JS_ATTR_CONFIGURABLE) return reject;
    if ((desc->flags & JS_ATTR_ENUMERABLE) && !(current.flags & JS_ATTR_ENUMERABLE)) return reject;
  }
  uint32_t newFlags = desc->flags;
  const bool currentData = JS_IsDataDescriptor(current);
  const bool descData = JS_IsDataDescriptor(*desc);
  if (currentData != descData) {
    if (!currentConfigurable) return reject;
    // Bits above the low two come from desc alone, while the low two survive only if the current
    // property has them too. With low bits 3 in desc and 1 in current, the result is 1.
    newFlags &= current.flags | ~3u;
  } else if (!currentData) {
    VM_ThrowError("these are both accessors i guess??");
  } else if (!currentConfigurable && !(current.flags & JS_ATTR_WRITABLE)) {
    // A locked read-only value can be neither unlocked nor replaced; a desc that repeats the same
    // value passes.
    if (desc->flags & JS_ATTR_WRITABLE) return reject;
    if (!JS_SameValue(current, *desc)) return reject;
  }

  const VariableId id = VM_VariableFindSlot(name);
  if (id < 0) {
    object->AddValue(name, *desc, newFlags);
    return JS_DEFINE_DONE;
  }
  RValue* cell = object->GetValueCell(id);
  JS_StoreCell(cell, desc);
  // This has to follow JS_StoreCell, which has just copied the flags of desc and would otherwise
  // undo the masking above.
  cell->flags = newFlags;
  return JS_DEFINE_DONE;
}

bool JS_DefaultDefineOwnPropertyHook(VXObjectBase* object, const char* name, RValue* desc,
                                     bool throwing) {
  // The hook type has only a bool for its answer, so rejected and throw both become false here.
  return JS_DefaultDefineOwnProperty(object, name, desc, throwing) == JS_DEFINE_DONE;
}

int JS_DefineOwnProperty(VXObjectBase* object, const char* name, RValue* desc, bool throwing) {
  TDefineOwnPropertyHook hook = FindHook(object, &VXObjectBase::defineOwnPropertyHook);
  // The default hook is recognised by its address and bypassed, which keeps the three-way answer
  // that its bool would lose.
  if (!hook || hook == JS_DefaultDefineOwnPropertyHook)
    return JS_DefaultDefineOwnProperty(object, name, desc, throwing);
  // An object's hook answers done or rejected; a rejection with throw set is the
  // caller's TypeError.
  if (hook(object, name, desc, throwing)) return JS_DEFINE_DONE;
  return throwing ? JS_DEFINE_THROW : JS_DEFINE_REJECTED;
}

int JS_DefineOwnPropertyByValue(VXObjectBase* object, const RValue* name, RValue* desc,
                                bool throwing) {
  return JS_DefineOwnProperty(object, RValue_GetStringOrEmpty(name), desc, throwing);
}

void JS_DefineValue(VXObjectBase* object, const char* name, const RValue& value,
                    uint32_t attributes) {
  // The copy carries the attributes, so the caller's value keeps its own flags. A rejected
  // definition is dropped without notice.
  RValue desc(value);
  desc.flags = attributes;
  JS_DefineOwnProperty(object, name, &desc, false);
}

bool JS_IsDigitName(const char* name, bool allowEmpty, int64_t* index) {
  if (!*name && !allowEmpty) return false;
  int64_t n = 0;
  for (const char* p = name; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    // Accumulation stops once n exceeds INT32_MAX, so a long name cannot overflow. "99999999999"
    // reaches 9999999999 after ten digits and stays there, still too large to pass for a 32-bit
    // index. Leading zeros are accepted, so "007" gives 7.
    if (n <= INT32_MAX) n = n * 10 + (*p - '0');
  }
  *index = n;
  return true;
}

bool JS_DefaultDeleteProperty(VXObjectBase* object, RValue* out, const char* name, bool throwing) {
  RValue_Free(out);
  out->kind = KIND_BOOL;
  out->val = 0;
  int64_t index;
  // Elements with digit names live in the backing store in JS_SLOT_1, not among the named
  // properties, so they are handled apart.
  if (object->className &&
      (strcmp(object->className, "Array") == 0 || strcmp(object->className, "Arguments") == 0) &&
      JS_IsDigitName(name, false, &index)) {
    VXObjectBase* store = JS_InternalSlotObject(object, JS_SLOT_1);
    if (!store || index >= store->slotCount) return false;
    RValue* cell = store->GetValueCell(static_cast<VariableId>(index));
    RValue_Free(cell);
    out->val = 1;
    return true;
  }
  const VariableId id = VM_VariableFindSlot(name);
  RValue* cell = id < 0 ? nullptr : object->GetValueCellIfExists(id);
  if (!cell || JS_IsUnset(*cell)) {
    // Deleting a property that does not exist counts as success.
    out->val = 1;
    return true;
  }
  if (cell->flags & JS_ATTR_CONFIGURABLE) {
    RValue_Free(cell);
    // The cell stays in the property map and is only marked unset. Lookups treat that as absent,
    // so JS_GetProperty goes on to the prototype and a later definition can reuse the cell.
    cell->kind = KIND_UNSET;
    out->val = 1;
    return true;
  }
  if (throwing)
    JS_ThrowTypeError("Trying to delete a non-configurable variable in a strict mode script.");
  return false;
}

bool JS_DeleteProperty(VXObjectBase* object, RValue* out, const char* name, bool throwing) {
  TDeletePropertyHook hook = FindHook(object, &VXObjectBase::deletePropertyHook);
  if (!hook) return JS_DefaultDeleteProperty(object, out, name, throwing);
  return hook(object, out, name, throwing);
}

// ---- [[GetProperty]], [[Get]], [[CanPut]], [[Put]] ------------------------------------------

void JS_GetProperty(VXObjectBase* object, RValue* out, const char* name) {
  // As with JS_GetOwnProperty, out must own nothing on entry and receives a raw view. It remains
  // KIND_UNSET when no object on the chain has the property.
  out->v64 = 0;
  out->flags = 0;
  out->kind = KIND_UNSET;
  for (VXObjectBase* o = object; o; o = o->prototype) {
    JS_GetOwnProperty(o, out, name);
    if (!JS_IsUnset(*out)) return;
  }
}

void JS_Get(VXObjectBase* object, RValue* out, const char* name) {
  RValue found;  // a raw view of a cell: it must not release anything
  JS_GetProperty(object, &found, name);
  RValue_Free(out);
  if (JS_IsAccessorPair(found)) {
    // The getter runs with the object that was asked as its self, even when the accessor was found
    // on a prototype.
    JS_CallGetter(AsSelf(object), out, &found);
  } else {
    RValue_CopyInto(out, &found);  // the caller's copy takes the references
  }
  // Resetting the kind keeps the destructor from releasing a reference that this view does not
  // own.
  found.kind = KIND_UNDEFINED;
}

bool JS_CanPut(VXObjectBase* object, const char* name) {
  RValue own;
  JS_GetOwnProperty(object, &own, name);
  bool answer;
  if (!JS_IsAbsent(own)) {
    if (JS_IsAccessorPair(own)) {
      // An own accessor can be written only if its pair has a setter, which is kept in JS_SLOT_1.
      RValue* setter = JS_InternalSlot(own.obj, JS_SLOT_1);
      answer = setter && !JS_IsAbsent(*setter);
    } else {
      answer = (own.flags & JS_ATTR_WRITABLE) != 0;
    }
    own.kind = KIND_UNDEFINED;
    return answer;
  }
  own.kind = KIND_UNDEFINED;
  if (object->prototype) {
    RValue inherited;
    JS_GetProperty(object, &inherited, name);
    // An inherited data property decides by its writable bit, so a read-only one on a prototype
    // blocks the write on this object as well. Otherwise a new own property would be needed, which
    // takes an extensible object.
    const bool decides = !JS_IsAbsent(inherited) && !JS_IsAccessorPair(inherited);
    const uint32_t flags = inherited.flags;
    inherited.kind = KIND_UNDEFINED;
    if (decides) return (flags & JS_ATTR_WRITABLE) != 0;
  }
  return object->IsExtensible();
}

void JS_Put(VXObjectBase* object, RValue* value, const char* name, bool throwing) {
  if (!JS_CanPut(object, name)) {
    // In the non-throwing mode a refused write is ignored silently.
    if (throwing) JS_ThrowTypeError("NoMessage");
    return;
  }
  RValue own;
  JS_GetOwnProperty(object, &own, name);
  const bool ownData = !JS_IsUnset(own) && !JS_IsAccessorPair(own);
  // The flags are saved now because the existing property must keep its attributes when the value
  // is replaced further down.
  const uint32_t ownFlags = own.flags;
  own.kind = KIND_UNDEFINED;
  if (!ownData) {
    RValue found;
    JS_GetProperty(object, &found, name);
    if (JS_IsAccessorPair(found)) {
      // An accessor on the object or its prototypes takes the write, with the original object as
      // self, and no own property is created.
      JS_CallSetter(AsSelf(object), value, &found);
      found.kind = KIND_UNDEFINED;
      return;
    }
    found.kind = KIND_UNDEFINED;
    RValue desc(*value);
    // A property created by assignment gets all attributes and shadows any inherited data
    // property, which itself stays unchanged.
    desc.flags = JS_ATTR_ALL;
    if (JS_DefineOwnProperty(object, name, &desc, throwing) == JS_DEFINE_THROW)
      JS_ThrowTypeError("NoMessage");
    return;
  }
  RValue desc(*value);
  desc.flags = ownFlags;
  const char* cls = object->className ? object->className : "";
  // Array and Arguments objects have their own ways of storing, so they bypass the general
  // definition. Without a registered arrayPut, an Array falls through to it.
  if (strcmp(cls, "Array") == 0 && JS_StandardObjects.arrayPut) {
    JS_StandardObjects.arrayPut(object, &desc, name);
  } else if (strcmp(cls, "Arguments") == 0) {
    JS_ArgumentsPut(object, &desc, name);
  } else if (JS_DefineOwnProperty(object, name, &desc, throwing) == JS_DEFINE_THROW) {
    JS_ThrowTypeError("NoMessage");
  }
}

// ---- descriptors ------------------------------------------------------------------------

namespace {

bool FieldPresent(VXObjectBase* object, const char* field, RValue* value) {
  RValue found;
  // The search includes the prototype chain, so inherited descriptor fields count. value gets its
  // own reference, and the callers release the previous one before reusing the cell.
  JS_GetProperty(object, &found, field);
  const bool present = !JS_IsUnset(found);
  if (present) RValue_CopyInto(value, &found);
  found.kind = KIND_UNDEFINED;
  return present;
}

}  // namespace

VXObjectBase* JS_NewAccessorPair() {
  // The two slots hold the getter in JS_SLOT_0 and the setter in JS_SLOT_1; KIND_UNSET marks the
  // one that is missing.
  return VXObject_Allocate(2, KIND_UNSET, OBJECT_KIND_ACCESSOR_PAIR, false);
}

int JS_ToPropertyDescriptor(RValue* out, const RValue* v) {
  RValue_Free(out);
  // An object with none of value, get or set keeps this undefined value, so { enumerable: true }
  // becomes a data descriptor for undefined with only the enumerable bit. Failures are returned as
  // JS_FAILED, and no error is raised here.
  out->kind = KIND_UNDEFINED;
  out->flags = 0;
  if (v->Kind() != KIND_OBJECT || !v->obj) return JS_FAILED;
  VXObjectBase* object = v->obj;
  bool isData = false;
  uint32_t flags = 0;
  RValue field;
  if (FieldPresent(object, "value", &field)) {
    JS_StoreCell(out, &field);
    isData = true;
  }
  static const struct {
    const char* name;
    uint32_t bit;
  } kBooleans[] = {{"enumerable", JS_ATTR_ENUMERABLE},
                   {"configurable", JS_ATTR_CONFIGURABLE},
                   {"writable", JS_ATTR_WRITABLE}};
  for (const auto& b : kBooleans) {
    RValue_Free(&field);
    if (!FieldPresent(object, b.name, &field)) continue;
    if (JS_ToBoolean(&field)) flags |= b.bit;
    // The mere presence of writable makes this a data descriptor, even when it is false, so {
    // writable: false, get: f } fails below.
    if (b.bit == JS_ATTR_WRITABLE) isData = true;
  }
  VXObjectBase* pair = nullptr;
  for (VariableId slot : {JS_SLOT_0, JS_SLOT_1}) {
    RValue_Free(&field);
    if (!FieldPresent(object, slot == JS_SLOT_0 ? "get" : "set", &field)) continue;
    if (!JS_IsCallable(&field) && field.Kind() != KIND_UNDEFINED) return JS_FAILED;
    if (isData) return JS_FAILED;
    // The pair is created by the first of get and set that is present and shared by the second.
    if (!pair) {
      pair = JS_NewAccessorPair();
      RValue_Free(out);
      out->obj = pair;
      out->kind = KIND_OBJECT;
    }
    if (field.Kind() == KIND_OBJECT) {
      JS_SetInternalSlotObject(pair, slot, field.obj, 0);
      // The kind is changed after the slot is filled, because JS_SetInternalSlotObject writes
      // KIND_OBJECT. An undefined function skips this block and leaves its slot unset.
      pair->GetValueCell(slot)->kind = KIND_ACCESSOR;
    }
  }
  // The flags are written last, since JS_StoreCell above has copied those of the value field into
  // out.
  out->flags = flags;
  return JS_OK;
}

void JS_FromPropertyDescriptor(RValue* out, const RValue* desc) {
  RValue_Free(out);
  if (desc->Kind() == KIND_UNDEFINED || desc->Kind() == KIND_UNSET) {
    out->kind = KIND_UNDEFINED;
    return;
  }
  VXObjectBase* object = JS_NewStandardObject();
  RValue holder;
  holder.obj = object;
  holder.kind = KIND_OBJECT;
  // The definitions below store into the new object, so it is rooted until the matching pop; a
  // return added in between would leave the root stack unbalanced.
  GC_PushRoot(object);
  auto define = [&](const char* name, RValue value) {
    // The parameter is a copy, so setting the attributes here leaves the flags of desc intact for
    // the boolean fields read later.
    value.flags = JS_ATTR_ALL;
    JS_DefineOwnProperty(object, name, &value, false);
  };
  auto boolean = [](bool b) {
    RValue v;
    v.kind = KIND_BOOL;
    v.val = b ? 1 : 0;
    return v;
  };
  if (JS_IsAccessorPair(*desc)) {
    for (VariableId slot : {JS_SLOT_0, JS_SLOT_1}) {
      RValue fn;
      fn.kind = KIND_OBJECT;
      RValue* cell = JS_InternalSlot(desc->obj, slot);
      // The pointer is read from the cell directly because JS_ToPropertyDescriptor marks these
      // slots KIND_ACCESSOR, and JS_InternalSlotObject accepts only KIND_OBJECT.
      fn.obj = cell && !JS_IsAbsent(*cell) ? cell->obj : nullptr;
      define(slot == JS_SLOT_0 ? "get" : "set", fn);
    }
  } else {
    define("value", *desc);
    define("writable", boolean(desc->flags & JS_ATTR_WRITABLE));
  }
  define("enumerable", boolean(desc->flags & JS_ATTR_ENUMERABLE));
  define("configurable", boolean(desc->flags & JS_ATTR_CONFIGURABLE));
  GC_PopRoots(1);
  RValue_CopyInto(out, &holder);
}
