// Instances as objects: construction with every default, destruction, the shared
// "[[Instance]]" prototype and the freeing slots.
#include "vm/instance.h"

#include <cmath>

#include "core/accessor.h"
#include "core/hook.h"
#include "core/memory_manager.h"
#include "vm/gc_hooks.h"
#include "vm/vm_hooks.h"
#include "vm/weak_ref.h"

// Builds instances, sets their starting state and takes them apart, reaching other subsystems
// through a table of hooks that may be null. Free runs PreFree, then FreeInternal, then the
// destructor, while ThreadFree leaves out PreFree and relies on the destructor for the same
// releases. Because the two overlap, each released pointer is set to null, so that a second pass
// skips it.
InstanceHooks Instance_Hooks = {};
const InstanceExtras kInstanceExtrasDefaults{};
uint64_t InstanceSerial = 0;
VXObjectBase* InstancePrototype = nullptr;

CInstance::CInstance(float px, float py, int32_t instanceId, int32_t objectIndex, bool addToObject)
    : VXObjectBase(VM_Hooks.instanceVariableCount, KIND_UNSET),
      id(instanceId),
      roomPrev(nullptr),
      roomNext(nullptr),
      x(px),
      y(py),
      xprevious(px),
      yprevious(py),
      passSerial(InstanceSerial),
      xstart(px),
      ystart(py) {
  for (auto& node : objectNodes) node = {nullptr, nullptr, nullptr};
  // A self-link means unlinked. Linked() compares next with the node's own address, so a null here
  // would read as being in a list.
  for (auto& node : listNodes) node = {&node, &node};
  SetDefaults();
  SetObjectIndex(objectIndex, addToObject);
  // Whatever the object set, these hold after construction.
  SetDefaults();
  VXObject_Register(this);
  Call(Instance_Hooks.addBuiltinAccessors, this);
  // The base was built with KIND_UNSET; Instance_OfSelf accepts an object only by this kind.
  objectKind = OBJECT_KIND_INSTANCE;
  if (!InstancePrototype) {
    InstancePrototype = Code_NewStaticStruct();
    InstancePrototype->className = "[[Instance]]";
  }
  prototype = InstancePrototype;
}

// Sets or clears bit 63 of the owner's serial. An instance made at serial 5 becomes 2^63 + 5 when
// destroyed or deactivated, which fails the passSerial <= s test for ordinary serials; clearing
// the bit gives 5 back, so the creation order is not lost.
void InstanceFlagWord::MarkPassSerial() {
  // The word is a member of its instance: its owner lies a fixed distance before it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
  constexpr size_t kOffset = offsetof(CInstance, instanceFlags);
#pragma GCC diagnostic pop
  auto* owner = reinterpret_cast<CInstance*>(reinterpret_cast<char*>(this) - kOffset);
  if (bits_ & kInstancePassExcludedFlags) {
    owner->passSerial |= kInstancePassExcludedBit;
  } else {
    owner->passSerial &= ~kInstancePassExcludedBit;
  }
}

// Leaves sprite_index, mask_index, depth and object_index alone, so what the setObjectIndex hook
// stores in them outlasts the constructor's second call.
void CInstance::SetDefaults() {
  image_index = 0.0f;
  image_speed = 1.0f;
  image_xscale = image_yscale = 1.0f;
  image_angle = 0.0f;
  image_alpha = 1.0f;
  image_blend = 0xFFFFFF;
  direction = speed = friction = gravity = hspeed = vspeed = 0.0f;
  // AddMotion subtracts the sine from vspeed, so 270 degrees gives a positive vspeed, towards
  // larger y.
  gravity_direction = 270.0f;
  bbox_left = bbox_top = bbox_right = bbox_bottom = 0;
  layer = -1;
  // Without a block there is nothing to reset, as Extras() already reads the defaults.
  if (extras) {
    for (auto& a : extras->alarm) a = -1;
    extras->sequencePosition = extras->sequencePositionPrevious = 0.0f;
    extras->sequenceSpeedScale = 1.0f;
    extras->sequenceDirection = 1.0f;
  }
}

// Overwrites the pointer without freeing an earlier block, so call it only while extras is null,
// as ExtrasForWrite does.
InstanceExtras& CInstance::MakeExtras() {
  extras = new InstanceExtras;
  return *extras;
}

void CInstance::SetObjectIndex(int32_t objectIndex, bool addToObject) {
  if (Instance_Hooks.setObjectIndex) {
    Instance_Hooks.setObjectIndex(this, objectIndex, addToObject);
  } else {
    // Without the hook only the index is stored, with -1 turned into 0, and addToObject has no
    // effect.
    object_index = objectIndex == -1 ? 0 : objectIndex;
  }
}

void CInstance::ClearWeakRefs() {
  // The qualified name picks the base version. A plain PreFree() would reach the override below,
  // which calls this method again without end.
  VXObjectBase::PreFree();
}

CInstance::~CInstance() {
  // The map's node lives in this record: the map must not keep it.
  if (idNodeLinked) Call(Instance_Hooks.idMapForget, this);
  ClearWeakRefs();
  Call(Instance_Hooks.removeFromPendingLists, this);
  if (physicsObject && Instance_Hooks.destroyPhysicsObject) {
    Instance_Hooks.destroyPhysicsObject(physicsObject);
  }
  physicsObject = nullptr;
  if (pathState && Instance_Hooks.freePathState) Instance_Hooks.freePathState(pathState);
  pathState = nullptr;
  Call(Instance_Hooks.rtreeRemoveInstance, this);
  if (object && Instance_Hooks.objectRemoveInstance) {
    Instance_Hooks.objectRemoveInstance(object, this);
  }
  object = nullptr;
  if (skeleton && Instance_Hooks.destroySkeleton) Instance_Hooks.destroySkeleton(skeleton);
  skeleton = nullptr;
  // Only the block goes; the sequence instance and initial struct it points at are not deleted
  // with it.
  delete extras;
  extras = nullptr;
  ReleaseSlot();
  Call(Instance_Hooks.rtreeRemoveInstance, this);
}

void CInstance::ReleaseSlot() {
  // A negative index means the slot was already given back, so the destructor may follow an early
  // release by a batch.
  if (slotIndex < 0) return;
  VXObject_RemoveFromSlotTable(this);
  slotIndex = -1;
}

bool CInstance::Mark(uint32_t* bitmap, int32_t bitmapLength) {
  if (!VXObjectBase::Mark(bitmap, bitmapLength)) return false;
  // These two pointers sit in the extras block, so they are queued here by hand. An instance
  // without a block has neither.
  if (extras) {
    if (extras->sequenceInstance) GC_AddToWorkList(extras->sequenceInstance, false);
    if (extras->initialStruct) GC_AddToWorkList(extras->initialStruct, false);
  }
  return true;
}

// Detaches the instance but keeps its path state, extras and slot, which the destructor releases.
void CInstance::PreFree() {
  Call(Instance_Hooks.removeFromPendingLists, this);
  if (physicsObject && Instance_Hooks.destroyPhysicsObject) {
    Instance_Hooks.destroyPhysicsObject(physicsObject);
  }
  physicsObject = nullptr;
  Call(Instance_Hooks.rtreeRemoveInstance, this);
  if (object && Instance_Hooks.objectRemoveInstance) {
    Instance_Hooks.objectRemoveInstance(object, this);
  }
  object = nullptr;
  if (skeleton && Instance_Hooks.destroySkeleton) Instance_Hooks.destroySkeleton(skeleton);
  skeleton = nullptr;
  Call(Instance_Hooks.rtreeRemoveInstance, this);
  ClearWeakRefs();
}

void CInstance::Free(bool keepMap) {
  PreFree();
  FreeInternal(keepMap, nullptr);
  // Must stay last: no member may be touched after it.
  delete this;
}

void CInstance::ThreadFree(bool keepMap, GCDeferredList* deferred) {
  FreeInternal(keepMap, deferred);
  delete this;
}

// Adds a vector given in degrees to the current speeds. From rest, direction 90 with speed 4 gives
// hspeed near 0 and vspeed -4; the hook then gets the instance with its new components.
void CInstance::AddMotion(float dir, float spd) {
  float r = dir * 3.1415927f / 180.0f;
  hspeed = hspeed + static_cast<float>(cos(static_cast<double>(r)) * spd);
  vspeed = vspeed - static_cast<float>(sin(static_cast<double>(r)) * spd);
  Call(Instance_Hooks.updateDirectionAndSpeed, this);
}

void Instance_DeleteAll() {
  if (Instance_Hooks.forEachInstanceTaken) {
    // The walk takes each instance out of the id map as it visits it, which lets the callback
    // delete it.
    Instance_Hooks.forEachInstanceTaken([](CInstance* instance) { delete instance; });
  }
}
