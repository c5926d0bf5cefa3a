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
// that ends exactly there.
int32_t Keyframes_FindIndexAtFrame(const SequenceKeyTiming* keys, int32_t count, float frame,
                                   float sequenceLength);
