// The collision stage of the frame step.
#include "run/collision_events.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "assets/object.h"
#include "run/bbox.h"
#include "run/event_dispatch.h"
#include "run/instance_lists.h"
#include "run/motion.h"
#include "run/pass_standard.h"
#include "run/rtree.h"
#include "run/rtree_core.h"
#include "vm/instance.h"

// Finds overlapping instance pairs through the tree and then runs their collision events. The work
// is in two phases: Collision_PerformEvents searches with the box of each instance on the check
// list while PairCallback fills CollisionPairList, and the recorded pairs go to
// Collision_HandlePair only after the searches are over. Between the phases the check list is
// emptied and refilled with the instances KeepsChecking picked, so what pair handling adds
// afterwards stays on it.
CollisionPairArray CollisionPairList;

namespace {

constexpr uint32_t kGone = kInstanceFlagDestroyed | kInstanceFlagDeactivated;

void AddPair(CInstance* a, CInstance* b) {
  CollisionPairArray& l = CollisionPairList;
  // The first growth from 0 gives 2 * 32 = 64 entries, the next 128. realloc on the initial null
  // pointer acts as malloc.
  if (l.count == l.capacity) {
    const int32_t capacity = 2 * std::max(l.capacity, 32);
    l.pairs = static_cast<CollisionInstancePair*>(
        std::realloc(l.pairs, sizeof(CollisionInstancePair) * capacity));
    l.capacity = capacity;
  }
  l.pairs[l.count++] = {a, b};
}

// An event on either side is enough, because Collision_HandlePair performs the event in both
// directions.
bool HasCollisionEvent(CInstance* a, CInstance* b) {
  return (a->object && a->object->GetEvent(kEventCollision, b->object_index)) ||
         (b->object && b->object->GetEvent(kEventCollision, a->object_index));
}

// A pair seen from B's side already (B searched in this stage) is not recorded again.
bool PairCallback(CInstance* b, void* context) {
  CInstance* a = static_cast<CInstance*>(context);
  if (b == a || RTree_LastSearchedSerial(b) == CollisionPassSerial) return true;
  if (HasCollisionEvent(a, b)) AddPair(a, b);
  return true;
}

// Instances with animated precise masks may meet without moving: they stay on the list.
bool KeepsChecking(const CInstance* inst) {
  if (!(inst->instanceFlags & kInstanceFlagPrecise)) return false;
  BBoxSpriteFacts facts{};
  return BBox_CollisionSprite(inst, &facts) >= 0 && facts.frameCount > 1;
}

void MoveBack(CInstance* inst) {
  Motion_SetPosition(inst, inst->xprevious, inst->yprevious);
  CInstancePathTimeline* path = inst->pathState;
  if (path && path->pathIndex >= 0) path->pathPosition = path->pathPositionPrevious;
}

bool Overlap(CInstance* a, CInstance* b) {
  return BBox_Collision(a, b, true, true);
}

}  // namespace

void Collision_PerformEvents() {
  PassProfileScope profile(6, 0);
  CollisionPairList.count = 0;
  if (RTree* tree = RTree_Get(false)) {
    RTree_FlushDirty();
    std::vector<CInstance*> keep;
    for (CInstance* a = CollisionCheckList_First(); a;) {
      CInstance* next = CollisionCheckList_Next(a);
      // The successor was read before this removal, so the walk does not depend on a's place in
      // the list.
      CollisionCheckList_Remove(a);
      if (!(a->instanceFlags & kGone)) {
        const int32_t min[2] = {std::min(a->bbox_left, a->bbox_right),
                                std::min(a->bbox_top, a->bbox_bottom)};
        const int32_t max[2] = {std::max(a->bbox_left, a->bbox_right),
                                std::max(a->bbox_top, a->bbox_bottom)};
        tree->Search(min, max, PairCallback, a);
        if (KeepsChecking(a)) keep.push_back(a);
        // Marked after its own search: if A and B are both listed and overlap, A's search records
        // the pair and B's search then skips A.
        RTree_SetLastSearchedSerial(a, CollisionPassSerial);
      }
      a = next;
    }
    // The new serial makes every mark set above stale for the next run.
    ++CollisionPassSerial;
    CollisionCheckList_Clear();
    for (CInstance* a : keep) CollisionCheckList_Add(a);
  } else {
    ++CollisionPassSerial;
  }
  for (int32_t i = 0; i < CollisionPairList.count; ++i)
    Collision_HandlePair(CollisionPairList.pairs[i].instance, CollisionPairList.pairs[i].other);
}

void Collision_HandlePair(CInstance* a, CInstance* b) {
  // Tested again because the events of an earlier pair may have moved or deactivated either
  // instance.
  if ((a->instanceFlags & kInstanceFlagDeactivated) ||
      (b->instanceFlags & kInstanceFlagDeactivated) || !Overlap(a, b))
    return;
  if (b->object && (b->object->flags & kObjectCollides)) CollisionCheckList_Add(b);
  // A lambda, not a stored value: the events may change the solid flag, and it is asked again
  // after them.
  auto solid = [&] { return ((a->instanceFlags | b->instanceFlags) & kInstanceFlagSolid) != 0; };
  if (solid()) {
    MoveBack(a);
    MoveBack(b);
  }
  Event_Perform(a, b, kEventCollision, b->object_index);
  Event_Perform(b, a, kEventCollision, a->object_index);
  if (!solid()) return;
  // Both were moved back before the events, so each now takes its path and speed step anew; if
  // they still meet, both go back once more.
  for (CInstance* i : {a, b}) {
    Motion_AdvancePath(i);
    Motion_SetPosition(i, i->x + i->hspeed, i->y + i->vspeed);
  }
  if (Overlap(a, b)) {
    MoveBack(a);
    MoveBack(b);
  }
}
