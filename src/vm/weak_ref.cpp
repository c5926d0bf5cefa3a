// Weak references, cleared when their target is freed.
#include "vm/weak_ref.h"

#include "core/accessor.h"
#include "core/value_array.h"
#include "vm/gc_hooks.h"
#include "vm/runtime_error.h"
#include "vm/vm_hooks.h"

CWeakRef::CWeakRef() : VXObjectBase(0, KIND_UNSET) {
  VXObject_Register(this);
  objectKind = OBJECT_KIND_WEAKREF;
  // A standard object of the object runtime.
  flags |= OBJECT_FLAG_EXTENSIBLE;
  getOwnPropertyHook = VM_Hooks.defaultGetOwnProperty;
  deletePropertyHook = VM_Hooks.defaultDeleteProperty;
  defineOwnPropertyHook = VM_Hooks.defaultDefineOwnProperty;
  className = "WeakRef";
  AddObject("ref", Property_Create(this, WeakRef_GetRef, nullptr), 0);
}

// PreFree may have left the target's list already; the null test then makes this second removal do
// nothing.
CWeakRef::~CWeakRef() {
  if (target) target->RemoveWeakRef(this);
  target = nullptr;
}

// The object deletes itself once the base has released its state, so a caller must not touch it
// afterwards.
void CWeakRef::Free(bool keepMap) {
  VXObjectBase::Free(keepMap);
  delete this;
}

void CWeakRef::ThreadFree(bool keepMap, GCDeferredList* deferred) {
  VXObjectBase::ThreadFree(keepMap, deferred);
  delete this;
}

void CWeakRef::PreFree() {
  VXObjectBase::PreFree();
  if (target) target->RemoveWeakRef(this);
  target = nullptr;
}

// Passing the current target again keeps its list entry, and passing null only detaches.
void CWeakRef::SetTarget(VXObjectBase* object) {
  if (target && target != object) target->RemoveWeakRef(this);
  target = object;
}

VXObjectBase* CWeakRef::LiveTarget() const {
  return target && !GC_IsCondemned(target) ? target : nullptr;
}

// Reads as a plain property: a missing index argument counts as ARRAY_INDEX_NONE, and any other
// index raises. A target that is gone or condemned gives a null KIND_PTR value.
RValue& WeakRef_GetRef(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  int64_t index = args && args[0] ? args[0]->v64 : static_cast<int64_t>(ARRAY_INDEX_NONE);
  if (index != static_cast<int64_t>(ARRAY_INDEX_NONE)) {
    VM_ThrowError("trying to index a property which is not an array");
  }
  CWeakRef* weakRef = static_cast<CWeakRef*>(AsObject(self));
  // The old value is released before its fields are overwritten, or whatever it owned would be
  // lost.
  RValue_Free(&result);
  result.flags = 0;
  VXObjectBase* target = weakRef ? weakRef->LiveTarget() : nullptr;
  if (target) {
    result.obj = target;
    result.kind = KIND_OBJECT;
  } else {
    result.ptr = nullptr;
    result.kind = KIND_PTR;
  }
  return result;
}
