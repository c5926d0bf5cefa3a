// The built-ins that act on the instances of a layer.
#include "room/layer_builtins.h"
#include "room/layer_builtins_util.h"

#include <vector>

#include "assets/object.h"
#include "assets/room.h"
#include "assets/room_table.h"
#include "core/console.h"
#include "core/rvalue.h"
#include "core/value_convert.h"
#include "room/layer_instances.h"
#include "room/layers.h"
#include "run/instance_commands.h"
#include "run/instance_lists.h"
#include "run/instance_map.h"
#include "vm/function_registry.h"
#include "vm/instance.h"
#include "vm/runtime_error.h"

// Resolves a layer, then walks or edits that layer's element list, where each instance element
// holds an instance id and, in some cases, a pointer to the live instance. A string argument is
// looked up as a layer name and other kinds are converted to a layer id, so the string "12" means
// a layer named 12 while the number 12 means an id. The built-ins store a default result before
// they resolve the layer, so early returns leave a defined value. They act on the target room,
// which need not be the running one. The table at the end is how they leave this file.
CLayer* Layer_FromArgument(CRoom* room, RValue* args, int i) {
  if (args[i].Kind() == KIND_STRING)
    return RoomLayers_GetLayerByName(room, RValue_GetString(&args[i]));
  return RoomLayers_GetLayerByID(room, VXGetInt32(args, i));
}

// The count must match exactly; the name goes into the message, so pass the script-visible name.
void LayerBuiltin_CheckCount(int argc, int wanted, const char* name) {
  if (argc != wanted) VM_ThrowError("%s() - wrong number of arguments", name);
}

// A missing element and one of another kind both give null, so a non-null result can be cast to
// the element type for that kind.
CLayerElementBase* LayerBuiltin_ElementOfKind(RValue* args, int i, int32_t kind) {
  CLayerElementBase* e =
      RoomLayers_GetElementByID(RoomLayers_GetTargetRoom(), VXGetInt32(args, i), nullptr);
  return e && e->type == kind ? e : nullptr;
}

namespace {

constexpr auto CheckCount = LayerBuiltin_CheckCount;
constexpr auto SetNumber = LayerBuiltin_SetNumber;

// Besides changing the instance, this queues it on the pending list for activation changes.
void ChangeActivation(CInstance* inst, bool deactivated) {
  Instance_SetDeactivated(inst, deactivated);
  Instance_AddToPendingList(kPendingActivationChanged, inst);
}

KV_BUILTIN(F_InstanceActivateLayer) {
  (void)self, (void)other;
  CheckCount(argc, 1, "instance_activate_layer");
  SetNumber(result, 0);
  CLayer* l = Layer_FromArgument(RoomLayers_GetTargetRoom(), args, 0);
  if (!l) return;
  // Walks from the tail and stops at the first instance that is already active. With A active,
  // then B and C deactivated, it activates C, then B, and ends at A. Elements of other kinds, or
  // without a live instance, don't end the walk.
  for (CLayerElementBase* e = l->elements.last; e; e = e->prev) {
    if (e->type != kLayerElementInstance) continue;
    CInstance* inst = static_cast<CLayerInstanceElement*>(e)->instance;
    if (!inst) continue;
    if (!(inst->instanceFlags & kInstanceDeactivated)) break;
    ChangeActivation(inst, false);
  }
}

KV_BUILTIN(F_InstanceDeactivateLayer) {
  (void)self, (void)other;
  CheckCount(argc, 1, "instance_deactivate_layer");
  SetNumber(result, 0);
  CLayer* l = Layer_FromArgument(RoomLayers_GetTargetRoom(), args, 0);
  if (!l) return;
  // The mirror of activation: from the head, ending at the first deactivated instance. With A and
  // B active and C deactivated, A and B change and C ends the walk.
  for (CLayerElementBase* e = l->elements.first; e; e = e->next) {
    if (e->type != kLayerElementInstance) continue;
    CInstance* inst = static_cast<CLayerInstanceElement*>(e)->instance;
    if (!inst) continue;
    if (inst->instanceFlags & kInstanceDeactivated) break;
    ChangeActivation(inst, true);
  }
}

// The result stays -1 even when the instance is added; failures in the lookups raise errors
// instead.
KV_BUILTIN(F_LayerAddInstance) {
  (void)self, (void)other;
  CheckCount(argc, 2, "layer_add_instance");
  SetNumber(result, -1);
  CRoom* room = RoomLayers_GetTargetRoom();
  CLayer* l = Layer_FromArgument(room, args, 0);
  if (!l) VM_ThrowError("layer_add_instance() - could not find specified layer in current room");
  const int32_t id = VXGetInt32(args, 1);
  if (room == g_RunRoom) {
    CInstance* inst = Instance_FindForId(id);
    if (!inst) VM_ThrowError("layer_add_instance() - could not find specified instance");
    // Detach before attaching, so that the instance's old layer membership is dropped before the
    // new one is made.
    RoomLayers_RemoveInstance(room, inst);
    RoomLayers_AddInstanceToLayer(room, l, inst);
    return;
  }
  // The target room is not running, so the work is done on element records by instance id, with no
  // live instance looked up. An existing record that sits on a layer is removed first, so the id
  // isn't listed twice.
  if (RoomLayerSet* set = RoomLayers_Existing(room)) {
    if (CLayerInstanceElement** e = set->instanceMap.Find(id); e && (*e)->layer)
      RoomLayers_RemoveInstanceIdFromLayer(room, (*e)->layer, id);
  }
  auto* e = static_cast<CLayerInstanceElement*>(RoomLayers_NewElement(kLayerElementInstance));
  e->id = g_LayerElementIdCounter++;
  e->instanceId = id;
  RoomLayers_InsertElement(room, l, e, false);
}

KV_BUILTIN(F_LayerHasInstance) {
  (void)self, (void)other;
  CheckCount(argc, 2, "layer_has_instance");
  SetNumber(result, -1);
  CRoom* room = RoomLayers_GetTargetRoom();
  CLayer* l = Layer_FromArgument(room, args, 0);
  if (!l) {
    DebugConsole->Output("layer_has_instance() - could not find specified layer in current room\n");
    return;
  }
  const int32_t which = VXGetInt32(args, 1);
  // Values from 100000 up are taken as instance ids, lower ones as object indexes: 100005 looks up
  // one instance, 7 searches the layer for instances of object 7.
  if (which >= 100000) {
    CInstance* inst = InstanceIdMap_Find(which);
    if (!inst) {
      DebugConsole->Output("layer_has_instance() - could not find specified instance\n");
      return;
    }
    // The stored layer id counts only while the on-layer flag is set, so both are tested.
    if ((inst->instanceFlags & kInstanceFlagOnLayer) && inst->layer == l->id) SetNumber(result, 1);
    return;
  }
  for (CLayerElementBase* e = l->elements.first; e; e = e->next) {
    if (e->type != kLayerElementInstance) continue;
    CInstance* inst = static_cast<CLayerInstanceElement*>(e)->instance;
    if (!inst) continue;
    if (inst->object_index == which) return SetNumber(result, 1);
    CObject* o = Object_FindByIndex(inst->object_index);
    // Descendants count too: if object 9 has ancestor 7, an instance of 9 answers a query for 7.
    if (o && o->HasAncestor(which)) return SetNumber(result, 1);
  }
}

KV_BUILTIN(F_LayerDestroyInstances) {
  (void)self, (void)other;
  if (argc != 1) VM_ThrowError("layer_destroy_instances() - takes one argument");
  SetNumber(result, -1);
  CRoom* room = RoomLayers_GetTargetRoom();
  CLayer* l = Layer_FromArgument(room, args, 0);
  if (!l) {
    DebugConsole->Output("layer_destroy_instances() - can't find specified layer\n");
    return;
  }
  // Destroy events may remove, add or recycle element records of this layer: walk a
  // snapshot of ids and look each one up again.
  const int32_t layerId = l->id;
  std::vector<int32_t> ids;
  for (CLayerElementBase* e = l->elements.first; e; e = e->next)
    if (e->type == kLayerElementInstance) ids.push_back(e->id);
  for (int32_t id : ids) {
    CLayer* owner = nullptr;
    CLayerElementBase* e = RoomLayers_GetElementByID(room, id, &owner);
    // An id may by now be gone, on another layer, or belong to another kind of element; such
    // entries are skipped.
    if (!e || !owner || owner->id != layerId || e->type != kLayerElementInstance) continue;
    RoomLayers_RemoveElement(room, owner, e, true);
  }
}

KV_BUILTIN(F_LayerInstanceGetInstance) {
  (void)self, (void)other;
  CheckCount(argc, 1, "layer_instance_get_instance");
  SetNumber(result, -4);
  CLayerElementBase* e =
      RoomLayers_GetElementByID(RoomLayers_GetTargetRoom(), VXGetInt32(args, 0), nullptr);
  // Reads the id kept in the element, so it works even when the element has no live instance;
  // other elements leave -4.
  if (e && e->type == kLayerElementInstance)
    SetNumber(result, static_cast<CLayerInstanceElement*>(e)->instanceId);
}

}  // namespace

// The functions above have internal linkage, so a new built-in needs a row here to be reachable.
// The entries are static and outlive the call.
LayerBuiltinTable LayerBuiltins_Instances() {
  static const LayerBuiltin kEntries[] = {
      {"instance_activate_layer", F_InstanceActivateLayer},
      {"instance_deactivate_layer", F_InstanceDeactivateLayer},
      {"layer_add_instance", F_LayerAddInstance},
      {"layer_has_instance", F_LayerHasInstance},
      {"layer_destroy_instances", F_LayerDestroyInstances},
      {"layer_instance_get_instance", F_LayerInstanceGetInstance},
  };
  return LayerBuiltin_Table(kEntries);
}
