// The depth-sorted instance lists of a room, the three per-step pending lists, the
// object change of an instance, its deactivation and its unlinking, and the state of
// an instance that only the game loop reads (sorted depth, the object it is leaving,
// its path and timeline record).
#pragma once
#include <cstdint>

class CInstance;
class CObject;
class CRoom;
struct RoomInstanceList;

// Instance flags of the game loop. 0x80 is set once an instance's destroy events ran.
constexpr uint32_t kInstanceFlagDestroyed = 0x1;
constexpr uint32_t kInstanceFlagDeactivated = 0x2;
constexpr uint32_t kInstanceFlagCreated = 0x4;
constexpr uint32_t kInstanceFlagBBoxDirty = 0x8;
constexpr uint32_t kInstanceFlagVisible = 0x10;
constexpr uint32_t kInstanceFlagSolid = 0x20;
constexpr uint32_t kInstanceFlagPersistent = 0x40;
constexpr uint32_t kInstanceFlagDestroyEventsRun = 0x80;
constexpr uint32_t kInstanceFlagCarried = 0x100;
constexpr uint32_t kInstanceFlagPrecise = 0x200;
constexpr uint32_t kInstanceFlagOnLayer = 0x400;
constexpr uint32_t kInstanceFlagTimelineRunning = 0x800;
constexpr uint32_t kInstanceFlagTimelineLoops = 0x1000;
constexpr uint32_t kInstanceFlagOutsideRoom = 0x2000;
constexpr uint32_t kInstanceFlagPlainTransform = 0x4000;
constexpr uint32_t kInstanceFlagIndexed = 0x8000;
// Made by a sequence for one of its instance tracks, which draws it (its layer does not).
constexpr uint32_t kInstanceFlagSequenceCreated = 0x10000;
constexpr uint32_t kInstanceFlagSequenceDriven = 0x20000;
constexpr uint32_t kInstanceFlagObjectChanged = 0x40000;
constexpr uint32_t kInstanceFlagInDeactivatedList = 0x80000;

// ---- Depth-sorted lists ----------------------------------------------------------------

// Smallest sorted depth first; an instance goes after every instance of its depth. Its
// sorted depth becomes its depth, so a later change of depth counts only on re-insertion.
void InstanceList_InsertByDepth(RoomInstanceList* list, CInstance* instance);
// True when the instance is a member of the list: its first, or linked after a neighbour.
bool InstanceList_Holds(const RoomInstanceList* list, const CInstance* instance);
// Relinks the neighbours and clears the instance's links; false, with nothing changed, for
// an instance the list does not hold (a script instance outside every room).
bool InstanceList_Remove(RoomInstanceList* list, CInstance* instance);
// The depth the instance was last inserted at (its depth when never inserted).
float Instance_GetSortedDepth(const CInstance* instance);
// Writes to `out` (room for the list's count), in the list's order, the members with any
// of `flags` set, at most `limit` of them, and answers how many; -1 (what `out` then
// holds is of no use) where the depth index does not vouch for the list (the caller
// then walks the links). The runs of equal depth are followed several at a time, so
// that the misses of a long list lying all over memory overlap instead of waiting one
// after another.
int32_t InstanceList_GatherFlagged(const RoomInstanceList* list, uint32_t flags, int32_t limit,
                                   CInstance** out);

// ---- Per-step pending lists ------------------------------------------------------------

enum InstancePendingList {
  kPendingObjectChanged = 0,
  kPendingActivationChanged = 1,
  kPendingDepthChanged = 2,
  kPendingListCount = 3,
};
struct InstancePointerList {
  CInstance** items = nullptr;
  int32_t capacity = 0;
  int32_t count = 0;
};
// The members in the order they joined. The reference stays good until the next change
// of that list.
const InstancePointerList& Instance_PendingList(InstancePendingList list);
// Appends unless present; the capacity doubles when full.
void Instance_AddToPendingList(InstancePendingList list, CInstance* instance);
void Instance_ClearPendingList(InstancePendingList list);
// Takes the instance out of all three lists (and out of the lists of an object it was
// leaving, so that nothing keeps a pointer to it once it is freed).
void Run_RemoveFromPendingLists(CInstance* instance);
void Instance_ResetPendingLists();
// End of step: every instance of the object-changed list completes its change and loses
// flag 0x40000; the list is emptied.
void Instance_CompletePendingObjectChanges();

// Set when an instance's deactivation changed; the room reorganises its active and
// deactivated lists at the end of the step and clears them.
extern bool g_RoomActiveListChanged;
extern bool g_RoomDeactivatedListChanged;

// ---- Object change, deactivation, unlinking ---------------------------------------------

// instance_change's work; the caller has refused an index that names no object.
void Instance_ChangeObject(CInstance* instance, int32_t objectIndex);
// Sets the object directly (saved games, construction); -1 is stored as 0.
void Instance_SetObjectIndex(CInstance* instance, int32_t objectIndex, bool addToObject);
void Instance_CompleteObjectChange(CInstance* instance);
void Instance_SetDeactivated(CInstance* instance, bool deactivated);
void Instance_Unlink(CInstance* instance);
// The sprite with its frame count and skeletal state (run/instance_variables_sprite.cpp).
void Instance_SetSpriteIndex(CInstance* instance, int32_t spriteIndex);
// Solid: flags 0x20 and 0x8 and the index marked dirty. Not solid: 0x20 cleared and the
// instance leaves the index, unless every object is tracked there or its object takes
// part in collision events or keeps its instances indexed.
void Instance_SetSolid(CInstance* instance, bool solid);

// ---- Path and timeline record ----------------------------------------------------------

struct CInstancePathTimeline {
  int32_t pathIndex = -1;
  float pathPosition = 0, pathPositionPrevious = 0, pathSpeed = 0, pathScale = 0;
  float pathOrientation = 0;
  int32_t pathEndAction = 0;
  float pathXStart = 0, pathYStart = 0;
  int32_t timelineIndex = -1;
  float timelinePosition = 0, timelinePrevious = 0, timelineSpeed = 1;
};
// The record, made on first use.
CInstancePathTimeline* Instance_PathTimeline(CInstance* instance);
// -1 while the instance has no record.
float Instance_GetTimelinePosition(const CInstance* instance);
float Instance_GetTimelineSpeed(const CInstance* instance);
float Instance_GetTimelinePrevious(const CInstance* instance);
int32_t Instance_GetTimelineIndex(const CInstance* instance);
void Instance_SetTimelinePosition(CInstance* instance, float position);
void Instance_SetTimelinePrevious(CInstance* instance, float position);
void Instance_SetTimelineSpeed(CInstance* instance, float speed);
void Instance_SetTimelineIndex(CInstance* instance, int32_t timeline);

// ---- Services of later modules ---------------------------------------------------------

// The spatial index and the physics world register these at start-up; while one is
// null the instance does without it.
struct InstanceRunHooks {
  void (*rtreeMarkInstanceDirty)(CInstance* instance) = nullptr;  // RTree_MarkInstanceDirty
  bool (*collisionTrackAllObjects)() = nullptr;                   // CollisionTrackAllObjects
};
extern InstanceRunHooks g_InstanceRunHooks;

// Fills the instance slots of the object model, the room and the runner hooks.
void Instance_RegisterHooks();
