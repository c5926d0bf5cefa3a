// The placement and collision queries.
#include "run/collision_queries.h"

#include <algorithm>
#include <cassert>
#include <cfloat>
#include <climits>
#include <cmath>

#include "assets/instance_iterator.h"
#include "assets/object.h"
#include "assets/room.h"
#include "assets/room_table.h"
#include "core/console.h"
#include "core/rvalue.h"
#include "core/value_convert.h"
#include "data/ds_list.h"
#include "run/bbox.h"
#include "run/instance_lists.h"
#include "run/instance_map.h"
#include "run/motion.h"
#include "run/rtree.h"
#include "run/rtree_core.h"
#include "vm/instance.h"
#include "vm/object_base.h"
#include "vm/runtime_error.h"

namespace {

// Finds the instances that a shape, a point or an instance at a trial position would touch, and
// also measures distances and tests plain geometry. Queries that can use the tree ask
// RTree_PrepareTarget whether the target matches nothing, is to be walked or is to be searched. A
// walk runs a test through WalkTarget; a search flushes the tree, fills g_query under a QueryScope
// and lets a callback test each candidate and leave the answer there. Placement queries hold self
// at the trial position with TrialPosition meanwhile. The geometry functions at the end touch no
// instance and no shared state.
constexpr uint32_t kQueriesGone = kInstanceFlagDestroyed | kInstanceFlagDeactivated;
constexpr int32_t kAll = -3;
// Splits the target numbers: 0 to 99999 are object indexes, 100000 and up are instance ids.
constexpr int32_t kFirstInstanceId = 100000;

// The answers of RTree_PrepareTarget as the queries read them. They test for kNoMatch and kWalk
// and treat whatever is left as a tree search.
enum PrepareResult : int32_t { kNoMatch = -1, kSearchTree = 1, kWalk = 2 };

// The state of the query whose tree search is running. One query at a time: a callback
// that started another would overwrite it.
struct QueryState {
  bool running = false;
  int32_t target = 0;
  CInstance* self = nullptr;
  bool notme = false;
  bool precise = false;
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  CInstance* found = nullptr;
  // Null means the first match ends the search; otherwise every match is appended and the search
  // runs on.
  CollisionMatches* matches = nullptr;
  // Its starting value depends on the query: the empty and free tests start at true and a hit
  // clears it, while the point test starts at false and a hit sets it.
  bool result = false;
};
QueryState g_query;

// Resets the whole state on entry, so a query needs to fill in just the fields its callback reads.
// The destructor runs after the return value has been read from g_query. The assert disappears in
// builds with NDEBUG.
class QueryScope {
 public:
  QueryScope() {
    assert(!g_query.running && "a collision query started inside another");
    g_query = QueryState{};
    g_query.running = true;
  }
  ~QueryScope() { g_query.running = false; }
  QueryScope(const QueryScope&) = delete;
  QueryScope& operator=(const QueryScope&) = delete;
};

// Callers run this before they look at the room, so the error is raised even when no room is
// running. They use self as an instance right afterwards and so rely on the throw not returning.
void RequireInstance(CInstance* self) {
  if (!Instance_OfSelf(self)) VM_ThrowErrorText("current self is not an instance");
}

// Toward zero, kept inside the integer range.
int32_t Trunc(float v) {
  // Written as a negated comparison so that NaN, which fails every comparison, also ends here and
  // never reaches the cast, which would be undefined for it. An ordinary value such as -2.7
  // becomes -2.
  if (!(v > -2147483648.0f)) return INT32_MIN;
  if (v >= 2147483648.0f) return INT32_MAX;
  return int32_t(v);
}

bool Live(const CInstance* i) {
  return !(i->instanceFlags & kQueriesGone);
}

// The tree callbacks' test of the target.
bool TargetMatches(const CInstance* i, int32_t target, const char* unsureText) {
  // The order matters: -3 and ids are settled first, so what remains is compared as an object
  // index, which also accepts instances whose object has the target as an ancestor. A negative
  // number other than -3 gets that far too, after the console message if a text was given.
  if (target == kAll) return true;
  if (target >= kFirstInstanceId) return i->id == target;
  if (target < 0 && unsureText && DebugConsole) DebugConsole->Output("%s\n", unsureText);
  return i->object_index == target || (i->object && i->object->HasAncestor(target));
}

// Records a match; true when the search should go on.
bool Record(CInstance* i) {
  // Keeps the first match in either mode, so found equals the first entry of a list that was empty
  // at the start.
  if (!g_query.found) g_query.found = i;
  if (!g_query.matches) return false;
  g_query.matches->push_back(i);
  return true;
}

// Walks the instances a target names in their order, skipping destroyed and deactivated
// ones; `visit` answers false to stop.
template <typename Visit>
void WalkTarget(int32_t target, Visit&& visit) {
  // Without a room nothing is visited, and neither is anything for a negative target other than
  // -3, so callers see "no match". Inside the loops the next element is read before the visit, so
  // the walk does not depend on the links of the instance just visited.
  if (!g_RunRoom) return;
  if (target == kAll) {
    for (CInstance* i = g_RunRoom->active.first; i;) {
      CInstance* next = i->roomNext;
      if (Live(i) && !visit(i)) return;
      i = next;
    }
  } else if (target >= kFirstInstanceId) {
    CInstance* i = InstanceIdMap_Find(target);
    if (i && Live(i)) visit(i);
  } else if (target >= 0) {
    CObject* obj = Object_FindByIndex(target);
    if (!obj) return;
    for (auto* n = obj->allInstances.first; n;) {
      auto* next = n->next;
      if (n->item && Live(n->item) && !visit(n->item)) return;
      n = next;
    }
  }
}

// The walking form of a shape query: the first match, or every match into the list.
template <typename Test>
CInstance* WalkShape(CInstance* self, int32_t target, bool notme, CollisionMatches* matches,
                     Test&& test) {
  // Only an instance can be left out of its own query.
  self = Instance_OfSelf(self);
  // The target is self's own id and self is left out, so nothing could match.
  if (notme && self && target == self->id) return nullptr;
  CInstance* found = nullptr;
  WalkTarget(target, [&](CInstance* i) {
    // In this lambda true means "go on", also for instances that do not match; false is returned
    // for the first match when no list is wanted.
    if (notme && i == self) return true;
    if (!test(i)) return true;
    if (!found) found = i;
    if (!matches) return false;
    matches->push_back(i);
    return true;
  });
  return found;
}

// ---- Tree callbacks --------------------------------------------------------------------

// The exact tests refresh a dirty box, which would refile it in the tree being searched:
// such a box is recomputed here without the refiling and refiled at the next flush.
void SettleBox(CInstance* i) {
  if (!(i->instanceFlags & kInstanceFlagBBoxDirty)) return;
  BBox_Compute(i, false);
  RTree_QueueRefile(i);
}

// The cheap state checks come first. The box is settled before the target is compared, so callers
// can go straight to the exact test once this returns true.
bool Candidate(CInstance* i, const char* unsureText) {
  if (!Live(i) || i->objectKind != OBJECT_KIND_INSTANCE) return false;
  SettleBox(i);
  if (!TargetMatches(i, g_query.target, unsureText)) return false;
  return !(g_query.notme && i == g_query.self);
}

bool RectangleCallback(CInstance* i, void*) {
  if (!Candidate(i, "not sure if this should happen")) return true;
  if (!BBox_CollisionRectangle(i, g_query.x1, g_query.y1, g_query.x2, g_query.y2, g_query.precise))
    return true;
  return Record(i);
}

bool LineCallback(CInstance* i, void*) {
  if (!Candidate(i, "not sure if this should happen")) return true;
  if (!BBox_CollisionLine(i, g_query.x1, g_query.y1, g_query.x2, g_query.y2, g_query.precise))
    return true;
  return Record(i);
}

bool PlaceCallback(CInstance* i, void*) {
  // Self is left out here without regard to notme, since an instance at its trial position would
  // otherwise meet itself.
  if (i == g_query.self || !Candidate(i, "Not sure if this should happen")) return true;
  if (!BBox_Collision(g_query.self, i, true, false)) return true;
  return Record(i);
}

bool EmptyCallback(CInstance* i, void*) {
  if (i->id == g_query.self->id || !Candidate(i, nullptr)) return true;
  if (!BBox_Collision(g_query.self, i, true, false)) return true;
  // One overlap decides the answer, so the search is stopped.
  g_query.result = false;
  return false;
}

bool FreeCallback(CInstance* i, void*) {
  // Candidate is not used because this query has no target: the reset state holds 0, which
  // TargetMatches would take for object index 0. Its other checks are repeated here, after the
  // cheap solid test.
  if (!(i->instanceFlags & kInstanceFlagSolid) || i->id == g_query.self->id) return true;
  if (!Live(i) || i->objectKind != OBJECT_KIND_INSTANCE) return true;
  SettleBox(i);
  if (!BBox_Collision(g_query.self, i, true, false)) return true;
  g_query.result = false;
  return false;
}

bool PointCallback(CInstance* i, void*) {
  if (!Candidate(i, nullptr)) return true;
  if (!BBox_CollisionPoint(i, g_query.x1, g_query.y1, true)) return true;
  g_query.result = true;
  return false;
}

// Reads self's box as it stands, so it has to be called while the TrialPosition is alive. The
// edges are sorted because left may exceed right, or top exceed bottom.
void SearchBox(const CInstance* self, RTreeCallback callback) {
  const int32_t min[2] = {std::min(self->bbox_left, self->bbox_right),
                          std::min(self->bbox_top, self->bbox_bottom)};
  const int32_t max[2] = {std::max(self->bbox_left, self->bbox_right),
                          std::max(self->bbox_top, self->bbox_bottom)};
  RTree_Get(true)->Search(min, max, callback, nullptr);
}

// Self moved to (x, y) for the length of a test, and back with the box it had there.
// `fileTrialBox`: the box at (x, y) is filed in the index like any recomputed box.
class TrialPosition {
 public:
  // Call BBox_Refresh on self first: the edges saved here are written back as the box of the
  // original position, and a stale box would be restored as stale. The members are initialised
  // before the body moves self, so they hold the old position.
  TrialPosition(CInstance* self, float x, float y, bool fileTrialBox)
      : self_(self),
        x_(self->x),
        y_(self->y),
        box_{self->bbox_left, self->bbox_top, self->bbox_right, self->bbox_bottom} {
    Motion_SetPosition(self, x, y);
    // Computed at once rather than left dirty, because SearchBox reads the edges directly.
    if (self->instanceFlags & kInstanceFlagBBoxDirty) BBox_Compute(self, fileTrialBox);
  }
  // Runs on every way out of the query, including early returns. The position goes back first and
  // the edges are then written over whatever that move did to them.
  ~TrialPosition() {
    Motion_SetPosition(self_, x_, y_);
    self_->bbox_left = box_[0];
    self_->bbox_top = box_[1];
    self_->bbox_right = box_[2];
    self_->bbox_bottom = box_[3];
  }
  TrialPosition(const TrialPosition&) = delete;
  TrialPosition& operator=(const TrialPosition&) = delete;

 private:
  CInstance* self_;
  float x_, y_;
  int32_t box_[4];
};

// The whole pixel holding a coordinate, kept inside the integer range.
int32_t PixelFloor(float v) {
  return Double_FloorInt32(v);
}

// The pixels of the box from (x1, y1) to (x2, y2), corners in either order: every
// instance box the exact tests can accept overlaps it.
void PixelBox(float x1, float y1, float x2, float y2, int32_t min[2], int32_t max[2]) {
  // For x1 = 10.6 and x2 = 2.3 this gives 2 to 10: sorting comes before rounding, so min never
  // exceeds max.
  min[0] = PixelFloor(std::min(x1, x2));
  min[1] = PixelFloor(std::min(y1, y2));
  max[0] = PixelFloor(std::max(x1, x2));
  max[1] = PixelFloor(std::max(y1, y2));
}

// Adds to the end in match order, leaving what the list already held. Ids are stored as doubles.
void AppendIds(CDS_List* list, const CollisionMatches& matches) {
  for (CInstance* i : matches) {
    RValue id(double(i->id));
    list->Add(&id);
  }
}

}  // namespace

// ---- Shape queries ---------------------------------------------------------------------

CInstance* Collision_Point(CInstance* self, float x, float y, int32_t obj, bool precise, bool notme,
                           CollisionMatches* matches) {
  // There is no tree form of this query; each instance of the target is tested. The ellipse query
  // below works the same way.
  return WalkShape(self, obj, notme, matches,
                   [&](CInstance* i) { return BBox_CollisionPoint(i, x, y, precise); });
}

CInstance* Collision_Ellipse(CInstance* self, float x1, float y1, float x2, float y2, int32_t obj,
                             bool precise, bool notme, CollisionMatches* matches) {
  return WalkShape(self, obj, notme, matches,
                   [&](CInstance* i) { return BBox_CollisionEllipse(i, x1, y1, x2, y2, precise); });
}

CInstance* Collision_RectangleWalk(CInstance* self, float x1, float y1, float x2, float y2,
                                   int32_t obj, bool precise, bool notme,
                                   CollisionMatches* matches) {
  return WalkShape(self, obj, notme, matches, [&](CInstance* i) {
    return BBox_CollisionRectangle(i, x1, y1, x2, y2, precise);
  });
}

CInstance* Collision_LineWalk(CInstance* self, float x1, float y1, float x2, float y2, int32_t obj,
                              bool precise, bool notme, CollisionMatches* matches) {
  return WalkShape(self, obj, notme, matches,
                   [&](CInstance* i) { return BBox_CollisionLine(i, x1, y1, x2, y2, precise); });
}

CInstance* Collision_Rectangle(CInstance* self, float x1, float y1, float x2, float y2, int32_t obj,
                               bool precise, bool notme, CollisionMatches* matches) {
  if (!g_RunRoom) return nullptr;
  const int32_t how = RTree_PrepareTarget(obj, nullptr);
  if (how == kNoMatch) return nullptr;
  if (how == kWalk)
    return Collision_RectangleWalk(self, x1, y1, x2, y2, obj, precise, notme, matches);
  // Has to come before the search, so that boxes still waiting to be filed are in the tree where
  // the search can find them. During the search the callbacks merely queue further refiling.
  RTree_FlushDirty();
  QueryScope scope;
  // Fills every field by position, so the order must follow the declaration of QueryState. The
  // leading true keeps the running mark that QueryScope has just set.
  g_query = {true, obj, self, notme, precise, x1, y1, x2, y2, nullptr, matches, false};
  int32_t min[2], max[2];
  PixelBox(x1, y1, x2, y2, min, max);
  RTree_Get(true)->Search(min, max, RectangleCallback, nullptr);
  return g_query.found;
}

CInstance* Collision_Line(CInstance* self, float x1, float y1, float x2, float y2, int32_t obj,
                          bool precise, bool notme, CollisionMatches* matches) {
  if (!g_RunRoom) return nullptr;
  const int32_t how = RTree_PrepareTarget(obj, nullptr);
  if (how == kNoMatch) return nullptr;
  if (how == kWalk) return Collision_LineWalk(self, x1, y1, x2, y2, obj, precise, notme, matches);
  RTree_FlushDirty();
  QueryScope scope;
  g_query = {true, obj, self, notme, precise, x1, y1, x2, y2, nullptr, matches, false};
  // The candidates are the boxes the line's own box meets: the line test of the exact
  // check clips with real end points, which a search with whole-pixel end points can miss.
  int32_t min[2], max[2];
  PixelBox(x1, y1, x2, y2, min, max);
  RTree_Get(true)->Search(min, max, LineCallback, nullptr);
  return g_query.found;
}

// ---- Placement queries -----------------------------------------------------------------

CInstance* Collision_InstancePlaceWalk(CInstance* self, float x, float y, int32_t obj,
                                       CollisionMatches* matches) {
  // Refreshed before the trial starts, so that the box TrialPosition saves belongs to the present
  // position.
  BBox_Refresh(self);
  TrialPosition trial(self, x, y, true);
  CInstance* found = nullptr;
  WalkTarget(obj, [&](CInstance* i) {
    if (i == self || !BBox_Collision(self, i, true, true)) return true;
    if (!found) found = i;
    if (!matches) return false;
    matches->push_back(i);
    return true;
  });
  return found;
}

CInstance* Collision_InstancePlace(CInstance* self, float x, float y, int32_t obj,
                                   CollisionMatches* matches) {
  RequireInstance(self);
  if (!g_RunRoom) return nullptr;
  const int32_t how = RTree_PrepareTarget(obj, nullptr);
  if (how == kNoMatch) return nullptr;
  if (how == kWalk) return Collision_InstancePlaceWalk(self, x, y, obj, matches);
  // The order counts: self's own box is brought up to date and the tree flushed while self is
  // still in place, and only then is it moved. Passing false keeps the trial box out of the index
  // for this query.
  BBox_Refresh(self);
  RTree_FlushDirty();
  TrialPosition trial(self, x, y, false);
  QueryScope scope;
  g_query.target = obj;
  g_query.self = self;
  // The other fields keep their reset values; PlaceCallback leaves self out by itself and needs no
  // notme.
  g_query.matches = matches;
  SearchBox(self, PlaceCallback);
  return g_query.found;
}

bool Collision_PlaceEmptyWalk(CInstance* self, float x, float y, int32_t obj) {
  BBox_Refresh(self);
  TrialPosition trial(self, x, y, true);
  bool empty = true;
  WalkTarget(obj, [&](CInstance* i) {
    // Self is passed over by id; the first other overlap clears the answer and ends the walk.
    if (i->id == self->id || !BBox_Collision(self, i, true, true)) return true;
    empty = false;
    return false;
  });
  return empty;
}

bool Command_PlaceEmpty(CInstance* self, float x, float y, int32_t obj) {
  RequireInstance(self);
  // With no room, or no instance matching the target, there is nothing in the way, so the answer
  // is true.
  if (!g_RunRoom) return true;
  const int32_t how = RTree_PrepareTarget(obj, nullptr);
  if (how == kNoMatch) return true;
  if (how == kWalk) return Collision_PlaceEmptyWalk(self, x, y, obj);
  BBox_Refresh(self);
  TrialPosition trial(self, x, y, true);
  // Unlike in Collision_InstancePlace the trial box is filed here, so the flush follows the move
  // and handles what the move left waiting before the search begins.
  RTree_FlushDirty();
  QueryScope scope;
  g_query.target = obj;
  g_query.self = self;
  // Starts as "empty"; EmptyCallback clears it at the first overlap.
  g_query.result = true;
  SearchBox(self, EmptyCallback);
  return g_query.result;
}

bool Command_PlaceFree(CInstance* self, float x, float y) {
  RequireInstance(self);
  if (!g_RunRoom) return true;
  // No RTree_PrepareTarget step, as there is no target to prepare: the tree is searched for solid
  // instances of any object.
  BBox_Refresh(self);
  TrialPosition trial(self, x, y, true);
  RTree_FlushDirty();
  QueryScope scope;
  g_query.self = self;
  g_query.result = true;
  SearchBox(self, FreeCallback);
  return g_query.result;
}

CInstance* Command_InstancePlace(CInstance* self, float x, float y, int32_t obj, CDS_List* list) {
  // Without a list the search may stop at the first match. With one, all matches are gathered
  // first and their ids appended once the query has ended.
  if (!list) return Collision_InstancePlace(self, x, y, obj, nullptr);
  CollisionMatches matches;
  CInstance* found = Collision_InstancePlace(self, x, y, obj, &matches);
  AppendIds(list, matches);
  return found;
}

bool Command_PlaceMeeting(CInstance* self, int32_t obj, float x, float y) {
  // Answered before self is looked at, so -4 raises no error even when self is not an instance.
  if (obj == -4) return false;
  // -1 becomes self's own id. The placement query then passes over self, so asking whether self
  // meets itself gives false.
  if (obj == -1 && Instance_OfSelf(self)) obj = self->id;
  return Collision_InstancePlace(self, x, y, obj, nullptr) != nullptr;
}

CInstance* Collision_InstancePosition(float x, float y, int32_t obj, CollisionMatches* matches) {
  // With a null self and notme false no instance is left out, and the point test is precise.
  return WalkShape(nullptr, obj, false, matches,
                   [&](CInstance* i) { return BBox_CollisionPoint(i, x, y, true); });
}

CInstance* Command_InstancePosition(float x, float y, int32_t obj, CDS_List* list) {
  if (!list) return Collision_InstancePosition(x, y, obj, nullptr);
  CollisionMatches matches;
  CInstance* found = Collision_InstancePosition(x, y, obj, &matches);
  AppendIds(list, matches);
  return found;
}

bool Collision_PositionMeeting(float x, float y, int32_t obj) {
  if (!g_RunRoom) return false;
  const int32_t how = RTree_PrepareTarget(obj, nullptr);
  if (how == kNoMatch) return false;
  if (how == kWalk) return Collision_InstancePosition(x, y, obj, nullptr) != nullptr;
  RTree_FlushDirty();
  QueryScope scope;
  g_query.target = obj;
  // The tree form tests the point truncated to whole pixels.
  const int32_t point[2] = {Trunc(x), Trunc(y)};
  g_query.x1 = float(point[0]);
  g_query.y1 = float(point[1]);
  RTree_Get(true)->Search(point, point, PointCallback, nullptr);
  return g_query.result;
}

// ---- Distances -------------------------------------------------------------------------

CInstance* Collision_InstanceNearest(float x, float y, int32_t obj, bool furthest) {
  // A single id has no nearest among several, so it gives null even if that instance exists.
  if (obj >= kFirstInstanceId) return nullptr;
  CInstance* best = nullptr;
  // Squared distances are never negative, so -1 lets the first instance win the furthest search
  // even at distance 0.
  float bestDistance = furthest ? -1.0f : FLT_MAX;
  WalkTarget(obj, [&](CInstance* i) {
    const float dx = i->x - x, dy = i->y - y;
    const float d = dx * dx + dy * dy;
    // Compares squares, which sort like the distances and save the root. The comparison is strict,
    // so of two equally distant instances the one visited first stays. Positions are measured
    // here, not boxes.
    if (furthest ? d > bestDistance : d < bestDistance) {
      bestDistance = d;
      best = i;
    }
    return true;
  });
  return best;
}

float Collision_DistanceToObject(CInstance* self, int32_t obj, CInstance* other) {
  // Both the answer when nothing is found and an upper limit: a box further away than this still
  // gives 1000000.
  float best = 1000000.0f;
  if (!Instance_OfSelf(self)) return best;
  BBox_Refresh(self);
  CInstanceIterator it;
  it.Init(obj, self, other, false);
  for (CInstance* a = it.Current(); a; it.Advance(), a = it.Current()) {
    if (a == self || !Instance_OfSelf(a) || !Live(a)) continue;
    BBox_Refresh(a);
    // In 64 bits, squared in doubles: two boxes far apart on either side are further apart
    // than 32 bits hold.
    int64_t dx = 0, dy = 0;
    // The gap between the boxes on each axis, 0 where they overlap. With self spanning 10 to 30, a
    // box from 50 to 60 gives 50 - 30 = 20, and one from 0 to 5 gives 5 - 10 = -5; squaring drops
    // the sign.
    if (int64_t(a->bbox_left) - self->bbox_right > 0) {
      dx = int64_t(a->bbox_left) - self->bbox_right;
    } else if (a->bbox_right < self->bbox_left) {
      dx = int64_t(a->bbox_right) - self->bbox_left;
    }
    if (int64_t(a->bbox_top) - self->bbox_bottom > 0) {
      dy = int64_t(a->bbox_top) - self->bbox_bottom;
    } else if (a->bbox_bottom < self->bbox_top) {
      dy = int64_t(a->bbox_bottom) - self->bbox_top;
    }
    best = std::min(best, std::sqrt(float(double(dx) * double(dx) + double(dy) * double(dy))));
  }
  return best;
}

// Gives 0 when self is not an instance, where the object form gives 1000000. A point inside the
// box or on its edge is also at 0. For a box from (10, 0) to (20, 10) the point (23, 14) has gaps
// of 3 and 4, so the answer is 5.
double Collision_DistanceToPoint(CInstance* self, float x, float y) {
  if (!Instance_OfSelf(self)) return 0.0;
  BBox_Refresh(self);
  double dx = 0, dy = 0;
  if (float(self->bbox_left) > x) {
    dx = double(x) - self->bbox_left;
  } else if (x > float(self->bbox_right)) {
    dx = double(x) - self->bbox_right;
  }
  if (float(self->bbox_top) > y) {
    dy = double(y) - self->bbox_top;
  } else if (y > float(self->bbox_bottom)) {
    dy = double(y) - self->bbox_bottom;
  }
  return std::sqrt(dx * dx + dy * dy);
}

// ---- Geometry --------------------------------------------------------------------------

bool Geometry_PointInRectangle(double px, double py, double x1, double y1, double x2, double y2) {
  // All four edges count as inside. The corners must come sorted: with x1 > x2 or y1 > y2 no point
  // passes.
  return x1 <= px && px <= x2 && y1 <= py && py <= y2;
}

bool Geometry_PointInTriangle(float px, float py, float x1, float y1, float x2, float y2, float x3,
                              float y3) {
  // Writes the point as corner 1 plus u times the edge to corner 3 plus v times the edge to corner
  // 2. For (0,0), (10,0), (0,10) and the point (2, 3) this gives u = 0.3 and v = 0.2, which is
  // inside.
  const float v0x = x3 - x1, v0y = y3 - y1;
  const float v1x = x2 - x1, v1y = y2 - y1;
  const float v2x = px - x1, v2y = py - y1;
  const float d00 = v0x * v0x + v0y * v0y, d01 = v0x * v1x + v0y * v1y;
  const float d02 = v0x * v2x + v0y * v2y, d11 = v1x * v1x + v1y * v1y;
  const float d12 = v1x * v2x + v1y * v2y;
  // When the corners lie on one line and the divisor is exactly 0, u and v become infinite or NaN
  // and the test below answers false.
  const float inv = 1.0f / (d00 * d11 - d01 * d01);
  const float u = (d11 * d02 - d01 * d12) * inv;
  const float v = (d00 * d12 - d01 * d02) * inv;
  // The two edges meeting at corner 1 belong to the triangle; the edge opposite, where u + v is 1,
  // does not.
  return u >= 0 && v >= 0 && u + v < 1;
}

bool Geometry_PointInCircle(float px, float py, float cx, float cy, float r) {
  const float dx = px - cx, dy = py - cy;
  // The rim counts as inside. A negative radius holds no point, not even the centre.
  return r >= std::sqrt(dx * dx + dy * dy);
}

int32_t Geometry_RectangleInRectangle(double sx1, double sy1, double sx2, double sy2, double dx1,
                                      double dy1, double dx2, double dy2) {
  // Sorting the edges lets both rectangles be given with their corners in either order.
  const double sl = std::min(sx1, sx2), sr = std::max(sx1, sx2);
  const double st = std::min(sy1, sy2), sb = std::max(sy1, sy2);
  const double dl = std::min(dx1, dx2), dr = std::max(dx1, dx2);
  const double dt = std::min(dy1, dy2), db = std::max(dy1, dy2);
  // Must be tested before the crossing test, which a contained rectangle would pass too. Equal
  // rectangles give 1. Rectangles that merely share an edge, such as 0 to 10 beside 10 to 20, fail
  // here and give 2 below.
  if (sl >= dl && sr <= dr && st >= dt && sb <= db) return 1;
  if (sl <= dr && dl <= sr && st <= db && dt <= sb) return 2;
  return 0;
}

int32_t Geometry_RectangleInTriangle(float sx1, float sy1, float sx2, float sy2, float x1, float y1,
                                     float x2, float y2, float x3, float y3) {
  const float rx[4] = {sx1, sx2, sx2, sx1}, ry[4] = {sy1, sy1, sy2, sy2};
  int inside = 0;
  for (int k = 0; k < 4; ++k)
    inside += Geometry_PointInTriangle(rx[k], ry[k], x1, y1, x2, y2, x3, y3) ? 1 : 0;
  // A triangle is convex, so four corners inside mean the whole rectangle is inside.
  if (inside == 4) return 1;
  if (inside > 0) return 2;
  const float tx[3] = {x1, x2, x3}, ty[3] = {y1, y2, y3};
  // With no corner inside, the shapes may still cross, or the triangle may lie within the
  // rectangle. These are the directions to look for a gap in: the two rectangle axes and a
  // perpendicular to each triangle edge. Their lengths differ, which does no harm since both
  // shapes are projected on the same axis.
  const float axes[5][2] = {
      {0, 1}, {1, 0}, {-(y2 - y1), x2 - x1}, {-(y3 - y2), x3 - x2}, {-(y1 - y3), x1 - x3}};
  for (const auto& axis : axes) {
    float tmin = FLT_MAX, tmax = -FLT_MAX, rmin = FLT_MAX, rmax = -FLT_MAX;
    for (int k = 0; k < 3; ++k) {
      const float p = tx[k] * axis[0] + ty[k] * axis[1];
      tmin = std::min(tmin, p);
      tmax = std::max(tmax, p);
    }
    for (int k = 0; k < 4; ++k) {
      const float p = rx[k] * axis[0] + ry[k] * axis[1];
      rmin = std::min(rmin, p);
      rmax = std::max(rmax, p);
    }
    // One axis on which the ranges do not overlap proves the shapes apart. Ranges that just touch
    // count as apart: for the triangle (0,0), (10,0), (0,10) and a rectangle from (10,0) to
    // (20,5), the x ranges meet at 10 and the answer is 0.
    if (tmin >= rmax || rmin >= tmax) return 0;
  }
  return 2;
}

int32_t Geometry_RectangleInCircle(double sx1, double sy1, double sx2, double sy2, double cx,
                                   double cy, double r) {
  // The rectangle is taken as given (x1 <= x2, y1 <= y2 expected).
  const double nx = cx < sx1 ? sx1 : (cx > sx2 ? sx2 : cx);
  const double ny = cy < sy1 ? sy1 : (cy > sy2 ? sy2 : cy);
  const double r2 = r * r;
  auto d2 = [&](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy); };
  // Squares are compared, so no root is needed. In the example above r = 5 gives 25 > 25, which is
  // false, so touching is not apart and the answer is 2.
  if (d2(nx, ny) > r2) return 0;
  // A circle is convex, so it holds the whole rectangle once all four corners are within r of the
  // centre.
  if (d2(sx1, sy1) <= r2 && d2(sx2, sy1) <= r2 && d2(sx2, sy2) <= r2 && d2(sx1, sy2) <= r2)
    return 1;
  return 2;
}
