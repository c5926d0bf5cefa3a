// The per-frame arithmetic of the layer step that frame drawing and the layer
// subsystem share: image-index animation with its single wrap, and the sequence key
// active at a frame.
#pragma once
#include <cstdint>

// The index advanced by one game frame: per frame (speed type 1) or per second at fps
// (not at all when fps is 0), then wrapped once into 0..frames.
float Room_AdvanceImageIndex(float index, float speed, int32_t speedType, double fps,
                             int32_t frames);

struct SequenceKeyTiming {
  float time;
  float length;
  bool stretch;  // the key lasts until the next key's time
};
// The key whose span holds `frame`, or -1; the end of the sequence belongs to a last key
// that ends exactly there. `at(i)` gives key i's timing; a stretched key lasts until the
// next key's time, the last one without end. Every keyframe array searches through this.
template <typename At>
int32_t Keyframes_Search(int32_t count, const At& at, float frame, float sequenceLength) {
  if (count <= 0) return -1;
  const auto extent = [&](int32_t i, const SequenceKeyTiming& k) {
    if (!k.stretch) return k.length;
    return i + 1 < count ? at(i + 1).time - k.time : 2147483648.0f;
  };
  const auto holds = [&](int32_t i) {
    const SequenceKeyTiming k = at(i);
    return k.time <= frame && frame < k.time + extent(i, k);
  };
  int32_t lo = 0, hi = count, mid = count / 2;
  while (mid != lo) {
    if (holds(mid)) return mid;
    if (at(mid).time > frame) {
      hi = mid;
    } else {
      lo = mid;
    }
    mid = (lo + hi) / 2;
  }
  if (holds(mid)) return mid;
  const SequenceKeyTiming last = at(mid);
  if (mid == count - 1 && frame == sequenceLength &&
      last.time + extent(mid, last) == sequenceLength)
    return mid;
  return -1;
}
int32_t Keyframes_FindIndexAtFrame(const SequenceKeyTiming* keys, int32_t count, float frame,
                                   float sequenceLength);
