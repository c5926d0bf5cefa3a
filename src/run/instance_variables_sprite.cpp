// An instance's sprite, frame, mask and transform: the setters that keep the box, the
// skeletal state and the plain-transform flag in step with them, and the frame readers.
#include <cmath>

#include "core/accessor.h"
#include "core/func_math.h"
#include "core/hook.h"
#include "core/value_convert.h"
#include "run/instance_lists.h"
#include "run/instance_variables.h"
#include "vm/instance.h"

// Stores changes to an instance's sprite, frame, mask and transform, and refreshes the state
// derived from them. A changed sprite, mask, scale or angle ends in MarkBoxDirty, which sets the
// box flag and tells the spatial tree. Scale and angle also go through SetTransform, which
// recomputes the plain-transform flag. Sprite data comes through g_InstanceSpriteHooks, whose
// entries may be null. Reading the frame of a skeletal instance can itself write to the instance.
InstanceSpriteHooks g_InstanceSpriteHooks;
InstanceVariableHooks g_InstanceVariableHooks;

namespace {

void MarkBoxDirty(CInstance* inst) {
  inst->instanceFlags |= kInstanceFlagBBoxDirty;
  Call(g_InstanceRunHooks.rtreeMarkInstanceDirty, inst);
}

// False for a negative index, an unset hook or a lookup that fails; callers then treat the sprite
// as having no frames.
bool SpriteFacts(int32_t sprite, InstanceSpriteFacts* facts) {
  return sprite >= 0 && g_InstanceSpriteHooks.facts && g_InstanceSpriteHooks.facts(sprite, facts);
}

void DiscardSkeleton(CInstance* inst) {
  if (inst->skeleton && Instance_Hooks.destroySkeleton)
    Instance_Hooks.destroySkeleton(inst->skeleton);
  inst->skeleton = nullptr;
}

// A transform value changed: store it, then the flag and the box follow.
void SetTransform(CInstance* inst, float* field, float value) {
  if (*field == value) return;
  *field = value;
  Instance_UpdatePlainTransformFlag(inst);
  MarkBoxDirty(inst);
}

}  // namespace

void Instance_SetSpriteIndex(CInstance* inst, int32_t sprite) {
  if (sprite == inst->sprite_index) return;
  if (inst->extras) {
    // With -1 here the next Instance_GetImageIndex fails its p > 0 test, so the old sprite's frame
    // count never rescales the new sprite's frame.
    inst->extras->rememberedImageNumber = -1.0f;
    // A new sprite's sequence starts playing forward, whichever way the last one's
    // ping-pong was heading.
    inst->extras->sequenceDirection = 1.0f;
  }
  // Stored before the frame is reset below, because Instance_SetImageIndex looks up keyframes by
  // inst->sprite_index.
  inst->sprite_index = sprite;
  int32_t frames = 0;
  InstanceSpriteFacts facts;
  if (SpriteFacts(sprite, &facts)) {
    frames = facts.frameCount;
    DiscardSkeleton(inst);
    if (facts.skeleton && g_InstanceSpriteHooks.newSkeleton)
      inst->skeleton = g_InstanceSpriteHooks.newSkeleton(sprite);
  }
  // A frame still inside the new sprite is kept: with 4 frames, 3.9 stays and 4.7 becomes 0.
  if (std::trunc(inst->image_index) >= float(frames)) Instance_SetImageIndex(inst, 0.0f);
  MarkBoxDirty(inst);
}

void Instance_SetImageIndex(CInstance* inst, float index) {
  const int32_t keyframes = inst->sprite_index >= 0 && g_InstanceSpriteHooks.timingKeyframeCount &&
                                    g_InstanceSpriteHooks.timingKeyframe
                                ? g_InstanceSpriteHooks.timingKeyframeCount(inst->sprite_index)
                                : 0;
  // NaN and infinity have no keyframe, so they skip the sequence position but are still stored
  // below.
  if (keyframes > 0 && std::isfinite(index)) {
    const float f = Math_FModPositive(index, float(keyframes));
    // The wrap can round up to the period itself; that is the last keyframe's end.
    int32_t k = int32_t(f);
    if (k >= keyframes) k = keyframes - 1;
    float start = 0, length = 0;
    g_InstanceSpriteHooks.timingKeyframe(inst->sprite_index, k, &start, &length);
    // The fraction places the position inside the keyframe. With 4 keyframes, index 5.25 wraps to
    // 1.25; if keyframe 1 starts at 10 and lasts 8, the position is 12. image_index itself keeps
    // the unwrapped 5.25.
    inst->ExtrasForWrite().sequencePosition = start + (f - float(k)) * length;
  }
  inst->image_index = index;
}

void Instance_SetMaskIndex(CInstance* inst, int32_t mask) {
  if (inst->mask_index == mask) return;
  inst->mask_index = mask;
  MarkBoxDirty(inst);
}

void Instance_SetImageXScale(CInstance* inst, float scale) {
  SetTransform(inst, &inst->image_xscale, scale);
}
void Instance_SetImageYScale(CInstance* inst, float scale) {
  SetTransform(inst, &inst->image_yscale, scale);
}
void Instance_SetImageAngle(CInstance* inst, float angle) {
  SetTransform(inst, &inst->image_angle, angle);
}

// Blend and alpha count too, so code that writes those fields must call this as well, or the flag
// goes stale.
void Instance_UpdatePlainTransformFlag(CInstance* inst) {
  const bool plain = inst->image_xscale == 1.0f && inst->image_yscale == 1.0f &&
                     inst->image_angle == 0.0f && inst->image_blend == 0xFFFFFF &&
                     inst->image_alpha == 1.0f;
  if (plain) {
    inst->instanceFlags |= kInstanceFlagPlainTransform;
  } else {
    inst->instanceFlags &= ~kInstanceFlagPlainTransform;
  }
}

int32_t Instance_GetImageNumber(CInstance* inst) {
  InstanceSpriteFacts facts;
  if (!SpriteFacts(inst->sprite_index, &facts)) return 0;
  if (facts.skeleton) {
    return Ask(g_InstanceSpriteHooks.skeletonFrameCount, 0, inst);
  }
  return facts.frameCount;
}

// For a skeletal instance this read has side effects: if the frame count differs from the
// remembered one, image_index and the skeleton's frame are scaled to keep their relative place.
// Going from 10 to 20 frames turns index 3 into 6.
float Instance_GetImageIndex(CInstance* inst) {
  if (!inst || AsObject(inst)->objectKind != OBJECT_KIND_INSTANCE) return 0.0f;
  if (inst->skeleton) {
    const int32_t n = Instance_GetImageNumber(inst);
    const float p = inst->Extras().rememberedImageNumber;
    if (n > 0 && p > 0.0f && float(n) != p) {
      const float factor = float(n) / p;
      inst->image_index *= factor;
      if (g_InstanceSpriteHooks.skeletonFrame && g_InstanceSpriteHooks.setSkeletonFrame) {
        const float frame = g_InstanceSpriteHooks.skeletonFrame(inst->skeleton) * factor;
        g_InstanceSpriteHooks.setSkeletonFrame(inst->skeleton, Double_TruncInt32(frame));
      }
    }
    // Remembered on each skeletal read, so one change of count is applied only once.
    inst->ExtrasForWrite().rememberedImageNumber = float(n);
  }
  return inst->image_index;
}

// Alarms run from 0 to 11; any other index reads as -1, and Instance_SetAlarm ignores it.
int32_t Instance_GetAlarm(const CInstance* inst, int32_t index) {
  return index >= 0 && index < 12 ? inst->Extras().alarm[index] : -1;
}

void Instance_SetAlarm(CInstance* inst, int32_t index, int32_t steps) {
  if (index >= 0 && index < 12) inst->ExtrasForWrite().alarm[index] = steps;
}
