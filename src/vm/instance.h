// A game instance as an object: a VXObjectBase of kind 1 whose user variables live in
// its property map and which carries the state behind the built-in instance variables.
#pragma once
#include <cstddef>

#include "core/slinked_list.h"
#include "vm/object_base.h"

class CObject;
class CPhysicsObject;
class CSkeletonInstance;
class IBuffer;
struct CInstancePathTimeline;
struct InstanceLoopState;

// What an instance keeps that most instances leave at its default all their life: the
// alarms, the sequence it plays and its place in it, the struct it was made with and a
// few words that only travel with it. An instance holds it in a block made on the first
// write (CInstance::ExtrasForWrite), so that the record every instance has stays small;
// until then every read sees these defaults.
struct InstanceExtras {
  static constexpr int kAlarms = 12;
  int32_t alarm[kAlarms] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  VXObjectBase* sequenceInstance = nullptr;
  // The struct given at creation (instance_create_* with a struct); kept alive by Mark.
  VXObjectBase* initialStruct = nullptr;
  float sequencePosition = 0.0f;
  float sequencePositionPrevious = 0.0f;
  float sequenceSpeedScale = 1.0f;
  // The way the head moves, +1 or -1: a ping-pong sequence turns it at its ends.
  float sequenceDirection = 1.0f;
  // The frame count image_index was last read against (skeleton sprites rescale
  // image_index when their animation length changes); -1 when none.
  float rememberedImageNumber = -1.0f;
  int32_t loopState[3] = {0, 0, 0};
  int16_t loopHalfWord = 2;
  uint32_t loopWord = 0;
  int32_t loopInt = -1;
};
// What Extras() reads for an instance without a block.
extern const InstanceExtras kInstanceExtrasDefaults;

// A membership in an intrusive list of the runner; unlinked it points at itself. Each
// node of an instance belongs to one list only, so being linked says which list it is in.
struct CInstanceListNode {
  CInstanceListNode* next;
  CInstanceListNode* prev;
  bool Linked() const { return next != this; }
};

// The flags that end an instance's part in the frame's passes: destroyed and
// deactivated (the bits the run module gives those names).
constexpr uint32_t kInstancePassExcludedFlags = 0x1 | 0x2;
// Set in an instance's pass serial while it is destroyed or deactivated.
constexpr uint64_t kInstancePassExcludedBit = uint64_t(1) << 63;

// An instance's flag word. Each change of the destroyed or deactivated bit is marked in
// the instance's pass serial as well, so that a pass over an object's instances decides
// whether it admits one from that field alone, in the line beside the list node it
// follows, without a visit to the line of the flags. A word belongs to its instance:
// it is neither copied nor assigned from another word (read it as a number instead).
class InstanceFlagWord {
 public:
  InstanceFlagWord() = default;
  InstanceFlagWord(const InstanceFlagWord&) = delete;
  InstanceFlagWord& operator=(const InstanceFlagWord&) = delete;

  operator uint32_t() const { return bits_; }
  InstanceFlagWord& operator=(uint32_t bits) {
    Set(bits);
    return *this;
  }
  InstanceFlagWord& operator|=(uint32_t bits) {
    Set(bits_ | bits);
    return *this;
  }
  InstanceFlagWord& operator&=(uint32_t bits) {
    Set(bits_ & bits);
    return *this;
  }
  InstanceFlagWord& operator^=(uint32_t bits) {
    Set(bits_ ^ bits);
    return *this;
  }

 private:
  void Set(uint32_t bits) {
    const bool excludedChange = ((bits_ ^ bits) & kInstancePassExcludedFlags) != 0;
    bits_ = bits;
    if (excludedChange) MarkPassSerial();
  }
  // Copies the excluded state into the owning instance's pass serial (instance.cpp).
  void MarkPassSerial();
  uint32_t bits_ = 0;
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

  // Gives the collector's slot back now rather than at destruction: a large batch of
  // destructions gives the slots back in the order the room lists them, which decides
  // the slots the next objects take, and then frees the instances in memory order.
  void ReleaseSlot();

  // The saved-instance record (saved rooms and saved games) and the whole-state copy of
  // instance_copy and room start. LoadFromBuffer is false when the record is damaged.
  void SaveToBuffer(IBuffer* buffer);
  bool LoadFromBuffer(IBuffer* buffer, bool addToObject);
  void CopyFrom(CInstance* source, bool addToObject);

  // What the frame's passes read sits in the two cache lines after the object base
  // (lines 3 and 4 of a record, which share one 128-byte block: instance_memory.cpp),
  // so that a pass over many instances touches the fewest lines of each. The walks of
  // the room's depth order (the start of the step and the motion) read only the first
  // of the two; the walks of an object's instances read only the second: the node they
  // follow, the pass serial (which carries the flags they filter on), the object and
  // what step events commonly change. In front of them, what creation, removal and
  // re-sorting read.
  int32_t id;
  float depth = 0.0f;
  // Set while the id map holds the node this record carries (idNode below).
  bool idNodeLinked = false;
  // Set while the game loop keeps its record in loopStorage (below).
  bool loopRecordHeld = false;
  CObject* object = nullptr;
  CInstance* roomPrev;
  // What few instances use, in a block of its own made on first write; null until then.
  // Read it through Extras(), which gives the defaults while there is no block.
  InstanceExtras* extras = nullptr;
  // Read with the collector's slot when a large batch goes (the physics bodies decide
  // the order the batch is freed in), so it shares that line.
  CPhysicsObject* physicsObject = nullptr;
  // Line 3: the walks over the depth order.
  CInstance* roomNext;
  CInstancePathTimeline* pathState = nullptr;
  InstanceFlagWord instanceFlags;
  float x, y;
  float xprevious, yprevious;
  float hspeed = 0.0f;
  float vspeed = 0.0f;
  float friction = 0.0f;
  float gravity = 0.0f;
  float image_index = 0.0f;
  float image_speed = 1.0f;
  int32_t sprite_index = -1;
  // Line 4: the walks over an object's instances. The instance carries the nodes of its
  // first three object-list memberships (in practice its object's own list, in this
  // line, then its object's and its parent's all-instances lists); a node is free while
  // its item is null, and further memberships take nodes of the memory manager.
  // The creation counter's value when the instance was made, with
  // kInstancePassExcludedBit set while it is destroyed or deactivated: a pass taken at
  // serial s admits the instance exactly when passSerial <= s (run/pass_standard.h).
  uint64_t passSerial;
  uint64_t CreationSerial() const { return passSerial & ~kInstancePassExcludedBit; }
  int32_t object_index = 0;
  float speed = 0.0f;
  float direction = 0.0f;
  float gravity_direction = 270.0f;
  float image_angle = 0.0f;
  float image_alpha = 1.0f;
  // Read by the motion of an instance that does not change its position and by the
  // image advance of one with skeletal animation.
  CSkeletonInstance* skeleton = nullptr;
  static constexpr int kCarriedObjectNodes = 3;
  SLinkedList<CInstance>::Node objectNodes[kCarriedObjectNodes];
  CInstanceListNode listNodes[3];
  float xstart, ystart;
  // Room for the game loop's record (loopRecordHeld is set while the loop keeps one
  // here), so that keeping it costs no allocation and no visit to a block elsewhere.
  static constexpr size_t kLoopRecordBytes = 128;
  alignas(8) unsigned char loopStorage[kLoopRecordBytes];
  // Room for the instance's own node in the id map (run/instance_map.cpp), so that
  // entering the map allocates nothing and leaving it visits no node elsewhere; a
  // second entry of the same instance takes a node of the memory manager. While the
  // node is in the map idNodeLinked is set, and freeing the instance takes it out.
  static constexpr size_t kIdNodeBytes = 32;
  alignas(8) unsigned char idNode[kIdNodeBytes];
  // The rest, read by drawing, collisions and scripts.
  float image_xscale = 1.0f;
  float image_yscale = 1.0f;
  uint32_t image_blend = 0xFFFFFF;
  int32_t bbox_left = 0, bbox_top = 0, bbox_right = 0, bbox_bottom = 0;
  int32_t layer = -1;
  int32_t mask_index = -1;

  const InstanceExtras& Extras() const { return extras ? *extras : kInstanceExtrasDefaults; }
  // The block, made (holding the defaults) when the instance has none.
  InstanceExtras& ExtrasForWrite() { return extras ? *extras : MakeExtras(); }

 private:
  void SetDefaults();
  void ClearWeakRefs();
  InstanceExtras& MakeExtras();
};

// The self of a routine when it is an instance, else null. A routine's self names any
// object (a struct, the global object: core/accessor.h), so its kind is read through the
// object base before any field of an instance is.
inline const CInstance* Instance_OfSelf(const CInstance* self) {
  const auto* object = reinterpret_cast<const VXObjectBase*>(self);
  return object && object->objectKind == OBJECT_KIND_INSTANCE ? self : nullptr;
}
inline CInstance* Instance_OfSelf(CInstance* self) {
  return const_cast<CInstance*>(Instance_OfSelf(static_cast<const CInstance*>(self)));
}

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
  // The instance-id map: unlinks the node the instance carries (idNodeLinked is set);
  // filled by the map when it first links such a node.
  void (*idMapForget)(CInstance* instance);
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
// Sorts the instances into the order of their records in the instance blocks: block by
// block in the order the blocks were made (not by address: blocks come from wherever the
// system maps them), lowest address first within a block; in time linear in their number
// and in the blocks; false, with the order left as it was, where instances do not live in
// the blocks (sanitizer builds). With `places` (room for `count`), each instance's place
// in the order given goes to the same place as the instance in the order made.
bool Instance_OrderByMemory(CInstance** instances, size_t count, uint32_t* places = nullptr);
// The place of an instance's record among every record of the instance blocks, in the
// order above, from its address alone; below Instance_RecordPlaces(). Only for
// instances of the blocks (Instance_OrderByMemory true).
size_t Instance_RecordPlace(const CInstance* instance);
size_t Instance_RecordPlaces();
