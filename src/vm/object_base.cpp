// The common object: construction, allocation with per-kind recycling, variables by
// id, the Add operations, weak-reference bookkeeping, freeing and marking.
#include "vm/object_base.h"

#include <cstring>

#include "core/accessor.h"
#include "core/hash_map.h"
#include "core/hook.h"
#include "core/memory_manager.h"
#include "vm/array_object.h"
#include "vm/gc_hooks.h"
#include "vm/gc_internal.h"
#include "vm/object_find.h"
#include "vm/script_ref.h"
#include "vm/vm_hooks.h"
#include "vm/weak_ref.h"

namespace {

// Gives objects their storage and lifetime: allocation from per-kind free lists, variable cells,
// weak-reference lists, freeing and marking. A new object enters the slot table and, while
// collection is enabled, is registered with the collector. Values live in an optional slot array
// and in pooled cells of a property map made on demand. The Add methods look up a cell by name,
// release what it held and store the new value with its flags. Freeing happens at once or, given a
// deferred list, leaves strings and arrays to the main thread.
constexpr int32_t kPropertyMapCapacity = 8;
// One last-in, first-out list per object kind, linked through freeLink. The lists own the objects
// on them until VXObject_Allocate takes one or VXObject_DeleteRecycled deletes it.
VXObjectBase* g_FreeLists[OBJECT_KIND_COUNT] = {};

bool HoldsStringOrArray(const RValue* v) {
  uint32_t k = v->Kind();
  return k == KIND_STRING || k == KIND_ARRAY;
}

void SetKindOfCells(RValue* cells, int32_t n, uint32_t kind) {
  if (kind == KIND_UNDEFINED) return;
  for (int32_t i = 0; i < n; ++i) cells[i].kind = kind;
}

}  // namespace

CInstanceBase::~CInstanceBase() = default;

// Sets the capacity but allocates no slot block, so code that walks the slots must test the slots
// pointer first. The object is unknown to the collector until it is registered, and slotIndex
// stays -1.
VXObjectBase::VXObjectBase(int32_t count, uint32_t kindOfNewCells)
    : slotCount(count),
      slotCapacity(count),
      creationEpoch(GC_GetEpoch()),
      defaultKind(kindOfNewCells) {}

VXObjectBase::~VXObjectBase() {
  // Destroyed directly rather than by the collector: no table may keep pointing here.
  if (slotIndex >= 0) GC_ForgetObject(this);
  ReleasePropertyMap(false, nullptr);
  if (slots) {
    for (int32_t i = 0; i < slotCapacity; ++i) RValue_Free(&slots[i]);
    MemoryManager_Free(slots);
    slots = nullptr;
  }
  // No weak reference may keep pointing at a destroyed object.
  for (uint32_t i = 0; i < weakRefCount; ++i) weakRefs[i]->target = nullptr;
  MemoryManager_Free(weakRefs);
  weakRefs = nullptr;
  weakRefCount = 0;
  if (VM_Hooks.regexFree) {
    if (regexCode) VM_Hooks.regexFree(regexCode);
    if (regexExtra) VM_Hooks.regexFree(regexExtra);
  }
}

void VXObject_Register(VXObjectBase* object) {
  object->slotIndex = VXObject_AddToSlotTable(object);
  if (GC_IsEnabled()) {
    GC_SetObjectGeneration(object, GC_GetCurrentGeneration());
    object->creationEpoch = GC_GetEpoch();
    GC_RegisterObject(object);
  }
}

bool VXObject_IsRecycledKind(int32_t objectKind) {
  return objectKind == OBJECT_KIND_STRUCT || objectKind == OBJECT_KIND_ACCESSOR_PAIR ||
         objectKind == OBJECT_KIND_PROPERTY;
}

// The kind indexes the list table without a check, so it must lie in 0 .. OBJECT_KIND_COUNT - 1.
// Values must already have been freed, because nothing is released here.
void VXObject_Recycle(VXObjectBase* object) {
  int32_t kind = object->objectKind;
  object->enclosingScope = nullptr;
  object->freeLink = g_FreeLists[kind];
  g_FreeLists[kind] = object;
}

// Puts a whole chain in front of the list in constant time. The chain must already be linked from
// head to tail through freeLink and hold objects of this one kind.
void VXObject_RecycleList(int32_t kind, VXObjectBase* head, VXObjectBase* tail) {
  if (!head) return;
  tail->freeLink = g_FreeLists[kind];
  g_FreeLists[kind] = head;
}

VXObjectBase* VXObject_Allocate(int32_t slotCount, uint32_t defaultKind, int32_t objectKind,
                                bool withSlots) {
  VXObjectBase* object = nullptr;
  if (objectKind >= 0 && objectKind < OBJECT_KIND_COUNT && g_FreeLists[objectKind]) {
    object = g_FreeLists[objectKind];
    g_FreeLists[objectKind] = object->freeLink;
    if (slotCount > object->slotCapacity) {
      if (withSlots && object->slots) {
        object->slots = static_cast<RValue*>(MemoryManager_Realloc(
            object->slots, static_cast<uint32_t>(slotCount) * sizeof(RValue), __FILE__, __LINE__));
        // The grown part of the block has undefined contents: going from 4 to 6 slots clears cells
        // 4 and 5 before their kind is set.
        memset(static_cast<void*>(object->slots + object->slotCapacity), 0,
               static_cast<size_t>(slotCount - object->slotCapacity) * sizeof(RValue));
      }
      object->slotCapacity = slotCount;
    }
    object->slotCount = slotCount;
    object->defaultKind = defaultKind;
    object->objectKind = objectKind;
    object->freeLink = nullptr;
    object->enclosingScope = nullptr;
    object->prototype = nullptr;
    if (object->slots) SetKindOfCells(object->slots, slotCount, defaultKind);
  } else {
    object = new VXObjectBase(slotCount, defaultKind);
    object->objectKind = objectKind;
  }
  // Serves new objects as well as recycled ones whose slot block was released by FreeInternal.
  if (withSlots && !object->slots && slotCount > 0) {
    object->slots = static_cast<RValue*>(MemoryManager_Alloc(
        static_cast<uint32_t>(slotCount) * sizeof(RValue), __FILE__, __LINE__, true));
    object->slotCapacity = slotCount;
    SetKindOfCells(object->slots, slotCount, defaultKind);
  }
  object->slotIndex = VXObject_AddToSlotTable(object);
  GC_SetObjectGeneration(object, GC_GetCurrentGeneration());
  object->creationEpoch = GC_GetEpoch();
  // Assigns the whole word, so flags left from a recycled object's earlier life are dropped.
  object->flags = OBJECT_FLAG_EXTENSIBLE;
  if (GC_IsEnabled()) GC_RegisterObject(object);
  return object;
}

void VXObject_DeleteRecycled() {
  for (auto& head : g_FreeLists) {
    while (head) {
      VXObjectBase* object = head;
      // The link is read before the delete, since it is stored inside the object. Each head ends
      // up null, so later allocations construct new objects.
      head = object->freeLink;
      delete object;
    }
  }
}

// ---- variables by id ------------------------------------------------------------

void VXObjectBase::CreatePropertyMap() {
  propertyMap = new PropertyMap(kPropertyMapCapacity);
}

// The caller must have made the map and found that the id is absent. The cell starts with the
// object's defaultKind, which is how a variable that was created but not assigned can be
// recognised.
RValue* VXObjectBase::NewCell(VariableId id) {
  RValue* cell = ValueCell_Take();
  cell->v64 = 0;
  // Fresh cells hold the pool's filler: a new variable owns nothing.
  cell->flags = 0;
  cell->kind = defaultKind;
  propertyMap->Insert(id, cell);
  return cell;
}

// Map positions where ids were last found, shared by all objects. FindValue tries this position
// first and falls back to a full search of the map.
int32_t g_VariableFoundAt[kVariableFoundAtSize];

// Looks only in this object's own map and never creates a cell, so null means the variable is
// absent. The prototype and the slot array are not consulted.
RValue* VXObjectBase::FindValue(VariableId id) {
  if (RValue* cell = VXObject_CellWhereLastFound(this, id)) return cell;
  if (!propertyMap || !propertyMap->entries) return nullptr;
  const int32_t slot = propertyMap->FindSlot(id);
  if (slot < 0) return nullptr;
  // Relaxed order is enough because the stored number is only a search hint and publishes no other
  // data.
  __atomic_store_n(VXObject_FoundAt(id), slot, __ATOMIC_RELAXED);
  return propertyMap->entries[slot].value;
}

RValue* VXObjectBase::FindOrAllocValue(VariableId id) {
  if (!propertyMap) CreatePropertyMap();
  RValue** cell = propertyMap->Find(id);
  return cell ? *cell : NewCell(id);
}

// Prefers the object's own cell, then one from the prototype's own map, and otherwise creates a
// cell here. An inherited cell belongs to the prototype, so writing through it would change the
// value for every object that shares that prototype; GetValueForWrite exists for writing.
RValue* VXObjectBase::GetValue(VariableId id) {
  if (!propertyMap) CreatePropertyMap();
  if (RValue** own = propertyMap->Find(id)) return *own;
  if (prototype) {
    if (RValue* inherited = prototype->FindValue(id)) return inherited;
  }
  return NewCell(id);
}

RValue* VXObjectBase::GetValueForWrite(VariableId id) {
  if (!propertyMap) CreatePropertyMap();
  if (RValue** own = propertyMap->Find(id)) return *own;
  RValue* inherited = prototype ? prototype->FindValue(id) : nullptr;
  RValue* cell = NewCell(id);
  // The new own cell starts from the inherited value. With 5 in the prototype, a caller that adds
  // 1 to the returned cell gets 6 here while the prototype keeps 5.
  if (inherited) RValue_CopyInto(cell, inherited);
  return cell;
}

// With a slot array the id is used directly as an index and no range check is made, so it must be
// below slotCapacity.
RValue* VXObjectBase::GetValueCell(VariableId id) {
  return slots ? slots + id : FindOrAllocValue(id);
}

RValue* VXObjectBase::GetValueCellByName(const char* name) {
  VariableId id = VM_VariableFindOrAdd(name);
  return id < 0 ? nullptr : GetValueCell(id);
}

// Null comes back only when the name has no id. Otherwise GetValueCell adds a missing cell, so a
// result does not prove that the variable was set; HasOwnVariable answers that.
RValue* VXObjectBase::FindValueByName(const char* name) {
  VariableId id = VM_VariableFindSlot(name);
  return id < 0 ? nullptr : GetValueCell(id);
}

bool VXObjectBase::HasOwnVariable(const char* name) {
  if (!propertyMap) return false;
  VariableId id = VM_VariableFindSlot(name);
  if (id < 0) return false;
  RValue* cell = FindValue(id);
  // A cell can exist without a value, for example after GetValue created it, and such an unset
  // cell counts as absent.
  return cell && cell->Kind() != KIND_UNSET;
}

// ---- named properties added by the runner -----------------------------------------

namespace {

// An object that is not extensible gets null even for a variable it already has, and the Add
// methods built on this then do nothing.
RValue* AddCell(VXObjectBase* object, const char* name) {
  if (!object->IsExtensible()) return nullptr;
  VariableId id = VM_VariableFindOrAdd(name);
  if (id < 0) return nullptr;
  return object->GetValueCell(id);
}

}  // namespace

void VXObjectBase::AddValue(const char* name, const RValue& value, uint32_t propertyFlags) {
  RValue* cell = AddCell(this, name);
  if (!cell) return;
  // When the source is the cell itself, releasing the old value would destroy the value to be
  // stored, so only the flags change.
  if (cell == &value) {
    cell->flags = propertyFlags;
    return;
  }
  // Only strings and arrays are released here: an owned pointer is left alone.
  if (HoldsStringOrArray(cell)) RValue::RValue_ReleaseOwned(cell);
  // Marks the cell as empty so that the copy does not find the released value in it.
  cell->kind = KIND_UNDEFINED;
  GC_PushRoot(this);
  RValue_CopyInto(cell, &value);
  GC_PopRoots(1);
  // Set after the copy, so the caller's flags stand whatever the copy did to the cell.
  cell->flags = propertyFlags;
}

void VXObjectBase::AddNumber(const char* name, double value, uint32_t propertyFlags) {
  RValue* cell = AddCell(this, name);
  if (!cell) return;
  // The old value goes first: overwriting the fields directly would lose a string or array that
  // the cell still owned.
  RValue_Free(cell);
  cell->val = value;
  cell->kind = KIND_NUMBER;
  cell->flags = propertyFlags;
}

void VXObjectBase::AddInt(const char* name, int32_t value, uint32_t propertyFlags) {
  AddNumber(name, static_cast<double>(value), propertyFlags);
}

void VXObjectBase::AddBool(const char* name, bool value, uint32_t propertyFlags) {
  RValue* cell = AddCell(this, name);
  if (!cell) return;
  RValue_Free(cell);
  cell->val = value ? 1.0 : 0.0;
  cell->kind = KIND_BOOL;
  cell->flags = propertyFlags;
}

void VXObjectBase::AddString(const char* name, const char* value, uint32_t propertyFlags) {
  RValue* cell = AddCell(this, name);
  if (!cell) return;
  RValue_Free(cell);
  RValue_CreateString(cell, value);
  cell->flags = propertyFlags;
}

void VXObjectBase::AddObject(const char* name, VXObjectBase* value, uint32_t propertyFlags) {
  RValue* cell = AddCell(this, name);
  if (!cell) return;
  RValue_Free(cell);
  cell->obj = value;
  cell->kind = KIND_OBJECT;
  cell->flags = propertyFlags;
  // The object now refers to another collected object, which the collector has to be told about.
  // Plain numbers and booleans need no such call.
  GC_WriteBarrier(this, value);
}

void VXObjectBase::AddPointer(const char* name, void* value, uint32_t propertyFlags) {
  RValue* cell = AddCell(this, name);
  if (!cell) return;
  RValue_Free(cell);
  cell->ptr = value;
  cell->kind = KIND_PTR;
  cell->flags = propertyFlags;
}

void VXObjectBase::AddAccessor(const char* name, bool unbound, TCompiledRoutine getter,
                               TCompiledRoutine setter, uint32_t propertyFlags) {
  // A built-in variable's index takes precedence. Only when that lookup yields a negative id is
  // the name looked up, or added, among the ordinary variables.
  VariableId id = Ask(VM_Hooks.builtinVariableFind, -1, name);
  if (id < 0) id = VM_VariableFindOrAdd(name);
  if (id < 0) return;
  RValue* cell = GetValueCell(id);
  RValue_Free(cell);
  // A null owner makes the property unbound, so it uses the self of each access instead of this
  // object.
  VXObjectBase* property = Property_Create(unbound ? nullptr : this, getter, setter);
  if (!property) return;
  cell->obj = property;
  cell->kind = KIND_OBJECT;
  cell->flags = propertyFlags;
  GC_WriteBarrier(this, property);
}

// ---- weak references --------------------------------------------------------------

void VXObjectBase::AddWeakRef(CWeakRef* weakRef) {
  ++weakRefCount;
  weakRefs = static_cast<CWeakRef**>(
      MemoryManager_Realloc(weakRefs, weakRefCount * sizeof(CWeakRef*), __FILE__, __LINE__));
  weakRefs[weakRefCount - 1] = weakRef;
}

// Fills the gap with the last entry, so order is not kept: removing A from A, B, C leaves C, B. An
// unknown reference changes nothing, and the block is not shrunk here.
void VXObjectBase::RemoveWeakRef(CWeakRef* weakRef) {
  for (uint32_t i = 0; i < weakRefCount; ++i) {
    if (weakRefs[i] == weakRef) {
      weakRefs[i] = weakRefs[weakRefCount - 1];
      --weakRefCount;
      return;
    }
  }
}

// Cuts the weak references before the values go. Free calls this itself; ThreadFree does not, so
// with that path it is a separate step.
void VXObjectBase::PreFree() {
  for (uint32_t i = 0; i < weakRefCount; ++i) weakRefs[i]->target = nullptr;
  MemoryManager_Free(weakRefs);
  weakRefs = nullptr;
  weakRefCount = 0;
}

// ---- freeing ----------------------------------------------------------------------

void VXObjectBase::ReleasePropertyMap(bool keepMap, GCDeferredList* deferred) {
  if (!propertyMap) return;
  int32_t position = 0;
  int32_t key = 0;
  // A map that stays attached must not keep entries for cells that are being given up, so it is
  // walked by taking entries out. A map about to be deleted is merely read.
  while (auto* entry = keepMap ? PropertyMap_TakeNext(propertyMap, &position, &key)
                               : propertyMap->GetNext(&position, &key)) {
    RValue* cell = entry->value;
    if (deferred && HoldsStringOrArray(cell)) {
      // The collector's thread may not touch shared counts: the main thread releases
      // the value and then recycles the cell.
      GCDeferredList_Add(deferred, cell, true);
      continue;
    }
    RValue_Free(cell);
    cell->flags = 0;
    if (deferred) {
      // The cell itself also goes through the deferred list here, while an immediate free returns
      // it straight to the pool.
      GCDeferredList_AddCell(deferred, cell);
    } else {
      ValueCell_Release(cell, nullptr);
    }
  }
  // Only a map still at the initial capacity of 8 or less is kept for reuse. One that has grown is
  // deleted even with keepMap, so recycled objects do not hold on to large tables.
  if (keepMap && propertyMap->capacity <= kPropertyMapCapacity) return;
  delete propertyMap;
  propertyMap = nullptr;
}

void VXObjectBase::FreeInternal(bool keepMap, GCDeferredList* deferred) {
  if (slots) {
    bool handedOver = false;
    for (int32_t i = 0; i < slotCapacity; ++i) {
      if (deferred && HoldsStringOrArray(&slots[i])) {
        // Unlike the map's cells, which are passed with true, a slot is part of a block and must
        // not be recycled as a single pooled cell.
        GCDeferredList_Add(deferred, &slots[i], false);
        handedOver = true;
      } else {
        RValue_Free(&slots[i]);
      }
    }
    // Deferred values point into the block: it must outlive their release.
    if (handedOver) {
      GCDeferredList_AddBlock(deferred, slots);
    } else {
      MemoryManager_Free(slots);
    }
    slots = nullptr;
    slotCapacity = slotCount = 0;
  }
  ReleasePropertyMap(keepMap, deferred);
  if (VM_Hooks.regexFree) {
    if (regexCode) VM_Hooks.regexFree(regexCode);
    if (regexExtra) VM_Hooks.regexFree(regexExtra);
  }
  // Cleared so that the destructor, which also frees these two, does not free them a second time.
  regexCode = regexExtra = nullptr;
  prototype = nullptr;
}

void VXObjectBase::Free(bool keepMap) {
  PreFree();
  FreeInternal(keepMap, nullptr);
}

void VXObjectBase::ThreadFree(bool keepMap, GCDeferredList* deferred) {
  FreeInternal(keepMap, deferred);
}

// ---- marking ----------------------------------------------------------------------

namespace {

void SetBit(uint32_t* bitmap, int32_t bitmapLength, int32_t slot) {
  // Word index and bit position come from the slot number: slot 37 is bit 5 of word 1. A null
  // bitmap or a slot outside it, such as the -1 of an unregistered object, is ignored.
  if (bitmap && slot >= 0 && slot < bitmapLength) bitmap[slot >> 5] |= 1u << (slot & 31);
}

template <typename Visit>
void ForEachHeldValue(VXObjectBase* object, Visit visit) {
  if (object->propertyMap) {
    int32_t position = 0;
    while (auto* entry = object->propertyMap->GetNext(&position, nullptr)) visit(entry->value);
  }
  if (object->slots) {
    // Goes up to the capacity rather than slotCount, because a reused block may be larger than the
    // current count.
    for (int32_t i = 0; i < object->slotCapacity; ++i) visit(&object->slots[i]);
  }
}

}  // namespace

bool VXObjectBase::Mark(uint32_t* bitmap, int32_t bitmapLength) {
  if (!GC_BeginMark(this)) return false;
  // A method keeps its scope, bound self and static struct in fields of its own, which the walk
  // over map and slots below does not reach.
  if (objectKind == OBJECT_KIND_METHOD) {
    CScriptRef* method = static_cast<CScriptRef*>(this);
    GC_MarkValue(&method->scope);
    GC_MarkValue(&method->boundSelf);
    if (method->staticStruct) GC_AddToWorkList(method->staticStruct, false);
  }
  SetBit(bitmap, bitmapLength, slotIndex);
  if (prototype) GC_AddToWorkList(prototype, false);
  ForEachHeldValue(this, [](RValue* v) { GC_MarkValue(v); });
  // Keeps the weak-reference objects alive along with their target, so the pointers in weakRefs
  // stay valid.
  for (uint32_t i = 0; i < weakRefCount; ++i) GC_AddToWorkList(weakRefs[i], false);
  return true;
}

bool VXObjectBase::MarkThis(uint32_t* bitmap, int32_t bitmapLength) {
  uint32_t epoch = GC_GetEpoch();
  // An object is marked once per epoch: at epoch 7 a markEpoch of 6 is raised to 7 and true is
  // returned, and a second call returns false.
  if (markEpoch >= epoch) return false;
  markEpoch = epoch;
  flags &= ~OBJECT_FLAG_DISPOSED;
  SetBit(bitmap, bitmapLength, slotIndex);
  return true;
}

// Goes one level deep: the prototype and directly held objects get MarkThis, which does not visit
// their own children.
bool VXObjectBase::MarkChildren(uint32_t* bitmap, int32_t bitmapLength) {
  if (prototype) prototype->MarkThis(bitmap, bitmapLength);
  ForEachHeldValue(this, [&](RValue* v) {
    uint32_t k = v->Kind();
    if ((k == KIND_OBJECT || k == KIND_ACCESSOR) && v->obj) v->obj->MarkThis(bitmap, bitmapLength);
  });
  return true;
}
