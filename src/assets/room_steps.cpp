// The per-frame arithmetic of the layer step: image index and offsets.
#include "assets/room_steps.h"

float Room_AdvanceImageIndex(float index, float speed, int32_t speedType, double fps,
                             int32_t frames) {
  if (speedType == 1) {
    index += speed;
  } else if (fps != 0) {
    index += float(double(speed) / fps);
  }
  const float n = float(frames);
  if (index >= n) {
    index -= n;
  } else if (index < 0) {
    index += n;
  }
  return index;
}

namespace {

float KeyLength(const SequenceKeyTiming* keys, int32_t count, int32_t i) {
  if (!keys[i].stretch) return keys[i].length;
  return i + 1 < count ? keys[i + 1].time - keys[i].time : 2147483648.0f - keys[i].time;
}

bool Holds(const SequenceKeyTiming* keys, int32_t count, int32_t i, float f) {
  return keys[i].time <= f && f < keys[i].time + KeyLength(keys, count, i);
}

}  // namespace

int32_t Keyframes_FindIndexAtFrame(const SequenceKeyTiming* keys, int32_t count, float frame,
                                   float sequenceLength) {
  if (count <= 0) return -1;
  int32_t lo = 0, hi = count, mid = count / 2;
  while (mid != lo) {
    if (Holds(keys, count, mid, frame)) return mid;
    if (keys[mid].time > frame) {
      hi = mid;
    } else {
      lo = mid;
    }
    mid = (lo + hi) / 2;
  }
  if (Holds(keys, count, mid, frame)) return mid;
  if (mid == count - 1 && frame == sequenceLength &&
      keys[mid].time + KeyLength(keys, count, mid) == sequenceLength)
    return mid;
  return -1;
}
