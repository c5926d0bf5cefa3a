// The array object behind an array value: a collectable object that carries a
// growable block of values with a reference count and a copy-on-write owner.
#pragma once
#include "vm/object_base.h"

enum : uint32_t { ARRAY_FLAG_IMMUTABLE = 0x1 };

struct RefDynamicArrayOfRValue : public VXObjectBase {
  RefDynamicArrayOfRValue();
  ~RefDynamicArrayOfRValue() override;
  bool Mark(uint32_t* bitmap, int32_t bitmapLength) override;
  void Free(bool keepMap) override;
  void ThreadFree(bool keepMap, GCDeferredList* deferred) override;

  int32_t refCount = 0;
  uint32_t arrayFlags = 0;
  RValue* items = nullptr;
  int64_t owner = 0;
  uint32_t visitStamp = 0;  // recursion mark of the text conversion
  int32_t length = 0;
};

// Appends an array to the deferred list's arrays (destroyed by the main thread).
void GCDeferredList_AddArray(GCDeferredList* list, RefDynamicArrayOfRValue* array);
