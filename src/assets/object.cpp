// The object table: definitions, parents, event handlers and the instances of each object.
#include "assets/object.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "assets/asset_reader.h"
#include "assets/chunk_walker.h"
#include "assets/event.h"
#include "assets/game_header.h"
#include "assets/game_image.h"
#include "core/console.h"
#include "core/timing.h"
#include "run/instance_object_entries.h"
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
  if (events.count == 0) return;
  // One scratch list for every object (freeing a handler frees no object).
  static std::vector<CEvent*> own;
  own.clear();
  int32_t pos = 0;
  while (auto* e = events.GetNext(&pos, nullptr)) {
    if (e->value && e->value->owner == index) own.push_back(e->value);
    e->hash = 0;
  }
  events.count = 0;
  std::sort(own.begin(), own.end());
  own.erase(std::unique(own.begin(), own.end()), own.end());
  for (CEvent* e : own) CEvent::Delete(e);
}

void CObject::InsertEvent(int64_t key, CEvent* event) {
  if (!events.entries) events.Init(kEventsCapacity);
  events.Insert(key, event);
}

void CObject::AddChild(CObject* child) {
  if (!children.entries) children.Init(kChildrenCapacity);
  children.Insert(child->index, child);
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

bool CObject::LoadFromChunk(const GameImage& image, uint32_t record, EventArena* arena) {
  Reset();
  if (!AssetRecord_Check(image, record, 32, "object record")) return false;
  const char* text = AssetName_Read(image, image.U32(record));
  if (text) name = text;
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
  physicsPoints.clear();
  physicsPointCount = 0;
  if (g_GameHeader.version >= 6) {
    const bool extended = g_GameHeader.version >= 9;
    if (!AssetRecord_Check(image, at, extended ? 48 : 36, "object physics block")) return false;
    physicsEnabled = image.U32(at) != 0;
    physicsSensor = image.U32(at + 4) != 0;
    physicsShape = image.I32(at + 8);
    physicsDensity = LoadF32(image.data + at + 12);
    physicsRestitution = LoadF32(image.data + at + 16);
    physicsGroup = image.I32(at + 20);
    physicsLinearDamping = LoadF32(image.data + at + 24);
    physicsAngularDamping = LoadF32(image.data + at + 28);
    physicsPointCount = image.I32(at + 32);
    at += 36;
    if (extended) {
      physicsFriction = LoadF32(image.data + at);
      physicsAwake = image.U32(at + 4) != 0;
      physicsKinematic = image.U32(at + 8) != 0;
      at += 12;
    } else {
      physicsFriction = 0.2f;
      physicsAwake = true;
      physicsKinematic = false;
    }
    if (physicsPointCount < 0 ||
        !AssetRecord_Check(image, at, uint64_t(physicsPointCount) * 8, "object shape"))
      return false;
    for (int32_t i = 0; i < physicsPointCount; ++i, at += 8)
      physicsPoints.push_back({LoadF32(image.data + at), LoadF32(image.data + at + 4)});
  }
  // The lists are read in place.
  uint32_t typeCount;
  if (!AssetList_Count(image, at, &typeCount)) return false;
  for (uint32_t type = 0; type < typeCount; ++type) {
    const uint32_t listAt = AssetList_Entry(image, at, type);
    if (listAt == 0) continue;
    uint32_t count;
    if (!AssetList_Count(image, listAt, &count)) return false;
    for (uint32_t n = 0; n < count; ++n) {
      const uint32_t eventRecord = AssetList_Entry(image, listAt, n);
      if (!AssetRecord_Check(image, eventRecord, 8, "event record")) return false;
      const int32_t sub = image.I32(eventRecord);
      CEvent* event = arena ? CEvent::LoadFromChunk(image, eventRecord + 4, index, arena)
                            : CEvent::LoadFromChunk(image, eventRecord + 4, index);
      if (!event) return false;
      const int64_t key = Object_EventKey(int32_t(type), sub);
      if (CEvent** old = events.Find(key)) CEvent::Delete(*old);
      InsertEvent(key, event);
    }
  }
  return true;
}

CEvent* CObject::GetEvent(int32_t type, int32_t sub) {
  CEvent** e = events.Find(Object_EventKey(type, sub));
  return e ? *e : nullptr;
}

CEvent* CObject::GetOwnEvent(int32_t type, int32_t sub) {
  CEvent* e = GetEvent(type, sub);
  return e && e->owner == index ? e : nullptr;
}

bool CObject::AddEventIfMissing(int64_t key, CEvent* event) {
  if (events.FindSlot(key) >= 0) return false;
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
  while (auto* e = children.GetNext(&pos, nullptr)) e->value->MarkIndexed();
}

void CObject::SetParent(int32_t p) {
  parentIndex = p;
  if (p >= 0 && p <= 999999) parent = Object_FindByIndex(p);
}

void CObject::InheritEvents(bool (*inherited)(const CObject*)) {
  for (int32_t p = parentIndex; p >= 0;) {
    CObject* ancestor = Object_FindByIndex(p);
    if (!ancestor) break;
    int32_t pos = 0;
    while (auto* e = ancestor->events.GetNext(&pos, nullptr)) AddEventIfMissing(e->key, e->value);
    // The further ancestors would only offer keys present by now, so the handlers
    // added, and the order they went in, are those of the whole walk.
    if (inherited && inherited(ancestor)) break;
    p = ancestor->parentIndex;
  }
}

void CObject::RemoveInheritedEvents() {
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
  while (auto* c = other->children.GetNext(&pos, nullptr)) {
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
  struct Collected {
    CEvent* handler;
    CObject* other;
  };
  // One scratch list for every object of a load (most collect nothing); the widening
  // below does not come back here, as the parent was prepared above.
  static std::vector<Collected> collected;
  collected.clear();
  int32_t pos = 0;
  int64_t key;
  while (auto* e = events.GetNext(&pos, &key)) {
    if (int32_t(key >> 32) != kEventCollision) continue;
    CObject* other = Object_FindByIndex(int32_t(key));
    if (other && other->children.count > 0) collected.push_back({e->value, other});
  }
  for (auto& c : collected) WidenCollision(this, c.other, c.handler);
  if (parent) {
    pos = 0;
    while (auto* e = parent->events.GetNext(&pos, &key)) {
      if (int32_t(key >> 32) != kEventCollision) continue;
      if (Object_Exists(int32_t(key))) AddEventIfMissing(key, e->value);
    }
  }
}

void Object_Init() {
  Object_Free();
  g_ObjectHash = new Hash<CObject>(512);
  g_ObjectNextIndex = 0;
  g_ObjectInternalIndex = -1;
}

bool Object_Load(uint8_t* data, uint32_t length, const GameImage& image) {
  if (!g_ObjectHash) Object_Init();
  const ByteRange chunk{data, length};
  uint32_t count;
  if (!AssetList_Count(chunk, 0, &count)) return true;
  g_ObjectNextIndex = int32_t(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t record = AssetList_Entry(chunk, 0, i);
    if (record == 0) continue;
    auto* o = new CObject;
    o->index = int32_t(i);
    const bool ok = o->LoadFromChunk(image, record, &g_objectEventArena);
    g_ObjectHash->Insert(int32_t(i), o);
    if (!ok) break;
  }
  Object_LinkParents();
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
bool ParentsFormACycle(const std::vector<CObject*>& table) {
  const size_t n = table.size();
  std::vector<int32_t> parent(n, -1);
  for (size_t i = 0; i < n; ++i)
    if (table[i] && table[i]->parentIndex >= 0 && size_t(table[i]->parentIndex) < n &&
        table[size_t(table[i]->parentIndex)])
      parent[i] = table[i]->parentIndex;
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

}  // namespace

bool Object_LinkParents() {
  if (!g_ObjectHash) return true;
  // The passes neither add nor remove objects, so each visits them in the order of the
  // table's walk, taken once: walking the table's bucket chains in every pass misses
  // the cache at each step.
  std::vector<CObject*> order;
  const std::vector<CObject*> table = DenseObjectTable(&order);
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
  const bool cycle = ParentsFormACycle(table);
  std::vector<bool> chainEnds(cycle ? table.size() : 0, false);
  auto isSound = [&](const CObject* a) {
    return a->index >= 0 && size_t(a->index) < chainEnds.size() && chainEnds[size_t(a->index)] &&
           table[size_t(a->index)] == a;
  };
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
  forEach([](CObject* o) {
    if (o->parentIndex < 0 || o->parentIndex > 99999) return;
    CObject* p = Object_FindByIndex(o->parentIndex);
    if (!p) return;
    o->parent = p;
    p->AddChild(o);
  });
  const int64_t start = Timing_Time();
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

CObject* Object_FindByIndex(int32_t index) {
  if (g_linkingTable && index >= 0)
    return size_t(index) < g_linkingTable->size() ? (*g_linkingTable)[size_t(index)] : nullptr;
  return g_ObjectHash ? g_ObjectHash->Find(index) : nullptr;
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
  return o->index;
}

bool Object_Delete(int32_t index) {
  CObject* gone = Object_FindByIndex(index);
  if (!gone) return false;
  // Live instances keep their object index but no longer point at the definition.
  while (auto* n = gone->instances.first) {
    CInstance* inst = n->item;
    gone->RemoveInstance(inst);
    if (inst->object == gone) inst->object = nullptr;
  }
  // Instances of its descendants keep an entry for it in their records: each goes, so
  // that none names the freed object.
  gone->ClearInstanceLists();
  g_ObjectHash->Delete(index);
  Object_ForEach([&](CObject* o) {
    if (o->parent == gone) o->parent = nullptr;
    int32_t slot = o->children.FindSlot(index);
    if (slot >= 0) o->children.DeleteSlot(slot);
    // Handlers the deleted object owned are freed with it: withdraw the copies, then
    // let the object inherit again from what is left of its chain.
    bool lost = false;
    for (int32_t i = 0; i < o->events.capacity;) {
      auto& e = o->events.entries[i];
      if (e.hash != 0 && e.value->owner == index) {
        o->events.DeleteSlot(i);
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

void Object_Free() {
  if (!g_ObjectHash) return;
  g_ObjectHash->Clear(Hash<CObject>::kDeleteValues);
  delete g_ObjectHash;
  g_ObjectHash = nullptr;
  // Every handler made in the arena belonged to an object just deleted.
  g_objectEventArena.Release();
}

void Object_SetParentChecked(int32_t object, int32_t parent) {
  CObject* o = Object_FindByIndex(object);
  if (object == parent || !o) return;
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
