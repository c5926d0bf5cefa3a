// The instance commands: creating, copying, changing and destroying instances, counting
// and finding them, and starting paths. The cores are shared with the sequences, the
// room code and the compiled game code; the built-ins reach them through
// Commands_ProvideGameFunctions.
#pragma once
#include <cstdint>

class CInstance;
class CRoom;
class VXObjectBase;
struct RValue;

// Services of the layer subsystem (a later module), registered by it at start-up. While
// a slot is null no room has layers: every layer lookup finds nothing.
struct InstanceCommandHooks {
  // Whether the room has a layer of that id.
  bool (*layerExists)(CRoom* room, int32_t layerId) = nullptr;
  // The id of the room's layer of that name, -1 when none.
  int32_t (*layerFindByName)(CRoom* room, const char* name) = nullptr;
  // Creates an instance of the object on the layer (next id, position, the layer's depth,
  // object lists, id map, spatial index) and answers it.
  CInstance* (*createOnLayer)(CRoom* room, float x, float y, int32_t layerId,
                              int32_t objectIndex) = nullptr;
};
extern InstanceCommandHooks g_InstanceCommandHooks;

// While set, each instance created is marked as driven by a sequence and takes this
// sequence instance before its pre-create and create events (the sequences set it around
// the creations their instance tracks make).
extern VXObjectBase* InstanceCreation_SequenceInstance;

// Each answers the new instance, or null when nothing was created (no room, a missing
// object or layer). The pre-create and create events have run when it returns.
CInstance* Command_InstanceCreateDepth(int32_t objectIndex, float x, float y, int32_t depth,
                                       VXObjectBase* initialStruct);
CInstance* Command_InstanceCreateLayer(int32_t objectIndex, float x, float y, int32_t layerId,
                                       VXObjectBase* initialStruct);
CInstance* Command_InstanceCreateLayerByName(int32_t objectIndex, float x, float y,
                                             const char* layerName, VXObjectBase* initialStruct);
// A copy of self with a new id, added to the room; null without a room.
CInstance* Command_InstanceCopy(CInstance* self, bool performEvents);
void Command_InstanceChange(CInstance* instance, int32_t objectIndex, bool performEvents);
// Runs the destroy and clean-up events once and marks the instance for the purge.
void Command_InstanceDestroy(CInstance* instance);

// instance_destroy and instance_exists as the compiled game code calls them: args[0] the
// target (default self), args[1] whether the destroy event runs (default true).
void Instance_Destroy(CInstance* self, CInstance* other, int argc, RValue* args);
bool Instance_Exists(CInstance* self, CInstance* other, int32_t target);
int32_t Instance_Number(CInstance* self, CInstance* other, int32_t target);
// The n-th live instance of the target (from 0), null when none.
CInstance* Instance_Find(CInstance* self, CInstance* other, int32_t target, int32_t n);
// The id of the i-th instance of the room's active list, -4 out of range or without room.
int32_t Instance_IdGet(int32_t index);

// Whether the object a self, other or target walk gave is an instance (it may be the
// global object or a struct). Read through the base, which every such object has.
bool Instance_IsInstance(const CInstance* instance);

// Hands every built-in of the instance commands, the activation commands, the movement
// commands and motion planning to the game family.
void Commands_ProvideGameFunctions();
