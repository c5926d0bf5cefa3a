// The garbage-collected object that every script-visible object derives from: its
// fields, flags and kinds, the variables it stores by VariableId (a property map of
// pooled value cells, or a dense slot array), and its virtual operations.
#pragma once
#include <cstdint>

#include "core/rvalue.h"

template <typename K>
struct HashMapKey;
template <typename K, typename V, typename KeyPolicy>
class CHashMap;
class CWeakRef;
class CInstance;
struct GCDeferredList;

using VariableId = int32_t;
// Variables by VariableId: the value cells of an object without a slot array.
using PropertyMap = CHashMap<int32_t, RValue*, HashMapKey<int32_t>>;

// Object kinds (objectKind).
enum : int32_t {
  OBJECT_KIND_STRUCT = 0,
  OBJECT_KIND_INSTANCE = 1,
  OBJECT_KIND_ACCESSOR_PAIR = 2,
  OBJECT_KIND_METHOD = 3,
  OBJECT_KIND_PROPERTY = 4,
  OBJECT_KIND_ARRAY = 5,
  OBJECT_KIND_WEAKREF = 6,
  OBJECT_KIND_CONTAINER = 7,
  OBJECT_KIND_COUNT = 21,
};

// Object flags.
enum : uint32_t {
  OBJECT_FLAG_EXTENSIBLE = 0x1,
  OBJECT_FLAG_DISPOSED = 0x2,
  OBJECT_FLAG_CONSTRUCTOR = 0x4,
  OBJECT_FLAG_CLASS_NAMED = 0x8,
  OBJECT_FLAG_QUEUED = 0x10,
};

// The built-in signature: result, self, other, argument count, arguments.
using TBuiltinRoutine = void (*)(RValue& result, CInstance* self, CInstance* other, int argc,
                                 RValue* args);
// The compiled-function signature: self, other, result, argument count, argument pointers.
using TCompiledRoutine = RValue& (*)(CInstance* self, CInstance* other, RValue& result, int argc,
                                     RValue** args);

// The object runtime's property operations (installed per object).
using TGetOwnPropertyHook = void (*)(VXObjectBase* object, RValue* result, const char* name);
using TDeletePropertyHook = bool (*)(VXObjectBase* object, RValue* result, const char* name,
                                     bool strict);
using TDefineOwnPropertyHook = bool (*)(VXObjectBase* object, const char* name, RValue* desc,
                                        bool strict);

class CInstanceBase {
 public:
  virtual ~CInstanceBase();
  virtual RValue* GetValue(VariableId id) = 0;
  virtual RValue* GetValueForWrite(VariableId id) = 0;
};

class VXObjectBase : public CInstanceBase {
 public:
  VXObjectBase(int32_t slotCount, uint32_t defaultKind);
  ~VXObjectBase() override;

  RValue* GetValue(VariableId id) override;
  RValue* GetValueForWrite(VariableId id) override;
  virtual bool Mark(uint32_t* bitmap, int32_t bitmapLength);
  virtual bool MarkThis(uint32_t* bitmap, int32_t bitmapLength);
  virtual bool MarkChildren(uint32_t* bitmap, int32_t bitmapLength);
  virtual void Free(bool keepMap);
  virtual void ThreadFree(bool keepMap, GCDeferredList* deferred);
  virtual void PreFree();

  void CreatePropertyMap();
  RValue* FindValue(VariableId id);
  RValue* FindOrAllocValue(VariableId id);
  RValue* GetValueCell(VariableId id);
  RValue* GetValueCellIfExists(VariableId id) { return slots ? slots + id : FindValue(id); }
  RValue* GetValueCellByName(const char* name);
  RValue* FindValueByName(const char* name);
  bool HasOwnVariable(const char* name);
  bool IsExtensible() const { return (flags & OBJECT_FLAG_EXTENSIBLE) != 0; }

  void AddValue(const char* name, const RValue& value, uint32_t propertyFlags);
  void AddNumber(const char* name, double value, uint32_t propertyFlags);
  void AddInt(const char* name, int32_t value, uint32_t propertyFlags);
  void AddBool(const char* name, bool value, uint32_t propertyFlags);
  void AddString(const char* name, const char* value, uint32_t propertyFlags);
  void AddObject(const char* name, VXObjectBase* value, uint32_t propertyFlags);
  void AddPointer(const char* name, void* value, uint32_t propertyFlags);
  // An accessor variable whose reads and writes call the routines; `unbound` makes
  // the property take the self of each access.
  void AddAccessor(const char* name, bool unbound, TCompiledRoutine getter, TCompiledRoutine setter,
                   uint32_t propertyFlags);

  // Replaces the object's variables by a new map holding copies of the source's, in
  // the slot order of the source's map (object_copy.cpp).
  void CopyVariablesFrom(VXObjectBase* source);
  // Stores in the named variable an accessor object over the getter and setter (bound
  // to this object unless `unbound`); the id is the built-in variable index when the
  // name is a built-in, else the variable name's id (object_copy.cpp).
  void DefineAccessorProperty(const char* name, bool unbound, TCompiledRoutine getter,
                              TCompiledRoutine setter, uint32_t propertyFlags);

  void AddWeakRef(CWeakRef* weakRef);
  void RemoveWeakRef(CWeakRef* weakRef);

  // The shared body of Free and ThreadFree: releases the variables.
  void FreeInternal(bool keepMap, GCDeferredList* deferred);
  VXObjectBase* Object_ReturnSelf() { return this; }

  RValue* slots = nullptr;
  VXObjectBase* freeLink = nullptr;
  VXObjectBase* enclosingScope = nullptr;
  VXObjectBase* prototype = nullptr;
  void* regexCode = nullptr;
  void* regexExtra = nullptr;
  const char* className = nullptr;
  TGetOwnPropertyHook getOwnPropertyHook = nullptr;
  TDeletePropertyHook deletePropertyHook = nullptr;
  TDefineOwnPropertyHook defineOwnPropertyHook = nullptr;
  PropertyMap* propertyMap = nullptr;
  CWeakRef** weakRefs = nullptr;
  uint32_t weakRefCount = 0;
  int32_t slotCount = 0;
  uint32_t flags = OBJECT_FLAG_EXTENSIBLE;
  int32_t slotCapacity = 0;
  uint32_t textVisitStamp = 0;
  uint32_t markEpoch = 0;
  int32_t generation = 0;
  uint32_t creationEpoch = 0;
  int32_t slotIndex = -1;
  int32_t objectKind = OBJECT_KIND_STRUCT;
  uint32_t defaultKind = KIND_UNSET;

 private:
  RValue* NewCell(VariableId id);
  void ReleasePropertyMap(bool keepMap, GCDeferredList* deferred);
};

// Registers a freshly constructed object with the collector.
void VXObject_Register(VXObjectBase* object);
VXObjectBase* VXObject_Allocate(int32_t slotCount, uint32_t defaultKind, int32_t objectKind,
                                bool withSlots);
// Puts a freed object of a recycled kind (0, 2, 4) on the free list of its kind.
void VXObject_Recycle(VXObjectBase* object);
bool VXObject_IsRecycledKind(int32_t objectKind);
void VXObject_DeleteRecycled();

// Value cells: a pool of 16-byte cells in 1 MiB chunks plus the released-cell list.
struct ValueCellList {
  RValue* head;
  RValue* tail;
};
RValue* ValueCell_Take();
void ValueCell_Release(RValue* cell, ValueCellList* list);
int64_t ValueCellPool_FreeBytes();
// The cells handed out (variables in use), in bytes.
int64_t ValueCellPool_UsedBytes();

// Built-in class prototypes of runner objects.
struct VXBuiltinAccessor {
  const char* name;
  TCompiledRoutine getter;
  TCompiledRoutine setter;
};
void VXObject_SetupBuiltinPrototype(VXObjectBase* object, VXObjectBase** prototypeSlot,
                                    const char* className, const char* prototypeClassName,
                                    const VXBuiltinAccessor* accessors, int count);
void BuiltinPrototype_toString(RValue& result, CInstance* self, CInstance* other, int argc,
                               RValue* args);
