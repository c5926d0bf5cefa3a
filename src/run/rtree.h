// The spatial index of the current room's instances: an R-tree over their boxes that the
// collision events and the collision queries search instead of walking every instance.
// Instances enter it lazily (only those that can matter: objects with collision events,
// objects a query asked about, solid instances); moving an instance only queues it on
// the dirty list, and the boxes are refiled in one batch before the next search.
#pragma once
#include <cstdint>

class CInstance;
class CObject;
class CRoom;
class RTree;

// Called when an instance is created or loaded into the room.
void RTree_AddInstance(CInstance* instance);
// Called whenever an instance's position, sprite, mask, scale or angle changes.
void RTree_MarkInstanceDirty(CInstance* instance);
// Called by the box computation once the instance's box is recomputed: refiles it when
// it is tracked and its box changed from the one it is filed under.
void RTree_UpdateInstance(CInstance* instance);
// Takes the instance out of the tree and off the dirty and check lists (before it is
// freed, unlinked or changes object).
void RTree_RemoveInstance(CInstance* instance);
// Re-files every instance whose box changed since the last flush.
void RTree_FlushDirty();
// Queues the instance for the next flush whatever its object (a box recomputed while a
// search runs, when the tree must not change).
void RTree_QueueRefile(CInstance* instance);
// A new empty tree; both lists emptied (room end, game end).
void RTree_Reset();
// A new tree holding the current room's tracked instances. With `clearIndexed` the
// objects forget that a query asked about them (room clear).
void RTree_Rebuild(int32_t clearIndexed);
// Readies the tree for a query over `target` (-3 all, an object index, or an instance
// id): -1 nothing can match, 1 search the tree, 2 walk the instances. `object` receives
// the target object (null when the target is not an object or names none).
int32_t RTree_PrepareTarget(int32_t target, CObject** object);

// The tree of the current room; with `create`, made when absent.
RTree* RTree_Get(bool create);
// Whether the instance is entitled to an entry: its object may enter the tree (0x10)
// and every object is tracked, or its object takes part in collision events (0x08) or
// was asked about (0x20), or the instance is solid.
bool RTree_IsTracked(const CInstance* instance);
// The stage serial of the collision stage that last searched from the instance; -1
// when none.
int32_t RTree_LastSearchedSerial(const CInstance* instance);
void RTree_SetLastSearchedSerial(CInstance* instance, int32_t serial);

// Incremented at the end of each collision stage.
extern int32_t CollisionPassSerial;
// Set by the first query over all instances; every object is then tracked until the room
// is cleared.
extern bool CollisionTrackAllObjects;

// Instances whose box must be refiled; new members go to the head, each at most once.
bool RTreeDirtyList_Contains(const CInstance* instance);
int32_t RTreeDirtyList_Count();
// Instances the next collision stage searches from; new members go to the head.
CInstance* CollisionCheckList_First();
CInstance* CollisionCheckList_Next(const CInstance* instance);
bool CollisionCheckList_Contains(const CInstance* instance);
// Links at the head unless already on the list.
void CollisionCheckList_Add(CInstance* instance);
void CollisionCheckList_Remove(CInstance* instance);
void CollisionCheckList_Clear();

// Fills the hooks the instances, boxes and rooms call the index through.
void Collision_RegisterHooks();
