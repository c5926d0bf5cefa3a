// Cost of the GPU layer's hot path on the offscreen driver: one small draw the way the
// vertex batch makes it (map a dynamic buffer, copy six vertices, draw), and a state
// change between draws.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/gpu/context.h"
#include "platform/gpu/device.h"

namespace {

// Times small draws against one shared device that draws to a 64 x 64 offscreen target. The first
// benchmark to run builds the rig, which creates every object and binds target, viewport, buffer,
// layout, shaders and topology once. DrawSmall relies on those bindings staying in place: its loop
// only maps, copies, draws and, in one variant, switches blend state. If any creation step fails,
// ok stays false and the benchmarks skip themselves.
struct Rig {
  SDL_Window* window = nullptr;
  std::unique_ptr<GpuDevice> device;
  std::shared_ptr<GpuVertexShader> vs;
  std::shared_ptr<GpuPixelShader> ps;
  std::shared_ptr<GpuInputLayout> layout;
  std::shared_ptr<GpuBuffer> vb;
  std::shared_ptr<GpuTexture2D> target;
  std::shared_ptr<GpuRenderTargetView> rtv;
  std::shared_ptr<GpuBlendState> blend[2];
  bool ok = false;

  Rig() {
    // The last argument 0 keeps a driver already chosen in the environment.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
    window = SDL_CreateWindow("bench", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    std::string why;
    if (!window || GpuFailed(GpuDevice::Create(window, GpuDeviceOptions(), &device, &why))) return;
    std::string v = std::string("GL33") + R"(#version 330 core
layout(location = 0) in vec3 pos;
layout(location = 1) in vec4 col;
out vec4 c;
void main() { gl_Position = vec4(pos, 1.0); c = col; }
)";
    std::string p = std::string("GL33") + R"(#version 330 core
in vec4 c;
out vec4 o;
void main() { o = c; }
)";
    GpuShaderInput in[] = {{"POSITION", 0}, {"COLOR", 0}};
    // Position takes bytes 0 to 11 and colour bytes 12 to 15, so a vertex is 16 bytes, which the
    // stride bound below must match.
    GpuVertexElement el[] = {{"POSITION", 0, GpuFormat::kRGB32Float, 0, 0},
                             {"COLOR", 0, GpuFormat::kRGBA8Unorm, 0, 12}};
    GpuBufferDesc bd;
    bd.byte_width = 1 << 20;
    bd.usage = GpuUsage::kDynamic;
    bd.cpu_access = kGpuCpuWrite;
    GpuTextureDesc td;
    td.width = td.height = 64;
    td.bind_flags = kGpuBindRenderTarget;
    // The two states differ only in dest_blend, so alternating between them changes the state on
    // every draw.
    GpuBlendDesc normal, add;
    normal.target[0].blend_enable = add.target[0].blend_enable = true;
    normal.target[0].src_blend = add.target[0].src_blend = GpuBlend::kSrcAlpha;
    normal.target[0].dest_blend = GpuBlend::kInvSrcAlpha;
    add.target[0].dest_blend = GpuBlend::kOne;
    // The order matters: && stops at the first failure, so the layout reads *vs and the view takes
    // target only once those exist.
    ok = !GpuFailed(device->CreateVertexShader(v.data(), v.size(), in, 2, &vs)) &&
         !GpuFailed(device->CreatePixelShader(p.data(), p.size(), &ps)) &&
         !GpuFailed(device->CreateInputLayout(el, 2, *vs, &layout)) &&
         !GpuFailed(device->CreateBuffer(bd, nullptr, &vb)) &&
         !GpuFailed(device->CreateTexture2D(td, nullptr, &target)) &&
         !GpuFailed(device->CreateRenderTargetView(target, &rtv)) &&
         !GpuFailed(device->CreateBlendState(normal, &blend[0])) &&
         !GpuFailed(device->CreateBlendState(add, &blend[1]));
    if (!ok) return;
    GpuContext& c = *device->immediate_context();
    c.SetRenderTargets(1, &rtv, nullptr);
    GpuViewport vp{0, 0, 64, 64, 0, 1};
    c.SetViewports(1, &vp);
    uint32_t stride = 16, offset = 0;
    c.SetVertexBuffers(0, 1, &vb, &stride, &offset);
    c.SetInputLayout(layout);
    c.SetVertexShader(vs);
    c.SetPixelShader(ps);
    c.SetPrimitiveTopology(GpuTopology::kTriangleList);
  }
};

Rig& TheRig() {
  static Rig rig;
  return rig;
}

void DrawSmall(benchmark::State& state, bool change_blend) {
  Rig& rig = TheRig();
  if (!rig.ok) {
    state.SkipWithError("no offscreen GPU device");
    return;
  }
  GpuContext& c = *rig.device->immediate_context();
  // One pixel's worth of quad, so that rasterising costs next to nothing.
  const float e = 1.0f / 32;
  // Four floats make one 16-byte vertex: three for the position, and a fourth whose zero bits are
  // read as the four colour bytes.
  const float quad[6][4] = {{-1, 1, 0, 0},         {-1 + e, 1, 0, 0}, {-1 + e, 1 - e, 0, 0},
                            {-1 + e, 1 - e, 0, 0}, {-1, 1 - e, 0, 0}, {-1, 1, 0, 0}};
  uint32_t offset = 0;
  int n = 0;
  for (auto _ : state) {
    if (change_blend) c.SetBlendState(rig.blend[n & 1], nullptr, 0xFFFFFFFFu);
    GpuMapped m;
    // Each quad is 96 bytes, so 10922 fit in the 1 MiB buffer; the next would end at 1048608, past
    // 1048576, and starts over at 0.
    bool wrap = offset + sizeof quad > rig.vb->desc().byte_width;
    if (wrap) offset = 0;
    // Discard gives fresh storage at offset 0, so draws still pending keep their data.
    // No-overwrite promises that only bytes unused since the last discard are written, which holds
    // because offset only grows between wraps.
    c.Map(*rig.vb, offset == 0 ? GpuMapMode::kWriteDiscard : GpuMapMode::kWriteNoOverwrite, &m);
    std::memcpy(static_cast<uint8_t*>(m.data) + offset, quad, sizeof quad);
    c.Unmap(*rig.vb);
    // The first vertex is the byte offset over the stride: the second quad, at byte 96, starts at
    // vertex 6.
    c.Draw(6, offset / 16);
    offset += sizeof quad;
    ++n;
  }
  c.Flush();
}

void BM_GpuMapAndDraw(benchmark::State& state) {
  DrawSmall(state, false);
}
void BM_GpuBlendChangeMapAndDraw(benchmark::State& state) {
  DrawSmall(state, true);
}
BENCHMARK(BM_GpuMapAndDraw);
BENCHMARK(BM_GpuBlendChangeMapAndDraw);

}  // namespace
