/*
 * Checks render states, lights and matrices by what they leave behind: dirty bits, a lighting
 * flag, and the raw constant blocks that the StateManager_Build functions write. The block tests
 * set their inputs through the global setters, build into a local array and read it back at fixed
 * offsets, so they pin the layout as well as the values. The state is shared between tests, so the
 * fixture resets it before each one.
 */
#include "gfx/state_manager.h"

#include <gtest/gtest.h>

#include <cstring>

#include "gfx/matrices.h"

namespace {

float Bits(uint32_t u) {
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

// Render states are passed as integers, so a float state travels as its bit pattern: 1.0f goes in
// as 0x3F800000, not as 1.
uint32_t FloatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

class StateManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_StateDescription = StateDescription{};
    GR_Light_ResetAll();
    // Cleared last, so that bits set by the resets above cannot count towards a test.
    g_StateDirty = 0;
  }
  void TearDown() override { GR_Light_ResetAll(); }
};

TEST_F(StateManagerTest, EachRenderStateMarksItsGroup) {
  struct Case {
    int id;
    uint32_t groups;
  } cases[] = {{1, kSG_DepthStencil},
               {2, kSG_Rasterizer},
               {4, kSG_DepthStencil},
               {5, kSG_PixelConstants},
               {6, kSG_Blend},
               {8, kSG_Rasterizer},
               {10, kSG_PixelConstants},
               {12, kSG_Blend},
               {13, kSG_PixelConstants | kSG_MaterialConstants},
               {15, kSG_PixelConstants},
               {17, kSG_MaterialConstants},
               {21, kSG_MaterialConstants},
               {24, kSG_Blend},
               {30, kSG_DepthStencil},
               {35, kSG_Blend},
               {0, 0},
               {3, 0},
               {11, 0},
               {33, 0},
               {36, 0}};
  for (const Case& c : cases) {
    // Cleared per case, and the whole word is compared, so an extra group fails as surely as a
    // missing one.
    g_StateDirty = 0;
    StateManager_SetRenderState(c.id, 1);
    EXPECT_EQ(g_StateDirty, c.groups) << "render state " << c.id;
  }
  StateManager_SetRenderState(21, 0);
  EXPECT_FALSE(g_StateLighting);
  StateManager_SetRenderState(21, 1);
  EXPECT_TRUE(g_StateLighting);
}

TEST_F(StateManagerTest, VertexMaterialHoldsTheReciprocalFogRange) {
  // The reciprocal is 1 / (end - start): 0 to 4 gives 0.25. An empty range (10, 10) and a reversed
  // one (50, 10) both give 1, not infinity or -0.025.
  struct Case {
    float start, end, rcp;
  } cases[] = {{10, 10, 1.0f}, {0, 4, 0.25f}, {50, 10, 1.0f}};
  for (const Case& c : cases) {
    StateManager_SetRenderState(17, FloatBits(c.start));
    StateManager_SetRenderState(18, FloatBits(c.end));
    StateManager_SetRenderState(13, 1);
    StateManager_SetRenderState(21, 0);
    uint8_t block[16];
    StateManager_BuildVertexMaterial(block);
    int32_t lighting, fog;
    float start, rcp;
    std::memcpy(&lighting, block, 4);
    std::memcpy(&fog, block + 4, 4);
    std::memcpy(&start, block + 8, 4);
    std::memcpy(&rcp, block + 12, 4);
    EXPECT_EQ(lighting, 0);
    EXPECT_EQ(fog, 1);
    EXPECT_EQ(start, c.start);
    EXPECT_FLOAT_EQ(rcp, c.rcp) << c.start << " " << c.end;
  }
}

TEST_F(StateManagerTest, PixelMaterialLayout) {
  StateManager_SetRenderState(15, 0xFF3366FFu);  // red in the low byte
  StateManager_SetRenderState(5, 1);
  // The reference is scaled from a byte: 51 / 255 = 0.2.
  StateManager_SetRenderState(10, 51);
  uint8_t block[32];
  StateManager_BuildPixelMaterial(block);
  float colour[3], ref;
  int32_t fog, alphaTest;
  std::memcpy(&fog, block, 4);
  std::memcpy(colour, block + 4, 12);
  std::memcpy(&alphaTest, block + 16, 4);
  std::memcpy(&ref, block + 20, 4);
  EXPECT_EQ(fog, 0);
  EXPECT_FLOAT_EQ(colour[0], 1.0f);
  EXPECT_FLOAT_EQ(colour[1], 0x66 / 255.0f);
  EXPECT_FLOAT_EQ(colour[2], 0x33 / 255.0f);
  EXPECT_EQ(alphaTest, 1);
  EXPECT_FLOAT_EQ(ref, 0.2f);
  // The array starts uninitialised, so this holds only if the builder writes the eight padding
  // bytes itself.
  for (int i = 24; i < 32; ++i) EXPECT_EQ(block[i], 0);
}

TEST_F(StateManagerTest, EnabledLightsFillTheEntryOfTheirKind) {
  GR_Light_DefinePoint(2, 1, 2, 3, 40, 0x0000FF);
  GR_Light_Enable(2, true);
  GR_Light_DefineDirection(5, 0, 0, 1, 0x00FF00);  // defined but not enabled
  GR_Light_SetAmbient(0x808080);
  EXPECT_NE(g_StateDirty & kSG_LightConstants, 0u);
  // Four ambient floats, then eight direction entries and eight point entries of eight floats
  // each: 4 + 64 + 64 = 132. Point light 2 therefore starts at float 84.
  float block[132];
  StateManager_BuildLights(block);
  EXPECT_FLOAT_EQ(block[0], 128 / 255.0f);
  EXPECT_EQ(block[3], 1.0f);
  const float* point2 = block + 4 + 64 + 2 * 8;
  const float want[8] = {1, 2, 3, 40, 1, 0, 0, 1};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(point2[i], want[i]) << i;
  const float unused[8] = {0, 1, 0, 1, 0, 0, 0, 0};
  // Light 2's direction entry and both entries of light 5 must hold the defaults.
  for (const float* e : {block + 4 + 2 * 8, block + 4 + 5 * 8, block + 4 + 64 + 5 * 8})
    for (int i = 0; i < 8; ++i) EXPECT_EQ(e[i], unused[i]) << i;
}

TEST_F(StateManagerTest, MatrixBlockMultipliesByTheProjectionWhenFilled) {
  Matrix_BuildTranslation(g_Matrices[kMatrixWorld], 1, 2, 3);
  Matrix_BuildTranslation(g_Matrices[kMatrixWorldView], 4, 5, 6);
  Matrix_BuildOrtho(g_Matrices[kMatrixProjection], 100, 100, 1, 11);
  float block[48];
  StateManager_BuildMatrices(block);
  EXPECT_EQ(block[12], 1.0f);
  EXPECT_EQ(block[16 + 12], 4.0f);
  Matrix44 wvp;
  Matrix_Multiply(wvp, g_Matrices[kMatrixWorldView], g_Matrices[kMatrixProjection]);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(block[32 + i], wvp.m[i]);
  // The fixture does not reset the matrices, so they are put back here for later tests.
  for (int s = 0; s < kMatrixSlotCount; ++s) Matrix_SetIdentity(g_Matrices[s]);
  (void)Bits;
}

}  // namespace
