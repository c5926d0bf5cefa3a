// Particles drawn on a 128 x 128 canvas and read back: the built-in shapes' placement,
// draw order, additive blending and its batching, and shape images of the game file.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "assets/game_file.h"
#include "assets/game_image.h"
#include "assets/sprite_table.h"
#include "gamedata/game_data_writer.h"
#include "gamedata/image_blobs.h"
#include "gamedata/texture_chunks.h"
#include "gfx/draw_state.h"
#include "gfx/embedded_images.h"
#include "gfx/render_state.h"
#include "gfx/vertex_batch.h"
#include "physics/particle_system.h"
#include "sprite/builtin_images.h"
#include "sprite/sprite.h"
#include "sprite/sprite_canvas.h"

namespace {

using kvtest::Rgba;

class ParticleDrawTest : public kvtest::SpriteCanvasTest {
 protected:
  ParticleDrawTest() : SpriteCanvasTest(128, 128) {}
  void SetUp() override {
    SpriteCanvasTest::SetUp();
    Particle_Init();
    EmbeddedImage_RegisterBuiltin();
    Particle_CreateShapeTextures();
    g_States.SetRenderState(kRS_AlphaBlendEnable, 1);
    g_DrawDepth = 0;
    system_ = ParticleSystem_Create(-1, true);
  }
  void TearDown() override {
    GR_VertexBuilder_Flush();
    Particle_Init();
    Particle_FreeShapeTextures();
    EmbeddedImages_Reset();
    GameFile_SetImageBounds(nullptr, 0);
    SpriteCanvasTest::TearDown();
  }
  // One particle of a new type of that shape, colour and blend, size 1, at (x, y).
  int32_t ParticleShape(int32_t shape, uint32_t colour, bool additive, float x, float y) {
    const int32_t t = ParticleType_Create();
    ParticleType* p = ParticleType_Get(t);
    p->shape = shape;
    p->colour[0] = colour;
    p->additive = additive;
    ParticleSystem_CreateParticles(system_, x, y, t, 1);
    return t;
  }
  static uint32_t ParticleRgb(uint32_t word) { return word & 0xFFFFFFu; }

  int32_t system_ = -1;
};

TEST_F(ParticleDrawTest, ABuiltInShapeSitsAtItsTruncatedCentre) {
  ParticleShape(2, 0xFFFFFF, false, 10.7f, 20.2f);
  GR_VertexBuilder_Flush();
  ParticleSystem_Draw(system_);
  // The batch still holds the six vertices: a request for none answers the end of them.
  auto* end = static_cast<BatchTexturedVertex*>(
      GR_VertexBuilder_Alloc(kPrimTriangleList, Particle_ShapeTexture(2), 24, 0));
  const BatchTexturedVertex* v = end - 6;
  const float expected[6][4] = {{-22, -12, 0, 0}, {42, -12, 1, 0}, {42, 52, 1, 1},
                                {42, 52, 1, 1},   {-22, 52, 0, 1}, {-22, -12, 0, 0}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(v[i].x, expected[i][0]) << i;
    EXPECT_EQ(v[i].y, expected[i][1]) << i;
    EXPECT_EQ(v[i].u, expected[i][2]) << i;
    EXPECT_EQ(v[i].v, expected[i][3]) << i;
    EXPECT_EQ(v[i].colour, 0xFFFFFFFFu) << i;
  }
  // A size wiggle changes the drawn size only, along the wave of age and seed.
  Particle& p = ParticleSystem_Get(system_)->particles[0];
  ParticleType_Get(p.type)->sizeWiggle = 0.5f;
  p.age = 3;
  GR_VertexBuilder_Flush();
  ParticleSystem_Draw(system_);
  auto* after = static_cast<BatchTexturedVertex*>(
      GR_VertexBuilder_Alloc(kPrimTriangleList, Particle_ShapeTexture(2), 24, 0));
  const float size = 1 + 0.5f * Particle_Wave(float((3 + p.wiggleSeed) % 16) * 0.25f);
  EXPECT_FLOAT_EQ(after[-6 + 1].x - after[-6].x, 64 * size);
  EXPECT_EQ(p.size, 1);
}

TEST_F(ParticleDrawTest, AnOpaqueSquareCoversItsImage) {
  ParticleShape(2, 0x0000FF, false, 40.7f, 40.2f);
  ParticleSystem_Draw(system_);
  const auto px = Canvas();
  EXPECT_EQ(ParticleRgb(At(px, 40, 40)), 0x0000FFu);
  EXPECT_EQ(ParticleRgb(At(px, 16, 40)), 0x0000FFu);
  EXPECT_EQ(At(px, 8, 40), 0u);
  EXPECT_EQ(At(px, 72, 40), 0u);
  EXPECT_EQ(At(px, 40, 100), 0u);
}

TEST_F(ParticleDrawTest, TheDrawOrderDecidesWhichIsOnTop) {
  ParticleShape(2, 0x0000FF, false, 40, 40);  // red, the older
  ParticleShape(2, 0xFF0000, false, 40, 40);  // blue, the newer
  ParticleSystem_Draw(system_);
  EXPECT_EQ(ParticleRgb(At(Canvas(), 40, 40)), 0xFF0000u);
  GR_D3D_Clear(0, 1.0f, 0, 3);
  ParticleSystem_SetDrawOrder(system_, false);
  ParticleSystem_Draw(system_);
  EXPECT_EQ(ParticleRgb(At(Canvas(), 40, 40)), 0x0000FFu);
}

TEST_F(ParticleDrawTest, AdditiveParticlesAddUp) {
  ParticleShape(2, 0x0000FF, true, 40, 40);
  ParticleShape(2, 0x00FF00, true, 40, 40);
  ParticleSystem_Draw(system_);
  EXPECT_EQ(ParticleRgb(At(Canvas(), 40, 40)), 0x00FFFFu);
  // Drawing ends with the normal blend mode.
  EXPECT_EQ(g_States.GetRenderState(kRS_DestBlend), 6u);
}

TEST_F(ParticleDrawTest, TheBlendModeChangesOnlyBetweenDifferentParticles) {
  for (int k = 0; k < 6; ++k) ParticleShape(2, 0xFFFFFF, true, 20.0f + float(k), 40);
  // The first round lets the batch's block grow to hold the system.
  ParticleSystem_Draw(system_);
  GR_VertexBuilder_Flush();
  GR_VertexBuilder_ResetFrameCounters();
  ParticleSystem_Draw(system_);
  GR_VertexBuilder_Flush();
  EXPECT_EQ(g_BatchStats.drawCallsThisFrame, 1);
  for (int k = 0; k < 6; ++k) ParticleType_Get(k)->additive = k % 2 == 0;
  GR_VertexBuilder_ResetFrameCounters();
  ParticleSystem_Draw(system_);
  GR_VertexBuilder_Flush();
  EXPECT_EQ(g_BatchStats.drawCallsThisFrame, 6);
  // An empty system draws nothing and leaves the normal blend mode.
  GR_SetBlendMode(1);
  GR_VertexBuilder_ResetFrameCounters();
  ParticleSystem_Draw(ParticleSystem_Create(-1, true));
  GR_VertexBuilder_Flush();
  EXPECT_EQ(g_BatchStats.drawCallsThisFrame, 0);
  EXPECT_EQ(g_States.GetRenderState(kRS_DestBlend), 6u);
}

TEST_F(ParticleDrawTest, AShapeImageOfTheGameFileReplacesOnlyItsShape) {
  std::vector<uint8_t> green(64 * 64 * 4);
  for (size_t i = 0; i < green.size(); i += 4) std::memcpy(&green[i], "\x00\xFF\x00\xFF", 4);
  gamedata::GameDataWriter w;
  gamedata::WriteEmbeddedImages(
      w, {{.name = "PT_SHAPE_DISK", .image = gamedata::MakeRawBlob(64, 64, green.data())}});
  std::vector<uint8_t> file = w.Build();
  const long at = gamedata::FindChunk(file, "EMBI");
  ASSERT_GT(at, 0);
  uint32_t length;
  std::memcpy(&length, file.data() + at - 4, 4);
  GameImage image;
  image.data = file.data();
  image.length = uint32_t(file.size());
  GameFile_SetImageBounds(file.data(), uint32_t(file.size()));
  ASSERT_TRUE(EmbeddedImages_Load(file.data() + at, length, image));
  Particle_InitShapeTextures();

  ParticleShape(1, 0xFFFFFF, false, 40.5f, 40.5f);  // disk: the game's image
  ParticleShape(2, 0xFFFFFF, false, 105, 105);      // square: the built-in one
  ParticleShape(20, 0xFFFFFF, false, 64, 64);       // no such shape: skipped
  ParticleSystem_Draw(system_);
  const auto px = Canvas();
  // The image is placed by its origin (32, 32) at the particle's own position.
  EXPECT_EQ(ParticleRgb(At(px, 9, 9)), 0x00FF00u);
  EXPECT_EQ(ParticleRgb(At(px, 71, 71)), 0x00FF00u);
  EXPECT_EQ(At(px, 7, 40), 0u);
  EXPECT_EQ(ParticleRgb(At(px, 105, 105)), 0xFFFFFFu);
  EXPECT_EQ(At(px, 74, 74), 0u);
}

TEST_F(ParticleDrawTest, SpriteFramesFollowTheAgeOrStretchOverTheLife) {
  // Four 8 x 8 frames side by side, frame k of red 40 x (k + 1).
  std::vector<uint32_t> strip(32 * 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 32; ++x)
      strip[size_t(y * 32 + x)] = Rgba(uint32_t(40 * (x / 8 + 1)), 0, 0, 255);
  const int32_t sprite = Sprite_New();
  ASSERT_TRUE(Sprite_Data(sprite)->LoadFromPixels(reinterpret_cast<const uint8_t*>(strip.data()),
                                                  32, 8, 4, false, false, false, 0, 0, true));
  const int32_t t = ParticleType_Create();
  ParticleType* type = ParticleType_Get(t);
  type->sprite = sprite;
  type->stretch = true;
  ParticleSystem_CreateParticles(system_, 20, 20, t, 1);
  Particle& p = ParticleSystem_Get(system_)->particles[0];
  p.life = 8;
  const int stretched[8] = {0, 0, 1, 1, 2, 2, 3, 3};
  for (int age = 0; age < 8; ++age) {
    p.age = age;
    GR_D3D_Clear(0, 1.0f, 0, 3);
    ParticleSystem_Draw(system_);
    EXPECT_EQ(ParticleRgb(At(Canvas(), 23, 23)), uint32_t(40 * (stretched[age] + 1))) << age;
  }
  // Without stretching the frame is the first image plus the age, wrapped by the count.
  type->stretch = false;
  p.firstImage = 1;
  p.age = 5;
  GR_D3D_Clear(0, 1.0f, 0, 3);
  ParticleSystem_Draw(system_);
  EXPECT_EQ(ParticleRgb(At(Canvas(), 23, 23)), uint32_t(40 * 3));
}

}  // namespace
