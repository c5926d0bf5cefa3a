// Outside the room, its boundary, outside a view and a view's boundary.
#include "instance_fixture.h"
#include "run/event_numbers.h"
#include "run/pass_events.h"

namespace {

using kvtest::EventTest;

class OtherPassTest : public EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    // Sprite 1 exists; boxes are set by the tests.
    g_PassHooks.SpriteExists = [](int32_t s) { return s == 1; };
    MakeObjects({{"watch",
                  -1,
                  {{kEvOther, kEvOutside},
                   {kEvOther, kEvBoundary},
                   {kEvOther, kEvOutsideView0},
                   {kEvOther, kEvOutsideView0 + 1},
                   {kEvOther, kEvBoundaryView0},
                   {kEvOther, kEvBoundaryView0 + 1}}}});
    room_.width = 100;
    room_.height = 80;
  }
  static void Box(CInstance* i, int l, int t, int r, int b) {
    i->sprite_index = 1;
    i->bbox_left = l;
    i->bbox_top = t;
    i->bbox_right = r;
    i->bbox_bottom = b;
  }
  std::vector<int> Run() {
    log.clear();
    Run_PerformOtherEvents();
    std::vector<int> out;
    for (auto& l : log) out.push_back(l.number);
    return out;
  }
};

TEST_F(OtherPassTest, OutsideRoomOnceAndBoundaryEveryStep) {
  CInstance* i = Make(0, 0, -1, 10);  // no sprite, no mask
  EXPECT_EQ(Run(), (std::vector<int>{kEvOutside, kEvBoundary}));
  EXPECT_EQ(Run(), (std::vector<int>{kEvBoundary}));
  i->x = 100;  // back inside, on the edge
  EXPECT_EQ(Run(), (std::vector<int>{}));
  i->y = 81;
  EXPECT_EQ(Run(), (std::vector<int>{kEvOutside, kEvBoundary}));
}

TEST_F(OtherPassTest, RoomTestsUseTheBoxOfAShapedInstance) {
  struct Case {
    int l, t, r, b;
    std::vector<int> events;
  };
  const std::vector<Case> cases = {
      {10, 10, 20, 20, {}},
      {-5, 10, 5, 20, {kEvBoundary}},                // crosses the left edge
      {95, 70, 105, 85, {kEvBoundary}},              // crosses the far corner
      {-20, 10, -1, 20, {kEvOutside, kEvBoundary}},  // wholly outside
      {101, 10, 110, 20, {kEvOutside, kEvBoundary}},
  };
  for (const Case& c : cases) {
    room_.FreeActiveInstances();
    CInstance* i = Make(0, 0, 50, 40);  // its position plays no part
    Box(i, c.l, c.t, c.r, c.b);
    EXPECT_EQ(Run(), c.events) << c.l << "," << c.t;
  }
}

TEST_F(OtherPassTest, UnrotatedViews) {
  room_.viewsEnabled = true;
  RoomView& v = *room_.views[0];
  v = RoomView{};
  v.visible = true;
  v.viewX = 0;
  v.viewY = 0;
  v.viewWidth = 50;
  v.viewHeight = 40;
  struct Case {
    int l, t, r, b;
    std::vector<int> events;
  };
  const std::vector<Case> cases = {
      {10, 10, 20, 20, {}},
      {45, 10, 55, 20, {kEvBoundaryView0}},
      {0, 10, 20, 20, {kEvBoundaryView0}},  // touching the edge is not strictly inside
      {60, 10, 70, 20, {kEvOutsideView0}},
  };
  for (const Case& c : cases) {
    room_.FreeActiveInstances();
    Box(Make(0, 0, 30, 30), c.l, c.t, c.r, c.b);
    EXPECT_EQ(Run(), c.events) << c.l;
  }
  // A position-only instance is tested by its position, and gets no boundary event.
  room_.FreeActiveInstances();
  Make(0, 0, 60, 10);
  EXPECT_EQ(Run(), (std::vector<int>{kEvOutsideView0}));
  room_.viewsEnabled = false;
  EXPECT_EQ(Run(), (std::vector<int>{}));
}

TEST_F(OtherPassTest, OlderRuntimeViewTurned30Degrees) {
  room_.viewsEnabled = true;
  room_.width = room_.height = 1000;
  RoomView& v = *room_.views[1];
  v = RoomView{};
  v.visible = true;
  v.viewX = 100;
  v.viewY = 100;
  v.viewWidth = 200;
  v.viewHeight = 200;
  v.angle = 30;
  // The turned square's bounding box runs from about 63.4 to 336.6 on both axes; its
  // corners' neighbourhoods in that box lie outside the turned square.
  struct Case {
    int l, t, r, b;
    std::vector<int> events;
  };
  const std::vector<Case> cases = {
      {190, 190, 210, 210, {}},                     // centre: inside
      {66, 66, 76, 76, {kEvOutsideView0 + 1}},      // in the box's corner
      {95, 190, 105, 210, {}},                      // inside, left of centre
      {75, 195, 95, 205, {kEvBoundaryView0 + 1}},   // across an edge
      {400, 400, 410, 410, {kEvOutsideView0 + 1}},  // beyond the box
  };
  for (const Case& c : cases) {
    room_.FreeActiveInstances();
    Box(Make(0, 0, 0, 0), c.l, c.t, c.r, c.b);
    EXPECT_EQ(Run(), c.events) << c.l;
  }
  room_.FreeActiveInstances();
  Make(0, 0, 70, 70);  // a point in the box's corner
  EXPECT_EQ(Run(), (std::vector<int>{kEvOutsideView0 + 1}));
  room_.FreeActiveInstances();
  Make(0, 0, 200, 200);
  EXPECT_EQ(Run(), (std::vector<int>{}));
}

TEST_F(OtherPassTest, NewerRuntimeViewsComeFromTheirCameras) {
  g_NewerRuntime = true;
  room_.viewsEnabled = true;
  room_.views[0]->visible = true;
  room_.views[0]->camera = 5;
  room_.views[1]->visible = true;
  room_.views[1]->camera = 6;  // no such camera: an empty view
  g_PassHooks.CameraViewCorners = [](int32_t camera, float c[8]) {
    if (camera != 5) return false;
    const float corners[8] = {0, 0, 50, 0, 50, 40, 0, 40};
    for (int k = 0; k < 8; ++k) c[k] = corners[k];
    return true;
  };
  Box(Make(0, 0, 0, 0), 10, 10, 20, 20);
  EXPECT_EQ(Run(), (std::vector<int>{kEvOutsideView0 + 1}));
  room_.FreeActiveInstances();
  Box(Make(0, 0, 0, 0), 45, 10, 55, 20);
  EXPECT_EQ(Run(), (std::vector<int>{kEvOutsideView0 + 1, kEvBoundaryView0}));
}

}  // namespace
