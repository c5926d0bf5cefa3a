// The collector's root container: a set of objects kept alive while they are members.
#pragma once
#include "vm/object_base.h"

class GCObjectContainer : public VXObjectBase {
 public:
  GCObjectContainer();
  ~GCObjectContainer() override;
  bool Mark(uint32_t* bitmap, int32_t bitmapLength) override;
  void Free(bool keepMap) override;
  void ThreadFree(bool keepMap, GCDeferredList* deferred) override;

  void AddMember(VXObjectBase* object);
  void RemoveMember(VXObjectBase* object);
  bool HasMember(VXObjectBase* object);
  int32_t MemberCount() const;

  CHashMap<VXObjectBase*, VXObjectBase*, HashMapKey<VXObjectBase*>>* members = nullptr;
};
