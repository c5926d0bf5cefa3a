// A room: size, speed, caption, colours, eight backgrounds and eight views, the placed
// instances and tiles, creation code and physics settings. Rooms built from the ROOM
// chunk are templates; entering a room makes a play copy (Assign) that holds the live
// instances.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CCode;
class CInstance;
class CObject;
class IBuffer;
struct GameImage;

struct RoomBackground {
  bool visible = false, foreground = false;
  int32_t index = -1;
  float x = 0, y = 0;
  bool tileHorizontally = true, tileVertically = true;
  float hspeed = 0, vspeed = 0;
  float xscale = 1, yscale = 1;
  uint32_t blend = 0xFFFFFF;
  float alpha = 1;
};

struct RoomView {
  bool visible = false;
  float viewX = 0, viewY = 0, viewWidth = 640, viewHeight = 480;
  int32_t portX = 0, portY = 0, portWidth = 640, portHeight = 480;
  float angle = 0;
  int32_t hborder = 32, vborder = 32, hspeed = -1, vspeed = -1;
  int32_t object = -1;
  int32_t extra = -1;
  int32_t camera = -1;
};

struct RoomTile {
  float x = 0, y = 0;
  int32_t background = 0, left = 0, top = 0, width = 0, height = 0;
  float depth = 0;
  int32_t id = 0;
  float xscale = 1, yscale = 1;
  uint32_t blend = 0xFFFFFF;
  float alpha = 1;
  bool visible = true;
};

// A room's list of instances, linked through the instances' room links.
struct RoomInstanceList {
  CInstance* first = nullptr;
  CInstance* last = nullptr;
  int32_t count = 0;
  // The number of the link or unlink that made the list what it is, drawn from one count
  // shared by every list: while it is unchanged the list has the same members in the same
  // order, so what a walk learnt of them still holds. Zero: never changed.
  uint64_t change = 0;
};

// Every link and unlink of a room's instance list says so here.
extern uint64_t g_RoomInstanceListChanges;
inline void RoomInstanceList_Changed(RoomInstanceList* list) {
  list->change = ++g_RoomInstanceListChanges;
}

constexpr int kRoomSlots = 8;
constexpr uint32_t kRoomEntrySize = 48;
constexpr uint32_t kRoomRecordSize = 96;

class CRoom {
 public:
  CRoom();
  ~CRoom();
  CRoom(const CRoom&) = delete;
  CRoom& operator=(const CRoom&) = delete;

  void Reset();
  // False when the record or one of its lists is damaged (reported), or when it holds
  // more backgrounds or views than the room has slots.
  bool LoadFromChunk(uint8_t* record, const GameImage& image);
  void SetName(const char* text) { name = text ? text : ""; }
  void MakeEmptyRecord();

  CInstance* CreateInstance(float x, float y, int32_t depth, int32_t objectIndex);
  void AddInstance(CInstance* instance);
  void RemoveInstance(CInstance* instance, bool dropRoot);
  void RemoveInstanceKeepObject(CInstance* instance) { RemoveInstance(instance, false); }
  void UnlinkInstance(CInstance* instance);
  void RemoveDestroyedInstances();
  void UpdateActiveLists();
  void RunPersistentCleanUp();
  void FreeActiveInstances();
  void FreeDeactivatedInstances();
  void Assign(CRoom* source, bool resetFirst, bool createInstances);
  void Clear();
  int32_t AddTile(const RoomTile& tile);
  int32_t AddInstanceEntry(float x, float y, int32_t objectIndex);
  void AddSequenceElementId(int32_t id);
  void RemoveSequenceElementId(int32_t id);
  void InsertInstanceByDepth(CInstance* instance);
  void AppendDeactivated(CInstance* instance);

  // The room's whole state as typed buffer values (saved games and kept room states).
  // Saving a room with a physics world raises a runtime error.
  void SaveToBuffer(IBuffer* buffer);
  // False when an instance record is damaged: that instance is dropped and the rest of
  // the room's instances are not read (the stream can no longer be trusted).
  bool LoadFromBuffer(IBuffer* buffer, bool registerInstances);

  // Per-frame steps.
  void ScrollBackgrounds();
  // Scrolls and animates the layers' elements (newer runtime only; the layer
  // subsystem's step, which uses room_steps.h).
  void StepLayers();
  void SortTilesByDepth();

  int32_t lastTile = -1;
  std::string caption;
  int32_t speed = 30, width = 640, height = 480;
  bool persistent = false;
  uint32_t colour = 0xC0C0C0;
  bool showColour = true;
  std::unique_ptr<RoomBackground> backgrounds[kRoomSlots];
  bool viewsEnabled = false, clearWindow = false, clearDisplay = false;
  std::unique_ptr<RoomView> views[kRoomSlots];
  std::string creationCodeName;
  bool hasCreationCodeName = false;
  CCode* creationCode = nullptr;  // shared between a template and its play copies
  bool physics = false;
  int32_t gravityX = 0, gravityY = 0;
  float physicsScale = 0;
  RoomInstanceList active;
  RoomInstanceList deactivated;
  std::vector<int32_t> newInstanceIds;
  uint8_t* record = nullptr;
  const uint8_t* base = nullptr;
  void* physicsWorld = nullptr;
  std::vector<RoomTile> tiles;
  std::vector<uint8_t*> tileEntries;
  std::vector<uint8_t*> instanceEntries;
  std::string name;
  bool duplicated = false;
  std::vector<int32_t> sequenceElementIds;
  void* layers = nullptr;  // the layer subsystem's data for this room

 private:
  // RemoveDestroyedInstances for a large batch that is freed at once (no collector).
  void RemoveDestroyedInBatch();
  void FinishAdding(CInstance* instance, bool layerByDepth);
  // Makes an instance a member of the room: its root, depth order, id and layers.
  void Join(CInstance* instance, bool layerByDepth);
  void FreeList(RoomInstanceList* list, bool active);
  // Storage of a record, entries and tiles this room owns (rooms made at run time
  // and duplicates).
  std::vector<std::unique_ptr<uint8_t[]>> owned_;
  std::unique_ptr<uint8_t[]> ownRecord_;
};

// The instance flags the room reads and writes.
constexpr uint32_t kInstanceDestroyed = 0x1;
constexpr uint32_t kInstanceDeactivated = 0x2;
constexpr uint32_t kInstanceCreated = 0x4;
constexpr uint32_t kInstancePersistent = 0x40;
constexpr uint32_t kInstanceCarried = 0x100;
constexpr uint32_t kInstanceSimpleDraw = 0x4000;
constexpr uint32_t kInstanceInDeactivatedList = 0x80000;

// Services of the game loop, instances, layers, cameras, physics and the spatial
// index that rooms call. Each is registered by its subsystem at start-up; while one is
// null the room does without it (no layers, no cameras, no physics world, ...).
struct RoomHooks {
  // Instances (game loop).
  void (*IdMapAdd)(CInstance* instance);
  void (*IdMapRemove)(CInstance* instance);
  // Asks for what IdMapRemove of the instance will read, in stages 0, 1 and 2 a step of
  // a removal walk apart (each stage reads what the one before asked for).
  void (*IdMapPrefetch)(const CInstance* instance, int stage);
  void (*InsertByDepth)(CRoom* room, CInstance* instance);  // default: kept here
  // Takes the instance out of one of the room's lists; the game loop keeps an index of
  // the depth order beside the links. Default: the links are mended here.
  void (*UnlinkFromList)(RoomInstanceList* list, CInstance* instance);
  // Writes, in the list's order, the members with any of the flags set, at most `limit`,
  // and answers how many; -1 when the game loop's index cannot vouch for the list's order
  // (the links are then walked here).
  int32_t (*GatherFlagged)(const RoomInstanceList* list, uint32_t flags, int32_t limit,
                           CInstance** out);
  void (*RemoveFromPendingLists)(CInstance* instance);
  void (*PerformEvent)(CInstance* instance, int type, int sub);
  bool (*IsCarriedOver)(int32_t id);
  void (*ForEachCarriedOver)(void (*visit)(CInstance* instance, void* context), void* context);
  void (*CopyInstance)(CInstance* to, CInstance* from, bool objectLists);
  void (*SetEventObject)(int32_t objectIndex);
  // Collector roots (object model): whether the collector is on, and the root set.
  bool (*CollectorOn)();
  void (*AddRoot)(CInstance* instance);
  void (*RemoveRoot)(CInstance* instance);
  // Spatial index.
  void (*RTreeAdd)(CRoom* room, CInstance* instance);
  void (*RTreeDelete)(CRoom* room);
  void (*RTreeRebuild)(CRoom* room);
  // Layers and sequences.
  void (*BuildLayers)(CRoom* room, const uint8_t* layerList, const GameImage& image);
  void (*BuildSequences)(CRoom* room, const uint8_t* sequenceList, const GameImage& image);
  void (*DestroyLayers)(CRoom* room);
  void (*CopyLayers)(CRoom* to, CRoom* from);
  void (*AddInstanceToLayers)(CRoom* room, CInstance* instance);  // by depth
  // The layer holding the instance element of the instance's id; false when none.
  bool (*AddInstanceToElementLayer)(CRoom* room, CInstance* instance);
  void (*RemoveInstanceFromLayers)(CRoom* room, CInstance* instance);
  void (*UpdateInstanceActivation)(CRoom* room, CInstance* instance);
  // The room-state stream: the layers (count, then each record) and one layer record
  // read back; an instance's record written and read (instances, saved games).
  void (*WriteLayers)(CRoom* room, IBuffer* buffer);
  void (*ReadLayer)(CRoom* room, IBuffer* buffer);
  void (*SaveInstance)(CInstance* instance, IBuffer* buffer);
  // False when the record is damaged; the instance is then unchanged.
  bool (*LoadInstance)(CInstance* instance, IBuffer* buffer);
  // The per-frame layer step over the room's layers (layer subsystem).
  void (*StepLayers)(CRoom* room);
  // Marks an instance's bounding box for recomputing in the spatial index.
  void (*MarkInstanceDirty)(CInstance* instance);
  // Cameras.
  int32_t (*CreateCameraFromView)(const uint8_t* viewEntry);
  int32_t (*DuplicateCamera)(int32_t camera);
  // Physics.
  void* (*CreatePhysicsWorld)(float scale, int32_t fps);
  void (*SetPhysicsGravity)(void* world, float x, float y);
  void* (*CopyPhysicsWorld)(void* world);
  void (*DestroyPhysicsWorld)(void* world);
  void (*CreatePhysicsObject)(CInstance* instance, CRoom* room);
};
extern RoomHooks g_RoomHooks;

// Instances marked destroyed since the last purge.
extern int32_t g_PendingDestroyCount;
// The id counters of instances and tiles (from the header, then raised by each new one).
extern int32_t g_RoomLastInstanceId;
extern int32_t g_RoomLastTileId;
// Whether the data's header marks the newer runtime (cameras, layers).
bool Room_NewerRuntime();

// Every instance of the current room (active and deactivated) showing the sprite gets
// its bounding box recomputed: after a sprite's size or collision data changed.
void Resource_MarkSpriteInstancesDirty(int32_t sprite);
