// The depth-sorted instance lists and the pending lists.
#include "run/instance_lists.h"

#include <cstring>
#include <iterator>
#include <map>
#include <new>
#include <unordered_map>
#include <vector>

#include "assets/object.h"
#include "assets/room.h"
#include "assets/room_table.h"
#include "core/hook.h"
#include "core/memory_manager.h"
#include "core/runtime_flags.h"
#include "run/instance_object_entries.h"
#include "run/physics_setup.h"
#include "vm/instance.h"

InstanceRunHooks g_InstanceRunHooks;
bool g_RoomActiveListChanged = false;
bool g_RoomDeactivatedListChanged = false;

// What the game loop keeps of an instance beside the object model's record, in one
// place that the instance points at, so that the work on an instance finds it without a
// search: its sorted depth, the object it is leaving, its slots in the pending lists and
// its place in a depth index. The record lives in room the instance keeps for it
// (CInstance::loopStorage, loopRecordHeld set while it is there), so that making it costs no
// allocation and the work on an instance finds it beside the instance's other fields.
struct InstanceLoopState {
  float sortedDepth = 0;
  // The depth it was counted at by the index that counts it (below).
  float indexedDepth = 0;
  // The index of the object it is leaving, -1 for none: found again by its index when
  // the change completes, as a script may delete that object meanwhile.
  int32_t oldObjectIndex = -1;
  // The index that counts the instance, valid while its generation is the index's.
  const RoomInstanceList* indexedList = nullptr;
  uint64_t indexedGeneration = 0;
  int32_t pendingSlot[kPendingListCount] = {-1, -1, -1};
  bool sorted = false;
  // Its places in the lists of the objects that list it (none when count is 0).
  InstanceObjectEntries objectEntries;
};
static_assert(sizeof(InstanceLoopState) <= CInstance::kLoopRecordBytes &&
                  alignof(InstanceLoopState) <= 8,
              "a loop record fits the room the instance keeps for it");

namespace {

// The instance's record, or null while the loop keeps none.
InstanceLoopState* LoopRecord(const CInstance* i) {
  if (!i->loopRecordHeld) return nullptr;
  return std::launder(
      reinterpret_cast<InstanceLoopState*>(const_cast<unsigned char*>(i->loopStorage)));
}

// The instance's record, made when first needed.
InstanceLoopState& Record(CInstance* i) {
  if (!i->loopRecordHeld) {
    new (i->loopStorage) InstanceLoopState;
    i->loopRecordHeld = true;
  }
  return *LoopRecord(i);
}

// The depth order of a room list, kept beside its links so that an insertion finds its
// place without walking the list: for every depth present, the first and last instance
// of its run of equal depths. An instance goes after the last one of the greatest depth
// not above its own, which is where a walk back from the list's end would stop.
//
// The index is checked against the list's ends and count before each use; a list that
// was changed around it (or that holds a depth that orders nothing, a NaN) is
// re-indexed, or handled by the walk while it cannot be indexed. Each (re-)indexing
// takes a new generation, which drops every instance counted before at once.
struct DepthRun {
  CInstance* first;
  CInstance* last;
  int32_t count;
};
struct DepthIndex {
  std::map<float, DepthRun> runs;
  int32_t indexed = 0;  // instances counted
  uint64_t generation = 0;
  bool usable = false;
  int32_t walksBeforeRetry = 0;  // insertions by walking before the next re-index
};
std::unordered_map<const RoomInstanceList*, DepthIndex> g_depthIndex;
uint64_t g_lastGeneration = 0;

bool Counted(const InstanceLoopState& state, const RoomInstanceList* list,
             const DepthIndex& index) {
  return state.indexedList == list && state.indexedGeneration == index.generation;
}

void Count(InstanceLoopState* state, const RoomInstanceList* list, DepthIndex* index, float depth) {
  state->indexedList = list;
  state->indexedGeneration = index->generation;
  state->indexedDepth = depth;
  ++index->indexed;
}

// Whether any index still counts the instance.
bool CountedAnywhere(const InstanceLoopState& state) {
  if (!state.indexedList) return false;
  auto index = g_depthIndex.find(state.indexedList);
  return index != g_depthIndex.end() && Counted(state, state.indexedList, index->second);
}

// A record left with nothing to remember goes.
void ForgetIfIdle(CInstance* i) {
  const InstanceLoopState* s = LoopRecord(i);
  if (!s || s->sorted || s->oldObjectIndex >= 0 || s->objectEntries.count > 0 ||
      CountedAnywhere(*s))
    return;
  for (int32_t slot : s->pendingSlot)
    if (slot >= 0) return;
  s->~InstanceLoopState();
  i->loopRecordHeld = false;
}

// Pending lists keep their order in the arrays, and each member's slot is kept in its
// record, so that adding, the test for presence and removal do not scan. A removal
// leaves its slot empty (unless it is the last one); the holes are closed up, in order,
// before the list is next read or when it would otherwise grow, so readers only ever
// see the members.
InstancePointerList g_pending[kPendingListCount];
int32_t g_pendingHoles[kPendingListCount];

void CloseHoles(int list) {
  if (g_pendingHoles[list] == 0) return;
  InstancePointerList& l = g_pending[list];
  int32_t out = 0;
  for (int32_t n = 0; n < l.count; ++n) {
    CInstance* i = l.items[n];
    if (!i) continue;
    if (out != n) Record(i).pendingSlot[list] = out;
    l.items[out++] = i;
  }
  l.count = out;
  g_pendingHoles[list] = 0;
}

void PendingRemove(int list, InstanceLoopState* state) {
  const int32_t slot = state->pendingSlot[list];
  if (slot < 0) return;
  state->pendingSlot[list] = -1;
  InstancePointerList& l = g_pending[list];
  l.items[slot] = nullptr;
  ++g_pendingHoles[list];
  // Holes at the end need no closing up.
  while (l.count > 0 && !l.items[l.count - 1]) {
    --l.count;
    --g_pendingHoles[list];
  }
}

bool InSync(const DepthIndex& index, const RoomInstanceList* list) {
  if (index.indexed != list->count) return false;
  if (list->count == 0) return true;
  if (index.runs.empty()) return false;
  const auto& front = index.runs.begin()->second;
  const auto& back = index.runs.rbegin()->second;
  return front.first == list->first && back.last == list->last;
}

float SortedDepth(const InstanceLoopState& state, const CInstance* i) {
  return state.sorted ? state.sortedDepth : i->depth;
}

// Rebuilds the index from the links; false (index unusable) when the list is not in
// depth order.
bool Reindex(DepthIndex* index, const RoomInstanceList* list) {
  index->runs.clear();
  index->indexed = 0;
  index->generation = ++g_lastGeneration;
  index->usable = false;
  float previous = 0;
  for (CInstance* i = list->first; i; i = i->roomNext) {
    InstanceLoopState& state = Record(i);
    const float d = SortedDepth(state, i);
    if (d != d || (i != list->first && d < previous)) {
      index->runs.clear();
      index->indexed = 0;
      index->generation = ++g_lastGeneration;
      return false;
    }
    previous = d;
    auto [run, added] = index->runs.try_emplace(d, DepthRun{i, i, 0});
    run->second.last = i;
    ++run->second.count;
    Count(&state, list, index, d);
  }
  index->usable = true;
  return true;
}

void LinkAfter(RoomInstanceList* list, CInstance* after, CInstance* inst) {
  inst->roomPrev = after;
  inst->roomNext = after ? after->roomNext : list->first;
  (inst->roomNext ? inst->roomNext->roomPrev : list->last) = inst;
  (after ? after->roomNext : list->first) = inst;
  ++list->count;
  RoomInstanceList_Changed(list);
}

void MarkDirty(CInstance* i) {
  Call(g_InstanceRunHooks.rtreeMarkInstanceDirty, i);
}

void RTreeRemove(CInstance* i) {
  Call(Instance_Hooks.rtreeRemoveInstance, i);
}

// Steps shared by the object change and the direct setting of the object: the solid,
// visible and persistent flags, the sprite, and the collision index.
void ApplyObjectSettings(CInstance* inst, CObject* obj) {
  Instance_SetSolid(inst, (obj->flags & kObjectSolid) != 0);
  if (obj->flags & kObjectVisible) {
    inst->instanceFlags |= kInstanceFlagVisible;
  } else {
    inst->instanceFlags &= ~kInstanceFlagVisible;
  }
  if (obj->flags & kObjectPersistent) {
    inst->instanceFlags |= kInstanceFlagPersistent;
  } else {
    inst->instanceFlags &= ~kInstanceFlagPersistent;
  }
  Instance_SetSpriteIndex(inst, obj->spriteIndex);
}

}  // namespace

// ---- Depth-sorted lists --------------------------------------------------------------------

float Instance_GetSortedDepth(const CInstance* i) {
  return i->loopRecordHeld ? SortedDepth(*LoopRecord(i), i) : i->depth;
}

void InstanceList_InsertByDepth(RoomInstanceList* list, CInstance* inst) {
  InstanceLoopState& state = Record(inst);
  state.sortedDepth = inst->depth;
  state.sorted = true;
  const float depth = inst->depth;
  DepthIndex& index = g_depthIndex[list];
  if (!index.usable || !InSync(index, list)) {
    bool indexed = false;
    if (index.walksBeforeRetry > 0) {
      --index.walksBeforeRetry;
    } else {
      indexed = Reindex(&index, list);
      if (!indexed) index.walksBeforeRetry = 64;
    }
    if (!indexed) {
      // Not in depth order: the walk back from the end, as the order is defined.
      CInstance* after = list->last;
      while (after && Instance_GetSortedDepth(after) > depth) after = after->roomPrev;
      LinkAfter(list, after, inst);
      return;
    }
  }
  if (depth != depth) {
    // A NaN orders after everything a walk meets: the end of the list, and no index
    // until it leaves.
    LinkAfter(list, list->last, inst);
    index.usable = false;
    index.walksBeforeRetry = 0;
    return;
  }
  auto above = index.runs.upper_bound(depth);
  CInstance* after = above == index.runs.begin() ? nullptr : std::prev(above)->second.last;
  LinkAfter(list, after, inst);
  auto [run, added] = index.runs.try_emplace(depth, DepthRun{inst, inst, 0});
  run->second.last = inst;
  ++run->second.count;
  Count(&state, list, &index, depth);
}

int32_t InstanceList_GatherFlagged(const RoomInstanceList* list, uint32_t flags, int32_t limit,
                                   CInstance** out) {
  auto found = g_depthIndex.find(list);
  if (found == g_depthIndex.end()) return -1;
  const DepthIndex& index = found->second;
  if (!index.usable || !InSync(index, list)) return -1;
  // Every member in list order, the ones flagged marked in the pointer's lowest bit
  // (records are aligned), written where `out` will hold them; each run fills its own
  // stretch, so the runs can be followed side by side.
  auto mark = [](const CInstance* i, bool flagged) {
    return reinterpret_cast<CInstance*>(reinterpret_cast<uintptr_t>(i) | uintptr_t(flagged));
  };
  struct Chain {
    const CInstance* at;
    const DepthRun* run;
    int32_t left;
    int32_t place;
  };
  // Enough chains at once to keep the memory system busy with independent misses: each
  // asks for its next record as soon as it knows where it is, so the misses wait in the
  // memory system rather than in the core, one round of the chains apart.
  constexpr int kChains = 64;
  Chain chains[kChains];
  int active = 0;
  auto nextRun = index.runs.begin();
  const DepthRun* previous = nullptr;
  int32_t place = 0;
  bool linked = true;
  // Each run starts where the one before it ends, so that with every run ending where
  // the index says, the stretches are the list itself.
  auto start = [&](Chain* c) {
    if (nextRun == index.runs.end()) return false;
    const DepthRun& run = nextRun->second;
    ++nextRun;
    linked &= run.count > 0 && (previous ? previous->last->roomNext : list->first) == run.first;
    previous = &run;
    __builtin_prefetch(&run.first->roomNext);
    *c = Chain{run.first, &run, run.count, place};
    place += run.count;
    return true;
  };
  while (active < kChains && start(&chains[active])) ++active;
  while (active > 0) {
    for (int c = 0; c < active;) {
      Chain& chain = chains[c];
      const CInstance* i = chain.at;
      if (!i || chain.place >= list->count || !linked) return -1;
      out[chain.place++] = mark(i, (i->instanceFlags & flags) != 0);
      if (--chain.left > 0) {
        chain.at = i->roomNext;
        if (chain.at) __builtin_prefetch(&chain.at->roomNext);
        ++c;
        continue;
      }
      // A run that does not end where the index says it does: the links are the truth.
      if (i != chain.run->last) return -1;
      if (!start(&chain)) chain = chains[--active];
    }
  }
  if (!linked || place != list->count) return -1;
  // Closing up over the same places: each is read before anything is written to it.
  int32_t taken = 0;
  for (int32_t n = 0; n < place && taken < limit; ++n) {
    const uintptr_t member = reinterpret_cast<uintptr_t>(out[n]);
    if (member & 1) out[taken++] = reinterpret_cast<CInstance*>(member & ~uintptr_t(1));
  }
  return taken;
}

bool InstanceList_Holds(const RoomInstanceList* list, const CInstance* inst) {
  return inst->roomPrev ? inst->roomPrev->roomNext == inst : list->first == inst;
}

bool InstanceList_Remove(RoomInstanceList* list, CInstance* inst) {
  // Unlinking an instance the list does not hold would empty the list's ends.
  if (!InstanceList_Holds(list, inst)) return false;
  auto found = g_depthIndex.find(list);
  if (found != g_depthIndex.end()) {
    DepthIndex& index = found->second;
    InstanceLoopState* state = LoopRecord(inst);
    if (state && Counted(*state, list, index)) {
      if (index.usable) {
        auto run = index.runs.find(state->indexedDepth);
        if (run != index.runs.end() && --run->second.count == 0) {
          index.runs.erase(run);
        } else if (run != index.runs.end()) {
          if (run->second.first == inst) run->second.first = inst->roomNext;
          if (run->second.last == inst) run->second.last = inst->roomPrev;
        } else {
          index.usable = false;
        }
      }
      state->indexedList = nullptr;
      --index.indexed;
      ForgetIfIdle(inst);
    }
  }
  (inst->roomPrev ? inst->roomPrev->roomNext : list->first) = inst->roomNext;
  (inst->roomNext ? inst->roomNext->roomPrev : list->last) = inst->roomPrev;
  inst->roomNext = inst->roomPrev = nullptr;
  --list->count;
  RoomInstanceList_Changed(list);
  // An emptied list drops its index: the list may be a room's that is going away.
  if (found != g_depthIndex.end() && list->count <= 0) g_depthIndex.erase(found);
  return true;
}

// ---- Object-list entries ------------------------------------------------------------------

InstanceObjectEntries* Instance_ObjectEntriesMake(CInstance* instance) {
  return &Record(instance).objectEntries;
}

const InstanceObjectEntries* Instance_ObjectEntries(const CInstance* instance) {
  InstanceLoopState* s = LoopRecord(instance);
  return s ? &s->objectEntries : nullptr;
}

InstanceObjectEntries* Instance_ObjectEntries(CInstance* instance) {
  InstanceLoopState* s = LoopRecord(instance);
  return s ? &s->objectEntries : nullptr;
}

void Instance_ObjectEntriesDropped(CInstance* instance) {
  if (InstanceLoopState* s = LoopRecord(instance)) s->objectEntries.more.reset();
  ForgetIfIdle(instance);
}

// ---- Pending lists -------------------------------------------------------------------------

const InstancePointerList& Instance_PendingList(InstancePendingList list) {
  CloseHoles(list);
  return g_pending[list];
}

void Instance_AddToPendingList(InstancePendingList list, CInstance* inst) {
  InstancePointerList& l = g_pending[list];
  InstanceLoopState& state = Record(inst);
  if (state.pendingSlot[list] >= 0) return;
  if (l.count == l.capacity) CloseHoles(list);
  if (l.count == l.capacity) {
    const int32_t capacity = l.capacity ? l.capacity * 2 : 16;
    l.items = static_cast<CInstance**>(MemoryManager_Realloc(
        l.items, uint32_t(capacity) * sizeof(CInstance*), __FILE__, __LINE__));
    l.capacity = capacity;
  }
  state.pendingSlot[list] = l.count;
  l.items[l.count++] = inst;
}

void Instance_ClearPendingList(InstancePendingList list) {
  InstancePointerList& l = g_pending[list];
  for (int32_t n = 0; n < l.count; ++n) {
    CInstance* i = l.items[n];
    if (!i || !i->loopRecordHeld) continue;
    LoopRecord(i)->pendingSlot[list] = -1;
    ForgetIfIdle(i);
  }
  l.count = 0;
  g_pendingHoles[list] = 0;
}

void Run_RemoveFromPendingLists(CInstance* inst) {
  if (!inst->loopRecordHeld) return;
  InstanceLoopState& state = *LoopRecord(inst);
  for (int list = 0; list < kPendingListCount; ++list) PendingRemove(list, &state);
  // Everything is forgotten but the place in a depth index, which the removal from
  // its list still needs, and the object lists. Leaving the old object may drop the
  // record, so nothing of it is touched after that.
  CObject* old = Object_FindByIndex(state.oldObjectIndex);
  state.oldObjectIndex = -1;
  state.sorted = false;
  if (old) old->RemoveInstance(inst);
  ForgetIfIdle(inst);
}

void Instance_ResetPendingLists() {
  for (int list = 0; list < kPendingListCount; ++list) {
    Instance_ClearPendingList(InstancePendingList(list));
    MemoryManager_Free(g_pending[list].items);
    g_pending[list] = InstancePointerList{};
  }
}

void Instance_CompletePendingObjectChanges() {
  CloseHoles(kPendingObjectChanged);
  InstancePointerList& l = g_pending[kPendingObjectChanged];
  // Completing can re-sort the room but never adds to this list.
  for (int32_t n = 0; n < l.count; ++n) {
    CInstance* i = l.items[n];
    if (!i) continue;
    Instance_CompleteObjectChange(i);
    i->instanceFlags &= ~kInstanceFlagObjectChanged;
  }
  Instance_ClearPendingList(kPendingObjectChanged);
}

// ---- Object change ---------------------------------------------------------------------

void Instance_SetSolid(CInstance* inst, bool solid) {
  if (solid) {
    inst->instanceFlags |= kInstanceFlagSolid | kInstanceFlagBBoxDirty;
    MarkDirty(inst);
    return;
  }
  inst->instanceFlags &= ~kInstanceFlagSolid;
  const CObject* obj = inst->object;
  const bool tracked = (g_InstanceRunHooks.collisionTrackAllObjects &&
                        g_InstanceRunHooks.collisionTrackAllObjects()) ||
                       (obj && (obj->flags & (kObjectCollides | kObjectKeptIndexed)));
  if (!tracked) RTreeRemove(inst);
}

void Instance_ChangeObject(CInstance* inst, int32_t n) {
  Instance_AddToPendingList(kPendingObjectChanged, inst);
  inst->instanceFlags |= kInstanceFlagObjectChanged;
  InstanceLoopState& state = Record(inst);
  if (state.oldObjectIndex < 0 && inst->object) state.oldObjectIndex = inst->object->index;
  inst->object_index = n;
  CObject* obj = Object_FindByIndex(n);
  inst->object = obj;
  if (obj) {
    inst->mask_index = obj->maskIndex;
    if (!g_NewerRuntime) inst->depth = float(obj->depth);
    ApplyObjectSettings(inst, obj);
  }
  if (!g_NewerRuntime) Instance_AddToPendingList(kPendingDepthChanged, inst);
  if (g_RunRoom) Instance_RecreatePhysicsObject(inst, g_RunRoom);
  inst->instanceFlags |= kInstanceFlagBBoxDirty;
  MarkDirty(inst);
}

void Instance_SetObjectIndex(CInstance* inst, int32_t n, bool addToObject) {
  if (inst->object) inst->object->RemoveInstance(inst);
  inst->object = nullptr;
  inst->object_index = n == -1 ? 0 : n;
  CObject* obj = Object_FindByIndex(inst->object_index);
  if (!obj) return;
  inst->object = obj;
  if (addToObject) obj->AddInstance(inst);
  inst->mask_index = obj->maskIndex;
  inst->depth = float(obj->depth);
  ApplyObjectSettings(inst, obj);
  inst->instanceFlags |= kInstanceFlagBBoxDirty;
  MarkDirty(inst);
}

void Instance_CompleteObjectChange(CInstance* inst) {
  if (InstanceLoopState* state = LoopRecord(inst); state && state->oldObjectIndex >= 0) {
    // Leaving the object may drop the record.
    CObject* old = Object_FindByIndex(state->oldObjectIndex);
    state->oldObjectIndex = -1;
    if (old) old->RemoveInstance(inst);
  }
  // An instance in the deactivated list joins its object's lists when it is activated
  // again, and one activated in this step has joined already: joining once more would
  // list it twice, and the copy left behind when it is freed would point at nothing.
  if (inst->object && !(inst->instanceFlags & kInstanceFlagInDeactivatedList) &&
      !inst->object->ListsInstance(inst))
    inst->object->AddInstance(inst);
  if ((inst->instanceFlags & kInstanceFlagDeactivated) || !g_RunRoom) return;
  // Only a member takes its new place: an instance outside the room (one a layer's or a
  // camera's script runs as) must not join it, as the room would free it when it ends.
  if (InstanceList_Remove(&g_RunRoom->active, inst))
    InstanceList_InsertByDepth(&g_RunRoom->active, inst);
}

void Instance_SetDeactivated(CInstance* inst, bool deactivated) {
  const bool was = (inst->instanceFlags & kInstanceFlagDeactivated) != 0;
  if (!deactivated && was) MarkDirty(inst);
  if (deactivated) {
    inst->instanceFlags |= kInstanceFlagDeactivated;
  } else {
    inst->instanceFlags &= ~kInstanceFlagDeactivated;
  }
  if (was != deactivated) {
    g_RoomActiveListChanged = true;
    g_RoomDeactivatedListChanged = true;
  }
}

void Instance_Unlink(CInstance* inst) {
  Run_RemoveFromPendingLists(inst);
  RTreeRemove(inst);
  if (inst->object) {
    inst->object->RemoveInstance(inst);
    inst->object = nullptr;
  }
}

// ---- Path and timeline record --------------------------------------------------------------

CInstancePathTimeline* Instance_PathTimeline(CInstance* inst) {
  if (!inst->pathState) inst->pathState = new CInstancePathTimeline;
  return inst->pathState;
}

float Instance_GetTimelinePosition(const CInstance* i) {
  return i->pathState ? i->pathState->timelinePosition : -1.0f;
}
float Instance_GetTimelineSpeed(const CInstance* i) {
  return i->pathState ? i->pathState->timelineSpeed : -1.0f;
}
float Instance_GetTimelinePrevious(const CInstance* i) {
  return i->pathState ? i->pathState->timelinePrevious : -1.0f;
}
int32_t Instance_GetTimelineIndex(const CInstance* i) {
  return i->pathState ? i->pathState->timelineIndex : -1;
}
void Instance_SetTimelinePosition(CInstance* i, float v) {
  Instance_PathTimeline(i)->timelinePosition = v;
}
void Instance_SetTimelinePrevious(CInstance* i, float v) {
  Instance_PathTimeline(i)->timelinePrevious = v;
}
void Instance_SetTimelineSpeed(CInstance* i, float v) {
  Instance_PathTimeline(i)->timelineSpeed = v;
}
void Instance_SetTimelineIndex(CInstance* i, int32_t v) {
  Instance_PathTimeline(i)->timelineIndex = v;
}
