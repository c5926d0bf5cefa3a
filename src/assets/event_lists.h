// The per-event object lists: for each (event type, sub-event) the ascending indices of
// the objects that have a handler, own or inherited, so an event pass touches only
// them; and the pairs of objects joined by collision handlers.
#pragma once
#include <cstdint>

class CObject;

constexpr int kEventTypeCount = 15;
constexpr int kEventSubCount = 256;

struct EventObjectList {
  int32_t capacity;
  int32_t* objects;
};
extern EventObjectList g_EventObjectLists[kEventTypeCount * kEventSubCount];
extern int32_t g_EventObjectCounts[kEventTypeCount * kEventSubCount];

struct CollisionPair {
  int32_t first, second;
  CObject* firstObject;
  CObject* secondObject;
  uint8_t active;
};
// The pairs as last made; a build leaves them to be made at their first use, so they are
// read through ObjectLists_CollisionPairs.
extern int32_t g_CollisionPairCount;
extern int32_t g_CollisionPairCapacity;
extern CollisionPair* g_CollisionPairs;
// The pairs of the last build (made at the first call after it) and their number.
const CollisionPair* ObjectLists_CollisionPairs(int32_t* count);

void ObjectLists_Build();
void ObjectLists_BuildType(int type, int lastSub);
void ObjectLists_BuildCollisionPairs();
void ObjectLists_Free();

inline int32_t ObjectLists_Count(int type, int sub) {
  return g_EventObjectCounts[type * kEventSubCount + sub];
}
inline const int32_t* ObjectLists_Objects(int type, int sub) {
  return g_EventObjectLists[type * kEventSubCount + sub].objects;
}
