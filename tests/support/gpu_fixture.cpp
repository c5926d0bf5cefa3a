/*
 * Keeps up to two GPU devices, ordinary and fallback, and lends them to the tests of a suite.
 * SetUp picks one through Get, makes it current, creates the shared pipelines if needed, resets
 * state and notes the driver's error count, which TearDown compares again. A test makes a target,
 * binds it, draws and reads it back; the draw helpers bind no target themselves. Vertices given in
 * pixels pass through one shared vertex buffer per device, and reads go through a staging copy.
 */
#include "support/gpu_fixture.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <cstring>

#include "platform/gpu/swap_chain.h"

namespace kvtest {

std::string GlslBytecode(const std::string& source) {
  return "GL33" + source;
}

namespace {

// Positions go straight to gl_Position with w = 1, so vertices must already be in clip space.
// Locations run in the order of the flat_in list in EnsurePipelines.
const char* kFlatVs = R"(#version 330 core
layout(location = 0) in vec3 in_pos;
layout(location = 1) in vec4 in_color;
out vec4 v_color;
void main() { gl_Position = vec4(in_pos, 1.0); v_color = in_color; }
)";
const char* kFlatPs = R"(#version 330 core
in vec4 v_color;
layout(location = 0) out vec4 o_color;
void main() { o_color = v_color; }
)";
const char* kTexVs = R"(#version 330 core
layout(location = 0) in vec3 in_pos;
layout(location = 1) in vec2 in_uv;
layout(location = 2) in vec4 in_color;
out vec2 v_uv;
out vec4 v_color;
void main() { gl_Position = vec4(in_pos, 1.0); v_uv = in_uv; v_color = in_color; }
)";
const char* kTexPs = R"(#version 330 core
uniform sampler2D tex;
in vec2 v_uv;
in vec4 v_color;
layout(location = 0) out vec4 o_color;
void main() { o_color = texture(tex, v_uv) * v_color; }
)";

// 65536 bytes bound a single upload: 4096 flat vertices of 16 bytes, or 2730 textured ones of 24.
constexpr uint32_t kVertexBufferBytes = 1 << 16;

}  // namespace

// One device with its window and the objects created on it. After a failed setup, device is null
// and error says why.
struct GpuTest::Env {
  SDL_Window* window = nullptr;
  std::unique_ptr<GpuDevice> device;
  std::string error;
  std::shared_ptr<GpuVertexShader> flat_vs, tex_vs;
  std::shared_ptr<GpuPixelShader> flat_ps, tex_ps;
  std::shared_ptr<GpuInputLayout> flat_layout, tex_layout;
  std::shared_ptr<GpuBuffer> vb;
  std::shared_ptr<GpuSamplerState> point;
  std::shared_ptr<GpuRasterizerState> no_cull;
};

// Slot 0 is the ordinary device, slot 1 the fallback; each stays null until a test asks for it.
GpuTest::Env* GpuTest::envs_[2] = {nullptr, nullptr};

// Nothing is made here: the choice of device comes from the virtual UseFallbackDevice, which needs
// a test object, so Get creates devices on demand.
void GpuTest::SetUpTestSuite() {}

void GpuTest::TearDownTestSuite() {
  for (Env*& e : envs_) {
    if (!e) continue;
    // GL objects are deleted in the current context, and with two devices the other one may be
    // current.
    if (e->device) e->device->MakeCurrent();
    e->flat_vs.reset();
    e->tex_vs.reset();
    e->flat_ps.reset();
    e->tex_ps.reset();
    e->flat_layout.reset();
    e->tex_layout.reset();
    e->vb.reset();
    e->point.reset();
    e->no_cull.reset();
    // The device goes after the objects made on it and before the window its context was created
    // for.
    e->device.reset();
    if (e->window) SDL_DestroyWindow(e->window);
    if (e->window || !e->error.empty()) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    delete e;
    // e refers to the slot itself, so clearing it lets the next suite's Get build a fresh
    // environment.
    e = nullptr;
  }
}

// Returns the slot's environment, building it on the first call. A failed attempt stays in the
// slot too, so later tests of the suite report the same error without trying again.
GpuTest::Env* GpuTest::Get(bool fallback) {
  Env*& e = envs_[fallback ? 1 : 0];
  if (e) return e;
  e = new Env();
  // The final 0 keeps a driver already chosen in the environment.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    const char* driver = getenv("SDL_VIDEODRIVER");
    e->error = std::string("SDL video with the driver \"") + (driver ? driver : "") +
               "\": " + SDL_GetError();
    return e;
  }
  e->window = SDL_CreateWindow("gpu test", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!e->window) {
    e->error = std::string("hidden SDL window: ") + SDL_GetError();
    return e;
  }
  GpuDeviceOptions options;
  options.disable_clip_control = fallback;
  options.disable_persistent_buffers = fallback;
  options.report_driver_errors = true;
  std::string why;
  if (GpuFailed(GpuDevice::Create(e->window, options, &e->device, &why))) {
    e->error = "GPU device on the offscreen window: " + why;
    // SetUp takes a null device as the sign of failure, so nothing may be left here.
    e->device.reset();
  }
  return e;
}

void GpuTest::SetUp() {
  env_ = Get(UseFallbackDevice());
  // A fatal failure in SetUp skips the test body, but googletest still calls TearDown, which is
  // why that checks for a device.
  if (!env_->device) GTEST_FAIL() << "offscreen GPU context unavailable: " << env_->error;
  env_->device->MakeCurrent();
  EnsurePipelines();
  ResetStates();
  // Taken last, so errors from earlier tests or from the setup above are not charged to this test.
  errors_at_start_ = env_->device->driver_error_count();
}

void GpuTest::TearDown() {
  if (env_ && env_->device) {
    EXPECT_EQ(env_->device->driver_error_count(), errors_at_start_)
        << "the driver reported misuse: " << env_->device->last_driver_error();
    GpuContext& c = *env_->device->immediate_context();
    // Unbinds the target and all pixel shader textures, so the next test on this shared device
    // does not start with them bound.
    c.SetRenderTargets(0, nullptr, nullptr);
    std::shared_ptr<GpuShaderResourceView> none[kGpuMaxTextureStages];
    c.SetShaderResources(GpuShaderStage::kPixel, 0, kGpuMaxTextureStages, none);
  }
}

GpuDevice& GpuTest::device() {
  return *env_->device;
}
GpuContext& GpuTest::ctx() {
  return *env_->device->immediate_context();
}

void GpuTest::EnsurePipelines() {
  Env& e = *env_;
  // A set flat_vs means an earlier test already came through here; the pipelines are reused for
  // the life of the device.
  if (e.flat_vs) return;
  GpuDevice& d = *e.device;
  std::string b;
  GpuShaderInput flat_in[] = {{"POSITION", 0}, {"COLOR", 0}};
  b = GlslBytecode(kFlatVs);
  ASSERT_EQ(d.CreateVertexShader(b.data(), b.size(), flat_in, 2, &e.flat_vs), GpuResult::kOk)
      << d.last_error();
  b = GlslBytecode(kFlatPs);
  ASSERT_EQ(d.CreatePixelShader(b.data(), b.size(), &e.flat_ps), GpuResult::kOk) << d.last_error();
  // Offsets follow FlatVertex: three floats take 12 bytes, so the colour starts at 12. Unorm turns
  // a colour byte of 255 into 1.0.
  GpuVertexElement flat_el[] = {{"POSITION", 0, GpuFormat::kRGB32Float, 0, 0},
                                {"COLOR", 0, GpuFormat::kRGBA8Unorm, 0, 12}};
  ASSERT_EQ(d.CreateInputLayout(flat_el, 2, *e.flat_vs, &e.flat_layout), GpuResult::kOk)
      << d.last_error();
  GpuShaderInput tex_in[] = {{"POSITION", 0}, {"TEXCOORD", 0}, {"COLOR", 0}};
  b = GlslBytecode(kTexVs);
  ASSERT_EQ(d.CreateVertexShader(b.data(), b.size(), tex_in, 3, &e.tex_vs), GpuResult::kOk)
      << d.last_error();
  b = GlslBytecode(kTexPs);
  ASSERT_EQ(d.CreatePixelShader(b.data(), b.size(), &e.tex_ps), GpuResult::kOk) << d.last_error();
  // As TexturedVertex lies in memory: position at 0, two texture floats at 12, colour at 20, 24
  // bytes in all.
  GpuVertexElement tex_el[] = {{"POSITION", 0, GpuFormat::kRGB32Float, 0, 0},
                               {"TEXCOORD", 0, GpuFormat::kRG32Float, 0, 12},
                               {"COLOR", 0, GpuFormat::kRGBA8Unorm, 0, 20}};
  ASSERT_EQ(d.CreateInputLayout(tex_el, 3, *e.tex_vs, &e.tex_layout), GpuResult::kOk)
      << d.last_error();
  GpuBufferDesc vbd;
  vbd.byte_width = kVertexBufferBytes;
  // Dynamic with CPU write access, because Upload maps the buffer for each draw that brings its
  // own vertices.
  vbd.usage = GpuUsage::kDynamic;
  vbd.bind_flags = kGpuBindVertexBuffer;
  vbd.cpu_access = kGpuCpuWrite;
  ASSERT_EQ(d.CreateBuffer(vbd, nullptr, &e.vb), GpuResult::kOk);
  GpuSamplerDesc sd;
  sd.min_filter = sd.mag_filter = sd.mip_filter = GpuFilter::kPoint;
  ASSERT_EQ(d.CreateSamplerState(sd, &e.point), GpuResult::kOk);
  GpuRasterizerDesc rd;
  // Without culling, triangles show in either winding. Scissoring is on, so ResetStates has to
  // supply a rectangle.
  rd.cull = GpuCull::kNone;
  rd.scissor_enable = true;
  ASSERT_EQ(d.CreateRasterizerState(rd, &e.no_cull), GpuResult::kOk);
}

void GpuTest::ResetStates() {
  GpuContext& c = ctx();
  c.SetBlendState(nullptr, nullptr, 0xFFFFFFFFu);
  c.SetDepthStencilState(nullptr, 0);
  c.SetRasterizerState(env_->no_cull);
  // 16384 pixels each way, so targets up to that size are not clipped. The viewport comes from
  // BindTarget.
  GpuRect everything{0, 0, 1 << 14, 1 << 14};
  c.SetScissorRects(1, &everything);
}

GpuTarget GpuTest::MakeTarget(int width, int height, GpuFormat format, int samples,
                              bool with_depth) {
  GpuTarget t;
  t.width = width;
  t.height = height;
  GpuTextureDesc d;
  d.width = width;
  d.height = height;
  d.format = format;
  d.sample_count = samples;
  d.bind_flags = kGpuBindRenderTarget;
  // Only single-sampled targets can be sampled by the textured pipeline; for others srv stays
  // null.
  if (samples == 1) d.bind_flags |= kGpuBindShaderResource;
  EXPECT_EQ(device().CreateTexture2D(d, nullptr, &t.texture), GpuResult::kOk)
      << device().last_error();
  if (!t.texture) return t;
  EXPECT_EQ(device().CreateRenderTargetView(t.texture, &t.rtv), GpuResult::kOk);
  if (samples == 1) {
    EXPECT_EQ(device().CreateShaderResourceView(t.texture, &t.srv), GpuResult::kOk);
  }
  if (with_depth) {
    // Copying the colour description gives depth the same size and sample count, as attachments
    // used together need.
    GpuTextureDesc dd = d;
    dd.format = GpuFormat::kD24UnormS8Uint;
    dd.bind_flags = kGpuBindDepthStencil;
    EXPECT_EQ(device().CreateTexture2D(dd, nullptr, &t.depth), GpuResult::kOk)
        << device().last_error();
    EXPECT_EQ(device().CreateDepthStencilView(t.depth, &t.dsv), GpuResult::kOk);
  }
  return t;
}

void GpuTest::BindTarget(const GpuTarget& target) {
  ctx().SetRenderTargets(1, &target.rtv, target.dsv);
  GpuViewport vp{0, 0, static_cast<float>(target.width), static_cast<float>(target.height), 0, 1};
  ctx().SetViewports(1, &vp);
}

// Copies the level into a CPU-readable texture of just that level's size, then maps it. A failed
// creation or mapping fails the test and returns an empty vector.
std::vector<uint8_t> GpuTest::ReadBytes(GpuTexture2D& texture, int level) {
  GpuTextureDesc d;
  d.width = texture.level_width(level);
  d.height = texture.level_height(level);
  d.format = texture.desc().format;
  d.usage = GpuUsage::kStaging;
  d.bind_flags = 0;
  d.cpu_access = kGpuCpuRead;
  std::shared_ptr<GpuTexture2D> staging;
  std::vector<uint8_t> out;
  EXPECT_EQ(device().CreateTexture2D(d, nullptr, &staging), GpuResult::kOk)
      << device().last_error();
  if (!staging) return out;
  EXPECT_EQ(ctx().CopySubresourceRegion(*staging, 0, 0, 0, texture, level, nullptr), GpuResult::kOk)
      << device().last_error();
  GpuMapped m;
  EXPECT_EQ(ctx().Map(*staging, 0, GpuMapMode::kRead, &m), GpuResult::kOk);
  if (!m.data) return out;
  // The mapped rows may be padded, so they are copied one by one: a row of 3 RGBA8 texels gives 12
  // bytes, whatever row_pitch is.
  uint32_t row = static_cast<uint32_t>(d.width * GpuFormatBytesPerPixel(d.format));
  out.resize(static_cast<size_t>(row) * d.height);
  for (int y = 0; y < d.height; ++y)
    std::memcpy(out.data() + y * row, static_cast<uint8_t*>(m.data) + y * m.row_pitch, row);
  ctx().Unmap(*staging, 0);
  return out;
}

// Regroups the bytes four to a word, so the format must have 4 bytes per texel. An empty read
// gives an empty result.
std::vector<uint32_t> GpuTest::ReadRGBA(GpuTexture2D& texture, int level) {
  std::vector<uint8_t> bytes = ReadBytes(texture, level);
  std::vector<uint32_t> out(bytes.size() / 4);
  std::memcpy(out.data(), bytes.data(), out.size() * 4);
  return out;
}

namespace {

// Takes the vertices by value, so the caller's copy stays in pixels while this one is converted.
template <typename V>
void Upload(GpuContext& c, GpuBuffer& vb, std::vector<V> vertices, int w, int h) {
  for (V& v : vertices) {
    // On a 64-pixel width, x = 0, 32, 64 becomes -1, 0, 1. The next line flips y, so pixel row 0
    // lands at +1, the top.
    v.x = v.x / w * 2.0f - 1.0f;
    v.y = 1.0f - v.y / h * 2.0f;
  }
  GpuMapped m;
  ASSERT_EQ(c.Map(vb, GpuMapMode::kWriteDiscard, &m), GpuResult::kOk);
  // An empty vector may have a null data pointer, which memcpy must not be given.
  if (!vertices.empty()) std::memcpy(m.data, vertices.data(), vertices.size() * sizeof(V));
  c.Unmap(vb);
}

}  // namespace

void GpuTest::DrawFlat(GpuTopology topology, const std::vector<FlatVertex>& vertices, int target_w,
                       int target_h) {
  Env& e = *env_;
  Upload(ctx(), *e.vb, vertices, target_w, target_h);
  uint32_t stride = sizeof(FlatVertex), offset = 0;
  ctx().SetVertexBuffers(0, 1, &e.vb, &stride, &offset);
  ctx().SetInputLayout(e.flat_layout);
  ctx().SetVertexShader(e.flat_vs);
  ctx().SetPixelShader(e.flat_ps);
  ctx().SetPrimitiveTopology(topology);
  ASSERT_EQ(ctx().Draw(static_cast<uint32_t>(vertices.size()), 0), GpuResult::kOk)
      << device().last_error();
}

// Uploads and converts nothing: the caller's buffer is bound as it is, and start counts vertices,
// not bytes.
void GpuTest::DrawFlatFrom(const std::shared_ptr<GpuBuffer>& vb, GpuTopology topology,
                           uint32_t count, uint32_t start) {
  Env& e = *env_;
  uint32_t stride = sizeof(FlatVertex), offset = 0;
  ctx().SetVertexBuffers(0, 1, &vb, &stride, &offset);
  ctx().SetInputLayout(e.flat_layout);
  ctx().SetVertexShader(e.flat_vs);
  ctx().SetPixelShader(e.flat_ps);
  ctx().SetPrimitiveTopology(topology);
  ASSERT_EQ(ctx().Draw(count, start), GpuResult::kOk) << device().last_error();
}

// Must use the same formula as Upload, so both draw paths agree. In a 64 by 64 target, (16, 48)
// becomes (-0.5, -0.5); depth and colour are unchanged.
FlatVertex GpuTest::InClip(FlatVertex v, int target_w, int target_h) {
  v.x = v.x / target_w * 2.0f - 1.0f;
  v.y = 1.0f - v.y / target_h * 2.0f;
  return v;
}

void GpuTest::DrawTextured(GpuTopology topology, const std::vector<TexturedVertex>& vertices,
                           int target_w, int target_h,
                           const std::shared_ptr<GpuShaderResourceView>& srv) {
  Env& e = *env_;
  Upload(ctx(), *e.vb, vertices, target_w, target_h);
  uint32_t stride = sizeof(TexturedVertex), offset = 0;
  ctx().SetVertexBuffers(0, 1, &e.vb, &stride, &offset);
  ctx().SetInputLayout(e.tex_layout);
  ctx().SetVertexShader(e.tex_vs);
  ctx().SetPixelShader(e.tex_ps);
  ctx().SetShaderResources(GpuShaderStage::kPixel, 0, 1, &srv);
  // Point sampling returns single texels unblended, so the result is one texel times the vertex
  // colour.
  ctx().SetSamplers(GpuShaderStage::kPixel, 0, 1, &e.point);
  ctx().SetPrimitiveTopology(topology);
  ASSERT_EQ(ctx().Draw(static_cast<uint32_t>(vertices.size()), 0), GpuResult::kOk)
      << device().last_error();
}

}  // namespace kvtest
