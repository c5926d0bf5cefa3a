// What the data structures share: the comparison precision, the lock around the map
// table and map contents, the collector proxy that keeps stored objects alive, the
// copy-in store used by every structure and the grid check switch.
#pragma once
#include <cstdint>

#include "core/rvalue.h"
#include "vm/object_base.h"

// Kind codes of the structures (ds_exists, the proxy's ds type).
enum DsKind : int32_t {
  DS_KIND_NONE = -1,
  DS_KIND_MAP = 1,
  DS_KIND_LIST = 2,
  DS_KIND_STACK = 3,
  DS_KIND_QUEUE = 4,
  DS_KIND_GRID = 5,
  DS_KIND_PRIORITY = 6,
};

// The epsilon of every find, search, sort and extreme operation (1e-08 at start).
extern double DsPrecision;
void DsPrecision_Set(double precision);
// Value comparison with the precision and the array-use error off.
int Ds_Compare(const RValue* a, const RValue* b);

// While set (the default) single grid cell reads and writes check index and bounds.
extern uint8_t GridChecks;

// The recursive lock "DsMutex", made on first use.
void DsMutex_Lock();
void DsMutex_Unlock();
class DsMutexHold {
 public:
  DsMutexHold() { DsMutex_Lock(); }
  ~DsMutexHold() { DsMutex_Unlock(); }
  DsMutexHold(const DsMutexHold&) = delete;
  DsMutexHold& operator=(const DsMutexHold&) = delete;
};

// Keeps the structs, methods and arrays stored in one structure alive: a root of the
// collector whose marking marks the structure's values.
class DS_GCProxy : public VXObjectBase {
 public:
  DS_GCProxy(int32_t dsType, void* structure);
  bool Mark(uint32_t* bitmap, int32_t bitmapLength) override;
  // The collector frees a proxy it found unreferenced: the base's free, then the object.
  void Free(bool keepMap) override;
  void ThreadFree(bool keepMap, GCDeferredList* deferred) override;

  int32_t dsType;
  void* structure;
};

// True for values the collector must see through a proxy (objects, accessors, arrays).
inline bool Ds_NeedsProxy(const RValue* v) {
  uint32_t k = v->kind & KIND_MASK;
  return k == KIND_OBJECT || k == KIND_ACCESSOR || k == KIND_ARRAY;
}
// Makes the proxy when there is none yet.
void DsProxy_Ensure(DS_GCProxy*& proxy, int32_t dsType, void* structure);
// Ensures the proxy when the value needs one.
inline void DsProxy_EnsureFor(DS_GCProxy*& proxy, int32_t dsType, void* structure,
                              const RValue* v) {
  if (proxy == nullptr && Ds_NeedsProxy(v)) DsProxy_Ensure(proxy, dsType, structure);
}
// Detaches the proxy from its structure and the root set; the collector frees it later.
void DsProxy_Detach(DS_GCProxy*& proxy);

// The proxy (or null) on the collector's root stack for the stores of one operation.
class DsRootScope {
 public:
  explicit DsRootScope(DS_GCProxy* proxy);
  ~DsRootScope();
  DsRootScope(const DsRootScope&) = delete;
  DsRootScope& operator=(const DsRootScope&) = delete;
};

// Releases what the cell holds and stores a copy of the value, kind and flags words
// whole (nested marks included). The source may be the cell itself.
void Ds_Store(RValue* cell, const RValue* value);
// Releases the cell and leaves it the number 0 (a vacated entry) or undefined.
void Ds_SetZero(RValue* cell);
void Ds_Release(RValue* cell);
// A copy of the value with its nested marks dropped.
void Ds_StorePlain(RValue* cell, const RValue* value);

// Storage of values through the memory manager; new entries are the number 0.
RValue* Ds_ReallocValues(RValue* values, int32_t oldCount, int32_t newCount);
