// The commands that move the calling instance directly: contact, outside, bounce, random
// placement, snapping, moving towards a point, wrapping and the motion vector. The _all
// forms test against every instance, the others against solid ones. Each raises "current
// self is not an instance" when self is not an instance.
#pragma once
#include <cstdint>

class CInstance;

// Whether self could stand at (x, y): no solid instance there, or with `all` none at all.
bool Movement_PlaceFree(CInstance* self, float x, float y, bool all);

void Command_MoveContact(CInstance* self, float direction, float maxDistance, bool all);
void Command_MoveOutside(CInstance* self, float direction, float maxDistance, bool all);
void Command_MoveBounce(CInstance* self, bool advanced, bool all);
void Command_MoveRandom(CInstance* self, float hsnap, float vsnap);
void Command_MoveSnap(CInstance* self, float hsnap, float vsnap);
bool Command_PlaceSnapped(CInstance* self, float hsnap, float vsnap);
void Command_MoveTowardsPoint(CInstance* self, float x, float y, float speed);
void Command_MoveWrap(CInstance* self, bool horizontal, bool vertical, float margin);
void Command_MotionSet(CInstance* self, float direction, float speed);
void Command_MotionAdd(CInstance* self, float direction, float speed);

// Hands the movement built-ins to the game family.
void Movement_ProvideGameFunctions();
