// The collision stage of the frame step: the pairs of overlapping instances whose objects
// have collision events for each other, found through the spatial index from the
// instances on the check list, and the events run for each pair.
#pragma once
#include <cstdint>

class CInstance;

struct CollisionInstancePair {
  CInstance* instance;
  CInstance* other;
};
// The pairs recorded by the stage now running; it grows to twice max(capacity, 32).
struct CollisionPairArray {
  CollisionInstancePair* pairs = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
};
extern CollisionPairArray CollisionPairList;

// Once per frame (frames whose physics step did not run).
void Collision_PerformEvents();
// Runs the collision events of one pair when the two still overlap, moving solid pairs
// back to where they were.
void Collision_HandlePair(CInstance* instance, CInstance* other);
