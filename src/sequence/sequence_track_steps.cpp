// The kind steps of track evaluation: a graphic track's sprite and origin, and a sequence
// track's nested sequences (their origin, then their own evaluation at the local head).
#include <cmath>

#include "assets/sprite_table.h"
#include "sequence/sequence_eval_stack.h"
#include "sequence/sequence_evaluation.h"
#include "sequence/sequence_manager.h"
#include "sequence/sequence_object.h"
#include "sequence/sequence_track.h"
#include "sprite/sprite.h"
#include "vm/gc_hooks.h"

namespace {

// The first key of a keyframe's channel map in slot order, or null.
template <typename K>
K* SequenceSteps_FirstKey(Keyframe<K>* keyframe) {
  auto* entry = Keyframe_GetFirstChannelKey(keyframe);
  return entry ? entry->value : nullptr;
}

// How far a nested keyframe reaches: its length; a stretched one until the next keyframe
// or, the last, until the end of the playing sequence.
float SequenceSteps_Extent(const IKeyframeStore* store, int32_t i, float sequenceLength) {
  const CKeyframeBase* k = store->keyframes[i];
  if (!k->stretch) return k->length;
  if (i + 1 < store->keyframeCount) return store->keyframes[i + 1]->frame - k->frame;
  return sequenceLength - k->frame;
}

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

void SequenceTrack_GraphicStep(TrackEvalNode* node, CSequenceBaseTrack* track, CSequence* sequence,
                               float frame, bool evaluated) {
  node->assetValue.index = -1;
  auto* store =
      static_cast<CKeyFrameStore<CGraphicTrackKey>*>(track->GetKeyframeStoreFollowingLinks());
  if (!store) return;
  const int32_t i = store->FindKeyframeIndex(frame, sequence ? sequence->length : 0.0f);
  if (i < 0) return;
  CGraphicTrackKey* key = SequenceSteps_FirstKey(store->KeyframeAt(i));
  if (!key || !Sprite_Exists(key->spriteIndex)) return;
  node->assetValue.index = key->spriteIndex;
  if (!evaluated) return;
  CSprite* sprite = Sprite_Data(key->spriteIndex);
  if (!(node->explicitValues & kEvalExplicitXOrigin)) node->xorigin += float(sprite->xOrigin);
  if (!(node->explicitValues & kEvalExplicitYOrigin)) node->yorigin += float(sprite->yOrigin);
}

void SequenceTrack_SequenceStep(int32_t phase, CLayerSequenceElement* element, CSequence* sequence,
                                CSequenceInstance* instance, TrackEvalNode* node,
                                CSequenceBaseTrack* track, Matrix44& matrix, float frame,
                                float previousHead, float direction, bool evaluated) {
  node->assetValue.sequence = nullptr;
  node->assetValue.second = -1;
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
    const int32_t step = starts[r] > ends[r] ? -1 : 1;
    for (int32_t i = starts[r];; i += step) {
      Keyframe<CSequenceTrackKey>* k =
          i >= 0 && i < store->keyframeCount ? store->KeyframeAt(i) : nullptr;
      CSequenceTrackKey* key = k ? SequenceSteps_FirstKey(k) : nullptr;
      CSequence* nested = key ? g_SequenceManager.GetSequence(key->sequenceId) : nullptr;
      // A sequence already being evaluated is not entered again: a sequence that holds
      // itself, directly or further down, would otherwise recurse without end.
      if (nested && !SequenceSteps_OnStack(nested)) {
        SequenceEvalStack_Push(k);
        SequenceEvalStack_Push(key);
        SequenceEvalStack_Push(nested);
        const float E = SequenceSteps_Extent(store, i, L);
        if (k->frame <= whole && whole < k->frame + E) {
          if (phase == 0) {
            if (!TrackEvalNode_HasExplicitValue(node, 24)) node->xorigin += nested->xorigin;
            if (!TrackEvalNode_HasExplicitValue(node, 25)) node->yorigin += nested->yorigin;
          } else {
            node->assetValue.sequence = nested;
            node->assetValue.second = nested->id;
            GC_WriteBarrier(node, nested);
            const float hi = k->frame + E - 1.0f;
            const float c = SequenceSteps_Clamp(frame, k->frame, hi);
            const float p = SequenceSteps_Clamp(previousHead, k->frame, hi);
            float rate = 1.0f;
            if (sequence && sequence->playbackSpeed != 0.0f) {
              rate = nested->playbackSpeed;
              if (sequence->playbackSpeedType == 0) rate /= sequence->playbackSpeed;
            }
            float head = rate * (c - k->frame);
            const float last = rate * (p - k->frame);
            float dir = previousHead > frame ? -1.0f : 1.0f;
            bool finished = false, wrapped = false;
            Sequence_ApplyLoopMode(nested, &head, &dir, &finished, &wrapped);
            Sequence_EvaluateTracks(element, nested, instance, &node->firstChildNode, node, matrix,
                                    track, nested->firstTrack, head, last, dir, evaluated);
          }
        }
        SequenceEvalStack_Pop();
        SequenceEvalStack_Pop();
        SequenceEvalStack_Pop();
      }
      if (i == ends[r]) break;
    }
  }
}
