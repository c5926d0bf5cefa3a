// The collector's entry points that the value layer and the object model call: the
// root stack of holders, the write barrier, registration of new objects, the root
// container, the mark work list and the deferred lists of the collector's thread.
#include "vm/gc_hooks.h"

#include "core/memory_manager.h"
#include "vm/array_object.h"
#include "vm/gc_container.h"
#include "vm/gc_internal.h"
#include "vm/instance.h"
#include "vm/object_base.h"

// Keeps the collector's shared state, g_State, in step with the running program. A store goes
// through the write barrier, which queues objects the mark could miss and updates the remembered
// sets. Queued objects sit in a chain of blocks read with GC_PeekWork and GC_AdvanceWork, and
// GC_BeginMark stamps an object with the current epoch. The queued flag stops a second append and
// tells GC_ForgetObject whether the chains need searching. Disposed objects wait in a chain of
// their own until it is joined to the work list.
VXObjectBase* GlobalObject = nullptr;
GCObjectContainer* RootContainer = nullptr;

namespace {

// Constant-initialised and never destroyed: the collector's thread may still be
// stopping while static destructors run.
GCState g_State;

// Capacity runs 0, 1, 2, 4, 8 and is changed in place along with the array pointer. Elements move
// by realloc, so T must be a type that can be copied as raw bytes.
template <typename T>
void GrowArray(T*& array, int32_t& capacity) {
  capacity = capacity == 0 ? 1 : capacity * 2;
  array = static_cast<T*>(
      MemoryManager_Realloc(array, uint32_t(capacity) * sizeof(T), __FILE__, __LINE__));
}

// The upper end is excluded: with sweepLow 10 and sweepHigh 20, slots 10 to 19 are in range.
bool InRange(const GCState& gc, const VXObjectBase* o) {
  return o->slotIndex >= gc.sweepLow && o->slotIndex < gc.sweepHigh;
}

// Marks are compared with the epoch, so raising gc.epoch unmarks older objects at once without
// visiting them.
bool MarkedNow(const GCState& gc, const VXObjectBase* o) {
  return o->markEpoch >= gc.epoch;
}

constexpr int32_t kSpareWorkBlocks = 64;

GCWorkBlock* TakeWorkBlock(GCState& gc) {
  GCWorkBlock* block = gc.workSpare;
  if (block) {
    gc.workSpare = block->next;
    --gc.workSpareCount;
  } else {
    block = static_cast<GCWorkBlock*>(
        MemoryManager_Alloc(uint32_t(sizeof(GCWorkBlock)), __FILE__, __LINE__, false));
  }
  // Entries keep whatever the block held before. A count of 0 is what stops them from being read.
  block->next = nullptr;
  block->count = 0;
  return block;
}

void GiveBackWorkBlock(GCState& gc, GCWorkBlock* block) {
  if (gc.workSpareCount >= kSpareWorkBlocks) {
    MemoryManager_Free(block);
    return;
  }
  block->next = gc.workSpare;
  gc.workSpare = block;
  ++gc.workSpareCount;
}

void AppendToChain(GCState& gc, GCWorkBlock*& head, GCWorkBlock*& tail, const GCWorkEntry& entry) {
  if (!tail || tail->count == kWorkBlockEntries) {
    GCWorkBlock* block = TakeWorkBlock(gc);
    if (tail) {
      tail->next = block;
    } else {
      head = block;
    }
    tail = block;
  }
  tail->entries[tail->count++] = entry;
}

// Entries are nulled, not removed, so the counts and the read position stay valid; readers must
// therefore accept a null pointer. The start index applies to the first block, and later blocks
// are searched from 0.
void ClearFromChain(GCWorkBlock* block, int32_t from, const VXObjectBase* object) {
  for (; block; block = block->next, from = 0) {
    for (int32_t i = from; i < block->count; ++i) {
      if (block->entries[i].pointer == object) block->entries[i].pointer = nullptr;
    }
  }
}

// Clears the queued flag of every object entry from `from` on and gives the blocks back.
void DropChain(GCState& gc, GCWorkBlock*& head, GCWorkBlock*& tail, int32_t from) {
  for (GCWorkBlock* block = head; block; from = 0) {
    for (int32_t i = from; i < block->count; ++i) {
      const GCWorkEntry& entry = block->entries[i];
      // Entries of objects freed directly meanwhile are null.
      if (entry.isValue != GC_WORK_VALUE && entry.pointer)
        static_cast<VXObjectBase*>(entry.pointer)->flags &= ~OBJECT_FLAG_QUEUED;
    }
    // The link is read first because giving the block back either overwrites it or frees the
    // block.
    GCWorkBlock* next = block->next;
    GiveBackWorkBlock(gc, block);
    block = next;
  }
  head = tail = nullptr;
}

}  // namespace

GCState& GC_State() {
  return g_State;
}

// ---- root stack ------------------------------------------------------------------

void GC_PushRoot(VXObjectBase* object) {
  GCState& gc = g_State;
  if (!gc.enabled) return;
  if (gc.rootCount >= gc.rootCapacity) GrowArray(gc.rootStack, gc.rootCapacity);
  gc.rootStack[gc.rootCount++] = object;
}

int GC_PopRoots(int n) {
  GCState& gc = g_State;
  // Too large a count empties the stack and a negative one pops nothing: with 3 roots, n = 2
  // leaves 1, n = 5 leaves 0 and n = -1 leaves 3. Pushes are ignored while the collector is off,
  // so a matching pop can ask for more than is there.
  gc.rootCount = n >= gc.rootCount ? 0 : gc.rootCount - (n < 0 ? 0 : n);
  return gc.rootCount;
}

VXObjectBase* GC_PeekRoot() {
  const GCState& gc = g_State;
  return gc.rootCount > 0 ? gc.rootStack[gc.rootCount - 1] : nullptr;
}

// ---- write barrier ---------------------------------------------------------------

namespace {
// The barrier past its first test: the collector is on and both objects are real.
[[gnu::always_inline]] inline void RecordStore(GCState& gc, VXObjectBase* holder,
                                               VXObjectBase* stored) {
  // An unmarked object of the collection in progress that is stored into an object
  // the mark has already passed (marked, or outside the swept range) would otherwise
  // be missed.
  const bool candidate = gc.inProgress && InRange(gc, stored) && !MarkedNow(gc, stored) &&
                         stored->generation <= gc.collectingGeneration;
  bool queued = false;
  // A holder that is in range and still unmarked needs nothing here, since its references are
  // queued when it is marked.
  if (candidate && (MarkedNow(gc, holder) || !InRange(gc, holder))) {
    GC_AddToWorkList(stored, false);
    queued = true;
  }
  // A holder that the compaction in progress will promote is treated as promoted.
  const int32_t holderGeneration =
      gc.phase == GC_PHASE_COMPACT ? GC_GenerationAfterCompaction(holder) : holder->generation;
  // An older holder now refers to a younger object. With holder generation 3 and stored generation
  // 1, the stored object enters set 1 and the holder enters set 2, so a collection of either
  // generation finds the stored object from its roots.
  if (holderGeneration > stored->generation) {
    GCGeneration* gens = GC_Generations();
    int32_t top = holderGeneration < GC_GENERATION_COUNT ? holderGeneration : GC_GENERATION_COUNT;
    if (stored->generation >= 0 && stored->generation < GC_GENERATION_COUNT) {
      gens[stored->generation].AddRemembered(stored);
    }
    // The root scan may already be past the place where the new remembered entry landed, so the
    // stored object is queued even though its holder is still unmarked.
    if (candidate && !queued) GC_AddToWorkList(stored, false);
    for (int32_t g = stored->generation + 1; g < top; ++g) {
      if (g >= 0) gens[g].AddRemembered(holder);
    }
  }
}
}  // namespace

void GC_WriteBarrier(VXObjectBase* holder, VXObjectBase* stored) {
  GCState& gc = g_State;
  if (!gc.enabled || !holder || !stored) return;
  RecordStore(gc, holder, stored);
}

// Most copies happen with the collector off or nothing on the root stack: those return
// at the first test, in one call instead of two.
void GC_WriteBarrierFromRoot(VXObjectBase* stored) {
  GCState& gc = g_State;
  if (!gc.enabled || gc.rootCount <= 0 || !stored) return;
  VXObjectBase* holder = gc.rootStack[gc.rootCount - 1];
  // GC_PushRoot accepts null, so the top of a non-empty stack can still name no holder.
  if (!holder) return;
  RecordStore(gc, holder, stored);
}

int32_t GC_GenerationAfterCompaction(const VXObjectBase* object) {
  const GCState& gc = g_State;
  const int32_t g = object->generation;
  // Promotion stops one below the collecting generation plus one step: with collectingGeneration
  // 3, generation 0 becomes 1, 1 becomes 2 and 2 stays. Slots before the cursor or above
  // compactHigh report the generation they already have.
  if (gc.phase != GC_PHASE_COMPACT || object->slotIndex < gc.compactCursor ||
      object->slotIndex > gc.compactHigh || g >= gc.collectingGeneration - 1)
    return g;
  return g + 1;
}

bool GC_IsCondemned(const VXObjectBase* object) {
  const GCState& gc = g_State;
  return object && gc.phase == GC_PHASE_SWEEP && InRange(gc, object) && !MarkedNow(gc, object) &&
         object->generation <= gc.collectingGeneration;
}

// ---- registration ----------------------------------------------------------------

bool GC_IsEnabled() {
  return g_State.enabled;
}
int32_t GC_GetCurrentGeneration() {
  return g_State.currentGeneration;
}
uint32_t GC_GetEpoch() {
  return g_State.epoch;
}
void GC_RegisterObject(VXObjectBase* object) {
  // Slot -1 means unregistered and would pull the generation's lowest slot down to -1.
  if (object->slotIndex < 0) return;
  int32_t g = object->generation;
  if (g >= 0 && g < GC_GENERATION_COUNT) GC_Generations()[g].UpdateSlotRange(object->slotIndex);
}

void GC_ForgetObject(VXObjectBase* object) {
  GCState& gc = g_State;
  // The flag spares unqueued objects a search of both chains. Work entries before workPosition are
  // already processed and are left alone.
  if (object->flags & OBJECT_FLAG_QUEUED) {
    ClearFromChain(gc.workHead, gc.workPosition, object);
    ClearFromChain(gc.disposedHead, 0, object);
  }
  // This must run while slotIndex is still valid: during a compaction the slot decides whether the
  // set of the next generation is searched too. With -1 that set would be left out and keep a
  // pointer to a destroyed object.
  GC_RemoveFromRememberedSets(object);
  VXObject_RemoveFromSlotTable(object);
  object->slotIndex = -1;
}

// ---- root container --------------------------------------------------------------

void GC_AddRootObject(VXObjectBase* object) {
  if (RootContainer) RootContainer->AddMember(object);
}

void GC_RemoveRootObject(VXObjectBase* object) {
  if (!object) return;
  // This comes before the container test, so an instance loses its physics object even when there
  // is no root container or it was not a member.
  if (object->objectKind == OBJECT_KIND_INSTANCE) {
    CInstance* instance = static_cast<CInstance*>(object);
    if (instance->physicsObject && Instance_Hooks.destroyPhysicsObject) {
      Instance_Hooks.destroyPhysicsObject(instance->physicsObject);
    }
    instance->physicsObject = nullptr;
  }
  if (!RootContainer) return;
  RootContainer->RemoveMember(object);
  // The next steps shrink the set a slice at a time.
  auto* members = RootContainer->members;
  // With capacity 64, 15 members request a shrink and 16 do not.
  if (members->capacity > 4 * members->count) g_State.shrinkMembers = true;
}

// ---- marking ---------------------------------------------------------------------

void GC_AppendWork(const GCWorkEntry& entry) {
  GCState& gc = g_State;
  if (!gc.workHead) gc.workPosition = 0;
  AppendToChain(gc, gc.workHead, gc.workTail, entry);
  ++gc.workAppended;
}

void GC_AppendDisposed(VXObjectBase* object) {
  GCState& gc = g_State;
  // The flag keeps GC_AddToWorkList from queuing the object a second time and lets GC_ForgetObject
  // find this entry.
  object->flags |= OBJECT_FLAG_QUEUED;
  AppendToChain(gc, gc.disposedHead, gc.disposedTail, {object, GC_WORK_DISPOSED, 1, 0});
}

void GC_MoveDisposedToWorkList() {
  GCState& gc = g_State;
  if (!gc.disposedHead) return;
  // Whole blocks are linked without copying entries, so a partly filled block can end up in the
  // middle of the chain. GC_PeekWork copes by testing each block's own count.
  if (gc.workTail) {
    gc.workTail->next = gc.disposedHead;
  } else {
    gc.workHead = gc.disposedHead;
    gc.workPosition = 0;
  }
  gc.workTail = gc.disposedTail;
  gc.disposedHead = gc.disposedTail = nullptr;
}

// Returns the next entry without consuming it, giving back used-up blocks on the way.
// GC_AdvanceWork must follow a non-null result, or the same entry is returned again.
GCWorkEntry* GC_PeekWork() {
  GCState& gc = g_State;
  GCWorkBlock* head = gc.workHead;
  while (head && gc.workPosition >= head->count) {
    if (head == gc.workTail) {
      // Every entry is processed: the block is kept for the next appends.
      head->count = 0;
      gc.workPosition = 0;
      return nullptr;
    }
    gc.workHead = head->next;
    gc.workPosition = 0;
    GiveBackWorkBlock(gc, head);
    head = gc.workHead;
  }
  return head ? &head->entries[gc.workPosition] : nullptr;
}

void GC_AdvanceWork() {
  ++g_State.workPosition;
}

bool GC_WorkListEmpty() {
  return GC_PeekWork() == nullptr;
}

void GC_AddToWorkList(VXObjectBase* object, bool forced) {
  GCState& gc = g_State;
  if (!object || gc.sweeping) return;
  // An object is in the chains at most once because of the flag, and one marked in this epoch
  // needs no second visit.
  if ((object->flags & OBJECT_FLAG_QUEUED) || MarkedNow(gc, object)) return;
  if (!forced && object->generation > gc.maxMarkGeneration) return;
  object->flags |= OBJECT_FLAG_QUEUED;
  GC_AppendWork({object, 0, uint8_t(forced ? 1 : 0), 0});
}

void GC_MarkValue(const RValue* value) {
  uint32_t kind = value->Kind();
  if ((kind == KIND_OBJECT || kind == KIND_ACCESSOR) && value->obj) {
    GC_AddToWorkList(value->obj, false);
  } else if (kind == KIND_ARRAY && value->arr) {
    GC_AddToWorkList(value->arr, false);
  }
}

void GC_MarkValueEntry(const RValue* value) {
  GC_MarkValue(value);
}

bool GC_BeginMark(VXObjectBase* object) {
  GCState& gc = g_State;
  bool forced = gc.forcedMark;
  // The force is used up even when the object turns out to be marked already, so it cannot carry
  // over to the next object.
  gc.forcedMark = false;
  if (!forced && object->generation > gc.maxMarkGeneration) return false;
  if (MarkedNow(gc, object)) return false;
  object->markEpoch = gc.epoch;
  ++gc.touchedCount;
  object->flags &= ~OBJECT_FLAG_DISPOSED;
  return true;
}

void GC_ResetWorkList() {
  GCState& gc = g_State;
  GC_EndWalk(GC_WALK_ROOTS);
  GC_EndWalk(GC_WALK_MEMBERS);
  // Entries before workPosition were processed, so their flags are not touched; the disposed chain
  // has not been read and is dropped from 0.
  DropChain(gc, gc.workHead, gc.workTail, gc.workPosition);
  DropChain(gc, gc.disposedHead, gc.disposedTail, 0);
  gc.workPosition = 0;
}

// ---- deferred lists --------------------------------------------------------------

void GCDeferredList_Add(GCDeferredList* list, RValue* value, bool isCell) {
  if (list->valueCount >= list->valueCapacity) {
    // Both arrays must grow to the same size. GrowArray doubles a local copy, which then sizes
    // isCell and is stored last.
    int32_t capacity = list->valueCapacity;
    GrowArray(list->values, capacity);
    list->isCell = static_cast<uint8_t*>(
        MemoryManager_Realloc(list->isCell, uint32_t(capacity), __FILE__, __LINE__));
    list->valueCapacity = capacity;
  }
  list->isCell[list->valueCount] = isCell ? 1 : 0;
  list->values[list->valueCount++] = value;
}

void GCDeferredList_AddCell(GCDeferredList* list, RValue* cell) {
  // The release works on a local head and tail, which must be written back or the list would lose
  // cells added to it.
  ValueCellList cells{list->cellHead, list->cellTail};
  ValueCell_Release(cell, &cells);
  list->cellHead = cells.head;
  list->cellTail = cells.tail;
}

void GCDeferredList_AddBlock(GCDeferredList* list, void* block) {
  if (list->blockCount >= list->blockCapacity) GrowArray(list->blocks, list->blockCapacity);
  list->blocks[list->blockCount++] = block;
}

void GCDeferredList_AddArray(GCDeferredList* list, RefDynamicArrayOfRValue* array) {
  if (list->arrayCount >= list->arrayCapacity) GrowArray(list->arrays, list->arrayCapacity);
  // Just the pointer is recorded; nothing in the array is released here.
  list->arrays[list->arrayCount++] = array;
}
