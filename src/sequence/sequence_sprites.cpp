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

CSequence* SequenceSprite_Sequence(int32_t sprite) {
  CSprite* s = Sprite_Exists(sprite) ? Sprite_Data(sprite) : nullptr;
  return s ? static_cast<CSequence*>(s->sequence) : nullptr;
}

// The id of the layer element of the current room that holds the instance; -1 for none.
int32_t SequenceSprite_InstanceElement(const CInstance* inst) {
  RoomLayerSet* set = RoomLayers_Existing(g_RunRoom);
  CLayerInstanceElement** e = set ? set->instanceMap.Find(inst->id) : nullptr;
  return e && *e ? (*e)->id : -1;
}

// Whether a step of a sprite's head can have crossed keyframes: it moved, or it wrapped or
// bounced back to where it was. A sprite has no end to its play: a head held at the end
// of a play-once sequence, or resting at its start, would otherwise meet the keyframe
// there again at every step.
bool SequenceSprite_Moved(float previous, float head, bool finished, bool wrapped) {
  return head != previous || (wrapped && !finished);
}

float SequenceSprite_Step(const CSequence* s, double fps) {
  float step = s->playbackSpeed;
  if (s->playbackSpeedType == 0) step = fps != 0.0 ? float(double(step) / fps) : 0.0f;
  return step;
}

}  // namespace

CSequenceSpriteFramesTrack* Sequence_SpriteFramesTrack(const CSequence* s) {
  CSequenceBaseTrack* first = s ? s->firstTrack : nullptr;
  if (!first || first->type != kTrackTypeSpriteFrames || !first->GetKeyframeStore()) return nullptr;
  return static_cast<CSequenceSpriteFramesTrack*>(first);
}

int32_t Sequence_SpriteFrameNamed(CSequenceSpriteFramesTrack* track, float head, float length) {
  CKeyFrameStore<CSpriteFramesTrackKey>* store = track ? track->Store() : nullptr;
  const int32_t k = store ? store->FindKeyframeIndex(head, length) : -1;
  if (k < 0) return -1;
  auto* entry = Keyframe_GetFirstChannelKey(store->KeyframeAt(k));
  return entry && entry->value ? entry->value->imageIndex : -1;
}

bool Sequence_AdvanceSpriteInstance(CInstance* inst) {
  CSequence* s = inst ? SequenceSprite_Sequence(inst->sprite_index) : nullptr;
  CSequenceSpriteFramesTrack* frames = Sequence_SpriteFramesTrack(s);
  if (!frames) return false;
  InstanceExtras& extras = inst->ExtrasForWrite();
  const double fps = g_GameClock.GetFps();
  // A script that set image_index moved the head with it; any other drift is taken back.
  bool resynchronised = false;
  const IKeyframeStore* store = frames->GetKeyframeStore();
  const int32_t keys = store->keyframeCount;
  if (keys >= 1 && std::isfinite(inst->image_index) &&
      std::fabs(inst->image_index - frames->EvaluateImageIndex(extras.sequencePosition)) >
          0.00001f) {
    const float f = Math_FModPositive(inst->image_index, float(keys));
    int32_t k = int32_t(f);
    if (k >= keys) k = keys - 1;
    const CKeyframeBase* key = store->keyframes[k];
    extras.sequencePosition = key->frame + (f - float(k)) * key->length;
    resynchronised = true;
  }
  // The head moves along the direction it keeps between frames, which the loop mode turns
  // at the ends of a ping-pong sequence, as a sprite element's does.
  const float previous = extras.sequencePosition;
  const float speedScale = inst->image_speed * extras.sequenceSpeedScale;
  float direction = extras.sequenceDirection;
  float head = previous + direction * speedScale * SequenceSprite_Step(s, fps);
  bool finished = false, wrapped = false;
  Sequence_ApplyLoopMode(s, &head, &direction, &finished, &wrapped);
  extras.sequencePositionPrevious = previous;
  extras.sequencePosition = head;
  extras.sequenceDirection = direction;
  inst->image_index = frames->EvaluateImageIndex(head);
  // The messages go out under the layer element that shows the instance; an instance no
  // element holds collects none.
  const int32_t elementId = SequenceSprite_InstanceElement(inst);
  if (!resynchronised && s->playbackSpeed != 0.0f && elementId >= 0 &&
      SequenceSprite_Moved(previous, head, finished, wrapped))
    Sequence_CollectEventKeys(s, elementId, fps, speedScale, direction, previous, head);
  // Only a play-once sequence finishes: at its end (or its start, going back), each advance
  // that finds the head held there. A loop's wrap and a ping-pong's bounce are no end.
  if (finished) Event_Perform(inst, inst, kSpriteSequenceOtherEvent, kSpriteSequenceAnimationEnd);
  return true;
}

bool Sequence_StepSpriteElement(CLayerSpriteElement* e, double fps) {
  CSprite* sprite = e && Sprite_Exists(e->sprite) ? Sprite_Data(e->sprite) : nullptr;
  if (!sprite || !sprite->sequence) return false;
  auto* s = static_cast<CSequence*>(sprite->sequence);
  // The sprite's own speed moves the head, along the element's play direction, which the
  // loop mode turns at the ends of a ping-pong sequence.
  const double divisor = sprite->playbackSpeedType != 0 ? 1.0 : fps;
  const float previous = e->headPosition;
  if (divisor != 0.0) {
    const float step = float(double(sprite->playbackSpeed) / divisor);
    e->headPosition = previous + step * e->advanceFactor * e->imageSpeed;
  }
  bool finished = false, wrapped = false;
  Sequence_ApplyLoopMode(s, &e->headPosition, &e->advanceFactor, &finished, &wrapped);
  if (CSequenceSpriteFramesTrack* frames = Sequence_SpriteFramesTrack(s))
    e->imageIndex = float(Sequence_SpriteFrameNamed(frames, e->headPosition, s->length));
  if (SequenceSprite_Moved(previous, e->headPosition, finished, wrapped))
    Sequence_CollectEventKeys(s, e->id, fps, e->imageSpeed, e->advanceFactor, previous,
                              e->headPosition);
  return true;
}
