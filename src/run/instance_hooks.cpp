// The slots of the object model, the rooms, the timelines and the runtime that the
// instance and event modules fill.
#include "assets/object.h"
#include "assets/room.h"
#include "assets/timeline.h"
#include "run/bbox.h"
#include "run/event_dispatch.h"
#include "run/event_names.h"
#include "run/instance_lists.h"
#include "run/instance_map.h"
#include "run/physics_setup.h"
#include "run/runner_slots.h"
#include "vm/instance.h"
#include "vm/runner_hooks.h"

namespace {

// Connects the object model, rooms, timelines and script runtime to the instance and event code by
// filling their function slots, so those modules call through the slots. Instance_RegisterHooks
// must run before a slot is used. The id map is emptied by taking its first node until none is
// left; the value is read before the node is deleted, and the entry is gone before the visitor
// runs, so a visitor may free the instance.
void TakeEveryInstance(void (*visit)(CInstance* instance)) {
  while (auto* node = g_InstanceIdMap.First()) {
    CInstance* instance = node->value;
    g_InstanceIdMap.Delete(node->key);
    if (instance) visit(instance);
  }
}

}  // namespace

void Instance_RegisterHooks() {
  Instance_Hooks.setObjectIndex = Instance_SetObjectIndex;
  Instance_Hooks.removeFromPendingLists = Run_RemoveFromPendingLists;
  Instance_Hooks.freePathState = [](CInstancePathTimeline* state) { delete state; };
  Instance_Hooks.forEachInstanceTaken = TakeEveryInstance;
  // Filled only when empty, so a function registered earlier is kept.
  if (!Instance_Hooks.objectRemoveInstance)
    Instance_Hooks.objectRemoveInstance = [](CObject* o, CInstance* i) { o->RemoveInstance(i); };

  g_RoomHooks.IdMapAdd = [](CInstance* i) { InstanceIdMap_Insert(i->id, i); };
  g_RoomHooks.IdMapRemove = [](CInstance* i) { InstanceIdMap_Remove(i->id, i); };
  g_RoomHooks.IdMapPrefetch = [](const CInstance* i, int stage) {
    g_InstanceIdMap.Prefetch(i, stage);
  };
  g_RoomHooks.InsertByDepth = [](CRoom* room, CInstance* i) {
    InstanceList_InsertByDepth(&room->active, i);
  };
  g_RoomHooks.UnlinkFromList = [](RoomInstanceList* list, CInstance* i) {
    InstanceList_Remove(list, i);
  };
  g_RoomHooks.GatherFlagged = InstanceList_GatherFlagged;
  g_RoomHooks.RemoveFromPendingLists = Run_RemoveFromPendingLists;
  // The instance acts as both self and other in events the room performs.
  g_RoomHooks.PerformEvent = [](CInstance* i, int type, int sub) {
    Event_Perform(i, i, type, sub);
  };
  g_RoomHooks.SetEventObject = [](int32_t object) { CurrentEventObject = object; };
  g_RoomHooks.CreatePhysicsObject = Instance_CreatePhysicsObject;
  g_RoomHooks.SaveInstance = [](CInstance* i, IBuffer* buffer) { i->SaveToBuffer(buffer); };
  // A damaged record leaves the fresh instance as it was made: the room keeps it.
  g_RoomHooks.LoadInstance = [](CInstance* i, IBuffer* buffer) {
    return i->LoadFromBuffer(buffer, true);
  };
  g_RoomHooks.CopyInstance = [](CInstance* to, CInstance* from, bool objectLists) {
    to->CopyFrom(from, objectLists);
  };
  BBox_RegisterHooks();

  // Writes the same three globals that Event_GetCurrent reads below, so the runtime sees a
  // timeline's moment as the current event.
  g_TimeLineSetEventContext = [](int type, int number, int object) {
    CurrentEventType = type;
    CurrentEventNumber = number;
    CurrentEventObject = object;
  };

  g_RunnerHooks.InstanceIdMap_Find = InstanceIdMap_Find;
  // Only lists 0 and 1 are offered to the runtime; another number counts as empty and is tested
  // before the cast.
  g_RunnerHooks.PendingInstances_Count = [](int list) {
    return list == 0 || list == 1 ? int(Instance_PendingList(InstancePendingList(list)).count) : 0;
  };
  // The list is fetched anew on each call, which closes the holes left by removals. A removal
  // between two calls can therefore shift later members to lower indexes. An index out of range
  // gives null.
  g_RunnerHooks.PendingInstances_Get = [](int list, int index) -> CInstance* {
    if (list != 0 && list != 1) return nullptr;
    const InstancePointerList& l = Instance_PendingList(InstancePendingList(list));
    return index >= 0 && index < l.count ? l.items[index] : nullptr;
  };
  g_RunnerHooks.Event_GetCurrent = [](VMEventContext* out) {
    out->eventType = CurrentEventType;
    out->eventNumber = CurrentEventNumber;
    out->eventObjectIndex = CurrentEventObject;
  };
  g_RunnerHooks.Event_GetName = [](int type, int number) { return EventType(type, number); };
}
