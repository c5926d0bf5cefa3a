// One system of live particles (two colours, gravity, speed and direction wiggles, lives
// long enough that the count holds): one update of it, and drawing it into the vertex
// batch on the hidden window, each in milliseconds.
#include <benchmark/benchmark.h>

#include <memory>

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

void BM_ParticleSystemUpdate(benchmark::State& state) {
  const int32_t s = ParticleBenchSystem(int32_t(state.range(0)));
  for (auto _ : state) ParticleSystem_Update(s);
  if (ParticleSystem_ParticleCount(s) != state.range(0)) state.SkipWithError("the count changed");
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
