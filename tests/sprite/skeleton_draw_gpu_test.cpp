// A skeletal sprite drawn on a 64 x 64 target, point-sampled: the rig's 8 x 8 square cut
// from a 2 x 2 page that PIL writes, held at 0 and at 90 degrees, worked out by hand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "data/save_area.h"
#include "gamedata/skeleton_record.h"
#include "gfx/console_capture.h"
#include "gfx/primitives.h"
#include "sprite/skeleton_fixture.h"
#include "sprite/skeleton_sprite.h"
#include "sprite/sprite.h"
#include "sprite/sprite_canvas.h"
#include "sprite/sprite_chunk_load.h"
#include "support/test_support.h"

namespace {

using kvtest::Rgba;

// Red, green / blue, white: the page's texels, rows top first.
uint32_t SkeletonDrawTexel(int x, int y) {
  static const uint32_t t[2][2] = {{Rgba(255, 0, 0, 255), Rgba(0, 255, 0, 255)},
                                   {Rgba(0, 0, 255, 255), Rgba(255, 255, 255, 255)}};
  return t[y][x];
}

std::vector<uint8_t> PilPage() {
  // A folder of its own: tests of this suite run side by side in separate processes.
  kvtest::TempDir dir;
  const std::string png = dir.File("page.png");
  const std::string script = dir.File("page.py");
  std::ofstream(script)
      << "from PIL import Image\n"
         "im = Image.new('RGBA', (2, 2))\n"
         "im.putdata([(255,0,0,255), (0,255,0,255), (0,0,255,255), (255,255,255,255)])\n"
         "im.save('"
      << png << "')\n";
  if (std::system((std::string(KV_TEST_PYTHON) + " " + script).c_str()) != 0) return {};
  std::ifstream in(png, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
}

class SkeletonDrawTest : public kvtest::SpriteCanvasTest {
 protected:
  SkeletonDrawTest() : SpriteCanvasTest(64, 64) {}
  CSkeletonSprite* LoadRig() {
    const std::vector<uint8_t> png = PilPage();
    if (png.empty()) return nullptr;
    gamedata::SpriteSpec rig;
    rig.name = "spr_rig";
    rig.version = 3;
    rig.kind = 2;
    rig.skeletonRecord = gamedata::WriteSkeletonRecord({.version = 2,
                                                        .json = kvtest::RigJson(),
                                                        .atlas = kvtest::kRigAtlas,
                                                        .pages = {{2, 2, png}}});
    if (!kvtest::LoadSpriteChunk({rig}, false, &file_)) return nullptr;
    CSprite* s = Sprite_Data(0);
    return s && s->skeleton && s->skeleton->IsValid() ? s->skeleton : nullptr;
  }
  // The 8 x 8 square at (26, 26): texel of each 4 x 4 block by `texelAt`, nothing around.
  template <typename F>
  void ExpectSquare(F texelAt, const char* what) {
    const auto px = Canvas();
    for (int y = 22; y < 38; ++y)
      for (int x = 22; x < 38; ++x) {
        const bool inside = x >= 26 && x < 34 && y >= 26 && y < 34;
        const uint32_t want = inside ? texelAt((x - 26) / 4, (y - 26) / 4) : 0u;
        EXPECT_EQ(At(px, x, y), want) << what << " at " << x << "," << y;
      }
  }
  std::vector<uint8_t> file_;
};

TEST_F(SkeletonDrawTest, HeldAtZeroAndAtNinetyDegrees) {
  CSkeletonSprite* rig = LoadRig();
  ASSERT_NE(rig, nullptr);
  CSprite* sprite = Sprite_Data(0);
  // The root at (20, 30): the child 10 to the right, its square centred on (30, 30).
  rig->Draw(sprite, "hold0", nullptr, 0, 20, 30, 1, 1, 0, 0xFFFFFF, 1, nullptr);
  ExpectSquare([](int c, int r) { return SkeletonDrawTexel(c, r); }, "0 degrees");
  GR_D3D_Clear(0, 1.0f, 0, 1);
  // A quarter turn clockwise on screen: the red top-left texel goes to the top-right.
  rig->Draw(sprite, "hold90", nullptr, 0, 20, 30, 1, 1, 0, 0xFFFFFF, 1, nullptr);
  ExpectSquare([](int c, int r) { return SkeletonDrawTexel(r, 1 - c); }, "90 degrees");
}

TEST_F(SkeletonDrawTest, TintAndAlphaScaleTheVertexColour) {
  CSkeletonSprite* rig = LoadRig();
  ASSERT_NE(rig, nullptr);
  // Blue tint (red in the low byte) keeps only the blue channel of every texel.
  rig->Draw(Sprite_Data(0), "hold0", nullptr, 0, 20, 30, 1, 1, 0, 0xFF0000, 1, nullptr);
  const auto px = Canvas();
  EXPECT_EQ(At(px, 26, 26), Rgba(0, 0, 0, 255));    // red texel
  EXPECT_EQ(At(px, 26, 30), Rgba(0, 0, 255, 255));  // blue texel
  EXPECT_EQ(At(px, 30, 30), Rgba(0, 0, 255, 255));  // white texel
}

TEST_F(SkeletonDrawTest, CollisionOutlinesTakeTheColourAskedFor) {
  CSkeletonSprite* rig = LoadRig();
  ASSERT_NE(rig, nullptr);
  const uint32_t saved = GR_Draw_GetColour();
  GR_Draw_SetColour(0x0000FF);  // red draw colour
  // The box polygon from the root at (20, 30): 20..40 x 30..50, outlined in green.
  rig->DrawCollision("hold0", 0, 20, 30, 1, 1, 0, 0x00FF00, Sprite_Data(0));
  GR_Draw_SetColour(saved);
  const auto px = Canvas();
  int green = 0, red = 0;
  for (uint32_t p : px) {
    green += p == Rgba(0, 255, 0, 255);
    red += p == Rgba(255, 0, 0, 255);
  }
  EXPECT_GT(green, 60);  // four sides of about 20 pixels
  EXPECT_EQ(red, 0);
  // Nothing inside the outline: the square itself is not drawn.
  EXPECT_EQ(At(px, 30, 30), 0u);
  bool leftEdge = false;
  for (int x = 19; x <= 21; ++x) leftEdge = leftEdge || At(px, x, 40) == Rgba(0, 255, 0, 255);
  EXPECT_TRUE(leftEdge);
}

TEST_F(SkeletonDrawTest, FilePairBesideTheJsonLoadsAndDraws) {
  char pattern[] = "/tmp/kv_skeleton_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  std::filesystem::create_directories(dir + "/skel");
  const std::vector<uint8_t> png = PilPage();
  ASSERT_FALSE(png.empty());
  std::ofstream(dir + "/skel/rig.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
  std::ofstream(dir + "/skel/rig.atlas") << kvtest::kRigAtlas;
  std::ofstream(dir + "/skel/rig.json") << kvtest::RigJson();
  const SaveAreaRootHooks savedRoots = SaveArea_RootHooks;
  SaveArea_RootHooks = {nullptr, nullptr, nullptr};
  SaveArea_SetSaveDirectory(dir.c_str());
  SaveArea_SetBundleDirectory(dir.c_str());
  SaveArea_RegisterHooks();
  {
    kvtest::DebugConsoleCapture capture;
    CSprite* s = Sprite_Data(Sprite_New());
    // The extension matches whatever its case.
    ASSERT_TRUE(s->LoadFromFile("skel/RIG.JSON", 1, false, false, false, true, 0, 0, true));
    EXPECT_EQ(s->kind, kSpriteSkeleton);
    ASSERT_TRUE(s->LoadFromFile("skel/rig.json", 1, false, false, false, true, 0, 0, true));
    EXPECT_EQ(s->kind, kSpriteSkeleton);
    EXPECT_EQ(s->frameCount, 2147483647);
    EXPECT_NE(capture.text().find("First region name: px, x: 0, y: 0\n"), std::string::npos);
    EXPECT_NE(capture.text().find("First page name: rig.png, size: 2, 2\n"), std::string::npos);
    EXPECT_NE(capture.text().find("Default skin name: default\n"), std::string::npos);
    s->skeleton->Draw(s, "hold0", nullptr, 0, 20, 30, 1, 1, 0, 0xFFFFFF, 1, nullptr);
    ExpectSquare([](int c, int r) { return SkeletonDrawTexel(c, r); }, "from files");
    // Without a directory in the name nothing loads.
    CSkeletonSprite bare("rig.json");
    EXPECT_FALSE(bare.IsValid());
  }
  SaveArea_RootHooks = savedRoots;
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace
