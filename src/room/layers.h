// Room layers: the layer and element records, their pools, the per-room list and maps
// that find them, the id counters, and the operations that create, order, move and
// remove layers and elements. Building rooms' layers from the game data, copying and
// saving them live in layer_rooms.cpp; instances on layers in layer_instances.cpp.
#pragma once
#include <cstdint>

#include "core/hash_map.h"
#include "core/rvalue.h"

class CRoom;
class CInstance;
class IBuffer;
struct GameImage;

enum LayerElementType : int32_t {
  kLayerElementUndefined = 0,
  kLayerElementBackground = 1,
  kLayerElementInstance = 2,
  kLayerElementOldTilemap = 3,
  kLayerElementSprite = 4,
  kLayerElementTilemap = 5,
  kLayerElementParticle = 6,
  kLayerElementTile = 7,
  kLayerElementSequence = 8,
};

struct CLayer;
class Layer_GCProxy;

// The flag sits last so that a derived record's first small fields fill the padding
// behind it (a tile element takes 96 bytes instead of 104).
struct CLayerElementBase {
  int32_t type = kLayerElementUndefined;
  int32_t id = -1;
  const char* name = nullptr;
  CLayer* layer = nullptr;
  CLayerElementBase* next = nullptr;
  CLayerElementBase* prev = nullptr;
  uint8_t runtimeDataReady = 0;
};

struct LayerBackgroundData {
  uint8_t visible = 1, foreground = 0;
  int32_t index = -1;
  uint8_t htiled = 0, vtiled = 0;
  float xscale = 1, yscale = 1;
  uint8_t stretch = 0;
  uint32_t blend = 0xFFFFFF;
  float alpha = 1;
  float imageIndex = 0, imageSpeed = 1;
  int32_t speedType = 0;
};

struct CLayerBackgroundElement : CLayerElementBase {
  LayerBackgroundData* data = nullptr;
};

struct CLayerInstanceElement : CLayerElementBase {
  int32_t instanceId = -1;
  CInstance* instance = nullptr;
};

struct LayerTile {
  float x = 0, y = 0;
  int32_t background = 0, left = 0, top = 0, width = 0, height = 0;
  float depth = 0;
  int32_t id = 0;
  float xscale = 1, yscale = 1;
  uint32_t blend = 0xFFFFFF;
  float alpha = 1;
  uint8_t visible = 1;
};

constexpr int kLayerTilesPerBlock = 32;
struct LayerTileBlock {
  LayerTile tiles[kLayerTilesPerBlock];
  int32_t count = 0;
  LayerTileBlock* next = nullptr;
  LayerTileBlock* prev = nullptr;
};

struct LayerTileBlockList {
  LayerTileBlock* first = nullptr;
  LayerTileBlock* last = nullptr;
  int32_t count = 0;
};

struct CLayerOldTilemapElement : CLayerElementBase {
  // A count (u32 in the first word) followed by that many pointers to 48-byte tile
  // records; owned by the element.
  void* sourceTiles = nullptr;
  int32_t tileCount = 0;
  LayerTileBlockList blocks;
};

struct CLayerSpriteElement : CLayerElementBase {
  int32_t sprite = -1;
  float headPosition = 0, advanceFactor = 1;
  float imageIndex = 0, imageSpeed = 1;
  int32_t speedType = 0;
  float xscale = 1, yscale = 1, angle = 0;
  uint32_t blend = 0xFFFFFFFF;
  float alpha = 1, x = 0, y = 0;
};

struct CLayerTilemapElement : CLayerElementBase {
  int32_t tileset = -1;
  float x = 0, y = 0;
  int32_t width = 0, height = 0;
  float frame = 0;
  uint32_t* tiles = nullptr;  // owned unless it points into the game file
  uint32_t mask = 0x7FFFFFFF;
};

struct CLayerParticleElement : CLayerElementBase {
  int32_t system = -1;
};

struct CLayerTileElement : CLayerElementBase {
  uint8_t visible = 0;
  int32_t background = -1;
  float x = 0, y = 0;
  int32_t width = 0, height = 0;
  float xscale = 1, yscale = 1;
  float reserved = 0;
  uint32_t blend = 0xFFFFFFFF;
  float alpha = 1;
  int32_t left = 0, top = 0;
};

struct CLayerSequenceElement : CLayerElementBase {
  int32_t sequence = -1;
  int32_t sequenceInstance = -1;
  float speedScale = 1;
  int32_t speedType = 0;
  float xscale = 1, yscale = 1, angle = 0;
  uint32_t blend = 0xFFFFFFFF;
  float alpha = 1, x = 0, y = 0, headPosition = 0;
  uint32_t changedMask = 0;
};

struct CLayerElementList {
  CLayerElementBase* first = nullptr;
  CLayerElementBase* last = nullptr;
  int32_t count = 0;
};

struct CLayer {
  int32_t id = -1;
  int32_t depth = 0;
  float xoffset = 0, yoffset = 0;
  float hspeed = 0, vspeed = 0;
  uint8_t visible = 1;
  uint8_t beingDestroyed = 0;
  uint8_t dynamic = 0;
  const char* name = nullptr;
  RValue beginScript{-1.0};
  RValue endScript{-1.0};
  int32_t shader = -1;
  CLayerElementList elements;
  CLayer* next = nullptr;
  CLayer* prev = nullptr;
  Layer_GCProxy* proxy = nullptr;  // made when an object is stored as a layer script

  static CLayerElementBase* FindElementByID(CLayer* layer, int32_t id);
  static CLayerElementBase* FindElementByName(CLayer* layer, const char* name);
};

// A room's layers: the depth-ordered list and the three maps.
struct RoomLayerSet {
  RoomLayerSet() = default;
  RoomLayerSet(const RoomLayerSet&) = delete;
  RoomLayerSet& operator=(const RoomLayerSet&) = delete;
  ~RoomLayerSet();

  CLayer* first = nullptr;
  CLayer* last = nullptr;
  int32_t count = 0;
  CHashMap<int32_t, CLayer*> layerMap{32};
  // Elements by id: the ids from `idRunFirst` on, `idRunLength` of them (the run a build
  // from the game data set aside, one id after another), by index in `idRun` (null where
  // none); every other id in `elementMap`. Go through RoomLayers_MapElement,
  // RoomLayers_UnmapElementId and RoomLayers_MappedElement.
  CHashMap<int32_t, CLayerElementBase*> elementMap{256};
  CLayerElementBase** idRun = nullptr;
  int32_t idRunFirst = 0;
  uint32_t idRunLength = 0;
  CLayerElementBase* lastHit = nullptr;
  CHashMap<int32_t, CLayerInstanceElement*> instanceMap{256};
  // The game data's layer list of a room whose layers were checked at load but not built
  // yet (null once built): the records are made at the set's first use, with the element
  // ids set aside for them at load, so the ids and order are those of a build at load.
  const uint8_t* pendingList = nullptr;
  uint8_t* pendingImage = nullptr;
  uint32_t pendingImageLength = 0;
  int32_t pendingFirstElementId = 0;
  uint32_t pendingElements = 0;
};

// The room's layer set, made on first use (null for a null room). Both accessors build
// the layers of the game data the set still waits for.
RoomLayerSet* RoomLayers_Set(CRoom* room);
// The set when the room has one, else null (never makes one).
RoomLayerSet* RoomLayers_Existing(CRoom* room);
// Builds the layers a set still waits for (layer_rooms.cpp).
void RoomLayers_BuildPending(CRoom* room, RoomLayerSet* set);

// The set's map of elements by id. Mapping an id already mapped replaces its element;
// unmapping an id removes whatever element it maps to.
void RoomLayers_MapElement(RoomLayerSet* set, CLayerElementBase* element);
void RoomLayers_UnmapElementId(RoomLayerSet* set, int32_t id);
CLayerElementBase* RoomLayers_MappedElement(RoomLayerSet* set, int32_t id);
// Gives the set, while it maps no element, an indexed run for the `length` ids from
// `first` on.
void RoomLayers_ReserveIdRun(RoomLayerSet* set, int32_t first, uint32_t length);

// Counters and switches.
extern int32_t g_LayerIdCounter;
extern int32_t g_LayerIdFloor;
extern int32_t g_LayerElementIdCounter;
extern int32_t g_LayerTargetRoom;
extern bool g_LayerForceDepth;
extern float g_LayerForcedDepth;
extern uint32_t g_LayerTileMask;
// How removing an instance element destroys its instance (destroy and clean-up events,
// then the purge mark); tests stand in their own.
extern void (*g_LayerDestroyInstance)(CInstance* instance);

void RoomLayers_InitPools();
// Frees the records waiting in the pools; records still in rooms are the rooms' to give
// back first.
void RoomLayers_FreePools();
// Gives back the blocks that pools which went keep for the pools made after them.
void RoomLayers_ReleaseSpareBlocks();
bool RoomLayers_PoolsReady();
// The free count and growth count of a kind's pool (0 for layers, 9 for tile blocks,
// else the element kind): for tests and diagnostics.
void RoomLayers_PoolState(int32_t kind, int32_t* freeCount, int32_t* growth);

CLayer* RoomLayers_NewLayerRecord();
void RoomLayers_FreeLayerRecord(CLayer* layer);
CLayerElementBase* RoomLayers_NewElement(int32_t kind);
void RoomLayers_FreeElement(CLayerElementBase* element);
LayerTileBlock* RoomLayers_NewTileBlock();
void RoomLayers_FreeTileBlock(LayerTileBlock* block);

CLayer* RoomLayers_CreateLayer(CRoom* room, int32_t depth, const char* name);
CLayer* RoomLayers_CreateDynamicLayer(CRoom* room, int32_t depth);
void RoomLayers_InsertLayer(CRoom* room, CLayer* layer);
void RoomLayers_AppendLayer(CRoom* room, CLayer* layer);
void RoomLayers_UnlinkLayer(CRoom* room, CLayer* layer);
void RoomLayers_SetLayerName(CLayer* layer, const char* name);
void RoomLayers_SetLayerDepth(CRoom* room, CLayer* layer, int32_t depth, bool merge);
void RoomLayers_DestroyLayer(CRoom* room, int32_t id);
CLayer* RoomLayers_GetLayerByID(CRoom* room, int32_t id);
CLayer* RoomLayers_GetLayerByName(CRoom* room, const char* name);
CLayer* RoomLayers_GetLayerAtDepth(CRoom* room, int32_t depth, bool dynamicOnly);
void RoomLayers_SetMinLayerID(int32_t floor);
CRoom* RoomLayers_GetTargetRoom();

CLayerParticleElement* RoomLayers_NewParticleSystemElement();
CLayerSequenceElement* RoomLayers_NewSequenceElement();
int32_t RoomLayers_AddElement(CRoom* room, CLayer* layer, CLayerElementBase* element,
                              bool runtimeData);
int32_t RoomLayers_AddElementAtDepth(CRoom* room, int32_t depth, CLayerElementBase* element,
                                     bool runtimeData, bool dynamic);
void RoomLayers_InsertElement(CRoom* room, CLayer* layer, CLayerElementBase* element,
                              bool deactivatedPosition);
CLayerElementBase* RoomLayers_GetElementByID(CRoom* room, int32_t id, CLayer** layer);
void RoomLayers_RemoveElementByID(CRoom* room, int32_t id, bool dropEmptyDynamic,
                                  bool destroyInstance);
void RoomLayers_RemoveElement(CRoom* room, CLayer* layer, CLayerElementBase* element,
                              bool destroyInstance);
void RoomLayers_MoveElement(CRoom* room, CLayerElementBase* element, CLayer* target);
void RoomLayers_ResizeTilemap(CLayerTilemapElement* element, int32_t width, int32_t height);
// Places an element a build from the game data made in `layer` of the room whose (built)
// set is `set`, as RoomLayers_AddElement does without run-time data: the next element id,
// the active position, the maps.
void RoomLayers_PlaceBuiltElement(RoomLayerSet* set, CLayer* layer, CLayerElementBase* element);
// Unlinks an element from its layer's list (the maps are not touched).
void RoomLayers_UnlinkElement(CLayer* layer, CLayerElementBase* element);

// Layer scripts: a number, integer, boolean or method; anything else raises
// "<caller> :: invalid script reference".
void Layer_SetScriptBegin(CLayer* layer, const RValue& value);
void Layer_SetScriptEnd(CLayer* layer, const RValue& value);
bool Layer_HasBeginScript(const CLayer* layer);
bool Layer_HasEndScript(const CLayer* layer);

// The collector's view of a layer: a root object whose marking marks the layer's two
// script values, so that a method stored as a layer script stays alive. Made when an
// object is first stored in a layer script; detached (layer cleared, out of the root
// set, left to the collector) when the layer goes back to its pool.
Layer_GCProxy* Layer_NewGCProxy(CLayer* layer);
void Layer_DetachGCProxy(Layer_GCProxy* proxy);
CLayer* Layer_GCProxyLayer(const Layer_GCProxy* proxy);

// Sets a sprite element's image index; for a sprite whose frames come from a frame
// sequence, the frame is wrapped into the keyframe count and the head position follows.
void RoomLayers_SetSpriteElementFrame(CLayerSpriteElement* element, float frame);
// The keyframes of a sprite's frame sequence, answered by the sequence subsystem. While
// `keyCount` is null (or answers 0) a sprite has no frame sequence.
struct LayerSpriteFrameHooks {
  int32_t (*keyCount)(int32_t sprite) = nullptr;
  // The key (start frame) and length of keyframe `index` (0 <= index < keyCount).
  void (*key)(int32_t sprite, int32_t index, float* key, float* length) = nullptr;
  // One layer step of a sprite element whose sprite's frames are timed by its sequence;
  // false when the sprite has no such sequence (the ordinary image-speed rule applies).
  bool (*step)(CLayerSpriteElement* element, double fps) = nullptr;
};
extern LayerSpriteFrameHooks g_LayerSpriteFrameHooks;

// Run-time state (layer_rooms.cpp).
void RoomLayers_InitElementRuntimeData(CRoom* room, CLayer* layer, CLayerElementBase* element);
void RoomLayers_CleanElementRuntimeData(CRoom* room, CLayerElementBase* element);

// Building, copying, destroying and saving (layer_rooms.cpp). Building answers false
// (damage reported naming the room) when the records do not fit the image. The records
// of a room that has no layer set yet are only checked here, and built at its set's first
// use: the image must stay in place while the room lives (its names stay in it anyway).
bool RoomLayers_BuildFromRoomData(CRoom* room, const uint8_t* layerList, const GameImage& image);
void RoomLayers_CopyFromRoom(CRoom* room, CRoom* source);
void RoomLayers_DestroyAllLayers(CRoom* room);
void RoomLayers_InitRuntimeData(CRoom* room);
void RoomLayers_CleanRuntimeData(CRoom* room);
void RoomLayers_WriteLayers(CRoom* room, IBuffer* buffer);
// False when the record is cut short or damaged (nothing of it is kept).
bool RoomLayers_ReadLayerRecord(CRoom* room, IBuffer* buffer);
LayerTileBlockList RoomLayers_NewTileBlockList(int32_t count);
