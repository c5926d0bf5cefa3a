// The R-tree of the room's instances and the collision searches through it.
#include <algorithm>
#include <cstddef>
#include <unordered_map>

#include "assets/object.h"
#include "assets/room.h"
#include "assets/room_table.h"
#include "run/bbox.h"
#include "run/collision_events.h"
#include "run/frame_hooks.h"
#include "run/instance_lists.h"
#include "run/rtree.h"
#include "run/rtree_core.h"
#include "vm/instance.h"

// Keeps one global R-tree in step with the boxes of the room's instances. kInstanceFlagIndexed
// marks an instance that is in the tree, and g_filings remembers the box it went in under, because
// a moved instance must be looked up by its old box. Changed instances wait on a dirty list until
// RTree_FlushDirty brings their boxes up to date; RTree_UpdateInstance replaces an entry when its
// box differs. A second list holds collision candidates. RTree_PrepareTarget files what a search
// target still lacks, and Collision_RegisterHooks ties everything to rooms, instances and frames.
int32_t CollisionPassSerial = 0;
// Set by the first RTree_PrepareTarget call with a negative target and cleared when a room is
// rebuilt with no instances left.
bool CollisionTrackAllObjects = false;

namespace {

constexpr int32_t kNodesPerBlock = 1024;
constexpr uint32_t kGone = kInstanceFlagDestroyed | kInstanceFlagDeactivated;

// Owned here. A pointer from RTree_Get is dead after the next NewTree or RoomDelete.
RTree* g_tree = nullptr;
// The room whose instances the tree holds; null for a tree no room has filled yet.
CRoom* g_treeRoom = nullptr;

// What the index keeps of an instance: the box it is filed under, and the serial of the
// collision stage that last searched from it.
struct Filing {
  RTreeBox box{0, 0, 0, 0};
  // Kept apart from the record's existence, since RTree_SetLastSearchedSerial can create a record
  // for an instance that is not in the tree.
  bool filed = false;
  int32_t searchedSerial = -1;
};
std::unordered_map<const CInstance*, Filing> g_filings;

// ---- Intrusive lists over the instance's own links -----------------------------------

// The sentinel: next is the head, prev the tail; empty when both point at it.
CInstanceListNode g_checkList = {&g_checkList, &g_checkList};
CInstanceListNode g_dirtyList = {&g_dirtyList, &g_dirtyList};
// ClearList does not touch this count, so whoever clears the dirty list must zero it too.
int32_t g_dirtyCount = 0;

constexpr int kCheckLink = 0;
constexpr int kDirtyLink = 1;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
constexpr size_t kLinksOffset = offsetof(CInstance, listNodes);
#pragma GCC diagnostic pop

// Steps back from an embedded link to the instance around it. The link index must match the list
// the node came from, and the sentinel must never be passed, as no instance surrounds it.
CInstance* InstanceOf(CInstanceListNode* node, int link) {
  return reinterpret_cast<CInstance*>(reinterpret_cast<char*>(node) - kLinksOffset -
                                      link * sizeof(CInstanceListNode));
}

// The node must be unlinked first; its former neighbours are not repaired here.
void LinkAtHead(CInstanceListNode* list, CInstanceListNode* node) {
  node->next = list->next;
  node->prev = list;
  list->next->prev = node;
  list->next = node;
}

void UnlinkNode(CInstanceListNode* node) {
  if (!node->Linked()) return;
  node->prev->next = node->next;
  node->next->prev = node->prev;
  // A node pointing at itself counts as unlinked, which makes a second unlink harmless.
  node->next = node->prev = node;
}

void ClearList(CInstanceListNode* list) {
  for (CInstanceListNode* n = list->next; n != list;) {
    // Read before the node is reset, because afterwards its next leads back to itself.
    CInstanceListNode* next = n->next;
    n->next = n->prev = n;
    n = next;
  }
  list->next = list->prev = list;
}

// The check keeps the count right when the instance was not on the list.
void DirtyUnlink(CInstance* inst) {
  CInstanceListNode* n = &inst->listNodes[kDirtyLink];
  if (!n->Linked()) return;
  UnlinkNode(n);
  --g_dirtyCount;
}

void DirtyMoveToHead(CInstance* inst) {
  DirtyUnlink(inst);
  LinkAtHead(&g_dirtyList, &inst->listNodes[kDirtyLink]);
  ++g_dirtyCount;
}

void CheckMoveToHead(CInstance* inst) {
  UnlinkNode(&inst->listNodes[kCheckLink]);
  LinkAtHead(&g_checkList, &inst->listNodes[kCheckLink]);
}

// ---- Boxes and filing ----------------------------------------------------------------

RTreeBox NormalisedBox(const CInstance* inst) {
  // A box can arrive flipped, while the tree needs min <= max: left 20 and right 5 become 5 to 20.
  return {std::min(inst->bbox_left, inst->bbox_right), std::min(inst->bbox_top, inst->bbox_bottom),
          std::max(inst->bbox_left, inst->bbox_right), std::max(inst->bbox_top, inst->bbox_bottom)};
}

void NewTree() {
  delete g_tree;
  g_tree = new RTree(kNodesPerBlock);
  // Nothing is filed in the new tree; the stage serials only matter within one stage.
  g_filings.clear();
}

// Removes the entry under the box it was filed under, else under the root's cover,
// which overlaps every entry.
void Unfile(CInstance* inst) {
  if (g_tree) {
    auto it = g_filings.find(inst);
    const RTreeBox box =
        it != g_filings.end() && it->second.filed ? it->second.box : NormalisedBox(inst);
    // The second try costs a walk of the whole tree, and happens only when the remembered or
    // current box did not lead to the entry.
    if (!g_tree->Remove(box, inst)) g_tree->Remove(g_tree->RootCover(), inst);
    // The record stays, so the instance's search serial survives a refiling.
    if (it != g_filings.end()) it->second.filed = false;
  }
  inst->instanceFlags &= ~kInstanceFlagIndexed;
}

// The caller must make sure the instance is not in the tree already, as Insert would add a second
// entry.
void File(CInstance* inst, const RTreeBox& box) {
  RTree_Get(true)->Insert(box, inst, 0);
  Filing& f = g_filings[inst];
  f.box = box;
  f.filed = true;
  inst->instanceFlags |= kInstanceFlagIndexed;
}

bool RTreeHasCollisionSprite(const CInstance* inst) {
  BBoxSpriteFacts facts{};
  return BBox_CollisionSprite(inst, &facts) >= 0;
}

// A query's entry of an instance not yet in the tree: its box without the refiling.
void FileForQuery(CInstance* inst) {
  // A refiling at this point, followed by File, would enter the instance twice.
  if (inst->instanceFlags & kInstanceFlagBBoxDirty) BBox_Compute(inst, false);
  File(inst, NormalisedBox(inst));
}

bool Fileable(const CInstance* inst) {
  return !(inst->instanceFlags & (kGone | kInstanceFlagIndexed));
}

}  // namespace

// ---- Lists -----------------------------------------------------------------------------

bool RTreeDirtyList_Contains(const CInstance* inst) {
  return inst->listNodes[kDirtyLink].Linked();
}

int32_t RTreeDirtyList_Count() {
  return g_dirtyCount;
}

CInstance* CollisionCheckList_First() {
  return g_checkList.next == &g_checkList ? nullptr : InstanceOf(g_checkList.next, kCheckLink);
}

// The instance must be on the list: an unlinked one would be returned as its own successor and the
// walk would never end. Fetch the next one before removing the current one.
CInstance* CollisionCheckList_Next(const CInstance* inst) {
  CInstanceListNode* n = inst->listNodes[kCheckLink].next;
  return n == &g_checkList ? nullptr : InstanceOf(n, kCheckLink);
}

bool CollisionCheckList_Contains(const CInstance* inst) {
  return inst->listNodes[kCheckLink].Linked();
}

// An instance already listed keeps its place, unlike in CheckMoveToHead.
void CollisionCheckList_Add(CInstance* inst) {
  if (!CollisionCheckList_Contains(inst)) LinkAtHead(&g_checkList, &inst->listNodes[kCheckLink]);
}

void CollisionCheckList_Remove(CInstance* inst) {
  if (CollisionCheckList_Contains(inst)) UnlinkNode(&inst->listNodes[kCheckLink]);
}

void CollisionCheckList_Clear() {
  ClearList(&g_checkList);
}

// ---- Instance entry points -------------------------------------------------------------

RTree* RTree_Get(bool create) {
  if (!g_tree && create) NewTree();
  return g_tree;
}

// The indexable flag is required in every case. Beyond it, one reason is enough: everything is
// tracked, the object collides or is kept indexed, or this instance is solid.
bool RTree_IsTracked(const CInstance* inst) {
  const CObject* obj = inst->object;
  if (!obj || !(obj->flags & kObjectIndexable)) return false;
  return CollisionTrackAllObjects || (obj->flags & (kObjectCollides | kObjectKeptIndexed)) ||
         (inst->instanceFlags & kInstanceFlagSolid);
}

int32_t RTree_LastSearchedSerial(const CInstance* inst) {
  auto it = g_filings.find(inst);
  return it == g_filings.end() ? -1 : it->second.searchedSerial;
}

void RTree_SetLastSearchedSerial(CInstance* inst, int32_t serial) {
  g_filings[inst].searchedSerial = serial;
}

void RTree_AddInstance(CInstance* inst) {
  RTree_Get(true);
  BBox_Compute(inst, true);
  if (inst->object && (inst->object->flags & kObjectCollides)) CheckMoveToHead(inst);
}

// Asks nearly the same as RTree_IsTracked but ignores CollisionTrackAllObjects and the indexable
// flag, so an instance tracked only through the global switch is not queued here.
void RTree_MarkInstanceDirty(CInstance* inst) {
  const CObject* obj = inst->object;
  if (!obj) return;
  const bool collides = obj->flags & kObjectCollides;
  if (!collides && !(obj->flags & kObjectKeptIndexed) &&
      !(inst->instanceFlags & kInstanceFlagSolid))
    return;
  DirtyMoveToHead(inst);
  if (collides) CheckMoveToHead(inst);
}

void RTree_UpdateInstance(CInstance* inst) {
  const bool inTree = inst->instanceFlags & kInstanceFlagIndexed;
  // A destroyed or deactivated instance is not entered anew, though one still in the tree goes on
  // to the checks below.
  if (!inTree && (inst->instanceFlags & kGone)) return;
  if (!RTree_IsTracked(inst)) return;
  RTree_Get(true);
  const RTreeBox box = NormalisedBox(inst);
  if (inTree) {
    auto it = g_filings.find(inst);
    // An unchanged box saves a removal and an insertion.
    if (it != g_filings.end() && it->second.filed && it->second.box == box) return;
    Unfile(inst);
  }
  File(inst, box);
}

// Unfile must come before the erase, since it reads the filed box from the record.
void RTree_RemoveInstance(CInstance* inst) {
  if (inst->instanceFlags & kInstanceFlagIndexed) Unfile(inst);
  DirtyUnlink(inst);
  CollisionCheckList_Remove(inst);
  g_filings.erase(inst);
}

void RTree_QueueRefile(CInstance* inst) {
  DirtyMoveToHead(inst);
}

void RTree_FlushDirty() {
  // Takes the head afresh each time and unlinks it before working on it, so an instance queued
  // again meanwhile is handled in the same flush.
  while (g_dirtyList.next != &g_dirtyList) {
    CInstance* inst = InstanceOf(g_dirtyList.next, kDirtyLink);
    DirtyUnlink(inst);
    if (inst->instanceFlags & kGone) continue;
    // A skeleton's box comes from its pose when it can be posed.
    if (inst->skeleton && g_BBoxHooks.skeletonBox) {
      int32_t box[4];
      if (g_BBoxHooks.skeletonBox(inst, box)) {
        inst->bbox_left = box[0];
        inst->bbox_top = box[1];
        inst->bbox_right = box[2];
        inst->bbox_bottom = box[3];
        // The pose has supplied the box and BBox_Compute is skipped, so the flag is cleared and
        // the tree updated by hand. When the hook answers false, the ordinary computation below
        // takes over.
        inst->instanceFlags &= ~kInstanceFlagBBoxDirty;
        RTree_UpdateInstance(inst);
        continue;
      }
    }
    BBox_Compute(inst, true);
  }
}

void RTree_Reset() {
  NewTree();
  // With no owner recorded, the tree counts as belonging to g_RunRoom until a room adds an
  // instance or a rebuild runs.
  g_treeRoom = nullptr;
  ClearList(&g_dirtyList);
  g_dirtyCount = 0;
  ClearList(&g_checkList);
}

void RTree_Rebuild(int32_t clearIndexed) {
  NewTree();
  g_treeRoom = g_RunRoom;
  CRoom* room = g_RunRoom;
  if (!room) return;
  if (clearIndexed) Object_ForEach([](CObject* o) { o->flags &= ~kObjectKeptIndexed; });
  for (CInstance* i = room->active.first; i; i = i->roomNext) {
    // The old entries went with the old tree. A flag left set would make RTree_UpdateInstance look
    // for an entry that the new tree does not have.
    i->instanceFlags &= ~kInstanceFlagIndexed;
    i->instanceFlags |= kInstanceFlagBBoxDirty;
    RTree_MarkInstanceDirty(i);
    if (!(i->instanceFlags & kGone) && i->object && (i->object->flags & kObjectIndexable))
      BBox_Compute(i, true);
  }
  // Deactivated instances are not filed, but their flags must still stop claiming a place in the
  // tree.
  for (CInstance* i = room->deactivated.first; i; i = i->roomNext)
    i->instanceFlags &= ~kInstanceFlagIndexed;
}

// Makes the tree ready for a search and answers 1 when it is, -1 when the object is missing or has
// no instances, and 2 when nothing was prepared: for targets from 100000 up and for objects with
// very few instances.
int32_t RTree_PrepareTarget(int32_t target, CObject** object) {
  if (object) *object = nullptr;
  RTree* tree = RTree_Get(true);
  if (target >= 100000) return 2;
  if (target >= 0) {
    CObject* obj = Object_FindByIndex(target);
    if (object) *object = obj;
    if (!obj || obj->allInstances.count == 0) return -1;
    // With a root at level 2, an object with a single instance gets 2 and is not indexed for the
    // search.
    if (obj->allInstances.count < tree->Root()->level) return 2;
    // These instances are already tracked, so nothing needs filing.
    if ((obj->flags & (kObjectCollides | kObjectKeptIndexed)) || CollisionTrackAllObjects) return 1;
    obj->MarkIndexed();
    for (auto* n = obj->allInstances.first; n; n = n->next)
      if (Fileable(n->item)) FileForQuery(n->item);
    return 1;
  }
  if (CollisionTrackAllObjects) return 1;
  // From here on every indexable object is tracked, so later calls return at the check above and
  // the pass over all objects is not repeated.
  CollisionTrackAllObjects = true;
  Object_ForEach([](CObject* o) {
    if (o->flags & (kObjectCollides | kObjectKeptIndexed)) return;
    o->flags |= kObjectKeptIndexed;
    // Unlike the single-object case, instances without a collision sprite are left out.
    for (auto* n = o->instances.first; n; n = n->next)
      if (Fileable(n->item) && RTreeHasCollisionSprite(n->item)) FileForQuery(n->item);
  });
  return 1;
}

// ---- Hooks -----------------------------------------------------------------------------

namespace {

// Rooms tell the index about themselves; a room other than the one the tree was filled
// from (a room cleared while another is current) leaves the tree alone.
bool OwnsTree(CRoom* room) {
  return room == g_treeRoom || (!g_treeRoom && room == g_RunRoom);
}

void RoomAdd(CRoom* room, CInstance* inst) {
  if (room) g_treeRoom = room;
  RTree_AddInstance(inst);
}

void RoomDelete(CRoom* room) {
  if (!OwnsTree(room)) return;
  delete g_tree;
  g_tree = nullptr;
  g_filings.clear();
}

// A room left with no instances at all is being reset: the objects forget the queries.
void RoomRebuild(CRoom* room) {
  if (!OwnsTree(room)) return;
  // Both lists must be empty; a room holding only deactivated instances keeps its objects' flags.
  const bool emptied = !room->active.first && !room->deactivated.first;
  RTree_Rebuild(emptied ? 1 : 0);
  if (emptied) CollisionTrackAllObjects = false;
}

}  // namespace

void Collision_RegisterHooks() {
  g_InstanceRunHooks.rtreeMarkInstanceDirty = RTree_MarkInstanceDirty;
  // Reads the switch at each call, so the hook's users see later changes.
  g_InstanceRunHooks.collisionTrackAllObjects = [] { return CollisionTrackAllObjects; };
  g_BBoxHooks.rtreeUpdateInstance = RTree_UpdateInstance;
  Instance_Hooks.rtreeRemoveInstance = RTree_RemoveInstance;
  g_RoomHooks.RTreeAdd = RoomAdd;
  g_RoomHooks.RTreeDelete = RoomDelete;
  g_RoomHooks.RTreeRebuild = RoomRebuild;
  g_RoomHooks.MarkInstanceDirty = RTree_MarkInstanceDirty;
  g_FrameHooks.CollisionPerformEvents = Collision_PerformEvents;
}
