// Fuzz target of the world's particle operations: arbitrary sequences of particles,
// groups and their shapes, joins, deletions, flags, data written into a buffer and steps,
// with arbitrary (also non-finite and huge) values, against a world with a floor and a
// dynamic body.
#include <box2d/box2d.h>

#include <cstdint>
#include <cstring>

#include "core/console.h"
#include "data/buffer.h"
#include "physics/particle_solver.h"
#include "physics/physics_world.h"

namespace {

// Runs the input as a small program: an operation byte, taken modulo 16, picks what to do to the
// world, and the bytes after it become the arguments. PhysicsParticleFuzzInput hands out those
// bytes and gives zeros once they run out, so an operation cut short still completes and the loop
// then ends. The operations share one world and one output buffer, so each acts on what earlier
// ones left. After the last one, the group ranges are checked against the particles.
struct Silent : tagIConsole {
  void Output(const char*, ...) override {}
} g_silent;

class PhysicsParticleFuzzInput {
 public:
  PhysicsParticleFuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool More() const { return at_ < size_; }
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  int32_t Int() { return int32_t(int8_t(Byte())); }
  // Mostly small values in pixels; a marked one takes its four bytes' bits as they are.
  float Real() {
    // A plain byte gives -256 to 254 in steps of 2. 0xFF is not taken as -1 but announces four raw
    // bytes, high byte first, so FF 7F 80 00 00 is positive infinity.
    const uint8_t b = Byte();
    if (b != 0xFF) return float(int8_t(b)) * 2.0f;
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits = bits << 8 | Byte();
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  DebugConsole = OutputConsole = TraceConsole = &g_silent;
  PhysicsParticleFuzzInput in(data, size);
  CPhysicsWorld world(0.1f, 60);
  world.particles->radius = 0.5f;
  world.particles->maxCount = 1500;
  b2BodyDef bd;
  bd.position.Set(0.0f, 20.0f);
  b2PolygonShape floor;
  // SetAsBox takes half sizes, so the floor is 100 wide and 2 high, from y 19 to 21.
  floor.SetAsBox(50.0f, 1.0f);
  world.world->CreateBody(&bd)->CreateFixture(&floor, 0.0f);
  // Box2D copied the definition when it made the floor, so reusing bd leaves that body static.
  bd.type = b2_dynamicBody;
  bd.position.Set(2.0f, 5.0f);
  b2CircleShape ball;
  ball.m_radius = 2.0f;
  world.world->CreateBody(&bd)->CreateFixture(&ball, 1.0f);
  Buffer_Standard buffer(256, buffer_grow, 1);
  int steps = 0;
  while (in.More()) {
    switch (in.Byte() % 16) {
      case 0: {
        const uint32_t flags = in.Byte();
        const float x = in.Real(), y = in.Real(), vx = in.Real(), vy = in.Real();
        world.CreateParticle(flags, x, y, vx, vy, in.Int(), 1.0f, in.Int());
        break;
      }
      case 1:
        world.DeleteParticle(in.Int());
        break;
      case 2: {
        // C++ does not fix the order in which call arguments are evaluated, so all but one read
        // happen here, left to right.
        const float x = in.Real(), y = in.Real(), w = in.Real();
        world.DeleteParticlesInBox(x, y, w, in.Real());
        break;
      }
      case 3: {
        const float x = in.Real(), y = in.Real();
        world.DeleteParticlesInCircle(x, y, in.Real());
        break;
      }
      case 4: {
        float points[20];
        // At most 9 points, so 18 of the 20 floats are filled; counts of 0 to 2, too few for a
        // polygon, are passed as well.
        const int32_t n = in.Byte() % 10;
        for (int32_t i = 0; i < 2 * n; ++i) points[i] = in.Real();
        world.DeleteParticlesInPolygon(points, n);
        break;
      }
      case 5: {
        const uint32_t flags = in.Byte(), groupFlags = in.Byte() % 4;
        const float x = in.Real(), y = in.Real(), angle = in.Real(), vx = in.Real(), vy = in.Real(),
                    w = in.Real();
        world.BeginParticleGroup(flags, groupFlags, x, y, angle, vx, vy, w, in.Int(), 1.0f,
                                 in.Real(), in.Int());
        break;
      }
      // The shape, point and end operations are not tied to a begin, so they may also arrive with
      // no group open.
      case 6:
        world.SetParticleGroupCircle(in.Real());
        break;
      case 7: {
        const float w = in.Real();
        world.SetParticleGroupBox(w, in.Real());
        break;
      }
      case 8:
        world.SetParticleGroupPolygon();
        break;
      case 9: {
        const float x = in.Real();
        world.AddParticleGroupPoint(x, in.Real());
        break;
      }
      case 10:
        world.EndParticleGroup();
        break;
      case 11: {
        const int32_t a = in.Int();
        world.JoinParticleGroups(a, in.Int());
        break;
      }
      case 12:
        world.DeleteParticleGroup(in.Int());
        break;
      case 13: {
        const int32_t target = in.Int();
        const uint32_t flags = in.Byte();
        if (in.Byte() & 1) {
          world.SetParticleGroupFlags(target, flags % 4);
        } else if (in.Byte() & 1) {
          world.SetParticleFlags(target, flags);
        } else {
          world.SetParticleFlagsByCategory(target, flags);
        }
        break;
      }
      case 14: {
        const uint32_t dataFlags = in.Byte();
        buffer.Seek(buffer_seek_start, 0);
        const int32_t target = in.Int();
        // The signed byte picks the writer: -128 to -101 writes all particles, -100 to -1 a group
        // (-5 is group 5), and 0 to 127 one particle.
        if (target < -100)
          world.WriteAllParticleData(&buffer, dataFlags);
        else if (target < 0)
          world.WriteGroupParticleData(-target, &buffer, dataFlags);
        else
          world.WriteOneParticleData(target, &buffer, dataFlags);
        for (int32_t g = 0; g < world.particleGroupSlots; ++g) {
          volatile float read = world.GetParticleGroupAngularVelocity(g) +
                                world.GetParticleGroupInertia(g) +
                                world.GetParticleGroupCentre(g, true);
          (void)read;
        }
        break;
      }
      default:
        // Only the first 20 steps run, which bounds the time an input takes; later step bytes do
        // nothing.
        if (++steps <= 20) PhysicsWorldUpdate(&world, 60, false);
    }
  }
  // Every group is still one range of the buffers.
  const ParticleSolver& s = *world.particles;
  for (int32_t i = 0; i < s.Count(); ++i) {
    const ParticleGroup* g = s.Groups()[size_t(i)];
    // A group owns the indices from first up to, not including, first + count: with first 10 and
    // count 5, particle 15 pointing to it traps. Particles without a group are skipped.
    if (g && (i < g->first || i >= g->first + g->count)) __builtin_trap();
  }
  return 0;
}
