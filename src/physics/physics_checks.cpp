// The physics library's checks made ahead of its calls, and the handler that raises them
// as runtime errors.
#include "physics/physics_checks.h"

#include <box2d/b2_body.h>
#include <box2d/b2_chain_shape.h>
#include <box2d/b2_circle_shape.h>
#include <box2d/b2_edge_shape.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_polygon_shape.h>
#include <box2d/b2_world.h>

#include <cmath>
#include <cstdio>

#include "vm/runtime_error.h"

// Each check boils down to a condition passed to Physics_Check, which calls the installed hook on
// failure and hands the condition back, so callers can stop even when no hook is set.
// Physics_InstallAssertHandler must run first for failures to become runtime errors. Shape checks
// test counts before reading points, and finiteness before geometry. The inertia check replays the
// mass sums over a body's fixtures with a proposed change applied, without altering the body.
PhysicsCheckRoutine g_PhysicsCheckHook = nullptr;
char g_PhysicsCheckExtra[256] = {};

void Physics_AssertHandler(bool condition, const wchar_t* text) {
  if (condition) return;
  char message[1024];
  // snprintf cuts the text to fit the buffer; with empty extra text the message still ends in the
  // space.
  snprintf(message, sizeof message, "%ls %s", text ? text : L"", g_PhysicsCheckExtra);
  VM_ThrowErrorText(message);
}

void Physics_InstallAssertHandler() {
  g_PhysicsCheckHook = Physics_AssertHandler;
  g_PhysicsCheckExtra[0] = '\0';
}

bool Physics_Check(bool condition, const wchar_t* text) {
  if (!condition && g_PhysicsCheckHook) g_PhysicsCheckHook(false, text);
  return condition;
}

bool Physics_CheckUnlocked(const b2World* world) {
  // A null world passes, so this doesn't prove that a world exists.
  return Physics_Check(!world || !world->IsLocked(), L"IsLocked() == false");
}

bool Physics_Usable(float value) {
  // NaN compares false here and infinity exceeds the limit, so both are refused without a separate
  // test.
  return std::fabs(value) <= kPhysicsLargest;
}

bool Physics_CheckFinite(float value) {
  return Physics_Check(Physics_Usable(value), L"b2IsValid(value)");
}

bool Physics_CheckFinite(float a, float b) {
  return Physics_Check(Physics_Usable(a) && Physics_Usable(b), L"b2IsValid(value)");
}

bool Physics_CheckFinite(const float* values, int32_t count) {
  bool ok = true;
  // A count of zero passes. One bad value fails the whole array, but the hook is called at most
  // once.
  for (int32_t i = 0; i < count; ++i) ok = ok && Physics_Usable(values[i]);
  return Physics_Check(ok, L"b2IsValid(value)");
}

namespace {

bool Finite(const b2Vec2& v) {
  return Physics_Usable(v.x) && Physics_Usable(v.y);
}

bool FinitePoints(const b2Vec2* points, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    if (!Finite(points[i])) return false;
  return true;
}

// The polygon's area as the library's mass computation sums it: triangles fanned from the
// first vertex, in vertex order.
float MassArea(const b2PolygonShape& p) {
  const b2Vec2 s = p.m_vertices[0];
  float area = 0.0f;
  for (int32_t i = 0; i < p.m_count; ++i) {
    const b2Vec2 e1 = p.m_vertices[i] - s;
    // The last vertex pairs with the first. For the square (0,0), (1,0), (1,1), (0,1) the terms
    // are 0, 0.5, 0.5 and 0, giving 1; clockwise order gives -1, which the caller refuses.
    const b2Vec2 e2 = i + 1 < p.m_count ? p.m_vertices[i + 1] - s : p.m_vertices[0] - s;
    area += 0.5f * b2Cross(e1, e2);
  }
  return area;
}

bool Links(const b2Vec2* points, int32_t count) {
  for (int32_t i = 1; i < count; ++i)
    if (!(b2DistanceSquared(points[i - 1], points[i]) > b2_linearSlop * b2_linearSlop))
      return false;
  return true;
}

constexpr const wchar_t* kLinkText = L"b2DistanceSquared(v1, v2) > b2_linearSlop * b2_linearSlop";

}  // namespace

bool Physics_CheckShape(const b2Shape* shape) {
  // Null is refused silently, without reaching the hook.
  if (!shape) return false;
  switch (shape->GetType()) {
    case b2Shape::e_circle: {
      const auto* c = static_cast<const b2CircleShape*>(shape);
      if (!Physics_Check(Finite(c->m_p) && Physics_Usable(c->m_radius), L"b2IsValid(value)"))
        return false;
      return Physics_Check(c->m_radius > 0.0f, L"m_radius > 0.0f");
    }
    case b2Shape::e_edge: {
      const auto* e = static_cast<const b2EdgeShape*>(shape);
      const b2Vec2 ends[] = {e->m_vertex1, e->m_vertex2};
      if (!Physics_Check(FinitePoints(ends, 2), L"b2IsValid(value)")) return false;
      return Physics_Check(Links(ends, 2), kLinkText);
    }
    case b2Shape::e_polygon: {
      const auto* p = static_cast<const b2PolygonShape*>(shape);
      // The upper bound matters too: m_vertices is a fixed array, and the loops below trust
      // m_count.
      if (!Physics_Check(p->m_count >= 3 && p->m_count <= b2_maxPolygonVertices, L"m_count >= 3"))
        return false;
      if (!Physics_Check(FinitePoints(p->m_vertices, p->m_count), L"b2IsValid(value)"))
        return false;
      const float area = MassArea(*p);
      return Physics_Check(area > b2_epsilon && std::isfinite(area), L"area > b2_epsilon");
    }
    case b2Shape::e_chain: {
      const auto* c = static_cast<const b2ChainShape*>(shape);
      if (!Physics_Check(c->m_count >= 2, L"count >= 2")) return false;
      // The neighbour vertices only need to be finite; their distance from the chain's ends isn't
      // tested.
      const b2Vec2 ends[] = {c->m_prevVertex, c->m_nextVertex};
      if (!Physics_Check(FinitePoints(c->m_vertices, c->m_count) && FinitePoints(ends, 2),
                         L"b2IsValid(value)"))
        return false;
      return Physics_Check(Links(c->m_vertices, c->m_count), kLinkText);
    }
    default:
      return false;
  }
}

bool Physics_CheckInertia(const b2Body* body, int32_t type, bool fixedRotation,
                          const PhysicsMassChange& change) {
  if (type != b2_dynamicBody || fixedRotation) return true;
  // The library's own sums, in its order: the fixture list, a new fixture first.
  float mass = 0.0f, inertia = 0.0f;
  b2Vec2 centre(0.0f, 0.0f);
  auto add = [&](const b2Shape* shape, float density) {
    if (density == 0.0f) return;
    b2MassData m;
    shape->ComputeMass(&m, density);
    mass += m.mass;
    centre += m.mass * m.center;
    inertia += m.I;
  };
  // Float sums round differently in another order, which can flip a result close to zero.
  if (change.added) add(change.added, change.addedDensity);
  for (const b2Fixture* f = body ? body->GetFixtureList() : nullptr; f; f = f->GetNext()) {
    if (f == change.removed) continue;
    add(f->GetShape(), f == change.changed ? change.changedDensity : f->GetDensity());
  }
  if (mass > 0.0f) {
    const float inverse = 1.0f / mass;
    centre *= inverse;
  }
  // No inertia to shift, as when every density is zero, counts as a pass.
  if (!(inertia > 0.0f)) return true;
  // Moves the inertia from the body's origin to the centre of mass. Mass 2 centred at (3,0) with
  // inertia 19 leaves 19 - 18 = 1. At (10000,0), 200000001 rounds to 200000000 in a float, leaving
  // 0, which fails.
  inertia -= mass * b2Dot(centre, centre);
  return Physics_Check(inertia > 0.0f, L"m_I > 0.0f");
}
