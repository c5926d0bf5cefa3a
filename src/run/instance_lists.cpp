#include "run/instance_lists.h"

#include <cstring>
#include <unordered_map>

#include "assets/object.h"
#include "assets/room.h"
#include "assets/room_table.h"
#include "core/memory_manager.h"
#include "core/runtime_flags.h"
#include "run/physics_setup.h"
#include "vm/instance.h"

InstanceRunHooks g_InstanceRunHooks;
bool g_RoomActiveListChanged = false;
bool g_RoomDeactivatedListChanged = false;

namespace {

// What the game loop keeps of an instance beside the object model's record.
struct InstanceLoopState {
  float sortedDepth = 0;
  bool sorted = false;
  CObject* oldObject = nullptr;
};
std::unordered_map<const CInstance*, InstanceLoopState> g_loopState;

InstancePointerList g_pending[kPendingListCount];

void MarkDirty(CInstance* i) {
  if (g_InstanceRunHooks.rtreeMarkInstanceDirty) g_InstanceRunHooks.rtreeMarkInstanceDirty(i);
}

void RTreeRemove(CInstance* i) {
  if (Instance_Hooks.rtreeRemoveInstance) Instance_Hooks.rtreeRemoveInstance(i);
}

bool PendingContains(const InstancePointerList& l, const CInstance* i) {
  for (int32_t n = 0; n < l.count; ++n)
    if (l.items[n] == i) return true;
  return false;
}

void PendingRemove(InstancePointerList* l, const CInstance* i) {
  int32_t out = 0;
  for (int32_t n = 0; n < l->count; ++n)
    if (l->items[n] != i) l->items[out++] = l->items[n];
  l->count = out;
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
  auto it = g_loopState.find(i);
  return it != g_loopState.end() && it->second.sorted ? it->second.sortedDepth : i->depth;
}

void InstanceList_InsertByDepth(RoomInstanceList* list, CInstance* inst) {
  ++list->count;
  InstanceLoopState& state = g_loopState[inst];
  state.sortedDepth = inst->depth;
  state.sorted = true;
  CInstance* after = list->last;
  while (after && Instance_GetSortedDepth(after) > inst->depth) after = after->roomPrev;
  inst->roomPrev = after;
  inst->roomNext = after ? after->roomNext : list->first;
  (inst->roomNext ? inst->roomNext->roomPrev : list->last) = inst;
  (after ? after->roomNext : list->first) = inst;
}

bool InstanceList_Remove(RoomInstanceList* list, CInstance* inst) {
  (inst->roomPrev ? inst->roomPrev->roomNext : list->first) = inst->roomNext;
  (inst->roomNext ? inst->roomNext->roomPrev : list->last) = inst->roomPrev;
  inst->roomNext = inst->roomPrev = nullptr;
  --list->count;
  return true;
}

// ---- Pending lists -------------------------------------------------------------------------

const InstancePointerList& Instance_PendingList(InstancePendingList list) {
  return g_pending[list];
}

void Instance_AddToPendingList(InstancePendingList list, CInstance* inst) {
  InstancePointerList& l = g_pending[list];
  if (PendingContains(l, inst)) return;
  if (l.count == l.capacity) {
    const int32_t capacity = l.capacity ? l.capacity * 2 : 16;
    l.items = static_cast<CInstance**>(MemoryManager_Realloc(
        l.items, uint32_t(capacity) * sizeof(CInstance*), __FILE__, __LINE__));
    l.capacity = capacity;
  }
  l.items[l.count++] = inst;
}

void Instance_ClearPendingList(InstancePendingList list) {
  g_pending[list].count = 0;
}

void Run_RemoveFromPendingLists(CInstance* inst) {
  for (auto& l : g_pending) PendingRemove(&l, inst);
  auto it = g_loopState.find(inst);
  if (it == g_loopState.end()) return;
  if (it->second.oldObject) it->second.oldObject->RemoveInstance(inst);
  g_loopState.erase(it);
}

void Instance_ResetPendingLists() {
  for (auto& l : g_pending) {
    MemoryManager_Free(l.items);
    l = InstancePointerList{};
  }
}

void Instance_CompletePendingObjectChanges() {
  InstancePointerList& l = g_pending[kPendingObjectChanged];
  // Completing can re-sort the room but never adds to this list.
  for (int32_t n = 0; n < l.count; ++n) {
    Instance_CompleteObjectChange(l.items[n]);
    l.items[n]->instanceFlags &= ~kInstanceFlagObjectChanged;
  }
  l.count = 0;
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
  InstanceLoopState& state = g_loopState[inst];
  if (!state.oldObject) state.oldObject = inst->object;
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
  auto it = g_loopState.find(inst);
  if (it != g_loopState.end() && it->second.oldObject) {
    it->second.oldObject->RemoveInstance(inst);
    it->second.oldObject = nullptr;
  }
  if (inst->object) inst->object->AddInstance(inst);
  if ((inst->instanceFlags & kInstanceFlagDeactivated) || !g_RunRoom) return;
  InstanceList_Remove(&g_RunRoom->active, inst);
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
