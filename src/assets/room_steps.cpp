// The per-frame arithmetic of the layer step: image index and offsets.
#include "assets/room_steps.h"

// Moves an animation index on by one frame with a single wrap, and runs the shared keyframe search
// over a plain array.
float Room_AdvanceImageIndex(float index, float speed, int32_t speedType, double fps,
                             int32_t frames) {
  if (speedType == 1) {
    index += speed;
  } else if (fps != 0) {
    index += float(double(speed) / fps);
  }
  const float n = float(frames);
  // With 4 frames, 3.5 advanced by 1 becomes 4.5 and wraps to 0.5.
  if (index >= n) {
    index -= n;
  } else if (index < 0) {
    index += n;
  }
  return index;
}

int32_t Keyframes_FindIndexAtFrame(const SequenceKeyTiming* keys, int32_t count, float frame,
                                   float sequenceLength) {
  return Keyframes_Search(
      count, [keys](int32_t i) { return keys[i]; }, frame, sequenceLength);
}
