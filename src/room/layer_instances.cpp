// Instances on layers.
#include "room/layer_instances.h"

#include <cmath>
#include <vector>

#include "assets/room.h"
#include "assets/room_table.h"
#include "core/console.h"
#include "core/hook.h"
#include "core/value_convert.h"
#include "room/layers.h"
#include "run/instance_lists.h"
#include "run/instance_map.h"
#include "vm/instance.h"

// Ties instances to the layer elements that stand for them. The link is held in three places that
// must agree: the flag and layer id on the instance, the instance pointer in the element, and the
// room set's instanceMap from instance id to element. Adding chooses a layer by recorded id or by
// depth, then reuses or makes the element; removing clears the instance's side, then unmaps,
// unlinks and frees the element. Depth and activation changes move an element between or within
// layers. Sequence elements get their instances through the hooks declared here.
LayerSequenceHooks g_LayerSequenceHooks;

namespace {
CInstance* g_ScriptInstance = nullptr;

// Gives null when the room has no layer set or the id is not mapped. A mapped element may still
// have no layer, which is why callers test that separately.
CLayerInstanceElement* ElementOf(CRoom* room, int32_t instanceId) {
  RoomLayerSet* set = RoomLayers_Existing(room);
  if (!set) return nullptr;
  CLayerInstanceElement** found = set->instanceMap.Find(instanceId);
  return found ? *found : nullptr;
}

// Must run before the element is freed, as it reads the ids from it and clears the pointers the
// set holds to it.
void Unmap(RoomLayerSet* set, CLayerInstanceElement* e) {
  RoomLayers_UnmapElementId(set, e->id);
  CLayerInstanceElement** mapped = set->instanceMap.Find(e->instanceId);
  // The slot goes only if it still points at this element; another element may have been mapped
  // for the same instance id since.
  if (mapped && *mapped == e) set->instanceMap.DeleteSlot(set->instanceMap.FindSlot(e->instanceId));
  if (set->lastHit == e) set->lastHit = nullptr;
}
}  // namespace

CInstance* RoomLayers_ScriptInstance() {
  return g_ScriptInstance;
}

void RoomLayers_EnsureScriptInstance() {
  if (g_ScriptInstance) return;
  g_ScriptInstance = new CInstance(0, 0, 0, 0, false);
  // No object's lists hold it, so it names no object beside its index: object 0 deleted
  // would otherwise leave the layer scripts' self pointing at the freed definition.
  g_ScriptInstance->object = nullptr;
}

void RoomLayers_DropScriptInstance() {
  if (!g_ScriptInstance) return;
  // With the collector on the instance is left to it; otherwise it goes now.
  if (!(g_RoomHooks.CollectorOn && g_RoomHooks.CollectorOn())) delete g_ScriptInstance;
  // Cleared in both cases: the extra root walk then stops reporting the instance, so the collector
  // can reclaim it, and a later Ensure call makes a fresh one.
  g_ScriptInstance = nullptr;
}

void RoomLayers_LinkInstanceElement(CRoom* room, CLayer* layer, CLayerInstanceElement* e) {
  // An element whose instance is not in the id map stays unlinked, with runtimeDataReady
  // untouched.
  CInstance* inst = InstanceIdMap_Find(e->instanceId);
  if (!inst || !layer) return;
  RoomLayerSet* set = RoomLayers_Set(room);
  CLayerInstanceElement* other = ElementOf(room, e->instanceId);
  // Another element already stands for this very instance, so it is dropped first; otherwise the
  // instance would sit on two layers while the map could name only one.
  if (other && other != e && other->instance == inst && other->layer) {
    Unmap(set, other);
    RoomLayers_UnlinkElement(other->layer, other);
    RoomLayers_FreeElement(other);
  }
  e->instance = inst;
  inst->instanceFlags |= kInstanceFlagOnLayer;
  inst->layer = layer->id;
  set->instanceMap.Insert(e->instanceId, e);
  e->runtimeDataReady = 1;
}

void RoomLayers_CreateSequenceInstance(CRoom* room, CLayerSequenceElement* e) {
  const int32_t id = Ask(g_LayerSequenceHooks.create, -1, e);
  // On failure the element is neither recorded in the room nor marked ready.
  if (id < 0) {
    DebugConsole->Output("Couldn't create new sequence instance for layer element\n");
    return;
  }
  if (room) room->AddSequenceElementId(e->id);
  e->sequenceInstance = id;
  e->runtimeDataReady = 1;
}

void RoomLayers_FreeSequenceInstance(CRoom* room, CLayerSequenceElement* e) {
  if (room) room->RemoveSequenceElementId(e->id);
  // A negative id means no sequence instance was made, so there is nothing to hand to the hook.
  if (e->sequenceInstance >= 0 && g_LayerSequenceHooks.free)
    g_LayerSequenceHooks.free(e->sequenceInstance);
}

void RoomLayers_AddInstanceToLayer(CRoom* room, CLayer* layer, CInstance* inst) {
  if (!room || !layer || !inst || (inst->instanceFlags & kInstanceFlagOnLayer)) return;
  CLayerInstanceElement* e = ElementOf(room, inst->id);
  if (e && e->instance) {
    DebugConsole->Output("Attempting to add instance %d multiple times to a layer\n", inst->id);
    return;
  }
  // An element can be mapped for this id before it has an instance. If it is already on a layer it
  // is filled in where it stands.
  const bool reused = e != nullptr && e->layer != nullptr;
  if (!reused) {
    e = static_cast<CLayerInstanceElement*>(RoomLayers_NewElement(kLayerElementInstance));
    e->id = g_LayerElementIdCounter++;
    e->instanceId = inst->id;
  }
  e->instance = inst;
  // A reused element's layer wins over the one asked for: with the element on layer 3 and a call
  // for layer 5, the instance ends up on layer 3.
  CLayer* target = reused ? e->layer : layer;
  inst->instanceFlags |= kInstanceFlagOnLayer;
  inst->layer = target->id;
  inst->depth = float(target->depth);
  e->runtimeDataReady = 1;
  if (!reused) {
    RoomLayers_InsertElement(room, layer, e,
                             (inst->instanceFlags & kInstanceInDeactivatedList) != 0);
  } else {
    RoomLayers_Set(room)->instanceMap.Insert(inst->id, e);
    // The flag and layer id set above are needed here, because the activation update returns early
    // without them.
    if (inst->instanceFlags & kInstanceDeactivated) RoomLayers_UpdateInstanceActivation(room, inst);
  }
}

void RoomLayers_AddInstance(CRoom* room, CInstance* inst) {
  if (!Room_NewerRuntime() || !room || !inst || (inst->instanceFlags & kInstanceFlagOnLayer))
    return;
  // The recorded layer comes first; depth decides only when there is none or it no longer exists
  // in the room.
  CLayer* layer = inst->layer != -1 ? RoomLayers_GetLayerByID(room, inst->layer) : nullptr;
  if (!layer) {
    const int32_t depth = Double_SaturateInt32(inst->depth);
    layer = RoomLayers_GetLayerAtDepth(room, depth, true);
    if (!layer) layer = RoomLayers_CreateDynamicLayer(room, depth);
  }
  RoomLayers_AddInstanceToLayer(room, layer, inst);
}

void RoomLayers_AddAllInstances(CRoom* room) {
  if (!room) return;
  // The instances are gathered before any is added, so the walk along the room's lists is over
  // before adding changes anything.
  std::vector<CInstance*> all;
  for (RoomInstanceList* list : {&room->active, &room->deactivated})
    for (CInstance* i = list->first; i; i = i->roomNext) all.push_back(i);
  for (CInstance* i : all) RoomLayers_AddInstance(room, i);
}

void RoomLayers_RemoveInstanceIdFromLayer(CRoom* room, CLayer* layer, int32_t instanceId) {
  if (instanceId == -1) return;
  RoomLayerSet* set = RoomLayers_Existing(room);
  CLayerInstanceElement* e = ElementOf(room, instanceId);
  if (!set || !e || !e->layer) return;
  if (e->layer != layer) {
    DebugConsole->Output("Layer system integrity compromised, instance %d not on layer %d\n",
                         instanceId, layer ? layer->id : -1);
    return;
  }
  Unmap(set, e);
  RoomLayers_UnlinkElement(layer, e);
  RoomLayers_FreeElement(e);
  // Has to be last, since it may destroy the layer; callers must not use the layer pointer
  // afterwards.
  if (layer->dynamic && layer->elements.count == 0) RoomLayers_DestroyLayer(room, layer->id);
}

void RoomLayers_RemoveInstanceFromLayer(CRoom* room, CLayer* layer, CInstance* inst) {
  if (!inst) return;
  CLayerInstanceElement* e = ElementOf(room, inst->id);
  if (!e || !e->layer) return;
  // Checked here as well as in the call below, so that on a mismatch the instance is not marked as
  // off its layer while its element stays.
  if (e->layer != layer) {
    DebugConsole->Output("Layer system integrity compromised, instance %d not on layer %d\n",
                         inst->id, layer ? layer->id : -1);
    return;
  }
  inst->instanceFlags &= ~kInstanceFlagOnLayer;
  inst->layer = -1;
  RoomLayers_RemoveInstanceIdFromLayer(room, layer, inst->id);
}

void RoomLayers_RemoveInstance(CRoom* room, CInstance* inst) {
  if (!room || !inst || !(inst->instanceFlags & kInstanceFlagOnLayer)) return;
  CLayer* layer = RoomLayers_GetLayerByID(room, inst->layer);
  // The recorded layer is gone, so only the instance's own fields are reset.
  if (!layer) {
    inst->instanceFlags &= ~kInstanceFlagOnLayer;
    inst->layer = -1;
    return;
  }
  RoomLayers_RemoveInstanceFromLayer(room, layer, inst);
}

void RoomLayers_OnInstanceDepthChanged(CRoom* room, CInstance* inst) {
  if (!room || !inst || !(inst->instanceFlags & kInstanceFlagOnLayer)) return;
  CLayer* layer = RoomLayers_GetLayerByID(room, inst->layer);
  if (!layer || layer->depth == Double_SaturateInt32(inst->depth)) return;
  // A dynamic layer holding one element is moved instead of refiling the instance. From depth 100
  // to 110 the gap is 10 and the layer moves; from 100 to 130 the gap is 30 and the instance is
  // taken off and filed again.
  if (std::fabs(inst->depth - float(layer->depth)) < 20.0f && layer->dynamic &&
      layer->elements.count == 1) {
    CLayerElementBase* only = layer->elements.first;
    if (only->type == kLayerElementInstance &&
        static_cast<CLayerInstanceElement*>(only)->instance == inst)
      RoomLayers_SetLayerDepth(room, layer, Double_SaturateInt32(inst->depth), true);
    // The layer may have merged into another: the instance follows its element.
    if (CLayerInstanceElement* e = ElementOf(room, inst->id); e && e->layer)
      inst->layer = e->layer->id;
    return;
  }
  RoomLayers_RemoveInstance(room, inst);
  // AddInstance tries the recorded layer before the depth, so an id left here could send the
  // instance back to its old layer.
  inst->layer = -1;
  RoomLayers_AddInstance(room, inst);
}

void RoomLayers_UpdateInstanceActivation(CRoom* room, CInstance* inst) {
  if (!Room_NewerRuntime() || !room || !inst || !(inst->instanceFlags & kInstanceFlagOnLayer))
    return;
  CLayer* layer = RoomLayers_GetLayerByID(room, inst->layer);
  CLayerInstanceElement* e = ElementOf(room, inst->id);
  if (!layer || !e || e->layer != layer) return;
  RoomLayers_UnlinkElement(layer, e);
  // Re-linked by hand: the maps already hold the element.
  CLayerElementList& list = layer->elements;
  // Deactivated instances go to the tail of the list and activated ones to the head.
  if (inst->instanceFlags & kInstanceDeactivated) {
    e->prev = list.last;
    e->next = nullptr;
    if (list.last)
      list.last->next = e;
    else
      list.first = e;
    list.last = e;
  } else {
    e->next = list.first;
    e->prev = nullptr;
    if (list.first)
      list.first->prev = e;
    else
      list.last = e;
    list.first = e;
  }
  // Makes up for the one that unlinking took off, so the count again matches the list.
  ++list.count;
}

// Works from the id alone, so the instance itself need not exist; -1 means it is on no layer.
int32_t RoomLayers_FindInstanceLayerID(CRoom* room, int32_t instanceId) {
  CLayerInstanceElement* e = ElementOf(room, instanceId);
  return e && e->layer ? e->layer->id : -1;
}
