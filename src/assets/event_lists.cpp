// The per-event object lists and the collision pairs built from the objects' events.
#include "assets/event_lists.h"

#include "assets/game_header.h"
#include "assets/object.h"
#include "core/memory_manager.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <span>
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

// The objects by index, 0 to g_ObjectNextIndex - 1 (null where none): the object table's
// own list when it holds exactly those (a large load's list is megabytes: a copy would be
// fresh memory), otherwise a copy made in `made` by one walk of the table instead of a
// chained lookup per index. Valid while no object is made or deleted.
std::span<CObject* const> ObjectsByIndex(std::vector<CObject*>* made) {
  const size_t count = size_t(g_ObjectNextIndex > 0 ? g_ObjectNextIndex : 0);
  const std::vector<CObject*>* byIndex = g_ObjectHash ? Object_ByIndex() : nullptr;
  if (byIndex && byIndex->size() == count) return {byIndex->data(), count};
  std::vector<CObject*>& objects = *made;
  objects.assign(count, nullptr);
  if (!g_ObjectHash) return objects;
  if (byIndex) {
    std::copy_n(byIndex->begin(), std::min(count, byIndex->size()), objects.begin());
    return objects;
  }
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

// What the scan reads of the collision handlers: nothing, which objects take part in one,
// or that and every handler against an object index in range.
enum class CollisionScan { kNone, kObjects, kHandlers };

// What one read of every object's handlers gives: the list position of each listed
// handler, object by object, with how many each object has and each list's number; the objects that
// have a collision handler against an object index in range or are named by one; with kHandlers,
// those handlers, ascending per object, objects in order, where a waiting map's collision handlers
// widened to the descendants of the other object are kept as runs of those descendants'
// keys (`widened`, in object order), to be merged in when the pairs are made.
struct HandlerScan {
  static_assert(kEventTypeCount * kEventSubCount <= 1 << 16, "positions fit 16 bits");
  struct Collision {
    int32_t object, other;
  };
  struct Widened {
    int32_t object;
    uint32_t count;
    const int64_t* keys;
  };
  // A list position is below 2^16. Not cleared as it grows: only what is written is touched
  // (pages of a large list the scan does not reach are never faulted in).
  std::unique_ptr<uint16_t[]> positions;
  size_t positionRoom = 0;
  std::vector<uint16_t> listedOf;   // by index (an object lists each position once)
  std::vector<int32_t> listCounts;  // by position
  std::vector<Collision> collisions;
  std::vector<Widened> widened;
  std::vector<uint8_t> collides;  // by index
  bool handlersRead = false;
  bool physics = false;
};

// Reads each object's handler keys once (the maps of many objects are far apart in
// memory, and this read is most of a build's work); a map still waiting for its first use
// gives the keys it will hold.
void Scan(std::span<CObject* const> objects, const TypeLimits* limits, CollisionScan collisions,
          ObjectEventKeys* keys, HandlerScan* scan) {
  if (collisions != CollisionScan::kNone) scan->collides.assign(objects.size(), 0);
  // The positions are written in place, the list grown by doubling (most objects list a
  // few handlers).
  size_t used = 0;
  auto room = [&](size_t more) {
    if (used + more <= scan->positionRoom) return;
    const size_t grown = std::max(scan->positionRoom * 2, used + more);
    std::unique_ptr<uint16_t[]> moved(new uint16_t[grown]);
    if (used) std::copy_n(scan->positions.get(), used, moved.get());
    scan->positions = std::move(moved);
    scan->positionRoom = grown;
  };
  // Each type's listed sub-events, as one unsigned compare: a sub-event is listed when below
  // the type's bound (0 for a type not built).
  uint32_t bound[kEventTypeCount] = {};
  if (limits) {
    // Most objects list a few: room for four each costs nothing where none is written.
    room(objects.size() * 4 + 64);
    scan->listedOf.assign(objects.size(), 0);
    scan->listCounts.assign(size_t(kEventTypeCount * kEventSubCount), 0);
    for (int t = 0; t < kEventTypeCount; ++t) bound[t] = uint32_t(limits->last[t] + 1);
  }
  int32_t* const listCounts = scan->listCounts.data();
  const bool handlers = collisions == CollisionScan::kHandlers;
  // Listed collision keys take every widened key now; otherwise the widened runs only
  // mark the descendants (once for each other object) and are kept for the pairs.
  const bool listsCollisions = limits && limits->last[kEventCollision] >= 0;
  std::vector<uint8_t> widenedMarked;
  std::vector<int64_t> widenedKeys, inheritedCollisions;  // ascending
  scan->handlersRead = handlers;
  for (size_t i = 0; i < objects.size(); ++i) {
    if (i + 8 < objects.size()) __builtin_prefetch(objects[i + 8]);
    if (i + 4 < objects.size() && objects[i + 4] && objects[i + 4]->EventsMade())
      Object_PrefetchMaps(objects[i + 4]);
    CObject* o = objects[i];
    if (!o) continue;
    scan->physics = scan->physics || o->Physics().enabled;
    const size_t firstCollision = scan->collisions.size();
    uint16_t* out = nullptr;
    // Lists the key (when the build lists it) and notes a collision handler against an
    // object in range; true for a collision key.
    auto take = [&](int64_t key) {
      const uint32_t type = uint32_t(uint64_t(key) >> 32);
      const uint32_t sub = uint32_t(uint64_t(key));
      if (type >= uint32_t(kEventTypeCount)) return false;
      if (sub < bound[type]) {
        const uint16_t position = uint16_t(type * kEventSubCount + sub);
        *out++ = position;
        ++listCounts[position];
      }
      if (type != uint32_t(kEventCollision)) return false;
      if (collisions != CollisionScan::kNone && int32_t(sub) >= 0 &&
          int32_t(sub) < g_ObjectNextIndex && size_t(sub) < objects.size()) {
        scan->collides[i] = scan->collides[sub] = 1;
        if (handlers) scan->collisions.push_back({int32_t(i), int32_t(sub)});
      }
      return true;
    };
    auto startListing = [&](size_t most) {
      if (!limits) return;
      room(most);
      out = scan->positions.get() + used;
    };
    auto endListing = [&] {
      if (!limits) return;
      const size_t listed = size_t(out - (scan->positions.get() + used));
      scan->listedOf[i] = uint16_t(listed);
      used += listed;
    };
    if (!o->EventsMade() && !listsCollisions) {
      const ObjectEventKeys::Keys k = keys->Inherited(o);
      startListing(k.count);
      for (uint32_t n = 0; n < k.count; ++n) {
        const int64_t key = k[n];
        if (!take(key) || collisions == CollisionScan::kNone) continue;
        // The descendants of the other object take this object's handler too. They are
        // objects of the load, in range: this object is marked by the handler naming `other`
        // already, and they are marked once for each other object.
        const int32_t other = int32_t(uint32_t(uint64_t(key)));
        if (!handlers && other >= 0 && size_t(other) < widenedMarked.size() &&
            widenedMarked[size_t(other)])
          continue;
        const ObjectEventKeys::Keys d = keys->Descendants(other);
        if (d.count == 0) {
          // Nothing to widen to: the next handler naming `other` is passed over at once.
          if (!handlers && other >= 0 && size_t(other) < objects.size()) {
            if (widenedMarked.empty()) widenedMarked.assign(objects.size(), 0);
            widenedMarked[size_t(other)] = 1;
          }
          continue;
        }
        if (widenedMarked.empty()) widenedMarked.assign(objects.size(), 0);
        if (!widenedMarked[size_t(other)]) {
          widenedMarked[size_t(other)] = 1;
          for (uint32_t m = 0; m < d.count; ++m) scan->collides[size_t(uint32_t(d[m]))] = 1;
        }
        if (handlers)
          scan->widened.push_back({int32_t(i), d.count, reinterpret_cast<const int64_t*>(d.at)});
      }
      endListing();
    } else if (!o->EventsMade()) {
      widenedKeys.clear();
      inheritedCollisions.clear();
      const ObjectEventKeys::Keys k = keys->Inherited(o);
      for (uint32_t n = 0; n < k.count; ++n) {
        const int64_t key = k[n];
        if (int32_t(uint64_t(key) >> 32) != kEventCollision) continue;
        inheritedCollisions.push_back(key);
        const ObjectEventKeys::Keys d = keys->Descendants(int32_t(uint32_t(uint64_t(key))));
        for (uint32_t m = 0; m < d.count; ++m) widenedKeys.push_back(d[m]);
      }
      // The widened keys the map does not inherit, each once.
      std::sort(widenedKeys.begin(), widenedKeys.end());
      widenedKeys.erase(std::unique(widenedKeys.begin(), widenedKeys.end()), widenedKeys.end());
      startListing(k.count + widenedKeys.size());
      for (uint32_t n = 0; n < k.count; ++n) take(k[n]);
      for (const int64_t key : widenedKeys)
        if (!std::binary_search(inheritedCollisions.begin(), inheritedCollisions.end(), key))
          take(key);
      endListing();
    } else {
      const ObjectEventMap& events = o->EventsAsTheyStand();
      if (!events.entries) continue;
      startListing(size_t(events.count));
      for (int32_t n = 0; n < events.capacity; ++n) {
        const auto& e = events.entries[n];
        if (e.hash != 0 && e.value) take(e.key);
      }
      endListing();
    }
    if (scan->collisions.size() - firstCollision > 1)
      std::sort(scan->collisions.begin() + std::ptrdiff_t(firstCollision), scan->collisions.end(),
                [](const HandlerScan::Collision& x, const HandlerScan::Collision& y) {
                  return x.other < y.other;
                });
  }
}

// Appends every scanned handler's object to its list. Objects were visited in index
// order, so each list comes out ascending; each list grows in one step.
void AppendObjects(const HandlerScan& scan) {
  for (size_t position = 0; position < scan.listCounts.size(); ++position)
    if (scan.listCounts[position]) Reserve(int(position), scan.listCounts[position]);
  // Where each list's next entry goes.
  int32_t* next[kEventTypeCount * kEventSubCount];
  for (size_t position = 0; position < scan.listCounts.size(); ++position)
    next[position] = g_EventObjectLists[position].objects + g_EventObjectCounts[position];
  const uint16_t* at = scan.positions.get();
  for (size_t i = 0; i < scan.listedOf.size(); ++i)
    for (const uint16_t* end = at + scan.listedOf[i]; at < end; ++at) *next[*at]++ = int32_t(i);
  for (size_t position = 0; position < scan.listCounts.size(); ++position)
    g_EventObjectCounts[position] += scan.listCounts[position];
}

}  // namespace

void ObjectLists_BuildType(int type, int lastSub) {
  if (type < 0 || type >= kEventTypeCount) return;
  TypeLimits limits;
  limits.last[type] = lastSub >= kEventSubCount ? kEventSubCount - 1 : lastSub;
  HandlerScan scan;
  ObjectEventKeys keys;
  std::vector<CObject*> made;
  Scan(ObjectsByIndex(&made), &limits, CollisionScan::kNone, &keys, &scan);
  AppendObjects(scan);
}

namespace {

// Whether collision handlers give stored pairs (with physics or in pair mode) or only
// mark the objects that take part.
bool PairsKept(bool physics) {
  return physics || (g_GameHeader.featureFlags >> 57 & 1) != 0;
}

// The collision handlers of the last build, read when the pairs are first asked for: the
// pairs are made from them as the build would have made them (with the objects as they
// were then). Null while none wait.
struct WaitingPairs {
  std::vector<CObject*> objects;
  std::vector<HandlerScan::Collision> collisions;
  std::vector<HandlerScan::Widened> widened;
  std::unique_ptr<ObjectEventKeys> keys;  // holds the widened runs
};
WaitingPairs* g_waitingPairs = nullptr;

void ForgetPairs() {
  delete g_waitingPairs;
  g_waitingPairs = nullptr;
  MemoryManager_Free(g_CollisionPairs);
  g_CollisionPairs = nullptr;
  g_CollisionPairCount = g_CollisionPairCapacity = 0;
}

// Every collision handler of the build, the widened runs merged into their objects'
// handlers: by object, ascending by other object, each once.
std::vector<HandlerScan::Collision> AllCollisions(WaitingPairs& w) {
  if (w.widened.empty()) return std::move(w.collisions);
  const std::vector<HandlerScan::Collision>& c = w.collisions;
  const std::vector<HandlerScan::Widened>& v = w.widened;
  std::vector<HandlerScan::Collision> all;
  all.reserve(c.size());
  std::vector<int32_t> others;
  size_t n = 0, m = 0;
  while (n < c.size() || m < v.size()) {
    if (m == v.size() || (n < c.size() && c[n].object < v[m].object)) {
      all.push_back(c[n++]);
      continue;
    }
    const int32_t object = v[m].object;
    others.clear();
    for (; n < c.size() && c[n].object == object; ++n) others.push_back(c[n].other);
    for (; m < v.size() && v[m].object == object; ++m)
      for (uint32_t k = 0; k < v[m].count; ++k)
        others.push_back(int32_t(uint32_t(uint64_t(v[m].keys[k]))));
    std::sort(others.begin(), others.end());
    others.erase(std::unique(others.begin(), others.end()), others.end());
    for (const int32_t other : others) all.push_back({object, other});
  }
  return all;
}

// Stores each pair of objects joined by a collision handler once, as first met going
// through (object, other object) ascending, in one block of their number.
void MakePairs(WaitingPairs& w) {
  const std::vector<HandlerScan::Collision> c = AllCollisions(w);
  // Where each object's handlers start: they come by object, ascending by other object.
  std::vector<uint32_t> start(w.objects.size() + 1, 0);
  for (const auto& h : c) ++start[size_t(h.object) + 1];
  for (size_t k = 1; k < start.size(); ++k) start[k] += start[k - 1];
  auto handles = [&](int32_t object, int32_t other) {
    const auto first = c.begin() + std::ptrdiff_t(start[size_t(object)]);
    const auto last = c.begin() + std::ptrdiff_t(start[size_t(object) + 1]);
    const auto at = std::lower_bound(
        first, last, other,
        [](const HandlerScan::Collision& h, int32_t value) { return h.other < value; });
    return at != last && at->other == other;
  };
  std::vector<uint8_t> kept(c.size(), 0);
  int32_t count = 0;
  for (size_t n = 0; n < c.size(); ++n) {
    // The pair is stored already exactly when the smaller index came first and handles
    // the larger (the handlers read hold every one against an object in range).
    if (c[n].other < c[n].object && handles(c[n].other, c[n].object)) continue;
    kept[n] = 1;
    ++count;
  }
  if (count == 0) return;
  g_CollisionPairs = static_cast<CollisionPair*>(
      MemoryManager_Alloc(uint32_t(count) * sizeof(CollisionPair), __FILE__, __LINE__, false));
  g_CollisionPairCapacity = count;
  for (size_t n = 0; n < c.size(); ++n) {
    if (!kept[n]) continue;
    const int32_t i = c[n].object, j = c[n].other;
    g_CollisionPairs[g_CollisionPairCount++] = {i, j, w.objects[size_t(i)], w.objects[size_t(j)],
                                                1};
  }
}

// Marks the objects that take part in a collision and, when pairs are kept, keeps the
// handlers for the pairs to be made at their first use. A scan that read only which
// objects take part is read again for the handlers when it found physics.
void BuildCollisionPairs(std::span<CObject* const> objects, HandlerScan& scan,
                         std::unique_ptr<ObjectEventKeys> keys) {
  ForgetPairs();
  for (size_t i = 0; i < objects.size(); ++i)
    if (scan.collides[i] && objects[i]) objects[i]->flags |= kObjectCollides;
  if (!PairsKept(scan.physics)) return;
  if (!scan.handlersRead) {
    HandlerScan handlers;
    Scan(objects, nullptr, CollisionScan::kHandlers, keys.get(), &handlers);
    scan.collisions.swap(handlers.collisions);
    scan.widened.swap(handlers.widened);
  }
  if (scan.collisions.empty()) return;
  keys->KeepOnlyDescendants();
  g_waitingPairs = new WaitingPairs{{objects.begin(), objects.end()},
                                    std::move(scan.collisions),
                                    std::move(scan.widened),
                                    std::move(keys)};
}

}  // namespace

const CollisionPair* ObjectLists_CollisionPairs(int32_t* count) {
  if (g_waitingPairs) {
    MakePairs(*g_waitingPairs);
    delete g_waitingPairs;
    g_waitingPairs = nullptr;
  }
  *count = g_CollisionPairCount;
  return g_CollisionPairs;
}

void ObjectLists_BuildCollisionPairs() {
  std::vector<CObject*> made;
  const std::span<CObject* const> objects = ObjectsByIndex(&made);
  HandlerScan scan;
  auto keys = std::make_unique<ObjectEventKeys>();
  Scan(objects, nullptr, CollisionScan::kHandlers, keys.get(), &scan);
  BuildCollisionPairs(objects, scan, std::move(keys));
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
  std::vector<CObject*> made;
  const std::span<CObject* const> objects = ObjectsByIndex(&made);
  HandlerScan scan;
  auto keys = std::make_unique<ObjectEventKeys>();
  Scan(objects, &limits, PairsKept(false) ? CollisionScan::kHandlers : CollisionScan::kObjects,
       keys.get(), &scan);
  AppendObjects(scan);
  BuildCollisionPairs(objects, scan, std::move(keys));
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
  ForgetPairs();
}
