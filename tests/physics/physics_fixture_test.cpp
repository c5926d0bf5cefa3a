// Fixture definitions: ids, the convexity check, polygon and chain points and the errors
// of shapes that cannot be bound.
#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "physics/physics_fixture.h"
#include "vm/runtime_error.h"

namespace {

// Adds the points in order and returns the text of the first error, or an empty string. Points
// after the failing one are not added, and a plain false from AddPoint goes unnoticed here.
std::string PhysicsFixtureError(CPhysicsFixture* f, const std::vector<b2Vec2>& points) {
  try {
    for (const b2Vec2& p : points) f->AddPoint(p.x, p.y);
  } catch (const VXKVLException& e) {
    return e.what();
  }
  return "";
}

TEST(PhysicsFixtureTest, IdsCountFromOneAndAreNeverGivenAgain) {
  CPhysicsFixture* a = PhysicsFixture_Create();
  // The id is copied because the fixture may not be read once it is deleted.
  const int32_t id = a->id;
  EXPECT_GE(id, 1);
  EXPECT_EQ(PhysicsFixture_Find(id), a);
  EXPECT_TRUE(PhysicsFixture_Delete(id));
  EXPECT_FALSE(PhysicsFixture_Delete(id));
  EXPECT_EQ(PhysicsFixture_Find(id), nullptr);
  CPhysicsFixture* b = PhysicsFixture_Create();
  // Holds only while nothing else creates a fixture between the two calls; the deleted id is
  // skipped.
  EXPECT_EQ(b->id, id + 1);
  EXPECT_EQ(b->def->friction, 0.2f);
  EXPECT_EQ(b->maskBits, 65535u);
  PhysicsFixture_Delete(b->id);
}

TEST(PhysicsFixtureTest, PolygonPointsMustGoClockwiseOnScreen) {
  struct Case {
    std::vector<b2Vec2> points;
    bool concave;
  };
  // With y down, a clockwise turn has a positive cross product: edges (10, 0) and (0, 10) give
  // 100, the reversed triangle gives -100. In the last case the turn at (5, 5) is negative, -50,
  // only when the closing edge back to (0, 0) is counted.
  const Case cases[] = {
      {{{0, 0}, {10, 0}, {10, 10}}, false},
      {{{0, 0}, {10, 10}, {10, 0}}, true},
      {{{0, 0}, {1, 0}, {2, 0}, {3, 0}}, false},  // on one line: no cross below the limit
      {{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {5, 5}}, true},
  };
  for (const Case& c : cases) {
    CPhysicsFixture* f = PhysicsFixture_Create();
    f->SetPolygonShape();
    const std::string error = PhysicsFixtureError(f, c.points);
    if (c.concave) {
      EXPECT_EQ(error, "ERROR: The polygon shape for fixture " + std::to_string(f->id) +
                           " is concave or ordered anti-clockwise");
      EXPECT_EQ(f->pointCount, int32_t(c.points.size()));  // the failing point stays
    } else {
      EXPECT_EQ(error, "");
    }
    PhysicsFixture_Delete(f->id);
  }
}

TEST(PhysicsFixtureTest, APolygonTakesEightPointsAndAChainGrowsByHalves) {
  CPhysicsFixture* f = PhysicsFixture_Create();
  // Choosing a shape drops the points of the one before, so the edge's two are gone once the
  // polygon is set.
  f->SetEdgeShape(0, 0, 1, 1);
  EXPECT_EQ(f->pointCount, 2);
  f->SetPolygonShape();
  EXPECT_EQ(f->pointCount, 0);
  EXPECT_EQ(f->pointCapacity, 8);
  for (int i = 0; i < 8; ++i) {
    const float a = float(i) * 2 * 3.1415927f / 8;  // clockwise on screen (y down)
    EXPECT_TRUE(f->AddPoint(std::cos(a), std::sin(a))) << i;
  }
  // A ninth point is refused with false, not with an exception.
  EXPECT_FALSE(f->AddPoint(0, 0));
  EXPECT_EQ(f->pointCount, 8);

  f->SetChainShape(false);
  std::vector<int32_t> capacities;
  // 27 points fill the last capacity exactly: 8, 12, 18 and 27, each one and a half times the one
  // before.
  for (int i = 0; i < 27; ++i) {
    EXPECT_TRUE(f->AddPoint(float(i), 0));
    // Notes a capacity only when it differs from the last one seen.
    if (capacities.empty() || capacities.back() != f->pointCapacity)
      capacities.push_back(f->pointCapacity);
  }
  EXPECT_EQ(capacities, (std::vector<int32_t>{8, 12, 18, 27}));
  f->SetCircleShape(1);
  EXPECT_FALSE(f->AddPoint(1, 1));
  PhysicsFixture_Delete(f->id);
}

TEST(PhysicsFixtureTest, ShapesThatCannotBeUsedRaiseTheirErrors) {
  CPhysicsFixture* f = PhysicsFixture_Create();
  EXPECT_EQ(PhysicsFixtureError(f, {{0, 0}}),
            "physics_fixture_add_point called without shape having been set");
  f->SetPolygonShape();
  f->AddPoint(0, 0);
  f->AddPoint(1, 0);
  std::string error;
  try {
    // Two points are too few. Without an object to name, the message says <undefined>.
    f->FinaliseShape(nullptr);
  } catch (const VXKVLException& e) {
    error = e.what();
  }
  EXPECT_EQ(error, "Too few vertices in polygon shape fixture for <undefined>");
  // The failed attempt leaves the fixture usable, and a third point is enough to finish it.
  f->AddPoint(1, 1);
  f->FinaliseShape(nullptr);
  EXPECT_EQ(static_cast<b2PolygonShape*>(f->Shape())->m_count, 3);
  // A chain can be finished again for the next binding.
  f->SetChainShape(true);
  for (const b2Vec2& p : {b2Vec2(0, 0), b2Vec2(1, 0), b2Vec2(1, 1)}) f->AddPoint(p.x, p.y);
  f->FinaliseShape(nullptr);
  f->FinaliseShape(nullptr);
  EXPECT_EQ(static_cast<b2ChainShape*>(f->Shape())->m_count, 4);  // closed: the first again
  PhysicsFixture_Delete(f->id);
}

}  // namespace
