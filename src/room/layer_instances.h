// Instances on layers: filing an instance on its layer or on a dynamic layer of its
// depth, taking it off, refiling after a depth change, and the activation order.
#pragma once
#include <cstdint>

class CRoom;
class CInstance;
struct CLayer;
struct CLayerInstanceElement;
struct CLayerSequenceElement;

void RoomLayers_AddInstance(CRoom* room, CInstance* instance);
void RoomLayers_AddInstanceToLayer(CRoom* room, CLayer* layer, CInstance* instance);
void RoomLayers_RemoveInstance(CRoom* room, CInstance* instance);
void RoomLayers_RemoveInstanceFromLayer(CRoom* room, CLayer* layer, CInstance* instance);
void RoomLayers_RemoveInstanceIdFromLayer(CRoom* room, CLayer* layer, int32_t instanceId);
void RoomLayers_OnInstanceDepthChanged(CRoom* room, CInstance* instance);
void RoomLayers_UpdateInstanceActivation(CRoom* room, CInstance* instance);
void RoomLayers_MoveDeactivatedToTail(CLayer* layer);
int32_t RoomLayers_FindInstanceLayerID(CRoom* room, int32_t instanceId);
// Files every instance of the game's instance map that is on no layer yet.
void RoomLayers_AddAllInstances(CRoom* room);

// Run-time steps of single elements.
void RoomLayers_LinkInstanceElement(CRoom* room, CLayer* layer, CLayerInstanceElement* element);
void RoomLayers_CreateSequenceInstance(CRoom* room, CLayerSequenceElement* element);
void RoomLayers_FreeSequenceInstance(CRoom* room, CLayerSequenceElement* element);

// The instance layer scripts run with, made when a runnable script is first stored.
CInstance* RoomLayers_ScriptInstance();
void RoomLayers_EnsureScriptInstance();
void RoomLayers_DropScriptInstance();

// Sequence instances for sequence elements: the sequence subsystem registers these.
// While `create` is null no sequence instance can be made.
struct LayerSequenceHooks {
  // A new sequence instance for the element (index, head position, speed scale set
  // from it, create event run); answers its id or -1.
  int32_t (*create)(CLayerSequenceElement* element) = nullptr;
  // Runs the clean-up event of the instance and frees it.
  void (*free)(int32_t sequenceInstance) = nullptr;
};
extern LayerSequenceHooks g_LayerSequenceHooks;
