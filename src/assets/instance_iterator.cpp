// The cursor over the instances a target value names.
#include "assets/instance_iterator.h"

#include "assets/object.h"
#include "assets/room.h"
#include "assets/room_table.h"
#include "core/hook.h"
#include "vm/gc_hooks.h"
#include "vm/instance.h"
#include "vm/runner_hooks.h"

namespace {

// The per-step lists of the game loop: 0 object changed, 1 activation changed.
int PendingCount(int list) {
  return Ask(g_RunnerHooks.PendingInstances_Count, 0, list);
}

}  // namespace

// Clears every cursor first, so an iterator can be reused, then picks the stage that Current and
// Advance follow.
void CInstanceIterator::Init(int32_t t, CInstance* self, CInstance* other, bool deactivated) {
  *this = CInstanceIterator{};
  target = t;
  includeDeactivated = deactivated;
  // Targets from 100000 up are instance ids: 99999 is still looked up as an object index, 100000
  // as an id.
  if (t == -1 || t == -2 || t == -5 || t >= 100000) {
    stage = -1;
    if (t == -1) {
      single = self;
    } else if (t == -2) {
      single = other;
    } else if (t == -5) {
      single = GlobalObject_AsSelf();
    } else {
      single = Ask(g_RunnerHooks.InstanceIdMap_Find, nullptr, t);
    }
    return;
  }
  if (t == -3) {
    if (g_RunRoom) {
      stage = -2;
      activeCursor = g_RunRoom->active.first;
    } else {
      stage = -1;
    }
    return;
  }
  stage = 0;
  object = Object_FindByIndex(t);
  if (object) {
    node = object->allInstances.first;
    // An empty object list goes straight to the pending lists, because a null from stage 0 would
    // look like the end.
    if (!node || !node->item) {
      node = nullptr;
      stage = 1;
      position = 0;
    }
  }
}

// Not a plain getter: from stage 1 on it moves the cursor over non-matching instances and on to
// later lists, and stops on the match, which Advance then steps past.
CInstance* CInstanceIterator::Current() {
  switch (stage) {
    case -2:
      return activeCursor;
    case -1:
      return single;
    case 0:
      return node ? node->item : nullptr;
    default:
      break;
  }
  while (stage == 1 || stage == 2) {
    const int list = stage - 1;
    const int count = PendingCount(list);
    for (; position < count; ++position) {
      CInstance* i = g_RunnerHooks.PendingInstances_Get(list, position);
      // Pending instances match by exact object index; the deactivated ones below also match
      // through an ancestor.
      if (i && i->object_index == target) return i;
    }
    position = 0;
    if (stage == 1) {
      stage = 2;
      continue;
    }
    stage = 3;
    // The deactivated cursor is still null here, so later calls in stage 3 return null too.
    if (!includeDeactivated || !g_RunRoom) return nullptr;
    deactivatedCursor = g_RunRoom->deactivated.first;
  }
  for (; deactivatedCursor; deactivatedCursor = deactivatedCursor->roomNext) {
    CInstance* i = deactivatedCursor;
    if (i->object_index == target) return i;
    if (i->object && i->object->HasAncestor(target)) return i;
  }
  return nullptr;
}

void CInstanceIterator::Advance() {
  switch (stage) {
    case -2:
      // The link is read from the current instance, so it must still be in the room's list at this
      // point.
      if (activeCursor) activeCursor = activeCursor->roomNext;
      return;
    case -1:
      single = nullptr;
      return;
    case 0:
      node = node ? node->next : nullptr;
      if (!node || !node->item) {
        node = nullptr;
        stage = 1;
        position = 0;
      }
      return;
    case 1:
    case 2:
      if (position < PendingCount(stage - 1)) {
        ++position;
      } else {
        position = 0;
        ++stage;
      }
      return;
    case 3:
      if (deactivatedCursor) deactivatedCursor = deactivatedCursor->roomNext;
      return;
    default:
      return;
  }
}
