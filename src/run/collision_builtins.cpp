// The collision, placement, distance and geometry built-ins of the game family.
#include <algorithm>

#include "core/rvalue.h"
#include "core/value_convert.h"
#include "data/ds_list.h"
#include "data/ds_tables.h"
#include "run/collision_queries.h"
#include "run/function_game.h"
#include "vm/instance.h"

namespace {

// Unpacks script arguments for the collision, placement, distance and geometry queries, calls the
// query and writes its answer into the result value. The shape and placement queries that return
// an instance pass nullptr and report a single id, while their list forms pass a local
// CollisionMatches and let FinishList move the matches into the script's list. The handlers are
// reached through kEntries, which Collision_ProvideGameFunctions hands over. Apart from
// place_empty they ignore the argument count they are given, so the counts in that table must
// agree with the indexes read here.
void CollisionSetReal(RValue& result, double v) {
  // The old value is released before it is overwritten; the other way round, whatever it held
  // could no longer be found to free.
  RValue_Free(&result);
  result.val = v;
  result.kind = KIND_NUMBER;
}

// Gives the result the boolean kind. Only position_meeting uses it; the other yes-or-no answers
// here are the numbers 1 and 0, so switching a handler between the two changes the kind a script
// receives.
void SetBool(RValue& result, bool b) {
  RValue_Free(&result);
  result.val = b ? 1.0 : 0.0;
  result.kind = KIND_BOOL;
}

// A null instance becomes -4, so a query without a match still yields a number.
void SetInstance(RValue& result, const CInstance* i) {
  CollisionSetReal(result, i ? double(i->id) : -4.0);
}

// Narrows to single precision, in which whole numbers are exact only up to 16777216: 16777217
// arrives as 16777216. Handlers that need the full value read it through D.
float F(RValue* args, int i) {
  return float(VXGetReal(args, i));
}

// place_meeting and position_meeting name self and other by their ids.
int32_t ResolveSelfOther(int32_t obj, CInstance* self, CInstance* other) {
  // When Instance_OfSelf yields nothing, -1 or -2 goes on unchanged to the query, as any other
  // object number does.
  if (obj == -1 && Instance_OfSelf(self)) return self->id;
  if (obj == -2 && Instance_OfSelf(other)) return other->id;
  return obj;
}

// Appends the matches to the list argument as ids, ordered by the squared distance of
// their positions from (rx, ry) when asked; the result is the number of matches.
void FinishList(RValue& result, RValue* args, int listArg, CollisionMatches& matches, float rx,
                float ry) {
  CDS_List* list = DsList_Arg(args, listArg);
  // The ordering flag must directly follow the list argument, so a handler names only the list's
  // index: 5 for collision_point_list puts the flag at 6.
  if (VXGetBool(args, listArg + 1)) {
    // Distance is measured to the instance's position, not to its box. Squares order the same way
    // as distances, so no root is needed: from (0, 0), an instance at (3, 4) scores 25 and comes
    // before one at (6, 0), which scores 36.
    auto d2 = [&](const CInstance* i) {
      const float dx = i->x - rx, dy = i->y - ry;
      return dx * dx + dy * dy;
    };
    // The stable sort keeps instances at equal distance in the order in which the query found
    // them.
    std::stable_sort(matches.begin(), matches.end(),
                     [&](const CInstance* a, const CInstance* b) { return d2(a) < d2(b); });
  }
  for (CInstance* i : matches) {
    RValue id(double(i->id));
    list->Add(&id);
  }
  // Counts this query's matches, not the list's length: 3 matches added to a list of 2 return 3
  // and leave 5 entries.
  CollisionSetReal(result, double(matches.size()));
}

// ---- Shape queries ---------------------------------------------------------------------

void F_CollisionPoint(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
  SetInstance(result, Collision_Point(self, F(args, 0), F(args, 1), VXGetInt32(args, 2),
                                      VXGetBool(args, 3), VXGetBool(args, 4), nullptr));
}

// Keeps x and y in locals because they serve twice, as the tested point and as the centre for
// ordering.
void F_CollisionPointList(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
  CollisionMatches m;
  const float x = F(args, 0), y = F(args, 1);
  Collision_Point(self, x, y, VXGetInt32(args, 2), VXGetBool(args, 3), VXGetBool(args, 4), &m);
  FinishList(result, args, 5, m, x, y);
}

void F_CollisionRectangle(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
  SetInstance(result, Collision_Rectangle(self, F(args, 0), F(args, 1), F(args, 2), F(args, 3),
                                          VXGetInt32(args, 4), VXGetBool(args, 5),
                                          VXGetBool(args, 6), nullptr));
}

// Orders from the middle of the rectangle: corners (10, 20) and (30, 40) measure from (20, 30).
void F_CollisionRectangleList(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
  CollisionMatches m;
  const float x1 = F(args, 0), y1 = F(args, 1), x2 = F(args, 2), y2 = F(args, 3);
  Collision_Rectangle(self, x1, y1, x2, y2, VXGetInt32(args, 4), VXGetBool(args, 5),
                      VXGetBool(args, 6), &m);
  FinishList(result, args, 7, m, (x1 + x2) / 2, (y1 + y2) / 2);
}

// A circle is queried as the ellipse inscribed in its bounding square: centre (100, 50) with
// radius 10 passes 90, 40, 110, 60. A negative radius only swaps the corners.
void F_CollisionCircle(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
  const float x = F(args, 0), y = F(args, 1), r = F(args, 2);
  SetInstance(result, Collision_Ellipse(self, x - r, y - r, x + r, y + r, VXGetInt32(args, 3),
                                        VXGetBool(args, 4), VXGetBool(args, 5), nullptr));
}

// Having one radius instead of a second corner, the circle takes one argument less than the
// ellipse, so its list sits at index 6, not 7.
void F_CollisionCircleList(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
  CollisionMatches m;
  const float x = F(args, 0), y = F(args, 1), r = F(args, 2);
  Collision_Ellipse(self, x - r, y - r, x + r, y + r, VXGetInt32(args, 3), VXGetBool(args, 4),
                    VXGetBool(args, 5), &m);
  FinishList(result, args, 6, m, x, y);
}

void F_CollisionEllipse(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
  SetInstance(result, Collision_Ellipse(self, F(args, 0), F(args, 1), F(args, 2), F(args, 3),
                                        VXGetInt32(args, 4), VXGetBool(args, 5), VXGetBool(args, 6),
                                        nullptr));
}

void F_CollisionEllipseList(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
  CollisionMatches m;
  const float x1 = F(args, 0), y1 = F(args, 1), x2 = F(args, 2), y2 = F(args, 3);
  Collision_Ellipse(self, x1, y1, x2, y2, VXGetInt32(args, 4), VXGetBool(args, 5),
                    VXGetBool(args, 6), &m);
  FinishList(result, args, 7, m, (x1 + x2) / 2, (y1 + y2) / 2);
}

void F_CollisionLine(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
  SetInstance(result,
              Collision_Line(self, F(args, 0), F(args, 1), F(args, 2), F(args, 3),
                             VXGetInt32(args, 4), VXGetBool(args, 5), VXGetBool(args, 6), nullptr));
}

// Orders from the line's first end, not its middle as the rectangle and ellipse do, so swapping
// the ends can reverse the list.
void F_CollisionLineList(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
  CollisionMatches m;
  const float x1 = F(args, 0), y1 = F(args, 1);
  Collision_Line(self, x1, y1, F(args, 2), F(args, 3), VXGetInt32(args, 4), VXGetBool(args, 5),
                 VXGetBool(args, 6), &m);
  FinishList(result, args, 7, m, x1, y1);
}

// ---- Placement queries -----------------------------------------------------------------

void F_InstancePlace(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
  SetInstance(result,
              Collision_InstancePlace(self, F(args, 0), F(args, 1), VXGetInt32(args, 2), nullptr));
}

// Orders from the place being tried, (x, y), rather than from where the calling instance now
// stands.
void F_InstancePlaceList(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
  CollisionMatches m;
  const float x = F(args, 0), y = F(args, 1);
  Collision_InstancePlace(self, x, y, VXGetInt32(args, 2), &m);
  FinishList(result, args, 3, m, x, y);
}

// The calling instance is not passed on, so the query cannot tell it from the others.
void F_InstancePosition(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  SetInstance(result,
              Collision_InstancePosition(F(args, 0), F(args, 1), VXGetInt32(args, 2), nullptr));
}

void F_InstancePositionList(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  CollisionMatches m;
  const float x = F(args, 0), y = F(args, 1);
  Collision_InstancePosition(x, y, VXGetInt32(args, 2), &m);
  FinishList(result, args, 3, m, x, y);
}

// Resolves the object number first, so that -1 and -2 reach the command as the ids of the two
// instances taking part.
void F_PlaceMeeting(RValue& result, CInstance* self, CInstance* other, int, RValue* args) {
  const int32_t obj = ResolveSelfOther(VXGetInt32(args, 2), self, other);
  CollisionSetReal(result, Command_PlaceMeeting(self, obj, F(args, 0), F(args, 1)) ? 1.0 : 0.0);
}

void F_PlaceEmpty(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
  // The third argument is optional, so argc must be checked before it is read. Without it the
  // object number is -3, the same one position_empty uses.
  const int32_t obj = argc > 2 ? VXGetInt32(args, 2) : -3;
  CollisionSetReal(result, Command_PlaceEmpty(self, F(args, 0), F(args, 1), obj) ? 1.0 : 0.0);
}

void F_PlaceFree(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
  CollisionSetReal(result, Command_PlaceFree(self, F(args, 0), F(args, 1)) ? 1.0 : 0.0);
}

void F_PositionEmpty(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  // The answer is inverted: an instance found at the point gives 0, none gives 1.
  CollisionSetReal(result,
                   Collision_InstancePosition(F(args, 0), F(args, 1), -3, nullptr) ? 0.0 : 1.0);
}

void F_PositionMeeting(RValue& result, CInstance* self, CInstance* other, int, RValue* args) {
  const int32_t obj = ResolveSelfOther(VXGetInt32(args, 2), self, other);
  SetBool(result, Collision_PositionMeeting(F(args, 0), F(args, 1), obj));
}

// ---- Distances -------------------------------------------------------------------------

void F_InstanceNearest(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  SetInstance(result,
              Collision_InstanceNearest(F(args, 0), F(args, 1), VXGetInt32(args, 2), false));
}

// Shares its query with instance_nearest; only the last argument, true here, turns the search to
// the far end.
void F_InstanceFurthest(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  SetInstance(result, Collision_InstanceNearest(F(args, 0), F(args, 1), VXGetInt32(args, 2), true));
}

// Passes other along with the unresolved object number, since ResolveSelfOther is not applied
// here.
void F_DistanceToObject(RValue& result, CInstance* self, CInstance* other, int, RValue* args) {
  CollisionSetReal(result, Collision_DistanceToObject(self, VXGetInt32(args, 0), other));
}

void F_DistanceToPoint(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
  CollisionSetReal(result, Collision_DistanceToPoint(self, F(args, 0), F(args, 1)));
}

// ---- Geometry --------------------------------------------------------------------------

double D(RValue* args, int i) {
  return VXGetReal(args, i);
}

void F_PointInRectangle(RValue& result, CInstance*, CInstance*, int, RValue* a) {
  CollisionSetReal(result,
                   Geometry_PointInRectangle(D(a, 0), D(a, 1), D(a, 2), D(a, 3), D(a, 4), D(a, 5)));
}

void F_PointInTriangle(RValue& result, CInstance*, CInstance*, int, RValue* a) {
  CollisionSetReal(result, Geometry_PointInTriangle(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4),
                                                    F(a, 5), F(a, 6), F(a, 7)));
}

void F_PointInCircle(RValue& result, CInstance*, CInstance*, int, RValue* a) {
  CollisionSetReal(result, Geometry_PointInCircle(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4)));
}

// Passes the geometry function's number through as it is, without reducing it to 1 or 0.
void F_RectangleInRectangle(RValue& result, CInstance*, CInstance*, int, RValue* a) {
  CollisionSetReal(result, Geometry_RectangleInRectangle(D(a, 0), D(a, 1), D(a, 2), D(a, 3),
                                                         D(a, 4), D(a, 5), D(a, 6), D(a, 7)));
}

void F_RectangleInTriangle(RValue& result, CInstance*, CInstance*, int, RValue* a) {
  CollisionSetReal(
      result, Geometry_RectangleInTriangle(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5),
                                           F(a, 6), F(a, 7), F(a, 8), F(a, 9)));
}

void F_RectangleInCircle(RValue& result, CInstance*, CInstance*, int, RValue* a) {
  CollisionSetReal(result, Geometry_RectangleInCircle(D(a, 0), D(a, 1), D(a, 2), D(a, 3), D(a, 4),
                                                      D(a, 5), D(a, 6)));
}

// Each row holds the script name, the handler and the argument count. A count must cover the
// highest index its handler reads: collision_line_list reads up to 8, hence 9. The -1 of
// place_empty goes with its optional third argument. The table is static, so its rows stay valid
// after they are handed over.
const GameFunctionEntry kEntries[] = {
    {"place_free", F_PlaceFree, 2},
    {"place_empty", F_PlaceEmpty, -1},
    {"place_meeting", F_PlaceMeeting, 3},
    {"distance_to_point", F_DistanceToPoint, 2},
    {"distance_to_object", F_DistanceToObject, 1},
    {"collision_point", F_CollisionPoint, 5},
    {"collision_point_list", F_CollisionPointList, 7},
    {"collision_rectangle", F_CollisionRectangle, 7},
    {"collision_rectangle_list", F_CollisionRectangleList, 9},
    {"collision_circle", F_CollisionCircle, 6},
    {"collision_circle_list", F_CollisionCircleList, 8},
    {"collision_ellipse", F_CollisionEllipse, 7},
    {"collision_ellipse_list", F_CollisionEllipseList, 9},
    {"collision_line", F_CollisionLine, 7},
    {"collision_line_list", F_CollisionLineList, 9},
    {"instance_position", F_InstancePosition, 3},
    {"instance_position_list", F_InstancePositionList, 5},
    {"instance_nearest", F_InstanceNearest, 3},
    {"instance_furthest", F_InstanceFurthest, 3},
    {"instance_place", F_InstancePlace, 3},
    {"instance_place_list", F_InstancePlaceList, 5},
    {"position_empty", F_PositionEmpty, 2},
    {"position_meeting", F_PositionMeeting, 3},
    {"point_in_rectangle", F_PointInRectangle, 6},
    {"point_in_triangle", F_PointInTriangle, 8},
    {"point_in_circle", F_PointInCircle, 5},
    {"rectangle_in_rectangle", F_RectangleInRectangle, 8},
    {"rectangle_in_triangle", F_RectangleInTriangle, 10},
    {"rectangle_in_circle", F_RectangleInCircle, 7},
};

}  // namespace

void Collision_ProvideGameFunctions() {
  // The count comes from the array's size, so a new row in kEntries is provided without a change
  // here.
  FunctionGame_Provide(kEntries, int32_t(sizeof(kEntries) / sizeof(kEntries[0])));
}
