// Wires the layer subsystem into rooms, the frame step, instance variables, instance
// creation and saved games.
#include <cmath>

#include "assets/background.h"
#include "assets/room.h"
#include "assets/room_steps.h"
#include "assets/room_table.h"
#include "room/camera.h"
#include "room/layer_builtins.h"
#include "room/layer_instances.h"
#include "room/layers.h"
#include "run/frame_hooks.h"
#include "run/game_save.h"
#include "run/instance_commands.h"
#include "run/instance_lists.h"
#include "run/instance_variables.h"
#include "run/runner_slots.h"
#include "vm/gc.h"
#include "vm/instance.h"

bool RoomLayers_CheckLayerRecord(IBuffer* buffer);

namespace {

void Build(CRoom* room, const uint8_t* list, const GameImage& image) {
  // A damaged record is reported to the loader, which fails the load naming the room.
  RoomLayers_BuildFromRoomData(room, list, image);
}

bool AddToElementLayer(CRoom* room, CInstance* inst) {
  if (!Room_NewerRuntime() || !room || !inst) return false;
  RoomLayerSet* set = RoomLayers_Existing(room);
  if (!set) return false;
  CLayerInstanceElement** e = set->instanceMap.Find(inst->id);
  if (!e || !(*e)->layer) return false;
  RoomLayers_AddInstanceToLayer(room, (*e)->layer, inst);
  return (inst->instanceFlags & kInstanceFlagOnLayer) != 0;
}

void ReadLayer(CRoom* room, IBuffer* buffer) {
  // The saved game's records were checked before the load began.
  RoomLayers_ReadLayerRecord(room, buffer);
}

void Step(CRoom* room) {
  RoomLayerSet* set = RoomLayers_Existing(room);
  if (!set) return;
  const double fps = room->speed;
  for (CLayer* l = set->first; l; l = l->next) {
    l->xoffset += l->hspeed;
    l->yoffset += l->vspeed;
    for (CLayerElementBase* e = l->elements.first; e; e = e->next) {
      if (e->type == kLayerElementSprite) {
        auto* s = static_cast<CLayerSpriteElement*>(e);
        const int32_t frames =
            g_FrameHooks.SpriteFrameCount ? g_FrameHooks.SpriteFrameCount(s->sprite) : 0;
        s->imageIndex = Room_AdvanceImageIndex(s->imageIndex, s->imageSpeed, s->speedType, fps, frames);
      } else if (e->type == kLayerElementBackground) {
        auto* b = static_cast<CLayerBackgroundElement*>(e)->data;
        if (!b) continue;
        const int32_t frames =
            g_FrameHooks.SpriteFrameCount ? g_FrameHooks.SpriteFrameCount(b->index) : 0;
        b->imageIndex = Room_AdvanceImageIndex(b->imageIndex, b->imageSpeed, b->speedType, fps, frames);
      } else if (e->type == kLayerElementTilemap) {
        auto* t = static_cast<CLayerTilemapElement*>(e);
        t->frame = TileSet_AdvanceFrame(Background_Data(t->tileset), t->frame, fps);
      }
    }
  }
}

const char* InstanceLayerName(CInstance* inst) {
  CLayer* l = inst ? RoomLayers_GetLayerByID(g_RunRoom, inst->layer) : nullptr;
  return l && !l->dynamic ? l->name : nullptr;
}

// A carried instance arriving in the room: on the layer of its name, made at its depth when
// the room lacks it. One that travelled without a name was on a layer made at run time for
// its depth; it goes on such a layer here too, so that it is still drawn (with no layer at
// all, nothing would ever draw it again).
void PutOnNamedLayer(CRoom* room, CInstance* inst, const char* name) {
  if (!room || !inst) return;
  inst->layer = -1;
  if (!name && !Room_NewerRuntime()) return;
  const int32_t depth = int32_t(std::trunc(inst->depth));
  CLayer* l = nullptr;
  if (name) {
    l = RoomLayers_GetLayerByName(room, name);
    if (!l) l = RoomLayers_CreateLayer(room, depth, name);
  } else {
    l = RoomLayers_GetLayerAtDepth(room, depth, true);
    if (!l) l = RoomLayers_CreateDynamicLayer(room, depth);
  }
  if (!l) return;
  inst->instanceFlags &= ~kInstanceFlagOnLayer;
  RoomLayers_AddInstanceToLayer(room, l, inst);
  inst->layer = l->id;
  inst->depth = float(l->depth);
}

void RemoveInstanceElement(CRoom* room, CInstance* inst) {
  RoomLayerSet* set = RoomLayers_Existing(room);
  if (!set || !inst) return;
  CLayerInstanceElement** e = set->instanceMap.Find(inst->id);
  if (e && (*e)->layer) RoomLayers_RemoveElement(room, (*e)->layer, *e, false);
}

void TakeOffLayerKeepId(CRoom* room, CInstance* inst) {
  if (!inst) return;
  const int32_t keep = inst->layer;
  RoomLayers_RemoveInstance(room, inst);
  inst->layer = keep;
}

bool FindLayer(int32_t id, bool* dynamic) {
  CLayer* l = RoomLayers_GetLayerByID(g_RunRoom, id);
  if (dynamic) *dynamic = l && l->dynamic;
  return l != nullptr;
}

void AddToLayer(CRoom* room, int32_t id, CInstance* inst) {
  CLayer* l = RoomLayers_GetLayerByID(room, id);
  if (!l || !inst) return;
  RoomLayers_RemoveInstance(room, inst);
  RoomLayers_AddInstanceToLayer(room, l, inst);
}

bool LayerExists(CRoom* room, int32_t id) { return RoomLayers_GetLayerByID(room, id) != nullptr; }

int32_t LayerFindByName(CRoom* room, const char* name) {
  CLayer* l = RoomLayers_GetLayerByName(room, name);
  return l ? l->id : -1;
}

CInstance* CreateOnLayer(CRoom* room, float x, float y, int32_t id, int32_t objectIndex) {
  CLayer* l = RoomLayers_GetLayerByID(room, id);
  if (!room || !l) return nullptr;
  auto* inst = new CInstance(x, y, ++g_RoomLastInstanceId, objectIndex, true);
  inst->depth = float(l->depth);
  // Filing honours the recorded layer before the depth.
  inst->layer = l->id;
  room->AddInstance(inst);
  return inst;
}

// The layer-script and camera-script instances are extra collector roots; a root walk
// registered before this one keeps running first.
void (*g_PreviousExtraRoots)(void (*add)(VXObjectBase* root)) = nullptr;
void ForEachExtraRoot(void (*add)(VXObjectBase* root)) {
  if (g_PreviousExtraRoots) g_PreviousExtraRoots(add);
  if (CInstance* i = RoomLayers_ScriptInstance()) add(i);
  if (CInstance* i = g_CameraManager.ScriptInstance()) add(i);
}

}  // namespace

namespace {
// The rooms give their layers back to the pools, then the pools go.
void FreeRoomsAndLayerPools() {
  Room_FreeAll();
  RoomLayers_FreePools();
}
}  // namespace

void RoomLayers_RegisterHooks() {
  if (!g_RunnerFreeSteps.Rooms) g_RunnerFreeSteps.Rooms = FreeRoomsAndLayerPools;
  if (GC_Hooks.forEachExtraRoot != ForEachExtraRoot) {
    g_PreviousExtraRoots = GC_Hooks.forEachExtraRoot;
    GC_Hooks.forEachExtraRoot = ForEachExtraRoot;
  }
  g_RoomHooks.BuildLayers = Build;
  g_RoomHooks.DestroyLayers = RoomLayers_DestroyAllLayers;
  g_RoomHooks.CopyLayers = RoomLayers_CopyFromRoom;
  g_RoomHooks.AddInstanceToLayers = RoomLayers_AddInstance;
  g_RoomHooks.AddInstanceToElementLayer = AddToElementLayer;
  g_RoomHooks.RemoveInstanceFromLayers = RoomLayers_RemoveInstance;
  g_RoomHooks.UpdateInstanceActivation = RoomLayers_UpdateInstanceActivation;
  g_RoomHooks.WriteLayers = RoomLayers_WriteLayers;
  g_RoomHooks.ReadLayer = ReadLayer;
  g_RoomHooks.StepLayers = Step;
  g_FrameHooks.LayersClearRuntime = RoomLayers_CleanRuntimeData;
  g_FrameHooks.LayersBuildRuntime = RoomLayers_InitRuntimeData;
  g_FrameHooks.LayersOnDepthChanged = [](CInstance* i) { RoomLayers_OnInstanceDepthChanged(g_RunRoom, i); };
  g_FrameHooks.InstanceLayerName = InstanceLayerName;
  g_FrameHooks.PutOnNamedLayer = PutOnNamedLayer;
  g_FrameHooks.RemoveInstanceElement = RemoveInstanceElement;
  g_FrameHooks.TakeOffLayerKeepId = TakeOffLayerKeepId;
  g_InstanceVariableHooks.findLayer = FindLayer;
  g_InstanceVariableHooks.addToLayer = AddToLayer;
  g_InstanceCommandHooks.layerExists = LayerExists;
  g_InstanceCommandHooks.layerFindByName = LayerFindByName;
  g_InstanceCommandHooks.createOnLayer = CreateOnLayer;
  g_GameSaveHooks.CheckLayerRecord = RoomLayers_CheckLayerRecord;
  g_KVLRegistrars.Layers = Layer_RegisterFunctions;
}
