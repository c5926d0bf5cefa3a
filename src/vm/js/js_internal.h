// Small helpers shared by the translation units of the object layer (not for outside use).
#pragma once
#include <cstring>

#include "core/rvalue.h"
#include "vm/gc_hooks.h"
#include "vm/instance.h"
#include "vm/script_ref.h"

namespace js_internal {

// Keeps the object on the collector's root stack for a scope: values stored meanwhile
// name it as their holder.
struct RootGuard {
  explicit RootGuard(VXObjectBase* object) { GC_PushRoot(object); }
  ~RootGuard() { GC_PopRoots(1); }
  RootGuard(const RootGuard&) = delete;
  RootGuard& operator=(const RootGuard&) = delete;
};

// A raw view of a cell (payload, flags and kind copied, no reference taken); it releases
// nothing when it goes away.
struct RawView {
  RValue v;
  RawView() { v.kind = KIND_UNSET; }
  ~RawView() { v.kind = KIND_UNDEFINED; }
  RawView(const RawView&) = delete;
  RawView& operator=(const RawView&) = delete;
};

// The self of a call: any object (a struct, a function object or an instance). The
// built-in signature types it as an instance; routines read it as the object it is.
inline CInstance* AsSelf(VXObjectBase* object) {
  return reinterpret_cast<CInstance*>(object);
}

inline void SetObjectValue(RValue* out, VXObjectBase* object) {
  RValue_Free(out);
  out->obj = object;
  out->kind = KIND_OBJECT;
}

inline void SetBool(RValue* out, bool b) {
  RValue_Free(out);
  out->val = b ? 1.0 : 0.0;
  out->kind = KIND_BOOL;
}

inline void SetNumber(RValue* out, double d) {
  RValue_Free(out);
  out->val = d;
  out->kind = KIND_NUMBER;
}

inline bool IsNumberKind(uint32_t k) {
  return k == KIND_NUMBER || k == KIND_INT32 || k == KIND_INT64;
}

// The value of a number kind as a double.
inline double NumberOf(const RValue* v) {
  switch (v->Kind()) {
    case KIND_INT32:
      return v->v32;
    case KIND_INT64:
      return static_cast<double>(v->v64);
    default:
      return v->val;
  }
}

// A new function object (a method value) with no routine, class or hooks yet.
CScriptRef* NewScriptRef();
// The three default property hooks.
void SetDefaultHooks(VXObjectBase* object);

}  // namespace js_internal
