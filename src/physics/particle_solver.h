// The world's particle system: liquid-like points and their groups, stepped beside the
// rigid-body world, colliding with its fixtures and with each other.
#pragma once
#include <box2d/b2_math.h>

#include <cstdint>
#include <vector>

class b2Body;
class b2Shape;
class b2World;

// Particle flags (as stored; any other bits are kept and ignored).
constexpr uint32_t kParticleWater = 0;
constexpr uint32_t kParticleWall = 1u << 2;     // never moves
constexpr uint32_t kParticleViscous = 1u << 4;  // velocity averaged with its neighbours
// Group flags.
constexpr uint32_t kParticleGroupSolid = 1u << 0;  // other particles are pushed out of it
constexpr uint32_t kParticleGroupRigid = 1u << 1;  // moves as one body

struct ParticleColour {
  uint8_t r = 0, g = 0, b = 0, a = 0;
};

struct ParticleDef {
  uint32_t flags = 0;
  b2Vec2 position{0.0f, 0.0f};
  b2Vec2 velocity{0.0f, 0.0f};
  ParticleColour colour;
  int32_t userData = 0;
};

struct ParticleGroupDef {
  uint32_t flags = 0;
  uint32_t groupFlags = 0;
  b2Vec2 position{0.0f, 0.0f};
  float angle = 0.0f;
  b2Vec2 linearVelocity{0.0f, 0.0f};
  float angularVelocity = 0.0f;
  ParticleColour colour;
  float strength = 1.0f;
  const b2Shape* shape = nullptr;
  bool destroyAutomatically = true;
  int32_t userData = 0;
};

// A group is one range [first, first + count) of the particle buffers.
struct ParticleGroup {
  int32_t first = 0;
  int32_t count = 0;
  uint32_t groupFlags = 0;
  float strength = 1.0f;
  bool destroyAutomatically = true;
  int32_t userData = 0;
  // The group's frame: moved only for rigid groups.
  b2Vec2 position{0.0f, 0.0f};
  float angle = 0.0f;
  // A rigid group's motion about its centre of mass (centre in the frame's coordinates).
  b2Vec2 localCentre{0.0f, 0.0f};
  b2Vec2 rigidVelocity{0.0f, 0.0f};
  float rigidAngularVelocity = 0.0f;
};

class ParticleSolver {
 public:
  explicit ParticleSolver(b2World* world) : world_(world) {}
  ~ParticleSolver();
  ParticleSolver(const ParticleSolver&) = delete;
  ParticleSolver& operator=(const ParticleSolver&) = delete;

  // The new particle's index; -1 when the maximum count is reached.
  int32_t CreateParticle(const ParticleDef& def);
  // Indices outside the buffers are ignored. Later particles move down by one.
  void DestroyParticle(int32_t index);
  // Destroys the particles whose centres lie in the shape placed at the transform.
  int32_t DestroyParticlesInShape(const b2Shape& shape, const b2Transform& xf);
  // Fills the shape on a lattice of 0.75 diameters in the group's frame. Never null.
  ParticleGroup* CreateParticleGroup(const ParticleGroupDef& def);
  // Destroys the group's particles and the group.
  void DestroyGroup(ParticleGroup* group);
  // Moves b's particles into a (after a's range) and destroys b.
  void JoinParticleGroups(ParticleGroup* a, ParticleGroup* b);

  // One step of dt seconds: forces, pressure, groups, collision with fixtures, motion.
  void Step(float dt);

  int32_t Count() const { return int32_t(positions_.size()); }
  const std::vector<b2Vec2>& Positions() const { return positions_; }
  const std::vector<b2Vec2>& Velocities() const { return velocities_; }
  const std::vector<uint32_t>& Flags() const { return flags_; }
  const std::vector<ParticleColour>& Colours() const { return colours_; }
  const std::vector<int32_t>& UserData() const { return userData_; }
  // The group of each particle, or null.
  const std::vector<ParticleGroup*>& Groups() const { return groups_; }
  void SetFlags(int32_t index, uint32_t flags) { flags_[size_t(index)] = flags; }
  void SetGroupFlags(ParticleGroup* group, uint32_t flags);
  int32_t GroupCount() const { return int32_t(groupList_.size()); }

  // Readers of a group, in metres, kilograms and radians.
  float GroupMass(const ParticleGroup* g) const;
  float GroupInertia(const ParticleGroup* g) const;
  b2Vec2 GroupCentre(const ParticleGroup* g) const;
  b2Vec2 GroupVelocity(const ParticleGroup* g) const;
  float GroupAngularVelocity(const ParticleGroup* g) const;

  // The world's settings: 0 maximum count means no limit.
  int32_t maxCount = 0;
  float radius = 1.0f;
  float density = 1.0f;
  float damping = 1.0f;
  float gravityScale = 1.0f;
  float pressureStrength = 0.05f;
  float viscousStrength = 0.25f;

  float Diameter() const { return 2.0f * radius; }
  float ParticleMass() const;

 private:
  struct Pair {
    int32_t a, b;
    float weight;
    b2Vec2 normal;  // from a to b
  };
  void Append(const ParticleDef& def, ParticleGroup* group, const b2Vec2& local);
  void EraseMarked(const std::vector<uint8_t>& dead);
  void FindPairs();
  void ApplyPressure(float dt);
  void ApplyDamping(float dt);
  void ApplyViscous();
  void CollideWithFixtures(float dt);
  void SolveRigid(float dt, bool placeParticles);
  // A rigid group's contacts act on the group as one body, impulses iterated.
  void SolveRigidContacts(float dt);
  void RebaseRigid(ParticleGroup* g);

  b2World* world_;
  std::vector<b2Vec2> positions_;
  std::vector<b2Vec2> velocities_;
  std::vector<uint32_t> flags_;
  std::vector<ParticleColour> colours_;
  std::vector<int32_t> userData_;
  std::vector<ParticleGroup*> groups_;
  std::vector<b2Vec2> locals_;  // a rigid member's place in its group's frame
  std::vector<ParticleGroup*> groupList_;
  struct RigidContact {
    int32_t particle;
    ParticleGroup* group;
    b2Vec2 normal;
    float separation;
    b2Body* body;
    float friction;
  };
  std::vector<RigidContact> rigidContacts_;
  // Per step scratch.
  std::vector<std::pair<uint64_t, int32_t>> cells_;
  std::vector<Pair> pairs_;
  std::vector<float> weights_;
  std::vector<b2Vec2> scratch_;
};
