// Turns the numbered render and sampler states into GPU state objects and the built-in
// shaders' constant buffers, re-creating only the groups that changed since the last draw.
#pragma once
#include <cstdint>

// Dirty groups.
enum StateGroup : uint32_t {
  kSG_Matrices = 0x1,
  kSG_Blend = 0x2,
  kSG_DepthStencil = 0x4,
  kSG_Rasterizer = 0x8,
  kSG_Sampler0 = 0x10,  // << stage
  kSG_Samplers = 0xFF0,
  kSG_PixelConstants = 0x1000,
  kSG_MaterialConstants = 0x2000,
  kSG_LightConstants = 0x4000,
  kSG_All = 0x3FFE,
};

// The description of the whole pipeline state.
struct StateDescription {
  uint32_t srcBlend = 2, destBlend = 1, srcBlendAlpha = 2, destBlendAlpha = 1;
  uint32_t colourWriteMask = 15;
  bool blendEnable = false, depthEnable = true;
  uint32_t depthFunc = 4;
  bool depthWrite = true, lightingEnable = true;
  uint32_t cullMode = 0, fillMode = 3;
  uint32_t magFilter[8] = {}, minFilter[8] = {}, mipFilter[8] = {}, addressU[8] = {},
           addressV[8] = {}, minLod[8] = {}, maxLod[8] = {}, mipLodBias[8] = {},
           maxAnisotropy[8] = {};
  bool alphaTestEnable = false;
  uint32_t alphaRef = 0;
  bool fogEnable = false;
  uint32_t fogColour = 0;
  float fogStart = 0.0f, fogEnd = 1.0f;
  bool stencilEnable = false;
  uint32_t stencilRef = 0, stencilReadMask = 0xFFFFFFFF, stencilWriteMask = 0xFFFFFFFF,
           stencilFunc = 8, stencilFail = 1, stencilDepthFail = 1, stencilPass = 1;
};
extern StateDescription g_StateDescription;
// Mirrors lighting enable; the vertex batch reads it to choose the lit built-in shader.
extern bool g_StateLighting;
extern uint32_t g_StateDirty;

void StateManager_SetRenderState(int id, uint32_t value);
void StateManager_SetSamplerState(int stage, int id, uint32_t value);
// The same setters over a run: the render states `values[id]` for every id marked in
// `marks`, lowest first; the sampler states `values[stage][id]` of the eight stages for
// every index stage * kSamplerStatesPerStage + id marked in the two words `marks`.
constexpr int kSamplerStatesPerStage = 10;
void StateManager_SetRenderStates(const uint32_t* values, uint64_t marks);
void StateManager_SetSamplerStates(const uint32_t (*values)[kSamplerStatesPerStage],
                                   const uint64_t marks[2]);
// Creates and binds what is dirty; the vertex batch calls it right before each draw.
void StateManager_Apply(bool builtInShader);
void StateManager_Reset();
void StateManager_SaveDescription();
void StateManager_RestoreDescription();
void StateManager_ReleaseAll();
// Marks groups dirty (the light functions, the matrix slots, device creation).
void StateManager_MarkDirty(uint32_t groups);

// The contents of the built-in shaders' constant buffers as the next apply fills them:
// ModelViewProjectionConstantBuffer (192 bytes: worldmat, worldviewmat, worldviewprojmat),
// the vertex MaterialConstantBuffer (16 bytes: lightingenable, fogenable, fogstart,
// rcpfogrange), LightingConstantBuffer (528 bytes: ambientcol, then 8 directional and 8
// point entries of posdir, range, diffusecol) and the pixel MaterialConstantBuffer (32
// bytes: fogenable, fogcol, alphatestenable, alpharef, padding).
void StateManager_BuildMatrices(float out[48]);
void StateManager_BuildVertexMaterial(uint8_t out[16]);
void StateManager_BuildLights(float out[132]);
void StateManager_BuildPixelMaterial(uint8_t out[32]);

// The state objects made by the last apply (null before the first), for inspection.
class GpuBlendState;
class GpuDepthStencilState;
class GpuRasterizerState;
class GpuSamplerState;
const GpuBlendState* StateManager_CurrentBlend();
const GpuDepthStencilState* StateManager_CurrentDepthStencil();
const GpuRasterizerState* StateManager_CurrentRasterizer();
const GpuSamplerState* StateManager_CurrentSampler(int stage);
