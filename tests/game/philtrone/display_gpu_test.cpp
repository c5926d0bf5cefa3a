// The display manager on the harness's virtual displays: the game resolution and window
// it picks, the camera every room shows, the camera's easing and the zoom events.
#include <gtest/gtest.h>

#include <cmath>

#include "core/value_array.h"
#include "game/philtrone/objects/object_events.h"
#include "game/philtrone/philtrone_vars.h"
#include "game/program_code.h"
#include "support/builtin_call.h"
#include "support/game_harness.h"
#include "support/philtrone_screen.h"

namespace {

using namespace philtrone;
using kvtest::CallNumber;
using kvtest::GameHarness;
using kvtest::GlobalNumber;
using kvtest::VarNumber;

// One display size with the values the game must derive from it. The ideal width is the display's
// aspect ratio at a height of 270, brought to an even number: 1280 / 1024 x 270 = 337.5 gives 338,
// and 3440 / 1440 x 270 = 645 gives 646. The window width is twice that, and the largest zoom is
// the whole number of times the game fits the display: 1366 / 480 = 2.8 gives 2.
struct DisplayCase {
  int displayWidth, displayHeight;
  double idealWidth, maxZoom, windowWidth;
};

// The size goes in with the start options because the tests read the chosen resolution straight
// after the start, before any further frame. The result is false when the game did not start, so
// callers assert on it.
bool StartOn(GameHarness& game, int width, int height) {
  kvtest::GameOptions options;
  options.displayWidth = width;
  options.displayHeight = height;
  return kvtest::StartGame(game, options);
}

// Reads the camera of view 0 afresh on each call. Only the name lookup is kept between calls, so
// no handle is carried over from an earlier room or an earlier harness.
double ViewCamera() {
  static kvc::Var viewCamera("view_camera");
  return kvtest::Num(GetAt(kvc::Global(), viewCamera, 0));
}
// Only for camera functions whose single argument is the camera; the setter calls below pass
// ViewCamera() themselves.
double CameraNumber(const char* name) {
  return CallNumber(name, {ViewCamera()});
}

TEST(PhiltroneDisplay, ResolutionZoomWindowAndSurfaceFollowTheDisplay) {
  const DisplayCase cases[] = {
      {1920, 1080, 480, 4, 960},  {1366, 768, 480, 2, 960}, {1280, 1024, 338, 3, 676},
      {3440, 1440, 646, 5, 1292}, {640, 480, 360, 1, 720},
  };
  for (const DisplayCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.displayWidth) + " x " + std::to_string(c.displayHeight));
    // Each case needs a game of its own, since the display size is given only at the start.
    GameHarness game;
    ASSERT_TRUE(StartOn(game, c.displayWidth, c.displayHeight));
    CInstance* dm = kvtest::First(game, kDisplayManager);
    ASSERT_NE(dm, nullptr);
    EXPECT_EQ(VarNumber(game, dm, "ideal_width"), c.idealWidth);
    EXPECT_EQ(VarNumber(game, dm, "ideal_height"), 270);
    EXPECT_EQ(GlobalNumber(game, "max_zoom"), c.maxZoom);
    EXPECT_EQ(GlobalNumber(game, "current_zoom"), 2);
    EXPECT_EQ(CallNumber("display_get_gui_width"), c.idealWidth);
    EXPECT_EQ(CallNumber("display_get_gui_height"), 270);
    game.Frame(2);  // the alarm frame, then one to show it
    EXPECT_EQ(CallNumber("window_get_width"), c.windowWidth);
    EXPECT_EQ(CallNumber("window_get_height"), 540);
    static kvc::Var surface("application_surface");
    const double app = kvtest::Num(kvc::Get(kvc::Global(), surface));
    EXPECT_EQ(CallNumber("surface_get_width", {app}), c.windowWidth);
    EXPECT_EQ(CallNumber("surface_get_height", {app}), 540);
    // The window is centred even when it is larger than the display: on 640 x 480 the 720 x 540
    // window starts at (-40, -30). In these cases every difference is even, so halving loses
    // nothing.
    EXPECT_EQ(CallNumber("window_get_x"), std::floor((c.displayWidth - c.windowWidth) / 2));
    EXPECT_EQ(CallNumber("window_get_y"), std::floor((c.displayHeight - 540) / 2));
  }
}

// Below twice the game width the window still starts at zoom 2; the window-zoom events
// keep to 1 ... max_zoom and apply the zoom again in every case.
TEST(PhiltroneDisplay, WindowZoomEventsKeepWithinTheirBoundsAndApplyAgain) {
  GameHarness game;
  ASSERT_TRUE(StartOn(game, 640, 480));
  CInstance* dm = kvtest::First(game, kDisplayManager);
  ASSERT_NE(dm, nullptr);
  game.Frame(2);
  static kvc::Var alarm("alarm");
  game.SetGlobal("version_release", 0.0);
  game.SetGlobal("debug", 1.0);
  // max_zoom is 1 on this display while the zoom is already 2, so zooming in neither raises the
  // zoom nor pulls it down to the maximum.
  kvtest::CallBuiltin("event_user", {2.0}, dm, dm);
  EXPECT_EQ(GlobalNumber(game, "current_zoom"), 2);
  // The zoom did not change, so the alarm set again is the sign that it will be applied. The
  // frames that follow let it run out before the window is measured.
  EXPECT_EQ(kvtest::Num(GetAt(dm, alarm, 0)), 1);
  const std::vector<CInstance*> lines = game.Instances(kDebugLog);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(kvtest::Str(game.Var(lines[0], "txt")), "display size ++");
  game.Frame(2);
  EXPECT_EQ(CallNumber("window_get_width"), 720);

  kvtest::CallBuiltin("event_user", {3.0}, dm, dm);
  EXPECT_EQ(GlobalNumber(game, "current_zoom"), 1);
  ASSERT_EQ(game.Instances(kDebugLog).size(), 2u);
  game.Frame(2);
  EXPECT_EQ(CallNumber("window_get_width"), 360);
  EXPECT_EQ(CallNumber("window_get_height"), 270);
  static kvc::Var surface("application_surface");
  const double app = kvtest::Num(kvc::Get(kvc::Global(), surface));
  EXPECT_EQ(CallNumber("surface_get_width", {app}), 360);
  kvtest::CallBuiltin("event_user", {3.0}, dm, dm);  // already at 1
  EXPECT_EQ(GlobalNumber(game, "current_zoom"), 1);
}

// A display that reports no size at all still gives a finite, even game resolution.
TEST(PhiltroneDisplay, ADisplayOfNoSizeStillGivesAnEvenResolution) {
  GameHarness game;
  ASSERT_TRUE(StartOn(game, 0, 0));
  // The size read back is positive although 0 x 0 was asked for, which keeps an aspect ratio taken
  // from it finite.
  EXPECT_GT(CallNumber("display_get_width"), 0);
  EXPECT_GT(CallNumber("display_get_height"), 0);
  CInstance* dm = kvtest::First(game, kDisplayManager);
  ASSERT_NE(dm, nullptr);
  const double w = VarNumber(game, dm, "ideal_width"), h = VarNumber(game, dm, "ideal_height");
  ASSERT_TRUE(std::isfinite(w));
  EXPECT_GT(w, 0);
  EXPECT_EQ(std::fmod(w, 2), 0);
  EXPECT_EQ(h, 270);
  EXPECT_GE(GlobalNumber(game, "max_zoom"), 1);
}

// Checks the stored data of rooms 0 to 3 first, then the view of the room that is running. The
// 1280 x 1024 display gives a width of 338, so a room still set to the 480 of a 16:9 display would
// be noticed.
TEST(PhiltroneDisplay, EveryRoomShowsTheMainCameraThroughViewZeroOnly) {
  GameHarness game;
  ASSERT_TRUE(StartOn(game, 1280, 1024));
  // A camera that was never made would have a negative handle, and a view without a camera could
  // then match it by accident.
  const double camera = GlobalNumber(game, "Main_Camera");
  EXPECT_GE(camera, 0);
  for (double room = 0; room < 4; ++room) {
    SCOPED_TRACE(room);
    EXPECT_EQ(CallNumber("room_get_camera", {room, 0.0}), camera);
    RValue port = kvtest::CallBuiltin("room_get_viewport", {room, 0.0});
    // Visible flag, x, y, width and height. The port has the game's own size, 338 x 270, not the
    // 676 x 540 of the window.
    const double want[5] = {1, 0, 0, 338, 270};
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(kvtest::Num(*RValue_GetArrayElementPtr(&port, i)), want[i]);
    for (double view = 1; view < 8; ++view) {
      EXPECT_NE(CallNumber("room_get_camera", {room, view}), camera);
      RValue other = kvtest::CallBuiltin("room_get_viewport", {room, view});
      EXPECT_EQ(kvtest::Num(*RValue_GetArrayElementPtr(&other, 0)), 0);  // not shown
    }
  }
  // The running room shows the main camera's view (room start gives a running room a
  // camera of its own made from its data's).
  game.Frame(1);
  EXPECT_EQ(CameraNumber("camera_get_view_width"), 338);
  EXPECT_EQ(CameraNumber("camera_get_view_height"), 270);
}

// Starts on 1920 x 1080, where scale 1 is a view of 480 x 270 and scale 0.5 one of 240 x 135. The
// two frames in SetUp let the display manager's starting alarm pass before a test touches the
// camera. dm belongs to the game and is valid only as long as it runs.
class PhiltroneDisplayZoom : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartOn(game, 1920, 1080));
    dm = kvtest::First(game, kDisplayManager);
    ASSERT_NE(dm, nullptr);
    game.Frame(2);
  }
  // The target may be an object index, an instance id or kNoone; the tests use all three.
  void Zoom(bool in, double target) {
    game.CallScript(kvl_Script_zoom_camera, in ? 1.0 : 0.0, target);
  }
  double V(const char* name) { return VarNumber(game, dm, name); }
  // The view after it has had time to settle on its targets.
  void ExpectViewSettlesAt(double width, double x, double y) {
    // Forty frames exceed the 26 that the width needs from 480 to 240. Exact comparison works
    // because the easing lands on its target instead of only nearing it.
    game.Frame(40);
    EXPECT_EQ(CameraNumber("camera_get_view_width"), width);
    EXPECT_EQ(CameraNumber("camera_get_view_height"), width * 270 / 480);
    EXPECT_EQ(CameraNumber("camera_get_view_x"), x);
    EXPECT_EQ(CameraNumber("camera_get_view_y"), y);
  }
  GameHarness game;
  CInstance* dm = nullptr;
};

// The counts are those of a quarter of the gap per step with a snap below 0.15. The width's gap of
// 240 is 0.18 after 25 steps and 0.135 after 26. The height's gap of 135 is 240 x 0.75 x 0.75, so
// it lands exactly two steps sooner.
TEST_F(PhiltroneDisplayZoom, TheViewSizeLandsExactlyAfterTwentySixAndTwentyFourSteps) {
  // Writing the scale targets directly bypasses the zoom script, so no position target is set and
  // the view's x stays 0.
  game.SetVar(dm, "camera_zoom_wtarget", 0.5);
  game.SetVar(dm, "camera_zoom_htarget", 0.5);
  int widthDone = 0, heightDone = 0;
  for (int step = 1; step <= 40; ++step) {
    game.Frame(1);
    // The zero test keeps the first step at which the size is exact; later steps must not
    // overwrite it.
    if (!widthDone && CameraNumber("camera_get_view_width") == 240) widthDone = step;
    if (!heightDone && CameraNumber("camera_get_view_height") == 135) heightDone = step;
  }
  EXPECT_EQ(widthDone, 26);
  EXPECT_EQ(heightDone, 24);
  EXPECT_EQ(CameraNumber("camera_get_view_x"), 0);
}

TEST_F(PhiltroneDisplayZoom, ZoomInFromRestAimsAtTheTargetAndRemembersTheView) {
  CInstance* target = game.Create(kGameManager, 0, 0);
  ASSERT_NE(target, nullptr);
  // A position other than 0, 0 shows that the remembered values were read from the camera and are
  // not defaults.
  CallNumber("camera_set_view_pos", {ViewCamera(), 12.0, 34.0});
  Zoom(true, kGameManager);
  // Half the zoomed width left of the target: 0 - 240 / 2. The y target is half the height and 10
  // more above it: 0 - 67.5 - 10 = -77.5.
  EXPECT_EQ(V("camera_zoom_xtarget"), -120);
  EXPECT_EQ(V("camera_zoom_ytarget"), -78);  // the floor of -77.5
  EXPECT_EQ(V("camera_zoom_wtarget"), 0.5);
  EXPECT_EQ(V("camera_zoom_htarget"), 0.5);
  EXPECT_EQ(V("camera_zoom_prevx"), 12);
  EXPECT_EQ(V("camera_zoom_prevy"), 34);
  ExpectViewSettlesAt(240, -120, -78);
}

TEST_F(PhiltroneDisplayZoom, ZoomInTwiceThenOutReturnsToThePositionBeforeTheFirst) {
  CInstance* a = game.Create(kGameManager, 200, 100);
  CInstance* b = game.Create(kGameManager, 300, 150);
  CallNumber("camera_set_view_pos", {ViewCamera(), 5.0, 6.0});
  // Both targets are instances of one object, so the ids are needed to tell them apart.
  Zoom(true, kvtest::Num(game.Var(a, "id")));
  EXPECT_EQ(V("camera_zoom_xtarget"), 80);
  EXPECT_EQ(V("camera_zoom_ytarget"), 22);
  // Ten frames move the view off (5, 6). Were the second zoom to remember the position again,
  // zooming out would return to a point on the way.
  game.Frame(10);
  Zoom(true, kvtest::Num(game.Var(b, "id")));
  EXPECT_EQ(V("camera_zoom_xtarget"), 180);
  EXPECT_EQ(V("camera_zoom_ytarget"), 72);
  EXPECT_EQ(V("camera_zoom_prevx"), 5);
  EXPECT_EQ(V("camera_zoom_prevy"), 6);
  // The target given here has no effect on where the view goes: the position comes from the
  // remembered one.
  Zoom(false, kGameManager);
  EXPECT_EQ(V("camera_zoom_wtarget"), 1);
  EXPECT_EQ(V("camera_zoom_xtarget"), 5);
  EXPECT_EQ(V("camera_zoom_ytarget"), 6);
  ExpectViewSettlesAt(480, 5, 6);
}

TEST_F(PhiltroneDisplayZoom, ZoomOutAtRestAndZoomInOnNothingKeepThePositionTargets) {
  Zoom(false, kGameManager);
  EXPECT_EQ(V("camera_zoom_wtarget"), 1);
  EXPECT_EQ(V("camera_zoom_htarget"), 1);
  EXPECT_EQ(V("camera_zoom_xtarget"), 0);
  EXPECT_EQ(V("camera_zoom_ytarget"), 0);

  // Values other than 0 make a kept target distinguishable from one that was reset. kNoone has no
  // position to aim at, so only the scale changes.
  game.SetVar(dm, "camera_zoom_xtarget", 30.0);
  game.SetVar(dm, "camera_zoom_ytarget", 20.0);
  Zoom(true, kNoone);
  EXPECT_EQ(V("camera_zoom_wtarget"), 0.5);
  EXPECT_EQ(V("camera_zoom_xtarget"), 30);
  EXPECT_EQ(V("camera_zoom_ytarget"), 20);
  ExpectViewSettlesAt(240, 30, 20);
}

}  // namespace
