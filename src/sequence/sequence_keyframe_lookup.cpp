// Finding keyframes in a store: the keyframe at a frame, how long one lasts, and the
// keyframes the play head crossed in one step under each loop mode.
#include <algorithm>

#include "assets/room_steps.h"
#include "sequence/sequence_keyframe.h"
#include "sequence/sequence_track.h"

namespace {

// Copies the three fields that decide coverage into the form Keyframes_Search reads.
SequenceKeyTiming SequenceLookup_Timing(const CKeyframeBase* k) {
  return SequenceKeyTiming{k->frame, k->length, k->stretch};
}

}  // namespace

// The index must be valid, as it isn't checked. A stretched keyframe ignores its own length: at
// frame 10 with the next one at 25 it reaches 15 frames. The last one gets 2^31, a finite number
// that serves as endless.
float IKeyframeStore::KeyframeExtent(int32_t i) const {
  const CKeyframeBase* k = keyframes[i];
  if (!k->stretch) return k->length;
  return i + 1 < keyframeCount ? keyframes[i + 1]->frame - k->frame : 2147483648.0f;
}

// The search is given a count and a way to read timing by index, so it doesn't depend on the
// keyframe classes.
int32_t IKeyframeStore::FindKeyframeIndex(float frame, float sequenceLength) const {
  return Keyframes_Search(
      keyframeCount, [this](int32_t i) { return SequenceLookup_Timing(keyframes[i]); }, frame,
      sequenceLength);
}

void IKeyframeStore::FindKeyframeAndNext(float frame, CKeyframeBase** keyframe,
                                         CKeyframeBase** next) const {
  const int32_t n = keyframeCount;
  if (n <= 0) return;
  // The start belongs to the keyframe and the end doesn't. One at 10 with length 5 covers 10 up to
  // but not including 15.
  const auto covers = [&](int32_t i) {
    return keyframes[i]->frame <= frame && frame < keyframes[i]->frame + KeyframeExtent(i);
  };
  int32_t lo = 0, hi = n, mid = n / 2;
  int32_t found = -1;
  // The loop ends once mid falls back onto lo, which leaves that candidate untested; the check
  // after the loop covers it. With a single keyframe the loop never runs and that check does all
  // the work.
  while (mid != lo) {
    if (covers(mid)) {
      found = mid;
      break;
    }
    if (keyframes[mid]->frame > frame) {
      hi = mid;
    } else {
      // A keyframe that starts in time but doesn't cover the frame stays as the lower bound. For
      // keyframes of length 5 at 0, 10 and 20, frame 17 settles on the one at 10, which ends at
      // 15, so nothing is found.
      lo = mid;
    }
    mid = (lo + hi) / 2;
  }
  if (found < 0 && covers(mid)) found = mid;
  if (found < 0) return;
  if (keyframe) *keyframe = keyframes[found];
  if (next && found + 1 < n) *next = keyframes[found + 1];
}

double IKeyframeStore::GetKeyframeLength(int32_t index, float sequenceLength) const {
  if (index < 0 || index >= keyframeCount) return 0.0;
  const CKeyframeBase* k = keyframes[index];
  if (!k->stretch) return k->length;
  // One frame less than KeyframeExtent gives: keyframes at 10 and 25 yield 14, not 15. A last
  // stretched keyframe is measured against the sequence length in the same way, while an
  // unstretched one returns its length unreduced.
  if (index + 1 < keyframeCount) return double(keyframes[index + 1]->frame - k->frame - 1.0f);
  return double(sequenceLength - k->frame - 1.0f);
}

bool IKeyframeStore::FindKeyframeRange(float a, float b, int32_t* start, int32_t* end,
                                       float direction, bool inclusive, float edge) const {
  const int32_t n = keyframeCount;
  if (n <= 0) return false;
  const float lo = std::min(a, b), hi = std::max(a, b);
  const bool reversed = a > b;
  bool lowInclusive, highInclusive;
  // A direction of 0 takes the backward branch. The end the head leaves from is inclusive and the
  // one it arrives at normally isn't, so two steps that meet on a frame don't both report its
  // keyframe.
  if (direction > 0.0f) {
    lowInclusive = true;
    highInclusive = inclusive && hi == edge;
  } else {
    highInclusive = true;
    lowInclusive = inclusive && lo == 0.0f;
  }
  const auto endOf = [this](int32_t i) { return keyframes[i]->frame + keyframes[i]->length; };
  const float firstFrame = keyframes[0]->frame;
  // Rejects a span that ends before the first keyframe. The end search below relies on this,
  // because it returns index 0 without testing that keyframe.
  if (firstFrame > hi || (firstFrame == hi && !highInclusive)) return false;
  const CKeyframeBase* last = keyframes[n - 1];
  if (!last->stretch && (lo > endOf(n - 1) || (lo == endOf(n - 1) && !lowInclusive))) return false;
  // The last keyframe starting at or before the position (by the end's own test).
  const auto search = [&](auto after) {
    int32_t l = 0, h = n, m = n / 2;
    while (m != l) {
      if (after(keyframes[m]->frame)) {
        h = m;
      } else {
        l = m;
      }
      m = (l + h) / 2;
    }
    return m;
  };
  // With keyframes of length 1 at 0, 10 and 20, moving forward from 5 to 10 starts on index 0,
  // which ended at 1, so s becomes 1. The end search stops at 0 and nothing is reported; the next
  // step, 10 to 15, reports index 1.
  int32_t s = search([lo](float f) { return f > lo; });
  if (lo > endOf(s) || (lo == endOf(s) && !lowInclusive)) ++s;
  const int32_t e = highInclusive ? search([hi](float f) { return f > hi; })
                                  : search([hi](float f) { return f >= hi; });
  // A span inside a gap ends here, as s has moved past the gap and e is still before it. The
  // outputs are not written.
  if (e < s) return false;
  *start = reversed ? e : s;
  *end = reversed ? s : e;
  return true;
}

bool IKeyframeStore::GetKeyframesInRange(int32_t loopMode, float step, float sequenceLength,
                                         float previousHead, float head, float direction,
                                         int32_t starts[2], int32_t ends[2], bool inclusive,
                                         bool wrapped) const {
  starts[0] = ends[0] = starts[1] = ends[1] = -1;
  const auto range = [&](int which, float a, float b, float d, bool incl, float edge) {
    return FindKeyframeRange(a, b, &starts[which], &ends[which], d, incl, edge);
  };
  // Both flags are true when the head hasn't moved.
  const bool plainForward = !wrapped && previousHead <= head;
  const bool plainBackward = !wrapped && head <= previousHead;
  bool first = false, second = false;
  switch (loopMode) {
    case 0:
      return range(0, previousHead, head, direction, inclusive, sequenceLength);
    case 1:
      if (direction > 0.0f) {
        if (plainForward) return range(0, previousHead, head, direction, inclusive, sequenceLength);
        // With inclusive set, a step that arrived at the end has already taken the keyframe there,
        // so the first part is dropped when the head starts from it.
        if (!(inclusive && previousHead == sequenceLength))
          first = range(0, previousHead, sequenceLength, direction, inclusive, sequenceLength);
        // In a sequence of 60 frames, a forward step from 55 to 3 is searched as 55 to 60 and then
        // 0 to 3.
        second = range(1, 0.0f, head, direction, inclusive, sequenceLength);
      } else {
        if (plainBackward)
          return range(0, previousHead, head, direction, inclusive, sequenceLength);
        if (!(inclusive && previousHead == 0.0f))
          first = range(0, previousHead, 0.0f, direction, inclusive, sequenceLength);
        second = range(1, sequenceLength, head, direction, inclusive, sequenceLength);
      }
      break;
    case 2: {
      // A step shorter than 0.99 of a full one is the tail of a bounce.
      const float t = step > 0.0f ? 1.0f / step : 0.0f;
      if (direction > 0.0f) {
        // A step of 0.5 gives t = 2, so a move of at least 1.98 counts as plain and a shorter one
        // as a bounce off 0. A step of 0 or less gives t = 0, which makes every unwrapped forward
        // move plain.
        if (plainForward && !(0.99f * t > head - previousHead))
          return range(0, previousHead, head, direction, false, -1.0f);
        // The part before the bounce was played the other way, hence the negated direction. From
        // 1.5 to 0.5 going forward, the head first went down to 0 and then up to 0.5.
        if (!(inclusive && previousHead <= 0.0f))
          first = range(0, previousHead, 0.0f, -direction, false, -1.0f);
        second = range(1, 0.0f, head, direction, inclusive, sequenceLength);
      } else {
        if (plainBackward && !(0.99f * t > previousHead - head))
          return range(0, previousHead, head, direction, false, -1.0f);
        if (!(inclusive && previousHead >= sequenceLength))
          first = range(0, previousHead, sequenceLength, -direction, false, -1.0f);
        second = range(1, sequenceLength, head, direction, inclusive, sequenceLength);
      }
      break;
    }
    default:
      return false;
  }
  // True when either part found something. If only the second did, the first pair still holds -1,
  // so callers have to test both pairs.
  return second ? true : first;
}

bool Track_FindCrossedKeyframes(float frame, float previousHead, float direction, float speedFactor,
                                CSequenceBaseTrack* track, CSequence* sequence, int32_t starts[2],
                                int32_t ends[2]) {
  // Cleared before the null checks, so that a false return also leaves -1 in all four outputs.
  starts[0] = ends[0] = starts[1] = ends[1] = -1;
  if (!track || !sequence) return false;
  float speed = sequence->playbackSpeed * speedFactor;
  // GetKeyframesInRange gets a non-negative speed, with the sign moved into the direction: a
  // playback speed of 1 with a factor of -2 and direction 1 becomes speed 2, direction -1.
  if (speed < 0.0f) {
    speed = -speed;
    direction = -direction;
  }
  IKeyframeStore* store = track->GetKeyframeStoreFollowingLinks();
  if (!store) return false;
  // No wrap is reported from here, so under the loop modes a wrap is recognised only by the head
  // lying on the wrong side of its previous position for the direction.
  return store->GetKeyframesInRange(sequence->loopmode, speed, sequence->length, previousHead,
                                    frame, direction, starts, ends, false, false);
}
