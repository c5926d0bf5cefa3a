// The object side of arrays: construction, destruction, marking and freeing.
#include "vm/array_object.h"

#include "core/memory_manager.h"
#include "vm/gc_hooks.h"

RefDynamicArrayOfRValue::RefDynamicArrayOfRValue() : VXObjectBase(0, KIND_UNSET) {
  VXObject_Register(this);
  objectKind = OBJECT_KIND_ARRAY;
}

RefDynamicArrayOfRValue::~RefDynamicArrayOfRValue() {
  for (int32_t i = 0; i < length; ++i) RValue_Free(&items[i]);
  MemoryManager_Free(items);
  items = nullptr;
  length = 0;
}

bool RefDynamicArrayOfRValue::Mark(uint32_t* bitmap, int32_t bitmapLength) {
  if (!VXObjectBase::Mark(bitmap, bitmapLength)) return false;
  for (int32_t i = 0; i < length; ++i) GC_MarkValue(&items[i]);
  return true;
}

void RefDynamicArrayOfRValue::Free(bool keepMap) {
  PreFree();
  FreeInternal(keepMap, nullptr);
  delete this;
}

void RefDynamicArrayOfRValue::ThreadFree(bool keepMap, GCDeferredList* deferred) {
  FreeInternal(keepMap, deferred);
  for (int32_t i = 0; i < length; ++i) {
    RValue* element = &items[i];
    uint32_t k = element->Kind();
    if (deferred && (k == KIND_STRING || k == KIND_ARRAY)) {
      GCDeferredList_Add(deferred, element, false);
      continue;  // keeps its value until the main thread releases it
    }
    RValue_Free(element);
    element->flags = 0;
  }
  length = 0;
  if (!deferred) {
    delete this;
    return;
  }
  // The element block must outlive the deferred values that point into it: the main
  // thread destroys the array after releasing them.
  GCDeferredList_AddArray(deferred, this);
}
