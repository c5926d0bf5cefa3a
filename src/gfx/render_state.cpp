// The render-state block and its state stack.
#include "gfx/render_state.h"

#include <cmath>
#include <cstring>

#include "core/console.h"
#include "core/runtime_flags.h"
#include "core/value_convert.h"
#include "data/buffer.h"
#include "gfx/d3d_globals.h"
#include "gfx/d3d_textures.h"
#include "gfx/draw_state.h"
#include "gfx/matrices.h"
#include "gfx/state_manager.h"
#include "gfx/vertex_batch.h"
#include "platform/gpu/context.h"

namespace {

constexpr uint64_t kAllRenderStates = (1ull << kRenderStateCount) - 1;

uint32_t FloatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

float BitsFloat(uint32_t u) {
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

// Render-state defaults by id.
const uint32_t kRenderDefaults[kRenderStateCount] = {
    0,           // 0 no state
    0,           // 1 z test
    3,           // 2 fill mode
    2,           // 3
    1,           // 4 z write
    0,           // 5 alpha test
    5,           // 6 source blend
    6,           // 7 destination blend
    0,           // 8 cull mode
    4,           // 9 z comparison
    0,           // 10 alpha reference
    5,           // 11
    1,           // 12 blend enable
    0,           // 13 fog enable
    0,           // 14
    0,           // 15 fog colour
    1,           // 16 fog mode
    0,           // 17 fog start 0.0
    0x3F800000,  // 18 fog end 1.0
    0,           // 19
    0,           // 20
    0,           // 21 lighting
    0,           // 22
    3,           // 23
    15,          // 24 colour write mask
    0,           // 25 stencil enable
    1,           // 26 stencil fail
    1,           // 27 stencil depth fail
    1,           // 28 stencil pass
    8,           // 29 stencil comparison
    0,           // 30 stencil reference
    0xFFFFFFFF,  // 31 stencil read mask
    0xFFFFFFFF,  // 32 stencil write mask
    0,           // 33 separate alpha blend
    5,           // 34 source alpha blend
    6,           // 35 destination alpha blend
};

const uint32_t kSamplerDefaults[kSamplerStateCount] = {
    1,          1, 1, 1, 1,
    0,           // 5 minimum mip 0.0
    0x41800000,  // 6 maximum mip 16.0
    0,           // 7 bias 0.0
    16,          // 8 maximum anisotropy
    2,           // 9 mip enable: marked only
};

// An edge of the visible rectangle from a view a script set, which may hold any number
// (NaN and the infinities too): truncated, kept well inside the integers; NaN is the
// lowest.
int32_t VisibleEdge(float v) {
  constexpr float kLimit = 1073741824.0f;
  if (!(v > -kLimit)) return -int32_t(kLimit);
  return v >= kLimit ? int32_t(kLimit) : int32_t(v);
}

}  // namespace

RenderStateBlock g_States;
uint8_t g_TextureInterpolation[kSamplerStageCount] = {1, 1, 1, 1, 1, 1, 1, 1};
uint8_t g_TextureRepeat[kSamplerStageCount] = {};
bool g_PerspectiveAllowed = true;
bool g_ZTestWanted = true;
bool g_LayerDepthTest = false;
bool g_LayersInUse = false;
RememberedFog g_Fog;
ViewRect g_ViewRect;
IntRect g_Viewport;
IntRect g_DeviceViewport;
VisibleRect g_VisibleRect;
CullBounds g_CullBounds;
bool g_CullBoundsDirty = true;

static_assert(kSamplerStateCount == kSamplerStatesPerStage && kSamplerStageCount == 8,
              "the block hands its sampler states over as the state manager takes them");

// ---- The block ----

void RenderStateBlock::RecomputeAnyDirty() {
  anyDirty_ = renderDirty_ | ((samplerDirty_[0] | samplerDirty_[1]) ? 1u : 0u);
}

void RenderStateBlock::SetDefaults() {
  g_PerspectiveAllowed = true;
  g_ZTestWanted = true;
  for (int s = 0; s < kSamplerStageCount; ++s) {
    g_TextureInterpolation[s] = 1;
    g_TextureRepeat[s] = 0;
  }
  g_Fog = RememberedFog{};
  renderDirty_ = ~0ull;
  samplerDirty_[0] = samplerDirty_[1] = ~0ull;
  std::memcpy(applied_, kRenderDefaults, sizeof applied_);
  for (int s = 0; s < kSamplerStageCount; ++s)
    std::memcpy(appliedSampler_[s], kSamplerDefaults, sizeof kSamplerDefaults);
  std::memcpy(current_, applied_, sizeof current_);
  std::memcpy(currentSampler_, appliedSampler_, sizeof currentSampler_);
  RecomputeAnyDirty();
}

void RenderStateBlock::SetRenderState(int id, uint32_t value) {
  if (id < 0 || id >= kRenderStateCount) return;
  if (current_[id] == value) return;
  const uint64_t bit = 1ull << id;
  if (value != applied_[id])
    renderDirty_ |= bit;
  else
    renderDirty_ &= ~bit;
  current_[id] = value;
  RecomputeAnyDirty();
}

void RenderStateBlock::SetSamplerState(int stage, int id, uint32_t value) {
  if (stage < 0 || stage >= kSamplerStageCount || id < 0 || id >= kSamplerStateCount) return;
  if (currentSampler_[stage][id] == value) return;
  const int index = stage * kSamplerStateCount + id;
  const uint64_t bit = 1ull << (index & 63);
  uint64_t& word = samplerDirty_[index >> 6];
  if (value != appliedSampler_[stage][id])
    word |= bit;
  else
    word &= ~bit;
  currentSampler_[stage][id] = value;
  RecomputeAnyDirty();
}

void RenderStateBlock::SetRenderStateFloat(int id, float value) {
  SetRenderState(id, FloatBits(value));
}

void RenderStateBlock::SetSamplerStateFloat(int stage, int id, float value) {
  SetSamplerState(stage, id, FloatBits(value));
}

uint32_t RenderStateBlock::GetRenderState(int id) const {
  return id >= 0 && id < kRenderStateCount ? current_[id] : 0;
}

float RenderStateBlock::GetRenderStateFloat(int id) const {
  return BitsFloat(GetRenderState(id));
}

uint32_t RenderStateBlock::GetAppliedRenderState(int id) const {
  return id >= 0 && id < kRenderStateCount ? applied_[id] : 0;
}

uint32_t RenderStateBlock::GetSamplerState(int stage, int id) const {
  if (stage < 0 || stage >= kSamplerStageCount || id < 0 || id >= kSamplerStateCount) return 0;
  return currentSampler_[stage][id];
}

float RenderStateBlock::GetSamplerStateFloat(int stage, int id) const {
  return BitsFloat(GetSamplerState(stage, id));
}

uint32_t RenderStateBlock::GetAppliedSamplerState(int stage, int id) const {
  if (stage < 0 || stage >= kSamplerStageCount || id < 0 || id >= kSamplerStateCount) return 0;
  return appliedSampler_[stage][id];
}

void RenderStateBlock::Flush() {
  // Only the marked states are handed over, lowest first, as a walk over every id would.
  // A state not marked holds what was applied, so the whole of what is current is applied
  // afterwards.
  const uint64_t marks = renderDirty_ & kAllRenderStates;
  if (marks) StateManager_SetRenderStates(current_, marks);
  if (samplerDirty_[0] | samplerDirty_[1])
    StateManager_SetSamplerStates(currentSampler_, samplerDirty_);
  if (anyDirty_) {
    std::memcpy(applied_, current_, sizeof applied_);
    std::memcpy(appliedSampler_, currentSampler_, sizeof appliedSampler_);
  }
  renderDirty_ = 0;
  samplerDirty_[0] = samplerDirty_[1] = 0;
  anyDirty_ = 0;
}

void RenderStateBlock::InvalidateAll() {
  renderDirty_ = ~0ull;
  samplerDirty_[0] = samplerDirty_[1] = ~0ull;
  RecomputeAnyDirty();
  Flush();
}

void RenderStateBlock::Push() {
  if (depth_ >= kRenderStateStackDepth) {
    DebugConsole->Output("GPU state stack has run out of space\n");
    return;
  }
  Entry& e = stack_[depth_];
  std::memcpy(e.render, current_, sizeof e.render);
  std::memcpy(e.sampler, currentSampler_, sizeof e.sampler);
  ++depth_;
}

void RenderStateBlock::Pop() {
  if (depth_ > 0)
    --depth_;
  else
    DebugConsole->Output("Attempting to drop below bottom of GPU state stack\n");
  const Entry& e = stack_[depth_];
  for (int id = 0; id < kRenderStateCount; ++id) SetRenderState(id, e.render[id]);
  for (int s = 0; s < kSamplerStageCount; ++s)
    for (int id = 0; id < kSamplerStateCount; ++id) SetSamplerState(s, id, e.sampler[s][id]);
}

// ---- Setters ----

void GR_SetBlendMode(int mode) {
  uint32_t src = 5, dest = 6;
  switch (mode) {
    case 1:
      dest = 2;
      break;
    case 2:
      dest = 4;
      break;
    case 3:
      src = 1, dest = 4;
      break;
    default:
      break;
  }
  g_States.SetRenderState(kRS_SrcBlend, src);
  g_States.SetRenderState(kRS_SrcBlendAlpha, src);
  g_States.SetRenderState(kRS_DestBlend, dest);
  g_States.SetRenderState(kRS_DestBlendAlpha, dest);
}

void GR_SetTextureInterpolation(bool on) {
  for (int s = 0; s < kSamplerStageCount; ++s) {
    g_TextureInterpolation[s] = on ? 1 : 0;
    g_States.SetSamplerState(s, kSS_MagFilter, on ? 1 : 0);
    g_States.SetSamplerState(s, kSS_MinFilter, on ? 1 : 0);
  }
}

bool GR_GetTextureInterpolation() {
  return g_TextureInterpolation[0] != 0;
}

void GR_SetTextureRepeat(bool on) {
  for (int s = 0; s < kSamplerStageCount; ++s) {
    g_TextureRepeat[s] = on ? 1 : 0;
    g_States.SetSamplerState(s, kSS_AddressU, on ? 0 : 1);
    g_States.SetSamplerState(s, kSS_AddressV, on ? 0 : 1);
  }
}

void GR_SetFog(bool enable, uint32_t colour, int16_t start, int16_t end) {
  g_Fog.enable = enable;
  g_Fog.colour = (colour & 0xFFFFFFu) | 0xFF000000u;
  g_Fog.start = float(start);
  g_Fog.end = float(end);
  if (enable) {
    g_States.SetRenderState(kRS_FogEnable, 1);
    g_States.SetRenderState(kRS_FogMode, 3);
    g_States.SetRenderState(kRS_FogColour, g_Fog.colour);
    g_States.SetRenderStateFloat(kRS_FogStart, g_Fog.start);
    g_States.SetRenderStateFloat(kRS_FogEnd, g_Fog.end);
  } else {
    g_States.SetRenderState(kRS_FogEnable, 0);
  }
}

void GR_SetLighting(bool on) {
  g_States.SetRenderState(kRS_Lighting, on ? 1 : 0);
}

void GR_SetPerspective(bool on) {
  g_PerspectiveAllowed = on;
}

void GR_SetZTest(bool on) {
  g_ZTestWanted = on;
  g_States.SetRenderState(kRS_ZEnable, g_LayerDepthTest && on ? 1 : 0);
}

void GR_D3D_RestoreStates() {
  if (!GR_D3D_Device) return;
  g_BatchTextureStage = 0;
  StateManager_Reset();
  g_States.SetRenderState(kRS_AlphaBlendEnable, 1);
  g_States.SetRenderState(kRS_ZEnable, g_LayerDepthTest && g_ZTestWanted ? 1 : 0);
  // The remembered fog keeps its 16-bit range.
  GR_SetFog(g_Fog.enable, g_Fog.colour, int16_t(g_Fog.start), int16_t(g_Fog.end));
  GR_D3D_SetTexture(0, nullptr);
  GR_SetTextureInterpolation(g_TextureInterpolationDefault);
  GR_VertexBuilder_Flush();
  GR_SetTextureRepeat(g_TextureRepeat[0] != 0);
  g_States.InvalidateAll();
}

// ---- Viewport, view and projection ----

void GR_SetViewport(int x, int y, int width, int height) {
  if (!GR_D3D_Device) return;
  GR_VertexBuilder_Flush();
  g_Viewport = {x, y, width, height};
  GR_D3D_SetViewport(x, y, width, height);
}

void GR_D3D_SetViewport(int x, int y, int width, int height) {
  g_DeviceViewport = {x, y, width, height};
  if (!GR_D3D_Context) return;
  GpuViewport vp;
  vp.x = float(x);
  vp.y = float(y);
  vp.width = float(width);
  vp.height = float(height);
  vp.min_depth = 0.0f;
  vp.max_depth = 1.0f;
  GR_D3D_Context->SetViewports(1, &vp);
  const GpuRect r{x, y, x + width, y + height};
  GR_D3D_Context->SetScissorRects(1, &r);
}

void GR_SetViewProjection(float x, float y, float width, float height, float angle) {
  g_ViewRect = {x, y, width, height, angle};
  GR_SetVisibleRect(x, y, width, height, angle);
  const float cx = x + width * 0.5f, cy = y + height * 0.5f;
  const float a = angle * -0.017453292f;
  const float up[3] = {std::sin(a), std::cos(a), 0.0f};
  const float to[3] = {cx, cy, 0.0f};
  Matrix44 view, projection;
  if (g_LayerDepthTest && g_PerspectiveAllowed) {
    const float from[3] = {cx, cy, -width};
    Matrix_BuildLookAt(view, from, to, up);
    Matrix_BuildPerspective(projection, 1.0f, height / width, 1.0f, 32000.0f);
  } else {
    const float from[3] = {cx, cy, -16000.0f};
    Matrix_BuildLookAt(view, from, to, up);
    Matrix_BuildOrtho(projection, width, g_LayerDepthTest ? height : -height, 1.0f, 32000.0f);
  }
  GR_D3D_SetMatrices(nullptr, &view, &projection);
}

void GR_SetVisibleRect(float x, float y, float width, float height, float angle) {
  float l, t, r, b;
  if (std::fabs(angle) < 0.001f) {
    l = x - 0.999f;
    t = y - 0.999f;
    r = x + width + 0.999f;
    b = y + height + 0.999f;
  } else {
    const float rad = angle * 0.017453292f;
    const float s = std::fabs(std::sin(rad)), c = std::fabs(std::cos(rad));
    l = (width - (c * width + s * height)) * 0.5f + x;
    r = (c * width + s * height + width) * 0.5f + x;
    t = (height - (s * width + c * height)) * 0.5f + y;
    b = (s * width + c * height + height) * 0.5f + y;
  }
  g_VisibleRect = {VisibleEdge(l), VisibleEdge(t), VisibleEdge(r), VisibleEdge(b)};
}

void GR_MarkViewBoundsDirty() {
  g_CullBoundsDirty = true;
}

namespace {

// The bounds last worked out and what they were worked out from: the world matrix is set
// again and again to the few values a frame draws with (each setting marks the bounds), and
// the same inputs give the same bounds without inverting the matrix once more.
struct KeptCullBounds {
  bool known = false;
  Matrix44 world;
  VisibleRect visible;
  CullBounds bounds;
};
constexpr int kKeptCullBounds = 4;
KeptCullBounds g_keptCullBounds[kKeptCullBounds];
int g_nextKeptCullBounds = 0;

// Whether the entries of an inverse world matrix that carry a corner of the view are all
// numbers: a determinant below the floats' normal range inverts to infinities.
bool CullInverseUsable(const Matrix44& inv) {
  for (int i : {0, 1, 4, 5, 12, 13})
    if (!std::isfinite(inv.m[i])) return false;
  return true;
}

// The inverse that takes the view's corners back to the room. A world matrix that flattens
// depth alone (a zero z scale) still draws on the screen: its x and y part is inverted
// instead. False when that part has no inverse either (a zero scale, or one so small that
// the determinant is lost or its inverse infinite): everything drawn is flattened to a line
// or a point.
bool CullInverse(const Matrix44& world, Matrix44& inv) {
  inv = world;
  if (Matrix_Invert(inv) && CullInverseUsable(inv)) return true;
  const float* m = world.m;
  const float det = m[0] * m[5] - m[1] * m[4];
  if (det == 0.0f) return false;
  const float r = 1.0f / det;
  Matrix_SetIdentity(inv);
  inv.m[0] = m[5] * r;
  inv.m[1] = -m[1] * r;
  inv.m[4] = -m[4] * r;
  inv.m[5] = m[0] * r;
  inv.m[12] = (m[13] * m[4] - m[12] * m[5]) * r;
  inv.m[13] = (m[12] * m[1] - m[13] * m[0]) * r;
  return CullInverseUsable(inv);
}

// One coordinate of a view corner taken back through the inverse world matrix, as a whole
// number. A huge but finite inverse (a nearly singular world matrix) can carry it past the
// floats; worked out again in doubles, which cannot overflow here, it saturates at the
// integers' ends instead.
int32_t CullCorner(float x, float y, float a, float b, float t) {
  const float v = x * a + y * b + t;
  if (std::isfinite(v)) return Double_SaturateInt32(v);
  return Double_SaturateInt32(double(x) * a + double(y) * b + t);
}

}  // namespace

void GR_UpdateCullBounds() {
  if (!g_CullBoundsDirty) return;
  for (const KeptCullBounds& kept : g_keptCullBounds) {
    if (kept.known && std::memcmp(&kept.world, &g_Matrices[kMatrixWorld], sizeof kept.world) == 0 &&
        std::memcmp(&kept.visible, &g_VisibleRect, sizeof kept.visible) == 0) {
      g_CullBounds = kept.bounds;
      g_CullBoundsDirty = false;
      return;
    }
  }
  int32_t minX = 2147483647, minY = 2147483647;
  int32_t maxX = -2147483647 - 1, maxY = -2147483647 - 1;
  // Without an inverse no corner is taken: the bounds stay empty and sprite drawing culls
  // everything.
  Matrix44 inv;
  if (CullInverse(g_Matrices[kMatrixWorld], inv)) {
    const float corners[4][2] = {{float(g_VisibleRect.left), float(g_VisibleRect.top)},
                                 {float(g_VisibleRect.right), float(g_VisibleRect.top)},
                                 {float(g_VisibleRect.right), float(g_VisibleRect.bottom)},
                                 {float(g_VisibleRect.left), float(g_VisibleRect.bottom)}};
    for (const auto& p : corners) {
      const int32_t px = CullCorner(p[0], p[1], inv.m[0], inv.m[4], inv.m[12]);
      const int32_t py = CullCorner(p[0], p[1], inv.m[1], inv.m[5], inv.m[13]);
      if (px < minX) minX = px;
      if (px > maxX) maxX = px;
      if (py < minY) minY = py;
      if (py > maxY) maxY = py;
    }
  }
  g_CullBounds = {minX, minY, maxX, maxY};
  g_CullBoundsDirty = false;
  g_keptCullBounds[g_nextKeptCullBounds] = {true, g_Matrices[kMatrixWorld], g_VisibleRect,
                                            g_CullBounds};
  g_nextKeptCullBounds = (g_nextKeptCullBounds + 1) % kKeptCullBounds;
}

// ---- Layer drawing's switches ----

void GR_SetDrawDepth(float depth) {
  if (!g_LayersInUse && !g_LayerDepthTest) {
    g_DrawDepth = 0.0f;
    return;
  }
  g_DrawDepth = depth < -16000.0f ? -16000.0f : depth > 16000.0f ? 16000.0f : depth;
}

bool GR_SetLayerDepthTest(bool on) {
  if (on == g_LayerDepthTest) return true;
  GR_VertexBuilder_Flush();
  g_LayerDepthTest = on;
  GR_SetPerspective(on);
  GR_SetZTest(on);
  return true;
}

void GR_SetRectViewProjection(float x, float y, float w, float h, float angle) {
  const float cx = x + w * 0.5f, cy = y + h * 0.5f;
  const float a = -angle * 0.017453292f;
  const float from[3] = {cx, cy, -16000.0f};
  const float to[3] = {cx, cy, 0.0f};
  const float up[3] = {std::sin(a), std::cos(a), 0.0f};
  Matrix44 view, projection;
  Matrix_BuildLookAt(view, from, to, up);
  GR_D3D_SetMatrix(kMatrixView, view);
  GR_MarkViewBoundsDirty();
  // The vertical sign factor is 1: the projection's height is -h, as for every 2D view.
  Matrix_BuildOrtho(projection, w, -h, 1.0f, 32000.0f);
  GR_D3D_SetMatrix(kMatrixProjection, projection);
  GR_MarkViewBoundsDirty();
}

// ---- The debugger's copy ----

int RenderStateBlock::WriteRenderStates(IBuffer* buffer) const {
  for (int id = 1; id < kRenderStateCount; ++id) {
    const uint32_t v = current_[id];
    const uint8_t bytes[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    buffer->WriteData(bytes, 4, 1);
  }
  return kRenderStateCount - 1;
}
