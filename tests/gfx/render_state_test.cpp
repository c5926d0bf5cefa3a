#include "gfx/render_state.h"

#include <gtest/gtest.h>

#include <cmath>

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "console_capture.h"
#include "core/runtime_flags.h"
#include "gfx/draw_state.h"
#include "gfx/matrices.h"
#include "gfx/state_manager.h"

namespace {

class RenderStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_States.SetDefaults();
    g_States.Flush();  // everything handed over once: the masks start clean
  }
  RenderStateBlock& b = g_States;
};

TEST_F(RenderStateTest, DefaultsMarkEverythingUntilFlushed) {
  RenderStateBlock fresh;
  EXPECT_EQ(fresh.renderDirty(), ~0ull);
  EXPECT_EQ(fresh.samplerDirty(0), ~0ull);
  EXPECT_NE(fresh.anyDirty(), 0u);
  EXPECT_EQ(b.renderDirty(), 0u);
  EXPECT_EQ(b.anyDirty(), 0u);
  EXPECT_EQ(b.GetRenderState(kRS_SrcBlend), 5u);
  EXPECT_EQ(b.GetRenderState(kRS_StencilReadMask), 0xFFFFFFFFu);
  EXPECT_FLOAT_EQ(b.GetRenderStateFloat(kRS_FogEnd), 1.0f);
  EXPECT_FLOAT_EQ(b.GetSamplerStateFloat(3, kSS_MaxMip), 16.0f);
  EXPECT_EQ(b.GetSamplerState(7, kSS_MipEnable), 2u);
  EXPECT_EQ(b.GetRenderState(36), 0u);
  EXPECT_EQ(b.GetSamplerState(8, 0), 0u);
  EXPECT_EQ(b.GetAppliedSamplerState(0, 10), 0u);
}

// A value set and set back before the next draw leaves the masks as they were.
TEST_F(RenderStateTest, SettingBackToTheAppliedValueClearsTheDirtyBit) {
  struct Case {
    bool sampler;
    int stage, id;
    uint32_t value;
    uint64_t bit;  // the one bit that the first change sets
    int word;
  } cases[] = {
      {false, 0, kRS_AlphaBlendEnable, 0, 1ull << 12, 0},
      {false, 0, kRS_StencilWriteMask, 0xFF, 1ull << 32, 0},
      {true, 4, kSS_MagFilter, 0, 1ull << 40, 0},
      {true, 7, kSS_MipEnable, 0, 1ull << (79 - 64), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const uint32_t old = c.sampler ? b.GetSamplerState(c.stage, c.id) : b.GetRenderState(c.id);
    auto set = [&](uint32_t v) {
      if (c.sampler)
        b.SetSamplerState(c.stage, c.id, v);
      else
        b.SetRenderState(c.id, v);
    };
    set(c.value);
    const uint64_t mask = c.sampler ? b.samplerDirty(c.word) : b.renderDirty();
    EXPECT_EQ(mask, c.bit);
    EXPECT_NE(b.anyDirty(), 0u);
    set(old);
    EXPECT_EQ(b.renderDirty(), 0u);
    EXPECT_EQ(b.samplerDirty(0) | b.samplerDirty(1), 0u);
    EXPECT_EQ(b.anyDirty(), 0u);
  }
}

TEST_F(RenderStateTest, FlushHandsOnlyChangedValuesToTheStateManager) {
  g_StateDescription.srcBlend = 99;
  g_StateDescription.depthFunc = 99;
  b.SetRenderState(kRS_SrcBlend, 2);
  b.Flush();
  EXPECT_EQ(g_StateDescription.srcBlend, 2u);
  EXPECT_EQ(g_StateDescription.depthFunc, 99u);  // not handed over again
  EXPECT_EQ(b.anyDirty(), 0u);
  b.InvalidateAll();
  EXPECT_EQ(g_StateDescription.depthFunc, 4u);
}

// Every field of the description, the dirty groups and the lighting mirror, in one list.
std::vector<uint64_t> ManagerState() {
  const StateDescription& d = g_StateDescription;
  std::vector<uint64_t> v = {
      d.srcBlend,     d.destBlend,     d.srcBlendAlpha,    d.destBlendAlpha,  d.colourWriteMask,
      d.blendEnable,  d.depthEnable,   d.depthFunc,        d.depthWrite,      d.lightingEnable,
      d.cullMode,     d.fillMode,      d.alphaTestEnable,  d.alphaRef,        d.fogEnable,
      d.fogColour,    d.stencilEnable, d.stencilRef,       d.stencilReadMask, d.stencilWriteMask,
      d.stencilFunc,  d.stencilFail,   d.stencilDepthFail, d.stencilPass,     g_StateDirty,
      g_StateLighting};
  uint32_t fog[2];
  std::memcpy(fog, &d.fogStart, 4);
  std::memcpy(fog + 1, &d.fogEnd, 4);
  v.insert(v.end(), fog, fog + 2);
  for (const uint32_t* a : {d.magFilter, d.minFilter, d.mipFilter, d.addressU, d.addressV, d.minLod,
                            d.maxLod, d.mipLodBias, d.maxAnisotropy})
    v.insert(v.end(), a, a + 8);
  return v;
}

// Re-applying everything (as at each frame's start and after the screen is drawn, when the
// description was changed behind the block's back) leaves the state manager exactly as
// handing every state over one call at a time in id order, stage by stage, does: the depth
// test's tie to depth writes in older game files included.
TEST_F(RenderStateTest, ReapplyingEverythingMatchesHandingOverEachStateInTurn) {
  const bool newer = g_NewerRuntime;
  struct Case {
    bool newer;
    uint32_t zEnable, zWrite;
  } cases[] = {{false, 0, 1}, {false, 1, 0}, {true, 0, 1}, {true, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.newer << " " << c.zEnable << c.zWrite);
    g_NewerRuntime = c.newer;
    g_States.SetDefaults();
    g_States.Flush();
    // Values unlike the defaults in every state and every stage.
    for (int id = 1; id < kRenderStateCount; ++id) b.SetRenderState(id, 3u * uint32_t(id) + 1u);
    b.SetRenderState(kRS_ZEnable, c.zEnable);
    b.SetRenderState(kRS_ZWriteEnable, c.zWrite);
    b.SetRenderState(kRS_Lighting, 0);
    for (int stage = 0; stage < kSamplerStageCount; ++stage)
      for (int id = 0; id < kSamplerStateCount; ++id)
        b.SetSamplerState(stage, id, uint32_t(100 * stage + 7 * id + 5));
    b.Flush();
    // What a draw to the screen does behind the block's back.
    StateManager_SetRenderState(kRS_AlphaBlendEnable, 0);
    StateManager_SetRenderState(kRS_ZEnable, c.zEnable ^ 1u);
    StateManager_SetRenderState(kRS_Lighting, 1);
    StateManager_SetSamplerState(5, kSS_AddressU, 9999);
    g_StateDirty = 0;
    const StateDescription behind = g_StateDescription;
    for (int id = 0; id < kRenderStateCount; ++id)
      StateManager_SetRenderState(id, b.GetRenderState(id));
    for (int stage = 0; stage < kSamplerStageCount; ++stage)
      for (int id = 0; id < kSamplerStateCount; ++id)
        StateManager_SetSamplerState(stage, id, b.GetSamplerState(stage, id));
    const std::vector<uint64_t> oneByOne = ManagerState();
    g_StateDescription = behind;
    g_StateLighting = behind.lightingEnable;
    g_StateDirty = 0;
    b.InvalidateAll();
    EXPECT_EQ(ManagerState(), oneByOne);
    EXPECT_EQ(b.anyDirty(), 0u);
    for (int id = 0; id < kRenderStateCount; ++id)
      EXPECT_EQ(b.GetAppliedRenderState(id), b.GetRenderState(id)) << id;
    for (int stage = 0; stage < kSamplerStageCount; ++stage)
      for (int id = 0; id < kSamplerStateCount; ++id)
        EXPECT_EQ(b.GetAppliedSamplerState(stage, id), b.GetSamplerState(stage, id));
    // A later flush hands over only the sampler state marked since.
    g_StateDescription.magFilter[3] = 77;
    b.SetSamplerState(2, kSS_MinFilter, 1234);
    b.Flush();
    EXPECT_EQ(g_StateDescription.minFilter[2], 1234u);
    EXPECT_EQ(g_StateDescription.magFilter[3], 77u);
  }
  g_NewerRuntime = newer;
  g_States.SetDefaults();
  g_States.Flush();
}

TEST_F(RenderStateTest, StackKeepsThirtyTwoEntriesAndReportsOverflowAndUnderflow) {
  kvtest::DebugConsoleCapture console;
  for (int i = 0; i < 32; ++i) {
    b.SetRenderState(kRS_AlphaRef, uint32_t(i));
    b.Push();
  }
  EXPECT_EQ(console.text(), "");
  b.SetRenderState(kRS_AlphaRef, 200);
  b.Push();  // the 33rd
  EXPECT_EQ(console.text(), "GPU state stack has run out of space\n");
  EXPECT_EQ(b.depth(), 32);
  b.Pop();  // restores the 32nd entry, not the refused one
  EXPECT_EQ(b.GetRenderState(kRS_AlphaRef), 31u);
  for (int i = 0; i < 31; ++i) b.Pop();
  EXPECT_EQ(b.GetRenderState(kRS_AlphaRef), 0u);
  console.Clear();
  b.SetRenderState(kRS_AlphaRef, 77);
  b.Pop();  // below the bottom: the bottom entry again
  EXPECT_EQ(console.text(), "Attempting to drop below bottom of GPU state stack\n");
  EXPECT_EQ(b.depth(), 0);
  EXPECT_EQ(b.GetRenderState(kRS_AlphaRef), 0u);
}

TEST_F(RenderStateTest, BlendModePresets) {
  struct Case {
    int mode;
    uint32_t src, dest;
  } cases[] = {{0, 5, 6}, {1, 5, 2}, {2, 5, 4}, {3, 1, 4}, {7, 5, 6}, {-1, 5, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    GR_SetBlendMode(c.mode);
    EXPECT_EQ(b.GetRenderState(kRS_SrcBlend), c.src);
    EXPECT_EQ(b.GetRenderState(kRS_SrcBlendAlpha), c.src);
    EXPECT_EQ(b.GetRenderState(kRS_DestBlend), c.dest);
    EXPECT_EQ(b.GetRenderState(kRS_DestBlendAlpha), c.dest);
  }
}

TEST_F(RenderStateTest, FogOffChangesOnlyTheEnableState) {
  GR_SetFog(true, 0x0000FF, 10, 200);
  EXPECT_EQ(b.GetRenderState(kRS_FogEnable), 1u);
  EXPECT_EQ(b.GetRenderState(kRS_FogMode), 3u);
  EXPECT_EQ(b.GetRenderState(kRS_FogColour), 0xFF0000FFu);
  EXPECT_FLOAT_EQ(b.GetRenderStateFloat(kRS_FogStart), 10.0f);
  EXPECT_FLOAT_EQ(b.GetRenderStateFloat(kRS_FogEnd), 200.0f);
  GR_SetFog(false, 0x00FF00, 0, 100);
  EXPECT_EQ(b.GetRenderState(kRS_FogEnable), 0u);
  EXPECT_EQ(b.GetRenderState(kRS_FogColour), 0xFF0000FFu);
  EXPECT_FLOAT_EQ(b.GetRenderStateFloat(kRS_FogEnd), 200.0f);
  EXPECT_EQ(g_Fog.colour, 0xFF00FF00u);  // remembered for the next restore
}

TEST_F(RenderStateTest, InterpolationAndRepeatSetEveryStage) {
  GR_SetTextureInterpolation(false);
  GR_SetTextureRepeat(true);
  for (int s = 0; s < 8; ++s) {
    EXPECT_EQ(b.GetSamplerState(s, kSS_MagFilter), 0u);
    EXPECT_EQ(b.GetSamplerState(s, kSS_MinFilter), 0u);
    EXPECT_EQ(b.GetSamplerState(s, kSS_AddressU), 0u);
    EXPECT_EQ(b.GetSamplerState(s, kSS_AddressV), 0u);
  }
  EXPECT_FALSE(GR_GetTextureInterpolation());
  GR_SetTextureInterpolation(true);
  EXPECT_TRUE(GR_GetTextureInterpolation());
}

TEST_F(RenderStateTest, VisibleRectangleUnrotatedAndRotated) {
  struct Case {
    float x, y, w, h, angle;
    VisibleRect want;
  } cases[] = {
      {10, 20, 100, 50, 0, {9, 19, 110, 70}},
      {10, 20, 100, 50, 180, {9, 19, 110, 70}},
      {0, 0, 100, 100, 90, {0, 0, 100, 100}},
      // cos 90 degrees in floats is not quite 0: each edge lands just inside.
      {0, 0, 100, 50, 90, {24, -25, 75, 75}},
      {-10.5f, 0, 20, 20, 0, {-11, 0, 10, 20}},
      // A view a script set to numbers past the integers, or to none: edges kept inside
      // them, NaN the lowest.
      {-4e18f, 0, 8e18f, 10, 0, {-(1 << 30), 0, 1 << 30, 10}},
      {std::nanf(""), 0, 10, 10, 0, {-(1 << 30), 0, -(1 << 30), 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    GR_SetVisibleRect(c.x, c.y, c.w, c.h, c.angle);
    EXPECT_EQ(g_VisibleRect.left, c.want.left);
    EXPECT_EQ(g_VisibleRect.top, c.want.top);
    EXPECT_EQ(g_VisibleRect.right, c.want.right);
    EXPECT_EQ(g_VisibleRect.bottom, c.want.bottom);
  }
}

TEST_F(RenderStateTest, CullBoundsFollowTheInverseWorldMatrix) {
  GR_SetVisibleRect(0, 0, 100, 50, 0);  // (-0, -0, 100, 50) after truncation
  Matrix_BuildTranslation(g_Matrices[kMatrixWorld], 10, 20, 0);
  GR_MarkViewBoundsDirty();
  GR_UpdateCullBounds();
  EXPECT_FALSE(g_CullBoundsDirty);
  EXPECT_EQ(g_CullBounds.minX, -10);
  EXPECT_EQ(g_CullBounds.minY, -20);
  EXPECT_EQ(g_CullBounds.maxX, 90);
  EXPECT_EQ(g_CullBounds.maxY, 30);
  // Not dirty: nothing is worked out again.
  Matrix_SetIdentity(g_Matrices[kMatrixWorld]);
  GR_UpdateCullBounds();
  EXPECT_EQ(g_CullBounds.minX, -10);
}

// Bounds worked out once are kept for the same world matrix and visible rectangle only:
// each step changes one of them (or goes back to an earlier pair), and the bounds written
// over in between, as a test fixture does, are put right by the next working out.
TEST_F(RenderStateTest, CullBoundsAreWorkedOutAgainWhenTheMatrixOrTheRectangleChanges) {
  struct Step {
    float tx, ty, x, y, w, h;
    int32_t minX, minY, maxX, maxY;
  } steps[] = {
      {10, 20, 0, 0, 100, 50, -10, -20, 90, 30},  // first
      {10, 20, 0, 0, 100, 50, -10, -20, 90, 30},  // the same again
      {10, 21, 0, 0, 100, 50, -10, -21, 90, 29},  // the matrix alone
      {10, 21, 5, 0, 100, 50, -6, -21, 95, 29},   // the rectangle alone
      {10, 20, 0, 0, 100, 50, -10, -20, 90, 30},  // back to the first pair
      {10, 20, 0, 0, 100, 60, -10, -20, 90, 40},  // the rectangle's last edge
      {-7, 20, 0, 0, 100, 60, 7, -20, 107, 40},   // the matrix's first entry moved
  };
  for (const Step& c : steps) {
    SCOPED_TRACE(testing::Message() << c.tx << " " << c.ty << " " << c.x << " " << c.h);
    GR_SetVisibleRect(c.x, c.y, c.w, c.h, 0);
    Matrix_BuildTranslation(g_Matrices[kMatrixWorld], c.tx, c.ty, 0);
    GR_MarkViewBoundsDirty();
    g_CullBounds = {1, 2, 3, 4};
    GR_UpdateCullBounds();
    EXPECT_FALSE(g_CullBoundsDirty);
    EXPECT_EQ(g_CullBounds.minX, c.minX);
    EXPECT_EQ(g_CullBounds.minY, c.minY);
    EXPECT_EQ(g_CullBounds.maxX, c.maxX);
    EXPECT_EQ(g_CullBounds.maxY, c.maxY);
  }
  Matrix_SetIdentity(g_Matrices[kMatrixWorld]);
}

// A world matrix whose x and y part has no inverse (a zero scale, one so small that the
// determinant is lost or its inverse infinite, a translation to infinity, no number) leaves
// the bounds empty; one that flattens depth alone still has bounds, and a nearly singular
// one whose inverse is huge but finite reaches the integers' ends.
TEST_F(RenderStateTest, CullBoundsOfAWorldMatrixWithoutAnInverseAreEmpty) {
  constexpr int32_t kLow = INT32_MIN, kHigh = INT32_MAX;
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    float xscale, yscale, zscale, tx;
    bool empty;
    CullBounds want;
  } cases[] = {
      {"scale 2 by 4", 2, 4, 1, 0, false, {-5, -5, 50, 12}},
      {"zero x scale", 0, 1, 1, 0, true, {}},
      {"all scales zero", 0, 0, 0, 0, true, {}},
      {"tiny scales: the determinant is lost", 9.4e-38f, 9.4e-38f, 1, 0, true, {}},
      {"tiny by small: the inverse is infinite", 9.4e-38f, 0.01f, 1, 0, true, {}},
      {"translated to infinity", 1, 1, 1, inf, true, {}},
      {"no number", std::nanf(""), 1, 1, 0, true, {}},
      {"zero z scale, translated", 2, 4, 0, 10, false, {-10, -5, 45, 12}},
      // The inverse's y scale comes out just below 1.
      {"tiny x scale alone: a huge inverse", 9.4e-38f, 1, 1, 0, false, {kLow, -19, kHigh, 49}},
  };
  GR_SetVisibleRect(-10, -20, 110, 70, 0);  // (-10, -20, 100, 50)
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Matrix44& world = g_Matrices[kMatrixWorld];
    Matrix_SetIdentity(world);
    world.m[0] = c.xscale;
    world.m[5] = c.yscale;
    world.m[10] = c.zscale;
    world.m[12] = c.tx;
    GR_MarkViewBoundsDirty();
    GR_UpdateCullBounds();
    EXPECT_FALSE(g_CullBoundsDirty);
    EXPECT_EQ(g_CullBounds.Empty(), c.empty);
    if (c.empty) continue;
    EXPECT_EQ(g_CullBounds.minX, c.want.minX);
    EXPECT_EQ(g_CullBounds.minY, c.want.minY);
    EXPECT_EQ(g_CullBounds.maxX, c.want.maxX);
    EXPECT_EQ(g_CullBounds.maxY, c.want.maxY);
  }
  Matrix_SetIdentity(g_Matrices[kMatrixWorld]);
}

TEST_F(RenderStateTest, ZTestNeedsTheLayerDepthSwitch) {
  GR_SetZTest(true);
  EXPECT_EQ(b.GetRenderState(kRS_ZEnable), 0u);
  GR_SetLayerDepthTest(true);
  EXPECT_EQ(b.GetRenderState(kRS_ZEnable), 1u);
  EXPECT_TRUE(g_PerspectiveAllowed);
  GR_SetLayerDepthTest(false);
  EXPECT_EQ(b.GetRenderState(kRS_ZEnable), 0u);
}

TEST_F(RenderStateTest, DrawDepthIsClampedOnlyWhenLayersOrDepthAreUsed) {
  struct Case {
    bool layers, depthTest;
    float depth, want;
  } cases[] = {{true, false, 20000, 16000},
               {true, false, -20000, -16000},
               {false, false, 500, 0},
               {false, true, 500, 500}};
  for (const Case& c : cases) {
    g_LayersInUse = c.layers;
    GR_SetLayerDepthTest(c.depthTest);
    GR_SetDrawDepth(c.depth);
    EXPECT_FLOAT_EQ(g_DrawDepth, c.want);
  }
  g_LayersInUse = false;
  GR_SetLayerDepthTest(false);
}

}  // namespace
