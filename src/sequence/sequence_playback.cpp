// The per-frame update of the room's playing sequence instances (head advance, loop mode,
// evaluation, the element transform) and the collection of the message events and
// moments the head crossed into the pending lists.
#include "sequence/sequence_playback.h"

#include <cmath>

#include "assets/room.h"
#include "room/layers.h"
#include "sequence/sequence_eval_stack.h"
#include "sequence/sequence_evaluation.h"
#include "sequence/sequence_events.h"
#include "sequence/sequence_manager.h"
#include "sequence/sequence_object.h"
#include "sequence/sequence_states.h"

namespace {

// The crossed keyframes of a store as (start, end) walks, downward when start > end.
template <typename F>
void SequencePlayback_Walk(const int32_t starts[2], const int32_t ends[2], F&& visit) {
  // There are two slots for ranges, and a start of -1 marks an unused one.
  for (int r = 0; r < 2; ++r) {
    if (starts[r] == -1) continue;
    const int32_t step = starts[r] > ends[r] ? -1 : 1;
    // Both ends are included and the end test follows the visit, so equal ends give one visit and
    // (3, 1) gives 3, 2, 1. The end must therefore be a real index whenever the start is.
    for (int32_t i = starts[r];; i += step) {
      visit(i);
      if (i == ends[r]) break;
    }
  }
}

// The instance's speed and direction for the collectors (step 1 / speed is the store's).
bool SequencePlayback_Crossed(IKeyframeStore* store, CSequenceInstance* inst, const CSequence* s,
                              double fps, int32_t starts[2], int32_t ends[2]) {
  // On this path starts and ends are not filled in, so callers must not walk them after a false.
  if (!store || store->keyframeCount <= 0) return false;
  float speed = s->playbackSpeed;
  if (s->playbackSpeedType == 0) speed = float(double(speed) / fps);
  // A scale of 0 is left out so that it does not make the divisor in 1 / speed zero.
  if (inst->speedScale != 0.0f) speed *= inst->speedScale;
  float direction = inst->headDirection;
  // The range search gets a positive speed, with the sign moved into the direction. A negative
  // playbackSpeed and a negative scale cancel out.
  if (speed < 0.0f) {
    direction = -direction;
    speed = -speed;
  }
  return store->GetKeyframesInRange(s->loopmode, 1.0f / speed, s->length, inst->lastHeadPosition,
                                    inst->headPosition, direction, starts, ends, true,
                                    inst->wrapped);
}

}  // namespace

void Sequence_CollectMessageEvents(CSequenceInstance* inst, CSequence* s, int32_t elementId,
                                   double fps) {
  if (!inst || !s) return;
  int32_t starts[2], ends[2];
  auto* store = s->messageEventKeyframes;
  if (!SequencePlayback_Crossed(store, inst, s, fps, starts, ends)) return;
  SequencePlayback_Walk(starts, ends, [&](int32_t i) {
    // A message is queued with the element's id, whereas a moment is queued with the instance
    // itself.
    PendingSequenceMessages_Add(store->KeyframeAt(i), elementId);
  });
}

void Sequence_CollectMoments(CSequenceInstance* inst, CSequence* s, int32_t, double fps) {
  if (!inst || !s) return;
  int32_t starts[2], ends[2];
  auto* store = s->momentKeyframes;
  if (!SequencePlayback_Crossed(store, inst, s, fps, starts, ends)) return;
  SequencePlayback_Walk(starts, ends,
                        [&](int32_t i) { PendingSequenceMoments_Add(store->KeyframeAt(i), inst); });
}

// The same search for a caller without an instance: speed scale, direction and both head positions
// come as arguments, the wrapped flag is passed as false, and the keyframes go to the sprite list.
void Sequence_CollectEventKeys(CSequence* s, int32_t id, double fps, float speedScale,
                               float direction, float previousHead, float head) {
  if (!s) return;
  auto* store = s->messageEventKeyframes;
  if (!store || store->keyframeCount <= 0) return;
  float speed = s->playbackSpeed;
  if (s->playbackSpeedType == 0) speed = float(double(speed) / fps);
  if (speedScale != 0.0f) speed *= speedScale;
  if (speed < 0.0f) {
    direction = -direction;
    speed = -speed;
  }
  int32_t starts[2], ends[2];
  if (!store->GetKeyframesInRange(s->loopmode, 1.0f / speed, s->length, previousHead, head,
                                  direction, starts, ends, true, false))
    return;
  SequencePlayback_Walk(starts, ends,
                        [&](int32_t i) { PendingSpriteMessages_Add(store->KeyframeAt(i), id); });
}

void Sequence_ElementTransform(const CLayerSequenceElement* e, const CSequence* s, Matrix44* out) {
  Matrix_SetIdentity(*out);
  const float lx = e->layer ? e->layer->xoffset : 0.0f;
  const float ly = e->layer ? e->layer->yoffset : 0.0f;
  // Comparisons written so that a value that is not a number counts as different.
  const bool plain = s->xorigin == 0.0f && s->yorigin == 0.0f && e->x == 0.0f && e->y == 0.0f &&
                     e->angle == 0.0f && e->xscale == 1.0f && e->yscale == 1.0f && lx == 0.0f &&
                     ly == 0.0f;
  if (plain) return;
  Matrix44 a, b, c;
  // The origin is moved to zero first, so scaling and rotation happen about it; layer offset and
  // position come last. With origin (16, 16), scale 2, no angle and position (100, 50), the point
  // (20, 16) lands on (108, 50).
  Matrix_BuildTranslation(a, -s->xorigin, -s->yorigin, 0.0f);
  Matrix_SetIdentity(b);
  b.m[0] = e->xscale;
  b.m[5] = e->yscale;
  Matrix_Multiply(c, a, b);
  Matrix_BuildRotationZ(b, e->angle);
  // The matrices are reused in turn, so that no product is written over one of its own inputs.
  Matrix_Multiply(a, c, b);
  Matrix_BuildTranslation(b, lx + e->x, ly + e->y, 0.0f);
  Matrix_Multiply(*out, a, b);
}

void Sequence_UpdateInstances(CRoom* room, double fps) {
  if (!room) return;
  // The lists are emptied once per update, filled by all elements in the loop and dispatched after
  // it.
  PendingSequenceMessages.count = 0;
  PendingSequenceMoments.count = 0;
  // The list may change while events run; walk a copy of its ids.
  const std::vector<int32_t> ids = room->sequenceElementIds;
  for (int32_t id : ids) {
    CLayer* layer = nullptr;
    CLayerElementBase* base = RoomLayers_GetElementByID(room, id, &layer);
    if (!base || base->type != kLayerElementSequence) continue;
    auto* e = static_cast<CLayerSequenceElement*>(base);
    CSequenceInstance* inst = g_SequenceManager.GetInstance(e->sequenceInstance);
    if (!inst) continue;
    // A pending change forces a pass even when finished or paused. A paused instance that has not
    // started also gets one, so its states are made and it is evaluated once.
    if (e->changedMask == 0 && (inst->finished || (inst->paused && inst->started))) continue;
    inst->wrapped = false;
    CSequence* s = g_SequenceManager.GetSequence(inst->sequenceId);
    if (!inst->started) {
      // The instance's game instances and emitters are made before its first evaluation.
      if (s) {
        // The states are keyed by the evaluation path, so the sequence has to be in scope while
        // they are made. This scope closes before the one for the evaluation opens.
        SequenceEvalScope scope(s);
        SequenceInstance_CreateInstanceStates(inst, s->firstTrack, -1, -1,
                                              e->layer ? e->layer->id : -1);
        SequenceInstance_CreateAudioStates(inst, s->firstTrack);
      }
      inst->started = true;
    }
    if (!s) continue;
    SequenceEvalScope scope(s);
    // Taken before anything below can alter the flags; they decide whether this update collects
    // events.
    const bool pausedBefore = inst->paused, finishedBefore = inst->finished;
    // Saved even when paused, so a head that stands still has equal positions and an empty range.
    inst->lastHeadPosition = inst->headPosition;
    if (!inst->paused && !inst->finished) {
      float step = s->playbackSpeed;
      if (s->playbackSpeedType == 0) step = float(double(step) / fps);
      // With scale 2, direction -1 and speed 30 at 60 fps, the head moves by -1: from 10 to 9.
      inst->headPosition = (inst->speedScale * inst->headDirection) * step + inst->headPosition;
    }
    bool finishedNow = false, wrappedNow = false;
    // May rewrite head and direction, so it runs before the evaluation and the collectors that
    // read them. The wrapped flag is stored next because the range search uses it.
    Sequence_ApplyLoopMode(s, &inst->headPosition, &inst->headDirection, &finishedNow, &wrappedNow);
    inst->wrapped = wrappedNow;
    Matrix44 m;
    Sequence_ElementTransform(e, s, &m);
    Matrix44 current = m;
    Sequence_EvaluateTracks(e, s, inst, &inst->firstEvalNode, inst, current, nullptr, s->firstTrack,
                            inst->headPosition, inst->lastHeadPosition, inst->headDirection, false);
    if (!pausedBefore && !finishedBefore) {
      Sequence_CollectMessageEvents(inst, s, e->id, fps);
      Sequence_CollectMoments(inst, s, e->id, fps);
    }
    if (finishedNow) SequenceInstance_SetInstancesInSequence(inst, 0);
    inst->finished = finishedNow;
    // The change has now been shown. Elements skipped earlier in the loop keep their mask.
    e->changedMask = 0;
  }
  // Dispatched after the loop, when every element has been handled, with all messages ahead of the
  // moments.
  Sequence_DispatchMessageEvents();
  Sequence_DispatchMoments();
}
