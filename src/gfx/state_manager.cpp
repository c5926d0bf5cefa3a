// The numbered render and sampler states turned into GPU state objects.
#include "gfx/state_manager.h"

#include <cstring>
#include <memory>

#include "core/runtime_flags.h"
#include "gfx/d3d_device.h"
#include "gfx/d3d_globals.h"
#include "gfx/matrices.h"
#include "platform/gpu/context.h"
#include "platform/gpu/device.h"

// Holds the wanted value of each numbered state as plain fields. The setters only write here and
// raise group bits in g_StateDirty; StateManager_Apply later turns the marked groups into GPU
// objects and constant buffers, kept in g_cache, and binds them. Matrices, lights and the ambient
// colour are read from their own globals at that moment, so a change to them shows up only once
// its group has been marked. A setter therefore has no effect on drawing until the next Apply.
StateDescription g_StateDescription;
// Mirror of g_StateDescription.lightingEnable. Code that writes that field has to write this too,
// as state 21, reset and restore do.
bool g_StateLighting = true;
// One bit per state group, with a separate bit for each sampler stage. It starts with all bits set
// so that the first Apply builds and binds everything.
uint32_t g_StateDirty = 0xFFFFFFFFu;

namespace {

// A single slot, so saves do not nest: a second save overwrites the first.
StateDescription g_savedDescription;

// Keeps just the latest object of each kind. Going back to an earlier set of values asks the
// device for an object again.
struct StateCache {
  std::shared_ptr<GpuBlendState> blend;
  std::shared_ptr<GpuRasterizerState> rasterizer;
  std::shared_ptr<GpuDepthStencilState> depthStencil;
  std::shared_ptr<GpuSamplerState> samplers[8];
  std::shared_ptr<GpuBuffer> matrices;        // ModelViewProjectionConstantBuffer, 192 bytes
  std::shared_ptr<GpuBuffer> lighting;        // LightingConstantBuffer, 528 bytes
  std::shared_ptr<GpuBuffer> pixelMaterial;   // pixel MaterialConstantBuffer, 32 bytes
  std::shared_ptr<GpuBuffer> vertexMaterial;  // vertex MaterialConstantBuffer, 16 bytes
  // The render states each object was made from: a group marked again with the same values
  // (every clear and every restored description marks them all) binds the object it has
  // without building its description and looking it up again.
  uint32_t blendFrom[6] = {};
  // Ten values, without the stencil reference: that is passed when the object is bound and is not
  // part of it.
  uint32_t depthStencilFrom[10] = {};
  uint32_t rasterizerFrom[2] = {};
  uint32_t samplerFrom[8][9] = {};
};
StateCache g_cache;

// True when `object` was made from the values `from` (kept in `kept`); else keeps them for
// the object about to be made.
template <typename Object, size_t N>
bool MadeFrom(const std::shared_ptr<Object>& object, uint32_t (&kept)[N],
              const uint32_t (&from)[N]) {
  // The null check makes a failed creation try again when the group is next marked, although its
  // values were already stored. Floats are compared as bit patterns, so no tolerance applies.
  if (object && std::memcmp(from, kept, sizeof from) == 0) return true;
  std::memcpy(kept, from, sizeof from);
  return false;
}

// Float states travel through the same uint32_t setters as the others; copying the bytes recovers
// the float without breaking aliasing rules, where a cast would convert the number.
float StateBitsFloat(uint32_t u) {
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

// Numbers pass straight through as GpuBlend values. Anything outside 2 to 11, 14 and 15 turns into
// kZero, which is how the 1 that StateManager_Reset stores for the destination factor ends up as
// zero.
GpuBlend BlendMap(uint32_t v) {
  if ((v >= 2 && v <= 11) || v == 14 || v == 15) return GpuBlend(v);
  return GpuBlend::kZero;
}

// Colour factors become their alpha counterparts.
GpuBlend AlphaBlendMap(uint32_t v) {
  // Only 3, 4, 9 and 10 are changed; the other accepted factors keep their number, and unknown
  // ones become kZero as in BlendMap.
  switch (v) {
    case 3:
      return GpuBlend::kSrcAlpha;
    case 4:
      return GpuBlend::kInvSrcAlpha;
    case 9:
      return GpuBlend::kDestAlpha;
    case 10:
      return GpuBlend::kInvDestAlpha;
    case 2:
    case 5:
    case 6:
    case 7:
    case 8:
    case 11:
    case 14:
    case 15:
      return GpuBlend(v);
    default:
      return GpuBlend::kZero;
  }
}

// Values 1 to 7 are used as they are; 0, 8 and anything larger compare as kAlways, so an unset or
// bad function lets everything pass.
GpuCompare CompareMap(uint32_t v) {
  return v >= 1 && v <= 7 ? GpuCompare(v) : GpuCompare::kAlways;
}

// Values 2 to 8 are used as they are; anything else, 0 and 1 included, leaves the stencil value as
// it was.
GpuStencilOp StencilOpMap(uint32_t v) {
  return v >= 2 && v <= 8 ? GpuStencilOp(v) : GpuStencilOp::kKeep;
}

// Fills a constant buffer, making it on first use.
void FillBuffer(std::shared_ptr<GpuBuffer>& buffer, const void* data, uint32_t size) {
  // The size is fixed by the first call, so each buffer must be filled with the same size every
  // time. The update has no box and replaces the whole buffer, hence `data` must hold all `size`
  // bytes.
  if (!buffer) {
    GpuBufferDesc desc;
    desc.byte_width = size;
    desc.usage = GpuUsage::kDefault;
    desc.bind_flags = kGpuBindConstantBuffer;
    GR_D3D_CHECK(GR_D3D_Device->CreateBuffer(desc, nullptr, &buffer),
                 "GR_D3D_Device->CreateBuffer");
    if (!buffer) return;
  }
  GR_D3D_Context->UpdateSubresource(*buffer, nullptr, data);
}

// The slot numbers are a contract with the built-in shaders: vertex slots 0, 1 and 2 take
// matrices, material and lights, and pixel slot 0 takes the pixel material.
void FillMatrices() {
  float data[48];
  StateManager_BuildMatrices(data);
  FillBuffer(g_cache.matrices, data, sizeof data);
  GR_D3D_Context->SetConstantBuffers(GpuShaderStage::kVertex, 0, 1, &g_cache.matrices);
}

void FillVertexMaterial() {
  uint8_t data[16];
  StateManager_BuildVertexMaterial(data);
  FillBuffer(g_cache.vertexMaterial, data, sizeof data);
  GR_D3D_Context->SetConstantBuffers(GpuShaderStage::kVertex, 1, 1, &g_cache.vertexMaterial);
}

void FillLights() {
  float data[132];  // 528 bytes
  StateManager_BuildLights(data);
  FillBuffer(g_cache.lighting, data, sizeof data);
  GR_D3D_Context->SetConstantBuffers(GpuShaderStage::kVertex, 2, 1, &g_cache.lighting);
}

void FillPixelMaterial() {
  uint8_t data[32];
  StateManager_BuildPixelMaterial(data);
  FillBuffer(g_cache.pixelMaterial, data, sizeof data);
  GR_D3D_Context->SetConstantBuffers(GpuShaderStage::kPixel, 0, 1, &g_cache.pixelMaterial);
}

void MakeBlend() {
  const StateDescription& d = g_StateDescription;
  // The write mask is cut to its four channel bits here as well as in the description, so 0xFF and
  // 0x0F count as the same state and do not cause a new object.
  const uint32_t from[6] = {d.blendEnable,   d.srcBlend,       d.destBlend,
                            d.srcBlendAlpha, d.destBlendAlpha, d.colourWriteMask & 15};
  const float factor[4] = {0, 0, 0, 0};
  if (MadeFrom(g_cache.blend, g_cache.blendFrom, from)) {
    GR_D3D_Context->SetBlendState(g_cache.blend, factor, 0xFFFFFFFFu);
    return;
  }
  GpuBlendDesc desc;
  desc.alpha_to_coverage = false;
  desc.independent_blend = false;
  GpuTargetBlendDesc& t = desc.target[0];
  t.blend_enable = d.blendEnable;
  t.src_blend = BlendMap(d.srcBlend);
  t.dest_blend = BlendMap(d.destBlend);
  t.blend_op = GpuBlendOp::kAdd;
  t.src_blend_alpha = AlphaBlendMap(d.srcBlendAlpha);
  t.dest_blend_alpha = AlphaBlendMap(d.destBlendAlpha);
  t.blend_op_alpha = GpuBlendOp::kAdd;
  t.write_mask = uint8_t(d.colourWriteMask & 15);
  // Dropped before creation so that a failure cannot leave the old object paired with the new
  // values, which MadeFrom would then accept as a match. The other Make functions do the same.
  g_cache.blend.reset();
  GR_D3D_CHECK(GR_D3D_Device->CreateBlendState(desc, &g_cache.blend),
               "GR_D3D_Device->CreateBlendState");
  GR_D3D_Context->SetBlendState(g_cache.blend, factor, 0xFFFFFFFFu);
}

void MakeDepthStencil() {
  const StateDescription& d = g_StateDescription;
  const uint32_t from[10] = {
      d.depthEnable,      d.depthWrite,  d.depthFunc,        d.stencilEnable, d.stencilReadMask,
      d.stencilWriteMask, d.stencilFail, d.stencilDepthFail, d.stencilPass,   d.stencilFunc};
  if (MadeFrom(g_cache.depthStencil, g_cache.depthStencilFrom, from)) {
    // Binding again is still needed on a match, because the stencil reference may be the only
    // thing that changed.
    GR_D3D_Context->SetDepthStencilState(g_cache.depthStencil, d.stencilRef);
    return;
  }
  GpuDepthStencilDesc desc;
  desc.depth_enable = d.depthEnable;
  desc.depth_write = d.depthWrite;
  desc.depth_func = CompareMap(d.depthFunc);
  desc.stencil_enable = d.stencilEnable;
  desc.stencil_read_mask = uint8_t(d.stencilReadMask);
  desc.stencil_write_mask = uint8_t(d.stencilWriteMask);
  GpuStencilFaceDesc face;
  face.fail = StencilOpMap(d.stencilFail);
  face.depth_fail = StencilOpMap(d.stencilDepthFail);
  face.pass = StencilOpMap(d.stencilPass);
  face.func = CompareMap(d.stencilFunc);
  // Both faces share one set of stencil operations; there are no states for two-sided stencil.
  desc.front = desc.back = face;
  g_cache.depthStencil.reset();
  GR_D3D_CHECK(GR_D3D_Device->CreateDepthStencilState(desc, &g_cache.depthStencil),
               "GR_D3D_Device->CreateDepthStencilState");
  GR_D3D_Context->SetDepthStencilState(g_cache.depthStencil, d.stencilRef);
}

void MakeRasterizer() {
  const StateDescription& d = g_StateDescription;
  const uint32_t from[2] = {d.fillMode, d.cullMode};
  if (MadeFrom(g_cache.rasterizer, g_cache.rasterizerFrom, from)) {
    GR_D3D_Context->SetRasterizerState(g_cache.rasterizer);
    return;
  }
  GpuRasterizerDesc desc;
  // Fill modes 1 and 2 both draw as wireframe; every other value, including the reset value 3, is
  // solid.
  desc.fill = d.fillMode == 1 || d.fillMode == 2 ? GpuFill::kWireframe : GpuFill::kSolid;
  // Clockwise triangles are the front faces, as set below, so mode 2 removes counter-clockwise
  // ones. Values other than 1 and 2 cull nothing.
  desc.cull = d.cullMode == 1 ? GpuCull::kFront : d.cullMode == 2 ? GpuCull::kBack : GpuCull::kNone;
  desc.front_counter_clockwise = false;
  desc.depth_bias = 0;
  desc.depth_bias_clamp = 0;
  desc.slope_scaled_depth_bias = 0;
  desc.depth_clip = true;
  // The scissor test is permanently on, so drawing is clipped to the context's scissor rectangle
  // even when no clipping is wanted; that rectangle must then cover the whole area.
  desc.scissor_enable = true;
  desc.multisample = false;
  desc.antialiased_lines = false;
  g_cache.rasterizer.reset();
  GR_D3D_CHECK(GR_D3D_Device->CreateRasterizerState(desc, &g_cache.rasterizer),
               "GR_D3D_Device->CreateRasterizerState");
  GR_D3D_Context->SetRasterizerState(g_cache.rasterizer);
}

// Unlike the other Make functions this binds nothing: StateManager_Apply binds the stages together
// afterwards. `stage` must be 0 to 7.
void MakeSampler(int stage) {
  const StateDescription& d = g_StateDescription;
  const uint32_t from[9] = {d.mipFilter[stage],     d.minFilter[stage], d.magFilter[stage],
                            d.addressU[stage],      d.addressV[stage],  d.mipLodBias[stage],
                            d.maxAnisotropy[stage], d.minLod[stage],    d.maxLod[stage]};
  if (MadeFrom(g_cache.samplers[stage], g_cache.samplerFrom[stage], from)) return;
  GpuSamplerDesc desc;
  // Mip filter 2 selects anisotropic filtering and overrides the stage's min and mag filters.
  // Otherwise each filter is linear for 1 and point for any other value.
  if (d.mipFilter[stage] == 2) {
    desc.anisotropic = true;
    desc.min_filter = desc.mag_filter = desc.mip_filter = GpuFilter::kLinear;
  } else {
    desc.anisotropic = false;
    desc.min_filter = d.minFilter[stage] == 1 ? GpuFilter::kLinear : GpuFilter::kPoint;
    desc.mag_filter = d.magFilter[stage] == 1 ? GpuFilter::kLinear : GpuFilter::kPoint;
    desc.mip_filter = d.mipFilter[stage] == 1 ? GpuFilter::kLinear : GpuFilter::kPoint;
  }
  desc.address_u = d.addressU[stage] == 0 ? GpuAddress::kWrap : GpuAddress::kClamp;
  desc.address_v = d.addressV[stage] == 0 ? GpuAddress::kWrap : GpuAddress::kClamp;
  desc.address_w = GpuAddress::kClamp;
  desc.mip_lod_bias = StateBitsFloat(d.mipLodBias[stage]);
  desc.max_anisotropy = d.maxAnisotropy[stage];
  desc.min_lod = StateBitsFloat(d.minLod[stage]);
  desc.max_lod = StateBitsFloat(d.maxLod[stage]);
  desc.comparison = GpuCompare::kNever;
  for (float& c : desc.border_color) c = 0.0f;
  g_cache.samplers[stage].reset();
  GR_D3D_CHECK(GR_D3D_Device->CreateSamplerState(desc, &g_cache.samplers[stage]), "");
}

}  // namespace

void StateManager_BuildMatrices(float out[48]) {
  Matrix44 wvp;
  // Only the world-view and projection slots enter this product. The combined world-view slot must
  // already be up to date, since it is not derived from the world matrix here.
  Matrix_Multiply(wvp, g_Matrices[kMatrixWorldView], g_Matrices[kMatrixProjection]);
  std::memcpy(out, g_Matrices[kMatrixWorld].m, 64);
  std::memcpy(out + 16, g_Matrices[kMatrixWorldView].m, 64);
  std::memcpy(out + 32, wvp.m, 64);
}

void StateManager_BuildVertexMaterial(uint8_t out[16]) {
  const StateDescription& d = g_StateDescription;
  const int32_t lighting = d.lightingEnable ? 1 : 0, fog = d.fogEnable ? 1 : 0;
  const float range = d.fogEnd - d.fogStart;
  // Fog from 10 to 60 gives 1/50 = 0.02. An empty or reversed range gives 1, which avoids a
  // division by zero or a negative scale.
  const float rcp = range > 0.0f ? 1.0f / range : 1.0f;
  std::memcpy(out, &lighting, 4);
  std::memcpy(out + 4, &fog, 4);
  std::memcpy(out + 8, &d.fogStart, 4);
  std::memcpy(out + 12, &rcp, 4);
}

void StateManager_BuildLights(float out[132]) {
  std::memcpy(out, g_AmbientColour, 16);
  for (int kind = 0; kind < 2; ++kind)
    for (int i = 0; i < 8; ++i) {
      // Four ambient floats come first, then eight lights of eight floats for kind 0, then the
      // same for kind 1. Light 3 of kind 1 starts at 4 + 64 + 24 = float 92.
      float* e = out + 4 + kind * 64 + i * 8;
      const GR_Light& l = g_Lights[i];
      // A light keeps its own index in the table of its kind, with no packing. The same index in
      // the other table, and both entries of a disabled light, get the zero-colour filler below.
      if (l.enabled && l.kind == kind) {
        e[0] = l.vector[0], e[1] = l.vector[1], e[2] = l.vector[2];
        e[3] = l.range;
        std::memcpy(e + 4, l.colour, 16);
      } else {
        e[0] = 0.0f, e[1] = 1.0f, e[2] = 0.0f, e[3] = 1.0f;
        e[4] = e[5] = e[6] = e[7] = 0.0f;
      }
    }
}

void StateManager_BuildPixelMaterial(uint8_t out[32]) {
  const StateDescription& d = g_StateDescription;
  // Bytes 24 to 31 are not written below but are uploaded with the rest, so they are cleared here.
  std::memset(out, 0, 32);
  const int32_t fog = d.fogEnable ? 1 : 0, alphaTest = d.alphaTestEnable ? 1 : 0;
  // The lowest byte is the first channel and the top byte is ignored: 0x00FF8000 gives 0, 128/255
  // = 0.502 and 1.
  const float colour[3] = {float(d.fogColour & 0xFF) / 255.0f,
                           float((d.fogColour >> 8) & 0xFF) / 255.0f,
                           float((d.fogColour >> 16) & 0xFF) / 255.0f};
  const float ref = float(d.alphaRef) / 255.0f;
  std::memcpy(out, &fog, 4);
  std::memcpy(out + 4, colour, 12);
  std::memcpy(out + 16, &alphaTest, 4);
  std::memcpy(out + 20, &ref, 4);
}

namespace {

// The setters' bodies, kept in line where the block hands over a run of states.
[[gnu::always_inline]] inline void SetRenderStateIn(int id, uint32_t v) {
  // Each case marks just the groups built from its field. A new state must mark every group that
  // reads it, or the change stays invisible until something else marks that group. Ids without a
  // case are ignored and mark nothing.
  StateDescription& d = g_StateDescription;
  const bool on = v != 0;
  switch (id) {
    case 1:
      d.depthEnable = on;
      // Older game files tie depth writes to the depth test.
      if (!g_NewerRuntime) d.depthWrite = on;
      g_StateDirty |= kSG_DepthStencil;
      break;
    case 2:
      d.fillMode = v;
      g_StateDirty |= kSG_Rasterizer;
      break;
    case 4:
      d.depthWrite = on;
      g_StateDirty |= kSG_DepthStencil;
      break;
    case 5:
      d.alphaTestEnable = on;
      g_StateDirty |= kSG_PixelConstants;
      break;
    case 6:
      d.srcBlend = v;
      g_StateDirty |= kSG_Blend;
      break;
    case 7:
      d.destBlend = v;
      g_StateDirty |= kSG_Blend;
      break;
    case 8:
      d.cullMode = v;
      g_StateDirty |= kSG_Rasterizer;
      break;
    case 9:
      d.depthFunc = v;
      g_StateDirty |= kSG_DepthStencil;
      break;
    case 10:
      d.alphaRef = v;
      g_StateDirty |= kSG_PixelConstants;
      break;
    case 12:
      d.blendEnable = on;
      g_StateDirty |= kSG_Blend;
      break;
    case 13:
      d.fogEnable = on;
      // The fog flag is stored in both the pixel and the vertex material buffer, so both have to
      // be refilled.
      g_StateDirty |= kSG_PixelConstants | kSG_MaterialConstants;
      break;
    case 15:
      d.fogColour = v;
      g_StateDirty |= kSG_PixelConstants;
      break;
    case 17:
      d.fogStart = StateBitsFloat(v);
      g_StateDirty |= kSG_MaterialConstants;
      break;
    case 18:
      d.fogEnd = StateBitsFloat(v);
      g_StateDirty |= kSG_MaterialConstants;
      break;
    case 21:
      d.lightingEnable = on;
      g_StateLighting = on;
      g_StateDirty |= kSG_MaterialConstants;
      break;
    case 24:
      d.colourWriteMask = v;
      g_StateDirty |= kSG_Blend;
      break;
    case 25:
      d.stencilEnable = on;
      g_StateDirty |= kSG_DepthStencil;
      break;
    case 26:
      d.stencilFail = v;
      g_StateDirty |= kSG_DepthStencil;
      break;
    case 27:
      d.stencilDepthFail = v;
      g_StateDirty |= kSG_DepthStencil;
      break;
    case 28:
      d.stencilPass = v;
      g_StateDirty |= kSG_DepthStencil;
      break;
    case 29:
      d.stencilFunc = v;
      g_StateDirty |= kSG_DepthStencil;
      break;
    case 30:
      // Marks the group although the reference is not among the compared values: MakeDepthStencil
      // then binds the existing object with the new reference.
      d.stencilRef = v;
      g_StateDirty |= kSG_DepthStencil;
      break;
    case 31:
      d.stencilReadMask = v;
      g_StateDirty |= kSG_DepthStencil;
      break;
    case 32:
      d.stencilWriteMask = v;
      g_StateDirty |= kSG_DepthStencil;
      break;
    case 34:
      d.srcBlendAlpha = v;
      g_StateDirty |= kSG_Blend;
      break;
    case 35:
      d.destBlendAlpha = v;
      g_StateDirty |= kSG_Blend;
      break;
    default:
      break;
  }
}

// The field each sampler state id sets, stage by stage; id 9 (mip enable) is only marked.
using SamplerField = uint32_t (StateDescription::*)[8];
// Indexed by state id, so the order is fixed: entry 0 is magFilter and entry 8 maxAnisotropy. The
// LOD limits and bias are kept as float bits until MakeSampler decodes them.
constexpr SamplerField kSamplerFields[9] = {
    &StateDescription::magFilter, &StateDescription::minFilter,  &StateDescription::addressU,
    &StateDescription::addressV,  &StateDescription::mipFilter,  &StateDescription::minLod,
    &StateDescription::maxLod,    &StateDescription::mipLodBias, &StateDescription::maxAnisotropy};

// The unsigned comparison rejects negative ids along with those past the table. `stage` is not
// checked here, so callers must keep it within 0 to 7.
[[gnu::always_inline]] inline void SetSamplerStateIn(int stage, int id, uint32_t v) {
  // The stage's group is marked when a texture is bound on it.
  if (uint32_t(id) < 9) (g_StateDescription.*kSamplerFields[id])[stage] = v;
}

}  // namespace

void StateManager_SetRenderState(int id, uint32_t v) {
  SetRenderStateIn(id, v);
}

void StateManager_SetSamplerState(int stage, int id, uint32_t v) {
  if (stage < 0 || stage > 7) return;
  SetSamplerStateIn(stage, id, v);
}

void StateManager_SetRenderStates(const uint32_t* values, uint64_t marks) {
  // Bit n of `marks` means values[n] is to be set; clearing the lowest set bit each round visits
  // the ids in ascending order. That order matters: for older game files state 1 also writes
  // depthWrite, and a state 4 in the same call comes later and wins.
  for (; marks; marks &= marks - 1) {
    const int id = __builtin_ctzll(marks);
    SetRenderStateIn(id, values[id]);
  }
}

void StateManager_SetSamplerStates(const uint32_t (*values)[kSamplerStatesPerStage],
                                   const uint64_t marks[2]) {
  constexpr uint64_t kStageBits = (1ull << kSamplerStatesPerStage) - 1;
  for (int stage = 0; stage < 8; ++stage) {
    // The stage's run of marks, which may straddle the two words.
    const int base = stage * kSamplerStatesPerStage;
    // If a stage had ten states, stage 6 would start at bit 60: four bits come from the first
    // word, and the second word is shifted up by 64 - 60 = 4 to supply the other six. Testing
    // `base` first keeps each shift below 64.
    uint64_t m = base >= 64 ? marks[1] >> (base - 64) : marks[0] >> base;
    if (base < 64 && base + kSamplerStatesPerStage > 64) m |= marks[1] << (64 - base);
    // The mask removes the marks of later stages, which are still present above this stage's run.
    for (m &= kStageBits; m; m &= m - 1) {
      const int id = __builtin_ctzll(m);
      SetSamplerStateIn(stage, id, values[stage][id]);
    }
  }
}

void StateManager_Apply(bool builtInShader) {
  // Without a device or context the marks stay set, so the work is done by the first Apply that
  // has both.
  if (g_StateDirty == 0 || !GR_D3D_Device || !GR_D3D_Context) return;
  // These buffers occupy constant slots read by the built-in shaders, so they are filled and bound
  // only when one of those is about to draw.
  if (builtInShader) {
    if (g_StateDirty & kSG_Matrices) FillMatrices();
    if (g_StateDirty & kSG_MaterialConstants) FillVertexMaterial();
    if (g_StateDirty & kSG_LightConstants) FillLights();
    if (g_StateDirty & kSG_PixelConstants) FillPixelMaterial();
  }
  if (g_StateDirty & kSG_Blend) MakeBlend();
  if (g_StateDirty & kSG_DepthStencil) MakeDepthStencil();
  if (g_StateDirty & kSG_Rasterizer) MakeRasterizer();
  if (g_StateDirty & kSG_Samplers) {
    // Only marked stages are rebuilt, but the bind covers one run from stage 0 to the highest
    // marked one. With stages 1 and 3 marked, stages 0 to 3 are bound, 0 and 2 with what the cache
    // already holds.
    int highest = -1;
    for (int stage = 0; stage < 8; ++stage) {
      const uint32_t bit = kSG_Sampler0 << stage;
      if (!(g_StateDirty & bit)) continue;
      MakeSampler(stage);
      g_StateDirty &= ~bit;
      highest = stage;
    }
    if (highest >= 0)
      GR_D3D_Context->SetSamplers(GpuShaderStage::kPixel, 0, highest + 1, g_cache.samplers);
  }
  // A game shader leaves the built-in shaders' constants pending for their next draw.
  g_StateDirty = builtInShader ? 0u
                               : g_StateDirty & (kSG_Matrices | kSG_PixelConstants |
                                                 kSG_MaterialConstants | kSG_LightConstants);
}

// Resets only the fields listed; depth writes, fog, alpha test, stencil and sampler states keep
// their values. All groups are marked, so the next Apply binds everything again.
void StateManager_Reset() {
  StateDescription& d = g_StateDescription;
  g_StateDirty |= kSG_All;
  d.lightingEnable = true;
  g_StateLighting = true;
  d.blendEnable = false;
  d.depthEnable = true;
  d.fillMode = 3;
  d.srcBlend = d.srcBlendAlpha = 2;
  d.destBlend = d.destBlendAlpha = 1;
  d.cullMode = 0;
}

// Covers the description only. Matrices, lights and the ambient colour live elsewhere and are not
// saved.
void StateManager_SaveDescription() {
  g_savedDescription = g_StateDescription;
}

void StateManager_RestoreDescription() {
  g_StateDescription = g_savedDescription;
  // The mirror is not part of the description, so it has to be brought back in step by hand.
  g_StateLighting = g_StateDescription.lightingEnable;
  g_StateDirty |= kSG_All;
}

// Drops the cache's references to objects and buffers but leaves g_StateDirty alone. They are made
// again only for groups marked afterwards, so use with a new device needs those groups marked
// first.
void StateManager_ReleaseAll() {
  g_cache = StateCache{};
}

void StateManager_MarkDirty(uint32_t groups) {
  g_StateDirty |= groups;
}

// This and the getters below return what the last Apply made, not changes still pending. The
// pointer is null before the first creation, is owned by the cache, and may go stale once the
// object is replaced or released.
const GpuBlendState* StateManager_CurrentBlend() {
  return g_cache.blend.get();
}

const GpuDepthStencilState* StateManager_CurrentDepthStencil() {
  return g_cache.depthStencil.get();
}

const GpuRasterizerState* StateManager_CurrentRasterizer() {
  return g_cache.rasterizer.get();
}

const GpuSamplerState* StateManager_CurrentSampler(int stage) {
  return stage >= 0 && stage < 8 ? g_cache.samplers[stage].get() : nullptr;
}
