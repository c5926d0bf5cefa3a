// Touch gestures on scripted finger tracks: the fake frame clock, ten devices driven
// through the input layer's state, and instances made in code that log every gesture
// event they receive together with what its map holds.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "run/instance_fixture.h"

#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "gfx/d3d_globals.h"
#include "io/game_window.h"
#include "io/gesture_internal.h"
#include "io/input.h"
#include "io/view_mapping.h"
#include "platform/clock/frame_clock.h"
#include "run/bbox.h"
#include "run/event_numbers.h"
#include "run/main_loop.h"
#include "run/runner_state.h"
#include "support/builtin_call.h"

namespace {

using kvtest::EventTest;

struct Finger {
  int device;
  int32_t x, y;
};

// One event as its handler saw it: the receiving instance's id, the event number, and those of
// kKeys that the map held.
struct Got {
  int self;
  int number;
  std::map<std::string, double> values;
};

// NAN stands for a missing map as well as a missing key, so callers can test both with one isnan.
double MapValue(int32_t map, const char* key) {
  auto* m = static_cast<CDS_Map*>(DsMapTable.At(map));
  if (!m) return NAN;
  RValue k(key);
  DsMapElement* e = m->FindNode(&k);
  return e ? e->value.val : NAN;
}

constexpr const char* kKeys[] = {"tapcount",      "isflick",       "rawposX",       "rawposY",
                                 "rawdiffX",      "rawdiffY",      "rawstartposX",  "touch",
                                 "posX",          "relativescale", "absolutescale", "relativeangle",
                                 "absoluteangle", "rawmidpointX",  "gesture"};

// A test describes its objects with Objects, places them with Box and then plays finger positions
// through Frame. Frame runs Gesture_Update, which calls the handlers, and these append to got.
// Touches, gestures, settings and hooks are globals, so both SetUp and TearDown reset them.
class GestureTest : public EventTest {
 protected:
  // In microseconds: 10 ms a frame, so Hold(10, ...) lasts 0.1 s.
  static constexpr int64_t kFrame = 10000;  // 100 frames a second keeps the sums whole

  void SetUp() override {
    EventTest::SetUp();
    g_NewerRuntime = true;
    // From here time moves only when Frame advances it, so the time limits in the tests do not
    // depend on the machine's speed.
    FrameClock_UseFake(1000000);
    g_GestureSettings = GestureSettings{};
    Gesture_ClearAll();
    Gesture_Touches().clear();
    std::memset(g_IOState.mouseDown, 0, sizeof(g_IOState.mouseDown));
    Window_Init();
    Window_SetPortScale(1, 1);
    // Window, surface and room are all 640 x 480 at scale 1, so a finger at (100, 100) is also at
    // (100, 100) in the room and hits a box placed at (90, 90).
    g_RunnerGlobals.applicationSurfaceWidth = g_BackBufferWidth = 640;
    g_RunnerGlobals.applicationSurfaceHeight = g_BackBufferHeight = 480;
    room_.width = 640;
    room_.height = 480;
    g_BBoxHooks = BBoxHooks{};
    // Sprite 0: a 32 x 32 box from the instance's position.
    g_BBoxHooks.spriteFacts = [](int32_t sprite, BBoxSpriteFacts* out) {
      if (sprite != 0) return false;
      *out = {0, 0, 31, 31, 0, 0, 1, false, false};
      return true;
    };
    got.clear();
  }
  void TearDown() override {
    std::memset(g_IOState.mouseDown, 0, sizeof(g_IOState.mouseDown));
    Gesture_ClearAll();
    Gesture_Touches().clear();
    g_GestureSettings = GestureSettings{};
    g_BBoxHooks = BBoxHooks{};
    FrameClock_UseSystem();
    EventTest::TearDown();
  }

  // Objects whose handlers record each event with the values of its map.
  void Objects(const std::vector<std::pair<std::string, std::vector<int>>>& defs) {
    // An object's place in defs is its object index, the number that Box takes and that the action
    // keys use.
    std::vector<kvtest::ObjectDef> objects;
    for (auto& [name, numbers] : defs) {
      kvtest::ObjectDef d{name};
      for (int n : numbers) d.events.push_back({kEvGesture, n});
      objects.push_back(d);
    }
    MakeObjects(objects);
    for (size_t o = 0; o < defs.size(); ++o)
      for (int n : defs[o].second)
        actions[{int(o), kEvGesture, n}] = [this](CInstance* self, CInstance*) {
          // The number and the map must be read inside the handler: EventDataMap is -1 again after
          // the dispatch, and the map itself is freed by the next update.
          Got g{self->id, CurrentEventNumber, {}};
          for (const char* k : kKeys) {
            const double v = MapValue(EventDataMap, k);
            // Absent keys are left out of values. Reading one later with [] gives 0, while at()
            // throws.
            if (!std::isnan(v)) g.values[k] = v;
          }
          got.push_back(g);
        };
  }
  CInstance* Box(int object, float x, float y) {
    CInstance* i = Make(object, 0, x, y);
    i->sprite_index = 0;
    i->instanceFlags |= kInstanceFlagBBoxDirty;
    // The flag makes the bounding box be worked out afresh from the new sprite and position. At
    // (90, 90) it covers 90 to 121 both ways.
    return i;
  }

  // One frame: the listed fingers are down where given, every other device is up.
  void Frame(std::vector<Finger> fingers = {}) {
    FrameClock_Advance(kFrame);
    // Clearing first is what lifts a finger: a device not in the list counts as released. Its last
    // coordinates stay, so a release happens where the finger last was.
    std::memset(g_IOState.mouseDown, 0, sizeof(g_IOState.mouseDown));
    for (const Finger& f : fingers) {
      g_IOState.mouseDown[f.device][0] = 1;
      g_IOState.deviceMouseX[f.device] = f.x;
      g_IOState.deviceMouseY[f.device] = f.y;
    }
    Gesture_Update();
  }
  void Hold(int frames, std::vector<Finger> fingers) {
    for (int i = 0; i < frames; ++i) Frame(fingers);
  }
  std::vector<int> Numbers() const {
    std::vector<int> out;
    for (const Got& g : got) out.push_back(g.number);
    return out;
  }

  std::vector<Got> got;
};

using N = std::vector<int>;

TEST_F(GestureTest, AShortStillTouchTapsInTheFrameOfTheRelease) {
  Objects({{"pad", {0, 1, 2}}});
  Box(0, 90, 90);
  Hold(10, {{0, 100, 100}});  // 0.1 s
  EXPECT_TRUE(got.empty());
  Frame();
  ASSERT_EQ(Numbers(), N({0}));
  EXPECT_EQ(got[0].values["tapcount"], 1);
  // A tap made at the release keeps the hand-over's previous position of (0, 0).
  EXPECT_EQ(got[0].values["rawdiffX"], 100);
  EXPECT_EQ(got[0].values["rawposX"], 100);
  // Twenty empty frames would bring out a late second tap, and they leave time for the touch and
  // its gesture to be dropped.
  Hold(20, {});
  EXPECT_EQ(Numbers(), N({0}));
  EXPECT_EQ(Gesture_TouchCount(), 0);
  EXPECT_EQ(Gesture_ActiveCount(), 0);
}

TEST_F(GestureTest, ASecondCloseTouchSoonAfterGivesADoubleTapAndASecondTapCount) {
  Objects({{"pad", {0, 1}}});
  Box(0, 90, 90);
  Hold(5, {{0, 100, 100}});
  Frame();
  ASSERT_EQ(Numbers(), N({0}));
  Hold(3, {});
  Hold(3, {{0, 103, 101}});
  Frame();
  // The second release sends a tap with count 2 and then the double tap, in that order and in the
  // same frame.
  ASSERT_EQ(Numbers(), N({0, 0, 1}));
  EXPECT_EQ(got[1].values["tapcount"], 2);
  EXPECT_EQ(got[2].values["rawposX"], 103);
}

TEST_F(GestureTest, WithoutTapCountingTheTapWaitsOutTheDoubleTapTimeAndADoubleTapReplacesIt) {
  g_GestureSettings.tapCounting = false;
  Objects({{"pad", {0, 1}}});
  Box(0, 90, 90);
  Hold(5, {{0, 100, 100}});
  Frame();  // released: the tap waits
  // Ten frames are exactly 0.10 s after the release, and the tap is still held back.
  Hold(10, {});
  EXPECT_TRUE(got.empty());
  Frame();  // 0.11 s after the release
  ASSERT_EQ(Numbers(), N({0}));
  EXPECT_EQ(got[0].values["tapcount"], 1);

  got.clear();
  Hold(5, {{0, 100, 100}});
  Frame();
  Hold(3, {});
  Hold(3, {{0, 102, 100}});
  Frame();
  // Long enough for a waiting tap to run out, so the lone 1 shows that the double tap replaced
  // both taps.
  Hold(20, {});
  EXPECT_EQ(Numbers(), N({1}));
}

TEST_F(GestureTest, AFingerHeldStillStartsADragAtItsTouchDownPoint) {
  Objects({{"pad", {2, 3, 4}}});
  Box(0, 90, 90);
  // The first of the 17 frames makes the gesture, which leaves 16 steps of 10 ms.
  Hold(17, {{0, 100, 100}});  // 0.16 s after the undecided gesture was made
  EXPECT_TRUE(got.empty());
  Frame({{0, 100, 100}});
  ASSERT_EQ(Numbers(), N({2}));
  EXPECT_EQ(got[0].values["rawposX"], 100);
  EXPECT_EQ(got[0].values["rawdiffX"], 0);
}

TEST_F(GestureTest, AFastReleaseFlicksAndASlowOneDoesNot) {
  struct Case {
    // At 96 pixels an inch, 5 px in 10 ms is 500 / 96 = 5.2. The default flick speed is 2, so only
    // the first case passes it.
    int step;  // pixels a frame: 5 px in 10 ms is 5.2 inches a second, 1 px 1.04
    N events;
    double isflick;
  } cases[] = {{5, {2, 3, 4, 5}, 1}, {1, {2, 3, 4}, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    // Each case needs a fresh world, because Objects defines the objects again. Instances go
    // first, then the object lists, then the objects they refer to.
    Gesture_ClearAll();
    Gesture_Touches().clear();
    room_.FreeActiveInstances();
    ObjectLists_Free();
    Object_Free();
    Object_Init();
    got.clear();
    Objects({{"pad", {2, 3, 4, 5}}});
    Box(0, 90, 90);
    Hold(17, {{0, 100, 100}});  // the drag starts
    Frame({{0, 100 + c.step, 100}});
    Frame({{0, 100 + 2 * c.step, 100}});
    Frame();
    std::vector<int> compact;
    // The count of drag events does not matter here, so runs are folded: 2, 3, 3, 4, 5 becomes 2,
    // 3, 4, 5.
    for (int n : Numbers())
      if (compact.empty() || compact.back() != n) compact.push_back(n);
    EXPECT_EQ(compact, c.events);
    for (const Got& g : got) {
      if (g.number == 4) {
        EXPECT_EQ(g.values.at("isflick"), c.isflick);
      }
    }
  }
}

TEST_F(GestureTest, ADragKeepsItsReceiverAndAFlickAlsoReachesOneUnderTheEndPoint) {
  Objects({{"dragged", {2, 3, 4, 5}}, {"catcher", {5}}});
  CInstance* dragged = Box(0, 90, 90);
  CInstance* catcher = Box(1, 290, 90);
  Hold(17, {{0, 100, 100}});
  // The last position, (300, 100), lies in the catcher's box, which spans 290 to 321 across. The
  // moves in between are far outside the dragged box, yet it goes on receiving them.
  for (int x = 110; x <= 300; x += 10) Frame({{0, x, 100}});  // far off the first box
  Frame();
  std::vector<std::pair<int, int>> seen;
  for (const Got& g : got) seen.push_back({g.self, g.number});
  // Guards the size() - 3 below and leaves room for at least one event before the closing three.
  ASSERT_GE(seen.size(), 4u);
  EXPECT_EQ(seen.front(), std::make_pair(dragged->id, 2));
  EXPECT_EQ(seen[seen.size() - 3], std::make_pair(dragged->id, 4));
  EXPECT_EQ(seen[seen.size() - 2], std::make_pair(dragged->id, 5));
  EXPECT_EQ(seen.back(), std::make_pair(catcher->id, 5));
  // Everything between the start and the last three events must be event 3 on the dragged
  // instance.
  for (size_t k = 1; k + 3 < seen.size(); ++k) EXPECT_EQ(seen[k], std::make_pair(dragged->id, 3));
}

TEST_F(GestureTest, TheGlobalEventFollowsTheLocalOneWithTheSameMap) {
  Objects({{"pad", {0}}, {"watcher", {64}}});
  CInstance* pad = Box(0, 90, 90);
  // Far from the finger: the watcher gets the event through the global number, 0 + 64, and not by
  // being touched.
  CInstance* watcher = Box(1, 400, 400);
  Hold(3, {{0, 100, 100}});
  Frame();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].self, pad->id);
  EXPECT_EQ(got[1].self, watcher->id);
  EXPECT_EQ(got[1].number, 64);
  EXPECT_EQ(got[0].values, got[1].values);
  EXPECT_EQ(EventDataMap, -1);
}

TEST_F(GestureTest, TheEventMapIsGoneAfterTheNextUpdate) {
  Objects({{"watcher", {64}}});
  Box(0, 400, 400);
  int32_t kept = -1;
  // Replaces the recording handler, since this test needs the map's id and not its values.
  actions[{0, kEvGesture, 64}] = [&](CInstance*, CInstance*) { kept = EventDataMap; };
  Hold(3, {{0, 100, 100}});
  Frame();
  ASSERT_GE(kept, 0);
  EXPECT_NE(DsMapTable.At(kept), nullptr);
  // The map outlives the event and the rest of that frame; the next Gesture_Update frees it.
  Frame();
  EXPECT_EQ(DsMapTable.At(kept), nullptr);
}

TEST_F(GestureTest, TwoFingersSpreadingApartPinchOut) {
  // 71 is listened for too, so an event for the wrong pinch direction would show up in Numbers.
  Objects({{"watcher", {64 + 6, 64 + 7, 64 + 8, 64 + 9}}});
  Box(0, 400, 400);
  Hold(1, {{0, 200, 200}, {1, 300, 200}});
  int x = 0;
  // The bound of 20 ends the loop when no pinch comes, and the check below then fails instead of
  // hanging.
  while (got.empty() && x < 20) {
    x += 2;  // each finger two pixels further out a frame
    Frame({{0, 200 - x, 200}, {1, 300 + x, 200}});
  }
  ASSERT_EQ(Numbers(), N({70}));
  // The pinch is made once a finger is more than 0.1 inch (9.6 pixels) from its
  // touch-down (x 10) and reports its start at its first update, a frame later.
  EXPECT_EQ(x, 12);
  EXPECT_EQ(got[0].values["relativescale"], 1);
  EXPECT_EQ(got[0].values["rawmidpointX"], 250);
  Frame({{0, 200 - x - 2, 200}, {1, 300 + x + 2, 200}});
  ASSERT_EQ(Numbers(), N({70, 72}));
  // The fingers were 100 + 2 * 12 = 124 pixels apart at the start and are now 128. After one step
  // the relative and absolute scales agree.
  EXPECT_NEAR(got[1].values["relativescale"], 128.0 / 124.0, 1e-5);
  EXPECT_NEAR(got[1].values["absolutescale"], 128.0 / 124.0, 1e-5);
  // Lifting one of the two fingers is enough to end the pinch.
  Frame({{1, 300 + x + 2, 200}});
  EXPECT_EQ(Numbers(), N({70, 72, 73}));
}

TEST_F(GestureTest, ATurnOfTenDegreesStartsARotation) {
  g_GestureSettings.pinchDistance = 1000;  // no pinch in the way
  Objects({{"watcher", {64 + 10, 64 + 11, 64 + 12}}});
  Box(0, 400, 400);
  // Finger B circles finger A at 96 pixels, two degrees a frame.
  auto at = [](double degrees) {
    const double r = degrees / 57.29577951308232;
    // Zero degrees is straight below finger A, at (200, 296), and growing angles move towards the
    // right. Rounding to whole pixels shifts the angle a little, since one pixel at this radius is
    // about 0.6 degrees.
    return Finger{1, int32_t(std::lround(200 + 96 * std::sin(r))),
                  int32_t(std::lround(200 + 96 * std::cos(r)))};
  };
  double angle = 0;
  Hold(17, {{0, 200, 200}, at(angle)});  // still long enough to fill the rotate time
  while (got.empty() && angle < 40) {
    angle += 2;
    Frame({{0, 200, 200}, at(angle)});
  }
  ASSERT_EQ(Numbers(), N({74}));
  // With steps of two degrees the start must be seen at 6 or 8.
  EXPECT_GT(angle, 5);
  EXPECT_LE(angle, 8);
  angle += 2;
  Frame({{0, 200, 200}, at(angle)});
  ASSERT_EQ(Numbers(), N({74, 75}));
  // One step of two degrees; the tolerance of 0.7 covers the pixel rounding.
  EXPECT_NEAR(got[1].values["relativeangle"], 2, 0.7);
  Frame({{0, 200, 200}});
  ASSERT_EQ(Numbers(), N({74, 75, 76}));
  // The absolute angle counts from the start of the rotation, not from the touch-down: 2, although
  // the finger has turned at least 8 degrees by now.
  EXPECT_NEAR(got[2].values["absoluteangle"], 2, 0.7);
}

TEST_F(GestureTest, AnOlderGameFileHasNoGestures) {
  g_NewerRuntime = false;
  Objects({{"pad", {0}}});
  Box(0, 90, 90);
  Hold(3, {{0, 100, 100}});
  Frame();
  // No touch is even tracked, so this is more than events being held back.
  EXPECT_EQ(Gesture_TouchCount(), 0);
  EXPECT_TRUE(got.empty());
}

TEST_F(GestureTest, SettingsThroughTheBuiltIns) {
  kvtest::EnsureBuiltins("gesture_get_tap_count", Gesture_RegisterFunctions);
  using kvtest::CallBuiltin;
  using kvtest::Num;
  CallBuiltin("gesture_double_tap_time", {RValue(0.25)});
  EXPECT_EQ(Num(CallBuiltin("gesture_get_double_tap_time", {})), 0.25);
  CallBuiltin("gesture_tap_count", {RValue(0.0)});
  EXPECT_EQ(Num(CallBuiltin("gesture_get_tap_count", {})), 0);
  EXPECT_EQ(Num(CallBuiltin("gesture_get_flick_speed", {})), 2);
  // A time that is no number, or past 64 bits of microseconds, is as script numbers
  // become integers.
  for (double t : {std::nan(""), 4e99, -std::numeric_limits<double>::infinity()}) {
    CallBuiltin("gesture_drag_time", {RValue(t)});
    EXPECT_EQ(g_GestureSettings.dragTime, INT64_MIN) << t;
  }
  CallBuiltin("gesture_drag_time", {RValue(-1.0)});
  // Script times are seconds and the setting is in microseconds. Negative times are kept, not
  // raised to 0.
  EXPECT_EQ(g_GestureSettings.dragTime, -1000000);
  // Every finger is then a drag in its first update.
  Objects({{"pad", {2}}});
  Box(0, 90, 90);
  Frame({{0, 100, 100}});
  EXPECT_TRUE(got.empty());
  Frame({{0, 100, 100}});
  EXPECT_EQ(Numbers(), N({2}));
}

TEST_F(GestureTest, EventNumbers) {
  EXPECT_EQ(Gesture_EventNumber(0, false), 0);
  // Local numbers run from 0 to 12 and the global ones lie 64 higher: 12 + 64 = 76. Outside that
  // range the answer is -1, with or without the global flag.
  EXPECT_EQ(Gesture_EventNumber(12, true), 76);
  EXPECT_EQ(Gesture_EventNumber(13, false), -1);
  EXPECT_EQ(Gesture_EventNumber(-1, true), -1);
}

}  // namespace
