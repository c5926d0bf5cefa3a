// An instance's body: the library body, the offset between its origin and the instance,
// its collision category and its fixtures by index.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

class b2Body;
class b2Fixture;

// What a bound fixture carries in its user data: the full-width collision filter.
struct PhysicsFixtureFilter {
  uint32_t category;
  uint32_t mask;
  int32_t group;
};
PhysicsFixtureFilter* Physics_FixtureFilter(const b2Fixture* fixture);
// Frees the record of a fixture about to be destroyed.
void Physics_ReleaseFixtureFilter(b2Fixture* fixture);

class CPhysicsObject {
 public:
  CPhysicsObject(b2Body* body, int32_t category, float offsetX, float offsetY);
  ~CPhysicsObject() = default;
  CPhysicsObject(const CPhysicsObject&) = delete;
  CPhysicsObject& operator=(const CPhysicsObject&) = delete;

  int32_t AddFixture(b2Fixture* fixture);
  b2Fixture* FindFixture(int32_t index) const;

  // World points and vectors in metres; the local forms in the body's frame.
  void ApplyForce(float x, float y, float fx, float fy);
  void ApplyImpulse(float x, float y, float ix, float iy);
  void ApplyLocalForce(float x, float y, float fx, float fy);
  void ApplyLocalImpulse(float x, float y, float ix, float iy);
  void ApplyAngularImpulse(float impulse);
  void ApplyTorque(float torque);

  float GetDensity(int32_t index) const;
  float GetFriction(int32_t index) const;
  float GetRestitution(int32_t index) const;
  void SetDensity(int32_t index, float value);
  void SetFriction(int32_t index, float value);
  void SetRestitution(int32_t index, float value);
  bool RemoveFixture(int32_t index);

  void SetLinearVelocity(float vx, float vy);  // a moving static body becomes kinematic
  void SetAngularVelocity(float degreesPerSecond);
  void SetPosition(float x, float y);
  void SetRotation(float degrees);
  void SetMassData(float mass, float centreX, float centreY, float inertia);

  // Deletes the joints on the body and destroys it; the owner then deletes the object.
  void Destroy();
  // Draws the fixtures and joints in the current colour, metres times the inverse scale.
  void DrawDebug(float inverseScale) const;

  b2Body* body;
  float offsetX, offsetY;      // pixels, in the body's frame
  float previousX, previousY;  // metres
  int32_t category;
  int32_t nextFixtureIndex = 0;

 private:
  static constexpr int32_t kBuckets = 16;
  std::vector<std::pair<int32_t, b2Fixture*>> fixtures_[kBuckets];
};

class CInstance;
// Destroys an instance's body, deletes its physics object and clears the pointer.
void Physics_ReleaseInstanceBody(CInstance* instance);
// The object whose category serves `object`: its ancestors while they take part in as
// many collision pairs as it has partners.
int32_t Physics_FindCategoryObject(int32_t object, int32_t partnerCount);
