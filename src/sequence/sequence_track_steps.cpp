// The kind steps of track evaluation: a graphic track's sprite and origin, a sequence
// track's nested sequences (their origin, then their own evaluation at the local head),
// an audio track's voices and an instance track's game instances.
#include <algorithm>
#include <cmath>

#include "assets/sprite_table.h"
#include "audio/audio_manager.h"
#include "core/value_convert.h"
#include "room/layers.h"
#include "run/game_clock.h"
#include "run/instance_lists.h"
#include "run/instance_map.h"
#include "run/instance_variables.h"
#include "run/motion.h"
#include "sequence/sequence_eval_stack.h"
#include "sequence/sequence_evaluation.h"
#include "sequence/sequence_manager.h"
#include "sequence/sequence_object.h"
#include "sequence/sequence_playback.h"
#include "sequence/sequence_states.h"
#include "sequence/sequence_track.h"
#include "sprite/sprite.h"
#include "vm/gc_hooks.h"
#include "vm/instance.h"

namespace {

// The first key of a keyframe's channel map in slot order, or null.
template <typename K>
K* SequenceSteps_FirstKey(Keyframe<K>* keyframe) {
  // An empty channel map gives no entry, and an entry may itself hold null, so callers test the
  // result before use.
  auto* entry = Keyframe_GetFirstChannelKey(keyframe);
  return entry ? entry->value : nullptr;
}

// How far a nested keyframe reaches: its length; a stretched one until the next keyframe
// or, the last, until the end of the playing sequence.
float SequenceSteps_Extent(const IKeyframeStore* store, int32_t i, float sequenceLength) {
  // The index must be valid; only the next one is checked. A stretched keyframe at 10 with the
  // next at 25 reaches 15 frames; if it is the last in a sequence of length 60 it reaches 50.
  const CKeyframeBase* k = store->keyframes[i];
  if (!k->stretch) return k->length;
  if (i + 1 < store->keyframeCount) return store->keyframes[i + 1]->frame - k->frame;
  return sequenceLength - k->frame;
}

// Compares by identity. SequenceTrack_SequenceStep pushes each nested sequence before evaluating
// it, and that is what makes this search find it again further down.
bool SequenceSteps_OnStack(const VXObjectBase* object) {
  for (int32_t i = 0; i < SequenceEvalStack.count; ++i)
    if (SequenceEvalStack.items[i] == object) return true;
  return false;
}

float SequenceSteps_Clamp(float v, float lo, float hi) {
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}

}  // namespace

// Picks the sprite under the head, adds its origin to the node, and collects the message events of
// the sprite's own sequence between the previous and the current head.
void SequenceTrack_GraphicStep(TrackEvalNode* node, CSequenceBaseTrack* track, CSequence* sequence,
                               CSequenceInstance* instance, float frame, float previousHead,
                               bool evaluated) {
  // Reset before anything can return, so a node whose head has left all keyframes does not go on
  // showing the last sprite.
  node->assetValue.index = -1;
  auto* store =
      static_cast<CKeyFrameStore<CGraphicTrackKey>*>(track->GetKeyframeStoreFollowingLinks());
  if (!store) return;
  const float L = sequence ? sequence->length : 0.0f;
  const int32_t i = store->FindKeyframeIndex(frame, L);
  if (i < 0) return;
  Keyframe<CGraphicTrackKey>* k = store->KeyframeAt(i);
  CGraphicTrackKey* key = SequenceSteps_FirstKey(k);
  // The key stores only an index, and the sprite behind it may no longer exist.
  if (!key || !Sprite_Exists(key->spriteIndex)) return;
  node->assetValue.index = key->spriteIndex;
  CSprite* sprite = Sprite_Data(key->spriteIndex);
  // The origin is added to what the node already holds. An axis with an explicit origin is left
  // alone, independently of the other.
  if (evaluated) {
    if (!(node->explicitValues & kEvalExplicitXOrigin)) node->xorigin += float(sprite->xOrigin);
    if (!(node->explicitValues & kEvalExplicitYOrigin)) node->yorigin += float(sprite->yOrigin);
  }
  // The sprite's own sequence plays along, mapped from the keyframe's start as its frames
  // are drawn, and its message events reach the game as the sprite's.
  auto* own = static_cast<CSequence*>(sprite->sequence);
  // A sequence speed of zero has to leave here because it is the divisor of the rate below.
  if (!own || sprite->frameCount <= 1 || !sequence || sequence->playbackSpeed == 0.0f) return;
  const double fps = g_GameClock.GetFps();
  const float end = k->frame + float(store->GetKeyframeLength(i, L));
  // Frames of the sprite's sequence per frame of the playing one. For speed type 0, speeds 15 and
  // 60 give 0.25. For the other type the speed is first multiplied by the game's fps: 0.5 at 60
  // fps in a sequence of speed 30 gives 1.
  float rate = own->playbackSpeedType == 0
                   ? own->playbackSpeed / sequence->playbackSpeed
                   : float(double(own->playbackSpeed) * fps / sequence->playbackSpeed);
  if (node->explicitValues & kEvalExplicitImageSpeed) rate *= node->imagespeed;
  // Both heads are held inside the keyframe before being made local. With a keyframe at 20, head
  // 32 and rate 0.25 the local head is 3; a previous head of 18 counts as 20 and gives 0, so no
  // time before the keyframe is played.
  float head = rate * (SequenceSteps_Clamp(frame, k->frame, end) - k->frame);
  float last = rate * (SequenceSteps_Clamp(previousHead, k->frame, end) - k->frame);
  float direction = previousHead > frame ? -1.0f : 1.0f;
  bool finished = false, wrapped = false;
  // The previous head gets its own copy of the direction, since the loop mode may rewrite the
  // direction it is handed and the current head has to start from the unchanged one.
  float lastDirection = direction;
  Sequence_ApplyLoopMode(own, &last, &lastDirection, &finished, &wrapped);
  Sequence_ApplyLoopMode(own, &head, &direction, &finished, &wrapped);
  Sequence_CollectEventKeys(own, instance ? instance->id : -1, fps, 1.0f, direction, last, head);
}

// Works in two phases. Phase 0 only adds the origin of the nested sequence to the node; any other
// phase records the nested sequence there and evaluates its tracks at the local head.
void SequenceTrack_SequenceStep(int32_t phase, CLayerSequenceElement* element, CSequence* sequence,
                                CSequenceInstance* instance, TrackEvalNode* node,
                                CSequenceBaseTrack* track, Matrix44& matrix, float frame,
                                float previousHead, float direction, bool evaluated) {
  node->assetValue.sequence = nullptr;
  node->assetValue.second = -1;
  // Up to two ranges of keyframe indices may have been crossed; a start of -1 marks a range not in
  // use.
  int32_t starts[2], ends[2];
  if (!Track_FindCrossedKeyframes(frame, previousHead, direction, 1.0f, track, sequence, starts,
                                  ends))
    return;
  auto* store =
      static_cast<CKeyFrameStore<CSequenceTrackKey>*>(track->GetKeyframeStoreFollowingLinks());
  if (!store) return;
  const float L = sequence ? sequence->length : 0.0f;
  const float whole = std::trunc(frame);
  for (int r = 0; r < 2; ++r) {
    if (starts[r] == -1) continue;
    // A range may run downwards: start 3 and end 1 visits 3, 2, 1. The loop ends by equality after
    // the end index was handled, so the step has to point towards it.
    const int32_t step = starts[r] > ends[r] ? -1 : 1;
    for (int32_t i = starts[r];; i += step) {
      // An index outside the store is treated as an empty keyframe and passed over, which keeps
      // the loop running to its end index.
      Keyframe<CSequenceTrackKey>* k =
          i >= 0 && i < store->keyframeCount ? store->KeyframeAt(i) : nullptr;
      CSequenceTrackKey* key = k ? SequenceSteps_FirstKey(k) : nullptr;
      CSequence* nested = key ? g_SequenceManager.GetSequence(key->sequenceId) : nullptr;
      // A sequence already being evaluated is not entered again: a sequence that holds
      // itself, directly or further down, would otherwise recurse without end.
      if (nested && !SequenceSteps_OnStack(nested)) {
        // The three pushes put the nested sequence on the evaluation stack. Audio and instance
        // tracks below take a snapshot of this stack to find their state records, so the order of
        // the pushes is part of how a record is found.
        SequenceEvalStack_Push(k);
        SequenceEvalStack_Push(key);
        SequenceEvalStack_Push(nested);
        const float E = SequenceSteps_Extent(store, i, L);
        // A keyframe may have been crossed without the head resting in it; only one that still
        // covers the whole frame adds an origin or is evaluated.
        if (k->frame <= whole && whole < k->frame + E) {
          if (phase == 0) {
            if (!TrackEvalNode_HasExplicitValue(node, 24)) node->xorigin += nested->xorigin;
            if (!TrackEvalNode_HasExplicitValue(node, 25)) node->yorigin += nested->yorigin;
          } else {
            node->assetValue.sequence = nested;
            node->assetValue.second = nested->id;
            GC_WriteBarrier(node, nested);
            // The last whole frame of the keyframe: start 10 and extent 5 give 14. Clamping both
            // heads to it keeps the local head inside the nested part.
            const float hi = k->frame + E - 1.0f;
            const float c = SequenceSteps_Clamp(frame, k->frame, hi);
            const float p = SequenceSteps_Clamp(previousHead, k->frame, hi);
            // Stays 1 when there is no outer sequence or its speed is zero. Otherwise it is the
            // nested speed, divided by the outer speed only if the outer speed type is 0: 30
            // inside 60 gives 0.5, so a head two frames into the keyframe becomes local frame 1.
            float rate = 1.0f;
            if (sequence && sequence->playbackSpeed != 0.0f) {
              rate = nested->playbackSpeed;
              if (sequence->playbackSpeedType == 0) rate /= sequence->playbackSpeed;
            }
            float head = rate * (c - k->frame);
            const float last = rate * (p - k->frame);
            float dir = previousHead > frame ? -1.0f : 1.0f;
            bool finished = false, wrapped = false;
            // May rewrite both the head and the direction, and the rewritten pair is what the
            // nested tracks are evaluated with.
            Sequence_ApplyLoopMode(nested, &head, &dir, &finished, &wrapped);
            // The nested tracks build their nodes under this node's first child, with this node as
            // the parent and this track as the owner.
            Sequence_EvaluateTracks(element, nested, instance, &node->firstChildNode, node, matrix,
                                    track, nested->firstTrack, head, last, dir, evaluated);
          }
        }
        // One pop for each push above. Nothing between them may leave the loop early, or the stack
        // would stay out of step for everything evaluated later.
        SequenceEvalStack_Pop();
        SequenceEvalStack_Pop();
        SequenceEvalStack_Pop();
      }
      if (i == ends[r]) break;
    }
  }
}

// Goes through every keyframe, not just the one under the head, because a voice started by a
// keyframe the head has left still has to be stopped.
void SequenceTrack_AudioStep(CSequence* sequence, CSequenceInstance* instance, TrackEvalNode* node,
                             CSequenceBaseTrack* track, const Matrix44& matrix, float frame,
                             float previousHead, float direction) {
  node->assetValue.index = -1;
  node->assetValue.second = -1;
  auto* store =
      static_cast<CKeyFrameStore<CAudioTrackKey>*>(track->GetKeyframeStoreFollowingLinks());
  // The voices are kept in the instance's audio states, so without an instance there is nothing to
  // start or stop.
  if (!store || !instance) return;
  const float x = matrix.m[12], y = matrix.m[13];
  // The three volumes multiply: instance 0.5, node 0.8 and sequence 0.5 give 0.2. A missing
  // sequence counts as 1.
  const float gain = instance->volume * node->gain * (sequence ? sequence->volume : 1.0f);
  const float pitch = node->pitch;
  int32_t active = store->FindKeyframeIndex(frame, sequence ? sequence->length : 0.0f);
  // With no active keyframe every keyframe takes the stopping branch below, so pausing, finishing
  // or hiding the track silences all its voices.
  if (instance->paused || instance->finished || !track->IsVisible()) active = -1;
  const int32_t count = store->keyframeCount;
  for (int32_t i = 0; i < count; ++i) {
    Keyframe<CAudioTrackKey>* k = store->KeyframeAt(i);
    if (!k) continue;
    // Keeps the keyframe on the evaluation stack for the rest of this pass, as the scope below
    // does for the key, including passes left through continue.
    SequenceEvalScope keyframeScope(k);
    int32_t position = 0;
    while (auto* e = k->channels->GetNext(&position, nullptr)) {
      CAudioTrackKey* key = e->value;
      if (!key) continue;
      SequenceEvalScope keyScope(key);
      // The stack at this moment identifies the key, nested sequences included. The snapshot is
      // allocated, so it is freed as soon as the lookup is done.
      TrackPath* path = SequenceEvalStack_Snapshot();
      SequenceAudioState* record = AudioStates_Find(instance->audioStates, path);
      TrackPath_Free(path);
      if (!record) continue;
      if (i != active) {
        if (record->voice != -1) {
          Audio_StopSound(record->voice);
          record->voice = -1;
        }
        continue;
      }
      if (record->voice != -1) {
        const float d = record->playDirection;
        // A running voice is stopped, and then started anew below, if the direction turned or the
        // head did not move on in the voice's direction. A forward voice with the head going from
        // 50 back to 2 gives -48 and restarts at the new place.
        if (d * direction <= 0.0f || (frame - previousHead) * d <= 0.0f) {
          Audio_StopSound(record->voice);
          record->voice = -1;
        }
      }
      if (record->voice == -1) {
        // Kept in the record so that later steps can tell whether the direction still matches the
        // one the voice was started in.
        record->playDirection = float(int32_t(direction));
        record->voice =
            Audio_PlaySound(record->emitter, key->soundIndex, key->playbackMode == 0 ? 1 : 0, 1.0);
        // Frames already played. Forwards this counts from the keyframe's start; backwards it
        // counts from its last frame: start 10, length 20 and head 25 give 19 + 10 - 25 = 4.
        float offset = record->playDirection > 0.0f
                           ? frame - k->frame
                           : std::max(0.0f, (k->length - 1.0f) + k->frame - frame);
        // Turns frames into time: an offset of 30 at speed 60 and scale 1 becomes 0.5. A rate of
        // zero or less skips the division.
        const float rate = (sequence ? sequence->playbackSpeed : 1.0f) * instance->speedScale;
        if (rate > 0.0f) offset /= rate;
        if (record->voice != -1) Audio_SetTrackPos(record->voice, offset);
      }
      // Tested again because starting the sound may have returned -1. Gain, pitch and position are
      // set on each step, so a sounding voice follows the animated values.
      if (record->voice != -1) {
        Audio_SetEmitterGain(record->emitter, gain);
        Audio_SetEmitterPitch(record->emitter, pitch);
        Audio_SetEmitterPosition(record->emitter, x, y, 0.0f);
      }
      node->assetValue.index = record->emitter;
      node->assetValue.second = record->voice;
    }
  }
}

// Applies the evaluated matrix and node values to the game instances recorded for the track.
// Instances of keyframes not under the head are hidden, not removed.
void SequenceTrack_InstanceStep(CLayerSequenceElement* element, CSequence* sequence,
                                CSequenceInstance* instance, TrackEvalNode* node,
                                CSequenceBaseTrack* track, const Matrix44& matrix, float frame) {
  node->assetValue.index = -4;
  auto* store =
      static_cast<CKeyFrameStore<CInstanceTrackKey>*>(track->GetKeyframeStoreFollowingLinks());
  if (!store || !instance) return;
  const float* M = matrix.m;
  // The angle of the transformed x axis in degrees, with the sign turned: M[0] = 0 and M[1] = 1
  // give -90.
  float angle = float(float(std::atan2(M[1], M[0])) * -57.2957763671875f);
  // Scales are the lengths of the two axes, and a length has no sign. The determinant test below
  // brings back a mirrored axis.
  float xscale = std::sqrt(M[0] * M[0] + M[1] * M[1]);
  float yscale = std::sqrt(M[4] * M[4] + M[5] * M[5]);
  const float x = M[12], y = M[13];
  // A negative determinant means one axis is mirrored. If the angle agrees with the node's
  // rotation, y was the one. Otherwise x was, and the angle is half a turn off: x scale -1 without
  // rotation reads as -180 and becomes -360, the same as 0.
  if (M[5] * M[0] - M[4] * M[1] < 0.0f) {
    if (std::fabs(angle - node->rotation) > 0.0001f) {
      angle -= 180.0f;
      xscale = -xscale;
    } else {
      yscale = -yscale;
    }
  }
  const int32_t active = store->FindKeyframeIndex(frame, sequence ? sequence->length : 0.0f);
  // Without an element the values fall back to neutral ones: no changed bits, no layer offset,
  // white blend and full alpha.
  const uint32_t elementBits = element ? element->changedMask : 0;
  const float layerX = element && element->layer ? element->layer->xoffset : 0.0f;
  const float layerY = element && element->layer ? element->layer->yoffset : 0.0f;
  const uint32_t elementBlend = element ? (element->blend & 0xFFFFFF) : 0xFFFFFF;
  const float elementAlpha = element ? element->alpha : 1.0f;
  // Each property below is written only when its parameter bits are set or the element contributes
  // to it, so values the sequence does not drive stay as the game set them.
  const int32_t mask = node->parameterMask;
  const int32_t count = store->keyframeCount;
  for (int32_t i = 0; i < count; ++i) {
    Keyframe<CInstanceTrackKey>* k = store->KeyframeAt(i);
    if (!k) continue;
    SequenceEvalScope keyframeScope(k);
    int32_t position = 0;
    while (auto* e = k->channels->GetNext(&position, nullptr)) {
      CInstanceTrackKey* key = e->value;
      if (!key) continue;
      SequenceEvalScope keyScope(key);
      TrackPath* path = SequenceEvalStack_Snapshot();
      SequenceInstanceState* record = InstanceStates_Find(instance->instanceStates, path);
      TrackPath_Free(path);
      CInstance* inst = record ? InstanceIdMap_Find(record->instanceId) : nullptr;
      if (!inst) continue;
      // Done before the active test, so hidden instances are marked and tied to the sequence
      // instance as well.
      inst->instanceFlags |= kInstanceFlagSequenceDriven;
      inst->ExtrasForWrite().sequenceInstance = instance;
      GC_WriteBarrier(inst, instance);
      // Only the visible flag is dropped. It is set again once the head is back in this keyframe.
      if (i != active) {
        inst->instanceFlags &= ~kInstanceFlagVisible;
        continue;
      }
      node->assetValue.index = inst->id;
      inst->instanceFlags |= kInstanceFlagVisible;
      // A layer offset forces the write even when no position is animated, since the instance has
      // to move with its layer.
      if ((mask & 0x4000) || (elementBits & 0x4000) || layerX != 0.0f || layerY != 0.0f)
        Motion_SetPosition(inst, x, y);
      if ((mask & 0x80100) || (elementBits & 0x80000)) Instance_SetImageAngle(inst, angle);
      if ((mask & 0x8000) || (elementBits & 0x8000)) {
        Instance_SetImageXScale(inst, xscale);
        Instance_SetImageYScale(inst, yscale);
      }
      if ((mask & 0x100400) || elementBlend != 0xFFFFFF || elementAlpha != 1.0f) {
        uint32_t channels[3];
        for (int c = 0; c < 3; ++c) {
          // Channel 0 is the lowest byte of the blend. An element channel of 128 gives a factor of
          // about 0.502, which with a node multiplier of 1 comes back to about 128. The mask keeps
          // each result within its byte, so it cannot spill into the next channel.
          const float factor = float((elementBlend >> (8 * c)) & 0xFF) / 255.0f;
          channels[c] =
              uint32_t(Double_SaturateInt32(node->colormultiply[c] * factor * 255.0f)) & 0xFF;
        }
        inst->image_blend = channels[2] << 16 | channels[1] << 8 | channels[0];
        // Blend and alpha are stored straight into the fields, so the instance's plain-transform
        // flag has to be brought up to date right after.
        inst->image_alpha = node->colormultiply[3] * elementAlpha;
        Instance_UpdatePlainTransformFlag(inst);
      }
      if (mask & 0x20000) inst->image_speed = node->imagespeed;
      if (mask & 0x40000) Instance_SetImageIndex(inst, node->imageindex);
    }
  }
}
