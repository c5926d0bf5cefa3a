// The skeletal-animation built-ins: tracks and frames, skins, attachments, bones and
// slot colours of the calling instance's skeleton state, the sprite-data lists, bounds,
// and drawing skeletons outside an instance's own drawing.
#include <cmath>
#include <string>
#include <vector>

#include "assets/sprite_table.h"
#include "core/builtin_signature.h"
#include "core/console.h"
#include "core/func_math.h"
#include "core/hook.h"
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

// Built-ins read their arguments by position through these three helpers, so the index used here
// has to agree with the argument order and count given in RegisterBuiltins.
inline int32_t I(A a, int i) {
  return VXGetInt32(a, i);
}
inline float N(A a, int i) {
  return VXGetFloat(a, i);
}
inline const char* S(A a, int i) {
  return VXGetString(a, i);
}

// The state may be null, so the built-ins that use it test for that and answer a fixed value of
// their own (-1, 0 or a textless string) in place of raising.
CSkeletonInstance* State(CInstance* self) {
  return SkeletonInstance_Of(self);
}

// A string result without any text until an answer replaces it.
void Unset(RValue& r) {
  // The old value is released before the fields are overwritten; afterwards its pointer would be
  // lost.
  RValue_Free(&r);
  r.kind = KIND_STRING;
  r.flags = 0;
  r.str = nullptr;
}

void Text(RValue& r, const std::string& s) {
  RValue_Free(&r);
  RValue_CreateString(&r, s.c_str());
}

// Gives null for an index without a map and does not raise, in contrast to ListArg; BoneCall turns
// that null into a result of 0.
CDS_Map* MapArg(A a, int i) {
  const int32_t index = I(a, i);
  return static_cast<CDS_Map*>(DsMapTable.At(index));
}

// The list argument of the list built-ins: a bad index raises.
CDS_List* ListArg(A a, int i) {
  const int32_t index = I(a, i);
  auto* list = static_cast<CDS_List*>(DsListTable.At(index));
  // The callers pass the list on without a null test, so they rely on this call not returning.
  if (!list) Ds_IndexError();
  return list;
}

// Needs a sprite of the skeletal kind that also has its rig object. The final dereference relies
// on VM_ThrowErrorText leaving the function, and the caller supplies the text so that the message
// names a built-in.
CSkeletonSprite* SkeletalSprite(A a, int i, const char* error) {
  CSprite* s = Sprite_Data(I(a, i));
  if (!s || s->kind != kSpriteSkeleton || !s->skeleton) VM_ThrowErrorText(error);
  return s->skeleton;
}

// ---- Tracks and frames ------------------------------------------------------------------

KV_BUILTIN(F_AnimationSet) {
  (void)argc;
  // Without a state this answers 0, whereas the variant with a track argument answers -1.
  CSkeletonInstance* st = State(self);
  if (!st) {
    result = 0.0;
    return;
  }
  // When SetAnimation answers false, the instance's image_index and the frame of track 0 go back
  // to 0 together, so that the two agree. The script still receives 1.
  if (!st->SetAnimation(S(args, 0))) {
    Instance_SetImageIndex(self, 0);
    st->SetAnimationFrame(0, 0);
  }
  result = 1.0;
}

KV_BUILTIN(F_AnimationSetExt) {
  (void)argc;
  CSkeletonInstance* st = State(self);
  result = -1.0;
  if (!st) return;
  const int32_t track = I(args, 1);
  // Track 0 is the one tied to image_index, so a false answer resets the frame for that track
  // alone. With track 2, for example, image_index stays as it was.
  if (!st->SetAnimationExt(S(args, 0), track) && track == 0) {
    Instance_SetImageIndex(self, 0);
    st->SetAnimationFrame(0, 0);
  }
  result = 1.0;
}

KV_BUILTIN(F_AnimationGet) {
  (void)args;
  (void)argc;
  // Set first, so that a caller without a state still gets a value of string kind, though with a
  // null text pointer.
  Unset(result);
  if (CSkeletonInstance* st = State(self)) Text(result, st->GetAnimationName(0));
}

// Reads the track from the argument when exactly one was passed and falls back to track 0
// otherwise, which then gives the same answer as F_AnimationGet.
KV_BUILTIN(F_AnimationGetExt) {
  Unset(result);
  if (CSkeletonInstance* st = State(self))
    Text(result, st->GetAnimationName(argc == 1 ? I(args, 0) : 0));
}

KV_BUILTIN(F_AnimationMix) {
  (void)argc;
  // A result of 1 says that a state was there to take the mix; it does not report whether the two
  // animation names exist.
  CSkeletonInstance* st = State(self);
  result = -1.0;
  if (!st) return;
  st->SetMix(S(args, 0), S(args, 1), N(args, 2));
  result = 1.0;
}

KV_BUILTIN(F_AnimationClear) {
  (void)argc;
  if (CSkeletonInstance* st = State(self)) st->ClearTrack(I(args, 0));
  result = 0.0;
}

KV_BUILTIN(F_AnimationGetFrame) {
  (void)argc;
  CSkeletonInstance* st = State(self);
  // Missing state gives -1 and not 0, because 0 is a valid frame.
  result = st ? double(st->GetAnimationFrame(I(args, 0))) : -1.0;
}

KV_BUILTIN(F_AnimationSetFrame) {
  (void)argc;
  if (CSkeletonInstance* st = State(self)) st->SetAnimationFrame(I(args, 0), N(args, 1));
  result = 0.0;
}

KV_BUILTIN(F_AnimationGetDuration) {
  (void)argc;
  CSkeletonInstance* st = State(self);
  // Here 0 stands for a missing state, so a script cannot tell that case from an animation of no
  // length.
  result = st ? double(st->GetAnimationDuration(S(args, 0))) : 0.0;
}

KV_BUILTIN(F_AnimationGetFrames) {
  (void)argc;
  CSkeletonInstance* st = State(self);
  result = st ? double(st->GetNamedAnimationFrames(S(args, 0))) : 0.0;
}

KV_BUILTIN(F_AnimationGetEventFrames) {
  (void)argc;
  CSkeletonInstance* st = State(self);
  // The frames are collected as doubles because the array result is built from doubles, while the
  // state hands them out as floats.
  std::vector<double> frames;
  if (st)
    for (float f : st->GetEventFrames(S(args, 0), S(args, 1))) frames.push_back(double(f));
  // The script gets an array with at least one entry: no state or no matching event gives the
  // single entry -1, while events at frames 4 and 9 give the two entries 4 and 9.
  if (frames.empty()) frames.push_back(-1.0);
  Graphics_ReturnRealArrayOf(result, int(frames.size()), frames.data());
}

// ---- Skins, attachments and bones -------------------------------------------------------

KV_BUILTIN(F_SkinSet) {
  (void)argc;
  CSkeletonInstance* st = State(self);
  result = -1.0;
  if (!st) return;
  // The outcome of SetSkin is not looked at, so the 1 below means that the call was made on a
  // state.
  st->SetSkin(S(args, 0));
  result = 1.0;
}

KV_BUILTIN(F_SkinGet) {
  (void)args;
  (void)argc;
  Unset(result);
  if (CSkeletonInstance* st = State(self)) Text(result, st->GetSkinName());
}

// The second argument is either the name of an attachment or a sprite index. For a sprite, the
// sprite's own name serves as the attachment name, which is how a later call finds the attachment
// that an earlier one made.
KV_BUILTIN(F_AttachmentSet) {
  (void)argc;
  CSkeletonInstance* st = State(self);
  result = -1.0;
  if (!st) return;
  const char* slot = S(args, 0);
  // The kind is tested before any conversion, so a string of digits is taken as a name and not as
  // a sprite index.
  if (args[1].Kind() == KIND_STRING) {
    st->SetAttachment(slot, S(args, 1), false);
  } else {
    CSprite* sprite = Sprite_Data(I(args, 1));
    if (sprite && sprite->name) {
      // Created just when the slot has no attachment of that name, so repeated calls reuse the
      // first. The defaults are subimage 0, the sprite's own origin, scale 1, no rotation, white
      // and full alpha.
      if (!st->FindAttachment(slot, sprite->name))
        st->CreateAttachmentFromSprite(sprite->name, sprite, 0, float(sprite->xOrigin),
                                       float(sprite->yOrigin), 1, 1, 0, 0xFFFFFFFFu, 1);
      st->SetAttachment(slot, sprite->name, false);
    } else {
      // An index without a sprite, or a sprite without a name, passes a null name, which empties
      // the slot.
      st->SetAttachment(slot, nullptr, false);
    }
  }
  result = 1.0;
}

KV_BUILTIN(F_AttachmentGet) {
  (void)argc;
  Unset(result);
  if (CSkeletonInstance* st = State(self)) Text(result, st->GetAttachmentName(S(args, 0)));
}

// Shared body of the two create built-ins. The result starts at -1 and becomes 1 only after
// CreateAttachmentFromSprite succeeds, so the early returns need not set it. Arguments 3 to 7 are
// origin x and y, scale x and y, and rotation, in the order that F_AttachmentSet fills with its
// defaults.
void CreateAttachment(RValue& r, CInstance* self, A a, uint32_t colour, float alpha) {
  CSkeletonInstance* st = State(self);
  r = -1.0;
  if (!st) return;
  CSprite* sprite = Sprite_Data(I(a, 1));
  const int32_t subimg = I(a, 2);
  // A negative subimage is refused here; the upper end of the range is not checked at this point.
  if (!sprite || subimg < 0) return;
  // A sprite of another kind is reported on the console and the script goes on with -1; no error
  // is raised.
  if (sprite->kind != kSpriteBitmap) {
    OutputConsole->Output(
        "ERROR: Sprite '%s' is not valid for use as an attachment (must be a bitmap)\n",
        sprite->name ? sprite->name : "");
    return;
  }
  if (st->CreateAttachmentFromSprite(S(a, 0), sprite, subimg, N(a, 3), N(a, 4), N(a, 5), N(a, 6),
                                     N(a, 7), colour, alpha))
    r = 1.0;
}

KV_BUILTIN(F_AttachmentCreate) {
  (void)argc;
  // This form takes eight arguments, 0 to 7, so colour and alpha are fixed to white and opaque and
  // arguments 8 and 9 are not read.
  CreateAttachment(result, self, args, 0xFFFFFFFFu, 1.0f);
}

KV_BUILTIN(F_AttachmentCreateColour) {
  (void)argc;
  // The colour is read as a signed integer and its bits are kept by the cast, so -1 becomes
  // 0xFFFFFFFF.
  CreateAttachment(result, self, args, uint32_t(I(args, 8)), N(args, 9));
}

// The getters are const; wrap them for the shared form above.
struct BoneOps {
  static bool DataGet(CSkeletonInstance* s, const char* b, CDS_Map* m) {
    return s->GetBoneData(b, m);
  }
  static bool StateGet(CSkeletonInstance* s, const char* b, CDS_Map* m) {
    return s->GetBoneState(b, m);
  }
};

// Shared body of the four bone built-ins, with op as the step that differs. It answers -1 without
// a state, 0 when the map is missing or op fails, and 1 on success.
void BoneCall(RValue& r, CInstance* self, A a,
              bool (*op)(CSkeletonInstance*, const char*, CDS_Map*)) {
  CSkeletonInstance* st = State(self);
  if (!st) {
    r = -1.0;
    return;
  }
  CDS_Map* map = MapArg(a, 1);
  // The order of the test matters: with a null map, op is not called and the bone name is not
  // read.
  r = map && op(st, S(a, 0), map) ? 1.0 : 0.0;
}

KV_BUILTIN(F_BoneDataGet) {
  (void)argc;
  BoneCall(result, self, args, BoneOps::DataGet);
}
KV_BUILTIN(F_BoneDataSet) {
  (void)argc;
  // A lambda that captures nothing converts to the plain function pointer BoneCall takes; adding a
  // capture would stop this from compiling.
  BoneCall(result, self, args,
           [](CSkeletonInstance* s, const char* b, CDS_Map* m) { return s->SetBoneData(b, m); });
}
KV_BUILTIN(F_BoneStateGet) {
  (void)argc;
  BoneCall(result, self, args, BoneOps::StateGet);
}
KV_BUILTIN(F_BoneStateSet) {
  (void)argc;
  BoneCall(result, self, args,
           [](CSkeletonInstance* s, const char* b, CDS_Map* m) { return s->SetBoneState(b, m); });
}

// ---- Slots ------------------------------------------------------------------------------

KV_BUILTIN(F_SlotColourSet) {
  (void)argc;
  CSkeletonInstance* st = State(self);
  result = -1.0;
  if (!st) return;
  // Colour and alpha are set by two separate calls on the same slot name, and neither outcome is
  // checked.
  st->SetSlotColour(S(args, 0), uint32_t(I(args, 1)));
  st->SetSlotAlpha(S(args, 0), N(args, 2));
  result = 1.0;
}

KV_BUILTIN(F_SlotColourGet) {
  (void)argc;
  CSkeletonInstance* st = State(self);
  // The cast to unsigned comes before the widening, so white with its top byte set, 0xFFFFFFFF,
  // answers 4294967295 and cannot be mistaken for the -1 of a missing state.
  result = st ? double(uint32_t(st->GetSlotColour(S(args, 0)))) : -1.0;
}

KV_BUILTIN(F_SlotAlphaGet) {
  (void)argc;
  CSkeletonInstance* st = State(self);
  result = st ? double(st->GetSlotAlpha(S(args, 0))) : -1.0;
}

KV_BUILTIN(F_SlotDataInstance) {
  (void)argc;
  CSkeletonInstance* st = State(self);
  result = -1.0;
  if (!st) return;
  // The list is looked up after the state test, so an instance without a skeleton gets -1 even
  // when the list index is bad.
  CDS_List* list = ListArg(args, 0);
  st->GetSlotData(list);
  result = 1.0;
}

KV_BUILTIN(F_FindSlot) {
  (void)argc;
  // The matching slot names reach the script through the list; the result itself is
  // undefined.
  RValue_Free(&result);
  // Set before the first early return, so that each way out leaves the result undefined.
  result.kind = KIND_UNDEFINED;
  CSkeletonInstance* st = State(self);
  if (!st) return;
  CDS_List* list = ListArg(args, 2);
  CSprite* sprite = Sprite_Data(self->sprite_index);
  // Returning here leaves the list as it was, because the clearing happens inside
  // FindSlotsAtPoint.
  if (!sprite || !sprite->skeleton) return;
  // The length of track 0 in frames is the range image_index is wrapped into: with 10 frames, an
  // image_index of 12.5 poses frame 2.5.
  const float frames = st->GetAnimationFrames(sprite, 0);
  // The null animation and skin mean that the instance keeps what it is playing. Arguments 0 and 1
  // are the point to test, in the same space as the instance's x and y.
  sprite->skeleton->FindSlotsAtPoint(
      self, nullptr, nullptr, Math_FModPositive(self->image_index, frames), self->x, self->y,
      self->image_xscale, self->image_yscale, self->image_angle, N(args, 0), N(args, 1), list);
}

// ---- Sprite data ------------------------------------------------------------------------

// Appends one kind of the rig's names to the list; a sprite that is not skeletal raises.
void ListNames(RValue& r, A a, const char* error, void (CSkeletonSprite::*names)(CDS_List*) const) {
  // The sprite is checked before the list, so when both are bad the script sees the sprite's error
  // text.
  CSkeletonSprite* s = SkeletalSprite(a, 0, error);
  (s->*names)(ListArg(a, 1));
  // The result is -1 after a successful call too; the names in the list are the real answer.
  r = -1.0;
}

KV_BUILTIN(F_AnimationList) {
  (void)self;
  (void)argc;
  // The four name lists differ only in the error text and in the member function passed here, so a
  // further list needs just another const getter of the same shape.
  ListNames(result, args, "skeleton_animation_list: Sprite is not a Skeleton",
            &CSkeletonSprite::GetAnimationNames);
}
KV_BUILTIN(F_SkinList) {
  (void)self;
  (void)argc;
  ListNames(result, args, "skeleton_skin_list: Sprite is not a Skeleton",
            &CSkeletonSprite::GetSkinNames);
}
KV_BUILTIN(F_BoneList) {
  (void)self;
  (void)argc;
  ListNames(result, args, "skeleton_bone_list: Sprite is not a Skeleton",
            &CSkeletonSprite::GetBoneNames);
}
KV_BUILTIN(F_SlotList) {
  (void)self;
  (void)argc;
  ListNames(result, args, "skeleton_slot_list: Sprite is not a Skeleton",
            &CSkeletonSprite::GetSlotNames);
}
KV_BUILTIN(F_SlotData) {
  (void)self;
  (void)argc;
  CSkeletonSprite* s = SkeletalSprite(args, 0, "skeleton_slot_map: Sprite is not a Skeleton");
  CDS_List* list = ListArg(args, 1);
  result = -1.0;
  // Without rig data the list is left untouched and the result stays -1.
  if (!s->Data()) return;
  s->GetSlotData(list);
  result = 1.0;
}

// ---- Bounds -----------------------------------------------------------------------------

KV_BUILTIN(F_CollisionDrawSet) {
  (void)argc;
  CSkeletonInstance* st = State(self);
  result = -1.0;
  if (!st) return;
  // The flag is kept in the instance's state and read by DrawForInstance, which then outlines the
  // bounding polygons after drawing the skeleton.
  st->drawCollision = VXGetBool(args, 0);
  result = 1.0;
}

KV_BUILTIN(F_GetMinMax) {
  (void)args;
  (void)argc;
  float v[4] = {0, 0, 0, 0};
  CSkeletonInstance* st = State(self);
  // GetMinMax answers false when there are no bounding polygons. The script then gets four zeros,
  // so the array has four entries in either case, ordered minimum x, minimum y, maximum x, maximum
  // y.
  if (!st || !st->GetMinMax(&v[0], &v[1], &v[2], &v[3])) v[0] = v[1] = v[2] = v[3] = 0;
  Graphics_ReturnRealArray(result, 4, double(v[0]), double(v[1]), double(v[2]), double(v[3]));
}

KV_BUILTIN(F_GetNumBounds) {
  (void)args;
  (void)argc;
  CSkeletonInstance* st = State(self);
  result = st ? double(st->GetNumBounds()) : 0.0;
}

// Returns a flat array of point count, name, then x and y of each point. A polygon of 4 points
// gives 2 + 8 = 10 entries; a bad index or a missing state gives the two entries 0 and an empty
// name.
KV_BUILTIN(F_GetBounds) {
  (void)argc;
  CSkeletonInstance* st = State(self);
  const char* name = nullptr;
  int32_t count = 0;
  // The first call passes no buffer and just learns the count.
  if (!st || !st->GetBounds(I(args, 0), &name, &count, nullptr)) {
    const GraphicsArrayValue none[2] = {{0, nullptr}, {0, ""}};
    Graphics_ReturnValueArray(result, 2, none);
    return;
  }
  // Two floats per point. GetBounds copies the whole polygon without knowing the buffer's size, so
  // the buffer must be sized from the count of the call before.
  std::vector<float> points(size_t(count) * 2);
  st->GetBounds(I(args, 0), &name, &count, points.data());
  std::vector<GraphicsArrayValue> out;
  // A null text marks an entry as a number; a text that is not null makes it a string, so a
  // missing name is replaced by an empty one.
  out.push_back({double(count), nullptr});
  out.push_back({0, name ? name : ""});
  for (float p : points) out.push_back({double(p), nullptr});
  Graphics_ReturnValueArray(result, int(out.size()), out.data());
}

// ---- Drawing ----------------------------------------------------------------------------

CSprite* DrawnSprite(A a) {
  // Drawing with a sprite that is not skeletal is quietly skipped, while the list built-ins raise
  // through SkeletalSprite.
  CSprite* s = Sprite_Data(I(a, 0));
  return s && s->kind == kSpriteSkeleton && s->skeleton ? s : nullptr;
}

KV_BUILTIN(F_DrawSkeleton) {
  (void)argc;
  result = -1.0;
  CSprite* s = DrawnSprite(args);
  if (!s) return;
  // The caller's own state is used only when the caller is a real instance that currently shows
  // this very sprite. Otherwise inst is null and Draw poses a temporary state.
  CInstance* inst = Instance_OfSelf(self) && self->sprite_index == s->index ? self : nullptr;
  // The answer is dropped because Draw reads inst->skeleton itself; keep this call ahead of Draw
  // so that whatever it sets up is in place.
  if (inst) SkeletonInstance_Of(inst);
  // The frame is read as an integer, so this built-in draws whole frames; F_DrawSkeletonTime reads
  // its position as a float and keeps the fraction.
  s->skeleton->Draw(s, S(args, 1), S(args, 2), float(I(args, 3)), N(args, 4), N(args, 5),
                    N(args, 6), N(args, 7), N(args, 8), uint32_t(I(args, 9)), N(args, 10), inst);
}

KV_BUILTIN(F_DrawSkeletonTime) {
  (void)argc;
  (void)self;
  result = -1.0;
  CSprite* s = DrawnSprite(args);
  if (!s) return;
  s->skeleton->DrawAtTime(S(args, 1), S(args, 2), N(args, 3), N(args, 4), N(args, 5), N(args, 6),
                          N(args, 7), N(args, 8), uint32_t(I(args, 9)), N(args, 10));
}

KV_BUILTIN(F_DrawSkeletonInstance) {
  (void)argc;
  (void)self;
  result = -1.0;
  const int32_t id = I(args, 0);
  // A negative id is not looked up and is reported like an id that was not found.
  CInstance* inst = id >= 0 ? InstanceIdMap_Find(id) : nullptr;
  if (!inst) {
    DebugConsole->Output("skeleton_draw_instance: could not find specified instance %d\n", id);
    return;
  }
  CSkeletonInstance* st = SkeletonInstance_Of(inst);
  if (!st) {
    DebugConsole->Output(
        "skeleton_draw_instance: specified instance %d does not have skeleton data\n", id);
    return;
  }
  // The rig comes from the sprite the instance shows now, while the pose comes from its state.
  CSprite* s = Sprite_Data(inst->sprite_index);
  if (!s || s->kind != kSpriteSkeleton || !s->skeleton) return;
  // Drawn from a copy of the state, so the animation and skin given here do not change what the
  // instance itself plays.
  s->skeleton->DrawInstanceCopy(st, S(args, 1), S(args, 2), N(args, 3), N(args, 4), N(args, 5),
                                N(args, 6), N(args, 7), N(args, 8), uint32_t(I(args, 9)),
                                N(args, 10));
}

KV_BUILTIN(F_DrawSkeletonCollision) {
  (void)argc;
  (void)self;
  result = -1.0;
  CSprite* s = DrawnSprite(args);
  if (!s) return;
  // There is neither a skin nor an alpha argument here, so the numbers are shifted against the
  // other draw calls: the frame is argument 2 and the colour argument 8.
  s->skeleton->DrawCollision(S(args, 1), N(args, 2), N(args, 3), N(args, 4), N(args, 5), N(args, 6),
                             N(args, 7), uint32_t(I(args, 8)), s);
}

// The last number is the argument count, one more than the highest index a built-in reads: 11
// covers args[0] to args[10]. Names with colour are registered under both spellings with the same
// function, so a change to one must be made to its twin.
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

// RegisterBuiltins has internal linkage, so this function is the way in for other files.
void SkeletonBuiltins_Register() {
  Fill(g_GraphicsFamilies.SkeletalAnimation, RegisterBuiltins);
}
