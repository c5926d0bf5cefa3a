// The five generations: each keeps a remembered set (the objects that are roots when
// the generation is collected), the extra roots of a collection, the range of slots
// its objects occupy and the statistics that choose the next generation.
#include <algorithm>

#include "core/memory_manager.h"
#include "vm/gc_hooks.h"
#include "vm/gc_internal.h"
#include "vm/object_base.h"

GCGeneration::GCGeneration() : remembered(new RememberedSet(kRememberedSetCapacity)) {}

GCGeneration::~GCGeneration() {
  delete remembered;
  MemoryManager_Free(extraRoots);
}

// The root scan of a collection walks its generation's remembered set in index order
// across steps while the mutator may add and remove entries. An insertion moves
// entries only forward, towards the end, unless its run of occupied entries wraps past
// the end; a removal moves the entries after it back by one place. The scan position is
// corrected for both, so that no entry present throughout the scan is passed over.
// (An entry added during the scan needs no queuing: the write barrier that added it
// queued what the collection must mark.)
namespace {

bool BeingScanned(const GCGeneration& gen) {
  const GCState& gc = GC_State();
  return gc.inProgress && gc.rootScanPosition >= 0 && gc.collectingGeneration == gen.number;
}

uint32_t HomeIndex(const RememberedSet* set, const VXObjectBase* object) {
  uint32_t h = HashMapKey<VXObjectBase*>::Hash(object) & 0x7FFFFFFFu;
  if (h == 0) h = 1;
  return h & uint32_t(set->mask);
}

}  // namespace

void GCGeneration::AddRemembered(VXObjectBase* object) {
  if (!object) return;
  RememberedSet* set = remembered;
  if (!BeingScanned(*this) || !set->entries) {
    set->Insert(object, object);
    return;
  }
  GCState& gc = GC_State();
  const int32_t capacity = set->capacity;
  if (set->count > set->growLimit) {
    // The set is rebuilt at twice the size: the scan starts over.
    set->Insert(object, object);
    gc.rootScanPosition = 0;
    return;
  }
  const int32_t home = int32_t(HomeIndex(set, object));
  int32_t end = home;
  while (set->entries[end].hash != 0) end = (end + 1) & set->mask;
  set->Insert(object, object);
  if (set->capacity != capacity) {
    gc.rootScanPosition = 0;
  } else if (end < home) {
    // Entries carried past the end now sit at 0..end, possibly before the position.
    const int32_t last = std::min(end, gc.rootScanPosition - 1);
    for (int32_t i = 0; i <= last; ++i) {
      if (set->entries[i].hash != 0) GC_AddToWorkList(set->entries[i].value, true);
    }
  }
}

void GCGeneration::RemoveRemembered(VXObjectBase* object) {
  const int32_t slot = remembered->FindSlot(object);
  if (slot < 0) return;
  remembered->DeleteSlot(slot);
  // The entry at the position may have moved back one place, before it.
  GCState& gc = GC_State();
  if (BeingScanned(*this) && gc.rootScanPosition > 0) --gc.rootScanPosition;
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
