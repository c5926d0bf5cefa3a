// A game instance as an object: a VXObjectBase of kind 1 whose user variables live in
// its property map and which carries the state behind the built-in instance variables.
#pragma once
#include <cstddef>

#include "vm/object_base.h"

class CObject;
class CPhysicsObject;
class CSkeletonInstance;
class IBuffer;
struct CInstancePathTimeline;
struct InstanceLoopState;

// A membership in an intrusive list of the runner; unlinked it points at itself.
struct CInstanceListNode {
  CInstanceListNode* next;
  CInstanceListNode* prev;
  void* list;
};

class CInstance : public VXObjectBase {
 public:
  CInstance(float x, float y, int32_t id, int32_t objectIndex, bool addToObject);
  ~CInstance() override;
  bool Mark(uint32_t* bitmap, int32_t bitmapLength) override;
  void Free(bool keepMap) override;
  void ThreadFree(bool keepMap, GCDeferredList* deferred) override;
  void PreFree() override;

  void SetObjectIndex(int32_t objectIndex, bool addToObject);
  void AddMotion(float direction, float speed);

  // Instances live side by side in large blocks of their own, each on a cache-line
  // boundary, so that a walk over many instances in depth order (not their order in
  // memory) crosses few pages (instance_memory.cpp).
  static void* operator new(std::size_t size);
  static void operator delete(void* p, std::size_t size);

  // The saved-instance record (saved rooms and saved games) and the whole-state copy of
  // instance_copy and room start. LoadFromBuffer is false when the record is damaged.
  void SaveToBuffer(IBuffer* buffer);
  bool LoadFromBuffer(IBuffer* buffer, bool addToObject);
  void CopyFrom(CInstance* source, bool addToObject);

  // What every frame pass reads comes first, so that a pass over many instances touches
  // the fewest cache lines of each: the pass filter, the object, the motion, the image
  // advance, the depth and the list links.
  uint64_t creationSerial;
  CObject* object = nullptr;
  uint32_t instanceFlags = 0;
  int32_t id;
  int32_t object_index = 0;
  float x, y;
  float xprevious, yprevious;
  float hspeed = 0.0f;
  float vspeed = 0.0f;
  float speed = 0.0f;
  float direction = 0.0f;
  float friction = 0.0f;
  float gravity = 0.0f;
  float gravity_direction = 270.0f;
  float image_index = 0.0f;
  float image_speed = 1.0f;
  float depth = 0.0f;
  CInstance* roomNext;
  CInstance* roomPrev;
  // What the game loop keeps of the instance (depth order, pending lists), owned by the
  // loop and null while it keeps nothing; never copied with the instance.
  InstanceLoopState* loopRecord = nullptr;
  CInstancePathTimeline* pathState = nullptr;
  // Read by the motion and image advance of every instance.
  CSkeletonInstance* skeleton = nullptr;
  int32_t sprite_index = -1;
  // The end of what every frame pass reads (the frame's walks ask for the cache lines up
  // to here ahead of reaching an instance).
  CInstanceListNode listNodes[3];
  // The rest, read by drawing, collisions and scripts.
  float xstart, ystart;
  CPhysicsObject* physicsObject = nullptr;
  VXObjectBase* sequenceInstance = nullptr;
  // The struct given at creation (instance_create_* with a struct); kept alive by Mark.
  VXObjectBase* initialStruct = nullptr;
  float sequencePosition = 0.0f;
  float sequencePositionPrevious = 0.0f;
  float sequenceSpeedScale = 1.0f;
  float image_xscale = 1.0f;
  float image_yscale = 1.0f;
  float image_angle = 0.0f;
  float image_alpha = 1.0f;
  uint32_t image_blend = 0xFFFFFF;
  int32_t bbox_left = 0, bbox_top = 0, bbox_right = 0, bbox_bottom = 0;
  int32_t alarm[12];
  int32_t loopState[3] = {0, 0, 0};
  int32_t layer = -1;
  int32_t mask_index = -1;
  int16_t loopHalfWord = 2;
  uint32_t loopWord = 0;
  int32_t loopInt = -1;
  // The frame count image_index was last read against (skeleton sprites rescale
  // image_index when their animation length changes); -1 when none.
  float rememberedImageNumber = -1.0f;

 private:
  void SetDefaults();
  void ClearWeakRefs();
};

// Services of the game loop, the physics, the skeletal animation and the asset tables
// that an instance's life calls; each is registered by its subsystem at start-up and
// does nothing while null.
struct InstanceHooks {
  void (*setObjectIndex)(CInstance* instance, int32_t objectIndex, bool addToObject);
  void (*removeFromPendingLists)(CInstance* instance);    // Run_RemoveFromPendingLists
  void (*destroyPhysicsObject)(CPhysicsObject* physics);  // CPhysicsObject::Destroy + free
  void (*freePathState)(CInstancePathTimeline* state);
  void (*rtreeRemoveInstance)(CInstance* instance);                    // RTree_RemoveInstance
  void (*objectRemoveInstance)(CObject* object, CInstance* instance);  // CObject::RemoveInstance
  void (*destroySkeleton)(CSkeletonInstance* skeleton);                // ~CSkeletonInstance + free
  void (*updateDirectionAndSpeed)(CInstance* instance);  // CInstance::UpdateDirectionAndSpeed
  // The instance-id map: visits every instance, removing each from the map.
  void (*forEachInstanceTaken)(void (*visit)(CInstance* instance));
  // The built-in variable records that become accessor pairs when the object runtime
  // is on; null when it is off or there are none.
  void (*addBuiltinAccessors)(CInstance* instance);
};
extern InstanceHooks Instance_Hooks;
// The process-wide creation counter copied into each new instance.
extern uint64_t InstanceSerial;
// The shared "[[Instance]]" prototype, made by the first instance.
extern VXObjectBase* InstancePrototype;

void Instance_DeleteAll();
