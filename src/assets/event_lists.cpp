#include "assets/event_lists.h"

#include "assets/game_header.h"
#include "assets/object.h"
#include "core/memory_manager.h"

#include <algorithm>
#include <climits>
#include <unordered_set>
#include <vector>

EventObjectList g_EventObjectLists[kEventTypeCount * kEventSubCount];
int32_t g_EventObjectCounts[kEventTypeCount * kEventSubCount];
int32_t g_CollisionPairCount = 0;
int32_t g_CollisionPairCapacity = 0;
CollisionPair* g_CollisionPairs = nullptr;

namespace {

void ClearType(int type) {
  for (int s = 0; s < kEventSubCount; ++s) g_EventObjectCounts[type * kEventSubCount + s] = 0;
}

// The objects by index, 0 to g_ObjectNextIndex - 1 (null where none): one walk of the
// table instead of a chained lookup per index.
std::vector<CObject*> ObjectsByIndex() {
  const size_t count = size_t(g_ObjectNextIndex > 0 ? g_ObjectNextIndex : 0);
  std::vector<CObject*> objects(count, nullptr);
  if (!g_ObjectHash) return objects;
  std::vector<bool> seen(count, false);
  for (auto* n = g_ObjectHash->First(); n; n = g_ObjectHash->Next(n)) {
    // The first node of a key is the one a lookup finds.
    if (n->key < 0 || size_t(n->key) >= count || seen[size_t(n->key)]) continue;
    seen[size_t(n->key)] = true;
    objects[size_t(n->key)] = n->value;
  }
  return objects;
}

// Room for `count` more entries in the list at `position`, in one step.
void Reserve(int position, int32_t count) {
  EventObjectList& list = g_EventObjectLists[position];
  const int32_t needed = g_EventObjectCounts[position] + count;
  if (needed <= list.capacity) return;
  // The capacity steps by five, as the lists have always grown.
  int32_t capacity = list.capacity + 5;
  if (capacity < needed) capacity = list.capacity + (needed - list.capacity + 4) / 5 * 5;
  list.objects = static_cast<int32_t*>(MemoryManager_Realloc(
      list.objects, uint32_t(capacity) * sizeof(int32_t), __FILE__, __LINE__));
  list.capacity = capacity;
}

// The sub-events of one type that an object handles (own or inherited), ascending.
void SubsOf(CObject* o, int type, int lastSub, std::vector<int32_t>* subs) {
  subs->clear();
  if (!o->events.entries) return;
  for (int32_t i = 0; i < o->events.capacity; ++i) {
    const auto& e = o->events.entries[i];
    if (e.hash == 0 || !e.value) continue;
    if (int32_t(uint64_t(e.key) >> 32) != type) continue;
    const int32_t sub = int32_t(uint32_t(uint64_t(e.key)));
    if (sub >= 0 && sub <= lastSub) subs->push_back(sub);
  }
  std::sort(subs->begin(), subs->end());
}

// The last listed sub-event of each event type in one build, -1 for a type not built.
struct TypeLimits {
  int32_t last[kEventTypeCount];
  TypeLimits() {
    for (int32_t& l : last) l = -1;
  }
  // The list position of a handler key, or -1 when the build does not list it.
  int Position(int64_t key) const {
    const int32_t type = int32_t(uint64_t(key) >> 32);
    const int32_t sub = int32_t(uint32_t(uint64_t(key)));
    if (uint32_t(type) >= uint32_t(kEventTypeCount) || sub < 0 || sub > last[type]) return -1;
    return type * kEventSubCount + sub;
  }
};

// Appends every object to the lists of the handlers it has (own or inherited) among the
// types of `limits`. Objects are visited in index order, so each list comes out
// ascending; each object's handlers are read once for all types, first to count what
// each list gains (so that it grows in one step) and then to fill.
void AppendObjects(const std::vector<CObject*>& objects, const TypeLimits& limits) {
  std::vector<int32_t> added(size_t(kEventTypeCount * kEventSubCount), 0);
  auto eachPosition = [&](CObject* o, auto&& visit) {
    if (!o || !o->events.entries) return;
    for (int32_t i = 0; i < o->events.capacity; ++i) {
      const auto& e = o->events.entries[i];
      if (e.hash == 0 || !e.value) continue;
      const int position = limits.Position(e.key);
      if (position >= 0) visit(position);
    }
  };
  for (CObject* o : objects) eachPosition(o, [&](int position) { ++added[size_t(position)]; });
  for (size_t position = 0; position < added.size(); ++position)
    if (added[position]) Reserve(int(position), added[position]);
  for (size_t i = 0; i < objects.size(); ++i) {
    eachPosition(objects[i], [&](int position) {
      g_EventObjectLists[position].objects[g_EventObjectCounts[position]++] = int32_t(i);
    });
  }
}

}  // namespace

void ObjectLists_BuildType(int type, int lastSub) {
  if (type < 0 || type >= kEventTypeCount) return;
  TypeLimits limits;
  limits.last[type] = lastSub >= kEventSubCount ? kEventSubCount - 1 : lastSub;
  AppendObjects(ObjectsByIndex(), limits);
}

namespace {

void BuildCollisionPairs(const std::vector<CObject*>& objects) {
  MemoryManager_Free(g_CollisionPairs);
  g_CollisionPairs = nullptr;
  g_CollisionPairCount = g_CollisionPairCapacity = 0;
  bool physics = false;
  for (CObject* o : objects) physics = physics || (o && o->physicsEnabled);
  const bool pairs = physics || (g_GameHeader.featureFlags >> 57 & 1) != 0;
  std::unordered_set<uint64_t> stored;
  std::vector<int32_t> others;
  for (size_t i = 0; i < objects.size(); ++i) {
    CObject* a = objects[i];
    if (!a) continue;
    // Collision handlers against objects that exist in the index range, ascending.
    SubsOf(a, kEventCollision, INT32_MAX, &others);
    for (int32_t j : others) {
      if (j >= g_ObjectNextIndex) break;
      CObject* b = objects[size_t(j)];
      if (!pairs) {
        a->flags |= kObjectCollides;
        if (b) b->flags |= kObjectCollides;
        continue;
      }
      const int32_t lo = int32_t(i) < j ? int32_t(i) : j, hi = int32_t(i) < j ? j : int32_t(i);
      if (!stored.insert(uint64_t(uint32_t(lo)) << 32 | uint32_t(hi)).second) continue;
      a->flags |= kObjectCollides;
      if (b) b->flags |= kObjectCollides;
      if (g_CollisionPairCount >= g_CollisionPairCapacity) {
        g_CollisionPairCapacity += g_CollisionPairCapacity > 5 ? g_CollisionPairCapacity : 5;
        g_CollisionPairs = static_cast<CollisionPair*>(MemoryManager_Realloc(
            g_CollisionPairs, uint32_t(g_CollisionPairCapacity) * sizeof(CollisionPair), __FILE__,
            __LINE__));
      }
      g_CollisionPairs[g_CollisionPairCount++] = {int32_t(i), j, a, b, 1};
    }
  }
}

}  // namespace

void ObjectLists_BuildCollisionPairs() {
  BuildCollisionPairs(ObjectsByIndex());
}

void ObjectLists_Build() {
  struct Range {
    int type, last;
  };
  static const Range kRanges[] = {{0, 0},   {1, 0},  {2, 12},  {3, 16},   {5, 128},  {6, 128},
                                  {7, 128}, {8, 77}, {9, 128}, {10, 128}, {13, 128}, {14, 0}};
  // Every built type starts empty, the collision type too (its lists stay empty; the
  // pairs below stand for it); types 11 and 12 are left as they are.
  TypeLimits limits;
  ClearType(kEventCollision);
  for (const Range& r : kRanges) {
    ClearType(r.type);
    limits.last[r.type] = r.last;
  }
  const std::vector<CObject*> objects = ObjectsByIndex();
  AppendObjects(objects, limits);
  BuildCollisionPairs(objects);
}

void Object_RebuildEventLists() {
  ObjectLists_Build();
}

void ObjectLists_Free() {
  for (auto& l : g_EventObjectLists) {
    MemoryManager_Free(l.objects);
    l = {};
  }
  for (auto& c : g_EventObjectCounts) c = 0;
  MemoryManager_Free(g_CollisionPairs);
  g_CollisionPairs = nullptr;
  g_CollisionPairCount = g_CollisionPairCapacity = 0;
}
