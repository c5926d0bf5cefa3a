// The recognisers' records, shared by the touch tracker, the gesture classes and the
// event queue.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "io/gestures.h"

enum GestureKind : int32_t {
  kGestureTap = 0,
  kGestureDoubleTap = 1,
  kGestureDragStart = 2,
  kGestureDragging = 3,
  kGestureDragEnd = 4,
  kGestureFlick = 5,
  kGesturePinchStart = 6,
  kGesturePinchIn = 7,
  kGesturePinchOut = 8,
  kGesturePinchEnd = 9,
  kGestureRotateStart = 10,
  kGestureRotating = 11,
  kGestureRotateEnd = 12,
};

struct GestureSample {
  int64_t time;
  int32_t x, y;  // raw window pixels
  float ix, iy;  // inches
};

struct TouchRecord {
  static constexpr int kRing = 64;  // one slot stays free: 63 samples at most
  int32_t device = 0;
  int32_t id = 0;
  GestureSample start{};
  GestureSample ring[kRing]{};
  int32_t head = 0, tail = 0;
  bool released = false;

  void Add(const GestureSample& s) {
    ring[tail] = s;
    tail = (tail + 1) % kRing;
    if (tail == head) head = (head + 1) % kRing;
  }
  int32_t Count() const { return (tail - head + kRing) % kRing; }
  // The sample `back` steps before the newest (0 the newest), or null.
  const GestureSample* Back(int32_t back) const {
    if (back < 0 || back >= Count()) return nullptr;
    return &ring[(tail - 1 - back + 2 * kRing) % kRing];
  }
};

// A queued event: its kind, its map and the receivers as they were when it was queued.
struct GestureEvent {
  int32_t kind = -1;
  int32_t map = -1;
  std::vector<int32_t> receivers;
};

// The touch list and the event queue, in order of addition.
std::vector<TouchRecord>& Gesture_Touches();
const TouchRecord* Gesture_FindTouch(int32_t id);
void Gesture_QueueEvent(int32_t kind, int32_t map, const std::vector<int32_t>& receivers);
void GestureEventList_Clear();
void Gesture_DispatchEvents();
// Instances of objects with event (13, kind) whose shape holds the raw point's room
// position; the list is emptied first unless `add`, which also skips ids already in it.
void Gesture_CollectInstances(int32_t kind, int32_t rawX, int32_t rawY, std::vector<int32_t>* list,
                              bool add);
// A raw point's room position (through the view, or the room when the view is -1) and
// GUI position.
void Gesture_MapPoint(int32_t view, float x, float y, float* roomX, float* roomY, float* guiX,
                      float* guiY);
