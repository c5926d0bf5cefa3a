// A room's physics world: the library's world with the runner's scale, speed, pause flag,
// contact stack and collision categories, and its stepping once per frame.
#pragma once
#include <cstdint>

class b2Body;
class b2Fixture;
class b2Joint;
class b2World;
class CInstance;
class CPhysicsDebugRender;
class CPhysicsFixture;
class CPhysicsObject;
class CRunnerContactListener;
class IBuffer;
class ParticleSolver;
struct ParticleGroup;
struct ParticleGroupDef;
class PhysicsContactFilter;
class PhysicsDestructionListener;
struct PhysicsContact;
struct PhysicsContactIndex;

// One of the 32 collision categories; object -1 marks a free slot.
struct PhysicsCategory {
  int32_t object = -1;
  uint32_t bit = 0;
  uint32_t mask = 0;
};
constexpr int32_t kPhysicsCategoryCount = 32;
// The most steps a second a world takes and the most solver iterations of a step: a frame
// takes update speed / frame rate steps, so these bound its work. A script's larger value
// is refused with the check; a world made at a faster game speed steps at the most (its
// one step a frame is then a part of a step long, so the frame's time stays whole).
constexpr int32_t kPhysicsMaxUpdateSpeed = 10000;
constexpr int32_t kPhysicsMaxIterations = 1000;
int32_t PhysicsWorld_BoundUpdateSpeed(int32_t speed);

class CPhysicsWorld {
 public:
  CPhysicsWorld(float scale, int32_t updateSpeed);
  ~CPhysicsWorld();
  CPhysicsWorld(const CPhysicsWorld&) = delete;
  CPhysicsWorld& operator=(const CPhysicsWorld&) = delete;
  // A world with the other's iterations, update speed, scale and gravity, and nothing in it.
  static CPhysicsWorld* CreateFromWorld(const CPhysicsWorld& other);

  // Gravity in metres per second squared; wakes every dynamic body unless it is (0, 0).
  void SetGravity(float gx, float gy);
  void MovePathInstances();
  void RemoveDeadBodies();
  void SyncInstancesFromBodies();
  void DestroyBody(CPhysicsObject* object);
  void DestroyInstanceBodies();

  // Bodies of instances (physics_bodies.cpp).
  int32_t BindFixture(CPhysicsFixture* fixture, CInstance* instance, float offsetX, float offsetY,
                      bool keepOffset);
  int32_t GetCollisionCategory(int32_t object);
  int32_t AssignCollisionCategory(int32_t object);
  void RefreshCollisionFilters();
  bool TestOverlap(CInstance* instance, CInstance* other, float x, float y, float angle);

  // Joints (physics_joints.cpp); each answers the new joint's id, -1 when none is made.
  int32_t CreateDistanceJoint(CPhysicsObject* a, CPhysicsObject* b, float x1, float y1, float x2,
                              float y2, bool collide);
  int32_t CreateFrictionJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y,
                              float maxForce, float maxTorque, bool collide);
  int32_t CreateGearJoint(CPhysicsObject* a, CPhysicsObject* b, int32_t joint1, int32_t joint2,
                          float ratio);
  int32_t CreatePrismaticJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX,
                               float axisY, float lower, float upper, bool enableLimit,
                               float maxMotorForce, float motorSpeed, bool enableMotor,
                               bool collide);
  int32_t CreatePulleyJoint(CPhysicsObject* a, CPhysicsObject* b, float groundX1, float groundY1,
                            float groundX2, float groundY2, float localX1, float localY1,
                            float localX2, float localY2, float ratio, bool collide);
  int32_t CreateRevoluteJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float lower,
                              float upper, bool enableLimit, float maxMotorTorque, float motorSpeed,
                              bool enableMotor, bool collide);
  int32_t CreateRopeJoint(CPhysicsObject* a, CPhysicsObject* b, float x1, float y1, float x2,
                          float y2, float maxLength, bool collide);
  int32_t CreateWeldJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y,
                          float referenceDegrees, float frequency, float dampingRatio,
                          bool collide);
  int32_t CreateWheelJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX,
                           float axisY, bool enableMotor, float maxMotorTorque, float motorSpeed,
                           float frequency, float dampingRatio, bool collide);

  // Contacts (physics_contacts.cpp).
  void ProcessContacts();
  void ForgetFixture(b2Fixture* fixture);
  int32_t GetCollisionPointCount(CInstance* instance);
  bool GetCollisionPoint(CInstance* instance, int32_t index, float* x, float* y);
  bool GetCollisionNormal(CInstance* instance, int32_t index, float* x, float* y);

  // Debug drawing with the script's flags (physics_debug_draw.cpp).
  void DrawDebug(int32_t flags);

  // Particles and particle groups (physics_particles.cpp), in pixels, pixels per second
  // and degrees; colours are the script's 24-bit colours with red in the low byte.
  int32_t CreateParticle(uint32_t flags, float x, float y, float vx, float vy, int32_t colour,
                         float alpha, int32_t category);
  void DeleteParticle(int32_t index);
  int32_t DeleteParticlesInBox(float x, float y, float halfWidth, float halfHeight);
  int32_t DeleteParticlesInCircle(float x, float y, float radius);
  // At most 8 points (x, y pairs) are used; fewer than 3 raise the library check.
  int32_t DeleteParticlesInPolygon(const float* points, int32_t count);
  void BeginParticleGroup(uint32_t flags, uint32_t groupFlags, float x, float y, float angle,
                          float vx, float vy, float angularVelocity, int32_t colour, float alpha,
                          float strength, int32_t category);
  void SetParticleGroupCircle(float radius);
  void SetParticleGroupBox(float halfWidth, float halfHeight);
  void SetParticleGroupPolygon();
  void AddParticleGroupPoint(float x, float y);
  // The new group's id, or -1 when the shape is refused.
  int32_t EndParticleGroup();
  void DeleteParticleGroup(int32_t id);
  void JoinParticleGroups(int32_t a, int32_t b);
  ParticleGroup* FindParticleGroup(int32_t id) const;
  int32_t GetParticleGroupCount(int32_t id) const;
  uint32_t GetParticleGroupFlags(int32_t id) const;
  float GetParticleGroupMass(int32_t id) const;
  float GetParticleGroupInertia(int32_t id) const;
  float GetParticleGroupCentre(int32_t id, bool y) const;
  float GetParticleGroupVelocity(int32_t id, bool y) const;
  float GetParticleGroupAngularVelocity(int32_t id) const;
  float GetParticleGroupPosition(int32_t id, bool y) const;
  float GetParticleGroupAngle(int32_t id) const;
  void SetParticleGroupFlags(int32_t id, uint32_t flags);
  void SetParticleFlags(int32_t index, uint32_t flags);
  void SetParticleFlagsByCategory(int32_t category, uint32_t flags);
  void WriteParticleData(IBuffer* buffer, uint32_t dataFlags, int32_t first, int32_t end);
  void WriteAllParticleData(IBuffer* buffer, uint32_t dataFlags);
  void WriteGroupParticleData(int32_t id, IBuffer* buffer, uint32_t dataFlags);
  void WriteOneParticleData(int32_t index, IBuffer* buffer, uint32_t dataFlags);
  void DrawParticles(uint32_t typeMask, int32_t category, int32_t sprite, int32_t image);
  void DrawParticlesExt(uint32_t typeMask, int32_t category, int32_t sprite, int32_t image,
                        float xScale, float yScale, float angle, int32_t colour, float alpha);
  // Groups left without particles are freed and their slots emptied.
  void ReleaseEmptyParticleGroups();

  // The contact stack.
  PhysicsContact* contacts;
  int32_t contactCount = 0;
  int32_t contactCapacity = 10;
  PhysicsContact* currentContact = nullptr;
  b2World* world;
  CPhysicsDebugRender* debugRender;
  CRunnerContactListener* contactListener;
  int32_t updateSpeed;
  int32_t iterations = 10;
  float scale;
  bool paused = false;
  PhysicsCategory categories[kPhysicsCategoryCount];
  // The full-width collision filter and the fixture records freed with their fixtures.
  PhysicsContactFilter* contactFilter;
  PhysicsDestructionListener* destructionListener;
  // Finds a fixture pair's record on the stack without a walk over it.
  PhysicsContactIndex* contactIndex;
  // The particles, the group being defined (its shape owned) and the group table: a
  // group's script id is its slot.
  ParticleSolver* particles;
  ParticleGroupDef* groupDef;
  ParticleGroup** particleGroups = nullptr;
  int32_t particleGroupSlots = 0;

 private:
  void Destroy();
};

// One frame of simulation at `speed` frames per second.
void PhysicsWorldUpdate(CPhysicsWorld* world, int32_t speed, bool pathFlag);
// The current room's world, or null.
CPhysicsWorld* Physics_RoomWorld();
// The live world that owns a library world, or null (bodies outlive no world).
CPhysicsWorld* Physics_WorldOf(const b2World* world);

// The instance a body belongs to, or null.
CInstance* Physics_BodyInstance(const b2Body* body);
