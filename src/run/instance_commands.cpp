// The instance commands: creating, changing and destroying instances.
#include "run/instance_commands.h"
#include "core/builtin_signature.h"

#include <vector>

#include "assets/game_header.h"
#include "assets/instance_iterator.h"
#include "assets/object.h"
#include "assets/room.h"
#include "assets/room_table.h"
#include "core/console.h"
#include "core/value_convert.h"
#include "run/bbox.h"
#include "run/event_dispatch.h"
#include "run/event_numbers.h"
#include "run/function_game.h"
#include "run/instance_lists.h"
#include "run/instance_map.h"
#include "run/instance_snapshots.h"
#include "run/motion.h"
#include "run/motion_planning.h"
#include "run/movement_commands.h"
#include "vm/gc_hooks.h"
#include "vm/instance.h"
#include "vm/runtime_error.h"

// Backs the script functions that create, copy, change, destroy, count and find instances, and the
// commands other engine code calls directly. The F_ built-ins convert script arguments, call a
// Command_ or Instance_ function and store its answer as an id, an object or a number. Creation
// passes from CheckCreatable to the room or a layer hook, then to FinishCreation, which attaches
// the extras before it runs the events. Destruction runs events and then only sets a flag and
// raises a counter, so searches and counts must filter with IsLive. Operations that alter which
// instances are live also mark the active or deactivated snapshot stale.
InstanceCommandHooks g_InstanceCommandHooks;

namespace {

// Tested before IsLive wherever a target walk supplies the pointer, because the flags IsLive reads
// belong to instances and a struct or the global object has none.
bool IsInstance(const CInstance* i) {
  return Instance_IsInstance(i);
}

// A destroyed instance can still be met in the lists, so walks need this filter. An instance stays
// live while its own destroy and clean-up events run, as MarkDestroyed comes after them.
bool IsLive(const CInstance* i) {
  return !(i->instanceFlags & (kInstanceFlagDestroyed | kInstanceFlagDeactivated));
}

// The object index is read afresh for each event: if pre-create changes the object, the create
// event is the new object's. The created flag is set last, so scripts inside both events still
// find it clear.
void PerformCreateEvents(CInstance* i) {
  Event_PerformChecked(i, i, i->object_index, kEvPreCreate, 0);
  Event_PerformChecked(i, i, i->object_index, kEvCreate, 0);
  i->instanceFlags |= kInstanceFlagCreated;
}

// The steps every creation shares once the room holds the instance.
CInstance* FinishCreation(CInstance* i, VXObjectBase* initialStruct) {
  // The new instance must be seen by the next deactivation or region command.
  ActiveSnapshotStale = true;
  // An initial struct is only kept: the sequence flags would hide the instance from its
  // layer (which leaves those to their track) and make `in_sequence` true.
  if (initialStruct) {
    i->ExtrasForWrite().initialStruct = initialStruct;
    // Each reference stored in the extras is reported to the collector right after the store, with
    // the instance as its holder.
    GC_WriteBarrier(i, initialStruct);
  }
  if (InstanceCreation_SequenceInstance) {
    i->instanceFlags |= kInstanceFlagSequenceCreated | kInstanceFlagSequenceDriven;
    i->ExtrasForWrite().sequenceInstance = InstanceCreation_SequenceInstance;
    GC_WriteBarrier(i, InstanceCreation_SequenceInstance);
  }
  // Runs last, so that the create scripts can already see the initial struct and the sequence
  // link.
  PerformCreateEvents(i);
  return i;
}

// The room is tested first: without one, creation quietly does nothing, even for an unknown
// object. With a room, an unknown object is a script error.
bool CheckCreatable(int32_t objectIndex) {
  if (!g_RunRoom) return false;
  if (!Object_FindByIndex(objectIndex)) {
    VM_ThrowError("Creating instance for non-existing object: %d", objectIndex);
  }
  return true;
}

// Frees and unlinks nothing; the instance keeps its place in the lists. The deactivated flag tells
// which of the two snapshots held it, and only that one is marked stale.
void MarkDestroyed(CInstance* i) {
  i->instanceFlags |= kInstanceFlagDestroyed;
  ++g_PendingDestroyCount;
  if (i->instanceFlags & kInstanceFlagDeactivated) {
    DeactivatedSnapshotStale = true;
  } else {
    ActiveSnapshotStale = true;
  }
}

// An instance answer: its id, or the instance itself as an object in JS-style mode.
void SetInstanceResult(RValue& result, CInstance* i, double none) {
  // In JS-style mode a missing instance becomes an object value holding a null pointer, and `none`
  // is not used. Otherwise `none` is the number the script gets, and it differs by built-in: -1
  // for instance_create_depth, -4 for instance_create_layer and instance_find.
  if (g_GameHeader.jsMode) {
    result.kind = KIND_OBJECT;
    result.flags = 0;
    result.obj = i;
    return;
  }
  result = RValue(i ? double(i->id) : none);
}

void SetNumber(RValue& result, double value) {
  result = RValue(value);
}

}  // namespace

// Read at each creation, so an instance made by another one's create event while this is still set
// is marked as well. Command_InstanceCopy does not look at it.
VXObjectBase* InstanceCreation_SequenceInstance = nullptr;

bool Instance_IsInstance(const CInstance* i) {
  return Instance_OfSelf(i) != nullptr;
}

CInstance* Command_InstanceCreateDepth(int32_t objectIndex, float x, float y, int32_t depth,
                                       VXObjectBase* initialStruct) {
  if (!CheckCreatable(objectIndex)) return nullptr;
  return FinishCreation(g_RunRoom->CreateInstance(x, y, depth, objectIndex), initialStruct);
}

// An unknown layer id is not a script error: a line goes to the console and the caller gets null.
// The lookup by name below throws instead.
CInstance* Command_InstanceCreateLayer(int32_t objectIndex, float x, float y, int32_t layerId,
                                       VXObjectBase* initialStruct) {
  if (!CheckCreatable(objectIndex)) return nullptr;
  const auto& hooks = g_InstanceCommandHooks;
  // The slots are tested before layerExists is called through one of them, so with no layer
  // subsystem registered this ends as a missing layer.
  if (!hooks.layerExists || !hooks.createOnLayer || !hooks.layerExists(g_RunRoom, layerId)) {
    DebugConsole->Output("Specified layer does not exist\n");
    return nullptr;
  }
  CInstance* i = hooks.createOnLayer(g_RunRoom, x, y, layerId, objectIndex);
  return i ? FinishCreation(i, initialStruct) : nullptr;
}

CInstance* Command_InstanceCreateLayerByName(int32_t objectIndex, float x, float y,
                                             const char* layerName, VXObjectBase* initialStruct) {
  if (!CheckCreatable(objectIndex)) return nullptr;
  const auto& hooks = g_InstanceCommandHooks;
  // A null name or an empty lookup slot gives -1, the same as a name that was not found, so all
  // three end in the error below.
  const int32_t id =
      hooks.layerFindByName && layerName ? hooks.layerFindByName(g_RunRoom, layerName) : -1;
  if (id < 0 || !hooks.createOnLayer) {
    VM_ThrowError("instance_create_layer :: specified layer \"%s\" does not exist",
                  layerName ? layerName : "");
  }
  CInstance* i = hooks.createOnLayer(g_RunRoom, x, y, id, objectIndex);
  // The hook may answer null; no events run then and the null is passed on.
  return i ? FinishCreation(i, initialStruct) : nullptr;
}

CInstance* Command_InstanceCopy(CInstance* self, bool performEvents) {
  if (!g_RunRoom || !IsInstance(self)) return nullptr;
  // The id counter is raised before use: if the last id was 100041, the copy becomes 100042.
  auto* copy = new CInstance(self->x, self->y, ++g_RoomLastInstanceId, self->object_index, false);
  const int32_t id = copy->id;
  copy->CopyFrom(self, true);
  // The new id was set aside above and is put back here, so the copy keeps its own whatever
  // CopyFrom writes over it.
  copy->id = id;
  // The copy is new: not yet in the spatial index (its box equals the source's, so the
  // index would never file it), its destroy events have not run, it is not destroyed
  // and it changed no object this step.
  copy->instanceFlags &=
      ~(kInstanceFlagOnLayer | kInstanceFlagIndexed | kInstanceFlagDestroyEventsRun |
        kInstanceFlagDestroyed | kInstanceFlagObjectChanged);
  // The id and flags must be settled before the room takes the copy.
  g_RunRoom->AddInstance(copy);
  ActiveSnapshotStale = true;
  // Without events the created flag stays as CopyFrom left it.
  if (performEvents) PerformCreateEvents(copy);
  return copy;
}

void Command_InstanceChange(CInstance* instance, int32_t objectIndex, bool performEvents) {
  if (!Object_FindByIndex(objectIndex)) {
    VM_ThrowError("Asking to change into non-existing object: %d", objectIndex);
  }
  if (!IsInstance(instance)) VM_ThrowError("not an instance");
  // Changing to the current object does nothing at all: no events run and nothing is queued.
  if (objectIndex == instance->object_index) return;
  // Changing from object 3 to 7 with events runs destroy and clean-up of 3, then pre-create and
  // create of 7. The first pair is skipped when the instance has already begun its destruction, so
  // a change made from its own destroy event does not run that event again.
  if (performEvents && !(instance->instanceFlags & kInstanceFlagDestroyEventsRun)) {
    Event_PerformChecked(instance, instance, instance->object_index, kEvDestroy, 0);
    Event_PerformChecked(instance, instance, instance->object_index, kEvCleanUp, 0);
  }
  // The object index changes at once, which is why the events below are the new object's. The move
  // between the objects' instance lists waits for Instance_CompletePendingObjectChanges.
  Instance_ChangeObject(instance, objectIndex);
  if (performEvents) {
    Event_PerformChecked(instance, instance, instance->object_index, kEvPreCreate, 0);
    Event_PerformChecked(instance, instance, instance->object_index, kEvCreate, 0);
  }
}

void Command_InstanceDestroy(CInstance* instance) {
  if (!IsInstance(instance)) VM_ThrowError("not an instance");
  if (instance->instanceFlags & kInstanceFlagDestroyEventsRun) return;
  // Set before the events run: a destroy script that destroys its own instance again returns at
  // the test above instead of recursing.
  instance->instanceFlags |= kInstanceFlagDestroyEventsRun;
  Event_PerformChecked(instance, instance, instance->object_index, kEvDestroy, 0);
  Event_PerformChecked(instance, instance, instance->object_index, kEvCleanUp, 0);
  MarkDestroyed(instance);
}

void Instance_Destroy(CInstance* self, CInstance* other, int argc, RValue* args) {
  // Without arguments the target is -1, the calling instance itself.
  const int32_t target = argc > 0 ? VXGetInt32(args, 0) : -1;
  const bool executeEvent = argc > 1 ? VXGetBool(args, 1) : true;
  CInstanceIterator it;
  for (it.Init(target, self, other, false); CInstance* i = it.Current(); it.Advance()) {
    // Checked at each step, since the events of an earlier instance in the walk may have destroyed
    // or deactivated this one.
    if (!IsInstance(i) || !IsLive(i)) continue;
    if (executeEvent) {
      Command_InstanceDestroy(i);
    } else {
      // Leaving out the destroy event still runs clean-up.
      Event_PerformChecked(i, i, i->object_index, kEvCleanUp, 0);
      MarkDestroyed(i);
    }
  }
}

// Shares the filter of Instance_Find, so an instance already marked destroyed does not exist for
// scripts, though its memory is still there.
bool Instance_Exists(CInstance* self, CInstance* other, int32_t target) {
  return Instance_Find(self, other, target, 0) != nullptr;
}

CInstance* Instance_Find(CInstance* self, CInstance* other, int32_t target, int32_t n) {
  if (n < 0) return nullptr;
  CInstanceIterator it;
  int32_t counted = 0;
  for (it.Init(target, self, other, false); CInstance* i = it.Current(); it.Advance()) {
    if (!IsInstance(i) || !IsLive(i)) continue;
    // Only live instances raise the counter. With A destroyed and B and C live, n = 1 skips A,
    // counts B as 0 and returns C.
    if (counted++ == n) return i;
  }
  return nullptr;
}

// The target is -1 for self, -2 for other, -3 for all in the active list, 100000 and up for an
// instance id, and otherwise an object index.
int32_t Instance_Number(CInstance* self, CInstance* other, int32_t target) {
  if (!g_RunRoom) return 0;
  auto one = [](CInstance* i) { return IsInstance(i) && IsLive(i) ? 1 : 0; };
  if (target == -1) return one(self);
  if (target == -2) return one(other);
  if (target >= 100000) return one(InstanceIdMap_Find(target));
  int32_t count = 0;
  if (target == -3) {
    for (CInstance* i = g_RunRoom->active.first; i; i = i->roomNext) count += one(i);
    return count;
  }
  CObject* object = Object_FindByIndex(target);
  if (!object) return 0;
  // An object's list lags behind changes made in this step. An instance changed from object 3 to 7
  // is still listed under 3, so its flag excludes it here, and the changed list below adds it to 7
  // by its current index.
  const uint32_t skipped =
      kInstanceFlagDestroyed | kInstanceFlagDeactivated | kInstanceFlagObjectChanged;
  for (auto* node = object->allInstances.first; node; node = node->next)
    if (node->item && !(node->item->instanceFlags & skipped)) ++count;
  // Instances that changed object or were (de)activated this step are counted where
  // they stand now, each once.
  const InstancePointerList& changed = Instance_PendingList(kPendingObjectChanged);
  const InstancePointerList& activated = Instance_PendingList(kPendingActivationChanged);
  for (int32_t n = 0; n < changed.count; ++n)
    if (changed.items[n]->object_index == target && IsLive(changed.items[n])) ++count;
  for (int32_t n = 0; n < activated.count; ++n) {
    CInstance* i = activated.items[n];
    // Only those still held in the deactivated list are missing from the object's
    // lists; one deactivated and activated again within the step was counted above.
    if (i->object_index == target && IsLive(i) &&
        (i->instanceFlags & kInstanceFlagInDeactivatedList) &&
        !(i->instanceFlags & kInstanceFlagObjectChanged))
      ++count;
  }
  return count;
}

// Counts each member of the active list, including those marked destroyed, so its positions can
// differ from those of Instance_Find. Every call walks from the head of the list.
int32_t Instance_IdGet(int32_t index) {
  if (!g_RunRoom || index < 0) return -4;
  int32_t n = 0;
  for (CInstance* i = g_RunRoom->active.first; i; i = i->roomNext)
    if (n++ == index) return i->id;
  return -4;
}

// ---- Built-ins --------------------------------------------------------------------------

namespace {

// An optional struct argument: absent or of another kind, it counts as not given. argc is tested
// before the argument is read.
VXObjectBase* StructArg(int argc, RValue* args, int i) {
  if (argc <= i || args[i].Kind() != KIND_OBJECT) return nullptr;
  return args[i].obj;
}

KV_BUILTIN(F_InstanceCreateDepth) {
  CInstance* i =
      Command_InstanceCreateDepth(VXGetInt32(args, 3), VXGetFloat(args, 0), VXGetFloat(args, 1),
                                  VXGetInt32(args, 2), StructArg(argc, args, 4));
  SetInstanceResult(result, i, -1);
}

KV_BUILTIN(F_InstanceCreateLayer) {
  const int32_t object = VXGetInt32(args, 3);
  const float x = VXGetFloat(args, 0), y = VXGetFloat(args, 1);
  VXObjectBase* initial = StructArg(argc, args, 4);
  // The kind of the third argument picks the lookup, and with it the outcome for a missing layer:
  // a string raises an error, a number gives the -4 below.
  CInstance* i =
      args[2].Kind() == KIND_STRING
          ? Command_InstanceCreateLayerByName(object, x, y, VXGetString(args, 2), initial)
          : Command_InstanceCreateLayer(object, x, y, VXGetInt32(args, 2), initial);
  SetInstanceResult(result, i, -4);
}

KV_BUILTIN(F_InstanceCopy) {
  CInstance* i = Command_InstanceCopy(self, VXGetBool(args, 0));
  // A plain number even in JS-style mode, unlike the creating built-ins.
  SetNumber(result, i ? i->id : -1);
}

KV_BUILTIN(F_InstanceChange) {
  Command_InstanceChange(self, VXGetInt32(args, 0), VXGetBool(args, 1));
}

KV_BUILTIN(F_InstanceDestroy) {
  Instance_Destroy(self, other, argc, args);
}

KV_BUILTIN(F_InstanceExists) {
  SetNumber(result, Instance_Exists(self, other, VXGetInt32(args, 0)) ? 1 : 0);
}

KV_BUILTIN(F_InstanceNumber) {
  SetNumber(result, Instance_Number(self, other, VXGetInt32(args, 0)));
}

KV_BUILTIN(F_InstanceFind) {
  SetInstanceResult(result, Instance_Find(self, other, VXGetInt32(args, 0), VXGetInt32(args, 1)),
                    -4);
}

KV_BUILTIN(F_InstanceIdGet) {
  SetNumber(result, Instance_IdGet(VXGetInt32(args, 0)));
}

KV_BUILTIN(F_InstanceDeactivateAll) {
  Command_InstanceDeactivateAll(self, VXGetBool(args, 0));
}

KV_BUILTIN(F_InstanceDeactivateObject) {
  Command_InstanceDeactivateObject(self, other, VXGetInt32(args, 0));
}

KV_BUILTIN(F_InstanceDeactivateRegion) {
  Command_InstanceDeactivateRegion(self, VXGetFloat(args, 0), VXGetFloat(args, 1),
                                   VXGetFloat(args, 2), VXGetFloat(args, 3), VXGetBool(args, 4),
                                   VXGetBool(args, 5));
}

KV_BUILTIN(F_InstanceActivateAll) {
  Command_InstanceActivateAll();
}

KV_BUILTIN(F_InstanceActivateObject) {
  Command_InstanceActivateObject(self, other, VXGetInt32(args, 0));
}

KV_BUILTIN(F_InstanceActivateRegion) {
  Command_InstanceActivateRegion(VXGetFloat(args, 0), VXGetFloat(args, 1), VXGetFloat(args, 2),
                                 VXGetFloat(args, 3), VXGetBool(args, 4));
}

// The live instances of the active list whose shape holds the point, gathered first so
// that the events run by destroying or changing one cannot disturb the walk.
template <typename F>
void ForEachAtPosition(float x, float y, F&& action) {
  if (!g_RunRoom) return;
  std::vector<CInstance*> hit;
  for (CInstance* i = g_RunRoom->active.first; i; i = i->roomNext)
    if (IsLive(i) && BBox_CollisionPoint(i, x, y, true)) hit.push_back(i);
  // The pointers stay usable because destroying only marks an instance. One that an earlier action
  // destroyed is still visited, and Command_InstanceDestroy returns at once for it.
  for (CInstance* i : hit) action(i);
}

KV_BUILTIN(F_PositionDestroy) {
  ForEachAtPosition(VXGetFloat(args, 0), VXGetFloat(args, 1),
                    [](CInstance* i) { Command_InstanceDestroy(i); });
}

KV_BUILTIN(F_PositionChange) {
  const int32_t object = VXGetInt32(args, 2);
  const bool perform = VXGetBool(args, 3);
  // Checked up front, so that an unknown object is an error even when nothing lies at the point.
  if (!Object_FindByIndex(object)) {
    VM_ThrowError("Asking to change into non-existing object: %d", object);
  }
  ForEachAtPosition(VXGetFloat(args, 0), VXGetFloat(args, 1),
                    [&](CInstance* i) { Command_InstanceChange(i, object, perform); });
}

KV_BUILTIN(F_PathStart) {
  if (!IsInstance(self)) VM_ThrowError("current self is not an instance");
  Motion_StartPath(self, VXGetInt32(args, 0), VXGetFloat(args, 1), 1.0f, 0.0f, !VXGetBool(args, 3),
                   VXGetInt32(args, 2));
}

// A path is ended by starting path -1 at speed 0.
KV_BUILTIN(F_PathEnd) {
  if (!IsInstance(self)) VM_ThrowError("current self is not an instance");
  Motion_StartPath(self, -1, 0.0f, 1.0f, 0.0f, true, 0);
}

// The last field is the argument count. The entries with -1 take optional arguments and look at
// argc for them.
const GameFunctionEntry kEntries[] = {
    {"path_start", F_PathStart, 4},
    {"path_end", F_PathEnd, 0},
    {"instance_find", F_InstanceFind, 2},
    {"instance_exists", F_InstanceExists, 1},
    {"instance_number", F_InstanceNumber, 1},
    {"instance_create_depth", F_InstanceCreateDepth, -1},
    {"instance_create_layer", F_InstanceCreateLayer, -1},
    {"instance_copy", F_InstanceCopy, 1},
    {"instance_change", F_InstanceChange, 2},
    {"instance_destroy", F_InstanceDestroy, -1},
    {"position_destroy", F_PositionDestroy, 2},
    {"position_change", F_PositionChange, 4},
    {"instance_id_get", F_InstanceIdGet, 1},
    {"instance_deactivate_all", F_InstanceDeactivateAll, 1},
    {"instance_deactivate_object", F_InstanceDeactivateObject, 1},
    {"instance_deactivate_region", F_InstanceDeactivateRegion, 6},
    {"instance_activate_all", F_InstanceActivateAll, 0},
    {"instance_activate_object", F_InstanceActivateObject, 1},
    {"instance_activate_region", F_InstanceActivateRegion, 5},
};

}  // namespace

// The table's length is computed from the array, so a new entry needs no other edit here.
void Commands_ProvideGameFunctions() {
  FunctionGame_Provide(kEntries, int32_t(sizeof(kEntries) / sizeof(kEntries[0])));
  Movement_ProvideGameFunctions();
  MotionPlanning_ProvideGameFunctions();
}
