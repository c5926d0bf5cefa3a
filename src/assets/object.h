// Objects: the definitions instances are made from, their event handlers (own and
// inherited, found by one probe on a 64-bit key) and the object table.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/hash.h"
#include "core/hash_map.h"
#include "core/slinked_list.h"

class CEvent;
class CInstance;
class EventArena;
struct GameImage;

// Event-map keys: (event type << 32) | sub-event.
inline int64_t Object_EventKey(int32_t type, int32_t sub) {
  return int64_t(uint64_t(uint32_t(type)) << 32 | uint32_t(sub));
}
struct ObjectEventKeyPolicy {
  static uint32_t Hash(int64_t key) {
    return uint32_t((uint64_t(key) * 0x9E3779B97F4A7C55ull) >> 32) + 1u;
  }
  static bool Equal(int64_t a, int64_t b) { return a == b; }
};
using ObjectEventMap = CHashMap<int64_t, CEvent*, ObjectEventKeyPolicy>;

constexpr uint32_t kObjectSolid = 0x1;
constexpr uint32_t kObjectVisible = 0x2;
constexpr uint32_t kObjectPersistent = 0x4;
constexpr uint32_t kObjectCollides = 0x8;
constexpr uint32_t kObjectIndexable = 0x10;
constexpr uint32_t kObjectKeptIndexed = 0x20;
constexpr uint32_t kObjectCollisionsPrepared = 0x40;
constexpr uint32_t kObjectDefaultFlags = kObjectVisible | kObjectIndexable;

constexpr int kEventCollision = 4;

// A handler the object's record gives, under its key.
struct ObjectOwnHandler {
  int64_t key;
  CEvent* event;
};

struct ObjectPhysicsPoint {
  float x, y;
};

// What the physics world reads of an object to give its instances bodies.
struct ObjectPhysics {
  std::vector<ObjectPhysicsPoint> points;
  bool enabled = false, sensor = false, awake = true, kinematic = false;
  int32_t shape = 0, group = 0;
  float density = 0, restitution = 0, linearDamping = 0, angularDamping = 0, friction = 0.2f;
  int32_t pointCount = 0;
};
// What an object without physics reads: the settings every object starts with.
extern const ObjectPhysics kObjectNoPhysics;

class CObject {
 public:
  CObject();
  ~CObject();
  CObject(const CObject&) = delete;
  CObject& operator=(const CObject&) = delete;
  // Records come from blocks shared by many (a load makes thousands at once), given back
  // when no object is left.
  static void* operator new(size_t size);
  static void operator delete(void* p);

  // False when the record or its lists run past the image (damage reported; the handlers
  // read before the damage are kept). The handlers are made in the arena, or without one in
  // that of the object table. With `deferMap`, the handler map is not made here
  // but waits for its first use (the record's handlers are kept in order either way).
  bool LoadFromChunk(const GameImage& image, uint32_t record, EventArena* arena = nullptr,
                     bool deferMap = false);
  void Reset();

  CEvent* GetEvent(int32_t type, int32_t sub);
  bool HasEvent(int32_t type, int32_t sub) { return GetEvent(type, sub) != nullptr; }
  // The handler map: the object's own handlers, those inherited from its ancestors and
  // the collision handlers widened to descendants of the other object. An object of a
  // load makes it at its first use, exactly as the linking pass would have at load.
  ObjectEventMap& Events() {
    if (eventsPending) MakeEvents();
    return eventMap;
  }
  // Whether the map is made (false while it waits for its first use), and the map as it
  // stands, made or not (for prefetching and for passes that work out a waiting map's keys).
  bool EventsMade() const { return !eventsPending; }
  const ObjectEventMap& EventsAsTheyStand() const { return eventMap; }
  CEvent* GetOwnEvent(int32_t type, int32_t sub);
  // Adds the handler under the key unless one is there already; true when added.
  bool AddEventIfMissing(int64_t key, CEvent* event);

  bool HasAncestor(int32_t index) const;
  void AddInstance(CInstance* instance);
  void RemoveInstance(CInstance* instance);
  void MarkIndexed();
  void SetParent(int32_t index);

  // Adds every ancestor's handler for a key this object has none for, nearest ancestor
  // first. With `inherited` (the linking pass), the walk stops after the first ancestor
  // for which it answers true: that one holds every handler of its own ancestors already.
  void InheritEvents(bool (*inherited)(const CObject*) = nullptr);
  void RemoveInheritedEvents();
  void PrepareCollisionEvents();

  void DeleteOwnEvents();

 private:
  void InsertEvent(int64_t key, CEvent* event);
  void MakeEvents();
  // Widens the collision handlers of a map holding its inherited handlers and takes the
  // parent's, whose map is prepared, finding the other objects with `find`.
  void PrepareCollisionsFinding(CObject* (*find)(int32_t));
  friend struct ObjectEventsMaker;

 public:
  std::string name;
  CObject* parent = nullptr;
  // The children by index. An object of a load makes the map at its first use, with the
  // inserts in the order the linking pass would have made them at load.
  CHashMap<int32_t, CObject*>& Children() {
    if (childrenPending) MakeChildren();
    return children_;
  }
  // The number of children, the map made or not.
  int32_t ChildCount() const;
  // The map as it stands (empty while it waits), for prefetching.
  const CHashMap<int32_t, CObject*>& ChildrenAsTheyStand() const { return children_; }

 private:
  void MakeChildren();
  // Both maps take their entries at their first insert (children at 4, events at 8),
  // so an object without children or handlers holds none.
  CHashMap<int32_t, CObject*> children_;  // read through Children()
  ObjectEventMap eventMap;                // read through Events()

 public:
  static constexpr int32_t kChildrenCapacity = 4, kEventsCapacity = 8;
  // The handlers of the record in the order it lists them (a key listed again appears
  // again, with the handler that replaced the first), kept for the map made at first use.
  ObjectOwnHandler* ownHandlers = nullptr;
  void AddChild(CObject* child);
  // The physics settings. An object without physics holds no block for them (most objects
  // of a large game have none, and its load touches less memory): it reads kObjectNoPhysics
  // until the first change makes one.
  const ObjectPhysics& Physics() const { return physics_ ? *physics_ : kObjectNoPhysics; }
  ObjectPhysics& ChangePhysics();

 private:
  std::unique_ptr<ObjectPhysics> physics_;

 public:
  SLinkedList<CInstance> instances;     // instances of exactly this object
  SLinkedList<CInstance> allInstances;  // and of every descendant
  // How many instances hold an entry for this object (where their first node sits in
  // the two lists, so that removal does not search them). Kept by AddInstance,
  // RemoveInstance and ClearInstanceLists.
  int32_t instanceEntries = 0;
  void ClearInstanceLists();
  // Whether the instance is in this object's own list.
  bool ListsInstance(const CInstance* instance) const;
  int32_t ownCount = 0;
  int32_t spriteIndex = -1;
  int32_t depth = 0;
  int32_t parentIndex = -1;
  int32_t maskIndex = -1;
  int32_t index = 0;
  // The kObject... bits (16 of them: the record holds no padding, and a large load makes
  // hundreds of thousands).
  uint16_t flags = kObjectDefaultFlags;
  bool eventsPending = false;
  bool childrenPending = false;
};

// The object table: 512 chained buckets keyed by object index.
extern Hash<CObject>* g_ObjectHash;
extern int32_t g_ObjectNextIndex;
extern int32_t g_ObjectInternalIndex;
// Set by a sprite field whose bit 31 carried the marker the diagnostics overlay shows.
extern bool g_ObjectSpriteMarker;

void Object_Init();
bool Object_Load(uint8_t* data, uint32_t length, const GameImage& image);
// The linking pass with every handler map made (Object_Load links its own objects with
// their maps left to their first use); false when the parent indices of the data form a
// cycle (reported as damage; the cycle is cut so the load can go on).
bool Object_LinkParents();
CObject* Object_FindByIndex(int32_t index);
// The objects by index (null where none), when the table holds only objects inserted
// through this module; null otherwise.
const std::vector<CObject*>* Object_ByIndex();
bool Object_Exists(int32_t index);
const char* Object_GetName(int32_t index);
int32_t Object_FindByName(const char* name);
int32_t Object_CreateInternal();
// Removes the object. Its instances are detached from it (their object becomes null),
// its children lose their parent pointer and every handler it owned is withdrawn from
// the maps that inherited it.
bool Object_Delete(int32_t index);
bool Object_Prepare();
void Object_ClearAllInstanceLists();
void Object_Free();
// object_set_parent's work; raises the runtime errors of a bad parent.
void Object_SetParentChecked(int32_t object, int32_t parent);

// Start fetching what the linking passes read of an object (null: nothing): its record,
// or the entries of its handler and child maps.
inline void Object_Prefetch(const CObject* o) {
  if (!o) return;
  __builtin_prefetch(&o->ChildrenAsTheyStand());
  __builtin_prefetch(&o->EventsAsTheyStand());
  __builtin_prefetch(&o->parentIndex);
}
inline void Object_PrefetchMaps(const CObject* o) {
  if (!o) return;
  __builtin_prefetch(o->EventsAsTheyStand().entries);
  __builtin_prefetch(o->ChildrenAsTheyStand().entries);
}

// Visits every object in table order (bucket 0 up, each bucket head to tail).
template <typename F>
void Object_ForEach(F&& visit) {
  if (!g_ObjectHash) return;
  for (auto* n = g_ObjectHash->First(); n; n = g_ObjectHash->Next(n))
    if (n->value) visit(n->value);
}

// Called by Object_SetParentChecked and object_event_clear: the per-event lists.
void Object_RebuildEventLists();
// Makes every handler map still waiting for its first use (before the table, a parent or
// a map changes, so that each is made from the table as the load linked it).
void Object_MakeAllEvents();

// The keys of the objects' handler maps for a pass that reads every object's: a made map
// gives its own; a map still waiting gives the keys it will hold, worked out from the
// records and the links of the load without making it. Valid while no object, parent
// or handler changes (maps made meanwhile hold the keys worked out).
class ObjectEventKeys {
 public:
  ObjectEventKeys();
  ~ObjectEventKeys();
  ObjectEventKeys(const ObjectEventKeys&) = delete;
  ObjectEventKeys& operator=(const ObjectEventKeys&) = delete;

  // Frees all but the runs of descendants' keys (which stay valid); the object is not to be
  // asked for keys again.
  void KeepOnlyDescendants();

  // Keys read from a run: the n-th at `at + n * stride` bytes. A stride of 4 is a run of
  // packed keys (type << 28 | sub, for a type below 16 and a sub-event below 2^28: half
  // the memory, the same order).
  struct Keys {
    const unsigned char* at;
    uint32_t count;
    uint32_t stride;
    int64_t operator[](uint32_t n) const {
      if (stride == sizeof(uint32_t)) {
        uint32_t packed;
        std::memcpy(&packed, at + size_t(n) * stride, sizeof packed);
        return Unpack(packed);
      }
      int64_t key;
      std::memcpy(&key, at + size_t(n) * stride, sizeof key);
      return key;
    }
    static bool Packs(int64_t key) { return uint64_t(key) >> 32 < 16 && uint32_t(key) < 1u << 28; }
    static uint32_t Pack(int64_t key) {
      return uint32_t(uint64_t(key) >> 32) << 28 | uint32_t(key);
    }
    static int64_t Unpack(uint32_t packed) {
      return Object_EventKey(int32_t(packed >> 28), int32_t(packed & ((1u << 28) - 1)));
    }
  };

  // The keys a waiting map inherits (its record's and its ancestors'), each once, in no set
  // order. Only for objects whose map is not made. Valid as long as this object.
  Keys Inherited(CObject* o) {
    if (!OnlyOwnKeys(o)) return Waiting(o);
    static_assert(offsetof(ObjectOwnHandler, key) == 0, "a handler starts with its key");
    return {reinterpret_cast<const unsigned char*>(o->ownHandlers), uint32_t(o->ownCount),
            uint32_t(sizeof(ObjectOwnHandler))};
  }
  // The collision keys of every descendant of the object of that index, ascending (none for an
  // index no object of the load has): a waiting map that inherits a collision handler against
  // that object holds them as well (some may be inherited keys too). Valid as long as this
  // object.
  Keys Descendants(int32_t index);

 private:
  Keys Waiting(CObject* o);
  // Whether a waiting map will hold just the record's keys, each listed once (no parent
  // of the load, no collision handler).
  static bool OnlyOwnKeys(const CObject* o);
  struct State;
  State* state_;
};
