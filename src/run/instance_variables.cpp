// The getters and setters of the per-instance built-in variables, and their registration
// in the order of the variable table. Most read or store one field; the ones that move
// the speed vector, the box, the sprite or the lists call the instance's operations.
#include "run/instance_variables.h"

#include <cmath>
#include <cstring>

#include "assets/room.h"
#include "assets/room_table.h"
#include "core/accessor.h"
#include "core/value_array.h"
#include "core/value_convert.h"
#include "run/bbox.h"
#include "run/builtin_var_table.h"
#include "run/frame_step.h"
#include "run/instance_lists.h"
#include "run/instance_variables_internal.h"
#include "run/main_loop.h"
#include "run/motion.h"
#include "vm/instance.h"
#include "vm/runtime_error.h"

// Defined with the object-runtime accessors (instance_variables_accessors.cpp).
void InstanceVariables_InstallAccessors();

namespace {

using Read = double (*)(CInstance*);

// A numeric getter over one read of the instance; other objects read as unset.
template <Read R>
bool Get(CInstance* self, int, RValue* result) {
  // For a self that is no instance the result is left as the caller passed it, and the read still
  // succeeds. The read is a template argument, so each table entry gets a function of its own with
  // the plain getter signature.
  if (CInstance* inst = InstanceVariables_Self(self)) *result = RValue(R(inst));
  return true;
}

// A getter of a value that is the same whatever asks: it answers structs too (a method of a
// struct reading `delta_time` in a step must see the frame's time, not an unset value).
template <double (*R)()>
bool GetAny(CInstance*, int, RValue* result) {
  *result = RValue(R());
  // Self is not looked at, so there is no case in which the result stays unwritten.
  return true;
}

// Setters over the value converted to a double, to an int32 rounded halves to even, or to
// a switch; the conversion runs (and may raise its error) whatever self is.
template <void (*W)(CInstance*, double)>
bool SetReal(CInstance* self, int, RValue* value) {
  const double v = IV_Real(value);
  // On an object that is no instance the converted value is dropped and the write still reports
  // success.
  if (CInstance* inst = InstanceVariables_Self(self)) W(inst, v);
  return true;
}
template <void (*W)(CInstance*, int32_t)>
bool SetRounded(CInstance* self, int, RValue* value) {
  // The rounding is that of IV_Round: 2.5 stores 2 and 3.5 stores 4.
  const int32_t v = IV_Round(value);
  if (CInstance* inst = InstanceVariables_Self(self)) W(inst, v);
  return true;
}
template <void (*W)(CInstance*, bool), bool (*Convert)(const RValue*)>
bool SetSwitch(CInstance* self, int, RValue* value) {
  // Convert is chosen per entry, because the switches do not agree on negative values: IV_OnOff
  // takes -1 as on, IV_AboveHalf as off.
  const bool on = Convert(value);
  if (CInstance* inst = InstanceVariables_Self(self)) W(inst, on);
  return true;
}

double Flag(const CInstance* inst, uint32_t flag) {
  return (inst->instanceFlags & flag) ? 1.0 : 0.0;
}
// Changes the given bit and does nothing else. A flag whose change must reach other state needs
// its own operation, as solid has with Instance_SetSolid.
void SetFlag(CInstance* inst, uint32_t flag, bool on) {
  if (on) {
    inst->instanceFlags |= flag;
  } else {
    inst->instanceFlags &= ~flag;
  }
}

// ---- alarm ---------------------------------------------------------------------------------

// Without an index alarm means alarm 0; an explicit index must name one of the twelve.
bool AlarmIndex(int32_t arrayIndex, int32_t* index) {
  // Tested before the range check, so the marker for a missing index is not judged as an index
  // itself.
  if (arrayIndex == ARRAY_INDEX_NONE) {
    *index = 0;
    return true;
  }
  // Indices 0 to 11 pass and 12 raises the error. On failure *index is left unset, so callers must
  // return without using it.
  if (arrayIndex < 0 || arrayIndex >= 12) {
    VM_ThrowError("alarm :: variable Index [%d] out of range [12]", arrayIndex);
    return false;
  }
  *index = arrayIndex;
  return true;
}

bool GetAlarm(CInstance* self, int arrayIndex, RValue* result) {
  int32_t index;
  // The index is checked before self, so a bad index raises its error even on an object that has
  // no alarms.
  if (!AlarmIndex(arrayIndex, &index)) return false;
  if (CInstance* inst = InstanceVariables_Self(self))
    *result = RValue(double(Instance_GetAlarm(inst, index)));
  return true;
}

bool SetAlarm(CInstance* self, int arrayIndex, RValue* value) {
  // The value is converted first, then the index is checked, then self is looked up. When both
  // value and index are bad, the conversion's error is the one raised first.
  const double v = IV_Real(value);
  int32_t index;
  if (!AlarmIndex(arrayIndex, &index)) return false;
  // The alarm value is truncated, not rounded as in SetRounded: 2.9 sets 2.
  if (CInstance* inst = InstanceVariables_Self(self))
    Instance_SetAlarm(inst, index, Double_TruncInt32(v));
  return true;
}

// ---- identity ------------------------------------------------------------------------------

// A plain script object answers -1, as does any other object that is no instance.
bool GetId(CInstance* self, int, RValue* result) {
  // Unlike the getters built with Get, this one writes a result in both cases.
  CInstance* inst = InstanceVariables_Self(self);
  *result = RValue(inst ? double(inst->id) : -1.0);
  return true;
}

// ---- box -----------------------------------------------------------------------------------

template <int32_t CInstance::*Side>
double BoxSide(CInstance* inst) {
  // The stored sides can lag behind a move or a sprite change, so the box is brought up to date
  // before one is read. Reading a side can therefore change the instance.
  BBox_Refresh(inst);
  return double(inst->*Side);
}

// ---- sprite facts --------------------------------------------------------------------------

// The sprite's size or origin along one axis, scaled; 0 without a sprite.
template <bool Origin, bool Vertical>
double SpriteExtent(CInstance* inst) {
  // Holds nothing usable until the hook below has filled it. The tests run left to right, so the
  // hook is called only for a sprite index of at least 0 and only once it is known to be set.
  InstanceSpriteFacts facts;
  if (inst->sprite_index < 0 || !g_InstanceSpriteHooks.facts ||
      !g_InstanceSpriteHooks.facts(inst->sprite_index, &facts))
    return 0.0;
  // Both template flags are fixed at compile time, so each of the four sprite entries reads just
  // one of these fields.
  const int32_t extent =
      Origin ? (Vertical ? facts.originY : facts.originX) : (Vertical ? facts.height : facts.width);
  // The sign of the scale is kept: a width of 32 at an image_xscale of -1.5 gives -48. The product
  // is computed in float and only then widened.
  return double(float(extent) * (Vertical ? inst->image_yscale : inst->image_xscale));
}

bool GetImageSingle(CInstance* self, int, RValue* result) {
  // Reads -1 while the image animates, that is at any speed other than 0, and otherwise the index
  // of the image being shown.
  if (CInstance* inst = InstanceVariables_Self(self))
    *result = RValue(inst->image_speed != 0.0f ? -1.0 : double(inst->image_index));
  return true;
}
void WriteImageSingle(CInstance* inst, double v) {
  // A negative value starts the animation at speed 1, whatever the speed was before, and leaves
  // the image index alone. Writing 3 stops the animation on image 3, and a later read then gives
  // 3.
  if (v < 0) {
    inst->image_speed = 1.0f;
    return;
  }
  inst->image_speed = 0.0f;
  Instance_SetImageIndex(inst, float(v));
}

// image_index answers 0 for an object that is no instance, where the others read unset.
bool GetImageIndex(CInstance* self, int, RValue* result) {
  *result = RValue(double(Instance_GetImageIndex(self)));
  // Self is handed on unchecked by this getter, so Instance_GetImageIndex has to cope with objects
  // that are no instance.
  return true;
}

// ---- path and timeline ---------------------------------------------------------------------

template <float CInstancePathTimeline::*Field>
double PathValue(CInstance* inst) {
  // An instance that has never been given path state reads 0, and reading does not create that
  // state.
  return inst->pathState ? double(inst->pathState->*Field) : 0.0;
}

// ---- layer and sequence --------------------------------------------------------------------

double LayerId(CInstance* inst) {
  // The layer field can hold a number while the instance is on no layer, so the flag is asked
  // first. Without the hook no layer can be looked up, and the answer is -1 as well.
  if (!(inst->instanceFlags & kInstanceFlagOnLayer) || !g_InstanceVariableHooks.findLayer)
    return -1.0;
  bool dynamic = false;
  // A layer that is not found and one reported as dynamic both answer -1, so a script sees the id
  // of a layer only when it exists and is not dynamic.
  if (!g_InstanceVariableHooks.findLayer(inst->layer, &dynamic) || dynamic) return -1.0;
  return double(inst->layer);
}
void WriteLayer(CInstance* inst, double v) {
  // With no running room both list steps are skipped and only the number is stored.
  CRoom* room = g_RunRoom;
  // The instance leaves its layers before the field changes and joins the new one afterwards, so
  // it is not listed on two layers at once.
  if (room && g_RoomHooks.RemoveInstanceFromLayers)
    g_RoomHooks.RemoveInstanceFromLayers(room, inst);
  // Truncated, so 5.7 selects layer 5. The value stored here is also the one passed to addToLayer,
  // so the field has to be set first.
  inst->layer = Double_TruncInt32(v);
  if (room && g_InstanceVariableHooks.addToLayer)
    g_InstanceVariableHooks.addToLayer(room, inst->layer, inst);
}

bool GetSequenceInstance(CInstance* self, int, RValue* result) {
  CInstance* inst = InstanceVariables_Self(self);
  if (!inst) return true;
  // Extras() can be read even when the instance has none of its own, so no null test is needed
  // before this one. An instance without a sequence gets an undefined value.
  if (VXObjectBase* sequence = inst->Extras().sequenceInstance) {
    // The value is built field by field around the existing object. Clearing the flags keeps
    // anything left in the result from passing as part of it.
    result->obj = sequence;
    result->flags = 0;
    result->kind = KIND_OBJECT;
  } else {
    *result = RValue();
  }
  return true;
}

// ---- the entries ---------------------------------------------------------------------------

// clang-format off
const InstanceVariableRoutines kRoutines[] = {
    {"x", Get<+[](CInstance* i) { return double(i->x); }>,
          SetReal<+[](CInstance* i, double v) { Motion_SetPosition(i, float(v), i->y); }>},
    {"y", Get<+[](CInstance* i) { return double(i->y); }>,
          SetReal<+[](CInstance* i, double v) { Motion_SetPosition(i, i->x, float(v)); }>},
    {"xprevious", Get<+[](CInstance* i) { return double(i->xprevious); }>,
                  SetReal<+[](CInstance* i, double v) { i->xprevious = float(v); }>},
    {"yprevious", Get<+[](CInstance* i) { return double(i->yprevious); }>,
                  SetReal<+[](CInstance* i, double v) { i->yprevious = float(v); }>},
    {"xstart", Get<+[](CInstance* i) { return double(i->xstart); }>,
               SetReal<+[](CInstance* i, double v) { i->xstart = float(v); }>},
    {"ystart", Get<+[](CInstance* i) { return double(i->ystart); }>,
               SetReal<+[](CInstance* i, double v) { i->ystart = float(v); }>},
    {"hspeed", Get<+[](CInstance* i) { return double(i->hspeed); }>,
               SetReal<+[](CInstance* i, double v) { Motion_SetHSpeed(i, float(v)); }>},
    {"vspeed", Get<+[](CInstance* i) { return double(i->vspeed); }>,
               SetReal<+[](CInstance* i, double v) { Motion_SetVSpeed(i, float(v)); }>},
    {"direction", Get<+[](CInstance* i) { return double(i->direction); }>,
                  SetReal<+[](CInstance* i, double v) { Motion_SetDirection(i, float(v)); }>},
    {"speed", Get<+[](CInstance* i) { return double(i->speed); }>,
              SetReal<+[](CInstance* i, double v) { Motion_SetSpeed(i, float(v)); }>},
    {"friction", Get<+[](CInstance* i) { return double(i->friction); }>,
                 SetReal<+[](CInstance* i, double v) { i->friction = float(v); }>},
    {"gravity", Get<+[](CInstance* i) { return double(i->gravity); }>,
                SetReal<+[](CInstance* i, double v) { i->gravity = float(v); }>},
    {"gravity_direction", Get<+[](CInstance* i) { return double(i->gravity_direction); }>,
                          SetReal<+[](CInstance* i, double v) { i->gravity_direction = float(v); }>},
    {"in_collision_tree", Get<+[](CInstance* i) { return Flag(i, kInstanceFlagIndexed); }>, nullptr},
    {"object_index", Get<+[](CInstance* i) { return double(i->object_index); }>, nullptr},
    {"id", GetId, nullptr},
    {"alarm", GetAlarm, SetAlarm},
    {"solid", Get<+[](CInstance* i) { return Flag(i, kInstanceFlagSolid); }>,
              SetSwitch<Instance_SetSolid, IV_OnOff>},
    {"visible", Get<+[](CInstance* i) { return Flag(i, kInstanceFlagVisible); }>,
                SetSwitch<+[](CInstance* i, bool on) { SetFlag(i, kInstanceFlagVisible, on); },
                          IV_OnOff>},
    {"persistent", Get<+[](CInstance* i) { return Flag(i, kInstanceFlagPersistent); }>,
                   SetSwitch<+[](CInstance* i, bool on) { SetFlag(i, kInstanceFlagPersistent, on); },
                             IV_OnOff>},
    {"depth", Get<+[](CInstance* i) { return double(i->depth); }>,
              SetReal<+[](CInstance* i, double v) {
                // Compared as float because the field is one. After writing 0.1 the field holds
                // float(0.1), which differs from the double 0.1, so comparing as double would
                // queue the instance again on every identical write.
                if (i->depth == float(v)) return;
                i->depth = float(v);
                // The setter only queues the instance. Whatever has to follow from the new depth
                // is left to the code that works through the pending list.
                Instance_AddToPendingList(kPendingDepthChanged, i);
              }>},
    {"bbox_left", Get<BoxSide<&CInstance::bbox_left>>, nullptr},
    {"bbox_right", Get<BoxSide<&CInstance::bbox_right>>, nullptr},
    {"bbox_top", Get<BoxSide<&CInstance::bbox_top>>, nullptr},
    {"bbox_bottom", Get<BoxSide<&CInstance::bbox_bottom>>, nullptr},
    {"sprite_index", Get<+[](CInstance* i) { return double(i->sprite_index); }>,
                     +[](CInstance* self, int, RValue* value) {
                       // Converted with RValue_ToInt32 instead of IV_Round, which is why this
                       // entry does not use SetRounded. As in the templates, the conversion comes
                       // before the test of self.
                       const int32_t sprite = RValue_ToInt32(value);
                       if (CInstance* i = InstanceVariables_Self(self)) Instance_SetSpriteIndex(i, sprite);
                       return true;
                     }},
    {"image_index", GetImageIndex,
                    SetReal<+[](CInstance* i, double v) { Instance_SetImageIndex(i, float(v)); }>},
    {"image_single", GetImageSingle, SetReal<WriteImageSingle>},
    {"image_number", Get<+[](CInstance* i) { return double(Instance_GetImageNumber(i)); }>, nullptr},
    {"sprite_width", Get<SpriteExtent<false, false>>, nullptr},
    {"sprite_height", Get<SpriteExtent<false, true>>, nullptr},
    {"sprite_xoffset", Get<SpriteExtent<true, false>>, nullptr},
    {"sprite_yoffset", Get<SpriteExtent<true, true>>, nullptr},
    {"image_xscale", Get<+[](CInstance* i) { return double(i->image_xscale); }>,
                     SetReal<+[](CInstance* i, double v) { Instance_SetImageXScale(i, float(v)); }>},
    {"image_yscale", Get<+[](CInstance* i) { return double(i->image_yscale); }>,
                     SetReal<+[](CInstance* i, double v) { Instance_SetImageYScale(i, float(v)); }>},
    {"image_angle", Get<+[](CInstance* i) { return double(i->image_angle); }>,
                    SetReal<+[](CInstance* i, double v) { Instance_SetImageAngle(i, float(v)); }>},
    {"image_alpha", Get<+[](CInstance* i) { return double(i->image_alpha); }>,
                    SetReal<+[](CInstance* i, double v) {
                      i->image_alpha = float(v);
                      // Must follow the store, since the flag is worked out from the instance's
                      // current values. The scale and angle entries call instance operations
                      // instead of storing the field themselves.
                      Instance_UpdatePlainTransformFlag(i);
                    }>},
    {"image_blend", Get<+[](CInstance* i) { return double(i->image_blend & 0xFFFFFF); }>,
                    +[](CInstance* self, int, RValue* value) {
                      // Taken through 64 bits and cut to the low 32, so a colour such as
                      // 4294967295, too large for an int32, keeps all its bits.
                      const uint32_t colour = uint32_t(RValue_ToInt64(value));
                      if (CInstance* i = InstanceVariables_Self(self)) {
                        // All 32 bits are stored, but the getter shows the low 24: writing
                        // 0xFF112233 reads back as 0x112233.
                        i->image_blend = colour;
                        Instance_UpdatePlainTransformFlag(i);
                      }
                      return true;
                    }},
    {"image_speed", Get<+[](CInstance* i) { return double(i->image_speed); }>,
                    SetReal<+[](CInstance* i, double v) { i->image_speed = float(v); }>},
    {"mask_index", Get<+[](CInstance* i) { return double(i->mask_index); }>,
                   SetRounded<Instance_SetMaskIndex>},
    {"path_index",
     Get<+[](CInstance* i) { return i->pathState ? double(i->pathState->pathIndex) : -1.0; }>,
     nullptr},
    {"path_position", Get<PathValue<&CInstancePathTimeline::pathPosition>>,
                      SetReal<+[](CInstance* i, double v) { Motion_SetPathPosition(i, float(v)); }>},
    {"path_positionprevious", Get<PathValue<&CInstancePathTimeline::pathPositionPrevious>>,
                              SetReal<+[](CInstance* i, double v) {
                                Motion_SetPathPositionPrevious(i, float(v));
                              }>},
    {"path_speed", Get<PathValue<&CInstancePathTimeline::pathSpeed>>,
                   SetReal<+[](CInstance* i, double v) { Motion_SetPathSpeed(i, float(v)); }>},
    {"path_scale", Get<PathValue<&CInstancePathTimeline::pathScale>>,
                   SetReal<+[](CInstance* i, double v) { Motion_SetPathScale(i, float(v)); }>},
    {"path_orientation", Get<PathValue<&CInstancePathTimeline::pathOrientation>>,
                         SetReal<+[](CInstance* i, double v) {
                           Motion_SetPathOrientation(i, float(v));
                         }>},
    {"path_endaction",
     Get<+[](CInstance* i) { return i->pathState ? double(i->pathState->pathEndAction) : 0.0; }>,
     SetRounded<Motion_SetPathEndAction>},
    {"timeline_index", Get<+[](CInstance* i) { return double(Instance_GetTimelineIndex(i)); }>,
                       SetRounded<Instance_SetTimelineIndex>},
    {"timeline_position", Get<+[](CInstance* i) { return double(Instance_GetTimelinePosition(i)); }>,
                          SetReal<+[](CInstance* i, double v) {
                            Instance_SetTimelinePosition(i, float(v));
                          }>},
    {"timeline_speed", Get<+[](CInstance* i) { return double(Instance_GetTimelineSpeed(i)); }>,
                       SetReal<+[](CInstance* i, double v) { Instance_SetTimelineSpeed(i, float(v)); }>},
    {"timeline_running", Get<+[](CInstance* i) { return Flag(i, kInstanceFlagTimelineRunning); }>,
                         SetSwitch<+[](CInstance* i, bool on) {
                           // The paired IV_AboveHalf makes negative values switch the timeline
                           // off, whereas -1 written to visible switches it on.
                           SetFlag(i, kInstanceFlagTimelineRunning, on);
                         }, IV_AboveHalf>},
    {"timeline_loop", Get<+[](CInstance* i) { return Flag(i, kInstanceFlagTimelineLoops); }>,
                      SetSwitch<+[](CInstance* i, bool on) {
                        SetFlag(i, kInstanceFlagTimelineLoops, on);
                      }, IV_AboveHalf>},
    {"async_load", GetAny<+[]() { return double(AsyncLoadMap); }>, nullptr},
    {"event_data", GetAny<+[]() { return double(EventDataMap); }>, nullptr},
    // The phy_* entries follow here in the table (instance_variables_physics.cpp).
    {"display_aa", GetAny<+[]() {
                     // Reads 0 until the hook has been registered. The hook is asked again on each
                     // read, so the answer is not cached here.
                     return g_InstanceVariableHooks.displayAALevels
                                ? double(g_InstanceVariableHooks.displayAALevels())
                                : 0.0;
                   }>, nullptr},
    {"delta_time", GetAny<+[]() { return double(DeltaTime); }>, nullptr},
    {"webgl_enabled", GetAny<+[]() { return 1.0; }>, nullptr},
    {"layer", Get<LayerId>, SetReal<WriteLayer>},
    {"in_sequence", Get<+[](CInstance* i) { return Flag(i, kInstanceFlagSequenceDriven); }>, nullptr},
    {"sequence_instance", GetSequenceInstance, nullptr},
};
// clang-format on

const InstanceVariableRoutines* FindRoutines(const char* name) {
  // A linear search with exact, case-sensitive names. It runs only during registration, once per
  // table entry, and the pointer it returns stays valid because the table is static.
  for (const InstanceVariableRoutines& r : kRoutines) {
    if (std::strcmp(r.name, name) == 0) return &r;
  }
  int32_t count = 0;
  // The physics entries are searched second, so a name present in both tables would resolve to the
  // one above.
  const InstanceVariableRoutines* physics = InstanceVariables_Physics(&count);
  for (int32_t n = 0; n < count; ++n) {
    if (std::strcmp(physics[n].name, name) == 0) return &physics[n];
  }
  // Null is a normal answer: the caller then registers the name without a getter or setter.
  return nullptr;
}

}  // namespace

// The one place where this file decides whether self counts as an instance. A null result is how
// the getters and setters learn that it does not.
CInstance* InstanceVariables_Self(CInstance* self) {
  return Instance_OfSelf(self);
}

double IV_Real(const RValue* value) {
  return RValue_ToReal(value);
}
int32_t IV_Round(const RValue* value) {
  // In the default rounding mode nearbyint takes halves to the even neighbour: 2.5 gives 2, 3.5
  // gives 4 and -0.5 gives 0. The truncation after it then only changes the type.
  return Double_TruncInt32(std::nearbyint(RValue_ToReal(value)));
}
bool IV_OnOff(const RValue* value) {
  // Rounded before the test, so 0.5 is off, 0.6 is on, and so is -1.
  return std::nearbyint(RValue_ToReal(value)) != 0.0;
}
bool IV_AboveHalf(const RValue* value) {
  // The value is already whole when compared, so this means 1 or more: 0.5 rounds to 0 and is off,
  // 0.6 rounds to 1 and is on, -1 is off.
  return std::nearbyint(RValue_ToReal(value)) > 0.5;
}

void BuiltinVariables_RegisterInstance() {
  int32_t count = 0;
  // This table, not the routines above, fixes which variables exist and in what order they are
  // added. The routines are matched to it by name, so their own order has no effect.
  const BuiltinVarEntry* names = BuiltinVarTable_Instance(&count);
  for (int32_t n = 0; n < count; ++n) {
    const InstanceVariableRoutines* r = FindRoutines(names[n].name);
    // A name without routines is still added, with null pointers, so the entries after it keep
    // their places. The setter is passed on only when the table allows writing, even if the
    // routines have one.
    Variable_BuiltIn_Add(names[n].name, r ? r->getter : nullptr,
                         r && names[n].canSet ? r->setter : nullptr);
  }
  // Called after the loop, when every name in the table has been added.
  InstanceVariables_InstallAccessors();
}
