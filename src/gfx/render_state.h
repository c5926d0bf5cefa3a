// The render-state block through which all drawing sets GPU state, with its 32-deep state
// stack, and the renderer's small setters around it: blend presets, texture interpolation
// and repeat, fog, lighting, z test, the viewport, the 2D view and projection, the
// visible rectangle and the culling bounds.
#pragma once
#include <cstdint>

class IBuffer;

constexpr int kRenderStateCount = 36;
constexpr int kSamplerStateCount = 10;
constexpr int kSamplerStageCount = 8;
constexpr int kRenderStateStackDepth = 32;

// Render-state ids.
enum RenderStateId : int {
  kRS_ZEnable = 1,
  kRS_FillMode = 2,
  kRS_ZWriteEnable = 4,
  kRS_AlphaTestEnable = 5,
  kRS_SrcBlend = 6,
  kRS_DestBlend = 7,
  kRS_CullMode = 8,
  kRS_ZFunc = 9,
  kRS_AlphaRef = 10,
  kRS_AlphaFunc = 11,
  kRS_AlphaBlendEnable = 12,
  kRS_FogEnable = 13,
  kRS_FogColour = 15,
  kRS_FogMode = 16,
  kRS_FogStart = 17,
  kRS_FogEnd = 18,
  kRS_Lighting = 21,
  kRS_ColourWriteEnable = 24,
  kRS_StencilEnable = 25,
  kRS_StencilFail = 26,
  kRS_StencilZFail = 27,
  kRS_StencilPass = 28,
  kRS_StencilFunc = 29,
  kRS_StencilRef = 30,
  kRS_StencilReadMask = 31,
  kRS_StencilWriteMask = 32,
  kRS_SeparateAlphaBlend = 33,
  kRS_SrcBlendAlpha = 34,
  kRS_DestBlendAlpha = 35,
};

// Sampler-state ids (per stage).
enum SamplerStateId : int {
  kSS_MagFilter = 0,
  kSS_MinFilter = 1,
  kSS_AddressU = 2,
  kSS_AddressV = 3,
  kSS_MipFilter = 4,
  kSS_MinMip = 5,
  kSS_MaxMip = 6,
  kSS_MipBias = 7,
  kSS_MaxAniso = 8,
  kSS_MipEnable = 9,
};

class RenderStateBlock {
 public:
  // Filled with the defaults when the program's globals are made.
  RenderStateBlock() { SetDefaults(); }
  void SetDefaults();
  // The caller keeps id below 36, stage below 8 and the sampler id below 10.
  void SetRenderState(int id, uint32_t value);
  void SetSamplerState(int stage, int id, uint32_t value);
  void SetRenderStateFloat(int id, float value);
  void SetSamplerStateFloat(int stage, int id, float value);
  uint32_t GetRenderState(int id) const;
  float GetRenderStateFloat(int id) const;
  uint32_t GetSamplerState(int stage, int id) const;
  float GetSamplerStateFloat(int stage, int id) const;
  uint32_t GetAppliedSamplerState(int stage, int id) const;
  uint32_t GetAppliedRenderState(int id) const;
  void Flush();
  void InvalidateAll();
  void Push();
  void Pop();
  // Render states 1 to 35 as little-endian words, for the debugger; answers 35.
  int WriteRenderStates(IBuffer* buffer) const;

  uint64_t renderDirty() const { return renderDirty_; }
  uint64_t samplerDirty(int word) const { return samplerDirty_[word]; }
  uint64_t anyDirty() const { return anyDirty_; }
  int depth() const { return depth_; }

 private:
  void RecomputeAnyDirty();
  uint64_t renderDirty_ = 0;
  uint64_t samplerDirty_[2] = {0, 0};
  uint32_t applied_[kRenderStateCount] = {};
  uint32_t appliedSampler_[kSamplerStageCount][kSamplerStateCount] = {};
  uint32_t current_[kRenderStateCount] = {};
  uint32_t currentSampler_[kSamplerStageCount][kSamplerStateCount] = {};
  uint64_t anyDirty_ = 0;
  struct Entry {
    uint32_t render[kRenderStateCount];
    uint32_t sampler[kSamplerStageCount][kSamplerStateCount];
  };
  Entry stack_[kRenderStateStackDepth] = {};
  int depth_ = 0;
};
extern RenderStateBlock g_States;

// Side state kept with the block.
extern uint8_t g_TextureInterpolation[kSamplerStageCount];
extern uint8_t g_TextureRepeat[kSamplerStageCount];
extern bool g_PerspectiveAllowed;
extern bool g_ZTestWanted;
extern bool g_LayerDepthTest;
struct RememberedFog {
  bool enable = false;
  uint32_t colour = 0;
  float start = 0.0f, end = 1.0f;
};
extern RememberedFog g_Fog;
struct ViewRect {
  float x = 0, y = 0, width = 0, height = 0, angle = 0;
};
extern ViewRect g_ViewRect;
struct IntRect {
  int32_t x = 0, y = 0, width = 0, height = 0;
};
extern IntRect g_Viewport;        // as last set through GR_SetViewport
extern IntRect g_DeviceViewport;  // as last set on the device
struct VisibleRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};
extern VisibleRect g_VisibleRect;
// Room coordinates that the view shows under the world matrix; empty (the minimum past the
// maximum) when the world matrix has no inverse and so draws nothing.
struct CullBounds {
  int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
  bool Empty() const { return minX > maxX || minY > maxY; }
};
extern CullBounds g_CullBounds;
extern bool g_CullBoundsDirty;

void GR_SetBlendMode(int mode);
void GR_SetTextureInterpolation(bool on);
bool GR_GetTextureInterpolation();
void GR_SetTextureRepeat(bool on);
void GR_SetFog(bool enable, uint32_t colour, int16_t start, int16_t end);
void GR_SetLighting(bool on);
void GR_SetPerspective(bool on);
void GR_SetZTest(bool on);
void GR_D3D_RestoreStates();
void GR_SetViewport(int x, int y, int width, int height);
void GR_D3D_SetViewport(int x, int y, int width, int height);
void GR_SetViewProjection(float x, float y, float width, float height, float angle);
void GR_SetVisibleRect(float x, float y, float width, float height, float angle);
void GR_MarkViewBoundsDirty();
void GR_UpdateCullBounds();

// Layer drawing's depth switches and the orthographic view of a rectangle.
void GR_SetDrawDepth(float depth);
bool GR_SetLayerDepthTest(bool on);
void GR_SetRectViewProjection(float x, float y, float w, float h, float angle);
// Whether the room's layers are in use (the depth of layer drawing is then clamped).
extern bool g_LayersInUse;
