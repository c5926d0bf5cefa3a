// The five generations: each keeps a remembered set (the objects that are roots when
// the generation is collected), the extra roots of a collection, the range of slots
// its objects occupy and the statistics that choose the next generation.
#include "core/memory_manager.h"
#include "vm/gc_hooks.h"
#include "vm/gc_internal.h"
#include "vm/object_base.h"

GCGeneration::GCGeneration() : remembered(new RememberedSet(kRememberedSetCapacity)) {}

GCGeneration::~GCGeneration() {
  delete remembered;
  MemoryManager_Free(extraRoots);
}

void GCGeneration::AddRemembered(VXObjectBase* object) {
  if (object) remembered->Insert(object, object);
}

void GCGeneration::RemoveRemembered(VXObjectBase* object) {
  remembered->DeleteSlot(remembered->FindSlot(object));
}

void GCGeneration::UpdateSlotRange(int32_t slot) {
  if (slot < lowestSlot) lowestSlot = slot;
  if (slot > highestSlot) highestSlot = slot;
}

void GCGeneration::AddExtraRoot(VXObjectBase* object, bool force) {
  if (!object || (!force && object->generation != number)) return;
  if (extraRootCount >= extraRootCapacity) {
    extraRootCapacity = extraRootCapacity == 0 ? 1 : extraRootCapacity * 2;
    extraRoots = static_cast<VXObjectBase**>(MemoryManager_Realloc(
        extraRoots, uint32_t(extraRootCapacity) * sizeof(VXObjectBase*), __FILE__, __LINE__));
  }
  extraRoots[extraRootCount++] = object;
}

void RememberedSet_Shrink(RememberedSet* set, int32_t floor) {
  int32_t wanted = int32_t(float(set->count) * 1.6666666f);
  if (wanted < floor) wanted = floor;
  int32_t capacity = 1;
  while (capacity < wanted) capacity <<= 1;
  if (capacity > set->capacity) return;
  RememberedSet::Entry* old = set->entries;
  int32_t oldCapacity = set->capacity;
  set->capacity = capacity;
  set->Init();
  for (int32_t i = 0; i < oldCapacity; ++i) {
    if (old[i].hash != 0) set->Insert(old[i].key, old[i].value);
  }
  MemoryManager_Free(old);
}

namespace {

// Built before the program starts and destroyed at exit; the collector's thread, which
// reads them, is stopped and joined first.
struct Generations {
  GCGeneration g[GC_GENERATION_COUNT];
  Generations() {
    for (int32_t i = 0; i < GC_GENERATION_COUNT; ++i) g[i].number = i;
  }
  ~Generations() { GC_StopThread(); }
};

Generations& TheGenerations() {
  static Generations generations;
  return generations;
}
// Constructed during static initialisation, like the slot table.
[[maybe_unused]] Generations& g_Built = TheGenerations();
[[maybe_unused]] ObjectSlotTable& g_SlotsBuilt = GC_Slots();

}  // namespace

GCGeneration* GC_Generations() {
  return TheGenerations().g;
}

void GC_RemoveFromRememberedSets(VXObjectBase* object) {
  if (!object || object->generation < 0) return;
  GCGeneration* gens = GC_Generations();
  int32_t top =
      object->generation < GC_GENERATION_COUNT ? object->generation : GC_GENERATION_COUNT - 1;
  for (int32_t g = 0; g <= top; ++g) gens[g].RemoveRemembered(object);
}
