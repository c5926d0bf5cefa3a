// The collector's root container.
#include "vm/gc_container.h"

#include "core/hash_map.h"
#include "vm/gc_hooks.h"
#include "vm/gc_internal.h"
#include "vm/vm_hooks.h"

using MemberSet = CHashMap<VXObjectBase*, VXObjectBase*, HashMapKey<VXObjectBase*>>;

GCObjectContainer::GCObjectContainer() : VXObjectBase(VM_Hooks.instanceVariableCount, KIND_UNSET) {
  members = new MemberSet(8);
  VXObject_Register(this);
  objectKind = OBJECT_KIND_CONTAINER;
}

GCObjectContainer::~GCObjectContainer() {
  // A collector walk over this set must end before the map is deleted, or its next step would read
  // freed memory.
  GC_EndWalksOver(members);
  delete members;
  members = nullptr;
}

// The whole member set at once; the collector's mark walks it a slice per step instead.
bool GCObjectContainer::Mark(uint32_t* bitmap, int32_t bitmapLength) {
  if (!VXObjectBase::Mark(bitmap, bitmapLength)) return false;
  // Members are queued unforced, so a member that is already queued, already marked or above the
  // generation limit is passed over.
  int32_t position = 0;
  while (auto* entry = members->GetNext(&position, nullptr)) GC_AddToWorkList(entry->value, false);
  return true;
}

void GCObjectContainer::Free(bool keepMap) {
  PreFree();
  FreeInternal(keepMap, nullptr);
  delete this;
}

void GCObjectContainer::ThreadFree(bool keepMap, GCDeferredList* deferred) {
  FreeInternal(keepMap, deferred);
  delete this;
}

void GCObjectContainer::AddMember(VXObjectBase* object) {
  if (!object) return;
  // GC_SetInsert keeps the position of a walk in progress right. The barrier that follows covers a
  // member added after the container itself was marked, which the mark would otherwise miss.
  GC_SetInsert(members, object);
  GC_WriteBarrier(this, object);
}

void GCObjectContainer::RemoveMember(VXObjectBase* object) {
  GC_SetRemove(members, object);
}

bool GCObjectContainer::HasMember(VXObjectBase* object) {
  return members->FindSlot(object) >= 0;
}

int32_t GCObjectContainer::MemberCount() const {
  return members->count;
}
