// The saved-instance record written to and read from a buffer, and the copy of one
// instance's whole state into another (instance_copy, room start).
#include "run/instance_record.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "assets/object.h"
#include "core/accessor.h"
#include "core/hash_map.h"
#include "core/hook.h"
#include "core/value_convert.h"
#include "data/buffer.h"
#include "data/buffer_stream.h"
#include "run/bbox.h"
#include "run/instance_lists.h"
#include "run/motion.h"
#include "vm/array_object.h"
#include "vm/gc_hooks.h"
#include "vm/instance.h"
#include "vm/variable_registry.h"

// The hook struct starts with a null copySkeleton, so CopyFrom must test the pointer before
// calling it.
InstanceRecordHooks g_InstanceRecordHooks;

namespace {

// Both the array in SavedInstance and the loop that reads it take their length from this constant,
// while SaveToBuffer loops over the extras' own array. The two must agree, or every field after
// the alarms would be read from the wrong place.
constexpr int kRecordAlarmCount = 12;
// ApplyRecord also relies on this when it copies all the alarms into the extras with one memcpy
// sized by the record's array.
static_assert(kRecordAlarmCount == InstanceExtras::kAlarms, "a record holds every alarm");

using RecordWriter = BufferValueWriter;
using RecordReader = BufferValueReader;

// The record as read, held apart until all of it has proved sound.
struct SavedInstance {
  // The stream carries no field tags, so the order of reads in ReadRecord has to stay the same as
  // the order of writes in SaveToBuffer. A field added to one needs the same place and width in
  // the other.
  int32_t id;
  uint32_t flags;
  int32_t objectIndex, spriteIndex;
  float imageIndex, imageSpeed, xscale, yscale, angle, alpha;
  uint32_t blend;
  int32_t maskIndex;
  float depth, x, y, xstart, ystart, xprevious, yprevious;
  float direction, speed, friction, gravityDirection, gravity, hspeed, vspeed;
  int32_t bboxLeft, bboxRight, bboxTop, bboxBottom;
  int32_t persistent;
  int32_t alarms[kRecordAlarmCount];
  // While this is false, ReadRecord leaves path unfilled and ApplyRecord does not look at it.
  bool hasPath;
  CInstancePathTimeline path;
  int32_t layer;
  // Parallel to values: entry i here names the variable whose value is values[i]. ReadRecord
  // appends to both in the same pass.
  std::vector<int32_t> variableIds;
  std::vector<RValue> values;
};

// The cell behind a variable: the slot array when the instance has one wide enough,
// else the variable map.
RValue* SlotCell(CInstance* inst, int32_t id) {
  // With a slotCapacity of 64, id 63 gives a cell and id 64 gives null. Null is no error: it tells
  // the caller to go to the variable map instead.
  return inst->slots && id >= 0 && id < inst->slotCapacity ? &inst->slots[id] : nullptr;
}

// Fills only s and never touches an instance. On false the buffer stands wherever reading stopped,
// so the caller has to put its position back.
bool ReadRecord(IBuffer* buffer, SavedInstance* s) {
  RecordReader r{buffer};
  s->id = r.S32();
  s->flags = r.U32();
  s->objectIndex = r.S32();
  s->spriteIndex = r.S32();
  s->imageIndex = r.F32();
  s->imageSpeed = r.F32();
  s->xscale = r.F32();
  s->yscale = r.F32();
  s->angle = r.F32();
  s->alpha = r.F32();
  s->blend = r.U32();
  s->maskIndex = r.S32();
  s->depth = r.F32();
  s->x = r.F32();
  s->y = r.F32();
  s->xstart = r.F32();
  s->ystart = r.F32();
  s->xprevious = r.F32();
  s->yprevious = r.F32();
  s->direction = r.F32();
  s->speed = r.F32();
  s->friction = r.F32();
  s->gravityDirection = r.F32();
  s->gravity = r.F32();
  s->hspeed = r.F32();
  s->vspeed = r.F32();
  s->bboxLeft = r.S32();
  s->bboxRight = r.S32();
  s->bboxTop = r.S32();
  s->bboxBottom = r.S32();
  s->persistent = r.S32();
  for (int32_t& a : s->alarms) a = r.S32();
  // Only the value 1 announces a path block. SaveToBuffer writes 1 or 0 here, and with 0 the layer
  // follows at once.
  s->hasPath = r.S32() == 1;
  if (s->hasPath) {
    CInstancePathTimeline& p = s->path;
    p.pathIndex = r.S32();
    p.pathPosition = r.F32();
    p.pathPositionPrevious = r.F32();
    p.pathSpeed = r.F32();
    p.pathScale = r.F32();
    p.pathOrientation = r.F32();
    p.pathEndAction = r.S32();
    p.pathXStart = r.F32();
    p.pathYStart = r.F32();
    p.timelineIndex = r.S32();
    p.timelinePosition = r.F32();
    p.timelinePrevious = r.F32();
    p.timelineSpeed = r.F32();
  }
  s->layer = r.S32();
  const int32_t count = r.S32();
  // The fixed fields are tested together here, before count is used for anything.
  if (!r.ok()) return false;
  // A saved game is outside input: a count its bytes cannot hold, an object or a
  // variable this game does not have, refuses the record.
  if (count < 0 || count > buffer->Remaining() / kInstanceRecordMinVariableBytes) return false;
  // An object index of -1 is looked up as object 0, so such a record is accepted only when object
  // 0 exists.
  if (!Object_FindByIndex(s->objectIndex == -1 ? 0 : s->objectIndex)) return false;
  // The count has passed the test against the remaining bytes, so it bounds this allocation: with
  // 80 bytes left and 8 as the minimum per variable, at most 10 entries are reserved.
  s->variableIds.reserve(size_t(count));
  s->values.reserve(size_t(count));
  for (int32_t i = 0; i < count; ++i) {
    const int32_t id = r.S32();
    // The id is checked before its value is read, and the read itself before the id, since an id
    // from a failed read means nothing.
    if (!r.ok() || !InstanceRecord_IsKnownVariableId(id)) return false;
    s->variableIds.push_back(id);
    s->values.emplace_back();
    // The value is read straight into the vector's element, so a record refused halfway is
    // released together with s.
    if (!RValue_Deserialise(&s->values.back(), buffer)) return false;
  }
  return true;
}

// Runs only after ReadRecord has accepted the whole record, and has no way to report failure.
// SetObjectIndex has to come before the plain field writes.
void ApplyRecord(CInstance* inst, SavedInstance* s, bool addToObject) {
  inst->id = s->id;
  // Every flag comes from the record except the on-layer bit, which keeps the instance's present
  // state. A record saved with that bit set does not set it on an instance that is on no layer.
  inst->instanceFlags =
      (s->flags & ~kInstanceFlagOnLayer) | (inst->instanceFlags & kInstanceFlagOnLayer);
  // The object's mask, depth, solid, visible, persistent and sprite come first; the
  // record's own values then overwrite them.
  inst->SetObjectIndex(s->objectIndex, addToObject && !(s->flags & kInstanceFlagDeactivated));
  // The record has no field for this number, so it is reset rather than restored. An instance
  // without extras is not given any just for that.
  if (inst->extras) inst->extras->rememberedImageNumber = -1.0f;
  inst->sprite_index = s->spriteIndex;
  inst->image_index = s->imageIndex;
  inst->image_speed = s->imageSpeed;
  inst->image_xscale = s->xscale;
  inst->image_yscale = s->yscale;
  inst->image_angle = s->angle;
  inst->image_alpha = s->alpha;
  inst->image_blend = s->blend;
  inst->mask_index = s->maskIndex;
  inst->depth = s->depth;
  inst->x = s->x;
  inst->y = s->y;
  inst->xstart = s->xstart;
  inst->ystart = s->ystart;
  inst->xprevious = s->xprevious;
  inst->yprevious = s->yprevious;
  inst->direction = s->direction;
  inst->speed = s->speed;
  inst->friction = s->friction;
  inst->gravity_direction = s->gravityDirection;
  inst->gravity = s->gravity;
  inst->hspeed = s->hspeed;
  inst->vspeed = s->vspeed;
  // These sides fit the position and sprite above because SaveToBuffer refreshes the box before it
  // writes.
  inst->bbox_left = s->bboxLeft;
  inst->bbox_right = s->bboxRight;
  inst->bbox_top = s->bboxTop;
  inst->bbox_bottom = s->bboxBottom;
  // The separate field decides over the persistent bit in the flags word and over what
  // SetObjectIndex took from the object. Any value but 0 counts as set.
  if (s->persistent)
    inst->instanceFlags |= kInstanceFlagPersistent;
  else
    inst->instanceFlags &= ~kInstanceFlagPersistent;
  // Alarms all off are what an instance without extras reads.
  if (inst->extras ||
      std::any_of(std::begin(s->alarms), std::end(s->alarms), [](int32_t a) { return a != -1; }))
    memcpy(inst->ExtrasForWrite().alarm, s->alarms, sizeof(s->alarms));
  if (s->hasPath) *Instance_PathTimeline(inst) = s->path;
  inst->layer = s->layer;
  for (size_t i = 0; i < s->variableIds.size(); ++i) {
    const int32_t id = s->variableIds[i];
    // The slot array is tried first and the map serves the ids it does not cover, the same
    // preference SaveToBuffer uses when it picks the value to write.
    RValue* cell = SlotCell(inst, id) ? SlotCell(inst, id) : inst->FindOrAllocValue(id);
    // The record keeps no object references, only their kind: what it brings back for
    // an accessor variable (the object runtime's built-in variables) is an empty
    // reference, which must not replace the accessor the instance already has.
    if (s->values[i].Kind() == KIND_OBJECT && RValue_IsPropertyObject(cell)) continue;
    // The memcpy below overwrites the whole cell, so its own flags are kept aside here and put
    // back afterwards in place of those read from the record.
    const uint32_t cellFlags = cell->flags;
    RValue_Free(cell);
    // The value read moves into the cell; the temporary gives it up.
    memcpy(static_cast<void*>(cell), &s->values[i], sizeof(RValue));
    cell->flags = cellFlags;
    // Marked undefined so that the vector's destruction does not release a string or array that
    // now belongs to the cell.
    s->values[i].kind = KIND_UNDEFINED;
    s->values[i].v64 = 0;
    // The array has just become reachable from this instance, and the collector has to be told of
    // the new reference.
    if (cell->Kind() == KIND_ARRAY && cell->arr) GC_WriteBarrier(inst, cell->arr);
  }
}

}  // namespace

// Ids fall into ranges: negative ones are refused, those below kVariableIdBuiltinLimit need a
// registered record, those from there up to kVariableIdUserBase are refused, and the rest need a
// registered name.
bool InstanceRecord_IsKnownVariableId(int32_t id) {
  if (id < 0) return false;
  if (id < kVariableIdBuiltinLimit) return Variable_BuiltIn_GetRecord(id) != nullptr;
  if (id < kVariableIdUserBase) return false;
  const char* name = Code_Variable_GetName(nullptr, 0, id);
  // The name must lead back to the same id. If an id gives a name that is registered under another
  // id, the id is refused.
  return name && Code_Variable_Find(name) == id;
}

void CInstance::SaveToBuffer(IBuffer* buffer) {
  // Must come before the first write, because both the flags word and the four box sides are
  // written from the refreshed state.
  BBox_Refresh(this);
  RecordWriter w{buffer};
  w.S32(id);
  w.U32(instanceFlags);
  w.S32(object_index);
  w.S32(sprite_index);
  w.F32(image_index);
  w.F32(image_speed);
  w.F32(image_xscale);
  w.F32(image_yscale);
  w.F32(image_angle);
  w.F32(image_alpha);
  w.U32(image_blend);
  w.S32(mask_index);
  w.F32(depth);
  w.F32(x);
  w.F32(y);
  w.F32(xstart);
  w.F32(ystart);
  w.F32(xprevious);
  w.F32(yprevious);
  w.F32(direction);
  w.F32(speed);
  w.F32(friction);
  w.F32(gravity_direction);
  w.F32(gravity);
  w.F32(hspeed);
  w.F32(vspeed);
  w.S32(bbox_left);
  w.S32(bbox_right);
  w.S32(bbox_top);
  w.S32(bbox_bottom);
  w.S32((instanceFlags & kInstanceFlagPersistent) ? 1 : 0);
  for (int32_t a : Extras().alarm) w.S32(a);
  w.S32(pathState ? 1 : 0);
  if (const CInstancePathTimeline* p = pathState) {
    w.S32(p->pathIndex);
    w.F32(p->pathPosition);
    w.F32(p->pathPositionPrevious);
    w.F32(p->pathSpeed);
    w.F32(p->pathScale);
    w.F32(p->pathOrientation);
    w.S32(p->pathEndAction);
    w.F32(p->pathXStart);
    w.F32(p->pathYStart);
    w.S32(p->timelineIndex);
    w.F32(p->timelinePosition);
    w.F32(p->timelinePrevious);
    w.F32(p->timelineSpeed);
  }
  w.S32(layer);
  // This count must equal the number of pairs the loop below writes, as the reader has no other
  // mark for the end of the record.
  w.S32(propertyMap ? propertyMap->count : 0);
  if (!propertyMap) return;
  PropertyMapIterator it;
  int32_t key = 0;
  while (auto* entry = PropertyMap_Next(propertyMap, &it, &key)) {
    w.S32(key);
    // The map supplies the ids, but where the slot array covers an id its cell holds the value to
    // save.
    const RValue* slot = SlotCell(this, key);
    RValue_Serialise(slot ? slot : entry->value, buffer);
  }
}

bool CInstance::LoadFromBuffer(IBuffer* buffer, bool addToObject) {
  const int64_t start = buffer->Tell();
  SavedInstance saved;
  // A refused record leaves the instance unchanged and the buffer at the position it had on entry.
  if (!ReadRecord(buffer, &saved)) {
    buffer->Seek(start);
    return false;
  }
  ApplyRecord(this, &saved, addToObject);
  return true;
}

void CInstance::CopyFrom(CInstance* source, bool addToObject) {
  // Done while object still points to the old object. Once the pointer is replaced below, that
  // object's list could no longer be reached from here.
  if (object) object->RemoveInstance(this);
  // What the extras carry is copied whenever either side has them; without both, both
  // read the defaults already.
  InstanceExtras* carried = source->extras || extras ? &ExtrasForWrite() : nullptr;
  // For a source without extras these are the default values, so copying them resets whatever this
  // instance carried.
  const InstanceExtras& from = source->Extras();
  if (carried) {
    carried->rememberedImageNumber = -1.0f;
    carried->sequencePosition = from.sequencePosition;
    carried->sequencePositionPrevious = from.sequencePositionPrevious;
    carried->sequenceSpeedScale = from.sequenceSpeedScale;
    carried->sequenceDirection = from.sequenceDirection;
  }
  sprite_index = source->sprite_index;
  id = source->id;
  image_index = source->image_index;
  image_speed = source->image_speed;
  image_xscale = source->image_xscale;
  image_yscale = source->image_yscale;
  image_angle = source->image_angle;
  image_alpha = source->image_alpha;
  image_blend = source->image_blend;
  mask_index = source->mask_index;
  depth = source->depth;
  x = source->x;
  y = source->y;
  xstart = source->xstart;
  ystart = source->ystart;
  xprevious = source->xprevious;
  yprevious = source->yprevious;
  direction = source->direction;
  speed = source->speed;
  friction = source->friction;
  gravity_direction = source->gravity_direction;
  gravity = source->gravity;
  hspeed = source->hspeed;
  vspeed = source->vspeed;
  if (source->instanceFlags & kInstanceFlagBBoxDirty) {
    instanceFlags |= kInstanceFlagBBoxDirty;
    Call(g_InstanceRunHooks.rtreeMarkInstanceDirty, this);
  } else {
    instanceFlags &= ~kInstanceFlagBBoxDirty;
  }
  bbox_left = source->bbox_left;
  bbox_top = source->bbox_top;
  bbox_right = source->bbox_right;
  bbox_bottom = source->bbox_bottom;
  object_index = source->object_index;
  object = source->object;
  if (addToObject && object) object->AddInstance(this);
  if (carried) memcpy(carried->alarm, from.alarm, sizeof(from.alarm));
  if (source->propertyMap) CopyVariablesFrom(source);
  // Replaces every flag, on-layer bit included, whatever the steps above set or cleared.
  // LoadFromBuffer differs in keeping that bit.
  instanceFlags = uint32_t(source->instanceFlags);
  if (const CInstancePathTimeline* p = source->pathState) {
    Motion_SetPathIndex(this, p->pathIndex);
    Motion_SetPathPosition(this, p->pathPosition);
    Motion_SetPathPositionPrevious(this, p->pathPositionPrevious);
    Motion_SetPathSpeed(this, p->pathSpeed);
    Motion_SetPathScale(this, p->pathScale);
    Motion_SetPathOrientation(this, p->pathOrientation);
    Motion_SetPathEndAction(this, p->pathEndAction);
    Motion_SetPathXStart(this, p->pathXStart);
    Motion_SetPathYStart(this, p->pathYStart);
    Instance_SetTimelineIndex(this, p->timelineIndex);
    Instance_SetTimelinePosition(this, p->timelinePosition);
    Instance_SetTimelinePrevious(this, p->timelinePrevious);
    Instance_SetTimelineSpeed(this, p->timelineSpeed);
  }
  // Words that only travel with the instance.
  if (carried) {
    carried->loopState[0] = from.loopState[0];
    carried->loopState[1] = from.loopState[1];
  }
  if (source->skeleton) {
    // The old skeleton is destroyed before its pointer is overwritten, and only when the source
    // has one to take its place.
    if (skeleton && Instance_Hooks.destroySkeleton) Instance_Hooks.destroySkeleton(skeleton);
    skeleton = g_InstanceRecordHooks.copySkeleton
                   ? g_InstanceRecordHooks.copySkeleton(source->skeleton)
                   : nullptr;
  }
  layer = source->layer;
}
