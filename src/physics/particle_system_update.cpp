// Particles coming to life and living: creation from a type at a point or in an
// emitter's region, and the per-step ageing, spawning, moving and colouring.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/console.h"
#include "core/memory_manager.h"
#include "core/random.h"
#include "physics/particle_system.h"
#include "run/pass_standard.h"
#include "sprite/graphics_builtins.h"
#include "vm/runtime_error.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kDegToRad = kPi / 180.0f;

inline float Wave(float phase) {
  return (phase > 2 ? 4 - phase : phase) - 1;
}

inline double R() {
  return Random_Real(1);
}

// min + R x (max - min) when the span is positive, else min without a draw.
inline double RangeWide(float min, float max) {
  const float span = max - min;
  return span > 0 ? double(min) + R() * double(span) : double(min);
}
inline float Range(float min, float max) {
  return float(RangeWide(min, max));
}

// The integer fields: the bounds as floats, the result truncated toward zero.
inline int32_t RangeInt(int32_t min, int32_t max) {
  const double v = RangeWide(float(min), float(max));
  if (!(v > -2147483648.0)) return INT32_MIN;
  if (v >= 2147483647.0) return INT32_MAX;
  return int32_t(v);
}

// Room for `more` particles after the live ones: grown by 100 slots, or by half the count
// once that is more, so that a large system is not copied every hundred particles (a
// burst grows it exactly). False when the system would pass its limit or memory's 32-bit
// block sizes.
bool Reserve(CParticleSystem* s, int64_t more, bool exact) {
  const int64_t needed = int64_t(s->count) + more;
  if (needed > kParticleSystemMaxParticles) return false;
  if (needed <= s->capacity) return true;
  int64_t capacity = exact ? needed : s->count + (s->count / 2 > 100 ? s->count / 2 : 100);
  if (capacity < needed) capacity = needed;
  const uint64_t bytes = uint64_t(capacity) * sizeof(Particle);
  if (bytes > 0xFFFFFFFFull) return false;
  s->particles = static_cast<Particle*>(KV_REALLOC(s->particles, bytes));
  if (!s->particles) {
    s->capacity = s->count = 0;
    return false;
  }
  s->capacity = capacity;
  return true;
}

// nearbyint for the channel values of a merge, without the library call: adding and
// taking away 2^23 leaves a value in [0, 2^23) rounded to an integer, halves to even, as
// nearbyint does in the default rounding mode. Other values take the call.
inline float RoundToNearest(float v) {
  if (!(v >= 0.0f && v < 8388608.0f)) return std::nearbyint(v);
  return (v + 8388608.0f) - 8388608.0f;
}

// The colour merge of the colour built-ins for an amount in [0, 1], where every channel
// stays within 0..255: the same arithmetic without the guards a far-out amount needs.
inline uint32_t Merge(uint32_t a, uint32_t b, float t) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const float ca = float((a >> shift) & 255u), cb = float((b >> shift) & 255u);
    out |= (uint32_t(RoundToNearest(ca * (1.0f - t) + cb * t)) & 255u) << shift;
  }
  return out;
}

// The type of a particle, remembered from the particle before (particles of one type
// tend to follow each other).
struct ParticleTypeCache {
  int32_t index = -1;
  const ParticleType* type = nullptr;
  const ParticleType* Get(int32_t i) {
    if (i != index) {
      index = i;
      type = ParticleType_Get(i);
    }
    return type;
  }
};

inline void ComputeColour(Particle& p, const ParticleType& t) {
  const uint32_t* c = t.colour;
  if (p.age >= 1 && p.life >= 1) {
    if (t.colourMode == kParticleColourTwo) {
      float u = float(p.age) / float(p.life);
      if (u > 1) u = 1;
      p.colour = Merge(c[0], c[1], u);
    } else if (t.colourMode == kParticleColourThree) {
      float u = 2.0f * float(p.age) / float(p.life);
      if (u > 2) u = 2;
      p.colour = u < 1 ? Merge(c[0], c[1], u) : Merge(c[1], c[2], u - 1);
    }
    return;
  }
  switch (t.colourMode) {
    case kParticleColourOne:
    case kParticleColourTwo:
    case kParticleColourThree:
      p.colour = c[0];
      break;
    case kParticleColourRGB: {
      uint32_t ch[3];
      for (int k = 0; k < 3; ++k) {
        const double v = RangeWide(float(c[2 * k]), float(c[2 * k + 1]));
        ch[k] = uint32_t(int64_t(v)) & 255u;
      }
      p.colour = ch[0] | ch[1] << 8 | ch[2] << 16;
      break;
    }
    case kParticleColourHSV: {
      float v[3];
      for (int k = 0; k < 3; ++k) {
        v[k] = Range(float(c[2 * k]), float(c[2 * k + 1]));
        v[k] = v[k] < 0 ? 0 : v[k] > 255 ? 255 : v[k];
      }
      p.colour = GR_Colour_HSVToRGB(v[0], v[1], v[2]);
      break;
    }
    case kParticleColourMix:
      p.colour = Merge(c[0], c[1], float(R()));
      break;
    default:
      break;
  }
}

void InitFromType(Particle& p, float x, float y, int32_t typeIndex, const ParticleType& t) {
  p.alive = true;
  p.directionForm = kParticleDirectionDegrees;
  p.type = typeIndex;
  p.x = x;
  p.y = y;
  p.speed = Range(t.speedMin, t.speedMax);
  p.direction = Range(t.dirMin, t.dirMax);
  p.angle = Range(t.angMin, t.angMax);
  p.life = RangeInt(t.lifeMin, t.lifeMax);
  p.age = 0;
  ComputeColour(p, t);
  p.alpha = t.alpha1;
  p.size = Range(t.sizeMin, t.sizeMax);
  p.firstImage = t.randomImage ? int32_t(Random_Index(10000)) : 0;
  p.wiggleSeed = int32_t(Random_Index(100000));
}

// The particles of a pass: `spawned` counts what the pass created, so that a chain of
// types spawning each other ends.
int32_t* g_SpawnCounter = nullptr;

bool CreateParticles(int32_t system, float x, float y, int32_t type, int32_t count,
                     const uint32_t* colour) {
  CParticleSystem* s = ParticleSystem_Get(system);
  if (!s) {
    DebugConsole->Output("part_particles_create :: particle system does not exist!");
    return false;
  }
  const ParticleType* t = ParticleType_Get(type);
  if (!t) {
    DebugConsole->Output("part_particles_create :: particle type does not exist!");
    return false;
  }
  if (count < 1) return false;
  if (int64_t(s->count) + count > kParticleSystemMaxParticles) return false;
  for (int32_t n = 0; n < count; ++n) {
    if (s->count >= s->capacity && !Reserve(s, 1, false)) return n > 0;
    Particle& p = s->particles[s->count++];
    InitFromType(p, x, y, type, *t);
    if (colour) p.colour = *colour;
  }
  if (g_SpawnCounter) *g_SpawnCounter += count;
  return true;
}

// n particles from a count where a negative count is a chance of one in |n|.
int32_t SpawnCount(int32_t n) {
  if (n >= 0) return n;
  const int64_t k = int64_t(R() * double(-int64_t(n)));
  return k == 0 ? 1 : 0;
}

// Packs the live particles to the front in their order, however the pass ends.
// Packs the live particles to the front in their order, however the pass ends: from the
// first one that died (none dying leaves the array as it is).
struct ParticlePackOnExit {
  CParticleSystem* system;
  int32_t* spawnSaved;
  int32_t firstDead = INT32_MAX;
  ~ParticlePackOnExit() {
    g_SpawnCounter = spawnSaved;
    if (firstDead >= system->count) return;
    Particle* p = system->particles;
    int32_t live = firstDead;
    for (int32_t i = firstDead; i < system->count; ++i) {
      if (!p[i].alive) continue;
      if (live != i) p[live] = p[i];
      ++live;
    }
    system->count = live;
  }
};

void AgeAndSpawn(int32_t index, CParticleSystem* s) {
  int32_t spawned = 0;
  ParticlePackOnExit pack{s, g_SpawnCounter};
  g_SpawnCounter = &spawned;
  const int32_t before = s->count;
  ParticleTypeCache types;
  for (int32_t i = 0; i < s->count; ++i) {
    // Particles spawned during this pass are aged in it until the pass has spawned its
    // budget; the later ones wait for the next update.
    if (i >= before && spawned >= kParticleSpawnBudget) break;
    Particle& p = s->particles[i];
    if (!p.alive) {
      pack.firstDead = std::min(pack.firstDead, i);
      continue;
    }
    ++p.age;
    const ParticleType* t = types.Get(p.type);
    const float x = p.x, y = p.y;
    const int32_t own = p.type;
    if (p.age >= p.life) {
      p.alive = false;
      pack.firstDead = std::min(pack.firstDead, i);
      if (!t) continue;
      const int32_t n = SpawnCount(t->deathCount);
      if (n > 0) CreateParticles(index, x, y, t->deathType, n, nullptr);
      continue;
    }
    if (!t) continue;
    const int32_t n = SpawnCount(t->stepCount);
    if (n <= 0) continue;
    if (t->stepType == own) {
      try {
        VM_ThrowError("Error: a particle cannot spawn another of the same type");
      } catch (const VMSuppressedError&) {
        // Errors are suppressed: this particle spawns nothing and the pass goes on.
      }
      types = {};  // what ran for the error may have changed the types
      continue;
    }
    CreateParticles(index, x, y, t->stepType, n, nullptr);
  }
}

inline void ToDirection(float vx, float vy, float* direction, float* speed) {
  float d = *direction;
  if (vx != 0) {
    const float a = std::atan2(vy, vx) * 180.0f / kPi;
    d = a <= 0 ? -a : 360 - a;
  } else if (vy > 0) {
    d = 270;
  } else if (vy < 0) {
    d = 90;
  }
  d -= 360.0f * std::floor(d / 360.0f);
  *direction = d;
  *speed = std::sqrt(vx * vx + vy * vy);
}

// The moving parts of a type for one update: the gravity as a vector, the turn of the
// direction increment, and the turns of the direction wiggle's 24 phases, each worked out
// once per update of a type rather than once per particle.
struct ParticleTypeMotion {
  uint32_t stamp = 0;
  float gx = 0, gy = 0;
  float turnCos = 1, turnSin = 0;
  bool wiggleReady = false;
  float wiggleCos[24], wiggleSin[24];
};

std::vector<ParticleTypeMotion> g_TypeMotion;
uint32_t g_MotionStamp = 0;

ParticleTypeMotion& MotionOf(int32_t index, const ParticleType& t) {
  if (size_t(index) >= g_TypeMotion.size()) g_TypeMotion.resize(size_t(index) + 1);
  ParticleTypeMotion& m = g_TypeMotion[size_t(index)];
  if (m.stamp != g_MotionStamp) {
    m.stamp = g_MotionStamp;
    const float g = t.gravityDir * kDegToRad;
    m.gx = std::cos(g) * t.gravity;
    m.gy = std::sin(g) * t.gravity;
    const float turn = t.dirIncr * kDegToRad;
    m.turnCos = std::cos(turn);
    m.turnSin = std::sin(turn);
    m.wiggleReady = false;
  }
  return m;
}

void PrepareWiggle(ParticleTypeMotion& m, const ParticleType& t) {
  for (int k = 0; k < 24; ++k) {
    const float a = t.dirWiggle * Wave(float(k) / 6.0f) * kDegToRad;
    m.wiggleCos[k] = std::cos(a);
    m.wiggleSin[k] = std::sin(a);
  }
  m.wiggleReady = true;
}

// The direction in degrees of a particle held as a vector, as the conversion from the
// motion vector gives it (in [0, 360)).
float VectorDirection(const Particle& p) {
  float d = p.direction, speed;
  ToDirection(p.dirX, -p.dirY, &d, &speed);
  return d;
}

// Makes `direction` the truth again (a type that pulled the particle by gravity no
// longer does).
void ToDegrees(Particle& p) {
  if (p.directionForm != kParticleDirectionVector) return;
  p.direction = VectorDirection(p);
  p.directionForm = kParticleDirectionDegrees;
}

inline void DirectionVector(Particle& p) {
  const float d = p.direction * kDegToRad;
  p.dirX = std::cos(d);
  p.dirY = std::sin(d);
  p.directionForm = kParticleDirectionBoth;
}

// A particle pulled by gravity: the motion vector after the pull gives the new speed and
// direction. The direction stays a unit vector between steps (no angle is worked out
// and turned back into a vector every step); where the vector is too short or too long
// to divide by its length, the angle is worked out as the conversion gives it.
void MoveWithGravity(Particle& p, const ParticleType& t, const ParticleTypeMotion& m) {
  if (p.directionForm == kParticleDirectionVector) {
    if (t.dirIncr != 0) {
      const float x = p.dirX, y = p.dirY;
      p.dirX = x * m.turnCos - y * m.turnSin;
      p.dirY = y * m.turnCos + x * m.turnSin;
    }
  } else {
    p.direction += t.dirIncr;
    if (t.dirIncr != 0 || p.directionForm == kParticleDirectionDegrees) DirectionVector(p);
  }
  const float vx = p.dirX * p.speed + m.gx;
  const float vy = -p.dirY * p.speed - m.gy;
  const float speed = std::sqrt(vx * vx + vy * vy);
  if (vx == 0 && vy == 0) {
    p.speed = speed;
    return;  // the direction stays as it was
  }
  if (speed > 0 && speed <= 3.4028235e38f) {
    const float inv = 1.0f / speed;
    p.dirX = vx * inv;
    p.dirY = -vy * inv;
    p.speed = speed;
    p.directionForm = kParticleDirectionVector;
    return;
  }
  ToDegrees(p);
  ToDirection(vx, vy, &p.direction, &p.speed);
  p.directionForm = kParticleDirectionDegrees;
}

void MoveParticle(Particle& p, const ParticleType& type, ParticleTypeMotion& m) {
  const ParticleType* t = &type;
  p.speed += t->speedIncr;
  if (p.speed < 0) p.speed = 0;
  p.angle += t->angIncr;
  if (t->gravity != 0) {
    MoveWithGravity(p, *t, m);
  } else {
    ToDegrees(p);
    p.direction += t->dirIncr;
    if (t->dirIncr != 0) p.directionForm = kParticleDirectionDegrees;
  }
  float speed = p.speed;
  if (t->speedWiggle != 0)
    speed += t->speedWiggle * Wave(float((p.age + 4 * p.wiggleSeed) % 20) / 5.0f);
  float mx, my;
  if (p.directionForm == kParticleDirectionVector) {
    // The wiggle turns the direction's vector by the angle of its phase.
    mx = p.dirX, my = p.dirY;
    if (t->dirWiggle != 0) {
      if (!m.wiggleReady) PrepareWiggle(m, *t);
      const int32_t k = (p.age + 3 * p.wiggleSeed) % 24;
      const float c = m.wiggleCos[k], sn = m.wiggleSin[k];
      mx = p.dirX * c - p.dirY * sn;
      my = p.dirY * c + p.dirX * sn;
    }
  } else if (t->dirWiggle != 0) {
    const float w = Wave(float((p.age + 3 * p.wiggleSeed) % 24) / 6.0f);
    const float a = (p.direction + t->dirWiggle * w) * kDegToRad;
    mx = std::cos(a);
    my = std::sin(a);
  } else {
    if (p.directionForm == kParticleDirectionDegrees) DirectionVector(p);
    mx = p.dirX, my = p.dirY;
  }
  p.x += mx * speed;
  p.y -= my * speed;
}

void UpdateAppearance(Particle& p, const ParticleType& type) {
  const ParticleType* t = &type;
  p.size += t->sizeIncr;
  if (p.size < 0) p.size = 0;
  ComputeColour(p, *t);
  if (p.life > 0) {
    const float u = 2.0f * float(p.age) / float(p.life);
    p.alpha =
        u < 1 ? (1 - u) * t->alpha1 + u * t->alpha2 : (2 - u) * t->alpha2 + (u - 1) * t->alpha3;
  } else {
    p.alpha = t->alpha2;
  }
}

// The move and then the appearance of every particle, in one pass over the array: each
// particle's steps depend on nothing but itself and its type, and only the appearance
// draws random numbers, so the draws come in the same order as in two passes.
void MoveAndUpdateAppearance(CParticleSystem* s) {
  Particle* ps = s->particles;
  ParticleTypeCache types;
  ++g_MotionStamp;
  if (g_MotionStamp == 0) {
    g_TypeMotion.clear();
    g_MotionStamp = 1;
  }
  ParticleTypeMotion* m = nullptr;
  const ParticleType* motionOf = nullptr;
  for (int32_t i = 0; i < s->count; ++i) {
    Particle& p = ps[i];
    const ParticleType* t = types.Get(p.type);
    if (!t) continue;
    if (t != motionOf) {
      motionOf = t;
      m = &MotionOf(p.type, *t);
    }
    MoveParticle(p, *t, *m);
    UpdateAppearance(p, *t);
  }
}

}  // namespace

float Particle_Wave(float phase) {
  return Wave(phase);
}

void Particle_VectorToDirection(float vx, float vy, float* direction, float* speed) {
  ToDirection(vx, vy, direction, speed);
}

float Particle_Direction(const Particle& p) {
  return p.directionForm == kParticleDirectionVector ? VectorDirection(p) : p.direction;
}
float Particle_RandomInDistribution(float min, float max, int32_t distribution) {
  const float span = max - min;
  if (!(span > 0)) return min;
  if (distribution == 1 || distribution == 2) {
    float x;
    do {
      x = float((Random_Real(1) - 0.5) * 6.0);
    } while (!(std::exp(-x * x / 2) > R()));
    if (distribution == 1) return min + (x + 3) * (1.0f / 6.0f) * span;
    if (x < 0) x += 6;
    return min + x * (1.0f / 6.0f) * span;
  }
  return min + R() * span;
}

void ParticleSystem_CreateParticles(int32_t system, float x, float y, int32_t type, int32_t count) {
  CreateParticles(system, x, y, type, count, nullptr);
}

void ParticleSystem_CreateParticlesColour(int32_t system, float x, float y, int32_t type,
                                          uint32_t colour, int32_t count) {
  CreateParticles(system, x, y, type, count, &colour);
}

void ParticleEmitter_Burst(int32_t system, int32_t emitter, int32_t type, int32_t count) {
  CParticleSystem* s = ParticleSystem_Get(system);
  const ParticleEmitter* e = ParticleEmitter_Get(system, emitter);
  if (!s || !e) return;
  if (count < 0) {
    if (Random_Index(count == INT32_MIN ? INT32_MAX : -count) != 0) return;
    count = 1;
  }
  if (count == 0) return;
  if (!Reserve(s, count, true)) return;
  // Copied: creating particles never moves emitters, but keep the region as it was.
  const ParticleEmitter region = *e;
  for (int32_t made = 0; made < count;) {
    float u = Particle_RandomInDistribution(0, 1, region.distribution);
    float v = Particle_RandomInDistribution(0, 1, region.distribution);
    if (region.distribution == 2 && region.shape != 3) {
      if (R() < 0.5f)
        u = R();
      else
        v = R();
    }
    if (region.shape == 1 && (u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f) > 0.25f) continue;
    if (region.shape == 2 && std::fabs(u - 0.5f) + std::fabs(v - 0.5f) > 0.5f) continue;
    const float x = region.xmin + (region.xmax - region.xmin) * u;
    const float y = region.ymin + (region.ymax - region.ymin) * (region.shape == 3 ? u : v);
    CreateParticles(system, x, y, type, 1, nullptr);
    ++made;
  }
}

void ParticleSystem_Update(int32_t system) {
  CParticleSystem* s = ParticleSystem_Get(system);
  if (!s) return;
  AgeAndSpawn(system, s);
  MoveAndUpdateAppearance(s);
  for (int32_t i = 0; i < s->emitterCount; ++i) {
    const ParticleEmitter& e = s->emitters[i];
    if (e.alive && e.streamCount != 0)
      ParticleEmitter_Burst(system, i, e.streamType, e.streamCount);
  }
}

void ParticleSystem_UpdateAll() {
  PassProfileScope profile(6, 11);
  for (int32_t i = 0; i < ParticleSystem_TableSize(); ++i) {
    const CParticleSystem* s = ParticleSystem_Get(i);
    if (s && s->autoUpdate) ParticleSystem_Update(i);
  }
}
