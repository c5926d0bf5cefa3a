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

// The root scan of a collection walks its generation's remembered set across steps
// while the mutator changes it: insertions and removals go through GC_SetInsert and
// GC_SetRemove, which keep the walk's position right. (An entry added during the scan
// needs no queuing: the write barrier that added it queued what the collection must
// mark.)
void GCGeneration::AddRemembered(VXObjectBase* object) {
  if (object) GC_SetInsert(remembered, object);
}

void GCGeneration::RemoveRemembered(VXObjectBase* object) {
  GC_SetRemove(remembered, object);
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

// An object is in the sets of its own generation and below, or, while a compaction
// runs, of the generation the compaction will give it; and perhaps in the set being
// merged up.
void GC_RemoveFromRememberedSets(VXObjectBase* object) {
  if (!object || object->generation < 0) return;
  GCGeneration* gens = GC_Generations();
  const int32_t top = std::min(std::max(object->generation, GC_GenerationAfterCompaction(object)),
                               GC_GENERATION_COUNT - 1);
  for (int32_t g = 0; g <= top; ++g) gens[g].RemoveRemembered(object);
  if (RememberedSet* merging = GC_State().mergeSource) {
    merging->DeleteSlot(merging->FindSlot(object));
  }
}
