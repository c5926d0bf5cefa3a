// A reference that does not keep its target alive; cleared when the target is freed.
#pragma once
#include "vm/object_base.h"

class CWeakRef : public VXObjectBase {
 public:
  CWeakRef();
  ~CWeakRef() override;
  void Free(bool keepMap) override;
  void ThreadFree(bool keepMap, GCDeferredList* deferred) override;
  void PreFree() override;

  // Points the reference at an object (leaving the list of a previous target); the
  // caller adds it to the new target's list with AddWeakRef.
  void SetTarget(VXObjectBase* object);
  // The target while it lives: null once it is freed, and already while it awaits the
  // sweep in progress (which frees it in a later step). "ref" and the liveness built-ins
  // all read this, so that a script told the target is alive can read it.
  VXObjectBase* LiveTarget() const;

  VXObjectBase* target = nullptr;
};

// The getter of "ref".
RValue& WeakRef_GetRef(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args);
