// Cached lists of the current room's active and deactivated instances.
#include "run/instance_snapshots.h"

#include <cstdlib>
#include <vector>

#include "assets/instance_iterator.h"
#include "assets/object.h"
#include "assets/room.h"
#include "assets/room_table.h"
#include "run/bbox.h"
#include "run/instance_commands.h"
#include "run/instance_lists.h"
#include "run/instance_map.h"
#include "vm/instance.h"

bool ActiveSnapshotStale = true;
bool DeactivatedSnapshotStale = true;

namespace {

bool HasCollisionSprite(const CInstance* i) {
  BBoxSpriteFacts facts{};
  return BBox_CollisionSprite(i, &facts) >= 0;
}

// What a list was built from. Besides its flag, a list counts as stale when the room,
// the room's list sizes, the activation-changed list or the creation counter moved since
// it was built: an instance made, purged or freed by a road that did not mark the list
// would otherwise leave it short or holding a freed instance.
struct Signature {
  CRoom* room = nullptr;
  int32_t activeCount = -1, deactivatedCount = -1, changedCount = -1;
  uint64_t serial = ~0ull;
  bool operator==(const Signature&) const = default;
};

Signature Current() {
  Signature s;
  s.room = g_RunRoom;
  if (g_RunRoom) {
    s.activeCount = g_RunRoom->active.count;
    s.deactivatedCount = g_RunRoom->deactivated.count;
  }
  s.changedCount = Instance_PendingList(kPendingActivationChanged).count;
  s.serial = InstanceSerial;
  return s;
}

struct Cached {
  InstanceSnapshot list;
  Signature builtFrom;
};
Cached g_active, g_deactivated;

void Append(InstanceSnapshot* list, CInstance* instance) {
  if (list->count == list->capacity) {
    const int32_t capacity = list->capacity ? list->capacity * 2 : 32;
    auto* items =
        static_cast<CInstance**>(std::realloc(list->items, sizeof(CInstance*) * capacity));
    if (!items) std::abort();
    list->items = items;
    list->capacity = capacity;
  }
  list->items[list->count++] = instance;
}

uint32_t SnapshotLive(const CInstance* i) {
  return i->instanceFlags & (kInstanceFlagDestroyed | kInstanceFlagDeactivated);
}

// Refills the list from the lists given (a null one is skipped) with the instances the
// test admits, visiting each as it is added, and clears the stale flag.
void Rebuild(Cached* cached, bool* stale, RoomInstanceList* first, RoomInstanceList* second,
             bool (*admit)(const CInstance*), void (*visit)(CInstance*, void*), void* context) {
  cached->list.count = 0;
  *stale = false;
  cached->builtFrom = Current();
  for (RoomInstanceList* list : {first, second}) {
    if (!list) continue;
    for (CInstance* i = list->first; i; i = i->roomNext) {
      if (!admit(i)) continue;
      Append(&cached->list, i);
      if (visit) visit(i, context);
    }
  }
  // Visits change flags and the activation-changed list; the next use builds afresh.
  if (visit) *stale = true;
}

bool IsLiveActive(const CInstance* i) {
  return SnapshotLive(i) == 0;
}
bool IsOnlyDeactivated(const CInstance* i) {
  return SnapshotLive(i) == kInstanceFlagDeactivated;
}

// The deactivation region of the region commands.
struct Region {
  float left, top, right, bottom;
  bool inside;
};
Region g_region{};

bool BoxOutside(CInstance* i, const Region& r) {
  BBox_Refresh(i);
  return float(i->bbox_left) > r.right || r.left > float(i->bbox_right) ||
         float(i->bbox_top) > r.bottom || r.top > float(i->bbox_bottom);
}

bool SelfExists(const CInstance* self) {
  return Instance_IsInstance(self) && !(self->instanceFlags & kInstanceFlagDestroyed);
}

}  // namespace

const InstanceSnapshot& InstanceSnapshot_Active(void (*visit)(CInstance*, void*), void* context) {
  if (!g_RunRoom) {
    g_active.list.count = 0;
    return g_active.list;
  }
  if (ActiveSnapshotStale || visit || !(g_active.builtFrom == Current())) {
    // Instances activated this step are still in the deactivated list.
    const bool changed = Instance_PendingList(kPendingActivationChanged).count > 0;
    Rebuild(&g_active, &ActiveSnapshotStale, &g_RunRoom->active,
            changed ? &g_RunRoom->deactivated : nullptr, IsLiveActive, visit, context);
  }
  return g_active.list;
}

const InstanceSnapshot& InstanceSnapshot_Deactivated(void (*visit)(CInstance*, void*),
                                                     void* context) {
  if (!g_RunRoom) {
    g_deactivated.list.count = 0;
    return g_deactivated.list;
  }
  if (DeactivatedSnapshotStale || visit || !(g_deactivated.builtFrom == Current())) {
    // Instances deactivated this step are still in the active list.
    const bool changed = Instance_PendingList(kPendingActivationChanged).count > 0;
    Rebuild(&g_deactivated, &DeactivatedSnapshotStale, changed ? &g_RunRoom->active : nullptr,
            &g_RunRoom->deactivated, IsOnlyDeactivated, visit, context);
  }
  return g_deactivated.list;
}

void InstanceSnapshot_MarkStale() {
  ActiveSnapshotStale = true;
  DeactivatedSnapshotStale = true;
}

void InstanceSnapshot_Free() {
  for (Cached* c : {&g_active, &g_deactivated}) {
    std::free(c->list.items);
    c->list = InstanceSnapshot{};
    c->builtFrom = Signature{};
  }
  InstanceSnapshot_MarkStale();
}

void Instance_Deactivate(CInstance* instance) {
  Instance_AddToPendingList(kPendingActivationChanged, instance);
  Instance_SetDeactivated(instance, true);
  InstanceSnapshot_MarkStale();
}

void Instance_Activate(CInstance* instance) {
  Instance_AddToPendingList(kPendingActivationChanged, instance);
  Instance_SetDeactivated(instance, false);
  InstanceSnapshot_MarkStale();
}

// Deactivating changes flags only, never the room's lists, so the walks below can go
// over the snapshot while they deactivate.
void Command_InstanceDeactivateAll(CInstance* self, bool notMe) {
  const InstanceSnapshot& s = InstanceSnapshot_Active();
  for (int32_t n = 0; n < s.count; ++n)
    if (SnapshotLive(s.items[n]) == 0) Instance_Deactivate(s.items[n]);
  if (notMe && SelfExists(self)) Instance_Activate(self);
}

void Command_InstanceDeactivateObject(CInstance* self, CInstance* other, int32_t target) {
  std::vector<CInstance*> found;
  CInstanceIterator it;
  for (it.Init(target, self, other, false); CInstance* i = it.Current(); it.Advance()) {
    if (!Instance_IsInstance(i) || SnapshotLive(i) != 0) continue;
    Instance_SetDeactivated(i, true);
    found.push_back(i);
  }
  for (CInstance* i : found) Instance_AddToPendingList(kPendingActivationChanged, i);
  if (!found.empty()) InstanceSnapshot_MarkStale();
}

void Command_InstanceDeactivateRegion(CInstance* self, float left, float top, float width,
                                      float height, bool inside, bool notMe) {
  g_region = {left, top, left + width, top + height, inside};
  InstanceSnapshot_Active(
      [](CInstance* i, void*) {
        if (SnapshotLive(i) != 0) return;
        if (BoxOutside(i, g_region) != g_region.inside) Instance_Deactivate(i);
      },
      nullptr);
  if (notMe && SelfExists(self) && (self->instanceFlags & kInstanceFlagDeactivated))
    Instance_Activate(self);
}

void Command_InstanceActivateAll() {
  const InstanceSnapshot& s = InstanceSnapshot_Deactivated();
  for (int32_t n = 0; n < s.count; ++n)
    if (SnapshotLive(s.items[n]) == kInstanceFlagDeactivated) Instance_Activate(s.items[n]);
}

void Command_InstanceActivateObject(CInstance* self, CInstance* other, int32_t target) {
  if (target == -3) {
    Command_InstanceActivateAll();
    return;
  }
  if (target == -1 || target == -2 || target >= 100000) {
    CInstance* i = target == -1 ? self : target == -2 ? other : InstanceIdMap_Find(target);
    if (!Instance_IsInstance(i)) return;
    if (SnapshotLive(i) == kInstanceFlagDeactivated) Instance_Activate(i);
    return;
  }
  if (target < 0) return;
  const InstanceSnapshot& s = InstanceSnapshot_Deactivated();
  for (int32_t n = 0; n < s.count; ++n) {
    CInstance* i = s.items[n];
    if (SnapshotLive(i) != kInstanceFlagDeactivated) continue;
    if (i->object_index == target || (i->object && i->object->HasAncestor(target)))
      Instance_Activate(i);
  }
}

void Command_InstanceActivateRegion(float left, float top, float width, float height, bool inside) {
  g_region = {left, top, left + width, top + height, inside};
  InstanceSnapshot_Deactivated(
      [](CInstance* i, void*) {
        bool outside;
        if (HasCollisionSprite(i)) {
          outside = BoxOutside(i, g_region);
        } else {
          outside = g_region.top > i->y || i->x > g_region.right || g_region.left > i->x ||
                    i->y > g_region.bottom;
        }
        if (outside != g_region.inside && SnapshotLive(i) == kInstanceFlagDeactivated)
          Instance_Activate(i);
      },
      nullptr);
}
