// The skeletal-animation built-ins: tracks and frames, skins, attachments, bones and
// slot colours of the calling instance's skeleton state, the sprite-data lists, bounds,
// and drawing skeletons outside an instance's own drawing.
#include <cmath>
#include <string>
#include <vector>

#include "assets/sprite_table.h"
#include "core/console.h"
#include "core/func_math.h"
#include "core/rvalue.h"
#include "core/value_array.h"
#include "core/value_convert.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "gfx/real_array.h"
#include "run/instance_map.h"
#include "run/instance_variables.h"
#include "sprite/graphics_builtins.h"
#include "sprite/skeleton_instance.h"
#include "sprite/skeleton_sprite.h"
#include "sprite/sprite.h"
#include "vm/function_registry.h"
#include "vm/instance.h"
#include "vm/runtime_error.h"

namespace {

using A = RValue*;
#define BUILTIN(name) void name(RValue& r, CInstance* self, CInstance*, int argc, A a)

inline int32_t I(A a, int i) { return VXGetInt32(a, i); }
inline float N(A a, int i) { return VXGetFloat(a, i); }
inline const char* S(A a, int i) { return VXGetString(a, i); }

CSkeletonInstance* State(CInstance* self) { return SkeletonInstance_Of(self); }

// A string result without any text until an answer replaces it.
void Unset(RValue& r) {
  RValue_Free(&r);
  r.kind = KIND_STRING;
  r.flags = 0;
  r.str = nullptr;
}

void Text(RValue& r, const std::string& s) {
  RValue_Free(&r);
  RValue_CreateString(&r, s.c_str());
}

CDS_Map* MapArg(A a, int i) {
  const int32_t index = I(a, i);
  return static_cast<CDS_Map*>(DsMapTable.At(index));
}

// The list argument of the list built-ins: a bad index raises.
CDS_List* ListArg(A a, int i) {
  const int32_t index = I(a, i);
  auto* list = static_cast<CDS_List*>(DsListTable.At(index));
  if (!list) Ds_IndexError();
  return list;
}

CSkeletonSprite* SkeletalSprite(A a, int i, const char* error) {
  CSprite* s = Sprite_Data(I(a, i));
  if (!s || s->kind != kSpriteSkeleton || !s->skeleton) VM_ThrowErrorText(error);
  return s->skeleton;
}

// ---- Tracks and frames ------------------------------------------------------------------

BUILTIN(F_AnimationSet) {
  (void)argc;
  CSkeletonInstance* st = State(self);
  if (!st) {
    r = 0.0;
    return;
  }
  if (!st->SetAnimation(S(a, 0))) {
    Instance_SetImageIndex(self, 0);
    st->SetAnimationFrame(0, 0);
  }
  r = 1.0;
}

BUILTIN(F_AnimationSetExt) {
  (void)argc;
  CSkeletonInstance* st = State(self);
  r = -1.0;
  if (!st) return;
  const int32_t track = I(a, 1);
  if (!st->SetAnimationExt(S(a, 0), track) && track == 0) {
    Instance_SetImageIndex(self, 0);
    st->SetAnimationFrame(0, 0);
  }
  r = 1.0;
}

BUILTIN(F_AnimationGet) {
  (void)a;
  (void)argc;
  Unset(r);
  if (CSkeletonInstance* st = State(self)) Text(r, st->GetAnimationName(0));
}

BUILTIN(F_AnimationGetExt) {
  Unset(r);
  if (CSkeletonInstance* st = State(self)) Text(r, st->GetAnimationName(argc == 1 ? I(a, 0) : 0));
}

BUILTIN(F_AnimationMix) {
  (void)argc;
  CSkeletonInstance* st = State(self);
  r = -1.0;
  if (!st) return;
  st->SetMix(S(a, 0), S(a, 1), N(a, 2));
  r = 1.0;
}

BUILTIN(F_AnimationClear) {
  (void)argc;
  if (CSkeletonInstance* st = State(self)) st->ClearTrack(I(a, 0));
  r = 0.0;
}

BUILTIN(F_AnimationGetFrame) {
  (void)argc;
  CSkeletonInstance* st = State(self);
  r = st ? double(st->GetAnimationFrame(I(a, 0))) : -1.0;
}

BUILTIN(F_AnimationSetFrame) {
  (void)argc;
  if (CSkeletonInstance* st = State(self)) st->SetAnimationFrame(I(a, 0), N(a, 1));
  r = 0.0;
}

BUILTIN(F_AnimationGetDuration) {
  (void)argc;
  CSkeletonInstance* st = State(self);
  r = st ? double(st->GetAnimationDuration(S(a, 0))) : 0.0;
}

BUILTIN(F_AnimationGetFrames) {
  (void)argc;
  CSkeletonInstance* st = State(self);
  r = st ? double(st->GetNamedAnimationFrames(S(a, 0))) : 0.0;
}

BUILTIN(F_AnimationGetEventFrames) {
  (void)argc;
  CSkeletonInstance* st = State(self);
  std::vector<double> frames;
  if (st)
    for (float f : st->GetEventFrames(S(a, 0), S(a, 1))) frames.push_back(double(f));
  if (frames.empty()) frames.push_back(-1.0);
  Graphics_ReturnRealArrayOf(r, int(frames.size()), frames.data());
}

// ---- Skins, attachments and bones -------------------------------------------------------

BUILTIN(F_SkinSet) {
  (void)argc;
  CSkeletonInstance* st = State(self);
  r = -1.0;
  if (!st) return;
  st->SetSkin(S(a, 0));
  r = 1.0;
}

BUILTIN(F_SkinGet) {
  (void)a;
  (void)argc;
  Unset(r);
  if (CSkeletonInstance* st = State(self)) Text(r, st->GetSkinName());
}

BUILTIN(F_AttachmentSet) {
  (void)argc;
  CSkeletonInstance* st = State(self);
  r = -1.0;
  if (!st) return;
  const char* slot = S(a, 0);
  if (a[1].Kind() == KIND_STRING) {
    st->SetAttachment(slot, S(a, 1), false);
  } else {
    CSprite* sprite = Sprite_Data(I(a, 1));
    if (sprite && sprite->name) {
      if (!st->FindAttachment(slot, sprite->name))
        st->CreateAttachmentFromSprite(sprite->name, sprite, 0, float(sprite->xOrigin),
                                       float(sprite->yOrigin), 1, 1, 0, 0xFFFFFFFFu, 1);
      st->SetAttachment(slot, sprite->name, false);
    } else {
      st->SetAttachment(slot, nullptr, false);
    }
  }
  r = 1.0;
}

BUILTIN(F_AttachmentGet) {
  (void)argc;
  Unset(r);
  if (CSkeletonInstance* st = State(self)) Text(r, st->GetAttachmentName(S(a, 0)));
}

void CreateAttachment(RValue& r, CInstance* self, A a, uint32_t colour, float alpha) {
  CSkeletonInstance* st = State(self);
  r = -1.0;
  if (!st) return;
  CSprite* sprite = Sprite_Data(I(a, 1));
  const int32_t subimg = I(a, 2);
  if (!sprite || subimg < 0) return;
  if (sprite->kind != kSpriteBitmap) {
    OutputConsole->Output("ERROR: Sprite '%s' is not valid for use as an attachment (must be a bitmap)\n",
                          sprite->name ? sprite->name : "");
    return;
  }
  if (st->CreateAttachmentFromSprite(S(a, 0), sprite, subimg, N(a, 3), N(a, 4), N(a, 5), N(a, 6),
                                     N(a, 7), colour, alpha))
    r = 1.0;
}

BUILTIN(F_AttachmentCreate) {
  (void)argc;
  CreateAttachment(r, self, a, 0xFFFFFFFFu, 1.0f);
}

BUILTIN(F_AttachmentCreateColour) {
  (void)argc;
  CreateAttachment(r, self, a, uint32_t(I(a, 8)), N(a, 9));
}

// The getters are const; wrap them for the shared form above.
struct BoneOps {
  static bool DataGet(CSkeletonInstance* s, const char* b, CDS_Map* m) { return s->GetBoneData(b, m); }
  static bool StateGet(CSkeletonInstance* s, const char* b, CDS_Map* m) { return s->GetBoneState(b, m); }
};

void BoneCall(RValue& r, CInstance* self, A a, bool (*op)(CSkeletonInstance*, const char*, CDS_Map*)) {
  CSkeletonInstance* st = State(self);
  if (!st) {
    r = -1.0;
    return;
  }
  CDS_Map* map = MapArg(a, 1);
  r = map && op(st, S(a, 0), map) ? 1.0 : 0.0;
}

BUILTIN(F_BoneDataGet) {
  (void)argc;
  BoneCall(r, self, a, BoneOps::DataGet);
}
BUILTIN(F_BoneDataSet) {
  (void)argc;
  BoneCall(r, self, a, [](CSkeletonInstance* s, const char* b, CDS_Map* m) { return s->SetBoneData(b, m); });
}
BUILTIN(F_BoneStateGet) {
  (void)argc;
  BoneCall(r, self, a, BoneOps::StateGet);
}
BUILTIN(F_BoneStateSet) {
  (void)argc;
  BoneCall(r, self, a, [](CSkeletonInstance* s, const char* b, CDS_Map* m) { return s->SetBoneState(b, m); });
}

// ---- Slots ------------------------------------------------------------------------------

BUILTIN(F_SlotColourSet) {
  (void)argc;
  CSkeletonInstance* st = State(self);
  r = -1.0;
  if (!st) return;
  st->SetSlotColour(S(a, 0), uint32_t(I(a, 1)));
  st->SetSlotAlpha(S(a, 0), N(a, 2));
  r = 1.0;
}

BUILTIN(F_SlotColourGet) {
  (void)argc;
  CSkeletonInstance* st = State(self);
  r = st ? double(uint32_t(st->GetSlotColour(S(a, 0)))) : -1.0;
}

BUILTIN(F_SlotAlphaGet) {
  (void)argc;
  CSkeletonInstance* st = State(self);
  r = st ? double(st->GetSlotAlpha(S(a, 0))) : -1.0;
}

BUILTIN(F_SlotDataInstance) {
  (void)argc;
  CSkeletonInstance* st = State(self);
  r = -1.0;
  if (!st) return;
  CDS_List* list = ListArg(a, 0);
  st->GetSlotData(list);
  r = 1.0;
}

BUILTIN(F_FindSlot) {
  (void)argc;
  // The matching slot names reach the script through the list; the result itself is
  // undefined.
  RValue_Free(&r);
  r.kind = KIND_UNDEFINED;
  CSkeletonInstance* st = State(self);
  if (!st) return;
  CDS_List* list = ListArg(a, 2);
  CSprite* sprite = Sprite_Data(self->sprite_index);
  if (!sprite || !sprite->skeleton) return;
  const float frames = st->GetAnimationFrames(sprite, 0);
  sprite->skeleton->FindSlotsAtPoint(self, nullptr, nullptr,
                                     Math_FModPositive(self->image_index, frames),
                                     self->x, self->y, self->image_xscale, self->image_yscale,
                                     self->image_angle, N(a, 0), N(a, 1), list);
}

// ---- Sprite data ------------------------------------------------------------------------

// Appends one kind of the rig's names to the list; a sprite that is not skeletal raises.
void ListNames(RValue& r, A a, const char* error, void (CSkeletonSprite::*names)(CDS_List*) const) {
  CSkeletonSprite* s = SkeletalSprite(a, 0, error);
  (s->*names)(ListArg(a, 1));
  r = -1.0;
}

BUILTIN(F_AnimationList) {
  (void)self;
  (void)argc;
  ListNames(r, a, "skeleton_animation_list: Sprite is not a Skeleton", &CSkeletonSprite::GetAnimationNames);
}
BUILTIN(F_SkinList) {
  (void)self;
  (void)argc;
  ListNames(r, a, "skeleton_skin_list: Sprite is not a Skeleton", &CSkeletonSprite::GetSkinNames);
}
BUILTIN(F_BoneList) {
  (void)self;
  (void)argc;
  ListNames(r, a, "skeleton_bone_list: Sprite is not a Skeleton", &CSkeletonSprite::GetBoneNames);
}
BUILTIN(F_SlotList) {
  (void)self;
  (void)argc;
  ListNames(r, a, "skeleton_slot_list: Sprite is not a Skeleton", &CSkeletonSprite::GetSlotNames);
}
BUILTIN(F_SlotData) {
  (void)self;
  (void)argc;
  CSkeletonSprite* s = SkeletalSprite(a, 0, "skeleton_slot_map: Sprite is not a Skeleton");
  CDS_List* list = ListArg(a, 1);
  r = -1.0;
  if (!s->Data()) return;
  s->GetSlotData(list);
  r = 1.0;
}

// ---- Bounds -----------------------------------------------------------------------------

BUILTIN(F_CollisionDrawSet) {
  (void)argc;
  CSkeletonInstance* st = State(self);
  r = -1.0;
  if (!st) return;
  st->drawCollision = VXGetBool(a, 0);
  r = 1.0;
}

BUILTIN(F_GetMinMax) {
  (void)a;
  (void)argc;
  float v[4] = {0, 0, 0, 0};
  CSkeletonInstance* st = State(self);
  if (!st || !st->GetMinMax(&v[0], &v[1], &v[2], &v[3])) v[0] = v[1] = v[2] = v[3] = 0;
  Graphics_ReturnRealArray(r, 4, double(v[0]), double(v[1]), double(v[2]), double(v[3]));
}

BUILTIN(F_GetNumBounds) {
  (void)a;
  (void)argc;
  CSkeletonInstance* st = State(self);
  r = st ? double(st->GetNumBounds()) : 0.0;
}

BUILTIN(F_GetBounds) {
  (void)argc;
  CSkeletonInstance* st = State(self);
  const char* name = nullptr;
  int32_t count = 0;
  if (!st || !st->GetBounds(I(a, 0), &name, &count, nullptr)) {
    const GraphicsArrayValue none[2] = {{0, nullptr}, {0, ""}};
    Graphics_ReturnValueArray(r, 2, none);
    return;
  }
  std::vector<float> points(size_t(count) * 2);
  st->GetBounds(I(a, 0), &name, &count, points.data());
  std::vector<GraphicsArrayValue> out;
  out.push_back({double(count), nullptr});
  out.push_back({0, name ? name : ""});
  for (float p : points) out.push_back({double(p), nullptr});
  Graphics_ReturnValueArray(r, int(out.size()), out.data());
}

// ---- Drawing ----------------------------------------------------------------------------

CSprite* DrawnSprite(A a) {
  CSprite* s = Sprite_Data(I(a, 0));
  return s && s->kind == kSpriteSkeleton && s->skeleton ? s : nullptr;
}

BUILTIN(F_DrawSkeleton) {
  (void)argc;
  r = -1.0;
  CSprite* s = DrawnSprite(a);
  if (!s) return;
  CInstance* inst = self && self->sprite_index == s->index ? self : nullptr;
  if (inst) SkeletonInstance_Of(inst);
  s->skeleton->Draw(s, S(a, 1), S(a, 2), float(I(a, 3)), N(a, 4), N(a, 5), N(a, 6), N(a, 7), N(a, 8),
                    uint32_t(I(a, 9)), N(a, 10), inst);
}

BUILTIN(F_DrawSkeletonTime) {
  (void)argc;
  (void)self;
  r = -1.0;
  CSprite* s = DrawnSprite(a);
  if (!s) return;
  s->skeleton->DrawAtTime(S(a, 1), S(a, 2), N(a, 3), N(a, 4), N(a, 5), N(a, 6), N(a, 7), N(a, 8),
                          uint32_t(I(a, 9)), N(a, 10));
}

BUILTIN(F_DrawSkeletonInstance) {
  (void)argc;
  (void)self;
  r = -1.0;
  const int32_t id = I(a, 0);
  CInstance* inst = id >= 0 ? InstanceIdMap_Find(id) : nullptr;
  if (!inst) {
    DebugConsole->Output("skeleton_draw_instance: could not find specified instance %d\n", id);
    return;
  }
  CSkeletonInstance* st = SkeletonInstance_Of(inst);
  if (!st) {
    DebugConsole->Output("skeleton_draw_instance: specified instance %d does not have skeleton data\n", id);
    return;
  }
  CSprite* s = Sprite_Data(inst->sprite_index);
  if (!s || s->kind != kSpriteSkeleton || !s->skeleton) return;
  s->skeleton->DrawInstanceCopy(st, S(a, 1), S(a, 2), N(a, 3), N(a, 4), N(a, 5), N(a, 6), N(a, 7),
                                N(a, 8), uint32_t(I(a, 9)), N(a, 10));
}

BUILTIN(F_DrawSkeletonCollision) {
  (void)argc;
  (void)self;
  r = -1.0;
  CSprite* s = DrawnSprite(a);
  if (!s) return;
  s->skeleton->DrawCollision(S(a, 1), N(a, 2), N(a, 3), N(a, 4), N(a, 5), N(a, 6), N(a, 7),
                             uint32_t(I(a, 8)), s);
}

void RegisterBuiltins() {
  Function_Add("skeleton_animation_set", F_AnimationSet, 1);
  Function_Add("skeleton_animation_set_ext", F_AnimationSetExt, 2);
  Function_Add("skeleton_animation_get", F_AnimationGet, 0);
  Function_Add("skeleton_animation_get_ext", F_AnimationGetExt, 1);
  Function_Add("skeleton_animation_mix", F_AnimationMix, 3);
  Function_Add("skeleton_animation_clear", F_AnimationClear, 1);
  Function_Add("skeleton_animation_get_frame", F_AnimationGetFrame, 1);
  Function_Add("skeleton_animation_set_frame", F_AnimationSetFrame, 2);
  Function_Add("skeleton_animation_get_duration", F_AnimationGetDuration, 1);
  Function_Add("skeleton_animation_get_frames", F_AnimationGetFrames, 1);
  Function_Add("skeleton_animation_get_event_frames", F_AnimationGetEventFrames, 2);
  Function_Add("skeleton_skin_set", F_SkinSet, 1);
  Function_Add("skeleton_skin_get", F_SkinGet, 0);
  Function_Add("skeleton_attachment_set", F_AttachmentSet, 2);
  Function_Add("skeleton_attachment_get", F_AttachmentGet, 1);
  Function_Add("skeleton_attachment_create", F_AttachmentCreate, 8);
  Function_Add("skeleton_attachment_create_colour", F_AttachmentCreateColour, 10);
  Function_Add("skeleton_attachment_create_color", F_AttachmentCreateColour, 10);
  Function_Add("skeleton_bone_data_get", F_BoneDataGet, 2);
  Function_Add("skeleton_bone_data_set", F_BoneDataSet, 2);
  Function_Add("skeleton_bone_state_get", F_BoneStateGet, 2);
  Function_Add("skeleton_bone_state_set", F_BoneStateSet, 2);
  Function_Add("skeleton_slot_colour_set", F_SlotColourSet, 3);
  Function_Add("skeleton_slot_color_set", F_SlotColourSet, 3);
  Function_Add("skeleton_slot_colour_get", F_SlotColourGet, 1);
  Function_Add("skeleton_slot_color_get", F_SlotColourGet, 1);
  Function_Add("skeleton_slot_alpha_get", F_SlotAlphaGet, 1);
  Function_Add("skeleton_slot_data_instance", F_SlotDataInstance, 1);
  Function_Add("skeleton_find_slot", F_FindSlot, 3);
  Function_Add("skeleton_animation_list", F_AnimationList, 2);
  Function_Add("skeleton_skin_list", F_SkinList, 2);
  Function_Add("skeleton_bone_list", F_BoneList, 2);
  Function_Add("skeleton_slot_list", F_SlotList, 2);
  Function_Add("skeleton_slot_data", F_SlotData, 2);
  Function_Add("skeleton_collision_draw_set", F_CollisionDrawSet, 1);
  Function_Add("skeleton_get_minmax", F_GetMinMax, 0);
  Function_Add("skeleton_get_num_bounds", F_GetNumBounds, 0);
  Function_Add("skeleton_get_bounds", F_GetBounds, 1);
  Function_Add("draw_skeleton", F_DrawSkeleton, 11);
  Function_Add("draw_skeleton_time", F_DrawSkeletonTime, 11);
  Function_Add("draw_skeleton_instance", F_DrawSkeletonInstance, 11);
  Function_Add("draw_skeleton_collision", F_DrawSkeletonCollision, 9);
}

}  // namespace

void SkeletonBuiltins_Register() {
  if (!g_GraphicsFamilies.SkeletalAnimation) g_GraphicsFamilies.SkeletalAnimation = RegisterBuiltins;
}
