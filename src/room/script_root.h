// A collector root that keeps an owner's stored script values alive: while the owner exists,
// marking the root marks them through Derived::MarkScripts(Owner&). The owner detaches it
// when it goes; the collector then frees the root once nothing refers to it.
#pragma once
#include <cstdint>

#include "vm/gc_hooks.h"
#include "vm/object_base.h"

template <typename Derived, typename Owner>
class ScriptRoot : public VXObjectBase {
 public:
  explicit ScriptRoot(Owner* owner) : VXObjectBase(0, KIND_UNSET), owner(owner) {
    slotIndex = VXObject_AddToSlotTable(this);
    if (GC_IsEnabled()) GC_RegisterObject(this);
    objectKind = OBJECT_KIND_CONTAINER;
    GC_AddRootObject(this);
  }
  bool Mark(uint32_t* bitmap, int32_t bitmapLength) override {
    if (!VXObjectBase::Mark(bitmap, bitmapLength)) return false;
    if (owner) Derived::MarkScripts(*owner);
    return true;
  }
  void Free(bool keepMap) override {
    VXObjectBase::Free(keepMap);
    delete this;
  }
  void ThreadFree(bool keepMap, GCDeferredList* deferred) override {
    VXObjectBase::ThreadFree(keepMap, deferred);
    delete this;
  }
  void Detach() {
    owner = nullptr;
    GC_RemoveRootObject(this);
  }

  Owner* owner;
};
