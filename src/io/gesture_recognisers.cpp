// The touch tracker and the recognisers. Every gesture is in the active list from its
// creation until the end of the frame in which it finishes (state -1); a recogniser that
// decides hands its finger over to a new gesture, which is appended and, when made
// during the update walk, updated in the same frame.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/runtime_flags.h"
#include "data/ds_map.h"
#include "io/display_builtins.h"
#include "io/gesture_internal.h"
#include "io/input.h"
#include "io/view_mapping.h"
#include "platform/clock/frame_clock.h"

// Turns button 1 held on a mouse device into tap, drag, flick, pinch and rotation events. Once per
// frame Gesture_Update refreshes the touch records, walks the active gestures, dispatches what
// they queued, drops the finished ones and then looks for fingers and finger pairs that need a new
// gesture. Single-finger gestures read their device directly and pass the finger on through
// HandOver, while two-finger gestures keep touch ids and look the records up again on each update.
// The touch list, the active list and the id counters are file-wide state, so the order of those
// steps matters.
GestureSettings g_GestureSettings;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kDegrees = 57.295776f;

float DpiOf(bool x) {
  return x ? Display_GetDpiX() : Display_GetDpiY();  // never 0: an unknown display is 96
}

// The range test comes first, so a device number outside 0..kMouseDevices-1 simply counts as not
// held.
bool FingerDown(int32_t device) {
  return device >= 0 && device < kMouseDevices && IO_MouseButtonDown(1, device);
}

// Each sample keeps pixels for the event maps and inches for the thresholds. The axes are divided
// separately because their DPI may differ: at 96 DPI, x = 48 becomes 0.5 inch.
GestureSample SampleOf(int32_t device, int64_t now) {
  GestureSample s;
  s.time = now;
  s.x = IO_GetDeviceMouseRawX(device);
  s.y = IO_GetDeviceMouseRawY(device);
  s.ix = float(s.x) / DpiOf(true);
  s.iy = float(s.y) / DpiOf(false);
  return s;
}

struct Point {
  int32_t x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

// Touch ids come from a growing counter, not from the device number, so a finger lifted and put
// down again gets a new id and a pinch on the old touch cannot latch on to it.
int32_t g_touchCounter = 0;
int32_t g_gestureCounter = 0;
std::vector<TouchRecord> g_touches;

class CGesture {
 public:
  // Every recogniser takes a fresh id, also one made by a hand-over. The id goes out as the
  // "gesture" key, so the drag that follows an undecided press carries a different number from the
  // press.
  explicit CGesture(int32_t type) : id(g_gestureCounter++), type(type) {}
  virtual ~CGesture() = default;
  virtual void Update(int64_t now) = 0;
  virtual bool UsesDevice(int32_t device) const = 0;
  virtual bool UsesTouch(int32_t touch) const = 0;
  virtual int32_t FingerCount() const = 0;

  int32_t id;
  int32_t type;
  std::vector<int32_t> receivers;
  // -2 until Append sets 0, the first step of each recogniser; -1 means finished and makes
  // Gesture_Update drop the gesture. The positive values are private to each class.
  int32_t state = -2;
  int64_t startTime = 0;
  // Written by the update walk after Update returns, so inside Update it still holds the time of
  // the frame before.
  int64_t lastUpdate = 0;
};

// Owned through pointers, so a gesture stays at its address when an append makes the vector grow.
// HandOver relies on this: it appends while the Update of another element is still running.
std::vector<std::unique_ptr<CGesture>> g_active;

void Append(std::unique_ptr<CGesture> g, int64_t now) {
  g->state = 0;
  g->startTime = g->lastUpdate = now;
  g_active.push_back(std::move(g));
}

DsMapPair Number(const char* key, double value) {
  return {key, value, nullptr};
}

class CSingleFingerGesture : public CGesture {
 public:
  using CGesture::CGesture;
  bool UsesDevice(int32_t d) const override { return d == device; }
  // Single-finger gestures are tied to a device, not to a touch id, so they never stand in the way
  // of a pair; PairTaken skips them by their finger count as well.
  bool UsesTouch(int32_t) const override { return false; }
  int32_t FingerCount() const override { return 1; }

  // Does nothing once the finger is up, so current, previous and delta keep the values of the last
  // held frame. Tap positions and the flick speed depend on that.
  void UpdatePosition(int64_t) {
    if (!FingerDown(device)) return;
    previous = current;
    current = {IO_GetDeviceMouseRawX(device), IO_GetDeviceMouseRawY(device)};
    delta = {current.x - previous.x, current.y - previous.y};
    // The view is looked up until one is found and then kept, so a drag that crosses into another
    // view is still mapped through the one it began in.
    if (view == -1) view = Window_GetViewUnderMouse(current.x, current.y);
  }

  // The 20 keys every single-finger event carries, and an optional last one.
  int32_t BuildEventMap(Point p, Point prev, int64_t, const char* extraKey = nullptr,
                        double extra = 0) const {
    float rx, ry, gx, gy, prx, pry, pgx, pgy, srx, sry, sgx, sgy;
    // All three points are mapped through the same view and the differences are taken afterwards,
    // because a raw pixel difference need not equal the room or GUI difference once the view
    // scales.
    Gesture_MapPoint(view, float(p.x), float(p.y), &rx, &ry, &gx, &gy);
    Gesture_MapPoint(view, float(prev.x), float(prev.y), &prx, &pry, &pgx, &pgy);
    Gesture_MapPoint(view, float(start.x), float(start.y), &srx, &sry, &sgx, &sgy);
    const DsMapPair pairs[21] = {
        Number("gesture", id),
        Number("touch", device),
        Number("posX", rx),
        Number("posY", ry),
        Number("rawposX", p.x),
        Number("rawposY", p.y),
        Number("guiposX", gx),
        Number("guiposY", gy),
        Number("diffX", rx - prx),
        Number("diffY", ry - pry),
        Number("rawdiffX", p.x - prev.x),
        Number("rawdiffY", p.y - prev.y),
        Number("guidiffX", gx - pgx),
        Number("guidiffY", gy - pgy),
        Number("rawstartposX", start.x),
        Number("rawstartposY", start.y),
        Number("guistartposX", sgx),
        Number("guistartposY", sgy),
        Number("viewstartposX", srx),
        Number("viewstartposY", sry),
        Number(extraKey ? extraKey : "", extra),
    };
    // The array always has 21 slots, but without an extraKey the count passed is 20, so the last
    // slot never reaches the map.
    return DsMap_CreateFromPairs(extraKey ? 21 : 20, pairs);
  }

  // Movement within one frame, not since the press. At 96 DPI a step of 10 pixels gives about
  // 0.104 inch, just over the default dragDistance of 0.1.
  float FrameMove() const { return Gesture_DistanceInches(float(delta.x), float(delta.y)); }
  // The straight distance from the start point, whatever path the finger took. The tap recogniser
  // uses it to decide whether the next press is near enough to the first.
  float Spread() const {
    return Gesture_DistanceInches(float(current.x - start.x), float(current.y - start.y));
  }
  int64_t Elapsed(int64_t now) const { return now - startTime; }

  // A new gesture for this finger, appended to the active list.
  template <typename G>
  G* HandOver(Point cur, Point from, int64_t now) const {
    // The caller sets its own state to -1 when it gives the finger up. The new gesture starts with
    // its own clock and an unset view, and the raw pointer stays valid because the list owns the
    // object by pointer.
    auto g = std::make_unique<G>();
    G* raw = g.get();
    raw->device = device;
    raw->current = cur;
    raw->start = from;
    raw->previous = {0, 0};
    Append(std::move(g), now);
    return raw;
  }

  int32_t device = 0;
  int32_t view = -1;
  Point current, previous, start, delta;
};

class CGestureTap : public CSingleFingerGesture {
 public:
  CGestureTap() : CSingleFingerGesture(1) {}
  // Lets the double tap reuse QueueTap under its own type number.
  explicit CGestureTap(int32_t type) : CSingleFingerGesture(type) {}
  void Update(int64_t now) override;

  // A tap event at p with receivers collected afresh there.
  void QueueTap(Point p, int32_t count, int64_t now) {
    // Passing false empties the list first, so a second tap goes to what lies under it now and not
    // to the receivers of the first.
    Gesture_CollectInstances(kGestureTap, p.x, p.y, &receivers, false);
    Gesture_QueueEvent(kGestureTap, BuildEventMap(p, previous, now, "tapcount", count), receivers);
  }

  int32_t tapCount = 0;
};

class CGestureUnknown : public CSingleFingerGesture {
 public:
  CGestureUnknown() : CSingleFingerGesture(0) {}
  void Update(int64_t now) override;
};

class CGestureDoubleTap : public CGestureTap {
 public:
  CGestureDoubleTap() : CGestureTap(2) {}
  void Update(int64_t now) override;
};

class CGestureDrag : public CSingleFingerGesture {
 public:
  CGestureDrag() : CSingleFingerGesture(3) {}
  void Update(int64_t now) override;
};

// The undecided press. Lifting makes it a tap; holding longer than dragTime or moving more than
// dragDistance in one frame makes it a drag. A slow movement therefore turns into a drag by time:
// with the defaults, after 160 ms.
void CGestureUnknown::Update(int64_t now) {
  UpdatePosition(now);
  const GestureSettings& s = g_GestureSettings;
  if (!FingerDown(device)) {
    HandOver<CGestureTap>(current, start, now);
    state = -1;
  } else if (Elapsed(now) > s.dragTime || FrameMove() > s.dragDistance) {
    // The drag is given the start as its current point too. Its first update, in this same walk,
    // shifts that into previous and reads the present position.
    HandOver<CGestureDrag>(start, start, now);
    state = -1;
  }
}

void CGestureTap::Update(int64_t now) {
  UpdatePosition(now);
  const GestureSettings& s = g_GestureSettings;
  const bool down = FingerDown(device);
  // Without tap counting the tap is held back until doubleTapTime has passed, so that a second
  // press can replace it with a double tap. The price is that a lone tap is reported late, by 100
  // ms with the defaults.
  if (!s.tapCounting) {
    if (Elapsed(now) <= s.doubleTapTime) {
      if (!down) return;
      if (Spread() < s.doubleTapDistance) {
        HandOver<CGestureDoubleTap>(current, current, now);
        state = -1;
        return;
      }
    }
    QueueTap(current, 1, now);
    state = -1;
    return;
  }
  // With tap counting each tap is reported at once. State 0 reports the first, 1 waits for another
  // press and 2 waits for that press to be lifted. Two quick taps give tapcount 1, then 2.
  switch (state) {
    case 0:
      tapCount = 1;
      QueueTap(current, tapCount, now);
      // The clock restarts at the release, so doubleTapTime measures the gap between lifting and
      // pressing again, not the length of the tap.
      startTime = now;
      state = 1;
      break;
    case 1:
      if (Elapsed(now) <= s.doubleTapTime) {
        if (!down) return;
        if (Spread() < s.doubleTapDistance) {
          startTime = now;
          state = 2;
          // The double tap runs beside this gesture, which goes on counting. It is started on the
          // second press only; a third press finds tapCount at 2 and starts none.
          if (tapCount == 1) HandOver<CGestureDoubleTap>(current, current, now);
          return;
        }
      }
      // Too late or too far away. This gesture is erased before StartSingleFinger runs, so a
      // finger that is down now gets a new undecided press in the same frame.
      state = -1;
      break;
    case 2:
      if (down) {
        // The same test as for a first press: a repeated press that is held or moved becomes a
        // drag and is not counted as a tap.
        if (Elapsed(now) > s.dragTime || FrameMove() > s.dragDistance) {
          HandOver<CGestureDrag>(start, start, now);
          state = -1;
        }
        return;
      }
      ++tapCount;
      QueueTap(current, tapCount, now);
      startTime = now;
      state = 1;
      break;
    default:
      break;
  }
}

void CGestureDoubleTap::Update(int64_t now) {
  UpdatePosition(now);
  const GestureSettings& s = g_GestureSettings;
  if (!FingerDown(device)) {
    Gesture_CollectInstances(kGestureDoubleTap, current.x, current.y, &receivers, false);
    Gesture_QueueEvent(kGestureDoubleTap, BuildEventMap(current, previous, now), receivers);
    state = -1;
    return;
  }
  // Still short and still enough to be lifted as a double tap, so keep waiting.
  if (Elapsed(now) <= s.dragTime && FrameMove() <= s.dragDistance) return;
  // The second press became a drag. Without counting, this gesture must start the drag and also
  // report the first tap, which had been held back. With counting, CGestureTap has reported that
  // tap and starts the drag itself, so doing it here would double both.
  if (!s.tapCounting) {
    HandOver<CGestureDrag>(start, start, now);
    QueueTap(start, 1, now);
  }
  state = -1;
}

void CGestureDrag::Update(int64_t now) {
  UpdatePosition(now);
  // One receiver list is gathered at the start point for all four drag kinds and then kept, so an
  // instance goes on receiving the drag after the finger has left it.
  if (state == 0) {
    Gesture_CollectInstances(kGestureDragStart, start.x, start.y, &receivers, false);
    for (int32_t kind : {kGestureDragging, kGestureDragEnd, kGestureFlick})
      Gesture_CollectInstances(kind, start.x, start.y, &receivers, true);
    Gesture_QueueEvent(kGestureDragStart, BuildEventMap(start, start, now), receivers);
    state = 1;
    return;
  }
  if (state != 1) return;
  if (FingerDown(device)) {
    // A finger held still queues nothing.
    if (!(current == previous))
      Gesture_QueueEvent(kGestureDragging, BuildEventMap(current, previous, now), receivers);
    return;
  }
  // Microseconds to seconds. The finger is up, so current and previous are from the last held
  // frame: 32 pixels over 16000 microseconds give 2000 pixels a second, about 20.8 inches a second
  // at 96 DPI and well above the default flickSpeed of 2. A zero interval gives speed 0.
  const double dt = double(now - lastUpdate) / 1e6;
  const double vx = dt != 0 ? (current.x - previous.x) / dt : 0;
  const double vy = dt != 0 ? (current.y - previous.y) / dt : 0;
  const float speed = Gesture_DistanceInches(float(int64_t(vx)), float(int64_t(vy)));
  const bool flick = speed > g_GestureSettings.flickSpeed;
  Gesture_QueueEvent(kGestureDragEnd,
                     BuildEventMap(current, previous, now, "isflick", flick ? 1 : 0), receivers);
  if (flick) {
    // Adds the instances under the release point to those of the start point, so both sides of a
    // flick hear of it.
    Gesture_CollectInstances(kGestureFlick, current.x, current.y, &receivers, true);
    Gesture_QueueEvent(kGestureFlick, BuildEventMap(current, previous, now), receivers);
  }
  state = -1;
}

// ---- Two fingers ------------------------------------------------------------------------

struct FingerView {
  // The defaults describe a touch that no longer exists: it counts as released, which makes a
  // pinch or rotation end when its record is gone.
  bool released = true;
  int32_t device = -1;
  int32_t x = 0, y = 0;
  float ix = 0, iy = 0;
  bool moved = false;
};

FingerView ViewOf(int32_t touchId) {
  FingerView f;
  const TouchRecord* t = Gesture_FindTouch(touchId);
  if (!t) return f;
  f.released = t->released;
  f.device = t->device;
  if (const GestureSample* n = t->Back(0)) {
    f.x = n->x;
    f.y = n->y;
    f.ix = n->ix;
    f.iy = n->iy;
    const GestureSample* p = t->Back(1);
    // Compares the two newest samples. A touch with a single sample has not moved.
    f.moved = p && (p->x != n->x || p->y != n->y);
  }
  return f;
}

float Distance(const FingerView& a, const FingerView& b) {
  return std::sqrt((b.ix - a.ix) * (b.ix - a.ix) + (b.iy - a.iy) * (b.iy - a.iy));
}

// The angle of the line from a to b: 0 points down the screen, growing anticlockwise;
// false when the points coincide.
bool LineAngle(float ax, float ay, float bx, float by, double* angle) {
  // acos alone covers only half a turn, so lines pointing left are mirrored into the other half.
  // With dy = 0, dx = 1 gives 90 degrees and dx = -1 gives 270.
  const double dx = bx - ax, dy = by - ay;
  const double length = std::sqrt(dx * dx + dy * dy);
  if (length == 0) return false;
  double a = std::acos(dy / length);
  if (dx < 0) a = 2 * kPi - a;
  *angle = a;
  return true;
}

// Takes the short way round when the angle passes zero: from 350 to 10 degrees the raw change is
// -340, which becomes +20. One correction is enough because both angles lie between 0 and a full
// turn.
double IntoHalfTurn(double change) {
  if (change > kPi) change -= 2 * kPi;
  if (change < -kPi) change += 2 * kPi;
  return change;
}

class CTwoFingerGesture : public CGesture {
 public:
  CTwoFingerGesture(int32_t type, int32_t a, int32_t b) : CGesture(type), touchA(a), touchB(b) {}
  bool UsesDevice(int32_t device) const override {
    const TouchRecord* a = Gesture_FindTouch(touchA);
    const TouchRecord* b = Gesture_FindTouch(touchB);
    return (a && a->device == device) || (b && b->device == device);
  }
  bool UsesTouch(int32_t touch) const override { return touch == touchA || touch == touchB; }
  int32_t FingerCount() const override { return 2; }

  // The 23 keys: the fingers, the centre under its three names, and two last values.
  int32_t BuildEventMap(const FingerView& a, const FingerView& b, const char* centre,
                        const char* last1, double v1, const char* last2, double v2) const {
    float ar[4], br[4], cr[4];
    Gesture_MapPoint(view, float(a.x), float(a.y), &ar[0], &ar[1], &ar[2], &ar[3]);
    Gesture_MapPoint(view, float(b.x), float(b.y), &br[0], &br[1], &br[2], &br[3]);
    Gesture_MapPoint(view, centreX, centreY, &cr[0], &cr[1], &cr[2], &cr[3]);
    // The centre is named by the caller: "pivot" gives pivotX, rawpivotX and guipivotX. The
    // strings are held in keys because the pairs take c_str pointers, which must live until the
    // map has been made.
    const std::string c = centre;
    const std::string keys[6] = {c + "X",         c + "Y",         "raw" + c + "X",
                                 "raw" + c + "Y", "gui" + c + "X", "gui" + c + "Y"};
    const DsMapPair pairs[23] = {
        Number("gesture", id),
        Number("touch1", a.device),
        Number("touch2", b.device),
        Number("posX1", ar[0]),
        Number("posY1", ar[1]),
        Number("rawposX1", a.x),
        Number("rawposY1", a.y),
        Number("guiposX1", ar[2]),
        Number("guiposY1", ar[3]),
        Number("posX2", br[0]),
        Number("posY2", br[1]),
        Number("rawposX2", b.x),
        Number("rawposY2", b.y),
        Number("guiposX2", br[2]),
        Number("guiposY2", br[3]),
        Number(keys[0].c_str(), cr[0]),
        Number(keys[1].c_str(), cr[1]),
        Number(keys[2].c_str(), centreX),
        Number(keys[3].c_str(), centreY),
        Number(keys[4].c_str(), cr[2]),
        Number(keys[5].c_str(), cr[3]),
        Number(last1, v1),
        Number(last2, v2),
    };
    return DsMap_CreateFromPairs(23, pairs);
  }

  void Begin(const FingerView& a, const FingerView& b, int32_t firstKind,
             std::initializer_list<int32_t> more) {
    centreX = (float(a.x) + float(b.x)) * 0.5f;
    centreY = (float(a.y) + float(b.y)) * 0.5f;
    // The first call empties the list and the others add to it, so the receivers are the instances
    // under the centre that have an event of one of these kinds. They are not gathered again
    // later.
    Gesture_CollectInstances(firstKind, int32_t(centreX), int32_t(centreY), &receivers, false);
    for (int32_t kind : more)
      Gesture_CollectInstances(kind, int32_t(centreX), int32_t(centreY), &receivers, true);
    view = Window_GetViewUnderMouse(int32_t(centreX), int32_t(centreY));
  }

  int32_t touchA, touchB;
  float centreX = 0, centreY = 0;  // the midpoint or pivot, kept for the gesture's life
  int32_t view = -1;
};

class CGesturePinch : public CTwoFingerGesture {
 public:
  CGesturePinch(int32_t a, int32_t b) : CTwoFingerGesture(4, a, b) {}
  void Update(int64_t) override {
    const FingerView a = ViewOf(touchA), b = ViewOf(touchB);
    if (state == 0) {
      Begin(a, b, kGesturePinchIn, {kGesturePinchOut, kGesturePinchStart, kGesturePinchEnd});
      // startDistance stays fixed for the absolute scale, while lastDistance follows the fingers
      // for the relative one.
      startDistance = lastDistance = Distance(a, b);
      Queue(kGesturePinchStart, a, b, 1, 1);
      state = 1;
      return;
    }
    if (state != 1) return;
    if (a.released || b.released) {
      Queue(kGesturePinchEnd, a, b, 1, 1);
      state = -1;
      return;
    }
    if (!a.moved && !b.moved) return;
    const float d = Distance(a, b);
    const float absolute = startDistance > 0 ? d / startDistance : 1.0f;
    if (lastDistance <= 0) return;
    // With fingers first 2 inches apart, then 2.5 and now 3, relative is 1.2 and absolute 1.5, so
    // a pinch-out is queued. Fingers moving in parallel give exactly 1 and queue nothing.
    const float relative = d / lastDistance;
    lastDistance = d;
    if (relative > 1) Queue(kGesturePinchOut, a, b, relative, absolute);
    if (relative < 1) Queue(kGesturePinchIn, a, b, relative, absolute);
  }

 private:
  void Queue(int32_t kind, const FingerView& a, const FingerView& b, double relative,
             double absolute) {
    Gesture_QueueEvent(
        kind, BuildEventMap(a, b, "midpoint", "relativescale", relative, "absolutescale", absolute),
        receivers);
  }
  float startDistance = 0, lastDistance = 0;
};

class CGestureRotate : public CTwoFingerGesture {
 public:
  CGestureRotate(int32_t a, int32_t b) : CTwoFingerGesture(5, a, b) {}
  void Update(int64_t) override {
    const FingerView a = ViewOf(touchA), b = ViewOf(touchB);
    if (state == 0) {
      Begin(a, b, kGestureRotating, {kGestureRotateStart, kGestureRotateEnd});
      double angle = 0;
      lastAngle = LineAngle(a.ix, a.iy, b.ix, b.iy, &angle) ? angle : 0;
      Queue(kGestureRotateStart, a, b, 0, 0);
      state = 1;
      return;
    }
    if (state != 1) return;
    if (a.released || b.released) {
      Queue(kGestureRotateEnd, a, b, 0, accumulated * kDegrees);
      state = -1;
      return;
    }
    double angle = 0;
    // When the fingers coincide there is no angle; lastAngle is left alone, so the next change is
    // measured from the last known direction.
    if (!LineAngle(a.ix, a.iy, b.ix, b.iy, &angle) || angle == lastAngle) return;
    const double change = IntoHalfTurn(angle - lastAngle);
    // Summing the short changes lets the absolute angle pass 360 degrees, which comparing with the
    // first angle could not show.
    accumulated += change;
    Queue(kGestureRotating, a, b, change * kDegrees, accumulated * kDegrees);
    lastAngle = angle;
  }

 private:
  void Queue(int32_t kind, const FingerView& a, const FingerView& b, double relative,
             double absolute) {
    Gesture_QueueEvent(
        kind, BuildEventMap(a, b, "pivot", "relativeangle", relative, "absoluteangle", absolute),
        receivers);
  }
  double lastAngle = 0, accumulated = 0;
};

// ---- The frame --------------------------------------------------------------------------

void Touch_Update(int64_t now) {
  std::vector<int32_t> gone;
  for (TouchRecord& t : g_touches) {
    // A released record lives for one more frame. In the frame of the lift the pinch and rotation
    // see the flag and queue their end event; the record goes at the next update, even if the
    // device is down again.
    if (t.released) {
      gone.push_back(t.id);
    } else if (!FingerDown(t.device)) {
      t.released = true;
    } else {
      t.Add(SampleOf(t.device, now));
    }
  }
  std::erase_if(g_touches, [&](const TouchRecord& t) {
    return std::find(gone.begin(), gone.end(), t.id) != gone.end();
  });
  for (int32_t d = 0; d < kMouseDevices; ++d) {
    if (!FingerDown(d)) continue;
    bool has = false;
    for (const TouchRecord& t : g_touches) has = has || t.device == d;
    if (has) continue;
    TouchRecord t;
    t.device = d;
    t.id = g_touchCounter++;
    t.start = SampleOf(d, now);
    // The start is also the first sample, so a listed touch always has a newest one.
    t.Add(t.start);
    g_touches.push_back(t);
  }
}

void StartSingleFinger(int64_t now) {
  for (int32_t d = 0; d < kMouseDevices; ++d) {
    if (!FingerDown(d)) continue;
    bool used = false;
    // A tap waiting for its next press still claims its device, as does a pinch or rotation
    // through its touches. That keeps the second press of a double tap from opening a separate
    // gesture.
    for (const auto& g : g_active) used = used || g->UsesDevice(d);
    if (used) continue;
    auto g = std::make_unique<CGestureUnknown>();
    g->device = d;
    g->current = g->start = {IO_GetDeviceMouseRawX(d), IO_GetDeviceMouseRawY(d)};
    Append(std::move(g), now);
  }
}

// A pair is left alone when a gesture of the same type already has both fingers, or a
// two-finger gesture has exactly one of them.
bool PairTaken(int32_t type, int32_t a, int32_t b) {
  for (const auto& g : g_active) {
    if (g->FingerCount() != 2) continue;
    const bool ua = g->UsesTouch(a), ub = g->UsesTouch(b);
    // With fingers 1 and 2 pinching, the pair 1 and 3 is refused, since it would share one finger,
    // but a rotation on 1 and 2 is allowed: pinch and rotation may run together on the same two
    // fingers.
    if ((g->type == type && ua && ub) || ua != ub) return true;
  }
  return false;
}

template <typename Act>
void ForEachOpenPair(Act&& act) {
  // Copies of the ids: starting a gesture does not change the touch list.
  const size_t n = g_touches.size();
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j)
      if (!g_touches[i].released && !g_touches[j].released) act(g_touches[i], g_touches[j]);
}

void TryStartPinch(int64_t now) {
  const GestureSettings& s = g_GestureSettings;
  ForEachOpenPair([&](const TouchRecord& A, const TouchRecord& B) {
    if (PairTaken(4, A.id, B.id)) return;
    const GestureSample* na = A.Back(0);
    const GestureSample* nb = B.Back(0);
    if (!na || !nb) return;
    const double dax = na->ix - A.start.ix, day = na->iy - A.start.iy;
    const double dbx = nb->ix - B.start.ix, dby = nb->iy - B.start.iy;
    const double la = std::sqrt(dax * dax + day * day), lb = std::sqrt(dbx * dbx + dby * dby);
    // Measured from where each finger landed; one finger travelling far enough is sufficient.
    if (la <= s.pinchDistance && lb <= s.pinchDistance) return;
    double nx = nb->ix - na->ix, ny = nb->iy - na->iy;
    const double ln = std::sqrt(nx * nx + ny * ny);
    if (ln > 0) {
      nx /= ln;
      ny /= ln;
    } else {
      nx = ny = 0;
    }
    const double uax = la > 0 ? dax / la : 0, uay = la > 0 ? day / la : 0;
    const double ubx = lb > 0 ? dbx / lb : 0, uby = lb > 0 ? dby / lb : 0;
    // ca is the cosine between A's movement and the direction to B; cb is negated so that it means
    // the same for B. In both, 1 is straight towards the other finger and -1 straight away.
    const double ca = uax * nx + uay * ny;
    const double cb = -(ubx * nx + uby * ny);
    auto qualifies = [&](double c) {
      // Angles are turned into radians for cos. With the default 45 degrees a cosine above 0.707
      // or below -0.707 qualifies, and movement across the line between the fingers does not.
      return c > std::cos(s.pinchAngleTowards / kDegrees) ||
             c < -std::cos(s.pinchAngleAway / kDegrees);
    };
    bool start = false;
    if (la >= 0.001 && lb >= 0.001) {
      // When both fingers move they must move against each other: at the default 45 degrees their
      // directions have to differ by more than 135. Two fingers swiping together stop here.
      if (!(uax * ubx + uay * uby < -std::cos(s.pinchOppositionAngle / kDegrees))) return;
      start = qualifies(ca) || qualifies(cb);
    } else if (la < 0.001 && lb >= 0.001) {
      start = qualifies(cb);
    } else if (lb < 0.001) {
      start = qualifies(ca);
    }
    if (start) Append(std::make_unique<CGesturePinch>(A.id, B.id), now);
  });
}

void TryStartRotate(int64_t now) {
  const GestureSettings& s = g_GestureSettings;
  ForEachOpenPair([&](const TouchRecord& A, const TouchRecord& B) {
    if (PairTaken(5, A.id, B.id)) return;
    // Walks both histories backwards from the newest samples to rotateTime ago, adding up how far
    // the line between the fingers has turned.
    const int64_t t0 = now - s.rotateTime;
    int32_t ia = 0, ib = 0;
    const GestureSample* a = A.Back(ia);
    const GestureSample* b = B.Back(ib);
    int64_t t = now;
    double turn = 0, previous = 0;
    bool reference = false;
    while (a && b) {
      t = std::min(a->time, b->time);
      if (a->time < t0 && b->time < t0) break;
      double angle = 0;
      if (LineAngle(a->ix, a->iy, b->ix, b->iy, &angle)) {
        // The newest angle is only the reference; changes count from the second one on.
        if (!reference) {
          reference = true;
        } else {
          const double change = IntoHalfTurn(angle - previous);
          const double next = turn + change;
          // The sum has changed sign, so the turn was not in one direction. Leaving here keeps t
          // at a recent time, which fails the test after the loop unless the window was already
          // covered.
          if ((turn > 0 && next < 0) || (turn < 0 && next > 0)) break;
          turn = next;
        }
        previous = angle;
      }
      const int64_t ta = a->time, tb = b->time;
      // Steps back whichever finger has the later sample, or both when the times are equal, so
      // that the compared samples stay close in time.
      if (ta >= tb) a = A.Back(++ia);
      if (tb >= ta) b = B.Back(++ib);
    }
    // Both histories must reach back over the whole rotateTime, so a quick twist just after
    // touching down does not count yet. The sum ran backwards in time, hence fabs; the default 5
    // degrees are about 0.087 radians.
    if (t <= t0 && std::fabs(turn) > s.rotateAngle / kDegrees)
      Append(std::make_unique<CGestureRotate>(A.id, B.id), now);
  });
}

}  // namespace

std::vector<TouchRecord>& Gesture_Touches() {
  return g_touches;
}

// The pointer leads into the touch vector and holds only until Touch_Update changes the list, so
// gestures store the id and ask again.
const TouchRecord* Gesture_FindTouch(int32_t id) {
  for (const TouchRecord& t : g_touches)
    if (t.id == id) return &t;
  return nullptr;
}

// Also used on speeds: pixels per second in, inches per second out.
float Gesture_DistanceInches(float dx, float dy) {
  const float x = dx / DpiOf(true), y = dy / DpiOf(false);
  return std::sqrt(x * x + y * y);
}

void Gesture_Update() {
  if (!g_NewerRuntime) return;
  const int64_t now = FrameClock_Now();
  GestureEventList_Clear();
  // Must come before the walk, so that the two-finger gestures see this frame's samples and
  // releases.
  Touch_Update(now);
  std::vector<CGesture*> finished;
  // By index: gestures appended by a hand-over are reached in the same walk.
  for (size_t i = 0; i < g_active.size(); ++i) {
    CGesture* g = g_active[i].get();
    g->Update(now);
    g->lastUpdate = now;
    if (g->state == -1) finished.push_back(g);
  }
  Gesture_DispatchEvents();
  // Erased after the dispatch and before the start functions, so a finger freed in this frame can
  // be claimed again at once. The pointers in finished are compared, not followed.
  std::erase_if(g_active, [&](const std::unique_ptr<CGesture>& g) {
    return std::find(finished.begin(), finished.end(), g.get()) != finished.end();
  });
  // Gestures started from here on missed the walk and get their first Update in the next frame.
  StartSingleFinger(now);
  TryStartPinch(now);
  TryStartRotate(now);
}

void Gesture_ClearAll() {
  g_active.clear();
  GestureEventList_Clear();
}

int32_t Gesture_TouchCount() {
  return int32_t(g_touches.size());
}
int32_t Gesture_ActiveCount() {
  return int32_t(g_active.size());
}
