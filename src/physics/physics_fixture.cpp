// Fixture definitions by id: shape setters, polygon and chain points, the convexity
// check and the finishing of a shape before it is bound.
#include "physics/physics_fixture.h"

#include <box2d/b2_chain_shape.h>
#include <box2d/b2_circle_shape.h>
#include <box2d/b2_edge_shape.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_polygon_shape.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "assets/object.h"
#include "physics/physics_checks.h"
#include "vm/instance.h"
#include "vm/runtime_error.h"

namespace {

// Must be a power of two, because BucketOf masks the id with kBuckets - 1.
constexpr int32_t kBuckets = 1024;
constexpr float kSkinRadius = 0.01f;
// The most points a polygon takes, and the starting room of a chain's list, which can grow.
constexpr int32_t kPolygonPoints = 8;

// Ids start at 1 and are never given again.
struct FixtureTable {
  std::vector<CPhysicsFixture*> buckets[kBuckets];
  int32_t lastId = 0;
  int32_t count = 0;
  ~FixtureTable() {
    for (auto& bucket : buckets)
      for (CPhysicsFixture* f : bucket) delete f;
  }
};

// Built on first use, so it is ready whenever the first definition is made; at exit its destructor
// deletes the definitions still in it.
FixtureTable& Table() {
  static FixtureTable table;
  return table;
}

// Ids 1 and 1025 share bucket 1, so callers still compare the id. A negative or unknown id from a
// script also lands within the array.
std::vector<CPhysicsFixture*>& BucketOf(int32_t id) {
  return Table().buckets[id & (kBuckets - 1)];
}

const char* ObjectName(CInstance* instance) {
  if (instance && instance->object) return instance->object->name.c_str();
  return "<undefined>";
}

}  // namespace

// The shape stays null until a setter runs, and AddPoint relies on that to tell that none was
// chosen.
CPhysicsFixture::CPhysicsFixture(int32_t fixtureId) : id(fixtureId), def(new b2FixtureDef) {
  def->shape = nullptr;
  def->friction = 0.2f;
  def->restitution = 0.0f;
  def->density = 0.0f;
  def->isSensor = false;
}

// The definition owns its shape, which is reached through def and so must go first. Fixtures
// already made from it are unaffected, as the library clones the shape when it creates one.
CPhysicsFixture::~CPhysicsFixture() {
  delete def->shape;
  delete def;
  delete[] points;
}

b2Shape* CPhysicsFixture::Shape() const {
  // def holds the shape as const, but the setters create it as an ordinary object, so changing it
  // through this pointer is allowed.
  return const_cast<b2Shape*>(def->shape);
}

// Takes ownership of the shape and starts an empty point list. A capacity of 0 leaves points null,
// which FinaliseShape reads as nothing to build.
void CPhysicsFixture::ReplaceShape(b2Shape* shape, int32_t capacity) {
  delete def->shape;
  def->shape = shape;
  delete[] points;
  points = capacity > 0 ? new b2Vec2[size_t(capacity)] : nullptr;
  pointCount = 0;
  pointCapacity = capacity;
}

void CPhysicsFixture::SetCircleShape(float radius) {
  // The checks come before anything is replaced, so a refused radius leaves the earlier shape in
  // place.
  if (!Physics_CheckFinite(radius) || !Physics_Check(radius > 0.0f, L"m_radius > 0.0f")) return;
  auto* circle = new b2CircleShape;
  circle->m_p.SetZero();
  circle->m_radius = radius;
  ReplaceShape(circle, 0);
}

void CPhysicsFixture::SetBoxShape(float halfWidth, float halfHeight) {
  if (!Physics_CheckFinite(halfWidth, halfHeight)) return;
  // A box is the same box whichever sign its extents have; given negative, the library's
  // box would be wound backwards and its area negative.
  auto* box = new b2PolygonShape;
  box->SetAsBox(std::fabs(halfWidth), std::fabs(halfHeight));
  box->m_radius = kSkinRadius;
  ReplaceShape(box, 0);
}

void CPhysicsFixture::SetEdgeShape(float x1, float y1, float x2, float y2) {
  const float v[] = {x1, y1, x2, y2};
  if (!Physics_CheckFinite(v, 4)) return;
  // The ends must be farther apart than the linear slop; squared lengths are compared to avoid a
  // square root.
  if (!Physics_Check(
          b2DistanceSquared(b2Vec2(x1, y1), b2Vec2(x2, y2)) > b2_linearSlop * b2_linearSlop,
          L"b2DistanceSquared(v1, v2) > b2_linearSlop * b2_linearSlop"))
    return;
  auto* edge = new b2EdgeShape;
  edge->SetTwoSided(b2Vec2(x1, y1), b2Vec2(x2, y2));
  edge->m_radius = kSkinRadius;
  ReplaceShape(edge, 2);
  points[0].Set(x1, y1);
  points[1].Set(x2, y2);
  pointCount = 2;
}

// The shape has no vertices yet: AddPoint gathers them and FinaliseShape hands them over.
void CPhysicsFixture::SetPolygonShape() {
  auto* polygon = new b2PolygonShape;
  polygon->m_count = 0;
  polygon->m_radius = kSkinRadius;
  ReplaceShape(polygon, kPolygonPoints);
}

void CPhysicsFixture::SetChainShape(bool loop) {
  chainLoop = loop;
  auto* chain = new b2ChainShape;
  chain->m_radius = kSkinRadius;
  ReplaceShape(chain, kPolygonPoints);
}

// Returns false when the point isn't taken: a value fails the check, a polygon already has its 8
// points, or the shape is neither polygon nor chain.
bool CPhysicsFixture::AddPoint(float x, float y) {
  const b2Shape* shape = def->shape;
  if (!shape) VM_ThrowError("physics_fixture_add_point called without shape having been set");
  if (!Physics_CheckFinite(x, y)) return false;
  if (shape->GetType() == b2Shape::e_polygon) {
    if (pointCount >= kPolygonPoints) return false;
    points[pointCount++].Set(x, y);
    // The new point is already in the list, so it is tested together with the earlier ones.
    return CheckConvex();
  }
  if (shape->GetType() != b2Shape::e_chain) return false;
  if (pointCount >= pointCapacity) {
    // Grows by half, from 8 to 12 to 18. The pointCount + 1 covers very small capacities, where
    // the division would round back to the same number.
    const int32_t capacity = std::max(pointCapacity * 3 / 2, pointCount + 1);
    auto* grown = new b2Vec2[size_t(capacity)];
    std::copy(points, points + pointCount, grown);
    delete[] points;
    points = grown;
    pointCapacity = capacity;
  }
  points[pointCount++].Set(x, y);
  return true;
}

// For each edge, the other points must lie on its positive side. The points (0,0), (1,0), (1,1)
// give a cross product of 1 and pass; (0,0), (1,1), (1,0) give -1 and raise the error. The small
// tolerance lets points in a straight line through.
bool CPhysicsFixture::CheckConvex() {
  const int32_t n = pointCount;
  if (n < 3) return true;
  for (int32_t i = 0; i < n; ++i) {
    const b2Vec2& a = points[i];
    const b2Vec2& b = points[(i + 1) % n];
    for (int32_t j = 0; j < n; ++j) {
      if (j == i || j == (i + 1) % n) continue;
      const float cross = (b.x - a.x) * (points[j].y - a.y) - (b.y - a.y) * (points[j].x - a.x);
      if (cross <= -0.00001f) {
        VM_ThrowError(
            "ERROR: The polygon shape for fixture %d is concave or ordered anti-clockwise", id);
      }
    }
  }
  return true;
}

void CPhysicsFixture::FinaliseShape(CInstance* instance) {
  b2Shape* shape = Shape();
  // Circles and boxes have no point list and are complete already; an edge has one but matches
  // neither branch below.
  if (!points || !shape) return;
  if (shape->GetType() == b2Shape::e_polygon) {
    auto* polygon = static_cast<b2PolygonShape*>(shape);
    if (pointCount <= 2) {
      // Emptied before the error is raised, so no vertices from an earlier binding remain.
      polygon->m_count = 0;
      VM_ThrowError("Too few vertices in polygon shape fixture for %s", ObjectName(instance));
    }
    // Tested first because Set asserts on bad input instead of reporting it.
    if (!Physics_Check(PhysicsPolygon_Valid(points, pointCount),
                       L"3 <= count && count <= b2_maxPolygonVertices && area > b2_epsilon"))
      return;
    polygon->Set(points, pointCount);
    polygon->m_radius = kSkinRadius;
  } else if (shape->GetType() == b2Shape::e_chain) {
    auto* chain = static_cast<b2ChainShape*>(shape);
    const int32_t least = chainLoop ? 3 : 2;
    if (!Physics_Check(pointCount >= least, chainLoop ? L"count >= 3" : L"count >= 2")) return;
    // Neighbouring points must be more than the linear slop apart, as the library asserts this for
    // chains; a loop also has the gap from last to first.
    bool spaced = true;
    const float slop2 = b2_linearSlop * b2_linearSlop;
    for (int32_t i = 1; i < pointCount; ++i)
      spaced = spaced && b2DistanceSquared(points[i - 1], points[i]) > slop2;
    if (chainLoop) spaced = spaced && b2DistanceSquared(points[pointCount - 1], points[0]) > slop2;
    if (!Physics_Check(spaced, L"b2DistanceSquared(v1, v2) > b2_linearSlop * b2_linearSlop"))
      return;
    // A chain is made once; binding again makes it anew from the same points.
    chain->Clear();
    if (chainLoop) {
      chain->CreateLoop(points, pointCount);
    } else {
      // The ends continue straight on, so a body meets them as it meets the chain.
      const b2Vec2 before = points[0] + (points[0] - points[1]);
      const b2Vec2 after =
          points[pointCount - 1] + (points[pointCount - 1] - points[pointCount - 2]);
      chain->CreateChain(points, pointCount, before, after);
    }
    chain->m_radius = kSkinRadius;
  }
}

// The table keeps ownership; the caller gets a pointer that holds until PhysicsFixture_Delete is
// called with its id.
CPhysicsFixture* PhysicsFixture_Create() {
  FixtureTable& t = Table();
  auto* f = new CPhysicsFixture(++t.lastId);
  BucketOf(f->id).push_back(f);
  ++t.count;
  return f;
}

CPhysicsFixture* PhysicsFixture_Find(int32_t id) {
  for (CPhysicsFixture* f : BucketOf(id))
    if (f->id == id) return f;
  return nullptr;
}

// Returns false for an unknown id, so deleting twice does no harm. The erase shifts the bucket,
// which is why the loop returns straight after it.
bool PhysicsFixture_Delete(int32_t id) {
  std::vector<CPhysicsFixture*>& bucket = BucketOf(id);
  for (size_t k = 0; k < bucket.size(); ++k) {
    if (bucket[k]->id != id) continue;
    delete bucket[k];
    bucket.erase(bucket.begin() + std::ptrdiff_t(k));
    --Table().count;
    return true;
  }
  return false;
}

int32_t PhysicsFixture_Count() {
  return Table().count;
}

// Polygon normals are left alone because moving a shape doesn't turn it. An edge's and a chain's
// neighbour points must move too, or collisions at the ends would use the old place.
void PhysicsShape_Translate(b2Shape* shape, const b2Vec2& d) {
  if (!shape || (d.x == 0.0f && d.y == 0.0f)) return;
  switch (shape->GetType()) {
    case b2Shape::e_circle:
      static_cast<b2CircleShape*>(shape)->m_p += d;
      break;
    case b2Shape::e_edge: {
      auto* e = static_cast<b2EdgeShape*>(shape);
      e->m_vertex0 += d;
      e->m_vertex1 += d;
      e->m_vertex2 += d;
      e->m_vertex3 += d;
      break;
    }
    case b2Shape::e_polygon: {
      auto* p = static_cast<b2PolygonShape*>(shape);
      for (int32_t i = 0; i < p->m_count; ++i) p->m_vertices[i] += d;
      p->m_centroid += d;
      break;
    }
    case b2Shape::e_chain: {
      auto* c = static_cast<b2ChainShape*>(shape);
      for (int32_t i = 0; i < c->m_count; ++i) c->m_vertices[i] += d;
      c->m_prevVertex += d;
      c->m_nextVertex += d;
      break;
    }
    default:
      break;
  }
}

bool PhysicsPolygon_Valid(const b2Vec2* points, int32_t count) {
  // The library's own steps in its own arithmetic (weld, gift-wrapped hull, edge lengths,
  // centroid area), so that what passes here passes its assertions too.
  if (count < 3 || count > b2_maxPolygonVertices) return false;
  b2Vec2 ps[b2_maxPolygonVertices];
  int32_t n = 0;
  const float weld = 0.5f * b2_linearSlop;
  // Keeps the first of any points lying within the weld distance, so a list of 4 with one
  // near-duplicate goes on as 3.
  for (int32_t i = 0; i < count; ++i) {
    if (!Physics_Usable(points[i].x) || !Physics_Usable(points[i].y)) return false;
    bool unique = true;
    for (int32_t j = 0; j < n && unique; ++j)
      unique = !(b2DistanceSquared(points[i], ps[j]) < weld * weld);
    if (unique) ps[n++] = points[i];
  }
  if (n < 3) return false;
  // The rightmost point, with the smallest y on a tie, is certain to be a corner of the hull, so
  // the wrap can start and end there.
  int32_t i0 = 0;
  float x0 = ps[0].x;
  for (int32_t i = 1; i < n; ++i) {
    const float x = ps[i].x;
    if (x > x0 || (x == x0 && ps[i].y < ps[i0].y)) i0 = i, x0 = x;
  }
  int32_t hull[b2_maxPolygonVertices];
  int32_t m = 0;
  for (int32_t ih = i0;;) {
    // Ends a wrap that rounding keeps from returning to its start, before hull would be written
    // past its end.
    if (m >= b2_maxPolygonVertices) return false;
    hull[m] = ih;
    int32_t ie = 0;
    for (int32_t j = 1; j < n; ++j) {
      if (ie == ih) {
        ie = j;
        continue;
      }
      const b2Vec2 r = ps[ie] - ps[hull[m]];
      const b2Vec2 v = ps[j] - ps[hull[m]];
      const float c = b2Cross(r, v);
      // A negative cross product means j lies outside the edge tried so far, so it takes its
      // place. Among points in line the farthest wins, which leaves those between out of the hull.
      if (c < 0.0f) ie = j;
      if (c == 0.0f && v.LengthSquared() > r.LengthSquared()) ie = j;
    }
    ++m;
    ih = ie;
    if (ie == i0) break;
  }
  if (m < 3) return false;
  b2Vec2 vs[b2_maxPolygonVertices];
  for (int32_t i = 0; i < m; ++i) vs[i] = ps[hull[i]];
  for (int32_t i = 0; i < m; ++i) {
    const b2Vec2 edge = vs[i + 1 < m ? i + 1 : 0] - vs[i];
    if (!(edge.LengthSquared() > b2_epsilon * b2_epsilon)) return false;
  }
  float area = 0.0f;
  const b2Vec2 s = vs[0];
  // Sums a fan of triangles from the first corner; a unit square gives 0.5 + 0.5 = 1, and the
  // first and last rounds add 0.
  for (int32_t i = 0; i < m; ++i) {
    const b2Vec2 p1 = vs[0] - s;
    const b2Vec2 p2 = vs[i] - s;
    const b2Vec2 p3 = i + 1 < m ? vs[i + 1] - s : vs[0] - s;
    area += 0.5f * b2Cross(p2 - p1, p3 - p1);
  }
  // Coordinates can each be usable and still overflow when multiplied; an infinite area would pass
  // the first test, so it is ruled out separately.
  return area > b2_epsilon && std::isfinite(area);
}
