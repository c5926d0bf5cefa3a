// The placement and collision queries shared by the movement commands, motion planning
// and the collision built-ins. `obj` is an object index, an instance id or all (-3).
// The queries share one global state during a tree search: one query at a time, and a
// query's callbacks never start another.
#pragma once
#include <cstdint>
#include <vector>

class CDS_List;
class CInstance;

// Each raises "current self is not an instance" when self is not an instance.
bool Command_PlaceFree(CInstance* self, float x, float y);
bool Command_PlaceEmpty(CInstance* self, float x, float y, int32_t obj);
// The first instance of obj that self would meet at (x, y), null when none; with a list,
// every such instance is appended to it.
CInstance* Command_InstancePlace(CInstance* self, float x, float y, int32_t obj, CDS_List* list);
bool Command_PlaceMeeting(CInstance* self, int32_t obj, float x, float y);
// The first instance of obj whose shape holds the point, null when none; with a list,
// every such instance is appended to it.
CInstance* Command_InstancePosition(float x, float y, int32_t obj, CDS_List* list);

// The shape queries. With `matches` every match is appended and the answer is the first;
// without, the first match ends the query. `self` matters only for notme.
using CollisionMatches = std::vector<CInstance*>;
CInstance* Collision_Point(CInstance* self, float x, float y, int32_t obj, bool precise, bool notme,
                           CollisionMatches* matches);
CInstance* Collision_Rectangle(CInstance* self, float x1, float y1, float x2, float y2, int32_t obj,
                               bool precise, bool notme, CollisionMatches* matches);
// The ellipse inscribed in the rectangle; collision_circle passes (x - r, y - r, x + r, y + r).
CInstance* Collision_Ellipse(CInstance* self, float x1, float y1, float x2, float y2, int32_t obj,
                             bool precise, bool notme, CollisionMatches* matches);
CInstance* Collision_Line(CInstance* self, float x1, float y1, float x2, float y2, int32_t obj,
                          bool precise, bool notme, CollisionMatches* matches);
CInstance* Collision_InstancePlace(CInstance* self, float x, float y, int32_t obj,
                                   CollisionMatches* matches);
CInstance* Collision_InstancePosition(float x, float y, int32_t obj, CollisionMatches* matches);
// obj -1 and -2 must already be turned into ids.
bool Collision_PositionMeeting(float x, float y, int32_t obj);
// The walking forms of the queries that may search the tree (tests compare the two).
CInstance* Collision_RectangleWalk(CInstance* self, float x1, float y1, float x2, float y2,
                                   int32_t obj, bool precise, bool notme,
                                   CollisionMatches* matches);
CInstance* Collision_LineWalk(CInstance* self, float x1, float y1, float x2, float y2, int32_t obj,
                              bool precise, bool notme, CollisionMatches* matches);
CInstance* Collision_InstancePlaceWalk(CInstance* self, float x, float y, int32_t obj,
                                       CollisionMatches* matches);
bool Collision_PlaceEmptyWalk(CInstance* self, float x, float y, int32_t obj);

CInstance* Collision_InstanceNearest(float x, float y, int32_t obj, bool furthest);
float Collision_DistanceToObject(CInstance* self, int32_t obj, CInstance* other);
double Collision_DistanceToPoint(CInstance* self, float x, float y);

// The pure geometry tests.
bool Geometry_PointInRectangle(double px, double py, double x1, double y1, double x2, double y2);
bool Geometry_PointInTriangle(float px, float py, float x1, float y1, float x2, float y2, float x3,
                              float y3);
bool Geometry_PointInCircle(float px, float py, float cx, float cy, float r);
// 0 apart, 1 the source inside the destination, 2 touching or crossing.
int32_t Geometry_RectangleInRectangle(double sx1, double sy1, double sx2, double sy2, double dx1,
                                      double dy1, double dx2, double dy2);
int32_t Geometry_RectangleInTriangle(float sx1, float sy1, float sx2, float sy2, float x1, float y1,
                                     float x2, float y2, float x3, float y3);
int32_t Geometry_RectangleInCircle(double sx1, double sy1, double sx2, double sy2, double cx,
                                   double cy, double r);

// Hands the collision built-ins to the game family.
void Collision_ProvideGameFunctions();
