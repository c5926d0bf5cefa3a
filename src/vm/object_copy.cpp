// Copying an object's variables into another (struct and instance copies) and defining
// accessor variables on an object (the built-in classes of the object runtime).
#include "core/hash_map.h"
#include "vm/gc_hooks.h"
#include "vm/object_base.h"

namespace {

constexpr int32_t kCopiedMapCapacity = 8;

}  // namespace

void VXObjectBase::CopyVariablesFrom(VXObjectBase* source) {
  if (!source || source == this) return;
  ReleasePropertyMap(false, nullptr);
  propertyMap = new PropertyMap(kCopiedMapCapacity);
  if (!source->propertyMap) return;
  // Shared strings and arrays gain a reference; arrays and objects now held by this
  // object pass the write barrier against it (the copy finds it on top of the roots).
  GC_PushRoot(this);
  PropertyMapIterator it;
  int32_t key = 0;
  while (auto* entry = PropertyMap_Next(source->propertyMap, &it, &key)) {
    RValue* cell = FindOrAllocValue(key);
    cell->v64 = 0;
    RValue_CopyInto(cell, entry->value);
  }
  GC_PopRoots(1);
}

void VXObjectBase::DefineAccessorProperty(const char* name, bool unbound, TCompiledRoutine getter,
                                          TCompiledRoutine setter, uint32_t propertyFlags) {
  // The runner's accessor variables are made the same way: one routine serves both.
  AddAccessor(name, unbound, getter, setter, propertyFlags);
}
