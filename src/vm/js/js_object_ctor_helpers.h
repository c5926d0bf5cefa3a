// Small helpers shared by the standard objects of the object layer (not for outside use).
#pragma once
#include <cstring>

#include "core/rvalue.h"
#include "vm/js/js_convert.h"
#include "vm/js/js_internal.h"
#include "vm/object_base.h"
#include "vm/vm_hooks.h"

namespace js_std {

using js_internal::AsSelf;
using js_internal::NumberOf;
using js_internal::RootGuard;
using js_internal::SetBool;
using js_internal::SetNumber;
using js_internal::SetObjectValue;

// The argument, or undefined when the call did not supply it.
inline const RValue* Arg(int argc, RValue* args, int i) {
  return i < argc ? &args[i] : &JS_UndefinedValue;
}

// The self of a call as the object it is.
inline VXObjectBase* SelfObject(CInstance* self) {
  return reinterpret_cast<VXObjectBase*>(self);
}

inline RValue ObjectValue(VXObjectBase* object) {
  RValue v;
  v.obj = object;
  v.kind = KIND_OBJECT;
  return v;
}

// An own property's cell by name; null when the object has none (nothing is created).
inline RValue* OwnCell(VXObjectBase* object, const char* name) {
  const VariableId id = VM_VariableFindSlot(name);
  RValue* cell = id < 0 ? nullptr : object->GetValueCellIfExists(id);
  return cell && cell->Kind() != KIND_UNSET ? cell : nullptr;
}

inline bool HasClass(const VXObjectBase* object, const char* name) {
  return object && object->className && strcmp(object->className, name) == 0;
}

inline bool IsObjectOfClass(const RValue* v, const char* name) {
  return v->Kind() == KIND_OBJECT && HasClass(v->obj, name);
}

inline void SetString(RValue* out, const char* text) {
  RValue_SetString(out, text);
}

// A fresh conversion target: conversions write into an unset cell.
struct Converted {
  RValue v;
  Converted() { v.kind = KIND_UNSET; }
};

}  // namespace js_std
