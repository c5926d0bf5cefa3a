// One system of live particles (two colours, gravity, speed and direction wiggles, lives
// long enough that the count holds): one update of it, and drawing it into the vertex
// batch on the hidden window, each in milliseconds.
//
// The update's peer is a plain loop over arrays of the same particles (one array per
// field, the type's values held in locals) doing the same arithmetic: each iteration
// times one update and one pass of the loop, and the ratio of the two is reported
// (goal: at most 1.5). After the run the loop's particles must equal the system's to
// the last bit.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "bench_window.h"
#include "core/random.h"
#include "gfx/render_state.h"
#include "physics/particle_system.h"
#include "sprite/builtin_images.h"

namespace {

int32_t ParticleBenchSystem(int32_t count) {
  Particle_Init();
  Random_SetSeed(1);
  const int32_t t = ParticleType_Create();
  ParticleType* p = ParticleType_Get(t);
  p->shape = 1;
  p->lifeMin = p->lifeMax = 1000000000;
  p->speedMin = 0.5f, p->speedMax = 2;
  p->speedWiggle = 0.5f;
  p->dirMin = 0, p->dirMax = 360;
  p->dirWiggle = 20;
  p->gravity = 0.05f;
  p->colourMode = kParticleColourTwo;
  p->colour[0] = 0x0000FF, p->colour[1] = 0xFF8000;
  p->sizeMin = 0.1f, p->sizeMax = 0.3f;
  const int32_t s = ParticleSystem_Create(-1, true);
  const int32_t e = ParticleEmitter_Create(s);
  ParticleEmitter_SetRegion(s, e, 0, float(kvbench::kWidth), 0, float(kvbench::kHeight), 0, 0);
  ParticleEmitter_Burst(s, e, t, count);
  return s;
}

// The particles of the bench system, one array per field.
struct ParticleArrays {
  std::vector<float> x, y, speed, dirX, dirY, alpha, size;
  std::vector<int32_t> age, life, seed;
  std::vector<uint32_t> colour;
  int32_t count = 0;

  explicit ParticleArrays(const CParticleSystem& s) : count(s.count) {
    for (int32_t i = 0; i < count; ++i) {
      const Particle& p = s.particles[i];
      x.push_back(p.x), y.push_back(p.y), speed.push_back(p.speed);
      dirX.push_back(p.dirX), dirY.push_back(p.dirY);
      alpha.push_back(p.alpha), size.push_back(p.size);
      age.push_back(p.age), life.push_back(p.life), seed.push_back(p.wiggleSeed);
      colour.push_back(p.colour);
    }
  }
  bool Same(const CParticleSystem& s) const {
    if (s.count != count) return false;
    for (int32_t i = 0; i < count; ++i) {
      const Particle& p = s.particles[i];
      if (p.x != x[i] || p.y != y[i] || p.speed != speed[i] || p.dirX != dirX[i] ||
          p.dirY != dirY[i] || p.alpha != alpha[i] || p.size != size[i] || p.age != age[i] ||
          p.colour != colour[i])
        return false;
    }
    return true;
  }
};

inline float ReferenceWave(float phase) {
  return (phase > 2 ? 4 - phase : phase) - 1;
}
inline float ReferenceRound(float v) {
  return v >= 0.0f && v < 8388608.0f ? (v + 8388608.0f) - 8388608.0f : std::nearbyint(v);
}
inline uint32_t ReferenceMerge(uint32_t a, uint32_t b, float t) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const float ca = float((a >> shift) & 255u), cb = float((b >> shift) & 255u);
    out |= (uint32_t(ReferenceRound(ca * (1.0f - t) + cb * t)) & 255u) << shift;
  }
  return out;
}

// One step of the bench type's particles (no increments, no spawning, lives that do not
// end): age, the pull of gravity on the direction's vector, the wiggles, size, colour
// and alpha.
void ReferenceStep(ParticleArrays& a, const ParticleType& t) {
  constexpr float kDegToRad = 3.1415927f / 180.0f;
  const float g = t.gravityDir * kDegToRad;
  const float gx = std::cos(g) * t.gravity, gy = std::sin(g) * t.gravity;
  float wc[24], ws[24];
  for (int k = 0; k < 24; ++k) {
    const float w = t.dirWiggle * ReferenceWave(float(k) / 6.0f) * kDegToRad;
    wc[k] = std::cos(w), ws[k] = std::sin(w);
  }
  const float speedWiggle = t.speedWiggle;
  const uint32_t c0 = t.colour[0], c1 = t.colour[1];
  const float a1 = t.alpha1, a2 = t.alpha2, a3 = t.alpha3;
  for (int32_t i = 0; i < a.count; ++i) {
    const int32_t age = ++a.age[i];
    float sp = a.speed[i];
    if (sp < 0) sp = 0;
    const float vx = a.dirX[i] * sp + gx, vy = -a.dirY[i] * sp - gy;
    const float len = std::sqrt(vx * vx + vy * vy);
    float dx = a.dirX[i], dy = a.dirY[i];
    if (len > 0) {
      const float inv = 1.0f / len;
      dx = vx * inv, dy = -vy * inv;
    }
    a.dirX[i] = dx, a.dirY[i] = dy, a.speed[i] = len;
    const float ms = len + speedWiggle * ReferenceWave(float((age + 4 * a.seed[i]) % 20) / 5.0f);
    const int32_t k = (age + 3 * a.seed[i]) % 24;
    a.x[i] += (dx * wc[k] - dy * ws[k]) * ms;
    a.y[i] -= (dy * wc[k] + dx * ws[k]) * ms;
    if (a.size[i] < 0) a.size[i] = 0;
    const float life = float(a.life[i]);
    float u = float(age) / life;
    if (u > 1) u = 1;
    a.colour[i] = ReferenceMerge(c0, c1, u);
    const float v = 2.0f * float(age) / life;
    a.alpha[i] = v < 1 ? (1 - v) * a1 + v * a2 : (2 - v) * a2 + (v - 1) * a3;
  }
}

void BM_ParticleSystemUpdate(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const int32_t s = ParticleBenchSystem(int32_t(state.range(0)));
  // One update first, so that both sides start from particles moving by vectors.
  ParticleSystem_Update(s);
  ParticleArrays reference(*ParticleSystem_Get(s));
  const ParticleType& type = *ParticleType_Get(0);
  double ours = 0, peer = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    ParticleSystem_Update(s);
    const auto t1 = Clock::now();
    state.PauseTiming();
    const auto t2 = Clock::now();
    ReferenceStep(reference, type);
    const auto t3 = Clock::now();
    state.ResumeTiming();
    ours += std::chrono::duration<double, std::milli>(t1 - t0).count();
    peer += std::chrono::duration<double, std::milli>(t3 - t2).count();
  }
  if (ParticleSystem_ParticleCount(s) != state.range(0)) state.SkipWithError("the count changed");
  if (!reference.Same(*ParticleSystem_Get(s)))
    state.SkipWithError("the reference loop's particles differ from the system's");
  const double n = double(state.iterations());
  state.counters["reference_ms"] = peer / n;
  state.counters["ratio_to_reference"] = peer > 0 ? ours / peer : 0;
  Particle_Init();
}
BENCHMARK(BM_ParticleSystemUpdate)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ParticleSystemDraw(benchmark::State& state) {
  static std::unique_ptr<PlatformWindow> window;
  if (!kvbench::OpenBenchWindow("particle bench", &window)) {
    state.SkipWithError("no offscreen device");
    return;
  }
  EmbeddedImage_RegisterBuiltin();
  Particle_CreateShapeTextures();
  const int32_t s = ParticleBenchSystem(int32_t(state.range(0)));
  kvbench::MeasureFrames(state, 10, [&] {
    GR_D3D_StartFrame();
    g_States.SetRenderState(kRS_AlphaBlendEnable, 1);
    ParticleSystem_Draw(s);
    GR_D3D_EndFrame(true);
  });
  Particle_Init();
}
BENCHMARK(BM_ParticleSystemDraw)->Arg(10000)->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace
