// Window positions mapped into rooms through the table of the last frame's views, and
// room positions mapped back.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "assets/room.h"
#include "assets/room_table.h"
#include "core/runtime_flags.h"
#include "data/buffer.h"
#include "gfx/d3d_globals.h"
#include "gfx/matrices.h"
#include "gfx/view_mapping_hooks.h"
#include "io/game_window.h"
#include "io/input.h"
#include "io/view_mapping.h"
#include "room/camera.h"
#include "run/runner_state.h"

namespace {

// The rectangle a view is drawn to, in window coordinates; View below is the rectangle of the room
// that it shows. Separate types keep the two from being swapped in a call.
struct Port {
  float x, y, w, h;
};
struct View {
  float x, y, w, h;
};

// The mapping code works on globals, so the fixture saves those it changes and starts each test
// from a neutral state: no views in use, no current room, and sizes at which one window pixel is
// one room pixel.
class ViewMappingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_[0] = g_BackBufferWidth;
    saved_[1] = g_BackBufferHeight;
    saved_[2] = g_RunnerGlobals.applicationSurfaceWidth;
    saved_[3] = g_RunnerGlobals.applicationSurfaceHeight;
    savedKeep_ = g_KeepAspectRatio;
    savedRoom_ = g_RunRoom;
    Window_Init();
    Window_SetPortScale(1, 1);
    Size(640, 480, 640, 480);
    g_KeepAspectRatio = false;
    g_NewerRuntime = false;
    // There is no room until a test sets one, so the case without a room can be tested by simply
    // not adding a view.
    g_RunRoom = nullptr;
    room_.width = 640;
    room_.height = 480;
  }
  void TearDown() override {
    g_BackBufferWidth = saved_[0];
    g_BackBufferHeight = saved_[1];
    g_RunnerGlobals.applicationSurfaceWidth = saved_[2];
    g_RunnerGlobals.applicationSurfaceHeight = saved_[3];
    g_KeepAspectRatio = savedKeep_;
    // The current room may point at the fixture's own member, which is destroyed after this, so
    // the pointer must be put back here.
    g_RunRoom = savedRoom_;
    g_NewerRuntime = false;
    // Removes the camera hooks that some tests install, so that later tests do not map through
    // them.
    g_CameraMatrixHooks = CameraMatrixHooks{};
    Window_Init();
  }
  static void Size(int32_t appW, int32_t appH, int32_t clientW, int32_t clientH) {
    g_RunnerGlobals.applicationSurfaceWidth = appW;
    g_RunnerGlobals.applicationSurfaceHeight = appH;
    g_BackBufferWidth = clientW;
    g_BackBufferHeight = clientH;
  }
  // A visible room view drawn to the screen (or to a surface) and its mapping slot.
  void AddView(int slot, Port p, View v, float angle = 0, int32_t surface = -1,
               int32_t camera = -1) {
    // A view needs both halves to take the mouse: an entry in the current room that is visible and
    // drawn to the screen, and a mapping in the table. Adding a slot a second time replaces both.
    g_RunRoom = &room_;
    room_.views[slot] = std::make_unique<RoomView>();
    room_.views[slot]->visible = true;
    room_.views[slot]->extra = surface;
    Window_SetViewMapping(slot, p.x, p.y, p.w, p.h, v.x, v.y, v.w, v.h, angle, surface, camera);
  }
  static std::pair<int32_t, int32_t> ToRoom(int32_t x, int32_t y) {
    // The odd starting values make a mapping that writes nothing show up as -999 instead of as a
    // believable position.
    int32_t rx = -999, ry = -999;
    Window_MapMouseToRoom(x, y, &rx, &ry);
    return {rx, ry};
  }

  CRoom room_;
  int32_t saved_[4];
  bool savedKeep_;
  CRoom* savedRoom_;
};

// With the aspect kept, the smaller of the two scales applies and the rest is split evenly. For
// 640x480 in 1280x600 the scales are 2 and 1.25, so the image is 800x600 and starts at (1280 -
// 800) / 2 = 240, ending at 1040. In 640x960 the scale is 1, and the bars are 240 high.
TEST_F(ViewMappingTest, ApplicationSurfaceRectangle) {
  struct Case {
    int32_t appW, appH, cw, ch;
    bool keep;
    int32_t x0, y0, x1, y1;
  } cases[] = {
      {640, 480, 1280, 600, true, 240, 0, 1040, 600},
      {640, 480, 640, 960, true, 0, 240, 640, 720},
      {640, 480, 1280, 600, false, 0, 0, 1280, 600},
      {640, 480, 640, 480, true, 0, 0, 640, 480},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cw << "x" << c.ch << " keep " << c.keep);
    Size(c.appW, c.appH, c.cw, c.ch);
    g_KeepAspectRatio = c.keep;
    int32_t x0, y0, x1, y1;
    Window_GetAppSurfaceRect(&x0, &y0, &x1, &y1);
    EXPECT_EQ(x0, c.x0);
    EXPECT_EQ(y0, c.y0);
    EXPECT_EQ(x1, c.x1);
    EXPECT_EQ(y1, c.y1);
  }
  // Not drawn through the application surface this frame: the whole client area.
  Size(640, 480, 1280, 600);
  g_KeepAspectRatio = true;
  // The aspect flag remains set, yet the rectangle runs from 0 to 1280, because the letterbox
  // applies only to drawing through the application surface.
  Window_SetAppSurfaceInUse(false);
  int32_t x0, y0, x1, y1;
  Window_GetAppSurfaceRect(&x0, &y0, &x1, &y1);
  EXPECT_EQ(x0, 0);
  EXPECT_EQ(x1, 1280);
}

TEST_F(ViewMappingTest, WithoutViewsThePositionIsScaledByTheRoom) {
  // No room: the window position less the letterbox, unscaled.
  Size(640, 480, 1280, 600);
  g_KeepAspectRatio = true;
  // The letterbox starts at x = 240, as in the rectangle test, so 300 becomes 60. Nothing is cut
  // off vertically and 100 stays.
  EXPECT_EQ(ToRoom(300, 100), std::make_pair(60, 100));
  // A room with views off: room size over the drawn area.
  Size(640, 480, 640, 480);
  g_KeepAspectRatio = false;
  g_RunRoom = &room_;
  room_.width = 1280;
  room_.height = 960;
  // The room is twice the drawn area in both directions, 1280 over 640 and 960 over 480, so (100,
  // 50) doubles.
  EXPECT_EQ(ToRoom(100, 50), std::make_pair(200, 100));
}

TEST_F(ViewMappingTest, TheTopmostViewHoldingTheMouseWins) {
  AddView(0, {0, 0, 640, 480}, {0, 0, 640, 480});
  // The second view overlaps the lower right quarter of the first and shows a distant part of the
  // room, so the result tells which one was used. At (400, 300) the mouse is 80 and 60 into its
  // port, giving 1080 and 1060.
  AddView(1, {320, 240, 320, 240}, {1000, 1000, 320, 240});
  EXPECT_EQ(ToRoom(400, 300), std::make_pair(1080, 1060));
  EXPECT_EQ(Window_GetViewUnderMouse(400, 300), 1);
  EXPECT_EQ(ToRoom(100, 100), std::make_pair(100, 100));
  EXPECT_EQ(Window_GetViewUnderMouse(100, 100), 0);

  // A view drawn to a surface never gets the mouse.
  room_.views[1]->extra = 7;
  // The lower view takes over at the same position, so the upper one is skipped and does not block
  // what lies under it.
  EXPECT_EQ(ToRoom(400, 300), std::make_pair(400, 300));
  EXPECT_EQ(Window_GetViewUnderMouse(400, 300), 0);
  // Nor a view that is not visible.
  room_.views[1]->extra = -1;
  room_.views[1]->visible = false;
  EXPECT_EQ(Window_GetViewUnderMouse(400, 300), 0);
  // With neither view suitable the room's own scale maps, as in a room without views.
  room_.width = 1280;
  room_.views[0]->visible = false;
  // Only the room's width was doubled, so x goes from 400 to 800 while y stays at 300.
  EXPECT_EQ(ToRoom(400, 300), std::make_pair(800, 300));
  EXPECT_EQ(Window_GetViewUnderMouse(400, 300), -1);
}

// A view takes the mouse only while its mapping is in use, through every way the table
// changes: set, cleared, set again, set again unchanged, the whole table cleared, and
// slots beyond the room's views (which never take it) set and cleared on the way.
TEST_F(ViewMappingTest, AViewTakesTheMouseExactlyWhileItsMappingIsInUse) {
  // The two views overlap at (100, 100) and give different answers there: slot 3 maps to 1100,
  // slot 6 to 100. A wrong choice therefore shows in the position as well as in the slot number.
  AddView(3, {0, 0, 640, 480}, {1000, 0, 640, 480});
  AddView(6, {0, 0, 320, 240}, {0, 0, 320, 240});
  // Repeats the exact values of the AddView calls above, so setting a slot that is still in use
  // changes nothing in the table.
  const auto set = [](int slot) {
    if (slot == 3) Window_SetViewMapping(3, 0, 0, 640, 480, 1000, 0, 640, 480, 0, -1, -1);
    if (slot == 6) Window_SetViewMapping(6, 0, 0, 320, 240, 0, 0, 320, 240, 0, -1, -1);
    if (slot >= 8) Window_SetViewMapping(slot, 0, 0, 640, 480, 0, 0, 640, 480, 0, -1, -1);
  };
  // The steps build on each other and must stay in this order; -1 means that the step sets or
  // clears no slot. After the whole table is cleared, the room's own 1:1 scale gives (100, 100).
  const struct {
    const char* step;
    int set, clear;
    bool init;
    int32_t under;
    std::pair<int32_t, int32_t> room;
  } kSteps[] = {
      {"both in use", -1, -1, false, 6, {100, 100}},
      {"the upper cleared", -1, 6, false, 3, {1100, 100}},
      {"a slot past the room's views set", 9, -1, false, 3, {1100, 100}},
      {"the upper set again", 6, -1, false, 6, {100, 100}},
      {"the upper set again unchanged", 6, -1, false, 6, {100, 100}},
      {"the lower cleared", -1, 3, false, 6, {100, 100}},
      {"the slot past the views cleared", -1, 9, false, 6, {100, 100}},
      {"the whole table cleared", -1, -1, true, -1, {100, 100}},
      {"the lower set after the clear", 3, -1, false, 3, {1100, 100}},
  };
  for (const auto& s : kSteps) {
    SCOPED_TRACE(s.step);
    if (s.init) Window_Init();
    if (s.set >= 0) set(s.set);
    if (s.clear >= 0) Window_ClearViewMapping(s.clear);
    // Both queries follow each step, since they have to agree on which view is in use.
    EXPECT_EQ(Window_GetViewUnderMouse(100, 100), s.under);
    EXPECT_EQ(ToRoom(100, 100), s.room);
  }
}

TEST_F(ViewMappingTest, OutsideEveryViewTheLowestSuitableViewMaps) {
  AddView(2, {0, 0, 100, 100}, {0, 0, 100, 100});
  AddView(5, {200, 200, 100, 100}, {500, 500, 100, 100});
  // The position lies in neither port. Slot 2 maps it unchanged, where slot 5 would give (450,
  // 460). The view under the mouse is still -1: falling back to a view for mapping does not count
  // as being over it.
  EXPECT_EQ(ToRoom(150, 160), std::make_pair(150, 160));
  EXPECT_EQ(Window_GetViewUnderMouse(150, 160), -1);
}

TEST_F(ViewMappingTest, AZeroPortWritesNothing) {
  AddView(0, {0, 0, 0, 480}, {0, 0, 640, 480});
  // Distinct negative values show that the outputs were left alone, which a zero could not.
  int32_t rx = -7, ry = -8;
  Window_MapMouseToView(0, 10, 10, &rx, &ry);
  EXPECT_EQ(rx, -7);
  EXPECT_EQ(ry, -8);
  Window_MapMouseToView(40, 10, 10, &rx, &ry);  // no such slot
  EXPECT_EQ(rx, -7);
  // The outputs are not written for a port of zero width, and the getter then answers 0.
  EXPECT_EQ(Window_GetViewMouseX(0), 0);
}

TEST_F(ViewMappingTest, ZeroDivisorsGiveZeroNotUndefinedConversions) {
  // Client and drawing sizes of zero would be divisors in the mapping. Converting an infinite or
  // NaN result to an integer is undefined in C++, so the expected answer is a plain 0.
  Size(640, 480, 0, 0);
  g_WindowDrawingWidth = g_WindowDrawingHeight = 0;
  AddView(0, {0, 0, 640, 480}, {0, 0, 640, 480});
  EXPECT_EQ(ToRoom(10, 10), std::make_pair(0, 0));
  // An application surface without a size yet: drawn at the window's size.
  Size(-1, -1, 640, 480);
  EXPECT_EQ(ToRoom(10, 10), std::make_pair(10, 10));
}

TEST_F(ViewMappingTest, AngleThresholdsDifferByDirection) {
  // A huge view over a small port makes a tiny rotation visible in whole pixels.
  struct ToRoomCase {
    // The corner is 1,000,000 room units from the view's centre on each axis. Turning by 0.0002
    // degrees, about 0.0000035 radians, moves it some 3.5 units, and 0.005 degrees moves it about
    // 87. At 0.00005 degrees the view counts as not rotated.
    float angle;
    int32_t rx;
  } toRoom[] = {{0.00005f, 0}, {-0.00005f, 0}, {0.0002f, 3}, {0.005f, 87}};
  for (const ToRoomCase& c : toRoom) {
    SCOPED_TRACE(c.angle);
    AddView(0, {0, 0, 100, 100}, {0, 0, 2000000, 2000000}, c.angle);
    int32_t rx = 0, ry = 0;
    Window_MapMouseToView(0, 0, 0, &rx, &ry);
    EXPECT_NEAR(rx, c.rx, 1);
    // The tolerance above would also accept 1, so the rows that expect no rotation are checked
    // again for exactly 0.
    if (c.rx == 0) {
      EXPECT_EQ(rx, 0);
    }
  }
  struct ToWindowCase {
    // In this direction 0.005 degrees is still ignored, although at 50,000 units from the centre
    // it would shift the corner by about 4 pixels. 0.02 degrees gives about 17. The same 0.005
    // does rotate in the other direction, so the two thresholds cannot be merged.
    float angle;
    int32_t px;
  } toWindow[] = {{0.005f, 0}, {-0.005f, 0}, {0.02f, -17}};
  for (const ToWindowCase& c : toWindow) {
    SCOPED_TRACE(c.angle);
    AddView(0, {0, 0, 100000, 100000}, {0, 0, 100000, 100000}, c.angle);
    int32_t px = 0, py = 0;
    GR_GetPixelExt(0, 0, 0, &px, &py);
    EXPECT_NEAR(px, c.px, 1);
    if (c.px == 0) {
      EXPECT_EQ(px, 0);
    }
  }
}

TEST_F(ViewMappingTest, WindowToRoomAndBackAtThirtyDegrees) {
  Size(320, 240, 320, 240);
  AddView(0, {0, 0, 320, 240}, {100, 100, 320, 240}, 30);
  // The grid takes in points near the edges and near the centre, as rotation moves the outer ones
  // furthest.
  for (int32_t x : {10, 100, 160, 250, 310}) {
    for (int32_t y : {5, 120, 200}) {
      SCOPED_TRACE(testing::Message() << x << "," << y);
      int32_t rx = 0, ry = 0, px = 0, py = 0;
      Window_MapMouseToView(0, x, y, &rx, &ry);
      GR_GetPixelExt(0, float(rx), float(ry), &px, &py);
      // The room position passes through whole numbers, and that loss, turned by 30 degrees, can
      // shift the way back by one pixel.
      EXPECT_LE(std::abs(px - x), 1);
      EXPECT_LE(std::abs(py - y), 1);
    }
  }
  int32_t px = 0, py = 0;
  GR_GetPixelExt(9, 12.6f, 3.5f, &px, &py);  // a slot not in use: the position rounded
  EXPECT_EQ(px, 13);
  EXPECT_EQ(py, 4);
}

TEST_F(ViewMappingTest, NewerFormatMapsThroughTheCamera) {
  g_NewerRuntime = true;
  g_CameraMatrixHooks.InverseViewProjection = [](int32_t camera, float m[16]) {
    if (camera != 3) return false;
    for (int i = 0; i < 16; ++i) m[i] = 0;
    m[0] = 160, m[5] = 120, m[12] = 160 + 1000, m[13] = 120, m[15] = 1;
    return true;
  };
  g_CameraMatrixHooks.ViewProjection = [](int32_t camera, float m[16]) {
    if (camera != 3) return false;
    for (int i = 0; i < 16; ++i) m[i] = 0;
    // The inverse of the matrix above: x = 1080 gives 1080 / 160 - 1 - 6.25 = -0.5, a quarter of
    // the way across.
    m[0] = 1.0f / 160, m[5] = 1.0f / 120, m[12] = -1 - 1000.0f / 160, m[13] = -1, m[15] = 1;
    return true;
  };
  Size(320, 240, 320, 240);
  AddView(0, {0, 0, 320, 240}, {0, 0, 320, 240}, 0, -1, 3);
  // x = 80 of 320 is -0.5 in the camera's range, so -0.5 * 160 + 1160 = 1080. The view rectangle
  // in the mapping starts at 0, so the offset of 1000 can only come from the camera.
  EXPECT_EQ(ToRoom(80, 60), std::make_pair(1080, 60));
  int32_t px = 0, py = 0;
  GR_GetPixelExt(0, 1080, 60, &px, &py);
  EXPECT_EQ(px, 80);
  EXPECT_EQ(py, 60);
  // No such camera: the position stays relative to the port.
  AddView(0, {20, 10, 300, 230}, {0, 0, 320, 240}, 0, -1, 4);
  // Only the port's origin is taken off: 80 - 20 and 60 - 10.
  EXPECT_EQ(ToRoom(80, 60), std::make_pair(60, 50));
}

// A camera with the view rectangle (x, y, w, h) at rest, its matrices built from it.
CCamera* RestingCamera(float x, float y, float w, float h) {
  auto* c = new CCamera();
  c->SetViewX(x);
  c->SetViewY(y);
  c->SetViewWidth(w);
  c->SetViewHeight(h);
  // The matrices are built from the values set above, so this has to come last.
  c->RebuildMatrices();
  return c;
}

// Camera 3, which the views below are drawn through.
CCamera& Camera3() {
  // The camera must be in the manager when this is called, so a case that removes it does not call
  // this again afterwards.
  return *g_CameraManager.GetCamera(3);
}

TEST_F(ViewMappingTest, AKeptRoomPositionFollowsEveryChangeOfWhatItWasWorkedOutFrom) {
  // Here the real camera function is installed, because the cases change real cameras and the
  // mapping has to notice.
  g_CameraMatrixHooks.InverseViewProjection = Camera_InverseViewProjection;
  struct Case {
    const char* name;
    bool newer;
    // A plain function pointer, so the lambdas cannot capture anything. The room is passed in, and
    // the rest is reached through globals and static helpers.
    void (*change)(CRoom& room);
  } cases[] = {
      {"view hidden", false, [](CRoom& room) { room.views[1]->visible = false; }},
      {"view drawn to a surface", false, [](CRoom& room) { room.views[1]->extra = 2; }},
      {"view shown", false, [](CRoom& room) { room.views[2]->visible = true; }},
      {"view moved", false,
       [](CRoom&) { Window_SetViewMapping(1, 0, 0, 320, 240, 25, 35, 320, 240, 0, -1, 3); }},
      {"view turned", false,
       [](CRoom&) { Window_SetViewMapping(1, 0, 0, 320, 240, 0, 0, 320, 240, 30, -1, 3); }},
      {"mapping cleared", false, [](CRoom&) { Window_ClearViewMapping(1); }},
      {"port scale", false, [](CRoom&) { Window_SetPortScale(2, 2); }},
      {"back buffer size", false, [](CRoom&) { Size(320, 240, 640, 480); }},
      {"application surface size", false, [](CRoom&) { Size(160, 120, 320, 240); }},
      {"aspect kept", false,
       [](CRoom&) {
         // The size has to change along with the flag: at 320x240 the surface fills the window
         // exactly and keeping the aspect would make no difference.
         Size(320, 240, 640, 240);
         g_KeepAspectRatio = true;
       }},
      {"camera moved, flagged for a rebuild", true,
       [](CRoom&) {
         // The matrices are not rebuilt by the case itself, only flagged, so the read that follows
         // has to take the pending rebuild into account.
         Camera3().SetViewX(1500);
         Camera3().MarkRebuild();
       }},
      {"camera resized, flagged", true,
       [](CRoom&) {
         Camera3().SetViewWidth(640);
         Camera3().SetViewHeight(480);
         Camera3().MarkRebuild();
       }},
      {"camera turned, flagged", true,
       [](CRoom&) {
         Camera3().SetViewAngle(90);
         Camera3().MarkRebuild();
       }},
      {"camera moved and rebuilt", true,
       [](CRoom&) {
         Camera3().SetViewY(1500);
         Camera3().RebuildMatrices();
       }},
      {"view matrix set", true,
       [](CRoom&) {
         Matrix44 view;
         Camera3().GetViewMat(view);
         // Moves the view matrix alone and leaves the camera's view rectangle as it was, so
         // watching the rectangle would miss this change.
         view.m[12] += 40;
         Camera3().SetViewMat(view);
       }},
      {"projection set", true,
       [](CRoom&) {
         Matrix44 proj;
         Matrix_BuildOrtho(proj, 160, 120, 0, 32000);
         Camera3().SetProjMat(proj);
       }},
      {"view copied from another camera", true,
       [](CRoom&) {
         // This camera is never put in the manager, so the case deletes it itself.
         CCamera* other = RestingCamera(0, 0, 320, 240);
         Camera3().CopyViewFrom(*other);
         delete other;
       }},
      {"camera destroyed", true, [](CRoom&) { g_CameraManager.RemoveCamera(3); }},
      {"another camera put in its place", true,
       [](CRoom&) { g_CameraManager.InsertCamera(RestingCamera(0, 0, 320, 240), 3); }},
      {"the room's cameras removed", true,
       [](CRoom&) {
         // The flag marks the camera as one of the room's, so that the removal below includes it.
         Camera3().madeByRoom = true;
         g_CameraManager.RemoveRoomCameras();
       }},
      {"cameras cleared", true, [](CRoom&) { g_CameraManager.Clear(); }},
      {"cameras loaded from a saved game", true,
       [](CRoom&) {
         IBuffer saved(1, buffer_grow, 1);
         CCameraManager& m = g_CameraManager;
         // The camera is saved at x = 1200 and then moved back to 1000. Loading therefore changes
         // the position that was read last, which would not happen if the camera were saved as it
         // stood.
         Camera3().SetViewX(1200);
         Camera3().RebuildMatrices();
         m.WriteToBuffer(&saved);
         Camera3().SetViewX(1000);
         Camera3().RebuildMatrices();
         ToRoom(80, 60);  // kept from the camera as it was before the load
         // Writing has moved the buffer's position to the end, and reading has to start from the
         // beginning.
         saved.Seek(0);
         ASSERT_TRUE(m.ReadFromBuffer(&saved));
       }},
      {"view given another camera", true,
       [](CRoom&) {
         // The new camera rests at the origin and camera 3 at 1000, so a position kept from the
         // old one is clearly wrong.
         g_CameraManager.InsertCamera(RestingCamera(0, 0, 320, 240), 4);
         Window_SetViewMapping(1, 0, 0, 320, 240, 10, 20, 320, 240, 0, -1, 4);
       }},
      {"newer format", true, [](CRoom&) { g_NewerRuntime = false; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cameras, sizes, flags and mappings are rebuilt for each case, since a case may leave them
    // changed or removed.
    g_CameraManager.Clear();
    g_CameraManager.InsertCamera(RestingCamera(1000, 1000, 320, 240), 3);
    g_NewerRuntime = c.newer;
    g_KeepAspectRatio = false;
    Window_Init();
    Window_SetPortScale(1, 1);
    Size(320, 240, 320, 240);
    AddView(0, {0, 0, 320, 240}, {0, 0, 320, 240}, 0, -1, 3);
    AddView(1, {0, 0, 320, 240}, {10, 20, 320, 240}, 0, -1, 3);
    // The three views share one port but show different places. With this one hidden, slot 1 is
    // topmost and maps (80, 60) to (90, 80) in the older format. Hiding slot 1 gives slot 0 and
    // (80, 60); showing slot 2 gives (180, 160).
    AddView(2, {0, 0, 320, 240}, {100, 100, 320, 240}, 0, -1, 3);
    room_.views[2]->visible = false;
    const auto before = ToRoom(80, 60);
    c.change(room_);
    // Asks for the same window position again directly after the change, the moment at which a
    // stale result would be returned.
    const auto kept = ToRoom(80, 60);
    ToRoom(81, 60);  // another position in between: the next read works it out afresh
    EXPECT_EQ(kept, ToRoom(80, 60));
    // Without this check, a case whose change had no effect on the position would pass and prove
    // nothing.
    EXPECT_NE(kept, before);  // the change is one the position depends on
  }
  g_CameraManager.Clear();
}

TEST_F(ViewMappingTest, MouseRoomPositionOfADevice) {
  g_IOState.deviceMouseX[0] = 30;
  g_IOState.deviceMouseY[0] = 40;
  int32_t rx = -1, ry = -1;
  Window_GetMouseRoomXY(&rx, &ry, 0);  // no room: the window position
  EXPECT_EQ(rx, 30);
  EXPECT_EQ(ry, 40);
  // 12 is no valid device, and the result is 0, 0 instead of the values left from the call before.
  Window_GetMouseRoomXY(&rx, &ry, 12);
  EXPECT_EQ(rx, 0);
  EXPECT_EQ(ry, 0);
  AddView(0, {0, 0, 640, 480}, {50, 60, 640, 480});
  // The view starts at (50, 60) at a scale of 1, so 30 becomes 80 and 40 becomes 100.
  EXPECT_EQ(Window_GetMouseRoomX(0), 80);
  EXPECT_EQ(Window_GetMouseRoomY(0), 100);
  EXPECT_EQ(Window_GetViewMouseX(0), 80);
  // The fixture does not save the device positions, so the test sets them back itself.
  g_IOState.deviceMouseX[0] = g_IOState.deviceMouseY[0] = 0;
}

TEST_F(ViewMappingTest, SlotsBeyondTheTableAreIgnored) {
  // The table has slots 0 to 31, so 32 is the first number past its end and -1 the last before its
  // start. Both calls must simply return; slot 31 then shows that the limit does not shut out the
  // last valid slot.
  Window_SetViewMapping(32, 0, 0, 1, 1, 0, 0, 1, 1, 0, -1, -1);
  Window_ClearViewMapping(-1);
  Window_SetViewMapping(31, 0, 0, 1, 1, 0, 0, 1, 1, 0, -1, -1);
  EXPECT_TRUE(g_ViewMappings.slots[31].inUse);
  Window_ClearViewMapping(31);
  EXPECT_FALSE(g_ViewMappings.slots[31].inUse);
}

}  // namespace
