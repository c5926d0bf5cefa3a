#include "assets/event_lists.h"

#include "assets/game_header.h"
#include "assets/object.h"
#include "core/memory_manager.h"

EventObjectList g_EventObjectLists[kEventTypeCount * kEventSubCount];
int32_t g_EventObjectCounts[kEventTypeCount * kEventSubCount];
int32_t g_CollisionPairCount = 0;
int32_t g_CollisionPairCapacity = 0;
CollisionPair* g_CollisionPairs = nullptr;

namespace {

void ClearType(int type) {
  for (int s = 0; s < kEventSubCount; ++s) g_EventObjectCounts[type * kEventSubCount + s] = 0;
}

void Append(int position, int32_t object) {
  EventObjectList& list = g_EventObjectLists[position];
  int32_t& count = g_EventObjectCounts[position];
  if (count >= list.capacity) {
    list.capacity += 5;
    list.objects = static_cast<int32_t*>(MemoryManager_Realloc(
        list.objects, uint32_t(list.capacity) * sizeof(int32_t), __FILE__, __LINE__));
  }
  list.objects[count++] = object;
}

}  // namespace

void ObjectLists_BuildType(int type, int lastSub) {
  for (int s = 0; s <= lastSub; ++s) {
    for (int32_t i = 0; i < g_ObjectNextIndex; ++i) {
      CObject* o = Object_FindByIndex(i);
      if (o && o->GetEvent(type, s)) Append(type * kEventSubCount + s, i);
    }
  }
}

void ObjectLists_BuildCollisionPairs() {
  MemoryManager_Free(g_CollisionPairs);
  g_CollisionPairs = nullptr;
  g_CollisionPairCount = g_CollisionPairCapacity = 0;
  bool physics = false;
  for (int32_t i = 0; i < g_ObjectNextIndex && !physics; ++i) {
    CObject* o = Object_FindByIndex(i);
    physics = o && o->physicsEnabled;
  }
  const bool pairs = physics || (g_GameHeader.featureFlags >> 57 & 1) != 0;
  for (int32_t i = 0; i < g_ObjectNextIndex; ++i) {
    CObject* a = Object_FindByIndex(i);
    if (!a) continue;
    for (int32_t j = 0; j < g_ObjectNextIndex; ++j) {
      if (!a->GetEvent(kEventCollision, j)) continue;
      CObject* b = Object_FindByIndex(j);
      if (!pairs) {
        a->flags |= kObjectCollides;
        if (b) b->flags |= kObjectCollides;
        continue;
      }
      const int32_t lo = i < j ? i : j, hi = i < j ? j : i;
      bool stored = false;
      for (int32_t k = 0; k < g_CollisionPairCount && !stored; ++k)
        stored = g_CollisionPairs[k].first == lo && g_CollisionPairs[k].second == hi;
      if (stored) continue;
      a->flags |= kObjectCollides;
      if (b) b->flags |= kObjectCollides;
      if (g_CollisionPairCount >= g_CollisionPairCapacity) {
        g_CollisionPairCapacity += 5;
        g_CollisionPairs = static_cast<CollisionPair*>(MemoryManager_Realloc(
            g_CollisionPairs, uint32_t(g_CollisionPairCapacity) * sizeof(CollisionPair), __FILE__,
            __LINE__));
      }
      g_CollisionPairs[g_CollisionPairCount++] = {i, j, a, b, 1};
    }
  }
}

void ObjectLists_Build() {
  struct Range {
    int type, last;
  };
  static const Range kRanges[] = {{0, 0},   {1, 0},  {2, 12},  {3, 16},   {5, 128},  {6, 128},
                                  {7, 128}, {8, 77}, {9, 128}, {10, 128}, {13, 128}, {14, 0}};
  bool collisionCleared = false;
  for (const Range& r : kRanges) {
    if (r.type == 5 && !collisionCleared) {
      ClearType(kEventCollision);
      collisionCleared = true;
    }
    ClearType(r.type);
    ObjectLists_BuildType(r.type, r.last);
  }
  ObjectLists_BuildCollisionPairs();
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
