// Collection steps: choosing the generation, the budgeted incremental mark, dispose,
// the sweep, compaction with promotion, statistics, and the full collections of game
// end and shutdown.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/mman.h>

#include "core/console.h"
#include "core/hook.h"
#include "core/sanitizer.h"
#include "core/timing.h"
#include "vm/array_object.h"
#include "vm/gc_container.h"
#include "vm/gc_hooks.h"
#include "vm/gc_internal.h"
#include "vm/object_base.h"
#include "vm/runner_hooks.h"
#include "vm/vm_hooks.h"

GCServiceHooks GC_Hooks = {};

namespace {

constexpr int32_t kLastGeneration = GC_GENERATION_COUNT - 1;

bool ObjectRuntimeOn() {
  return GC_Hooks.objectRuntimeEnabled && GC_Hooks.objectRuntimeEnabled();
}

bool BitSet(const uint32_t* bitmap, int32_t slot) {
  return (bitmap[slot >> 5] >> (slot & 31)) & 1u;
}

// The bitmap's block, grown to `bytes` with the words it held. Outside the sanitizers
// it is a mapping of its own, of small pages, grown by the kernel moving its page
// tables: growth copies nothing (a block of the memory manager's huge pages would have
// the kernel zero 2 MiB at the first touch of each). The sanitizers watch blocks of the
// C heap only. Null when there is no room; the block is left as it was then.
uint32_t* GrowBitmapBlock(uint32_t* block, size_t oldBytes, size_t bytes) {
#if defined(KV_ADDRESS_SANITIZER) || defined(KV_THREAD_SANITIZER)
  (void)oldBytes;
  return static_cast<uint32_t*>(std::realloc(block, bytes));
#else
  void* grown =
      block ? mremap(block, oldBytes, bytes, MREMAP_MAYMOVE)
            : mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return grown != MAP_FAILED ? static_cast<uint32_t*>(grown) : nullptr;
#endif
}

void FreeBitmapBlock(uint32_t* block, size_t bytes) {
#if defined(KV_ADDRESS_SANITIZER) || defined(KV_THREAD_SANITIZER)
  (void)bytes;
  std::free(block);
#else
  if (block) munmap(block, bytes);
#endif
}

// Only the swept range is ever read back from the bitmap, and it is fixed when the
// collection starts: the bitmap covers it, so that growth of the slot table during the
// collection costs the steps nothing. Objects in slots past it are marked without a bit.
// The words are cleared by the collection's steps before anything is marked
// (ClearBitmap), within their budget, so that a large table's bitmap is not cleared in
// one step. False when there is no block.
bool PrepareBitmap(GCState& gc, int32_t sweepHigh) {
  const int32_t words = (sweepHigh + 31) / 32;
  if (words > gc.bitmapWords) {
    // Room for the whole table, which grows in large steps, so that growth is rare.
    const int32_t room = std::max(words, (GC_Slots().capacity + 31) / 32);
    const size_t held = size_t(gc.bitmapWords) * sizeof(uint32_t);
    uint32_t* grown = GrowBitmapBlock(gc.bitmap, held, size_t(room) * sizeof(uint32_t));
    if (!grown) FreeBitmapBlock(gc.bitmap, held);
    gc.bitmap = grown;
    gc.bitmapWords = grown ? room : 0;
  }
  gc.bitmapCleared = 0;
  if (!gc.bitmap && words > 0) {
    gc.bitmapBits = 0;
    return false;
  }
  gc.bitmapBits = words * 32;
  return true;
}

}  // namespace

void GC_ReserveBitmap(int32_t capacity) {
  GCState& gc = GC_State();
  const int32_t words = (capacity + 31) / 32;
  if (words <= gc.bitmapWords) return;
  uint32_t* grown = GrowBitmapBlock(gc.bitmap, size_t(gc.bitmapWords) * sizeof(uint32_t),
                                    size_t(words) * sizeof(uint32_t));
  if (!grown) return;
  memset(grown + gc.bitmapWords, 0, size_t(words - gc.bitmapWords) * sizeof(uint32_t));
  gc.bitmap = grown;
  gc.bitmapWords = words;
}

namespace {

// Clears the words of the collection's bitmap from where the last step left off; false
// when the deadline passed first.
bool ClearBitmap(GCState& gc, bool forced, int64_t deadline) {
  const int32_t words = gc.bitmapBits / 32;
  while (gc.bitmapCleared < words) {
    const int32_t n = std::min(words - gc.bitmapCleared, std::max(gc.bitmapSlice, 1));
    memset(gc.bitmap + gc.bitmapCleared, 0, size_t(n) * sizeof(uint32_t));
    gc.bitmapCleared += n;
    if (!forced && gc.bitmapCleared < words && Timing_Time() > deadline) return false;
  }
  return true;
}

void ClearSlot(ObjectSlotTable& t, int32_t index) {
  if (t.slots[index]) GC_CountSlotObject(t, t.slots[index], -1);
  t.slots[index] = nullptr;
  if (t.freeCount < t.capacity) t.freeIndices[t.freeCount++] = index;
  --t.count;
  t.cursor = std::min(t.cursor, index);
}

// One slice of a large array: the array itself with the first, then its elements from
// where the last slice ended. The rest goes back on the work list with the array still
// flagged as queued, so that freeing it meanwhile clears the entry. Stores into the
// array once it is marked are caught by the write barrier as for any marked holder.
void MarkArraySlice(GCState& gc, RefDynamicArrayOfRValue* array, const GCWorkEntry& entry,
                    int32_t bits) {
  int32_t from = entry.resume;
  if (from == 0) {
    gc.forcedMark = entry.forced != 0;
    const bool begun = array->VXObjectBase::Mark(gc.bitmap, bits);
    gc.forcedMark = false;
    if (!begun) {
      array->flags &= ~OBJECT_FLAG_QUEUED;
      return;
    }
  }
  const int32_t to = std::min(array->length, from + std::max(gc.arraySlice, 1));
  for (; from < to; ++from) GC_MarkValue(&array->items[from]);
  if (to >= array->length) {
    array->flags &= ~OBJECT_FLAG_QUEUED;
    return;
  }
  GC_AppendWork({array, 0, entry.forced, to});
}

// One slice of the root container's members, walked like an array's elements: the
// container itself with the first, then its members from where the walk stands. Members
// added once the container is marked are caught by the write barrier (the container is
// their holder); those moved by the set's changes are kept track of by the walk.
void MarkMembersSlice(GCState& gc, GCObjectContainer* container, const GCWorkEntry& entry,
                      int32_t bits) {
  GCSetWalk& walk = gc.walks[GC_WALK_MEMBERS];
  if (entry.resume == 0 || walk.set != container->members) {
    if (entry.resume == 0) {
      gc.forcedMark = entry.forced != 0;
      const bool begun = container->VXObjectBase::Mark(gc.bitmap, bits);
      gc.forcedMark = false;
      if (!begun) {
        container->flags &= ~OBJECT_FLAG_QUEUED;
        return;
      }
    }
    if (walk.set && walk.set != container->members) {
      // Another container's walk is under way: this one's members all at once.
      int32_t position = 0;
      while (auto* member = container->members->GetNext(&position, nullptr))
        GC_AddToWorkList(member->value, false);
      container->flags &= ~OBJECT_FLAG_QUEUED;
      return;
    }
    GC_BeginWalk(GC_WALK_MEMBERS, container->members);
  }
  if (GC_WalkSlice(GC_WALK_MEMBERS, gc.arraySlice, nullptr)) {
    GC_EndWalk(GC_WALK_MEMBERS);
    container->flags &= ~OBJECT_FLAG_QUEUED;
    return;
  }
  GC_AppendWork({container, 0, entry.forced, 1});
}

// Kind 7 is shared by the root container and the proxies of data structures.
GCObjectContainer* AsContainer(VXObjectBase* object) {
  return object->objectKind == OBJECT_KIND_CONTAINER ? dynamic_cast<GCObjectContainer*>(object)
                                                     : nullptr;
}

// Processes the work list; false when the deadline passed first.
bool DrainWorkList(GCState& gc, bool forced, int32_t minimum, int64_t start, int64_t deadline) {
  const int32_t bits = gc.bitmapBits;
  // Work is counted by entries and by what each entry queued, so that an object with
  // many references (a large array) counts for its size before the clock is read again.
  int64_t processed = 0;
  int64_t nextCheck = gc.clockInterval;
  while (const GCWorkEntry* next = GC_PeekWork()) {
    const GCWorkEntry entry = *next;
    const int64_t queuedBefore = gc.workAppended;
    if (entry.isValue == GC_WORK_VALUE) {
      GC_MarkValueEntry(static_cast<RValue*>(entry.pointer));
    } else if (entry.isValue == GC_WORK_DISPOSED) {
      if (VXObjectBase* object = static_cast<VXObjectBase*>(entry.pointer)) {
        gc.forcedMark = true;
        object->Mark(gc.bitmap, bits);
        gc.forcedMark = false;
        object->flags = (object->flags & ~OBJECT_FLAG_QUEUED) | OBJECT_FLAG_DISPOSED;
        ++GC_Generations()[gc.collectingGeneration].collected;
      }
    } else if (entry.pointer) {
      VXObjectBase* object = static_cast<VXObjectBase*>(entry.pointer);
      if (object->objectKind == OBJECT_KIND_ARRAY &&
          (entry.resume > 0 ||
           static_cast<RefDynamicArrayOfRValue*>(object)->length > gc.arraySlice)) {
        MarkArraySlice(gc, static_cast<RefDynamicArrayOfRValue*>(object), entry, bits);
      } else if (GCObjectContainer* container = AsContainer(object)) {
        MarkMembersSlice(gc, container, entry, bits);
      } else {
        gc.forcedMark = entry.forced != 0;
        object->Mark(gc.bitmap, bits);
        gc.forcedMark = false;
        object->flags &= ~OBJECT_FLAG_QUEUED;
      }
    }
    GC_AdvanceWork();
    processed += 1 + (gc.workAppended - queuedBefore);
    if (!forced && processed >= nextCheck) {
      nextCheck = processed + gc.clockInterval;
      int64_t now = Timing_Time();
      // The minimum keeps the mark abreast of a growing heap, but a burst of growth (a
      // room's worth of objects made at once) would hold one step for as long as tens of
      // thousands of entries take: past twice the budget the step ends all the same.
      if (now > deadline && (processed >= minimum || now > deadline + gc.stepBudget)) {
        GC_Generations()[gc.collectingGeneration].traversalTime += uint64_t(now - start);
        return false;
      }
    }
  }
  return true;
}

void CallDispose(VXObjectBase* object, const RValue* method) {
  RValue result;
  VM_CallMethod(object, method, &result, 0, nullptr);
}

// Structs with a "dispose" method that the mark did not reach have it called once and
// survive this collection with everything they reach, so that a disposed struct never
// holds objects freed in the same sweep. The walk over the swept range runs in slices;
// what the mutator stored meanwhile is marked before each slice, so that only structs
// unreachable at that point are disposed, and what the disposed structs reach is marked
// once the walk is over. False when the deadline passed first.
bool DisposeUnreached(GCState& gc, int32_t G, bool forced, int64_t start, int64_t deadline) {
  if (!DrainWorkList(gc, forced, 0, start, deadline)) return false;
  ObjectSlotTable& t = GC_Slots();
  int64_t work = 0;
  int64_t nextCheck = gc.slotSlice;
  int32_t i = gc.disposeCursor;
  while (i < gc.sweepHigh) {
    if (!forced && work >= nextCheck) {
      nextCheck = work + gc.slotSlice;
      if (Timing_Time() > deadline) {
        gc.disposeCursor = i;
        return false;
      }
    }
    if ((i & 31) == 0 && i + 32 <= gc.sweepHigh && gc.bitmap[i >> 5] == 0xFFFFFFFFu) {
      i += 32;
      work += 32;
      continue;
    }
    // A dispose method may grow the table: its slots are read afresh.
    VXObjectBase* object = t.slots[i];
    ++i;
    ++work;
    if (!object || BitSet(gc.bitmap, i - 1) || object->generation > G) continue;
    if (object->objectKind == OBJECT_KIND_METHOD || (object->flags & OBJECT_FLAG_QUEUED)) continue;
    work += kObjectWork;
    RValue method;
    GC_GetDisposeMethod(object, &method);
    if (method.Kind() == KIND_UNSET) continue;
    CallDispose(object, &method);
    GC_AppendDisposed(object);
  }
  gc.disposeCursor = gc.sweepHigh;
  GC_MoveDisposedToWorkList();
  return DrainWorkList(gc, forced, 0, start, deadline);
}

void AppendToBatch(GCState& gc, VXObjectBase* object) {
  object->freeLink = nullptr;
  if (gc.fillTail) {
    gc.fillTail->freeLink = object;
  } else {
    gc.fillHead = object;
  }
  gc.fillTail = object;
  ++gc.fillCount;
}

// Frees the unmarked objects of the swept range from the sweep's cursor on; false when
// the deadline passed first (the cursor keeps its place for the next step).
bool Sweep(GCState& gc, int32_t G, bool forced, int64_t deadline) {
  ObjectSlotTable& t = GC_Slots();
  GCGeneration* gens = GC_Generations();
  int32_t counted = gc.sweepCounted;
  int32_t i = gc.sweepCursor;
  int64_t work = 0;
  int64_t nextCheck = gc.slotSlice;
  while (i < gc.sweepHigh && counted < gc.sweepTotal) {
    if (!forced && work >= nextCheck) {
      nextCheck = work + gc.slotSlice;
      if (Timing_Time() > deadline) {
        gc.sweepCursor = i;
        gc.sweepCounted = counted;
        return false;
      }
    }
    if ((i & 31) == 0 && i + 32 <= gc.sweepHigh && gc.bitmap[i >> 5] == 0xFFFFFFFFu) {
      counted += 32;
      i += 32;
      work += 32;
      continue;
    }
    VXObjectBase* object = t.slots[i];
    if (object) {
      ++counted;
      if (!BitSet(gc.bitmap, i) && object->generation <= G) {
        if (object->slotIndex != i) {
          DebugConsole->Output("Entry in wrong slot - entry = %d, actual = %d\n", object->slotIndex,
                               i);
          ClearSlot(t, i);
          object->slotIndex = -1;
        }
        for (int32_t g = 0; g <= G; ++g) gens[g].RemoveRemembered(object);
        if (gc.threaded && object->objectKind != OBJECT_KIND_METHOD) {
          object->PreFree();
          if (object->slotIndex >= 0) ClearSlot(t, object->slotIndex);
          object->slotIndex = -1;
          AppendToBatch(gc, object);
        } else if (object->objectKind == OBJECT_KIND_ARRAY) {
          // Dead structs later in this sweep may still release their references to
          // the array: it is emptied now and destroyed after the sweep.
          VXObject_RemoveFromSlotTable(object);
          object->slotIndex = -1;
          object->PreFree();
          object->ThreadFree(false, &gc.deferred);
        } else {
          GC_FreeObject(object, true);  // a recycled struct keeps its small map
        }
        ++gens[G].collected;
        work += kObjectWork;
      }
    }
    ++i;
    ++work;
  }
  gc.sweepCursor = gc.sweepHigh;
  gc.sweepCounted = counted;
  return true;
}

// After a collection of G >= 2 every remembered set k <= G - 2 moves up into k + 1.
// Only the move into G - 1 joins two sets; the others take the place of the next, and
// generation 0 starts a new set. The smaller of the two joined sets is merged into the
// larger a slice per step while the compaction runs: until it is empty it is searched
// too when an object leaves the remembered sets.
void BeginMoveUp(GCState& gc, int32_t G) {
  GCGeneration* gens = GC_Generations();
  RememberedSet* source = gens[G - 2].remembered;
  for (int32_t k = G - 2; k > 0; --k) gens[k].remembered = gens[k - 1].remembered;
  gens[0].remembered = new RememberedSet(kRememberedSetCapacity);
  if (source->count > gens[G - 1].remembered->count) std::swap(source, gens[G - 1].remembered);
  GC_EndWalksOver(source);
  if (source->count == 0) {
    delete source;
    return;
  }
  gc.mergeSource = source;
  gc.mergeGeneration = G - 1;
  gc.mergePosition = source->capacity;
}

// Moves the source's entries from its last down, so that the entries past the position
// are always empty and removals meanwhile keep it a valid table. False when the deadline
// passed first.
bool ContinueMoveUp(GCState& gc, bool forced, int64_t deadline) {
  RememberedSet* from = gc.mergeSource;
  if (!from) return true;
  GCGeneration& to = GC_Generations()[gc.mergeGeneration];
  int64_t spent = 0;
  const int64_t slice = int64_t(std::max(gc.entrySlice, 1)) * 16;
  while (gc.mergePosition > 0) {
    const int32_t i = gc.mergePosition - 1;
    if (from->entries[i].hash == 0) {
      gc.mergePosition = i;
      ++spent;
    } else {
      // A removal may pull an entry that wrapped round into this place: it is looked
      // at again.
      VXObjectBase* object = from->entries[i].value;
      from->DeleteSlot(i);
      to.AddRemembered(object);
      spent += 16;
    }
    if (!forced && spent >= slice) {
      spent = 0;
      if (Timing_Time() > deadline) return false;
    }
  }
  delete from;
  gc.mergeSource = nullptr;
  return true;
}

// Survivors move down into the lowest free slots of the joined range of the collected
// generations; those below G - 1 are promoted one generation. The range is fixed when
// the compaction begins and kept from new objects (as the swept range was) until it
// ends, so the compaction can run in slices: the write barrier treats the objects it
// has yet to reach as promoted already.
void BeginCompaction(GCState& gc, int32_t G) {
  ObjectSlotTable& t = GC_Slots();
  GCGeneration* gens = GC_Generations();
  int32_t low = 0x7FFFFFFF, high = -1;
  for (int32_t g = 0; g <= G; ++g) {
    low = std::min(low, gens[g].lowestSlot);
    high = std::max(high, gens[g].highestSlot);
    gens[g].lowestSlot = 0x7FFFFFFF;
    gens[g].highestSlot = -1;
  }
  high = std::min(high, t.capacity - 1);
  if (high < low) low = 0, high = -1;
  gc.compactCursor = low;
  gc.compactDest = low;
  gc.compactHigh = high;
  // The free indices would send new objects past the range (the compaction leaves
  // none behind it anyway): they search from the compaction's free slots instead.
  t.freeCount = 0;
  t.cursor = std::min(t.cursor, low);
  gc.sweepLow = low;
  gc.sweepHigh = high + 1;
  gc.phase = GC_PHASE_COMPACT;
}

// False when the deadline passed first.
bool CompactAndPromote(GCState& gc, int32_t G, bool forced, int64_t deadline) {
  ObjectSlotTable& t = GC_Slots();
  GCGeneration* gens = GC_Generations();
  const int32_t high = std::min(gc.compactHigh, t.capacity - 1);
  int32_t dest = gc.compactDest;
  int32_t i = gc.compactCursor;
  // Each object is touched (a likely cache miss); a free slot is only read.
  int64_t work = 0;
  int64_t nextCheck = gc.slotSlice;
  for (; i <= high; ++i) {
    if (!forced && work >= nextCheck) {
      nextCheck = work + gc.slotSlice;
      if (Timing_Time() > deadline) break;
    }
    ++work;
    VXObjectBase* object = t.slots[i];
    if (!object) continue;
    work += kObjectWork;
    if (object->generation < G - 1) {
      GC_CountSlotObject(t, object, -1);
      ++object->generation;
      GC_CountSlotObject(t, object, 1);
    }
    // New objects may have taken free slots behind the compaction.
    while (dest < i && t.slots[dest]) ++dest;
    if (dest < i) {
      t.slots[dest] = object;
      t.slots[i] = nullptr;
      object->slotIndex = dest;
    }
    int32_t g = std::clamp(object->generation, 0, kLastGeneration);
    gens[g].UpdateSlotRange(dest);
    dest = dest + 1;
  }
  gc.compactDest = dest;
  gc.compactCursor = i;
  if (i <= high) {
    // Only the part still to be compacted stays reserved: new objects made until the
    // next slice take the slots it has emptied, rather than slots past its end, which
    // would widen the next collection's range by as much every time.
    gc.sweepLow = i;
    t.cursor = std::min(t.cursor, dest);
    return false;
  }
  t.freeCount = 0;
  if (dest <= high) t.cursor = std::min(t.cursor, dest);
  gc.phase = GC_PHASE_MARK;
  gc.compactHigh = -1;
  return true;
}

void UpdateStatistics(GCState& gc, int32_t G, int32_t counter, int64_t start) {
  GCGeneration* gens = GC_Generations();
  GCGeneration& gen = gens[G];
  if (gen.lastCollection == -1) {
    gen.baselineTouched = gc.touchedCount;
    gen.baselineCollected = gen.collected;
  } else if (counter > gen.lastCollection + 1) {
    for (int32_t k = G + 1; k < GC_GENERATION_COUNT; ++k) {
      if (gens[k].lastCollection > gen.lastCollection) {
        gen.baselineTouched = gc.touchedCount;
        gen.collectRatio =
            gc.touchedCount == 0 ? 4096.0f : float(gen.collected) / float(gc.touchedCount);
        break;
      }
    }
  }
  gen.lastCollection = counter;
  gen.touched = gc.touchedCount;
  gen.traversalTime += uint64_t(Timing_Time() - start);
}

// The sweep and the compaction, from where the last step left them; the collection
// ends when both are done.
void FinishCollection(GCState& gc, int32_t G, int32_t counter, bool forced, int64_t start,
                      int64_t deadline) {
  if (gc.phase == GC_PHASE_SWEEP) {
    if (!Sweep(gc, G, forced, deadline)) return;
    if (gc.threaded) {
      if (gc.fillCount > 0) {
        GC_TryHandOverBatch();
      } else if (GC_ThreadIdle() && !GC_DeferredPending()) {
        gc.collectionTime.store(0, std::memory_order_relaxed);
      }
    }
    // The arrays that a sweep on the main thread emptied are destroyed by the release of
    // the deferred lists in the next steps.
    if (G >= 2) BeginMoveUp(gc, G);
    BeginCompaction(gc, G);
  }
  if (gc.phase == GC_PHASE_COMPACT) {
    if (!ContinueMoveUp(gc, forced, deadline)) return;
    if (!CompactAndPromote(gc, G, forced, deadline)) return;
  }
  UpdateStatistics(gc, G, counter, start);

  gc.sweeping = false;
  gc.inProgress = false;
  gc.phase = GC_PHASE_MARK;
  gc.sweepLow = gc.sweepHigh = 0;
  gc.collectedThisFrame = true;
}

// Queues the objects of G's remembered set from where the last step left off (the
// walk keeps its position right while the mutator changes the set); false when the
// deadline passed first.
bool ScanRememberedSet(GCState& gc, bool forced, int64_t deadline) {
  if (!gc.walks[GC_WALK_ROOTS].set) return true;
  while (!GC_WalkSlice(GC_WALK_ROOTS, forced ? INT32_MAX / 16 : gc.entrySlice, nullptr)) {
    if (Timing_Time() > deadline) return false;
  }
  GC_EndWalk(GC_WALK_ROOTS);
  return true;
}

// Waits for (or, unless forced, returns false while it is busy) the thread to finish
// every batch, the one being filled included, and releases what it leaves; false too
// when the deadline passed first.
bool ThreadDone(GCState& gc, bool forced, int64_t deadline) {
  for (;;) {
    if (!forced && !GC_ThreadIdle()) return false;
    GC_WaitForThread();
    if (!GC_ReleaseDeferred(forced, deadline)) return false;
    if (!GC_TryHandOverBatch()) return true;
  }
}

// The least number of work entries the step marks: the smoothed growth of the object
// count from one step to the next. Every step counts, whatever its phase, so that the
// objects made over the many steps of a sweep and a compaction are not taken for the
// growth of the one step after them (which raised the minimum far past what a step
// marks in its budget for hundreds of steps).
int32_t MarkMinimum(GCState& gc, int32_t count) {
  int32_t minimum = 0;
  if (gc.lastObjectCount > -1) {
    gc.growthAverage =
        (1.0f - kGrowthFactor) * gc.growthAverage +
        float(std::max(count - gc.lastObjectCount, 0)) * kGrowthWeight * kGrowthFactor;
    minimum = int32_t(std::floor(gc.growthAverage));
  }
  gc.lastObjectCount = count;
  return minimum;
}

// The sweep starts once the mark (and the disposal) is complete.
void BeginSweep(GCState& gc) {
  gc.maxMarkGeneration = GC_GENERATION_COUNT;
  gc.sweeping = true;
  gc.phase = GC_PHASE_SWEEP;
  gc.sweepCursor = gc.sweepLow;
  gc.sweepCounted = 0;
  gc.sweepTotal = GC_Slots().count;
}

void GC_MarkAndSweep(int32_t G, int32_t counter, bool forced) {
  GCState& gc = GC_State();
  ObjectSlotTable& t = GC_Slots();
  GCGeneration* gens = GC_Generations();
  if (!gc.enabled) {
    gc.collectedThisFrame = true;
    return;
  }
  const bool continuing = gc.inProgress;
  if (!continuing && (G < 0 || G > kLastGeneration)) return;
  const int64_t start = Timing_Time();
  const int64_t deadline = start + gc.stepBudget;
  if (continuing) {
    G = gc.collectingGeneration;
  } else {
    ++gc.epoch;
    gc.collectingGeneration = G;
    gens[G].traversalTime = 0;
    int32_t low = 0x7FFFFFFF, high = -1;
    for (int32_t g = 0; g <= G; ++g) {
      low = std::min(low, gens[g].lowestSlot);
      high = std::max(high, gens[g].highestSlot);
    }
    if (high < low) low = high = -1;
    gc.sweepLow = high < 0 ? 0 : low;
    gc.sweepHigh = high < 0 ? 0 : std::min(high + 1, t.capacity);
    // Without a bitmap nothing can be told dead: the collection sweeps nothing.
    if (!PrepareBitmap(gc, gc.sweepHigh)) gc.sweepHigh = gc.sweepLow;
    GC_ResetWorkList();
    gc.inProgress = true;
    gc.phase = GC_PHASE_MARK;
    gc.touchedCount = 0;
    gc.maxMarkGeneration = G;
    GC_BeginWalk(GC_WALK_ROOTS, gens[G].remembered);
  }

  const int32_t minimum = MarkMinimum(gc, t.count);

  // Without the collector's thread the main thread frees the last batch itself, and a
  // set being shrunk is copied on.
  if (!forced && !GC_ContinueBatch(false, deadline)) return;
  if (!GC_ContinueShrink(forced, deadline)) return;

  // What the collector's thread left from the last batch is released a slice per step
  // while it is idle, so that little or nothing is left when the next sweep needs it.
  // (The lists are the thread's while it holds a batch: idle is asked first.)
  if (!forced && gc.phase != GC_PHASE_SWEEP && GC_ThreadIdle() && GC_DeferredPending() &&
      !GC_ReleaseDeferred(false, deadline)) {
    return;
  }
  // A batch that the sweep filled while the thread was busy goes over now it is free.
  if (gc.phase != GC_PHASE_SWEEP) GC_TryHandOverBatch();

  if (gc.phase == GC_PHASE_MARK) {
    gens[G].ClearExtraRoots();
    if (GC_Hooks.forEachExtraRoot) {
      GC_Hooks.forEachExtraRoot([](VXObjectBase* root) {
        GC_Generations()[GC_State().collectingGeneration].AddExtraRoot(root, true);
      });
    }
    for (int32_t i = 0; i < gens[G].extraRootCount; ++i)
      GC_AddToWorkList(gens[G].extraRoots[i], true);

    if (!ScanRememberedSet(gc, forced, deadline)) return;
    // Nothing is marked before the bitmap is clear.
    if (!ClearBitmap(gc, forced, deadline)) return;
    if (!DrainWorkList(gc, forced, minimum, start, deadline)) return;

    // A sweep whose frees go to the thread after one whose frees did fills its own
    // batch while the thread frees the last. A sweep on the main thread releases into
    // the deferred lists itself: it needs every batch freed and the leftovers released.
    if ((forced || !gc.threaded || !gc.threadedWanted) && !ThreadDone(gc, forced, deadline)) return;

    gc.threaded = gc.threadedWanted;
    gens[G].collected = 0;
    if (gc.threaded && ObjectRuntimeOn()) {
      gc.phase = GC_PHASE_DISPOSE;
      gc.disposeCursor = gc.sweepLow;
    } else {
      BeginSweep(gc);
    }
  }
  if (gc.phase == GC_PHASE_DISPOSE) {
    if (!DisposeUnreached(gc, G, forced, start, deadline)) return;
    BeginSweep(gc);
  }
  FinishCollection(gc, G, counter, forced, start, deadline);
}

int32_t ChooseNextGeneration(int32_t G) {
  GCGeneration* gens = GC_Generations();
  const GCGeneration& gen = gens[G];
  if (gen.baselineTouched == 0) return 0;
  if (gen.touched <= kMinimumTouched && gen.traversalTime <= kMinimumTime) return 0;
  int32_t divisor = gen.baselineTouched - gen.baselineCollected;
  float growth = divisor > 0 ? float(gen.touched - gen.collected) / float(divisor) : 0.0f;
  if (growth > kGrowthThreshold) return G + 1;
  if (G < 3 && gen.touched > 0) {
    float ratio = gen.collectRatio;
    float f = float(gen.collected) / float(gen.touched);
    if (ratio == 0.0f) return G + 1;
    if (ratio > 0.0f) {
      bool promote = f < kCollectedPerTouchedLimit && f / ratio < kRatioLimit;
      gens[G].collectRatio = ratio * kRatioRaise;
      if (promote) return G + 1;
    }
  }
  if ((G == 1 || G == 2) && gens[G - 1].traversalTime > 0) {
    double growthOfTime = double(gen.traversalTime) / double(gens[G - 1].traversalTime);
    if (float(growthOfTime) > kTimeGrowthThreshold) return G + 1;
  }
  return 0;
}

// The choice of the next collection once one has ended.
void EndOfCollection(GCState& gc) {
  GCGeneration* gens = GC_Generations();
  const int32_t G = gc.collectingGeneration;
  gc.lastGeneration = G;
  int32_t next = ChooseNextGeneration(G);
  if (next > kLastGeneration - 1) {
    next = kLastGeneration - 1;
    gens[next].baselineTouched = gens[next].touched;
  }
  gc.nextGeneration = next;
  ++gc.collectionCounter;
}

void WaitAndDrain() {
  do {
    GC_WaitForThread();
    GC_ProcessDecRefList();
  } while (GC_TryHandOverBatch());
}

}  // namespace

void GC_Collect(int32_t generation) {
  GCState& gc = GC_State();
  gc.collectedThisFrame = false;
  if (!gc.enabled || (!gc.automatic && !gc.forceRequest)) return;
  if (generation > kLastGeneration) return;
  const bool forced = gc.forceRequest || generation >= 0;
  // A mark can start over; a sweep or compaction under way is finished first.
  if (forced && gc.inProgress && gc.phase != GC_PHASE_MARK) {
    GC_MarkAndSweep(gc.collectingGeneration, gc.collectionCounter, true);
    EndOfCollection(gc);
  }
  if (forced) gc.inProgress = false;
  gc.forceRequest = false;
  GCGeneration* gens = GC_Generations();
  // Sets that have emptied well below their size are shrunk, a slice per step, one at a
  // time.
  if (!gc.inProgress) {
    if (generation >= 0) gc.nextGeneration = generation;
    for (int32_t g = 0; g < gc.nextGeneration; ++g) {
      RememberedSet* set = gens[g].remembered;
      if (set->capacity > kRememberedSetCapacity &&
          set->capacity > kRememberedSetCapacity * set->count) {
        GC_BeginShrink(set, kRememberedSetCapacity);
      }
    }
  }
  if (gc.shrinkMembers && !gc.walks[GC_WALK_SHRINK].set) {
    gc.shrinkMembers = false;
    RememberedSet* members = RootContainer ? RootContainer->members : nullptr;
    if (members && members->capacity > 4 * members->count) GC_BeginShrink(members, 8);
  }
  GC_MarkAndSweep(gc.nextGeneration, gc.collectionCounter, forced);
  if (gc.inProgress) return;
  EndOfCollection(gc);
}

void GC_CollectAll() {
  GCState& gc = GC_State();
  if (!gc.enabled || g_OptionHeadless) return;
  bool automatic = gc.automatic;
  gc.automatic = true;
  GC_Collect(kLastGeneration);
  WaitAndDrain();
  gc.automatic = automatic;
}

void GC_Shutdown() {
  GCState& gc = GC_State();
  if (!gc.enabled) return;
  WaitAndDrain();
  if (GlobalObject) GC_RemoveFromRememberedSets(GlobalObject);
  GlobalObject = nullptr;
  RootContainer = nullptr;
  Call(GC_Hooks.forgetRuntimeObjects);
}

void GC_Reset() {
  GCState& gc = GC_State();
  if (!gc.enabled) return;
  // A sweep or compaction under way ends before the generations start again.
  if (gc.inProgress && gc.phase != GC_PHASE_MARK) {
    GC_MarkAndSweep(gc.collectingGeneration, gc.collectionCounter, true);
  }
  gc.inProgress = false;
  WaitAndDrain();
  gc.nextGeneration = 0;
  gc.collectionCounter = 0;
  GCGeneration* gens = GC_Generations();
  for (int32_t g = 0; g < GC_GENERATION_COUNT; ++g) {
    GCGeneration& gen = gens[g];
    int32_t capacity = gen.remembered->capacity;
    GC_EndWalksOver(gen.remembered);
    delete gen.remembered;
    gen.remembered = new RememberedSet(capacity);
    gen.extraRootCount = 0;
    gen.lowestSlot = 0x7FFFFFFF;
    gen.highestSlot = -1;
    gen.lastCollection = -1;
    gen.baselineTouched = gen.baselineCollected = 0;
    gen.touched = gen.collected = 0;
    gen.collectRatio = 4096.0f;
  }
}

void GC_AddGlobalRoot(VXObjectBase* object) {
  if (GC_State().enabled && object) GC_Generations()[kLastGeneration].AddRemembered(object);
}

void GC_GetDisposeMethod(VXObjectBase* object, RValue* result) {
  RValue_Free(result);
  RValue_SetUnset(result);
  if (!ObjectRuntimeOn() || !GC_Hooks.getProperty) return;
  if (object->objectKind != OBJECT_KIND_STRUCT || object->slots ||
      (object->flags & OBJECT_FLAG_DISPOSED)) {
    return;
  }
  GC_Hooks.getProperty(object, "dispose", result);
  if (result->Kind() != KIND_OBJECT || !result->obj || !VM_IsCallable(result)) {
    RValue_Free(result);
    RValue_SetUnset(result);
  }
}

void GC_FreeObject(VXObjectBase* object, bool keepMap) {
  if (object->objectKind == OBJECT_KIND_METHOD) {
    if (object->slotIndex >= 0) GC_ForgetObject(object);
    object->PreFree();
    delete object;
    return;
  }
  if (object->slotIndex >= 0) {
    GC_ForgetObject(object);
    object->generation = 0;
  }
  object->flags &= ~OBJECT_FLAG_QUEUED;
  RValue method;
  GC_GetDisposeMethod(object, &method);
  if (method.Kind() != KIND_UNSET) CallDispose(object, &method);
  const bool recycled = VXObject_IsRecycledKind(object->objectKind);
  object->className = nullptr;
  object->prototype = nullptr;
  object->flags = OBJECT_FLAG_EXTENSIBLE;
  object->Free(keepMap);
  if (recycled) VXObject_Recycle(object);
}

// ---- settings and statistics --------------------------------------------------------

void GC_SetEnabled(bool enabled) {
  GC_State().enabled = enabled;
}
void GC_SetCurrentGeneration(int32_t generation) {
  GC_State().currentGeneration = std::clamp(generation, 0, kLastGeneration);
}
void GC_SetAutomatic(bool automatic) {
  GC_State().automatic = automatic;
}
bool GC_IsAutomatic() {
  return GC_State().automatic;
}
void GC_SetThreadedWanted(bool threaded) {
  GC_State().threadedWanted = threaded;
}
bool GC_IsThreaded() {
  return GC_State().threaded;
}
void GC_RequestCollect() {
  GCState& gc = GC_State();
  gc.forceRequest = true;
  gc.nextGeneration = 3;
}
void GC_SetStepBudget(int64_t microseconds) {
  GC_State().stepBudget = microseconds;
}
int64_t GC_GetStepBudget() {
  return GC_State().stepBudget;
}
bool GC_InProgress() {
  return GC_State().inProgress;
}

void GC_GetStats(GCStats* stats) {
  const GCState& gc = GC_State();
  const GCGeneration& gen = GC_Generations()[gc.lastGeneration];
  *stats = {};
  if (gc.collectedThisFrame) {
    stats->objectsTouched = gen.touched;
    stats->objectsCollected = gen.collected;
    stats->traversalTime = gen.traversalTime;
  }
  stats->collectionTime = gc.collectionTime.load(std::memory_order_relaxed);
  stats->frame = gc.collectionCounter;
  stats->generationCollected = gc.lastGeneration;
  // Kept by the slot table as objects come, go and move up: no walk.
  const ObjectSlotTable& t = GC_Slots();
  for (int32_t g = 0; g < GC_GENERATION_COUNT; ++g)
    stats->objectsInGeneration[g] = t.inGeneration[g];
}
