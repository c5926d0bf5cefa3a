// The debugger's instance and variable dumps: the room's instance list, one instance's
// built-in and user variables, variable blocks, globals and structs through their
// prototypes, with the requests that ask for instances, structs and arrays.
#include <cstring>
#include <exception>

#include "assets/room.h"
#include "assets/room_table.h"
#include "core/hash_map.h"
#include "core/hook.h"
#include "core/runtime_flags.h"
#include "core/rvalue.h"
#include "core/value_array.h"
#include "data/buffer.h"
#include "debug/debug_dumps.h"
#include "debug/debug_link.h"
#include "run/bbox.h"
#include "run/instance_lists.h"
#include "run/instance_map.h"
#include "run/instance_variables.h"
#include "run/instance_variables_physics.h"
#include "vm/array_object.h"
#include "vm/gc.h"
#include "vm/gc_hooks.h"
#include "vm/instance.h"
#include "vm/variable_registry.h"

namespace {

// Writes live instances, variables, structs and arrays into the debugger's reply and answers the
// three requests that ask for them. A Send function reads ids or handles from the request, finds
// the object behind each and passes it to the matching writer or writes an absent mark. Values are
// sent by position, so the order and width of the writes are the format. Lists of unknown length
// go through InspectCountedBlock, which reserves the count and fills it in afterwards. Handles are
// checked against the collector's live slots before the object behind them is read.
constexpr float kInspectPi = 3.1415927f;

// A counted block: a u32 0 now, the count written over it once the entries are known.
struct InspectCountedBlock {
  // The position is taken before the placeholder is written, so it names the count itself and not
  // the first entry.
  explicit InspectCountedBlock(IBuffer* b) : buffer(b), at(b->cursor) { Debug_WriteU32(b, 0); }
  // Must run once after the last entry; until then the block says 0 however many entries follow.
  // The cursor returns to the end so that later writes go on after the block.
  void Finish(uint32_t count) {
    const int32_t end = buffer->cursor;
    buffer->Seek(0, at);
    Debug_WriteU32(buffer, count);
    buffer->Seek(0, end);
  }
  IBuffer* buffer;
  int32_t at;
};

void InspectWriteBool(IBuffer* b, bool on) {
  Debug_WriteU32(b, on ? 1u : 0u);
}

// A built-in variable of the instance as a number through its getter; `otherwise` when
// the variable is unknown or its getter gives no number.
double InspectBuiltinNumber(CInstance* instance, const char* name, double otherwise) {
  const int index = Variable_BuiltIn_Find(name);
  if (index < 0) return otherwise;
  RValue v;
  // Reading through the getter gives a computed variable its current value, as there may be no
  // field in the instance to copy.
  if (!Variable_BuiltIn_Get(instance, index, ARRAY_INDEX_NONE, &v)) return otherwise;
  switch (v.Kind()) {
    case KIND_NUMBER:
    case KIND_BOOL:
      return v.val;
    case KIND_INT32:
      return v.v32;
    case KIND_INT64:
      // Whole numbers beyond 2 to the power of 53 may be rounded here.
      return double(v.v64);
    default:
      return otherwise;
  }
}

float InspectDegrees(float radians) {
  return radians * 180.0f / kInspectPi;
}

// Fields 57 to 74: the body as the physics library keeps it, zeros without one.
void InspectWritePhysics(IBuffer* b, CInstance* inst) {
  PhysicsBodyState s{};
  // The tests run left to right: without a physics object or an installed hook, readBody is not
  // called. A hook that returns false is treated like no body at all.
  const bool body = inst->physicsObject && g_InstancePhysicsHooks.readBody &&
                    g_InstancePhysicsHooks.readBody(inst->physicsObject, &s);
  if (!body) {
    // Eighteen zero words match the eighteen fields written below, so the fields after the physics
    // part stay in the same place with or without a body. A field added below needs one more zero
    // here.
    for (int i = 0; i < 18; ++i) Debug_WriteU32(b, 0);
    return;
  }
  // These fields come from the instance's built-in variables and not from the body state, with 0
  // for one that cannot be read.
  auto builtin = [&](const char* name) {
    Debug_WriteF32(b, float(InspectBuiltinNumber(inst, name, 0.0)));
  };
  InspectWriteBool(b, s.active);
  InspectWriteBool(b, s.fixedRotation);
  Debug_WriteF32(b, InspectDegrees(s.angularVelocity));
  builtin("phy_linear_velocity_x");
  builtin("phy_linear_velocity_y");
  builtin("phy_speed_x");
  builtin("phy_speed_y");
  builtin("phy_position_x");
  builtin("phy_position_y");
  Debug_WriteF32(b, InspectDegrees(s.angle));
  InspectWriteBool(b, s.bullet);
  builtin("phy_com_x");
  builtin("phy_com_y");
  InspectWriteBool(b, s.type == 2);
  InspectWriteBool(b, s.type == 1);
  // Moves the inertia from the centre of mass to the body's origin by adding mass times squared
  // distance: inertia 2, mass 3 and a centre at (1, 2) give 2 + 3 * 5 = 17.
  Debug_WriteF32(
      b, s.inertia + s.mass * (s.localCentreX * s.localCentreX + s.localCentreY * s.localCentreY));
  Debug_WriteF32(b, s.mass);
  InspectWriteBool(b, !s.awake);
}

// One variable block over the object's property map; `unsetToo` keeps unset values.
void InspectWriteVariables(IBuffer* b, VXObjectBase* object, bool include, int32_t idOffset,
                           bool unsetToo) {
  // A missing object, a block that was not asked for and an object without variables all look the
  // same to the reader: a count of 0.
  if (!object || !include || !object->propertyMap) {
    Debug_WriteU32(b, 0);
    return;
  }
  PropertyMap* map = object->propertyMap;
  InspectCountedBlock block(b);
  uint32_t written = 0;
  const int32_t count = map->count;
  for (int32_t n = 0; n < count; ++n) {
    int32_t key = 0;
    auto* e = map->GetByOrdinal(n, &key);
    if (!e || !e->value) continue;
    // Locals are written with their unset entries, the variables of other objects without them.
    // The block's count follows what was written, not the size of the map.
    if (!unsetToo && e->value->Kind() == KIND_UNSET) continue;
    Debug_WriteS32(b, key + idOffset);
    Debug_WriteValue(e->value, b);
    ++written;
  }
  block.Finish(written);
}

// The value of a struct variable as a script reads it with the asked-for object as self,
// so that an accessor gives its getter's result; undefined when the read fails.
void InspectWriteStructValue(IBuffer* b, RValue* cell, VXObjectBase* self) {
  // An undefined value is written directly, without the read below.
  if (cell->Kind() == KIND_UNDEFINED) {
    Debug_WriteValue(cell, b);
    return;
  }
  // The read goes into a copy owned by this function, so the variable's own cell is not replaced
  // by a getter's result. The copy is freed on both paths.
  RValue copy;
  try {
    RValue_GetArrayEntry(&copy, cell, reinterpret_cast<CInstance*>(self), ARRAY_INDEX_NONE, false,
                         false);
  } catch (const std::exception&) {
    RValue_Free(&copy);
    // Whatever the failed read left behind has been released, so the kind is set afresh; the write
    // and the second free below then see a plain undefined value.
    copy.kind = KIND_UNDEFINED;
  }
  Debug_WriteValue(&copy, b);
  RValue_Free(&copy);
}

// Reads a count of records from the request, cut to what the bytes left can hold.
uint32_t InspectCount(DebugRequest* request, uint32_t recordSize) {
  const uint32_t n = request->U32();
  // Worked out after the count has been read, so only the bytes behind it are divided: with 30
  // bytes left and records of 8, at most 3 are taken whatever the request claims.
  const uint32_t room = (request->size - request->cursor) / recordSize;
  return n > room ? room : n;
}

}  // namespace

VXObjectBase* Debug_LiveObjectOfHandle(uint64_t handle, int32_t objectKind) {
  const void* wanted = Debug_ObjectOfHandle(handle);
  if (!wanted) return nullptr;
  // Compared by address before anything is read through it: the handle may outlive
  // the object it named.
  const int32_t capacity = GC_SlotCapacity();
  // A plain search over all collector slots, so the cost of one lookup grows with the heap's slot
  // count and not with the number of handles asked for.
  for (int32_t i = 0; i < capacity; ++i) {
    VXObjectBase* o = GC_SlotObject(i);
    if (o != wanted) continue;
    // The slot was found but holds another kind of object. Callers that cast the result, as
    // Debug_SendArrays does, depend on this test.
    if (objectKind >= 0 && o->objectKind != objectKind) return nullptr;
    return o;
  }
  return nullptr;
}

void Debug_WriteInstanceList(IBuffer* buffer, bool include) {
  if (!include || !g_RunRoom) {
    Debug_WriteU32(buffer, 0);
    return;
  }
  InspectCountedBlock block(buffer);
  uint32_t n = 0;
  // Walks the active list of the running room only, in list order.
  for (CInstance* i = g_RunRoom->active.first; i; i = i->roomNext) {
    Debug_WriteU32(buffer, uint32_t(i->id));
    Debug_WriteU32(buffer, uint32_t(i->object_index));
    ++n;
  }
  block.Finish(n);
}

void Debug_WriteInstance(IBuffer* b, CInstance* inst) {
  // Fields go out in a fixed order without tags, so one added or removed here moves all that
  // follow. The instance must not be null; Debug_SendInstances tests it beforehand.
  Debug_WriteU32(b, uint32_t(inst->id));
  Debug_WriteU32(b, uint32_t(inst->object_index));
  Debug_WriteF32(b, inst->x);
  Debug_WriteF32(b, inst->y);
  Debug_WriteF32(b, inst->direction);
  Debug_WriteF32(b, inst->friction);
  Debug_WriteF32(b, inst->gravity);
  Debug_WriteF32(b, inst->gravity_direction);
  Debug_WriteF32(b, inst->hspeed);
  Debug_WriteF32(b, inst->vspeed);
  Debug_WriteF32(b, inst->speed);
  Debug_WriteF32(b, inst->xprevious);
  Debug_WriteF32(b, inst->yprevious);
  Debug_WriteU32(b, uint32_t(inst->sprite_index));
  Debug_WriteF32(b, inst->image_alpha);
  Debug_WriteF32(b, inst->image_angle);
  Debug_WriteU32(b, inst->image_blend);
  Debug_WriteF32(b, Instance_GetImageIndex(inst));
  Debug_WriteU32(b, uint32_t(Instance_GetImageNumber(inst)));
  Debug_WriteF32(b, inst->image_speed);
  Debug_WriteF32(b, inst->image_xscale);
  Debug_WriteF32(b, inst->image_yscale);
  for (int32_t a = 0; a < 12; ++a) Debug_WriteU32(b, uint32_t(Instance_GetAlarm(inst, a)));
  const CInstancePathTimeline* p = inst->pathState;
  Debug_WriteU32(b, p ? uint32_t(p->pathIndex) : 0xFFFFFFFFu);
  Debug_WriteF32(b, p ? p->pathPosition : 0.0f);
  Debug_WriteF32(b, p ? p->pathPositionPrevious : 0.0f);
  Debug_WriteU32(b, p ? uint32_t(p->pathEndAction) : 0u);
  Debug_WriteF32(b, p ? p->pathScale : 0.0f);
  Debug_WriteF32(b, p ? p->pathSpeed : 0.0f);
  Debug_WriteF32(b, p ? p->pathOrientation : 0.0f);
  Debug_WriteF32(b, inst->xstart);
  Debug_WriteF32(b, inst->ystart);
  const uint32_t f = inst->instanceFlags;
  InspectWriteBool(b, (f & kInstanceFlagPersistent) != 0);
  Debug_WriteF32(b, inst->depth);
  InspectWriteBool(b, (f & kInstanceFlagVisible) != 0);
  Debug_WriteS32(b, inst->mask_index);
  InspectWriteBool(b, (f & kInstanceFlagSolid) != 0);
  // The box is worked out on demand, so a dirty one is refreshed before its four sides are read;
  // otherwise they could belong to an earlier position.
  if (f & kInstanceFlagBBoxDirty) BBox_Refresh(inst);
  Debug_WriteS32(b, inst->bbox_top);
  Debug_WriteS32(b, inst->bbox_bottom);
  Debug_WriteS32(b, inst->bbox_left);
  Debug_WriteS32(b, inst->bbox_right);
  InstanceSpriteFacts sprite{};
  const bool hasSprite = Ask(g_InstanceSpriteHooks.facts, false, inst->sprite_index, &sprite);
  // Sizes and origins are scaled with their sign kept: a sprite 32 wide at an x scale of 2 gives
  // 64, and at -1 gives -32.
  Debug_WriteF32(b, hasSprite ? float(sprite.width) * inst->image_xscale : 0.0f);
  Debug_WriteF32(b, hasSprite ? float(sprite.height) * inst->image_yscale : 0.0f);
  Debug_WriteF32(b, hasSprite ? float(sprite.originX) * inst->image_xscale : 0.0f);
  Debug_WriteF32(b, hasSprite ? float(sprite.originY) * inst->image_yscale : 0.0f);
  InspectWritePhysics(b, inst);
  Debug_WriteU32(b, p ? uint32_t(p->timelineIndex) : 0xFFFFFFFFu);
  InspectWriteBool(b, (f & kInstanceFlagTimelineRunning) != 0);
  Debug_WriteF32(b, p ? p->timelineSpeed : -1.0f);
  Debug_WriteF32(b, p ? p->timelinePosition : -1.0f);
  InspectWriteBool(b, (f & kInstanceFlagTimelineLoops) != 0);
  // The one field whose presence varies: it is written only when g_NewerRuntime is set, so the
  // variable block behind it starts four bytes later then.
  if (g_NewerRuntime) Debug_WriteF32(b, float(InspectBuiltinNumber(inst, "layer", -1.0)));
  Debug_WriteObjectVariables(b, inst, true, 0);
}

void Debug_WriteObjectVariables(IBuffer* buffer, VXObjectBase* object, bool include,
                                int32_t idOffset) {
  InspectWriteVariables(buffer, object, include, idOffset, false);
}

void Debug_WriteLocals(IBuffer* buffer, VXObjectBase* object, bool include) {
  InspectWriteVariables(buffer, object, include, 0, true);
}

void Debug_WriteGlobalVariables(IBuffer* buffer, bool include) {
  VXObjectBase* global = GlobalObject;
  if (!include || !global || !global->propertyMap) {
    Debug_WriteU32(buffer, 0);
    return;
  }
  PropertyMap* map = global->propertyMap;
  InspectCountedBlock block(buffer);
  uint32_t n = 0;
  int32_t position = 0;
  int32_t key = 0;
  while (auto* e = map->GetNext(&position, &key)) {
    const RValue* v = e->value;
    // Keys below the user base are not sent, which also keeps the subtraction below from going
    // negative.
    if (!v || v->Kind() == KIND_UNSET || key < kVariableIdUserBase) continue;
    // Methods and containers stay out of the list, as do object values with a null pointer; other
    // objects are written as values.
    if (v->Kind() == KIND_OBJECT && (!v->obj || v->obj->objectKind == OBJECT_KIND_METHOD ||
                                     v->obj->objectKind == OBJECT_KIND_CONTAINER))
      continue;
    // Globals are numbered from zero: a key of the user base plus 7 goes out as 7.
    // Debug_WriteFunctions sends its names with the base left in.
    Debug_WriteS32(buffer, key - kVariableIdUserBase);
    Debug_WriteValue(v, buffer);
    ++n;
  }
  block.Finish(n);
}

void Debug_WriteStruct(IBuffer* buffer, VXObjectBase* object, bool include) {
  if (!object || !include) {
    Debug_WriteU32(buffer, 0);
    return;
  }
  InspectCountedBlock block(buffer);
  uint32_t n = 0;
  // A chain that loops back is walked once.
  int32_t steps = 0;
  // Starts at the object and goes up its prototypes, so its own variables come first. A name
  // present at two levels is written at both, the nearer one first.
  for (VXObjectBase* o = object; o && steps < 4096; o = o->prototype, ++steps) {
    // The shared instance prototype adds no entries, but the walk still goes on to what lies above
    // it.
    if (!o->propertyMap || o == InstancePrototype) continue;
    if (o->className && strcmp(o->className, "[[Method]]") == 0) continue;
    PropertyMap* map = o->propertyMap;
    int32_t position = 0;
    int32_t key = 0;
    while (auto* e = map->GetNext(&position, &key)) {
      RValue* v = e->value;
      if (!v || v->kind == KIND_UNSET) continue;
      Debug_WriteString(buffer, Code_Variable_GetName(nullptr, -1, key));
      // The asked-for object is passed as self at every level, not the prototype that holds the
      // variable, so a getter found on a prototype reads the fields of the object being shown.
      InspectWriteStructValue(buffer, v, object);
      ++n;
    }
    if (o->prototype == object) break;
  }
  block.Finish(n);
}

void Debug_SendInstances(IBuffer* reply, DebugRequest* request) {
  const uint32_t n = InspectCount(request, 4);
  Debug_WriteU32(reply, n);
  for (uint32_t i = 0; i < n && !Debug_ReplyFull(reply); ++i) {
    const int32_t id = request->S32();
    // The id is sent back before the lookup, so an entry for a missing instance still says which
    // one it answers.
    Debug_WriteU32(reply, uint32_t(id));
    // Negative ids are not looked up and are reported as absent.
    CInstance* inst = id < 0 ? nullptr : InstanceIdMap_Find(id);
    if (!inst) {
      Debug_WriteU32(reply, 0);
      continue;
    }
    Debug_WriteU32(reply, 1);
    Debug_WriteInstance(reply, inst);
  }
}

void Debug_SendStructs(IBuffer* reply, DebugRequest* request) {
  // A record here is one handle of 8 bytes.
  const uint32_t n = InspectCount(request, 8);
  Debug_WriteU32(reply, n);
  for (uint32_t i = 0; i < n && !Debug_ReplyFull(reply); ++i) {
    const uint64_t handle = request->U64();
    Debug_WriteU64(reply, handle);
    // The kind -1 accepts every live object, so an instance or a method can be asked for by handle
    // here as well.
    VXObjectBase* o = Debug_LiveObjectOfHandle(handle, -1);
    if (!o) {
      Debug_WriteU32(reply, 0);
      continue;
    }
    Debug_WriteU32(reply, 1);
    Debug_WriteStruct(reply, o, true);
  }
}

void Debug_SendArrays(IBuffer* reply, DebugRequest* request) {
  // A record is a handle of 8 bytes and a word of 4. The word must still be read below, or the
  // next handle would be taken from the wrong place.
  const uint32_t n = InspectCount(request, 12);
  Debug_WriteU32(reply, n);
  for (uint32_t i = 0; i < n && !Debug_ReplyFull(reply); ++i) {
    const uint64_t handle = request->U64();
    request->S32();  // not used
    Debug_WriteU64(reply, handle);
    auto* array =
        static_cast<RefDynamicArrayOfRValue*>(Debug_LiveObjectOfHandle(handle, OBJECT_KIND_ARRAY));
    // A handle that names no live array, an array without storage and an empty one all give length
    // 0, so the loop below never touches a null pointer.
    const int32_t length = array && array->items && array->length > 0 ? array->length : 0;
    Debug_WriteU32(reply, uint32_t(length));
    Debug_WriteU32(reply, 0);
    Debug_WriteU32(reply, uint32_t(length));
    // The reply is tested again before each element, as a single long array can fill it.
    for (int32_t e = 0; e < length && !Debug_ReplyFull(reply); ++e)
      Debug_WriteValue(&array->items[e], reply);
  }
}
