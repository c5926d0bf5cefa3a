// What the data structures share: the comparison precision and the map lock.
#include "data/ds_common.h"

#include <cmath>
#include <cstring>

#include "core/memory_manager.h"
#include "core/mutex.h"
#include "core/value_ops.h"
#include "vm/gc_hooks.h"
#include "vm/runtime_error.h"

double DsPrecision = 1e-08;
uint8_t GridChecks = 1;

void DsPrecision_Set(double precision) {
  DsPrecision = std::fabs(precision);
}

int Ds_Compare(const RValue* a, const RValue* b) {
  return RValue_Compare(a, b, DsPrecision, false);
}

namespace {
// Kept for the life of the process: shutdown code may still take it after static
// destructors have run.
Mutex& DsMutex() {
  static Mutex* mutex = new Mutex("DsMutex");
  return *mutex;
}
}  // namespace

void DsMutex_Lock() {
  DsMutex().Lock();
}
void DsMutex_Unlock() {
  DsMutex().Unlock();
}

// ---- collector proxy -----------------------------------------------------------

DS_GCProxy::DS_GCProxy(int32_t type, void* target)
    : VXObjectBase(0, KIND_UNSET), dsType(type), structure(target) {
  slotIndex = VXObject_AddToSlotTable(this);
  if (GC_IsEnabled()) GC_RegisterObject(this);
  objectKind = OBJECT_KIND_CONTAINER;
  GC_AddRootObject(this);
}

// The structures' layouts are private to their files; each provides its marking walk.
void DsList_MarkValues(void* list);
void DsMap_MarkValues(void* map);
void DsStack_MarkValues(void* stack);
void DsQueue_MarkValues(void* queue);
void DsGrid_MarkValues(void* grid);
void DsPriority_MarkValues(void* priority);

bool DS_GCProxy::Mark(uint32_t* bitmap, int32_t bitmapLength) {
  if (!VXObjectBase::Mark(bitmap, bitmapLength)) return false;
  if (structure == nullptr) return true;
  switch (dsType) {
    case DS_KIND_MAP:
      DsMap_MarkValues(structure);
      break;
    case DS_KIND_LIST:
      DsList_MarkValues(structure);
      break;
    case DS_KIND_STACK:
      DsStack_MarkValues(structure);
      break;
    case DS_KIND_QUEUE:
      DsQueue_MarkValues(structure);
      break;
    case DS_KIND_GRID:
      DsGrid_MarkValues(structure);
      break;
    case DS_KIND_PRIORITY:
      DsPriority_MarkValues(structure);
      break;
    default:
      break;
  }
  return true;
}

void DS_GCProxy::Free(bool keepMap) {
  VXObjectBase::Free(keepMap);
  delete this;
}

void DS_GCProxy::ThreadFree(bool keepMap, GCDeferredList* deferred) {
  VXObjectBase::ThreadFree(keepMap, deferred);
  delete this;
}

void DsProxy_Ensure(DS_GCProxy*& proxy, int32_t dsType, void* structure) {
  if (proxy == nullptr) proxy = new DS_GCProxy(dsType, structure);
}

void DsProxy_Detach(DS_GCProxy*& proxy) {
  if (proxy == nullptr) return;
  proxy->dsType = DS_KIND_NONE;
  proxy->structure = nullptr;
  GC_RemoveRootObject(proxy);
  proxy = nullptr;
}

DsRootScope::DsRootScope(DS_GCProxy* proxy) {
  GC_PushRoot(proxy);
}
DsRootScope::~DsRootScope() {
  GC_PopRoots(1);
}

// ---- stores --------------------------------------------------------------------

void Ds_Store(RValue* cell, const RValue* value) {
  if (cell == value) return;
  RValue copy;
  RValue_CopyInto(&copy, value);
  Ds_Release(cell);
  memcpy(static_cast<void*>(cell), &copy, sizeof(RValue));
  // The copy's ownership moved into the cell.
  copy.kind = KIND_UNDEFINED;
  copy.v64 = 0;
}

void Ds_StorePlain(RValue* cell, const RValue* value) {
  Ds_Store(cell, value);
  if (cell->kind & (KIND_MARK_LIST | KIND_MARK_MAP)) {
    cell->kind &= KIND_MASK;
    // The flags word of a marked number names the nested structure; a plain copy drops it.
    uint32_t k = cell->kind;
    if (k == KIND_NUMBER || k == KIND_INT32 || k == KIND_INT64) cell->flags = 0;
  }
}

void Ds_Release(RValue* cell) {
  RValue_Free(cell);
}

void Ds_SetZero(RValue* cell) {
  RValue_Free(cell);
  cell->kind = KIND_NUMBER;
  cell->val = 0.0;
}

RValue* Ds_ReallocValues(RValue* values, int32_t oldCount, int32_t newCount) {
  if (newCount < 1) newCount = 1;
  // Refuse storage beyond the most one call may set aside (which 32 bits also describe).
  if (uint64_t(newCount) * sizeof(RValue) > kVM_MaxBlockBytes)
    VM_ThrowError("Data structure too large (%d entries)", newCount);
  RValue* grown = static_cast<RValue*>(
      MemoryManager_Realloc(values, uint32_t(newCount) * sizeof(RValue),
                            "Files\\Support\\Support_Data_Structures", __LINE__));
  // A block kept by the reallocation may hold stale bytes past the old entries.
  if (oldCount < 0) oldCount = 0;
  if (newCount > oldCount)
    memset(static_cast<void*>(grown + oldCount), 0, size_t(newCount - oldCount) * sizeof(RValue));
  return grown;
}
