// Animation curves, channels and points as collectable objects: their arrays, change
// propagation, marking, and the curve's leaving the curve table when it is freed.
#include "sequence/anim_curve.h"

#include "core/memory_manager.h"
#include "sequence/sequence_manager.h"
#include "sequence/sequence_properties.h"
#include "sequence/sequence_track.h"
#include "vm/gc_hooks.h"

namespace {

// Capacity doubles from 1 (1, 2, 4, 8), so appending one item at a time seldom reallocates. The
// array may move when it grows, so a pointer into it must not be kept across an append.
template <typename T>
void AnimCurve_Append(T*** items, int32_t* count, int32_t* capacity, T* item) {
  if (*count == *capacity) {
    *capacity = *capacity ? *capacity * 2 : 1;
    *items = static_cast<T**>(
        MemoryManager_Realloc(*items, uint32_t(*capacity) * sizeof(T*), __FILE__, __LINE__));
  }
  (*items)[(*count)++] = item;
}

}  // namespace

// ---- points -----------------------------------------------------------------------------

CCurvePoint::CCurvePoint() {
  objectKind = kSequenceKindCurvePoint;
  BuildCurvePointPrototype(this);
}

// ---- channels ---------------------------------------------------------------------------

CAnimCurveChannel::CAnimCurveChannel() {
  objectKind = kSequenceKindCurveChannel;
  BuildAnimationCurveChannelPrototype(this);
}

// Only the pointer array goes here, not the points in it: they are collected objects of their own,
// which Mark keeps alive while the channel is reachable.
CAnimCurveChannel::~CAnimCurveChannel() {
  MemoryManager_Free(name);
  name = nullptr;
  MemoryManager_Free(samples);
  samples = nullptr;
  sampleCount = sampleCapacity = 0;
  MemoryManager_Free(points);
  points = nullptr;
  pointCount = pointCapacity = 0;
}

// The store goes into a raw array the collector does not watch, hence the barrier after it. A null
// point is dropped without growing the array.
void CAnimCurveChannel::AddPoint(CCurvePoint* point) {
  if (!point) return;
  AnimCurve_Append(&points, &pointCount, &pointCapacity, point);
  GC_WriteBarrier(this, point);
}

// A false from the base ends the marking here, before the points are queued. They go on the work
// list instead of being marked by recursion.
bool CAnimCurveChannel::Mark(uint32_t* bitmap, int32_t bitmapLength) {
  if (!VXObjectBase::Mark(bitmap, bitmapLength)) return false;
  for (int32_t i = 0; i < pointCount; ++i)
    if (points[i]) GC_AddToWorkList(points[i], false);
  return true;
}

void CAnimCurveChannel::Refresh() {
  const int32_t s = changeSerial;
  bool changed = false;
  for (int32_t i = 0; i < pointCount && !changed; ++i)
    changed = points[i] && points[i]->IsChangedSince(s);
  // With no newer point the samples and the serial stay as they are.
  if (!changed) return;
  BuildSamples(false, true, true);
  for (int32_t i = 0; i < pointCount; ++i)
    if (points[i] && points[i]->changeSerial > changeSerial) changeSerial = points[i]->changeSerial;
}

// ---- curves -----------------------------------------------------------------------------

CAnimCurve::CAnimCurve() {
  objectKind = kSequenceKindAnimCurve;
  BuildAnimationCurvePrototype(this);
}

CAnimCurve::~CAnimCurve() {
  MemoryManager_Free(name);
  name = nullptr;
  MemoryManager_Free(channels);
  channels = nullptr;
  channelCount = channelCapacity = 0;
}

void CAnimCurve::AddChannel(CAnimCurveChannel* channel) {
  if (!channel) return;
  AnimCurve_Append(&channels, &channelCount, &channelCapacity, channel);
  GC_WriteBarrier(this, channel);
}

bool CAnimCurve::Mark(uint32_t* bitmap, int32_t bitmapLength) {
  if (!VXObjectBase::Mark(bitmap, bitmapLength)) return false;
  for (int32_t i = 0; i < channelCount; ++i)
    if (channels[i]) GC_AddToWorkList(channels[i], false);
  return true;
}

// Each channel is tested against the serial the curve had on entry, so a rise from an earlier
// channel does not hide a later one. From 5, channels at 8 and 6 leave the curve at 8.
void CAnimCurve::Refresh() {
  const int32_t s = changeSerial;
  for (int32_t i = 0; i < channelCount; ++i) {
    CAnimCurveChannel* c = channels[i];
    if (c && c->IsChangedSince(s) && c->changeSerial > changeSerial) changeSerial = c->changeSerial;
  }
}

// The base PreFree is called by its qualified name because the override would take the curve out
// of the table a second time. The object deletes itself last, so nothing may touch it after this
// call.
void CAnimCurve::Free(bool keepMap) {
  g_AnimCurveManager.FreeCurve(this);
  VXObjectBase::PreFree();
  FreeInternal(keepMap, nullptr);
  delete this;
}

void CAnimCurve::PreFree() {
  g_AnimCurveManager.FreeCurve(this);
  VXObjectBase::PreFree();
}

// A missing channel or track appends nothing. Only x is shifted: with xOffset 10, xScale 4 and
// yScale 3, the sample (0.5, 2) becomes (12, 6).
void CAnimCurve::AppendChannelSamples(CSequenceParameterTrack* track, int32_t channelIndex,
                                      int32_t targetChannel, float xOffset, float xScale,
                                      float yScale) {
  CAnimCurveChannel* channel = GetChannel(channelIndex);
  if (!channel || !track) return;
  if (channel->NeedsRebuild()) {
    channel->BuildSamples(false, true, true);
    channel->MarkChanged();  // as Evaluate does
  }
  for (int32_t i = 0; i < channel->sampleCount; ++i) {
    const AnimCurveSample& s = channel->samples[i];
    track->AppendEvalPoint(targetChannel, s.x * xScale + xOffset, s.y * yScale);
  }
}
