// Fixture definitions: the shape, material and body settings that binding gives an
// instance's body, kept by id in a process-wide table.
#pragma once
#include <cstdint>

class CInstance;
class b2Shape;
struct b2FixtureDef;
struct b2Vec2;

class CPhysicsFixture {
 public:
  explicit CPhysicsFixture(int32_t id);
  ~CPhysicsFixture();
  CPhysicsFixture(const CPhysicsFixture&) = delete;
  CPhysicsFixture& operator=(const CPhysicsFixture&) = delete;

  // Lengths in metres. Each setter replaces the shape and the point list.
  void SetCircleShape(float radius);
  void SetBoxShape(float halfWidth, float halfHeight);
  void SetEdgeShape(float x1, float y1, float x2, float y2);
  void SetPolygonShape();
  void SetChainShape(bool loop);
  bool AddPoint(float x, float y);
  bool CheckConvex();
  // Builds the library's polygon or chain from the point list before binding.
  void FinaliseShape(CInstance* instance);
  b2Shape* Shape() const;

  float linearDamping = 0.0f;
  float angularDamping = 0.0f;
  bool awake = true;
  int32_t pointCount = 0;
  int32_t pointCapacity = 0;
  b2Vec2* points = nullptr;
  bool kinematic = false;
  bool chainLoop = false;
  int32_t id;
  b2FixtureDef* def;
  // The collision filter in full width (the library's own filter bits are 16 wide).
  uint32_t categoryBits = 1;
  uint32_t maskBits = 65535;
  int32_t groupIndex = 0;

 private:
  void ReplaceShape(b2Shape* shape, int32_t capacity);
};

CPhysicsFixture* PhysicsFixture_Create();
CPhysicsFixture* PhysicsFixture_Find(int32_t id);
bool PhysicsFixture_Delete(int32_t id);
// Live definitions (for tests and leak checks).
int32_t PhysicsFixture_Count();

// Moves every point of a shape by d (a circle's centre, an edge's ends, a polygon's
// vertices and centroid, a chain's vertices).
void PhysicsShape_Translate(b2Shape* shape, const b2Vec2& d);
// Whether the points make a polygon the library accepts: at least 3 points once points
// closer than half the linear slop are merged, and a hull with an area.
bool PhysicsPolygon_Valid(const b2Vec2* points, int32_t count);
