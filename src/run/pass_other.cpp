// The position-dependent other events: outside the room, intersecting its boundary,
// outside a view and on a view's boundary.
#include <algorithm>
#include <cmath>

#include "assets/room.h"
#include "assets/room_table.h"
#include "core/runtime_flags.h"
#include "core/value_convert.h"
#include "run/event_dispatch.h"
#include "run/event_numbers.h"
#include "run/pass_events.h"
#include "run/pass_hooks.h"
#include "run/pass_standard.h"

namespace {

// Decides each frame which listed instances lie outside the room, cross its edge, lie outside a
// view or touch a view's edge, and runs the matching events. Run_PerformOtherEvents does the two
// room passes first, then turns each view into a ViewArea and runs the two view passes over those
// areas. Instances with a sprite or mask are tested by their bounding box, refreshed first if
// dirty; others by their position. Rotated views need a cheap test against the enclosing bounds
// and then an exact one against the four edges.
struct Point {
  float x, y;
};

// The integer bounds enclose the corners. The corners themselves are only needed for the edge
// tests made when `rotated` is set.
struct ViewArea {
  bool visible = false;
  bool rotated = false;
  Point corners[4] = {};  // around the rectangle
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// Either a sprite or a mask is enough. With no SpriteExists hook every instance is treated as a
// bare point.
bool HasShape(const CInstance* i) {
  if (!g_PassHooks.SpriteExists) return false;
  return g_PassHooks.SpriteExists(i->sprite_index) || g_PassHooks.SpriteExists(i->mask_index);
}

void RefreshBox(CInstance* i) {
  if ((i->instanceFlags & kInstanceFlagBBoxDirty) && g_PassHooks.ComputeBoundingBox)
    g_PassHooks.ComputeBoundingBox(i);
}

void BoxCorners(const CInstance* i, Point out[4]) {
  const float l = float(i->bbox_left), t = float(i->bbox_top), r = float(i->bbox_right),
              b = float(i->bbox_bottom);
  out[0] = {l, t};
  out[1] = {r, t};
  out[2] = {r, b};
  out[3] = {l, b};
}

void SetBounds(ViewArea* v) {
  float minX = v->corners[0].x, maxX = minX, minY = v->corners[0].y, maxY = minY;
  for (const Point& c : v->corners) {
    minX = std::min(minX, c.x);
    maxX = std::max(maxX, c.x);
    minY = std::min(minY, c.y);
    maxY = std::max(maxY, c.y);
  }
  // Rounds outward so the bounds never cut into the area: corners spanning 10.4 to 20.2 give 10
  // and 21.
  v->left = Double_FloorInt32(minX);
  v->top = Double_FloorInt32(minY);
  v->right = Double_SaturateInt32(std::ceil(maxX));
  v->bottom = Double_SaturateInt32(std::ceil(maxY));
}

ViewArea MakeViewArea(const RoomView& view) {
  ViewArea area;
  area.visible = view.visible;
  if (!view.visible) return area;
  if (g_NewerRuntime) {
    // Camera corners may form any rectangle, so the edge tests are always used for them.
    area.rotated = true;
    float c[8] = {};
    if (g_PassHooks.CameraViewCorners && g_PassHooks.CameraViewCorners(view.camera, c)) {
      for (int k = 0; k < 4; ++k) area.corners[k] = {c[2 * k], c[2 * k + 1]};
      SetBounds(&area);
    }
    return area;
  }
  const float x = view.viewX, y = view.viewY, w = view.viewWidth, h = view.viewHeight;
  area.corners[0] = {x, y};
  area.corners[1] = {x + w, y};
  area.corners[2] = {x + w, y + h};
  area.corners[3] = {x, y + h};
  if (view.angle > 0.0001f) {
    area.rotated = true;
    // The angle is in degrees and negated because y grows downwards, so a positive angle turns the
    // view anticlockwise on screen. For a 100 by 40 view at 90 degrees, the top left corner moves
    // from (-50, -20) to (-20, 50) relative to the centre.
    const double a = -double(view.angle) * 3.141592653589793 / 180.0;
    const double cx = x + w / 2.0, cy = y + h / 2.0, ca = std::cos(a), sa = std::sin(a);
    for (Point& p : area.corners) {
      const double dx = p.x - cx, dy = p.y - cy;
      p = {float(cx + dx * ca - dy * sa), float(cy + dx * sa + dy * ca)};
    }
  }
  SetBounds(&area);
  return area;
}

// True when the point lies strictly on the outer side of the edge from corner k.
bool OutsideEdge(const ViewArea& v, int k, Point p) {
  const Point a = v.corners[k], b = v.corners[(k + 1) % 4], opposite = v.corners[(k + 2) % 4];
  const auto side = [&](Point q) {
    return double(b.x - a.x) * double(q.y - a.y) - double(b.y - a.y) * double(q.x - a.x);
  };
  // The opposite corner shows which sign means inside, so the corners may run either way round.
  // For the edge (0,0) to (10,0) of a 10 by 10 square, `inner` is 100 and a point at y = -1 gives
  // -10: the product is negative, so it is outside. A point on the edge gives 0 and is not
  // outside.
  const double inner = side(opposite);
  return side(p) * inner < 0;
}

bool BoxOverlapsBounds(const CInstance* i, const ViewArea& v) {
  // Comparisons are strict, so a box that merely touches the bounds overlaps them.
  return !(i->bbox_right < v.left || i->bbox_left > v.right || i->bbox_bottom < v.top ||
           i->bbox_top > v.bottom);
}

// Some edge of the rotated rectangle has all four box corners on its outer side.
bool BoxOutsideRotated(const CInstance* i, const ViewArea& v) {
  Point box[4];
  BoxCorners(i, box);
  // All four corners must be beyond the same edge; corners beyond different edges prove nothing,
  // as the box may still span the area. This covers only the rectangle's own directions, so
  // callers first rule out separation along x and y with BoxOverlapsBounds.
  for (int k = 0; k < 4; ++k) {
    bool all = true;
    for (const Point& c : box) all = all && OutsideEdge(v, k, c);
    if (all) return true;
  }
  return false;
}

bool BoxInsideRotated(const CInstance* i, const ViewArea& v) {
  Point box[4];
  BoxCorners(i, box);
  // The area is convex, so checking the corners is enough. A corner lying on an edge still counts
  // as inside.
  for (int k = 0; k < 4; ++k)
    for (const Point& c : box)
      if (OutsideEdge(v, k, c)) return false;
  return true;
}

bool OutsideView(CInstance* i, const ViewArea& v) {
  if (HasShape(i)) {
    RefreshBox(i);
    if (!BoxOverlapsBounds(i, v)) return true;
    return v.rotated && BoxOutsideRotated(i, v);
  }
  if (i->x < float(v.left) || i->x > float(v.right) || i->y < float(v.top) ||
      i->y > float(v.bottom))
    return true;
  if (!v.rotated) return false;
  for (int k = 0; k < 4; ++k)
    if (OutsideEdge(v, k, {i->x, i->y})) return true;
  return false;
}

bool OnViewBoundary(CInstance* i, const ViewArea& v) {
  // A bare point has no extent and is never on a view's boundary.
  if (!HasShape(i)) return false;
  RefreshBox(i);
  if (!BoxOverlapsBounds(i, v)) return false;
  if (!v.rotated) {
    // Touching from within counts as on the boundary: in a view from 0 to 100, a box from 0 to 50
    // qualifies because its left is not greater than 0.
    return !(i->bbox_left > v.left && i->bbox_right < v.right && i->bbox_top > v.top &&
             i->bbox_bottom < v.bottom);
  }
  // A box larger than the view is neither inside nor outside, so it counts as on the boundary.
  return !BoxInsideRotated(i, v) && !BoxOutsideRotated(i, v);
}

void OutsideRoomPass(const CRoom& room) {
  const uint64_t serial = Pass_TakeSerial();
  const float w = float(room.width), h = float(room.height);
  Pass_ForEachListedInstance(kEvOther, kEvOutside, serial, [&](CInstance* i) {
    bool inside;
    if (HasShape(i)) {
      RefreshBox(i);
      inside = !(i->bbox_right < 0 || float(i->bbox_left) > w || i->bbox_bottom < 0 ||
                 float(i->bbox_top) > h);
    } else {
      inside = i->x >= 0 && i->x <= w && i->y >= 0 && i->y <= h;
    }
    if (inside) {
      // Coming back inside rearms the event for the next time the instance leaves.
      i->instanceFlags &= ~kInstanceFlagOutsideRoom;
      return;
    }
    // The flag makes this event run once per departure, not on every frame spent outside.
    if (!(i->instanceFlags & kInstanceFlagOutsideRoom)) Event_Perform(i, i, kEvOther, kEvOutside);
    i->instanceFlags |= kInstanceFlagOutsideRoom;
  });
}

void BoundaryPass(const CRoom& room) {
  const uint64_t serial = Pass_TakeSerial();
  const float w = float(room.width), h = float(room.height);
  Pass_ForEachListedInstance(kEvOther, kEvBoundary, serial, [&](CInstance* i) {
    bool crosses;
    if (HasShape(i)) {
      RefreshBox(i);
      // A box wholly outside passes this test too. No flag is kept here, so the event repeats
      // every frame while the condition holds.
      crosses = i->bbox_left < 0 || float(i->bbox_right) > w || i->bbox_top < 0 ||
                float(i->bbox_bottom) > h;
    } else {
      crosses = i->x < 0 || i->x > w || i->y < 0 || i->y > h;
    }
    if (crosses) Event_Perform(i, i, kEvOther, kEvBoundary);
  });
}

template <typename Test>
void ViewPass(const ViewArea (&areas)[kRoomSlots], int32_t firstEvent, Test&& test) {
  // One serial serves all views, so an instance created by the event of view 0 is not visited for
  // view 1.
  const uint64_t serial = Pass_TakeSerial();
  for (int n = 0; n < kRoomSlots; ++n) {
    if (!areas[n].visible) continue;
    Pass_ForEachListedInstance(kEvOther, firstEvent + n, serial, [&](CInstance* i) {
      if (test(i, areas[n])) Event_Perform(i, i, kEvOther, firstEvent + n);
    });
  }
}

}  // namespace

void Run_PerformOtherEvents() {
  PassProfileScope profile(6, 10);
  CRoom* room = g_RunRoom;
  if (!room) return;
  OutsideRoomPass(*room);
  BoundaryPass(*room);
  if (!room->viewsEnabled) return;
  ViewArea areas[kRoomSlots];
  // Areas are worked out once, after the room passes. A view changed by a handler in the view
  // passes therefore counts from the next frame. Empty slots keep `visible` false and are skipped.
  for (int n = 0; n < kRoomSlots; ++n)
    if (room->views[n]) areas[n] = MakeViewArea(*room->views[n]);
  ViewPass(areas, kEvOutsideView0, OutsideView);
  ViewPass(areas, kEvBoundaryView0, OnViewBoundary);
}
