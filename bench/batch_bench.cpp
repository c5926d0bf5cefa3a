// Textured quads through the vertex batch on the offscreen driver: 100 000 quads a frame
// reserved with GR_VertexBuilder_Alloc and flushed, against one draw of the same quads
// from a buffer filled beforehand. Reports quads per millisecond for both.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "gfx/d3d_device_texture.h"
#include "gfx/d3d_globals.h"
#include "gfx/d3d_textures.h"
#include "gfx/device_vertex_buffer.h"
#include "gfx/matrices.h"
#include "gfx/render_state.h"
#include "gfx/state_manager.h"
#include "gfx/vertex_batch.h"
#include "platform/gpu/context.h"
#include "platform/gpu/device.h"

namespace {

// Draws the same 600,000 vertices, six for each quad, in two ways through one shared rig. The
// batched case asks for room quad by quad and writes the vertices inside the timed loop, while the
// prebuilt case fills its buffer once and times just the draw, so the gap between them is the cost
// of writing and batching. Both skip with an error when the rig has no device, and both end an
// iteration with a context flush.
constexpr int kQuads = 100000;

// Must stay 24 bytes, 8 for the texture coordinates, 4 for the colour and 12 for the position,
// because that stride is written as a plain 24 wherever vertices are allocated or drawn.
struct V24 {
  float u, v;
  uint32_t colour;
  float x, y, z;
};

struct Rig {
  SDL_Window* window = nullptr;
  std::unique_ptr<GpuDevice> device;
  D3DTexture* target = nullptr;
  D3DTexture* texture = nullptr;
  // Set as the constructor's last step, so a return on the way leaves it false and the benchmarks
  // skip.
  bool ok = false;

  Rig() {
    // The final 0 keeps a video driver already chosen in the environment.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
    window = SDL_CreateWindow("bench", 0, 0, 256, 256, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    std::string why;
    if (!window || GpuFailed(GpuDevice::Create(window, GpuDeviceOptions(), &device, &why))) return;
    // The GR_ calls below are handed no device, so the globals have to be set before them.
    GR_D3D_Device = device.get();
    GR_D3D_Context = device->immediate_context();
    g_DisplayWidth = g_DisplayHeight = 256;
    GR_D3D_SetMaxTextureSize();
    g_States.SetDefaults();
    StateManager_Reset();
    GR_D3D_RecreateScreenTargets();
    GR_VertexBuilder_CreateDeviceObjects();
    target = GR_D3D_CreateTexture(256, 256, 0, kD3DTexRenderTarget, 6);
    GR_D3D_SetRenderTarget(0, target);
    GR_D3D_SetViewport(0, 0, 256, 256);
    // Identity matrices leave positions unchanged, which lets WriteQuad give them directly in the
    // range from -1 to 1.
    Matrix44 id;
    Matrix_SetIdentity(id);
    GR_D3D_SetMatrices(&id, &id, &id);
    std::vector<uint32_t> pixels(64 * 64, 0xFF8040C0);
    texture = GR_D3D_CreateTextureFromPixels(pixels.data(), 64, 64, nullptr);
    ok = true;
  }
  ~Rig() {
    if (!ok) return;
    GR_VertexBuilder_Flush();
    GR_D3D_SetRenderTarget(0, nullptr);
    GR_D3D_FreeTexture(texture);
    GR_D3D_FreeTexture(target);
    GR_D3D_ReleaseScreenTargets();
    GR_VertexBuilder_ReleaseDeviceObjects();
    StateManager_ReleaseAll();
    GR_D3D_Context = nullptr;
    GR_D3D_Device = nullptr;
  }
};

// Made once and kept to the end of the process: freeing its textures from the exit
// handlers called into a driver already shutting down, and crashed there.
Rig& TheRig() {
  static Rig* rig = new Rig;
  return *rig;
}

// Places quad i on a grid of 256 columns and 256 rows, each cell 1/128 wide, which is one pixel of
// the 256-pixel target. Quad 300 falls in column 44, row 1, so x is 44/128 - 1 = -0.65625 and y is
// 1/128 - 1 = -0.9921875. The grid has 65,536 cells, so quad 65,536 lands on quad 0 again.
void WriteQuad(V24* v, int i) {
  float x = float(i % 256) / 128.0f - 1.0f, y = float((i / 256) % 256) / 128.0f - 1.0f;
  const float s = 1.0f / 128.0f;
  v[0] = {0, 0, 0xFFFFFFFF, x, y, 0.5f};
  v[1] = {1, 0, 0xFFFFFFFF, x + s, y, 0.5f};
  v[2] = {1, 1, 0xFFFFFFFF, x + s, y - s, 0.5f};
  // The two triangles share the diagonal from corner 0 to corner 2, so both of its ends are
  // repeated.
  v[3] = v[2];
  v[4] = {0, 1, 0xFFFFFFFF, x, y - s, 0.5f};
  v[5] = v[0];
}

// Primitive, texture and stride are the same for every quad, and each reservation is filled before
// the next is made. The flush must come after the loop to submit what the batch still holds.
void BatchFrame(Rig& rig) {
  for (int i = 0; i < kQuads; ++i) {
    auto* v = static_cast<V24*>(GR_VertexBuilder_Alloc(kPrimTriangleList, rig.texture, 24, 6));
    WriteQuad(v, i);
  }
  GR_VertexBuilder_Flush();
  GR_VertexBuilder_NewFrame();
  GR_D3D_Context->Flush();
}

void BM_BatchQuads(benchmark::State& state) {
  Rig& rig = TheRig();
  if (!rig.ok) {
    state.SkipWithError("no offscreen GPU device");
    return;
  }
  // The first frames make the ring's buffers and link the shaders.
  for (int i = 0; i < 3; ++i) BatchFrame(rig);
  for (auto _ : state) BatchFrame(rig);
  // kIsRate divides by elapsed seconds, so the division by 1000 turns the result into a rate per
  // millisecond: 50 frames in one second give 5,000,000 / 1000 / 1 = 5000.
  state.counters["quads_per_ms"] = benchmark::Counter(
      double(kQuads) * double(state.iterations()) / 1000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BatchQuads)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PrebuiltBufferQuads(benchmark::State& state) {
  Rig& rig = TheRig();
  if (!rig.ok) {
    state.SkipWithError("no offscreen GPU device");
    return;
  }
  std::vector<V24> vertices(size_t(kQuads) * 6);
  for (int i = 0; i < kQuads; ++i) WriteQuad(&vertices[size_t(i) * 6], i);
  DeviceVertexBuffer buffer;
  buffer.Create(24, kQuads * 6, 0);
  buffer.Update(vertices.data(), uint32_t(vertices.size() * sizeof(V24)));
  // One untimed draw keeps first-use work out of the loop, as the warm-up frames do for the batch.
  GR_VertexBuilder_DrawVertexBuffer(kPrimTriangleList, kQuads * 6, 0, 24, rig.texture, &buffer);
  for (auto _ : state) {
    GR_VertexBuilder_DrawVertexBuffer(kPrimTriangleList, kQuads * 6, 0, 24, rig.texture, &buffer);
    GR_D3D_Context->Flush();
  }
  state.counters["quads_per_ms"] = benchmark::Counter(
      double(kQuads) * double(state.iterations()) / 1000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PrebuiltBufferQuads)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
