// The object table: definitions, parents, event handlers and the instances of each object.
#include "assets/object.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "assets/asset_reader.h"
#include "assets/chunk_walker.h"
#include "assets/event.h"
#include "assets/game_header.h"
#include "assets/game_image.h"
#include "core/bulk_blocks.h"
#include "core/console.h"
#include "core/memory_manager.h"
#include "core/sanitizer.h"
#include "core/timing.h"
#include "run/instance_object_entries.h"
#include "vm/gc.h"
#include "vm/instance.h"
#include "vm/runtime_error.h"

Hash<CObject>* g_ObjectHash = nullptr;
int32_t g_ObjectNextIndex = 0;
int32_t g_ObjectInternalIndex = -1;
bool g_ObjectSpriteMarker = false;

namespace {
// The handlers of the loaded objects and their code objects, freed with the table. Never
// destroyed: a game that ends without freeing its objects (a refused game file) leaves
// handlers in it whose code still owns memory, which must stay reachable to the end.
EventArena& g_objectEventArena = *new EventArena;

// The objects by index, each the first of its index in the table (the one a lookup finds),
// kept beside the table by every insert and delete made here. It answers lookups while
// every node of the table is one of those (a caller may insert nodes of its own).
std::vector<CObject*> g_objectsByIndex;
int32_t g_objectsListed = 0;  // nodes inserted here and still in the table; -1: no longer kept

void ListObject(CObject* o) {
  if (g_objectsListed < 0 || o->index < 0) {
    g_objectsListed = -1;
    return;
  }
  const size_t i = size_t(o->index);
  if (i == g_objectsByIndex.size()) {
    // A load lists its objects in index order.
    g_objectsByIndex.push_back(o);
  } else {
    if (i > g_objectsByIndex.size()) g_objectsByIndex.resize(i + 1, nullptr);
    if (!g_objectsByIndex[i]) g_objectsByIndex[i] = o;
  }
  ++g_objectsListed;
}

// The table's nodes for the objects of the last load into an empty table, made in one
// block for the count the chunk gives (a node of the memory manager each costs more than
// the rest of the insert); other nodes come from the memory manager.
using ObjectNode = Hash<CObject>::Node;
ObjectNode* g_loadNodes = nullptr;  // from the memory manager (a large block: huge pages)
size_t g_loadNodeCount = 0;

bool InLoadBlock(const ObjectNode* n) {
  return g_loadNodes && n >= g_loadNodes && n < g_loadNodes + g_loadNodeCount;
}

// Gives back a node unlinked from the table.
void FreeNode(ObjectNode* n) {
  if (!InLoadBlock(n)) MemoryManager_Free(n);
}

// The parent index of each object of the last load, by index (-1 where none or no object),
// read with the record so that linking does not read every record again.
std::vector<int32_t> g_loadParents;

bool ObjectsByIndexComplete() {
  return g_ObjectHash && g_objectsListed == g_ObjectHash->count;
}

// While any handler map waits for its first use, the objects of the load (indices below
// the limit) and the table's bucket mask when it linked them: a map made later is made
// from the table as it was then (objects made since lie past the limit, and nothing
// else changes while a map waits).
bool g_mapsWaiting = false;
int32_t g_linkLimit = 0;
int32_t g_linkMask = 0;

CObject* LinkedFind(int32_t index) {
  return index >= 0 && index < g_linkLimit ? g_objectsByIndex[size_t(index)] : nullptr;
}

// The children (by index) of the load's objects, the child maps made at their first use
// from them: those of the object of index p at [start[p], start[p + 1]) of `list`, in the
// order the linking pass walked them. Kept while any map waits (nothing changes a child
// map meanwhile, so a map made holds the same).
struct WaitingChildren {
  std::vector<uint32_t> start;
  std::vector<int32_t> list;
};
WaitingChildren g_waitingChildren;

// Calls visit(child index) for each child of the load's object of that index (in no set
// order), without reading the objects while the children are listed.
template <typename F>
void ForEachChildOf(int32_t index, F&& visit) {
  const WaitingChildren& w = g_waitingChildren;
  if (!w.start.empty()) {
    for (uint32_t n = w.start[size_t(index)]; n < w.start[size_t(index) + 1]; ++n) visit(w.list[n]);
    return;
  }
  CObject* o = LinkedFind(index);
  if (!o) return;
  int32_t pos = 0;
  while (auto* c = o->Children().GetNext(&pos, nullptr)) visit(c->key);
}

// Whether the linking pass's walk of the table reached `a` before `b` (objects of one load
// sit in their buckets by index).
bool WalkedBefore(const CObject* a, const CObject* b) {
  const int32_t x = a->index & g_linkMask, y = b->index & g_linkMask;
  return x < y || (x == y && a->index < b->index);
}

// Inserts the pair into a map that takes its entries at its first insert.
void InsertInto(ObjectEventMap* map, int64_t key, CEvent* event) {
  if (!map->entries) map->Init(CObject::kEventsCapacity);
  map->Insert(key, event);
}

// Adds every entry of `from` whose key `into` lacks, in the order of `from`.
void AddMissing(ObjectEventMap* into, const ObjectEventMap& from) {
  if (from.count == 0) return;
  for (int32_t n = 0; n < from.capacity; ++n) {
    const auto& e = from.entries[n];
    if (e.hash != 0 && into->FindSlot(e.key) < 0) InsertInto(into, e.key, e.value);
  }
}

// The maps the last few objects made at first use held once given their ancestors'
// handlers (before their collision handlers were prepared), by object index: a child made
// after its parent, as a load's objects mostly are, reads its parent's from here instead
// of working out the whole chain above it again. Valid while the load's maps wait
// (nothing changes what an inherited map holds meanwhile); emptied when they stop.
struct InheritedMaps {
  static constexpr int kKept = 8;
  int32_t index[kKept] = {-1, -1, -1, -1, -1, -1, -1, -1};
  ObjectEventMap maps[kKept];
  int next = 0;

  const ObjectEventMap* Find(int32_t i) const {
    for (int k = 0; k < kKept; ++k)
      if (index[k] == i) return &maps[k];
    return nullptr;
  }
  // Keeps a copy of the map (the same entries in the same places) under the index.
  void Keep(int32_t i, const ObjectEventMap& map) {
    ObjectEventMap& into = maps[next];
    index[next] = i;
    next = (next + 1) % kKept;
    if (into.capacity != map.capacity || !into.entries) into.Reset(map.capacity);
    if (map.capacity > 0)
      std::memcpy(static_cast<void*>(into.entries), map.entries,
                  size_t(map.capacity) * sizeof(*map.entries));
    into.count = map.count;
    into.mask = map.mask;
    into.growLimit = map.growLimit;
  }
  void Clear() {
    for (int k = 0; k < kKept; ++k) {
      index[k] = -1;
      maps[k].Reset();
    }
    next = 0;
  }
};
InheritedMaps& g_inheritedMaps = *new InheritedMaps;

}  // namespace

using InstanceNode = SLinkedList<CInstance>::Node;

namespace {

using IndexEntry = ObjectInstanceIndex::Entry;

// The instance's slot for `object`, or null.
InstanceObjectEntries::Slot* FindSlot(CInstance* instance, const CObject* object) {
  InstanceObjectEntries* entries = Instance_ObjectEntries(instance);
  const int32_t n = entries ? entries->IndexOf(object) : -1;
  return n < 0 ? nullptr : &entries->At(uint32_t(n));
}

// The instance's entry for `object`, made when missing. Valid until the next entry of
// the instance is made or dropped.
IndexEntry& EntryFor(CObject* object, CInstance* instance) {
  InstanceObjectEntries* entries = Instance_ObjectEntriesMake(instance);
  const int32_t n = entries->IndexOf(object);
  if (n >= 0) return entries->At(uint32_t(n)).entry;
  ++object->instanceEntries;
  return entries->Push({object, {}}).entry;
}

void DropEntry(CObject* object, CInstance* instance) {
  InstanceObjectEntries* entries = Instance_ObjectEntries(instance);
  if (!entries) return;
  const int32_t n = entries->IndexOf(object);
  if (n >= 0) {
    entries->At(uint32_t(n)) = entries->At(entries->count - 1);
    entries->PopBack();
    --object->instanceEntries;
  }
  if (entries->count == 0) Instance_ObjectEntriesDropped(instance);
}

// An instance's first memberships take the nodes it carries, so that a walk over an
// object's instances finds each node beside the fields it reads next; the others take
// nodes of the memory manager. A carried node is free while its item is null.
void LinkNode(SLinkedList<CInstance>* list, CInstance* instance) {
  for (InstanceNode& node : instance->objectNodes) {
    if (!node.item) {
      list->AppendNode(&node, instance);
      return;
    }
  }
  list->Append(instance);
}

// Unlinks the node and frees it or, when the instance carries it, marks it free.
InstanceNode* UnlinkNode(SLinkedList<CInstance>* list, InstanceNode* node) {
  CInstance* instance = node->item;
  InstanceNode* carried = instance ? instance->objectNodes : nullptr;
  if (!carried || node < carried || node >= carried + CInstance::kCarriedObjectNodes)
    return list->Unlink(node);
  InstanceNode* following = list->Detach(node);
  node->item = nullptr;
  return following;
}

void UnlinkAll(SLinkedList<CInstance>* list) {
  while (list->first) UnlinkNode(list, list->first);
}

void IndexedAppend(SLinkedList<CInstance>* list, IndexEntry* entry, int which,
                   CInstance* instance) {
  LinkNode(list, instance);
  if (entry->copies[which]++ == 0) entry->first[which] = list->last;
}

void IndexedRemove(SLinkedList<CInstance>* list, IndexEntry* entry, int which,
                   const CInstance* instance) {
  if (entry->copies[which] == 0) return;
  InstanceNode* next = UnlinkNode(list, entry->first[which]);
  if (--entry->copies[which] == 0) {
    entry->first[which] = nullptr;
    return;
  }
  while (next && next->item != instance) next = next->next;
  entry->first[which] = next;
}

// Removes the instance from the all-instances list of `object`, and from its own list
// when `own` is set.
void RemoveFrom(CObject* object, bool own, CInstance* instance) {
  InstanceObjectEntries::Slot* slot = FindSlot(instance, object);
  if (!slot) return;
  IndexEntry* entry = &slot->entry;
  if (own) IndexedRemove(&object->instances, entry, ObjectInstanceIndex::kOwn, instance);
  IndexedRemove(&object->allInstances, entry, ObjectInstanceIndex::kAll, instance);
  if (entry->copies[0] == 0 && entry->copies[1] == 0) DropEntry(object, instance);
}

}  // namespace

namespace {

#if defined(KV_ADDRESS_SANITIZER) || defined(KV_THREAD_SANITIZER)
// The sanitizers watch each record on its own.
void* TakeObjectRecord() {
  return ::operator new(sizeof(CObject));
}
void GiveObjectRecord(void* p) {
  ::operator delete(p);
}
void ReserveObjectRecords(size_t) {}
#else
// Records are cut from blocks in the order asked for, so that the objects of a load lie
// in memory in index order; one given back is handed out again first. The blocks grow as
// the memory manager's bulk blocks do (a large load's lie on huge pages, which its passes
// over every object walk with few TLB misses). When the last record is given back the
// blocks go.
struct ObjectRecordPool {
  static constexpr size_t kRecord =
      (sizeof(CObject) + alignof(CObject) - 1) & ~(alignof(CObject) - 1);
  static_assert(alignof(CObject) <= 16, "bulk blocks are aligned to 16");
  struct Free {
    Free* next;
  };
  BulkBlockList blocks;
  Free* free = nullptr;
  uint8_t* next = nullptr;
  size_t left = 0;
  size_t live = 0;
};
ObjectRecordPool& g_objectRecords = *new ObjectRecordPool;

void* TakeObjectRecord() {
  ObjectRecordPool& pool = g_objectRecords;
  if (ObjectRecordPool::Free* f = pool.free) {
    pool.free = f->next;
    ++pool.live;
    return f;
  }
  if (pool.left == 0) {
    size_t bytes;
    pool.next = static_cast<uint8_t*>(pool.blocks.Add(0, &bytes));
    pool.left = bytes / ObjectRecordPool::kRecord;
  }
  void* p = pool.next;
  pool.next += ObjectRecordPool::kRecord;
  --pool.left;
  ++pool.live;
  return p;
}

// Room for `count` records cut in turn from one block, as a load of that many objects
// takes them: a large load's records are faulted in as huge pages at once instead of
// first filling the small blocks a table grows through. The block ends on a whole huge
// page, with room for at least the object the load makes after its own (a block after
// it would be the largest size). Records given back are handed out first, so none is
// taken while there are any. Without memory for the block (a damaged count may ask for
// far more than the records there are) the records come as they would have.
void ReserveObjectRecords(size_t count) {
  ObjectRecordPool& pool = g_objectRecords;
  if (pool.free || count <= pool.left) return;
  constexpr size_t kHugePage = size_t(2) << 20;
  size_t want = (count + 1) * ObjectRecordPool::kRecord;
  if (want >= kHugePage) want = (want + kHugePage - 1) & ~(kHugePage - 1);
  size_t bytes;
  try {
    pool.next = static_cast<uint8_t*>(pool.blocks.Add(want, &bytes));
  } catch (const std::bad_alloc&) {
    return;
  }
  pool.left = bytes / ObjectRecordPool::kRecord;
}

void GiveObjectRecord(void* p) {
  ObjectRecordPool& pool = g_objectRecords;
  auto* f = static_cast<ObjectRecordPool::Free*>(p);
  f->next = pool.free;
  pool.free = f;
  if (--pool.live > 0) return;
  pool.blocks.Release();
  pool.free = nullptr;
  pool.next = nullptr;
  pool.left = 0;
}

#endif

}  // namespace

void* CObject::operator new(size_t) {
  static_assert(alignof(CObject) <= 16, "records are aligned to 16");
  // A large load makes hundreds of thousands: every member an object of a load holds goes
  // into these bytes with no padding.
  static_assert(sizeof(void*) != 8 || sizeof(CObject) <= 184, "an object record grew");
  return TakeObjectRecord();
}

void CObject::operator delete(void* p) {
  if (p) GiveObjectRecord(p);
}

CObject::CObject() = default;

CObject::~CObject() {
  DeleteOwnEvents();
}

bool CObject::ListsInstance(const CInstance* instance) const {
  const InstanceObjectEntries* entries = Instance_ObjectEntries(instance);
  const int32_t n = entries ? entries->IndexOf(this) : -1;
  return n >= 0 && entries->At(uint32_t(n)).entry.copies[ObjectInstanceIndex::kOwn] > 0;
}

void CObject::ClearInstanceLists() {
  // Every instance listed is in the all-instances list; its entry here goes with it.
  for (InstanceNode* n = allInstances.first; n && instanceEntries > 0; n = n->next)
    DropEntry(this, n->item);
  UnlinkAll(&instances);
  UnlinkAll(&allInstances);
  instanceEntries = 0;
}

// A handler of this object may sit under several keys (collision handlers widened to
// the other object's descendants): each is freed once.
void CObject::DeleteOwnEvents() {
  // One scratch list for every object (freeing a handler frees no object).
  static std::vector<CEvent*> own;
  own.clear();
  if (eventsPending) {
    // The map was never made: the record's handlers are all there is.
    for (int32_t n = 0; n < ownCount; ++n) own.push_back(ownHandlers[n].event);
    eventsPending = false;
  } else {
    if (eventMap.count == 0) return;
    int32_t pos = 0;
    while (auto* e = eventMap.GetNext(&pos, nullptr)) {
      if (e->value && e->value->owner == index) own.push_back(e->value);
      e->hash = 0;
    }
    eventMap.count = 0;
  }
  ownHandlers = nullptr;
  ownCount = 0;
  std::sort(own.begin(), own.end());
  own.erase(std::unique(own.begin(), own.end()), own.end());
  for (CEvent* e : own) CEvent::Delete(e);
}

void CObject::InsertEvent(int64_t key, CEvent* event) {
  InsertInto(&eventMap, key, event);
}

int32_t CObject::ChildCount() const {
  if (!childrenPending) return children_.count;
  return int32_t(g_waitingChildren.start[size_t(index) + 1] -
                 g_waitingChildren.start[size_t(index)]);
}

void CObject::MakeChildren() {
  childrenPending = false;
  const WaitingChildren& w = g_waitingChildren;
  for (uint32_t n = w.start[size_t(index)]; n < w.start[size_t(index) + 1]; ++n)
    AddChild(LinkedFind(w.list[n]));
}

void CObject::AddChild(CObject* child) {
  CHashMap<int32_t, CObject*>& map = Children();
  if (!map.entries) map.Init(kChildrenCapacity);
  map.Insert(child->index, child);
}

void CObject::Reset() {
  DeleteOwnEvents();
  name.clear();
  ClearInstanceLists();
  flags = kObjectDefaultFlags;
  spriteIndex = -1;
  depth = 0;
  parentIndex = -1;
  parent = nullptr;
  maskIndex = -1;
}

namespace {

// A handler the record lists, read before any is made.
struct ListedHandler {
  int64_t key;
  int32_t codeIndex;
};

// Lists up to this long are searched for a key listed again instead of indexed.
constexpr size_t kScannedHandlers = 16;

// Reads the key and code index of every handler the record's lists give (the list offsets
// at `at`), in order, up to the first damage (reported; false then).
bool ReadHandlers(const GameImage& image, uint32_t at, uint32_t typeCount,
                  std::vector<ListedHandler>* listed) {
  // Most of the lists are empty: one held in the image is passed over on its count. The
  // record lies in the image, so the image holds more than 4 bytes: an offset from 1 to
  // length - 4 has a count to read.
  const uint8_t* const data = image.data;
  const uint32_t limit = image.length - 4u;
  const uint8_t* const offsets = data + at + 4;
  const uint8_t* const end = offsets + 4 * size_t(typeCount);
  for (const uint8_t* p = offsets; p != end; p += 4) {
    const uint32_t listAt = LoadU32(p);
    if (listAt - 1u < limit) {
      if (LoadU32(data + listAt) == 0) continue;
    } else if (listAt == 0) {
      continue;
    }
    const uint32_t type = uint32_t(size_t(p - offsets) / 4);
    uint32_t count;
    if (!AssetList_Count(image, listAt, &count)) return false;
    for (uint32_t n = 0; n < count; ++n) {
      const uint32_t eventRecord = AssetList_Entry(image, listAt, n);
      if (!AssetRecord_Check(image, eventRecord, 8, "event record")) return false;
      int32_t codeIndex;
      if (!CEvent::ReadCode(image, eventRecord + 4, &codeIndex)) return false;
      listed->push_back({Object_EventKey(int32_t(type), image.I32(eventRecord)), codeIndex});
    }
  }
  return true;
}

// Makes the listed handlers of `o`, in order, in one piece of the arena with the list of
// them: a key listed again gives its earlier places the handler that replaces the first
// (freed).
void MakeOwnHandlers(CObject* o, const ListedHandler* listed, size_t count, EventArena* arena) {
  if (count == 0) return;
  auto rounded = [](size_t bytes) { return (bytes + 15) & ~size_t(15); };
  const size_t plain = rounded(CEvent::ArenaBytes(-1)), coded = rounded(CEvent::ArenaBytes(0));
  auto room = [&](int32_t codeIndex) { return codeIndex == -1 ? plain : coded; };
  size_t bytes = rounded(count * sizeof(ObjectOwnHandler));
  for (size_t k = 0; k < count; ++k) bytes += room(listed[k].codeIndex);
  auto* at = static_cast<unsigned char*>(arena->Allocate(bytes));
  auto* list = reinterpret_cast<ObjectOwnHandler*>(at);
  at += rounded(count * sizeof(ObjectOwnHandler));
  // One index for every record (a read does not nest), for the long lists.
  static ObjectEventMap indexed;
  const bool useIndex = count > kScannedHandlers;
  if (useIndex) indexed.Reset();
  // A short list's keys seen so far, as bits of a 256-bit filter: a record mostly lists each
  // key once, and a key whose bit is clear was not listed before, so is not searched for.
  uint64_t seen[4] = {};
  o->ownHandlers = list;
  for (size_t k = 0; k < count; ++k) {
    const int64_t key = listed[k].key;
    CEvent* event = CEvent::MakeAt(at, listed[k].codeIndex, o->index);
    at += room(listed[k].codeIndex);
    CEvent* old = nullptr;
    if (useIndex) {
      CEvent** e = indexed.Find(key);
      old = e ? *e : nullptr;
      indexed.Insert(key, event);
    } else {
      const uint32_t bit = uint32_t((uint64_t(key) * 0x9E3779B97F4A7C15ull) >> 56);
      const uint64_t mask = uint64_t(1) << (bit & 63);
      if (seen[bit >> 6] & mask)
        for (size_t m = 0; m < k && !old; ++m)
          if (list[m].key == key) old = list[m].event;
      seen[bit >> 6] |= mask;
    }
    if (old) {
      CEvent::Delete(old);
      for (size_t m = 0; m < k; ++m)
        if (list[m].key == key) list[m].event = event;
    }
    list[k] = {key, event};
  }
  o->ownCount = int32_t(count);
}

}  // namespace

const ObjectPhysics kObjectNoPhysics;

ObjectPhysics& CObject::ChangePhysics() {
  if (!physics_) physics_ = std::make_unique<ObjectPhysics>();
  return *physics_;
}

bool CObject::LoadFromChunk(const GameImage& image, uint32_t record, EventArena* arena,
                            bool deferMap) {
  // A fresh object (as the table's load makes them) holds what a reset leaves.
  if (eventsPending || eventMap.count || ownCount || !name.empty() || instanceEntries ||
      instances.first || allInstances.first || parent || flags != kObjectDefaultFlags ||
      spriteIndex != -1 || depth != 0 || parentIndex != -1 || maskIndex != -1)
    Reset();
  eventsPending = deferMap;
  if (!AssetRecord_Check(image, record, 32, "object record")) return false;
  size_t nameLength;
  const char* text = AssetName_Read(image, image.U32(record), &nameLength);
  if (text) name.assign(text, nameLength);
  int32_t sprite = image.I32(record + 4);
  if (((uint32_t(sprite) >> 28) & 7) == 0) {
    g_ObjectSpriteMarker = (uint32_t(sprite) & 0x80000000u) != 0;
    sprite &= 0x7FFFFFFF;
  }
  spriteIndex = sprite;
  flags = kObjectIndexable;
  if (image.U32(record + 8)) flags |= kObjectVisible;
  if (image.U32(record + 12)) flags |= kObjectSolid;
  depth = image.I32(record + 16);
  if (image.U32(record + 20)) flags |= kObjectPersistent;
  parentIndex = image.I32(record + 24);
  maskIndex = image.I32(record + 28);
  uint32_t at = record + 32;
  if (physics_) {
    physics_->points.clear();
    physics_->pointCount = 0;
  }
  if (g_GameHeader.version >= 6) {
    const bool extended = g_GameHeader.version >= 9;
    if (!AssetRecord_Check(image, at, extended ? 48 : 36, "object physics block")) return false;
    const uint32_t block = at;
    at += extended ? 48 : 36;
    const int32_t pointCount = image.I32(block + 32);
    // Only an object with physics keeps its settings: nothing reads those of one without
    // (and nothing turns physics on later), and most objects of a large game have none.
    if (image.U32(block) != 0) {
      ObjectPhysics& p = ChangePhysics();
      p.enabled = true;
      p.sensor = image.U32(block + 4) != 0;
      p.shape = image.I32(block + 8);
      p.density = LoadF32(image.data + block + 12);
      p.restitution = LoadF32(image.data + block + 16);
      p.group = image.I32(block + 20);
      p.linearDamping = LoadF32(image.data + block + 24);
      p.angularDamping = LoadF32(image.data + block + 28);
      p.pointCount = pointCount;
      if (extended) {
        p.friction = LoadF32(image.data + block + 36);
        p.awake = image.U32(block + 40) != 0;
        p.kinematic = image.U32(block + 44) != 0;
      } else {
        p.friction = 0.2f;
        p.awake = true;
        p.kinematic = false;
      }
    } else {
      physics_.reset();
    }
    if (pointCount < 0 || !AssetRecord_Check(image, at, uint64_t(pointCount) * 8, "object shape"))
      return false;
    if (physics_)
      for (int32_t i = 0; i < pointCount; ++i)
        physics_->points.push_back({LoadF32(image.data + at + 8 * uint32_t(i)),
                                    LoadF32(image.data + at + 8 * uint32_t(i) + 4)});
    at += 8 * uint32_t(pointCount);
  }
  // The lists are read in place.
  uint32_t typeCount;
  if (!AssetList_Count(image, at, &typeCount)) return false;
  // Every handler is read first, up to any damage, and those read are made in one piece
  // of the arena.
  static std::vector<ListedHandler> listed;  // one for every record: a read does not nest
  listed.clear();
  const bool sound = ReadHandlers(image, at, typeCount, &listed);
  MakeOwnHandlers(this, listed.data(), listed.size(), arena ? arena : &g_objectEventArena);
  if (!deferMap)
    for (int32_t n = 0; n < ownCount; ++n) InsertEvent(ownHandlers[n].key, ownHandlers[n].event);
  return sound;
}

CEvent* CObject::GetEvent(int32_t type, int32_t sub) {
  CEvent** e = Events().Find(Object_EventKey(type, sub));
  return e ? *e : nullptr;
}

CEvent* CObject::GetOwnEvent(int32_t type, int32_t sub) {
  CEvent* e = GetEvent(type, sub);
  return e && e->owner == index ? e : nullptr;
}

bool CObject::AddEventIfMissing(int64_t key, CEvent* event) {
  if (Events().FindSlot(key) >= 0) return false;
  InsertEvent(key, event);
  return true;
}

bool CObject::HasAncestor(int32_t ancestor) const {
  for (int32_t p = parentIndex; p >= 0;) {
    if (p == ancestor) return true;
    CObject* o = Object_FindByIndex(p);
    if (!o) return false;
    p = o->parentIndex;
  }
  return false;
}

void CObject::AddInstance(CInstance* instance) {
  IndexEntry& entry = EntryFor(this, instance);
  IndexedAppend(&instances, &entry, ObjectInstanceIndex::kOwn, instance);
  IndexedAppend(&allInstances, &entry, ObjectInstanceIndex::kAll, instance);
  for (CObject* o = parent; o; o = o->parent)
    IndexedAppend(&o->allInstances, &EntryFor(o, instance), ObjectInstanceIndex::kAll, instance);
}

void CObject::RemoveInstance(CInstance* instance) {
  RemoveFrom(this, true, instance);
  for (CObject* o = parent; o; o = o->parent) RemoveFrom(o, false, instance);
}

void CObject::MarkIndexed() {
  if (flags & (kObjectCollides | kObjectKeptIndexed)) return;
  flags |= kObjectKeptIndexed;
  int32_t pos = 0;
  while (auto* e = Children().GetNext(&pos, nullptr)) e->value->MarkIndexed();
}

void CObject::SetParent(int32_t p) {
  Object_MakeAllEvents();
  parentIndex = p;
  if (p >= 0 && p <= 999999) parent = Object_FindByIndex(p);
}

void CObject::InheritEvents(bool (*inherited)(const CObject*)) {
  for (int32_t p = parentIndex; p >= 0;) {
    CObject* ancestor = Object_FindByIndex(p);
    if (!ancestor) break;
    int32_t pos = 0;
    ObjectEventMap& from = ancestor->Events();
    while (auto* e = from.GetNext(&pos, nullptr)) AddEventIfMissing(e->key, e->value);
    // The further ancestors would only offer keys present by now, so the handlers
    // added, and the order they went in, are those of the whole walk.
    if (inherited && inherited(ancestor)) break;
    p = ancestor->parentIndex;
  }
}

void CObject::RemoveInheritedEvents() {
  ObjectEventMap& events = Events();
  for (int32_t i = 0; i < events.capacity;) {
    auto& e = events.entries[i];
    if (e.hash != 0 && e.value->owner != index) {
      events.DeleteSlot(i);  // the following entries shift back into slot i
    } else {
      ++i;
    }
  }
}

namespace {

// Gives `handler` to (4, child) for every child of `other` that has none, and goes on
// into the subtree of each child that received it.
void WidenCollision(CObject* self, CObject* other, CEvent* handler) {
  int32_t pos = 0;
  while (auto* c = other->Children().GetNext(&pos, nullptr)) {
    if (self->AddEventIfMissing(Object_EventKey(kEventCollision, c->key), handler))
      WidenCollision(self, c->value, handler);
  }
}

}  // namespace

void CObject::PrepareCollisionEvents() {
  if (flags & kObjectCollisionsPrepared) return;
  // Marked first: a parent chain is walked upward only, so this cannot recurse back.
  flags |= kObjectCollisionsPrepared;
  if (parent) parent->PrepareCollisionEvents();
  PrepareCollisionsFinding(Object_FindByIndex);
}

void CObject::PrepareCollisionsFinding(CObject* (*find)(int32_t)) {
  struct Collected {
    CEvent* handler;
    CObject* other;
  };
  // The widening below does not come back here: the parent is prepared already.
  std::vector<Collected> collected;
  int32_t pos = 0;
  int64_t key;
  while (auto* e = eventMap.GetNext(&pos, &key)) {
    if (int32_t(key >> 32) != kEventCollision) continue;
    CObject* other = find(int32_t(key));
    if (other && other->ChildCount() > 0) collected.push_back({e->value, other});
  }
  for (auto& c : collected) WidenCollision(this, c.other, c.handler);
  if (parent) {
    pos = 0;
    while (auto* e = parent->eventMap.GetNext(&pos, &key)) {
      if (int32_t(key >> 32) != kEventCollision) continue;
      if (find(int32_t(key))) AddEventIfMissing(key, e->value);
    }
  }
}

namespace {

// Exchanges two maps' tables (the map has no move of its own).
void SwapMaps(ObjectEventMap* a, ObjectEventMap* b) {
  std::swap(a->capacity, b->capacity);
  std::swap(a->count, b->count);
  std::swap(a->mask, b->mask);
  std::swap(a->growLimit, b->growLimit);
  std::swap(a->entries, b->entries);
}

}  // namespace

// A linking pass that makes every map at load gives each object, in the order of the
// table's walk, its ancestors' handlers (reading up to the first ancestor already given
// its own), then prepares each object's collision handlers, parent first. A map made at
// first use repeats exactly the inserts that pass made into it, reading each ancestor's
// map as the pass found it: an ancestor walked before the object held its inherited
// handlers by then, one walked after it held only its record's.
struct ObjectEventsMaker {
  static void Own(const CObject* o, ObjectEventMap* into) {
    for (int32_t n = 0; n < o->ownCount; ++n)
      InsertInto(into, o->ownHandlers[n].key, o->ownHandlers[n].event);
  }

  // The first ancestor of `o` the walk of the table reached before it, or null.
  static const CObject* EarlierAncestor(const CObject* o) {
    for (int32_t p = o->parentIndex; p >= 0;) {
      const CObject* a = LinkedFind(p);
      if (!a) return nullptr;
      if (WalkedBefore(a, o)) return a;
      p = a->parentIndex;
    }
    return nullptr;
  }

  // The map `o` held once the pass had given it its ancestors' handlers.
  static void Inherited(const CObject* o, ObjectEventMap* into) {
    // Each object here reads the inherited map of the next: made from the last back, or
    // from the first whose inherited map is kept.
    std::vector<const CObject*> readers{o};
    ObjectEventMap below;
    const ObjectEventMap* read = &below;  // the inherited map of the reader after this one
    while (const CObject* a = EarlierAncestor(readers.back())) {
      if (const ObjectEventMap* kept = g_inheritedMaps.Find(a->index)) {
        read = kept;
        break;
      }
      readers.push_back(a);
    }
    for (size_t k = readers.size(); k-- > 0;) {
      const CObject* r = readers[k];
      ObjectEventMap made;
      ObjectEventMap* map = k == 0 ? into : &made;
      Own(r, map);
      for (int32_t p = r->parentIndex; p >= 0;) {
        const CObject* a = LinkedFind(p);
        if (!a) break;
        if (WalkedBefore(a, r)) {
          AddMissing(map, *read);
          break;
        }
        ObjectEventMap record;
        Own(a, &record);
        AddMissing(map, record);
        p = a->parentIndex;
      }
      if (k > 0) {
        SwapMaps(&below, &made);
        read = &below;
      }
    }
  }

  static void Make(CObject* o) {
    o->eventsPending = false;
    Inherited(o, &o->eventMap);
    g_inheritedMaps.Keep(o->index, o->eventMap);
    // The parent's map is made already; the load's objects are found as it linked them.
    o->PrepareCollisionsFinding(LinkedFind);
  }
};

void CObject::MakeEvents() {
  // A parent's map is read made: the chain is made from its first waiting ancestor down.
  std::vector<CObject*> chain;
  for (CObject* o = this; o && o->eventsPending; o = o->parent) chain.push_back(o);
  for (size_t k = chain.size(); k-- > 0;) ObjectEventsMaker::Make(chain[k]);
}

void Object_MakeAllEvents() {
  if (!g_mapsWaiting) return;
  for (int32_t i = 0; i < g_linkLimit; ++i) {
    if (CObject* o = g_objectsByIndex[size_t(i)]) {
      o->Events();
      o->Children();
    }
  }
  g_mapsWaiting = false;
  g_linkLimit = 0;
  g_waitingChildren = WaitingChildren();
  g_inheritedMaps.Clear();
}

// The keys of waiting maps: the inherited ones (the record's and every ancestor's by
// parent index), ascending, and the collision keys of the descendants of each other object
// an inherited collision handler names, which the collision preparation adds (those it
// finds missing: widening a handler gives it to each child of the other object the map
// lacks and goes on below each child it gave it to; below a child the map held already,
// the handler the map held is widened itself when that child has children). The parent's
// collision handlers it takes then add no key: the parent's inherited keys are the
// object's too, and so are the descendants it widened to, since the object inherited the
// handlers that named them.
struct ObjectEventKeys::State {
  struct Range {
    const void* keys = nullptr;  // null until worked out
    uint32_t count = 0;
    uint32_t stride = sizeof(int64_t);  // or packed keys (see Keys)
    int64_t operator[](size_t n) const {
      return stride == sizeof(int64_t) ? static_cast<const int64_t*>(keys)[n]
                                       : Keys::Unpack(static_cast<const uint32_t*>(keys)[n]);
    }
    Keys AsKeys() const { return {static_cast<const unsigned char*>(keys), count, stride}; }
  };
  // Runs of keys in blocks that never move, each block twice the last (the memory
  // manager's bulk blocks: a large load's lie on huge pages).
  struct Blocks {
    BulkBlockList blocks;
    int64_t* free = nullptr;
    size_t left = 0;
    Blocks() = default;
    Blocks(const Blocks&) = delete;
    Blocks& operator=(const Blocks&) = delete;
    Blocks& operator=(Blocks&& other) noexcept {
      blocks = std::move(other.blocks);
      std::swap(free, other.free);
      std::swap(left, other.left);
      return *this;
    }
    // Room for `count` keys at the end of the blocks, taken by Keep.
    int64_t* Room(size_t count) {
      if (count > left) {
        size_t bytes;
        free = static_cast<int64_t*>(blocks.Add(count * sizeof(int64_t), &bytes));
        left = bytes / sizeof(int64_t);
      }
      return free;
    }
    // Keeps the first `count` keys written at Room; a run of none is not null.
    const int64_t* Keep(size_t count) {
      static const int64_t kNone = 0;
      if (count == 0) return &kNone;
      int64_t* at = free;
      free += count;
      left -= count;
      return at;
    }
  };
  std::vector<Range> inherited;  // by object index
  CHashMap<int32_t, Range> descendants;
  Blocks inheritedKeys, descendantKeys;
  std::vector<int64_t> scratch;
  std::vector<CObject*> chain;
  std::vector<int32_t> widen;

  // The index of the parent of the load (the object of that index is the one found), -1
  // for none: the parent's record is not read.
  static int32_t ParentOf(const CObject* c) {
    return c->parentIndex >= 0 && LinkedFind(c->parentIndex) ? c->parentIndex : -1;
  }

  void Inherited(CObject* o) {
    if (inherited[size_t(o->index)].keys) return;
    const int32_t p = ParentOf(o);
    if (p < 0 || inherited[size_t(p)].keys) {
      // The common case: the parent's keys are worked out (objects are asked for in
      // index order, and parents mostly come first).
      Merge(o, p);
      return;
    }
    chain.clear();
    for (CObject* c = o; c && !inherited[size_t(c->index)].keys;) {
      chain.push_back(c);
      const int32_t q = ParentOf(c);
      c = q < 0 ? nullptr : LinkedFind(q);
    }
    for (size_t k = chain.size(); k-- > 0;) Merge(chain[k], ParentOf(chain[k]));
  }

  // The keys of `c`: its record's merged into those of its parent of index `p` (worked out;
  // none for -1), each once, ascending.
  void Merge(const CObject* c, int32_t p) {
    // The record's keys ascending (a record lists a few: sorted by insertion).
    const size_t ownCount = size_t(c->ownCount);
    int64_t few[16];
    int64_t* own = few;
    if (ownCount > 16) {
      scratch.resize(ownCount);
      own = scratch.data();
    }
    for (size_t n = 0; n < ownCount; ++n) {
      const int64_t key = c->ownHandlers[n].key;
      size_t m = n;
      for (; m > 0 && own[m - 1] > key; --m) own[m] = own[m - 1];
      own[m] = key;
    }
    const Range from = p >= 0 ? inherited[size_t(p)] : Range{};
    const size_t fromCount = from.count;
    Range& r = inherited[size_t(c->index)];
    // Most runs hold only keys that pack into 32 bits (a large load keeps hundreds of
    // thousands of runs: half the fresh memory), and are merged packed.
    bool ownPacks = true;
    for (size_t n = 0; n < ownCount && ownPacks; ++n) ownPacks = Keys::Packs(own[n]);
    if (ownPacks && (fromCount == 0 || from.stride == sizeof(uint32_t))) {
      const auto* f = static_cast<const uint32_t*>(from.keys);
      auto* out = reinterpret_cast<uint32_t*>(inheritedKeys.Room((ownCount + fromCount + 1) / 2));
      size_t made = 0, b = 0;
      for (size_t n = 0; n < ownCount; ++n) {
        const uint32_t key = Keys::Pack(own[n]);
        while (b < fromCount && f[b] < key) out[made++] = f[b++];
        if (b < fromCount && f[b] == key) ++b;
        if (made == 0 || out[made - 1] != key) out[made++] = key;
      }
      if (made == b && fromCount > 0) {
        r = from;  // the record adds nothing: the parent's run serves
        return;
      }
      for (; b < fromCount; ++b) out[made++] = f[b];
      r = {inheritedKeys.Keep((made + 1) / 2), uint32_t(made), sizeof(uint32_t)};
      return;
    }
    // A key of the record or of the parent's run does not pack, so neither does the run made.
    int64_t* out = inheritedKeys.Room(ownCount + fromCount);
    size_t made = 0, b = 0;
    for (size_t n = 0; n < ownCount; ++n) {
      const int64_t key = own[n];
      while (b < fromCount && from[b] < key) out[made++] = from[b++];
      if (b < fromCount && from[b] == key) ++b;
      if (made == 0 || out[made - 1] != key) out[made++] = key;
    }
    if (made == b && fromCount > 0) {
      // The record adds nothing to the parent's keys: the parent's run serves.
      r = from;
      return;
    }
    for (; b < fromCount; ++b) out[made++] = from[b];
    r = {inheritedKeys.Keep(made), uint32_t(made), sizeof(int64_t)};
  }

  // The collision keys of every descendant of the object of that index, ascending (none
  // for an index no object of the load has).
  Range Descendants(int32_t index) {
    if (index < 0 || index >= g_linkLimit) return {};
    if (const Range* known = descendants.Find(index)) return *known;
    scratch.clear();
    widen.clear();
    if (LinkedFind(index)) widen.push_back(index);
    while (!widen.empty()) {
      const int32_t o = widen.back();
      widen.pop_back();
      ForEachChildOf(o, [&](int32_t child) {
        scratch.push_back(Object_EventKey(kEventCollision, child));
        widen.push_back(child);
      });
    }
    std::sort(scratch.begin(), scratch.end());
    scratch.erase(std::unique(scratch.begin(), scratch.end()), scratch.end());
    std::copy(scratch.begin(), scratch.end(), descendantKeys.Room(scratch.size()));
    const Range d{descendantKeys.Keep(scratch.size()), uint32_t(scratch.size())};
    descendants.Insert(index, d);
    return d;
  }

  void Size() {
    if (!inherited.empty()) return;
    inherited.resize(size_t(g_linkLimit));
  }
};

bool ObjectEventKeys::OnlyOwnKeys(const CObject* o) {
  if (o->parentIndex >= 0 && LinkedFind(o->parentIndex)) return false;
  constexpr int32_t kCompared = 16;  // longer records are not compared key by key
  if (o->ownCount > kCompared) return false;
  for (int32_t n = 0; n < o->ownCount; ++n) {
    const int64_t key = o->ownHandlers[n].key;
    if (int32_t(key >> 32) == kEventCollision) return false;
    for (int32_t m = 0; m < n; ++m)
      if (o->ownHandlers[m].key == key) return false;
  }
  return true;
}

ObjectEventKeys::ObjectEventKeys() : state_(new State) {}

ObjectEventKeys::~ObjectEventKeys() {
  delete state_;
}

ObjectEventKeys::Keys ObjectEventKeys::Waiting(CObject* o) {
  state_->Size();
  state_->Inherited(o);
  return state_->inherited[size_t(o->index)].AsKeys();
}

void ObjectEventKeys::KeepOnlyDescendants() {
  State* kept = new State;
  kept->descendantKeys = std::move(state_->descendantKeys);
  delete state_;
  state_ = kept;
}

ObjectEventKeys::Keys ObjectEventKeys::Descendants(int32_t index) {
  state_->Size();
  return state_->Descendants(index).AsKeys();
}

void Object_Init() {
  Object_Free();
  g_ObjectHash = new Hash<CObject>(512);
  g_objectsListed = 0;
  g_ObjectNextIndex = 0;
  g_ObjectInternalIndex = -1;
}

namespace {
bool LinkParents(bool waiting);
}  // namespace

bool Object_Load(uint8_t* data, uint32_t length, const GameImage& image) {
  if (!g_ObjectHash) Object_Init();
  // The maps of a load into an empty table are made at their first use; a load that adds
  // to objects already there links with every map made.
  Object_MakeAllEvents();
  const bool defer = g_ObjectHash->count == 0 && g_objectsListed == 0;
  const ByteRange chunk{data, length};
  uint32_t count;
  if (!AssetList_Count(chunk, 0, &count)) return true;
  g_ObjectNextIndex = int32_t(count);
  if (defer) {
    g_objectsByIndex.reserve(size_t(count) + 1);
    // Nodes for as many objects as records fit in the chunk (a damaged count takes no
    // more; objects past them take nodes of their own).
    MemoryManager_Free(g_loadNodes);
    g_loadNodeCount = std::min<size_t>(count, length / 32);
    g_loadNodes =
        g_loadNodeCount
            ? static_cast<ObjectNode*>(MemoryManager_Alloc(
                  uint32_t(g_loadNodeCount * sizeof(ObjectNode)), __FILE__, __LINE__, false))
            : nullptr;
    if (!g_loadNodes) g_loadNodeCount = 0;
    g_loadParents.assign(count, -1);
    ReserveObjectRecords(g_loadNodeCount);
  }
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t record = AssetList_Entry(chunk, 0, i);
    if (record == 0) continue;
    auto* o = new CObject;
    o->index = int32_t(i);
    const bool ok = o->LoadFromChunk(image, record, &g_objectEventArena, defer);
    if (defer) {
      // A waiting map counts as prepared, as the linking pass would have left it.
      o->flags |= kObjectCollisionsPrepared;
      if (i < g_loadNodeCount)
        g_ObjectHash->LinkNode(&g_loadNodes[i], int32_t(i), o);
      else
        g_ObjectHash->Insert(int32_t(i), o);
      g_loadParents[i] = o->parentIndex;
    } else {
      g_ObjectHash->Insert(int32_t(i), o);
    }
    ListObject(o);
    if (!ok) break;
  }
  LinkParents(defer);
  g_ObjectInternalIndex = Object_CreateInternal();
  return true;
}

namespace {

// While the parents are linked, lookups by index go through a dense table made once
// from the object table, instead of a walk of a bucket chain each.
const std::vector<CObject*>* g_linkingTable = nullptr;
// Which objects (by index) the linking pass has given their ancestors' handlers.
std::vector<bool>* g_linkingInherited = nullptr;

bool LinkingInherited(const CObject* o) {
  return o->index >= 0 && size_t(o->index) < g_linkingInherited->size() &&
         (*g_linkingInherited)[size_t(o->index)];
}

// The objects by index, and every object in the order of the table's walk, from one
// walk of it.
std::vector<CObject*> DenseObjectTable(std::vector<CObject*>* order) {
  std::vector<CObject*> table;
  std::vector<bool> seen;
  order->reserve(size_t(g_ObjectHash->count));
  for (auto* n = g_ObjectHash->First(); n; n = g_ObjectHash->Next(n)) {
    if (n->value) order->push_back(n->value);
    if (n->key < 0) continue;
    const size_t key = size_t(n->key);
    if (key >= table.size()) {
      table.resize(key + 1, nullptr);
      seen.resize(key + 1, false);
    }
    // The first node of a key is the one a lookup finds.
    if (seen[key]) continue;
    seen[key] = true;
    table[key] = n->value;
  }
  return table;
}

// Whether following parent indices from some object of the index table comes back to
// it. A lookup finds only the table's object of an index, so an object the table does
// not hold (a second of its index) is never reached again and closes no cycle.
// `parentIndices` gives each object's parent index by index (-1 where none), read from the
// objects when null; where given, each becomes -1 unless the table holds its object and
// the parent.
bool ParentsFormACycle(const std::vector<CObject*>& table, int32_t* parentIndices) {
  const size_t n = table.size();
  // The parent of each object the table holds (-1 where none is found), worked out in place
  // in the caller's indices when given.
  std::vector<int32_t> read;
  if (!parentIndices) read.assign(n, -1);
  int32_t* const parent = parentIndices ? parentIndices : read.data();
  for (size_t i = 0; i < n; ++i) {
    const int32_t p = !table[i] ? -1 : parentIndices ? parentIndices[i] : table[i]->parentIndex;
    parent[i] = p >= 0 && size_t(p) < n && table[size_t(p)] ? p : -1;
  }
  // 0 not reached yet, 1 on the walk under way, 2 known to end.
  std::vector<uint8_t> state(n, 0);
  std::vector<int32_t> walk;
  for (size_t start = 0; start < n; ++start) {
    walk.clear();
    int32_t at = int32_t(start);
    while (at >= 0 && state[size_t(at)] == 0) {
      state[size_t(at)] = 1;
      walk.push_back(at);
      at = parent[size_t(at)];
    }
    if (at >= 0 && state[size_t(at)] == 1) return true;
    for (int32_t w : walk) state[size_t(w)] = 2;
  }
  return false;
}

// With `waiting`, every object of the table is of the load just read and waits for its
// handler map.
bool LinkParents(bool waiting) {
  if (!g_ObjectHash) return true;
  // The passes neither add nor remove objects, so each visits them in the order of the
  // table's walk, taken once: walking the table's bucket chains in every pass misses
  // the cache at each step. The objects of one load sit in their buckets by index, so
  // that order follows from the objects by index without the walk.
  std::vector<CObject*> order;
  std::vector<CObject*> walked;
  if (!waiting) walked = DenseObjectTable(&order);
  const std::vector<CObject*>& table = waiting ? g_objectsByIndex : walked;
  const int32_t mask = g_ObjectHash->mask;
  auto walkOrder = [&] {
    if (!waiting || !order.empty()) return;
    for (int32_t b = 0; b <= mask; ++b)
      for (size_t i = size_t(b); i < table.size(); i += size_t(mask) + 1)
        if (table[i]) order.push_back(table[i]);
  };
  g_linkingTable = &table;
  struct Done {
    ~Done() { g_linkingTable = nullptr; }
  } done;
  auto parentOf = [&](const CObject* o) -> CObject* {
    const int32_t p = o->parentIndex;
    return p >= 0 && size_t(p) < table.size() ? table[size_t(p)] : nullptr;
  };
  // Neighbours in the table's walk lie far apart in memory (the buckets hold indices 512
  // apart), so each step would wait on its object, its parent and their maps: a few steps
  // ahead each is fetched once the record that points at it is in. Only prefetches: what
  // the passes read and the order they read it in stay as they are.
  auto forEach = [&](auto&& visit) {
    const size_t n = order.size();
    for (size_t k = 0; k < n; ++k) {
      if (k + 12 < n) Object_Prefetch(order[k + 12]);
      if (k + 8 < n) Object_Prefetch(parentOf(order[k + 8]));
      if (k + 4 < n) {
        Object_PrefetchMaps(order[k + 4]);
        Object_PrefetchMaps(parentOf(order[k + 4]));
      }
      visit(order[k]);
    }
  };
  bool sound = true;
  // A chain of parent indices that comes back on itself would make every walk up the
  // chain endless: the link that closes it is cut and the load is marked damaged.
  // A walk that ends, or reaches an object whose walk ended, marks its object sound:
  // cutting a link only ends chains sooner, so a sound chain stays sound, and a walk
  // reaching one can go no further round a cycle.
  // Only a cycle makes the walks below do anything, and which link they cut depends on
  // the order of the table's walk: they run only when the parent indices, read once by
  // index, hold a cycle.
  // The parent indices of a waiting load were kept as its records were read (they are
  // what the records hold: nothing changes them before this).
  std::vector<int32_t> loadParents;
  if (waiting) {
    loadParents.swap(g_loadParents);
    loadParents.resize(table.size(), -1);
  }
  const bool cycle = ParentsFormACycle(table, waiting ? loadParents.data() : nullptr);
  std::vector<bool> chainEnds(cycle ? table.size() : 0, false);
  auto isSound = [&](const CObject* a) {
    return a->index >= 0 && size_t(a->index) < chainEnds.size() && chainEnds[size_t(a->index)] &&
           table[size_t(a->index)] == a;
  };
  if (cycle) walkOrder();
  if (cycle)
    forEach([&](CObject* o) {
      int32_t steps = 0;
      bool ended = false;
      for (int32_t p = o->parentIndex;; ++steps) {
        if (p < 0) {
          ended = true;
          break;
        }
        if (steps > g_ObjectHash->count) break;
        CObject* a = Object_FindByIndex(p);
        if (!a || isSound(a)) {
          ended = true;
          break;
        }
        if (a == o) {
          GameData_ReportDamage("the parents of object %d (%s) form a cycle", o->index,
                                o->name.c_str());
          o->parentIndex = -1;
          sound = false;
          ended = true;
          break;
        }
        p = a->parentIndex;
      }
      if (ended && o->index >= 0 && size_t(o->index) < chainEnds.size() &&
          table[size_t(o->index)] == o)
        chainEnds[size_t(o->index)] = true;
    });
  auto link = [](CObject* o) {
    if (o->parentIndex < 0 || o->parentIndex > 99999) return;
    CObject* p = Object_FindByIndex(o->parentIndex);
    if (!p) return;
    o->parent = p;
    p->AddChild(o);
  };
  if (!waiting || cycle) {
    walkOrder();
    forEach(link);
  } else {
    // Only the objects with a parent do anything here. Each points at its parent from a
    // pass in index order (the order of memory); the parents' child maps are made at
    // their first use from the children listed by parent, each parent's in the order the
    // walk of the table would have linked them (bucket by bucket, by index within one).
    // The cycle check left -1 in the parent indices wherever the table lacks the object or
    // its parent. The children are listed by parent in two passes over them, without
    // lists of their own (a large load has hundreds of thousands).
    WaitingChildren& w = g_waitingChildren;
    size_t children = 0;
    for (size_t i = 0; i < table.size(); ++i) {
      const int32_t p = loadParents[i];
      if (p < 0 || p > 99999) continue;
      CObject* o = table[i];
      o->parent = table[size_t(p)];
      o->parent->childrenPending = true;
      // Without children, no map waits for any (and the lists stay empty).
      if (children++ == 0) w.start.assign(table.size() + 1, 0);
      ++w.start[size_t(p) + 1];
    }
    for (size_t p = 1; p < w.start.size(); ++p) w.start[p] += w.start[p - 1];
    w.list.resize(children);
    // Each parent's start moves on as its children are listed, to where the next parent's
    // begins; moved back by one parent after.
    for (size_t i = 0; i < table.size() && children > 0; ++i) {
      const int32_t p = loadParents[i];
      if (p >= 0 && p <= 99999) w.list[w.start[size_t(p)]++] = int32_t(i);
    }
    for (size_t p = w.start.size(); p-- > 1;) w.start[p] = w.start[p - 1];
    if (!w.start.empty()) w.start[0] = 0;
    // Each parent's children came in index order; the walk takes them bucket by bucket.
    for (size_t p = 0; p + 1 < w.start.size(); ++p) {
      if (w.start[p + 1] - w.start[p] < 2) continue;
      std::sort(w.list.begin() + std::ptrdiff_t(w.start[p]),
                w.list.begin() + std::ptrdiff_t(w.start[p + 1]), [mask](int32_t x, int32_t y) {
                  return (x & mask) < (y & mask) || ((x & mask) == (y & mask) && x < y);
                });
    }
  }
  const int64_t start = Timing_Time();
  // When every object is of this load and waits for its map, the handlers are given and
  // the collisions prepared map by map at first use, from the table as linked here.
  if (waiting) {
    g_linkLimit = int32_t(table.size());
    g_linkMask = mask;
    g_inheritedMaps.Clear();
    g_mapsWaiting = g_linkLimit > 0;
    TraceConsole->Output("Collision Event time(microsecs)=%ld\n", long(Timing_Time() - start));
    return sound;
  }
  std::vector<bool> inherited(table.size(), false);
  g_linkingInherited = &inherited;
  forEach([&](CObject* o) {
    if (o->parentIndex >= 0) o->InheritEvents(LinkingInherited);
    // A second object of the same index is not the one lookups find; its map is not
    // the one a walk through that index reads.
    if (o->index >= 0 && size_t(o->index) < table.size() && table[size_t(o->index)] == o)
      inherited[size_t(o->index)] = true;
  });
  g_linkingInherited = nullptr;
  // An object's collision preparation reads its own handlers, its parent's once prepared
  // (prepared first) and the child maps, never another object's preparation: the order
  // of this pass changes nothing, so it goes by index, the order the objects were made in
  // and sit in memory, then takes any object the index table does not hold.
  for (size_t k = 0; k < table.size(); ++k) {
    if (k + 8 < table.size() && table[k + 8]) Object_Prefetch(table[k + 8]->parent);
    if (k + 4 < table.size() && table[k + 4]) {
      Object_PrefetchMaps(table[k + 4]);
      Object_PrefetchMaps(table[k + 4]->parent);
    }
    if (table[k]) table[k]->PrepareCollisionEvents();
  }
  forEach([](CObject* o) { o->PrepareCollisionEvents(); });
  TraceConsole->Output("Collision Event time(microsecs)=%ld\n", long(Timing_Time() - start));
  return sound;
}

}  // namespace

bool Object_LinkParents() {
  Object_MakeAllEvents();
  return LinkParents(false);
}

CObject* Object_FindByIndex(int32_t index) {
  if (g_linkingTable && index >= 0)
    return size_t(index) < g_linkingTable->size() ? (*g_linkingTable)[size_t(index)] : nullptr;
  if (ObjectsByIndexComplete())
    return index >= 0 && size_t(index) < g_objectsByIndex.size() ? g_objectsByIndex[size_t(index)]
                                                                 : nullptr;
  return g_ObjectHash ? g_ObjectHash->Find(index) : nullptr;
}

const std::vector<CObject*>* Object_ByIndex() {
  return ObjectsByIndexComplete() ? &g_objectsByIndex : nullptr;
}

bool Object_Exists(int32_t index) {
  return Object_FindByIndex(index) != nullptr;
}

const char* Object_GetName(int32_t index) {
  CObject* o = Object_FindByIndex(index);
  return o ? o->name.c_str() : "<undefined>";
}

int32_t Object_FindByName(const char* name) {
  int32_t found = -1;
  if (!name) return -1;
  Object_ForEach([&](CObject* o) {
    if (found < 0 && o->name == name) found = o->index;
  });
  return found;
}

int32_t Object_CreateInternal() {
  if (!g_ObjectHash) Object_Init();
  auto* o = new CObject;
  o->index = g_ObjectNextIndex++;
  char name[64];
  snprintf(name, sizeof(name), "__VXInternalObject__%d", o->index);
  o->name = name;
  g_ObjectHash->Insert(o->index, o);
  ListObject(o);
  return o->index;
}

bool Object_Delete(int32_t index) {
  CObject* gone = Object_FindByIndex(index);
  if (!gone) return false;
  Object_MakeAllEvents();
  // Live instances keep their object index but no longer point at the definition.
  while (auto* n = gone->instances.first) {
    CInstance* inst = n->item;
    gone->RemoveInstance(inst);
    if (inst->object == gone) inst->object = nullptr;
  }
  // Instances outside its lists may name it too: those of a persistent room left behind,
  // deactivated ones, destroyed ones the collector has yet to free, those whose change
  // into it is still pending, the runner's own script instances. Every instance is in the
  // collector's table: none keeps naming the freed definition.
  for (int32_t slot = 0, slots = GC_SlotCapacity(); slot < slots; ++slot) {
    VXObjectBase* o = GC_SlotObject(slot);
    if (o && o->objectKind == OBJECT_KIND_INSTANCE && static_cast<CInstance*>(o)->object == gone)
      static_cast<CInstance*>(o)->object = nullptr;
  }
  // Instances of its descendants keep an entry for it in their records: each goes, so
  // that none names the freed object.
  gone->ClearInstanceLists();
  const bool listed = ObjectsByIndexComplete();
  // The table's Delete, for a node that may lie in the load's block.
  if (ObjectNode* n = g_ObjectHash->FindNode(index)) {
    Hash<CObject>::Bucket& b = g_ObjectHash->BucketOf(index);
    (n->previous ? n->previous->next : b.first) = n->next;
    (n->next ? n->next->previous : b.last) = n->previous;
    --g_ObjectHash->count;
    FreeNode(n);
  }
  if (listed) {
    g_objectsByIndex[size_t(index)] = g_ObjectHash->Find(index);
    --g_objectsListed;
  } else {
    g_objectsListed = -1;
  }
  Object_ForEach([&](CObject* o) {
    if (o->parent == gone) o->parent = nullptr;
    int32_t slot = o->Children().FindSlot(index);
    if (slot >= 0) o->Children().DeleteSlot(slot);
    // Handlers the deleted object owned are freed with it: withdraw the copies, then
    // let the object inherit again from what is left of its chain.
    bool lost = false;
    ObjectEventMap& events = o->Events();
    for (int32_t i = 0; i < events.capacity;) {
      auto& e = events.entries[i];
      if (e.hash != 0 && e.value->owner == index) {
        events.DeleteSlot(i);
        lost = true;
      } else {
        ++i;
      }
    }
    if (lost) o->InheritEvents();
  });
  delete gone;
  Object_RebuildEventLists();
  return true;
}

bool Object_Prepare() {
  TraceConsole->Output("Preparing %d objects:\n", g_ObjectNextIndex);
  return true;
}

void Object_ClearAllInstanceLists() {
  Object_ForEach([](CObject* o) { o->ClearInstanceLists(); });
}

namespace {

// When the table holds one node for each index, all inserted here, takes them out and
// frees them from the highest index down: the memory manager hands freed blocks out again
// last first, so a load after this takes the nodes back in the order it makes its objects
// in, and its walks by index read them in memory order. False (nothing done) otherwise.
bool FreeObjectsByIndex() {
  if (!ObjectsByIndexComplete()) return false;
  using Node = Hash<CObject>::Node;
  std::vector<Node*> nodes(g_objectsByIndex.size(), nullptr);
  for (Node* n = g_ObjectHash->First(); n; n = g_ObjectHash->Next(n)) {
    if (n->key < 0 || size_t(n->key) >= nodes.size() || nodes[size_t(n->key)]) return false;
    nodes[size_t(n->key)] = n;
  }
  for (int32_t b = 0; b <= g_ObjectHash->mask; ++b) g_ObjectHash->buckets[b] = {};
  g_ObjectHash->count = 0;
  for (size_t i = nodes.size(); i-- > 0;) {
    if (!nodes[i]) continue;
    delete nodes[i]->value;
    FreeNode(nodes[i]);
  }
  return true;
}

// The table's Clear with its values deleted, for nodes that may lie in the load's block.
void ClearObjectTable() {
  for (int32_t i = g_ObjectHash->mask; i >= 0; --i) {
    ObjectNode* n = g_ObjectHash->buckets[i].first;
    g_ObjectHash->buckets[i] = {};
    while (n) {
      ObjectNode* next = n->next;
      CObject* value = n->value;
      FreeNode(n);
      --g_ObjectHash->count;
      delete value;
      n = next;
    }
  }
}

}  // namespace

void Object_Free() {
  if (!g_ObjectHash) return;
  g_mapsWaiting = false;
  g_linkLimit = 0;
  g_waitingChildren = WaitingChildren();
  g_inheritedMaps.Clear();
  const bool freed = FreeObjectsByIndex();
  std::vector<CObject*>().swap(g_objectsByIndex);
  g_objectsListed = 0;
  if (!freed) ClearObjectTable();
  delete g_ObjectHash;
  g_ObjectHash = nullptr;
  MemoryManager_Free(g_loadNodes);
  g_loadNodes = nullptr;
  g_loadNodeCount = 0;
  std::vector<int32_t>().swap(g_loadParents);
  // Every handler made in the arena belonged to an object just deleted.
  g_objectEventArena.Release();
}

void Object_SetParentChecked(int32_t object, int32_t parent) {
  CObject* o = Object_FindByIndex(object);
  if (object == parent || !o) return;
  Object_MakeAllEvents();
  o->RemoveInheritedEvents();
  if (parent < 0) {
    o->parentIndex = -1;
    o->InheritEvents();
    return;
  }
  if (!Object_Exists(parent)) {
    o->InheritEvents();
    VM_ThrowError("Setting a non-existing parent.");
  }
  if (Object_FindByIndex(parent)->HasAncestor(object)) {
    o->InheritEvents();
    VM_ThrowError("Creating a cycle in the parent relation.");
  }
  o->SetParent(parent);
  o->InheritEvents();
  Object_RebuildEventLists();
}
