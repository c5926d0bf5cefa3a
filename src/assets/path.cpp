// The path table: control points, the built curve, positions along it and path drawing.
#include "assets/path.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "assets/asset_reader.h"
#include "assets/game_image.h"
#include "core/rvalue.h"
#include "core/value_convert.h"
#include "vm/function_registry.h"
#include "vm/runtime_error.h"

// Keeps the table of paths, turns control points into a measured curve and answers where a
// fraction of its length lies. A change to a path edits its control points or settings and then
// rebuilds the derived curve, which position queries and drawing read. Paths live in a table
// addressed by index, with a second list of names running beside it. Script built-ins look a path
// up in that table and call its methods. Drawing goes through the hooks below and does nothing
// until the line-strip hook is set.
void (*g_PathDrawLineStrip)(const PathDrawVertex* vertices, int count) = nullptr;
float (*g_PathDrawDepth)() = nullptr;
uint32_t (*g_PathDrawColour)() = nullptr;

namespace {

// Owns the paths. A deleted path leaves a null slot, so the other indices stay valid; g_pathNames
// must always have the same size.
std::vector<CPath*> g_paths;
std::vector<std::string> g_pathNames;

PathPoint Mid(const PathPoint& a, const PathPoint& b) {
  return {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.speed + b.speed) / 2};
}

// Left squared to save a root; callers compare with 16 to test for a distance of 4.
float Squared(const PathPoint& a, const PathPoint& b) {
  return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}

std::string NewPathName(size_t n) {
  char name[64];
  snprintf(name, sizeof(name), "__newpath%d", int(n));
  return name;
}

}  // namespace

// Record layout: name reference at 0 (read by Path_Load), kind at 4, closed at 8, precision at 12,
// point count at 16, then 12 bytes per point from 20. Three points thus end at byte 56. If the
// point check fails, the settings are already replaced but the points are not.
bool CPath::LoadFromChunk(const GameImage& image, uint32_t record) {
  if (!AssetRecord_Check(image, record, 20, "path record")) return false;
  kind = image.I32(record + 4);
  closed = image.U32(record + 8) != 0;
  precision = image.I32(record + 12);
  const uint32_t count = image.U32(record + 16);
  // The count is widened before multiplying so that a huge one cannot wrap to a small size and
  // pass the check.
  if (!AssetRecord_Check(image, record + 20, uint64_t(count) * 12, "path points")) return false;
  points.clear();
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* p = image.data + record + 20 + 12 * i;
    points.push_back({LoadF32(p), LoadF32(p + 4), LoadF32(p + 8)});
  }
  Rebuild();
  return true;
}

// Derives internal and length from points, kind, closed and precision, so whatever changes one of
// these must bring the curve up to date. Each entry stores the distance travelled so far: an open
// straight path through (0,0), (3,4) and (3,10) gets 0, 5 and 11, and length 11. Fewer than two
// entries give length 0.
void CPath::Rebuild() {
  internal.clear();
  if (kind == 1) {
    BuildSmooth();
  } else {
    BuildStraight();
  }
  length = 0;
  for (size_t i = 0; i < internal.size(); ++i) {
    if (i == 0) {
      internal[i].distance = 0;
      continue;
    }
    const float dx = internal[i].x - internal[i - 1].x, dy = internal[i].y - internal[i - 1].y;
    internal[i].distance = internal[i - 1].distance + std::sqrt(dx * dx + dy * dy);
  }
  if (internal.size() >= 2) length = internal.back().distance;
}

void CPath::BuildStraight() {
  for (const PathPoint& p : points) internal.push_back({p.x, p.y, p.speed, 0});
  // The start is repeated so that the way back to it is an ordinary segment with its own length;
  // three closed points give four entries.
  if (closed && !points.empty()) internal.push_back({points[0].x, points[0].y, points[0].speed, 0});
}

// Halves a quadratic curve that starts at s, is pulled towards c and ends at e. The point m lies
// on the curve at its middle: for (0,0), (8,0), (8,8) it is (6,2). Only middles are added, never s
// or e, so the caller supplies the ends. Depth bounds the result to 2^depth - 1 points, 15 at
// depth 4.
void CPath::BuildPiece(PathPoint s, PathPoint c, PathPoint e, int depth) {
  if (depth == 0) return;
  const PathPoint m = {(s.x + 2 * c.x + e.x) / 4, (s.y + 2 * c.y + e.y) / 4,
                       (s.speed + 2 * c.speed + e.speed) / 4};
  // First half, middle, second half: this order keeps the entries sorted along the curve, which
  // the running distances rely on. A half is split further only while its control point is more
  // than 4 away from its end.
  if (Squared(s, c) > 16) BuildPiece(s, Mid(s, c), m, depth - 1);
  internal.push_back({m.x, m.y, m.speed, 0});
  if (Squared(c, e) > 16) BuildPiece(m, Mid(c, e), e, depth - 1);
}

// Rounds each corner with a piece running from the middle of the side before it to the middle of
// the side after it, so neighbouring pieces meet at the same spot. The curve passes near the inner
// control points, not through them.
void CPath::BuildSmooth() {
  const int n = int(points.size());
  if (n == 0) return;
  if (!closed) internal.push_back({points[0].x, points[0].y, points[0].speed, 0});
  // A closed path rounds all n corners, with the remainder wrapping the indices: for n = 4 the
  // last piece uses points 3, 0 and 1. An open path has no corner at its ends, so only 1 to n - 2
  // are rounded.
  const int last = closed ? n : n - 2;
  for (int i = 1; i <= last; ++i) {
    const PathPoint& a = points[size_t((i - 1) % n)];
    const PathPoint& b = points[size_t(i % n)];
    const PathPoint& c = points[size_t((i + 1) % n)];
    BuildPiece(Mid(a, b), b, Mid(b, c), precision);
  }
  if (!closed) {
    internal.push_back(
        {points[size_t(n - 1)].x, points[size_t(n - 1)].y, points[size_t(n - 1)].speed, 0});
  } else if (!internal.empty()) {
    // Closes the loop on the first curve entry, since a control point is not on the curve. At
    // precision 0 no piece adds anything and internal stays empty.
    internal.push_back(internal[0]);
  }
}

int32_t CPath::AddPoint(float x, float y, float speed) {
  points.push_back({x, y, speed});
  // A point at the end of an open straight path only adds one segment: it is added as the
  // whole build would add it, so that a path grown point by point (a planner's walk of
  // thousands of steps) costs as many steps as it has points, not their square.
  if (kind != 1 && !closed && internal.size() + 1 == points.size()) {
    // The size test above, made after the push, shows that internal has one entry per earlier
    // point: 3 entries beside 4 points. Otherwise the curve is rebuilt whole.
    float distance = 0;
    if (!internal.empty()) {
      const PathInternalPoint& last = internal.back();
      const float dx = x - last.x, dy = y - last.y;
      distance = last.distance + std::sqrt(dx * dx + dy * dy);
    }
    internal.push_back({x, y, speed, distance});
    if (internal.size() >= 2) length = distance;
    return int32_t(points.size()) - 1;
  }
  Rebuild();
  return int32_t(points.size()) - 1;
}

void CPath::InsertPoint(int32_t n, float x, float y, float speed) {
  // n may equal the count, which appends; ChangePoint and DeletePoint need an existing point.
  // Out-of-range numbers are ignored.
  if (n < 0 || n > GetCount()) return;
  points.insert(points.begin() + n, PathPoint{x, y, speed});
  Rebuild();
}

void CPath::ChangePoint(int32_t n, float x, float y, float speed) {
  if (n < 0 || n >= GetCount()) return;
  points[size_t(n)] = {x, y, speed};
  Rebuild();
}

void CPath::DeletePoint(int32_t n) {
  if (n < 0 || n >= GetCount()) return;
  points.erase(points.begin() + n);
  Rebuild();
}

// Sets directly what a rebuild without points would give. Kind, closed and precision are kept for
// points added later.
void CPath::Clear() {
  points.clear();
  internal.clear();
  length = 0;
}

void CPath::Assign(const CPath& other) {
  kind = other.kind;
  closed = other.closed;
  precision = other.precision;
  points = other.points;
  // The curve is derived again from the copied settings rather than copied.
  Rebuild();
}

// Takes only the control points; this path keeps its own kind, closed flag and precision.
void CPath::Append(const CPath* other) {
  if (!other || other->points.empty()) return;
  const std::vector<PathPoint> added = other->points;  // `other` may be this path
  points.insert(points.end(), added.begin(), added.end());
  Rebuild();
}

void CPath::SetKind(int32_t k) {
  // Any value other than 1 means straight, so 2 is stored as 0.
  kind = k == 1 ? 1 : 0;
  Rebuild();
}

void CPath::SetClosed(bool b) {
  closed = b;
  Rebuild();
}

void CPath::SetPrecision(int32_t p) {
  // Each step up can double the points of a corner, so the limit of 8 holds a corner to 255.
  precision = std::clamp(p, 0, 8);
  Rebuild();
}

PathPoint CPath::GetPoint(int32_t n) const {
  if (n < 0 || n >= GetCount()) return {0, 0, 0};
  return points[size_t(n)];
}

void CPath::GetPosition(float t, float* x, float* y, float* speed) const {
  // A single query has no earlier segment to go on from, so it searches from the start.
  size_t segment = 0;
  PositionFrom(t, &segment, x, y, speed);
}

// Finds the segment that holds the distance length * t and interpolates in it, speed included.
// With distances 0, 4 and 10, t = 0.7 aims at 7: the second segment, at (7 - 4) / 6 = 0.5 of its
// way. Values of t outside 0 to 1 give the ends. The search never steps back, so a caller reusing
// *segment must not lower t.
void CPath::PositionFrom(float t, size_t* segment, float* x, float* y, float* speed) const {
  if (internal.empty()) {
    *x = 0;
    *y = 0;
    *speed = 100;
    return;
  }
  // The two empty branches below keep this first entry as the answer, for a path without extent
  // and for t at or before the start.
  const PathInternalPoint* p = &internal[0];
  if (internal.size() == 1 || length == 0) {
  } else if (t <= 0) {
  } else if (t >= 1) {
    p = &internal.back();
  } else {
    const float target = length * t;
    // The first segment whose end lies past the target: the distances only grow, so a
    // larger target never finds an earlier one.
    size_t i = *segment < internal.size() - 1 ? *segment : 0;
    while (i < internal.size() - 2 && target >= internal[i + 1].distance) ++i;
    *segment = i;
    const PathInternalPoint& a = internal[i];
    const PathInternalPoint& b = internal[i + 1];
    // A segment without length, as doubled points make, would divide by zero below.
    if (a.distance == b.distance) {
      p = &a;
    } else {
      const float f = (target - a.distance) / (b.distance - a.distance);
      *x = a.x + (b.x - a.x) * f;
      *y = a.y + (b.y - a.y) * f;
      *speed = a.speed + (b.speed - a.speed) * f;
      return;
    }
  }
  *x = p->x;
  *y = p->y;
  *speed = p->speed;
}

float CPath::GetX(float t) const {
  float x, y, s;
  GetPosition(t, &x, &y, &s);
  return x;
}
float CPath::GetY(float t) const {
  float x, y, s;
  GetPosition(t, &x, &y, &s);
  return y;
}
float CPath::GetSpeed(float t) const {
  float x, y, s;
  GetPosition(t, &x, &y, &s);
  return s;
}

void CPath::Shift(float dx, float dy) {
  for (PathPoint& p : points) {
    p.x += dx;
    p.y += dy;
  }
  Rebuild();
}

// Applies transform to each control point as an offset from the centre of the points' bounding
// box, then rebuilds. The centre is that of the control points, not of the curve. Without points
// the loops do nothing.
template <typename F>
void CPath::AboutCentre(F&& transform) {
  float minX = 1e8f, minY = 1e8f, maxX = -1e8f, maxY = -1e8f;
  for (const PathPoint& p : points) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  const float cx = (minX + maxX) / 2, cy = (minY + maxY) / 2;
  for (PathPoint& p : points) {
    float x = p.x - cx, y = p.y - cy;
    transform(&x, &y);
    p.x = x + cx;
    p.y = y + cy;
  }
  Rebuild();
}

// Points at x = 0 and x = 10 with sx = 2 have their centre at 5 and move to -5 and 15. Point
// speeds are not scaled.
void CPath::Scale(float sx, float sy) {
  AboutCentre([&](float* x, float* y) {
    *x *= sx;
    *y *= sy;
  });
}

void CPath::Rotate(float degrees) {
  const float a = degrees * 3.1415927f / 180.0f;
  const float c = std::cos(a), s = std::sin(a);
  AboutCentre([&](float* x, float* y) {
    // Both results are computed before either is stored, as each needs the old x and y. At 90
    // degrees the offset (1,0) becomes (0,-1), a counter-clockwise turn where y grows downwards.
    const float nx = c * *x + s * *y;
    const float ny = c * *y - s * *x;
    *x = nx;
    *y = ny;
  });
}

void CPath::Mirror() {
  AboutCentre([](float* x, float*) { *x = -*x; });
}

void CPath::Flip() {
  AboutCentre([](float*, float* y) { *y = -*y; });
}

void CPath::Reverse() {
  if (points.size() < 2) return;
  std::reverse(points.begin(), points.end());
  Rebuild();
}

// When not absolute, the path is moved so that its start falls on (x, y); when absolute, x and y
// are added to its own coordinates.
void CPath::Draw(float x, float y, bool absolute) const {
  float ox = x, oy = y;
  if (!absolute) {
    float sx, sy, sp;
    GetPosition(0, &sx, &sy, &sp);
    ox -= sx;
    oy -= sy;
  }
  // A vertex each 4 pixels along; a path far longer than any room (a script's huge
  // coordinates) takes the most steps instead, so that its vertices stay a small block,
  // and one whose length is no number draws nothing.
  constexpr int kMostSteps = 1 << 20;
  const float steps = length / 4;
  // The negated test also catches a length that is not a number, as every comparison with it is
  // false. The cap comes before the conversion because a float beyond int's range has no defined
  // result.
  const int n = !(steps >= 0)                ? 0
                : steps >= float(kMostSteps) ? kMostSteps
                                             : int(std::nearbyint(steps));
  if (n == 0 || !g_PathDrawLineStrip) return;
  // A closed path takes one more vertex, at t = 1, to return to its start: length 40 gives 10
  // steps and 11 vertices.
  const int count = closed ? n + 1 : n;
  std::vector<PathDrawVertex> v(static_cast<size_t>(count));
  const float z = g_PathDrawDepth ? g_PathDrawDepth() : 0.0f;
  const uint32_t colour = g_PathDrawColour ? g_PathDrawColour() : 0xFFFFFFFFu;
  // Kept across the loop: t only grows, so the search goes on from the last segment and the whole
  // walk passes the curve once.
  size_t segment = 0;
  for (int i = 0; i < count; ++i) {
    float px, py, ps;
    PositionFrom(float(i) / float(n), &segment, &px, &py, &ps);
    v[size_t(i)] = {px + ox, py + oy, z, colour};
  }
  g_PathDrawLineStrip(v.data(), count);
}

// ---- table ------------------------------------------------------------------------

void Path_Init() {
  // Empties the table, so pointers obtained from Path_Data before this no longer point to a path.
  // Null slots need no test, since deleting null does nothing.
  for (CPath* p : g_paths) delete p;
  g_paths.clear();
  g_pathNames.clear();
}

void Path_Free() {
  Path_Init();
}

bool Path_Load(uint8_t* data, uint32_t length, const GameImage& image) {
  std::vector<uint32_t> records;
  // A list that can't be read leaves the current table untouched and still returns true.
  if (!AssetList_Read(ByteRange{data, length}, 0, &records)) return true;
  Path_Init();
  g_paths.assign(records.size(), nullptr);
  g_pathNames.assign(records.size(), std::string());
  for (size_t i = 0; i < records.size(); ++i) {
    // A zero record keeps its null slot, so later paths keep their indices.
    if (records[i] == 0) continue;
    auto* p = new CPath;
    // Stored before loading, so the table already owns the path if its record turns out damaged.
    // Loading then stops, and the later slots stay null.
    g_paths[i] = p;
    if (!p->LoadFromChunk(image, records[i])) break;
    const char* name = AssetName_Read(image, image.U32(records[i]));
    g_pathNames[i] = name ? name : "";
  }
  return true;
}

CPath* Path_Data(int32_t index) {
  if (index < 0 || index >= int32_t(g_paths.size())) return nullptr;
  return g_paths[size_t(index)];
}
bool Path_Exists(int32_t index) {
  return Path_Data(index) != nullptr;
}
const char* Path_GetName(int32_t index) {
  // The pointer leads into the name list and may become invalid once a path is added or deleted.
  return Path_Data(index) ? g_pathNames[size_t(index)].c_str() : "<undefined>";
}
// Counts slots, including deleted ones, and so bounds the indices; Path_CountUsed counts the paths
// that exist. Three slots with one deleted give 3 and 2.
int32_t Path_GetCount() {
  return int32_t(g_paths.size());
}
int32_t Path_CountUsed() {
  return int32_t(std::count_if(g_paths.begin(), g_paths.end(), [](CPath* p) { return p; }));
}
// The match is exact in case and the lowest index wins. The slot test keeps an empty name from
// matching a deleted path.
int32_t Path_Find(const char* name) {
  if (!name) return -1;
  for (size_t i = 0; i < g_paths.size(); ++i)
    if (g_paths[i] && g_pathNames[i] == name) return int32_t(i);
  return -1;
}

// New paths go to the end and deleted slots are not filled again, so an old index can't come to
// mean a newly added path.
int32_t Path_Add() {
  const size_t n = g_paths.size();
  g_paths.push_back(new CPath);
  g_pathNames.push_back(NewPathName(n));
  return int32_t(n);
}

int32_t Path_Duplicate(int32_t index) {
  CPath* src = Path_Data(index);
  if (!src) return -1;
  const size_t n = g_paths.size();
  auto* p = new CPath;
  p->Assign(*src);
  g_paths.push_back(p);
  // The copy gets a generated name from its own index, not the name of its source.
  g_pathNames.push_back(NewPathName(n));
  return int32_t(n);
}

bool Path_Assign(int32_t target, int32_t source) {
  CPath* src = Path_Data(source);
  if (!src || target < 0 || target >= Path_GetCount()) return false;
  if (target == source) {
    VM_ThrowError("ERROR: Can not assign a path to itself!");
  }
  // An empty slot inside the table is a valid target and gets a path here; its name stays as it
  // was.
  if (!g_paths[size_t(target)]) g_paths[size_t(target)] = new CPath;
  g_paths[size_t(target)]->Assign(*src);
  return true;
}

bool Path_Delete(int32_t index) {
  CPath* p = Path_Data(index);
  if (!p) return false;
  delete p;
  g_paths[size_t(index)] = nullptr;
  g_pathNames[size_t(index)].clear();
  return true;
}

// ---- built-ins --------------------------------------------------------------------

namespace {

CPath* ArgPath(RValue* a) {
  return Path_Data(VXGetInt32(a, 0));
}

// A missing path gives the third macro argument. A point number out of range on an existing path
// is different: GetPoint answers with zeros, so the coordinate reads 0 and not -1.
#define PATH_GETTER(fn, expr, missing)                         \
  void fn(RValue& r, CInstance*, CInstance*, int, RValue* a) { \
    CPath* p = ArgPath(a);                                     \
    r = p ? double(expr) : double(missing);                    \
  }
PATH_GETTER(F_PathExists, 1, 0)
PATH_GETTER(F_Length, p->GetLength(), -1)
PATH_GETTER(F_Kind, p->GetKind(), -1)
PATH_GETTER(F_Closed, p->GetClosed() ? 1 : 0, 0)
PATH_GETTER(F_Precision, p->GetPrecision(), -1)
PATH_GETTER(F_Number, p->GetCount(), -1)
PATH_GETTER(F_PointX, p->GetPoint(VXGetInt32(a, 1)).x, -1)
PATH_GETTER(F_PointY, p->GetPoint(VXGetInt32(a, 1)).y, -1)
PATH_GETTER(F_PointSpeed, p->GetPoint(VXGetInt32(a, 1)).speed, -1)
PATH_GETTER(F_X, p->GetX(float(VXGetReal(a, 1))), -1)
PATH_GETTER(F_Y, p->GetY(float(VXGetReal(a, 1))), -1)
PATH_GETTER(F_Speed, p->GetSpeed(float(VXGetReal(a, 1))), -1)
#undef PATH_GETTER

void F_PathName(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  RValue_SetString(&r, Path_GetName(VXGetInt32(a, 0)));
}

// The statement runs only for an existing path; otherwise the call passes silently. Argument 0 is
// the path, so the method's own values start at 1.
#define PATH_CHANGE(fn, stmt)                                \
  void fn(RValue&, CInstance*, CInstance*, int, RValue* a) { \
    if (CPath* p = ArgPath(a)) stmt;                         \
  }
PATH_CHANGE(F_SetKind, p->SetKind(VXGetInt32(a, 1)))
PATH_CHANGE(F_SetClosed, p->SetClosed(VXGetBool(a, 1)))
PATH_CHANGE(F_SetPrecision, p->SetPrecision(VXGetInt32(a, 1)))
PATH_CHANGE(F_AddPoint,
            p->AddPoint(float(VXGetReal(a, 1)), float(VXGetReal(a, 2)), float(VXGetReal(a, 3))))
PATH_CHANGE(F_InsertPoint, p->InsertPoint(VXGetInt32(a, 1), float(VXGetReal(a, 2)),
                                          float(VXGetReal(a, 3)), float(VXGetReal(a, 4))))
PATH_CHANGE(F_ChangePoint, p->ChangePoint(VXGetInt32(a, 1), float(VXGetReal(a, 2)),
                                          float(VXGetReal(a, 3)), float(VXGetReal(a, 4))))
PATH_CHANGE(F_DeletePoint, p->DeletePoint(VXGetInt32(a, 1)))
PATH_CHANGE(F_ClearPoints, p->Clear())
PATH_CHANGE(F_Reverse, p->Reverse())
PATH_CHANGE(F_Mirror, p->Mirror())
PATH_CHANGE(F_Flip, p->Flip())
PATH_CHANGE(F_Rotate, p->Rotate(float(VXGetReal(a, 1))))
PATH_CHANGE(F_Rescale, p->Scale(float(VXGetReal(a, 1)), float(VXGetReal(a, 2))))
PATH_CHANGE(F_Shift, p->Shift(float(VXGetReal(a, 1)), float(VXGetReal(a, 2))))
#undef PATH_CHANGE

void F_PathAdd(RValue& r, CInstance*, CInstance*, int, RValue*) {
  r = double(Path_Add());
}
void F_Duplicate(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  const int32_t n = Path_Duplicate(VXGetInt32(a, 0));
  if (n < 0) {
    r = 0.0;
    VM_ThrowError("Trying to duplicate non-existing path.");
  }
  r = double(n);
}
void F_Assign(RValue&, CInstance*, CInstance*, int, RValue* a) {
  if (!Path_Assign(VXGetInt32(a, 0), VXGetInt32(a, 1))) VM_ThrowError("Error assigning a path.");
}
void F_Append(RValue&, CInstance*, CInstance*, int, RValue* a) {
  CPath* p = ArgPath(a);
  if (!p) VM_ThrowError("Appending to non-existing path.");
  CPath* other = Path_Data(VXGetInt32(a, 1));
  if (!other) VM_ThrowError("Appending a non-existing path.");
  p->Append(other);
}
void F_PathDelete(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  if (!Path_Delete(VXGetInt32(a, 0))) {
    r = 0.0;
    VM_ThrowError("Trying to delete non-existing path.");
  }
  r = 1.0;
}

}  // namespace

void Path_RegisterFunctions() {
  struct Entry {
    const char* name;
    TBuiltinRoutine f;
    int args;
  };
  // The argument count includes the path index: F_ChangePoint reads entries 0 to 4 and is listed
  // with 5. A routine that reads a further entry needs its number raised here too.
  static const Entry kEntries[] = {
      {"path_exists", F_PathExists, 1},
      {"path_get_name", F_PathName, 1},
      {"path_name", F_PathName, 1},
      {"path_get_length", F_Length, 1},
      {"path_get_kind", F_Kind, 1},
      {"path_get_closed", F_Closed, 1},
      {"path_get_precision", F_Precision, 1},
      {"path_get_number", F_Number, 1},
      {"path_get_point_x", F_PointX, 2},
      {"path_get_point_y", F_PointY, 2},
      {"path_get_point_speed", F_PointSpeed, 2},
      {"path_get_x", F_X, 2},
      {"path_get_y", F_Y, 2},
      {"path_get_speed", F_Speed, 2},
      {"path_set_kind", F_SetKind, 2},
      {"path_set_closed", F_SetClosed, 2},
      {"path_set_precision", F_SetPrecision, 2},
      {"path_add", F_PathAdd, 0},
      {"path_duplicate", F_Duplicate, 1},
      {"path_assign", F_Assign, 2},
      {"path_append", F_Append, 2},
      {"path_delete", F_PathDelete, 1},
      {"path_add_point", F_AddPoint, 4},
      {"path_insert_point", F_InsertPoint, 5},
      {"path_change_point", F_ChangePoint, 5},
      {"path_delete_point", F_DeletePoint, 2},
      {"path_clear_points", F_ClearPoints, 1},
      {"path_reverse", F_Reverse, 1},
      {"path_mirror", F_Mirror, 1},
      {"path_flip", F_Flip, 1},
      {"path_rotate", F_Rotate, 2},
      {"path_rescale", F_Rescale, 3},
      {"path_shift", F_Shift, 3},
  };
  for (const Entry& e : kEntries) Function_Add(e.name, e.f, e.args);
}
