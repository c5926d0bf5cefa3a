// The object slot table: every collectable object by its slot index, with a stack of
// free indices. Slots inside the range of a sweep in progress are never handed out:
// an object placed there would be seen as unmarked and freed.
#include <algorithm>
#include <cstring>

#include "core/memory_manager.h"
#include "vm/gc_hooks.h"
#include "vm/gc_internal.h"
#include "vm/object_base.h"

namespace {

constexpr int32_t kInitialCapacity = 128;

// Never freed: the objects it records stay reachable until the process ends.
ObjectSlotTable MakeTable() {
  ObjectSlotTable t{};
  t.capacity = kInitialCapacity;
  t.slots = static_cast<VXObjectBase**>(MemoryManager_Alloc(
      uint32_t(kInitialCapacity) * sizeof(VXObjectBase*), __FILE__, __LINE__, true));
  t.freeIndices = static_cast<int32_t*>(
      MemoryManager_Alloc(uint32_t(kInitialCapacity) * sizeof(int32_t), __FILE__, __LINE__, false));
  // 127 at the bottom, 0 on top: slot 0 is handed out first.
  for (int32_t i = 0; i < kInitialCapacity; ++i) t.freeIndices[i] = kInitialCapacity - 1 - i;
  t.freeCount = kInitialCapacity;
  return t;
}

void Grow(ObjectSlotTable& t, int32_t reserved) {
  int32_t old = t.capacity;
  int32_t grown = int32_t((int64_t(old) + reserved) * 3 / 2);
  t.slots = static_cast<VXObjectBase**>(
      MemoryManager_Realloc(t.slots, uint32_t(grown) * sizeof(VXObjectBase*), __FILE__, __LINE__));
  memset(static_cast<void*>(t.slots + old), 0, size_t(grown - old) * sizeof(VXObjectBase*));
  t.freeIndices = static_cast<int32_t*>(
      MemoryManager_Realloc(t.freeIndices, uint32_t(grown) * sizeof(int32_t), __FILE__, __LINE__));
  // The lowest new index ends on top.
  for (int32_t i = grown - 1; i >= old; --i) t.freeIndices[t.freeCount++] = i;
  t.capacity = grown;
  GC_ReserveBitmap(grown);
}

int32_t SearchEmpty(const ObjectSlotTable& t, int32_t from, int32_t to) {
  for (int32_t i = from; i < to; ++i) {
    if (!t.slots[i]) return i;
  }
  return -1;
}

}  // namespace

ObjectSlotTable& GC_Slots() {
  static ObjectSlotTable table = MakeTable();
  return table;
}

int VXObject_AddToSlotTable(VXObjectBase* object) {
  ObjectSlotTable& t = GC_Slots();
  const GCState& gc = GC_State();
  const int32_t low = gc.sweepLow;
  const int32_t high = gc.sweepHigh;
  const int32_t reserved = high > low ? high - low : 0;
  // The table grows when no slot outside the reserved range is free. Comparing the
  // count of every object with the room outside the range would count the objects
  // inside it too: while a collection holds a large, well-filled range, that grew the
  // table by half again at nearly every collection, without bound.
  if (t.count >= t.capacity) Grow(t, reserved);

  int32_t index = -1;
  while (t.freeCount > 0) {
    int32_t candidate = t.freeIndices[--t.freeCount];
    if ((candidate < low || candidate >= high) && candidate < t.capacity && !t.slots[candidate]) {
      index = candidate;
      break;
    }
  }
  if (index < 0) index = SearchEmpty(t, t.cursor, std::min(t.capacity, low));
  if (index < 0) {
    int32_t start = std::max(t.cursor, high);
    int32_t n = t.capacity - start + low;
    for (int32_t k = 0, i = start; k < n; ++k, ++i) {
      if (i >= t.capacity) i = 0;
      if (!t.slots[i]) {
        index = i;
        break;
      }
    }
  }
  if (index < 0) index = SearchEmpty(t, high, std::min(t.cursor, t.capacity));
  if (index < 0) {
    // Every slot outside the range is taken: the new slots lie past it, the lowest of
    // them on top of the free stack.
    Grow(t, reserved);
    index = t.freeIndices[--t.freeCount];
  }
  t.slots[index] = object;
  ++t.count;
  // The slot the next object will take, so that a long run of creations does not wait
  // on each (the free slots are reused in no order of memory).
  if (t.freeCount > 0 && t.freeIndices[t.freeCount - 1] < t.capacity)
    __builtin_prefetch(&t.slots[t.freeIndices[t.freeCount - 1]]);
  GC_CountSlotObject(t, object, 1);
  t.cursor = index;
  return index;
}

void VXObject_PrefetchSlot(const VXObjectBase* object) {
  const ObjectSlotTable& t = GC_Slots();
  if (object->slotIndex >= 0 && object->slotIndex < t.capacity)
    __builtin_prefetch(&t.slots[object->slotIndex]);
}

void VXObject_RemoveFromSlotTable(VXObjectBase* object) {
  VXObject_GiveBackSlot(VXObject_TakeOutOfSlotTable(object));
}

int32_t VXObject_TakeOutOfSlotTable(VXObjectBase* object) {
  ObjectSlotTable& t = GC_Slots();
  int32_t index = object->slotIndex;
  if (index < 0 || index >= t.capacity || t.slots[index] != object) return -1;
  GC_CountSlotObject(t, object, -1);
  t.slots[index] = nullptr;
  --t.count;
  t.cursor = std::min(t.cursor, index);
  return index;
}

void VXObject_GiveBackSlot(int32_t index) {
  ObjectSlotTable& t = GC_Slots();
  if (index >= 0 && t.freeCount < t.capacity) t.freeIndices[t.freeCount++] = index;
}

void GC_CountSlotObject(ObjectSlotTable& t, const VXObjectBase* object, int32_t change) {
  const int32_t g = object->generation;
  if (g >= 0 && g < GC_GENERATION_COUNT) t.inGeneration[g] += change;
}

void GC_SetObjectGeneration(VXObjectBase* object, int32_t generation) {
  ObjectSlotTable& t = GC_Slots();
  const int32_t index = object->slotIndex;
  const bool held = index >= 0 && index < t.capacity && t.slots[index] == object;
  if (held) GC_CountSlotObject(t, object, -1);
  object->generation = generation;
  if (held) GC_CountSlotObject(t, object, 1);
}

void GC_CountGenerationsByWalk(int32_t counts[GC_GENERATION_COUNT]) {
  const ObjectSlotTable& t = GC_Slots();
  for (int32_t g = 0; g < GC_GENERATION_COUNT; ++g) counts[g] = 0;
  for (int32_t i = 0; i < t.capacity; ++i) {
    const VXObjectBase* object = t.slots[i];
    if (object && object->generation >= 0 && object->generation < GC_GENERATION_COUNT)
      ++counts[object->generation];
  }
}

int32_t GC_SlotCapacity() {
  return GC_Slots().capacity;
}
int32_t GC_SlotCount() {
  return GC_Slots().count;
}
VXObjectBase* GC_SlotObject(int32_t index) {
  ObjectSlotTable& t = GC_Slots();
  return index >= 0 && index < t.capacity ? t.slots[index] : nullptr;
}
