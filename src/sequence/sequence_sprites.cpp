// The play heads of sprites timed by their own sequence: resynchronised with image_index,
// advanced by the sequence's speed, kept in by its loop mode, shown through the frames
// track, and the sequence's message events collected as the head crosses them.
#include "sequence/sequence_sprites.h"

#include <cmath>

#include "assets/room.h"
#include "assets/room_table.h"
#include "assets/sprite_table.h"
#include "core/func_math.h"
#include "room/layers.h"
#include "run/event_dispatch.h"
#include "run/game_clock.h"
#include "sequence/sequence_evaluation.h"
#include "sequence/sequence_object.h"
#include "sequence/sequence_playback.h"
#include "sequence/sequence_track.h"
#include "sprite/sprite.h"
#include "vm/instance.h"

namespace {

constexpr int32_t kSpriteSequenceOtherEvent = 7;
constexpr int32_t kSpriteSequenceAnimationEnd = 7;

struct SequenceSpriteTiming {
  CSequence* sequence = nullptr;
  IKeyframeStore* frames = nullptr;
};

bool SequenceSprite_Timing(int32_t sprite, SequenceSpriteTiming* out) {
  CSprite* s = Sprite_Exists(sprite) ? Sprite_Data(sprite) : nullptr;
  if (!s || !s->sequence) return false;
  out->sequence = static_cast<CSequence*>(s->sequence);
  for (CSequenceBaseTrack* t = out->sequence->firstTrack; t; t = t->nextTrack)
    if (t->type == kTrackTypeSpriteFrames) out->frames = t->GetKeyframeStore();
  return out->frames && out->frames->keyframeCount > 0;
}

// The frame a head shows: the covering keyframe's index and how far the head is into it.
float SequenceSprite_FrameAt(const SequenceSpriteTiming& t, float head) {
  const int32_t k = t.frames->FindKeyframeIndex(head, t.sequence->length);
  if (k < 0) return 0.0f;
  const CKeyframeBase* key = t.frames->keyframes[k];
  const float into = key->length > 0.0f ? (head - key->frame) / key->length : 0.0f;
  return float(k) + std::fmin(std::fmax(into, 0.0f), 0.99999f);
}

float SequenceSprite_Step(const CSequence* s, double fps) {
  float step = s->playbackSpeed;
  if (s->playbackSpeedType == 0) step = fps != 0.0 ? float(double(step) / fps) : 0.0f;
  return step;
}

}  // namespace

bool Sequence_AdvanceSpriteInstance(CInstance* inst) {
  SequenceSpriteTiming t;
  if (!inst || !SequenceSprite_Timing(inst->sprite_index, &t)) return false;
  InstanceExtras& extras = inst->ExtrasForWrite();
  const double fps = g_GameClock.GetFps();
  // A script that set image_index moved the head with it; any other drift is taken back.
  bool resynchronised = false;
  const int32_t keys = t.frames->keyframeCount;
  if (std::isfinite(inst->image_index) &&
      std::fabs(inst->image_index - SequenceSprite_FrameAt(t, extras.sequencePosition)) >
          0.00001f) {
    const float f = Math_FModPositive(inst->image_index, float(keys));
    int32_t k = int32_t(f);
    if (k >= keys) k = keys - 1;
    const CKeyframeBase* key = t.frames->keyframes[k];
    extras.sequencePosition = key->frame + (f - float(k)) * key->length;
    resynchronised = true;
  }
  const float previous = extras.sequencePosition;
  const float speedScale = inst->image_speed * extras.sequenceSpeedScale;
  float head = previous + speedScale * SequenceSprite_Step(t.sequence, fps);
  // The collector is given the head before the loop mode: a wrap is then seen as reaching
  // the end, and the keyframes after the start are met by the next step.
  const float unwrapped = head;
  float direction = 1.0f;
  bool finished = false, wrapped = false;
  Sequence_ApplyLoopMode(t.sequence, &head, &direction, &finished, &wrapped);
  extras.sequencePositionPrevious = previous;
  extras.sequencePosition = head;
  inst->image_index = SequenceSprite_FrameAt(t, head);
  if (!resynchronised && t.sequence->playbackSpeed != 0.0f) {
    int32_t elementId = inst->id;
    if (RoomLayerSet* set = RoomLayers_Existing(g_RunRoom)) {
      if (CLayerInstanceElement** e = set->instanceMap.Find(inst->id))
        if (*e) elementId = (*e)->id;
    }
    Sequence_CollectEventKeys(t.sequence, elementId, fps, speedScale, 1.0f, previous, unwrapped);
  }
  if (finished || wrapped)
    Event_Perform(inst, inst, kSpriteSequenceOtherEvent, kSpriteSequenceAnimationEnd);
  return true;
}

bool Sequence_StepSpriteElement(CLayerSpriteElement* e, double fps) {
  SequenceSpriteTiming t;
  if (!e || !SequenceSprite_Timing(e->sprite, &t)) return false;
  const float previous = e->headPosition;
  float head = previous + SequenceSprite_Step(t.sequence, fps) * e->imageSpeed;
  const float unwrapped = head;
  float direction = 1.0f;
  bool finished = false, wrapped = false;
  Sequence_ApplyLoopMode(t.sequence, &head, &direction, &finished, &wrapped);
  e->headPosition = head;
  const int32_t k = t.frames->FindKeyframeIndex(head, t.sequence->length);
  if (k >= 0) e->imageIndex = float(k);
  Sequence_CollectEventKeys(t.sequence, e->id, fps, e->imageSpeed, 1.0f, previous, unwrapped);
  return true;
}
