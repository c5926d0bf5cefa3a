// Walks over the collector's pointer sets that run a slice per step while the mutator
// inserts and removes entries, and the shrinking of a set that one of them does.
//
// A set walked in index order changes under the walk in three ways. An insertion moves
// entries of its run forward, towards the end, so none passes back over the position
// unless the run wraps past the end of the table: the entries carried to its start are
// visited at once. A removal moves the entries after it back by one place, so the entry
// at the position may move behind it: the position moves back with it. A growth
// rebuilds the table: the walk starts over (a shrink gives up, the set having grown).
#include <algorithm>
#include <climits>

#include "core/timing.h"
#include "vm/gc_hooks.h"
#include "vm/gc_internal.h"
#include "vm/object_base.h"

namespace {

int32_t HomeOf(const RememberedSet* set, uint32_t hash) {
  return int32_t(hash) & set->mask;
}

uint32_t StoredHash(const VXObjectBase* object) {
  const uint32_t h = HashMapKey<VXObjectBase*>::Hash(object) & 0x7FFFFFFFu;
  return h != 0 ? h : 1u;
}

void Visit(GCState& gc, int32_t kind, VXObjectBase* object) {
  switch (kind) {
    case GC_WALK_ROOTS:
      GC_AddToWorkList(object, true);
      break;
    case GC_WALK_MEMBERS:
      GC_AddToWorkList(object, false);
      break;
    default:
      gc.walks[GC_WALK_SHRINK].copy->Insert(object, object);
      break;
  }
}

bool Walked(const GCState& gc, const RememberedSet* set) {
  for (const GCSetWalk& walk : gc.walks) {
    if (walk.set == set) return true;
  }
  return false;
}

}  // namespace

void GC_BeginWalk(GCWalkKind kind, RememberedSet* set) {
  GC_EndWalk(kind);
  GC_State().walks[kind].set = set;
}

void GC_EndWalk(GCWalkKind kind) {
  GCSetWalk& walk = GC_State().walks[kind];
  delete walk.copy;
  walk = GCSetWalk();
}

void GC_EndWalksOver(RememberedSet* set) {
  GCState& gc = GC_State();
  for (int32_t kind = 0; kind < GC_WALK_KINDS; ++kind) {
    if (gc.walks[kind].set == set) GC_EndWalk(GCWalkKind(kind));
  }
}

void GC_SetInsert(RememberedSet* set, VXObjectBase* object) {
  GCState& gc = GC_State();
  if (!Walked(gc, set) || !set->entries) {
    set->Insert(object, object);
    return;
  }
  const int32_t capacity = set->capacity;
  const int32_t home = HomeOf(set, StoredHash(object));
  int32_t end = home;
  if (set->count <= set->growLimit) {
    while (set->entries[end].hash != 0) end = (end + 1) & set->mask;
  }
  set->Insert(object, object);
  for (int32_t kind = 0; kind < GC_WALK_KINDS; ++kind) {
    GCSetWalk& walk = gc.walks[kind];
    if (walk.set != set) continue;
    if (walk.copy) walk.copy->Insert(object, object);
    if (set->capacity != capacity) {
      if (kind == GC_WALK_SHRINK) {
        GC_EndWalk(GC_WALK_SHRINK);
      } else {
        walk.position = 0;
      }
    } else if (end < home) {
      const int32_t last = std::min(end, walk.position - 1);
      for (int32_t i = 0; i <= last; ++i) {
        if (set->entries[i].hash != 0) Visit(gc, kind, set->entries[i].value);
      }
    }
  }
}

void GC_SetRemove(RememberedSet* set, VXObjectBase* object) {
  const int32_t slot = set->FindSlot(object);
  if (slot < 0) return;
  GCState& gc = GC_State();
  if (!Walked(gc, set)) {
    set->DeleteSlot(slot);
    return;
  }
  // The entries from slot + 1 up to `stop` (an empty entry or one at its home) move
  // back one place.
  const int32_t mask = set->mask;
  int32_t stop = (slot + 1) & mask;
  while (set->entries[stop].hash != 0 && HomeOf(set, set->entries[stop].hash) != stop)
    stop = (stop + 1) & mask;
  set->DeleteSlot(slot);
  const int32_t moved = (stop - slot - 1) & mask;
  for (GCSetWalk& walk : gc.walks) {
    if (walk.set != set) continue;
    if (walk.copy) walk.copy->DeleteSlot(walk.copy->FindSlot(object));
    const int32_t p = walk.position;
    if (p >= 1 && p < set->capacity && ((p - slot - 1) & mask) < moved) walk.position = p - 1;
  }
}

bool GC_WalkSlice(GCWalkKind kind, int32_t slice, int64_t* work) {
  GCState& gc = GC_State();
  GCSetWalk& walk = gc.walks[kind];
  RememberedSet* set = walk.set;
  int64_t budget = int64_t(std::max(slice, 1)) * 16;
  int64_t spent = 0;
  while (walk.position < set->capacity && spent < budget) {
    const auto& entry = set->entries[walk.position++];
    if (entry.hash == 0) {
      ++spent;
      continue;
    }
    spent += 16;
    Visit(gc, kind, entry.value);
  }
  if (work) *work = spent / 16;
  return walk.position >= set->capacity;
}

void GC_BeginShrink(RememberedSet* set, int32_t floor) {
  GCState& gc = GC_State();
  if (gc.walks[GC_WALK_SHRINK].set) return;
  int32_t wanted = std::max(int32_t(float(set->count) * 1.6666666f), floor);
  int32_t capacity = 1;
  while (capacity < wanted) capacity <<= 1;
  if (capacity >= set->capacity) return;
  GC_BeginWalk(GC_WALK_SHRINK, set);
  gc.walks[GC_WALK_SHRINK].copy = new RememberedSet(capacity);
}

bool GC_ContinueShrink(bool whole, int64_t deadline) {
  GCState& gc = GC_State();
  GCSetWalk& walk = gc.walks[GC_WALK_SHRINK];
  if (!walk.set) return true;
  while (!GC_WalkSlice(GC_WALK_SHRINK, whole ? INT_MAX / 16 : gc.entrySlice, nullptr)) {
    if (!whole && Timing_Time() > deadline) return false;
  }
  // The copy holds exactly the set's entries: it takes the set's place, and the old
  // table goes with the copy's record.
  RememberedSet* set = walk.set;
  RememberedSet* copy = walk.copy;
  std::swap(set->entries, copy->entries);
  std::swap(set->capacity, copy->capacity);
  std::swap(set->count, copy->count);
  std::swap(set->mask, copy->mask);
  std::swap(set->growLimit, copy->growLimit);
  GC_EndWalk(GC_WALK_SHRINK);
  // The entries moved: the other walks over the set start over.
  for (GCSetWalk& other : gc.walks) {
    if (other.set == set) other.position = 0;
  }
  return true;
}

void RememberedSet_Shrink(RememberedSet* set, int32_t floor) {
  GCState& gc = GC_State();
  if (gc.walks[GC_WALK_SHRINK].set && gc.walks[GC_WALK_SHRINK].set != set)
    GC_ContinueShrink(true, 0);
  GC_BeginShrink(set, floor);
  GC_ContinueShrink(true, 0);
}
