// Animation curves: the curve with its channels, the channel with its points and sample
// cache, and the curve point with its Bezier handles.
#pragma once
#include <cstdint>

#include "sequence/sequence_object.h"

class CSequenceParameterTrack;

// Channel curve types; any other value is built as linear.
enum AnimCurveType : int32_t {
  kAnimCurveLinear = 0,
  kAnimCurveCatmullRom = 1,
  kAnimCurveBezier = 2,
};

class CCurvePoint : public CSequenceBaseClass {
 public:
  CCurvePoint();
  float posx = 0.0f;   // position along the curve, normally 0 to 1
  float value = 0.0f;  // the value there
  // The Bezier control points before and after the point, as offsets from it.
  float inHandleX = 0.0f, inHandleY = 0.0f;
  float outHandleX = 0.0f, outHandleY = 0.0f;
};

struct AnimCurveSample {
  float x;
  float y;
};

class CAnimCurveChannel : public CSequenceBaseClass {
 public:
  CAnimCurveChannel();
  ~CAnimCurveChannel() override;
  bool Mark(uint32_t* bitmap, int32_t bitmapLength) override;
  // Rebuilds the samples when a point changed, and takes the points' latest serial.
  void Refresh() override;

  // Appends a point (kept by the channel's point array, with the write barrier).
  void AddPoint(CCurvePoint* point);
  // True when the sample cache must be rebuilt before use.
  bool NeedsRebuild();
  // Empties the sample cache and builds it from the points by the channel's type. Only
  // closed = false with both other flags set is in use; clamp-x keeps a Catmull-Rom
  // span's x inside the span and never decreasing, normalise-y builds Catmull-Rom values
  // on a range of at most 1.
  void BuildSamples(bool closed, bool clampX, bool normaliseY);
  // The channel's value at x (clamped to 0..1), from the samples.
  float Evaluate(float x);
  // Empties the sample cache (its storage is kept).
  void ClearSamples() { sampleCount = 0; }

  char* name = nullptr;  // owned, from the memory manager
  int32_t type = kAnimCurveLinear;
  int32_t iterations = 16;
  int32_t pointCount = 0;
  int32_t pointCapacity = 0;
  CCurvePoint** points = nullptr;
  int32_t sampleCount = 0;
  int32_t sampleCapacity = 0;
  AnimCurveSample* samples = nullptr;

 private:
  void AppendSample(float x, float y);
  void BuildLinear();
  void BuildBezier();
  void BuildCatmullRom(bool clampX, bool normaliseY);
};

class CAnimCurve : public CSequenceBaseClass {
 public:
  CAnimCurve();
  ~CAnimCurve() override;
  bool Mark(uint32_t* bitmap, int32_t bitmapLength) override;
  void Free(bool keepMap) override;
  void PreFree() override;
  void Refresh() override;

  // Appends a channel (kept by the curve's channel array, with the write barrier).
  void AddChannel(CAnimCurveChannel* channel);
  CAnimCurveChannel* GetChannel(int32_t index) const {
    return index >= 0 && index < channelCount ? channels[index] : nullptr;
  }
  // Appends every sample of one channel, as (x * xScale + xOffset, y * yScale), to a
  // channel of a parameter track's points; rebuilds the samples first when stale.
  void AppendChannelSamples(CSequenceParameterTrack* track, int32_t channelIndex,
                            int32_t targetChannel, float xOffset, float xScale, float yScale);

  int32_t id = -1;
  char* name = nullptr;  // owned, from the memory manager
  int32_t channelCount = 0;
  int32_t channelCapacity = 0;
  CAnimCurveChannel** channels = nullptr;
  bool fromGameData = false;
};

// The number of sample builds since start-up (for tests and diagnostics).
int64_t AnimCurve_BuildCount();
// Frees the Catmull-Rom scratch array (process exit).
void AnimCurve_FreeScratch();
