// Sprite elements written by the game-data writer and read back through the sprite table,
// damaged elements, masks unpacked from their packed rows, boxes and radii, built masks,
// the precise collision tests and the table's own operations.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "assets/chunk_walker.h"
#include "assets/game_image.h"
#include "assets/sprite_table.h"
#include "core/console.h"
#include "core/runtime_flags.h"
#include "gamedata/game_data_writer.h"
#include "gamedata/sprite_chunk.h"
#include "sprite/bitmap.h"
#include "sprite/nineslice.h"
#include "sprite/sprite.h"
#include "sprite/sprite_chunk_load.h"
#include "support/name_registry.h"
#include "vm/vm_hooks.h"

namespace {

using gamedata::GameDataWriter;
using gamedata::SpriteSpec;

struct SpriteTableCapture : tagIConsole {
  std::string text;
  void Output(const char* format, ...) override {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    text += buffer;
  }
};

class SpriteTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedOutput_ = OutputConsole;
    savedDebug_ = DebugConsole;
    OutputConsole = &log_;
    DebugConsole = &log_;
    savedNewer_ = g_NewerRuntime;
    savedHooks_ = VM_Hooks;
    // A nine-slice read here may be the first of the process: its prototype takes the
    // variable ids of the registry the other tests of nine-slices use.
    kvtest::InstallTestNameRegistry();
    Sprite_Init();
  }
  void TearDown() override {
    Sprite_Init();
    VM_Hooks = savedHooks_;
    g_NewerRuntime = savedNewer_;
    OutputConsole = savedOutput_;
    DebugConsole = savedDebug_;
  }
  // Writes the sprites (and one 16 x 16 entry per listed frame) and reads the SPRT chunk;
  // answers whether the pass stayed undamaged.
  bool Load(std::vector<SpriteSpec> sprites, bool newer = true) {
    return kvtest::LoadSpriteChunk(std::move(sprites), newer, &file_);
  }

  SpriteTableCapture log_;
  std::vector<uint8_t> file_;

 private:
  tagIConsole *savedOutput_ = nullptr, *savedDebug_ = nullptr;
  bool savedNewer_ = false;
  VMServiceHooks savedHooks_{};
};

// A mask of w x h bytes with the listed pixels solid.
std::vector<uint8_t> Mask(int w, int h, std::vector<std::pair<int, int>> solid) {
  std::vector<uint8_t> m(size_t(w * h), 0);
  for (auto [x, y] : solid) m[size_t(y * w + x)] = 1;
  return m;
}

TEST_F(SpriteTableTest, ShortFormWithOneMaskForThreeFrames) {
  ASSERT_TRUE(Load({{.name = "spr_a",
                     .width = 16,
                     .height = 16,
                     .bboxRight = 15,
                     .bboxBottom = 15,
                     .xOrigin = 8,
                     .yOrigin = 8,
                     .frames = {0, 0, 0},
                     .masks = {Mask(16, 16, {{3, 4}})}},
                    {.present = false},
                    {.name = "spr_c", .width = 4, .height = 4, .frames = {0}}}))
      << log_.text;
  EXPECT_EQ(Sprite_GetCount(), 3);
  EXPECT_EQ(Sprite_CountUsed(), 2);
  EXPECT_EQ(Sprite_Find("spr_a"), 0);
  EXPECT_EQ(Sprite_Find("spr_c"), 2);
  EXPECT_EQ(Sprite_Find("spr_b"), -1);
  EXPECT_STREQ(Sprite_GetName(1), "<undefined>");
  CSprite* s = Sprite_Data(0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->frameCount, 3);
  EXPECT_EQ(s->packedMaskCount, 1);
  EXPECT_FALSE(s->separateMasks);
  EXPECT_EQ(s->index, 0);
  EXPECT_STREQ(s->name, "spr_a");
  // Corners at 8 * sqrt(2) = 11.31 round up to 12.
  EXPECT_EQ(s->radius, 12);
  ASSERT_EQ(s->entries.size(), 3u);
  EXPECT_EQ(s->entries[2]->cropWidth, 16);
  s->UnpackMasks(0);
  ASSERT_TRUE(s->masksBuilt);
  ASSERT_EQ(s->masks.size(), 1u);
  EXPECT_EQ(s->masks[0].data[4 * 16 + 3], 1);
  EXPECT_EQ(s->masks[0].data[4 * 16 + 4], 0);
}

TEST_F(SpriteTableTest, ExtendedFormsByVersionAndFormat) {
  SpriteSpec v2{.name = "spr_v2",
                .width = 9,
                .height = 2,
                .frames = {0, 0},
                .masks = {Mask(9, 2, {{8, 0}}), Mask(9, 2, {{0, 1}})},
                .version = 2,
                .playbackSpeed = 12.5f,
                .playbackSpeedType = 1};
  ASSERT_TRUE(Load({v2})) << log_.text;
  CSprite* s = Sprite_Data(0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->frameCount, 2);
  EXPECT_FLOAT_EQ(s->playbackSpeed, 12.5f);
  EXPECT_EQ(s->playbackSpeedType, 1);
  EXPECT_TRUE(s->separateMasks);
  EXPECT_EQ(s->nineSlice, nullptr);
  // Width 9 takes two bytes per row; pixel 8 is the top bit of the second byte.
  s->UnpackMasks(0);
  EXPECT_EQ(s->masks[0].data[8], 1);
  EXPECT_EQ(s->masks[0].data[7], 0);
  EXPECT_EQ(s->masks[1].data[9], 1);

  // Read without the newer format no speed words and no frame count come before the
  // frame list: the writer leaves them out too, and the sprite has no frames.
  SpriteSpec old{.name = "spr_old", .width = 4, .height = 4, .version = 1};
  ASSERT_TRUE(Load({old}, false)) << log_.text;
  EXPECT_EQ(Sprite_Data(0)->frameCount, 0);
  EXPECT_FLOAT_EQ(Sprite_Data(0)->playbackSpeed, 30.0f);

  SpriteSpec nine{.name = "spr_9",
                  .width = 32,
                  .height = 32,
                  .frames = {0},
                  .version = 3,
                  .hasNineSlice = true,
                  .nineSlice = {.left = 8,
                                .top = 7,
                                .right = 6,
                                .bottom = 5,
                                .enabled = true,
                                .tileModes = {1, 2, 3, 4, 0}}};
  ASSERT_TRUE(Load({nine})) << log_.text;
  CNineSliceData* ns = Sprite_Data(0)->nineSlice;
  ASSERT_NE(ns, nullptr);
  EXPECT_EQ(ns->left, 8);
  EXPECT_EQ(ns->top, 7);
  EXPECT_EQ(ns->right, 6);
  EXPECT_EQ(ns->bottom, 5);
  EXPECT_TRUE(ns->enabled);
  EXPECT_EQ(ns->tileModes[0], 1);
  EXPECT_EQ(ns->tileModes[3], 4);
}

TEST_F(SpriteTableTest, DamagedElementsFailNamingTheSprite) {
  const struct {
    const char* what;
    SpriteSpec sprite;
  } cases[] = {
      {"masks beyond the file",
       {.name = "spr_bad", .width = 16, .height = 16, .frames = {0}, .maskCountOverride = 100000}},
      {"frames beyond the file", {.name = "spr_bad", .width = 16, .height = 16, .version = -1}},
      {"a zero size", {.name = "spr_bad", .width = 0, .height = 16, .frames = {0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    log_.text.clear();
    std::vector<SpriteSpec> list{c.sprite};
    if (std::string(c.what) == "frames beyond the file") {
      // A frame count far past the end of the file.
      GameDataWriter w;
      gamedata::WriteSprites(w, list);
      file_ = w.Build();
      const long at = gamedata::FindChunk(file_, "SPRT");
      uint32_t element;
      std::memcpy(&element, file_.data() + at + 4, 4);
      const int32_t huge = 0x10000000;
      std::memcpy(file_.data() + element + 14 * 4, &huge, 4);
      uint32_t length;
      std::memcpy(&length, file_.data() + at - 4, 4);
      GameImage image;
      image.data = file_.data();
      image.length = uint32_t(file_.size());
      GameData_BeginPass();
      Sprite_Load(file_.data() + at, length, image);
      EXPECT_TRUE(GameData_PassFailed());
    } else {
      EXPECT_FALSE(Load(list));
    }
    // The refusal says the first fault; the output console logs only those after it.
    EXPECT_NE(std::string(GameData_FirstFault()).find("spr_bad"), std::string::npos) << log_.text;
  }
}

// A run-time sprite of one w x h frame from pixels (alpha 255 where solid).
int32_t MakeSprite(int w, int h, std::vector<std::pair<int, int>> solid, int xo = 0, int yo = 0) {
  std::vector<uint32_t> px(size_t(w * h), 0);
  for (auto [x, y] : solid) px[size_t(y * w + x)] = 0xFF0000FFu;
  const int32_t i = Sprite_New();
  CSprite* s = Sprite_Data(i);
  s->LoadFromPixels(reinterpret_cast<const uint8_t*>(px.data()), w, h, 1, true, false, false, xo,
                    yo, true);
  // Pixels came with their own alpha: the mask follows it.
  s->transparent = true;
  s->CreateMask();
  s->ComputeBoundingBox();
  return i;
}

TEST_F(SpriteTableTest, RecordDefaultsRadiusAndBoxes) {
  CSprite fresh;
  EXPECT_EQ(fresh.width, 1);
  EXPECT_EQ(fresh.height, 1);
  EXPECT_TRUE(fresh.transparent && fresh.preload && fresh.precise);
  EXPECT_EQ(fresh.kind, 0);
  EXPECT_EQ(fresh.frameCount, 0);
  EXPECT_FLOAT_EQ(fresh.playbackSpeed, 30.0f);
  fresh.width = fresh.height = 32;
  fresh.xOrigin = fresh.yOrigin = 16;
  fresh.ComputeRadius();
  EXPECT_EQ(fresh.radius, 23);

  CSprite* s = Sprite_Data(MakeSprite(10, 10, {{2, 3}, {7, 5}}));
  EXPECT_EQ(s->bboxLeft, 2);
  EXPECT_EQ(s->bboxTop, 3);
  EXPECT_EQ(s->bboxRight, 7);
  EXPECT_EQ(s->bboxBottom, 5);
  s->SetBoundingBox(0, 0, 1, 1);  // automatic mode: ignored
  EXPECT_EQ(s->bboxLeft, 2);
  s->SetBoundingBoxMode(3);
  EXPECT_EQ(s->bboxMode, 0);
  s->SetBoundingBoxMode(1);
  EXPECT_EQ(s->bboxRight, 9);
}

TEST_F(SpriteTableTest, CollisionMaskKinds) {
  CSprite* s = Sprite_Data(MakeSprite(10, 10, {}));
  const int32_t rect[4] = {0, 0, 9, 9};
  s->CollisionMask(true, 2, rect, 2, 0);  // ellipse over the manual box
  ASSERT_TRUE(s->masksBuilt);
  EXPECT_EQ(s->masks[0].data[0 * 10 + 4], 1);
  EXPECT_EQ(s->masks[0].data[0], 0);
  s->CollisionMask(true, 0, rect, 0, 0);  // empty frame: box 0, 0, 0, 0
  EXPECT_EQ(s->bboxRight, 0);
  EXPECT_EQ(s->bboxBottom, 0);
}

TEST_F(SpriteTableTest, StripCutsWholeFramesAndDropsTheRest) {
  std::vector<uint32_t> px(100 * 2, 0xFF00FF00u);
  CSprite s;
  ASSERT_TRUE(s.LoadFromPixels(reinterpret_cast<const uint8_t*>(px.data()), 100, 2, 3, true, false,
                               false, 0, 0, true));
  EXPECT_EQ(s.frameCount, 3);
  EXPECT_EQ(s.width, 33);
  EXPECT_EQ(s.bitmaps.size(), 3u);
  CSprite one;
  one.LoadFromPixels(reinterpret_cast<const uint8_t*>(px.data()), 100, 2, 0, true, false, false, 0,
                     0, true);
  EXPECT_EQ(one.frameCount, 1);
  EXPECT_EQ(one.width, 100);
}

// A strip of 16 columns cut into as many frames as columns or fewer keeps every frame; cut
// into more, every frame would be empty: the strip is refused, the sprite left without
// frames, whatever the number asked for.
TEST_F(SpriteTableTest, AStripCutIntoMoreFramesThanColumnsIsRefused) {
  const struct {
    int32_t frames;
    int32_t frameCount, width;
  } cases[] = {
      {16, 16, 1}, {8, 8, 2}, {17, 0, 1}, {64257, 0, 1}, {INT32_MAX, 0, 1},
  };
  std::vector<uint32_t> px(16 * 4, 0xFF00FF00u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frames);
    log_.text.clear();
    CSprite s;
    s.LoadFromPixels(reinterpret_cast<const uint8_t*>(px.data()), 16, 4, c.frames, true, false,
                     false, 0, 0, true);
    EXPECT_EQ(s.frameCount, c.frameCount);
    EXPECT_EQ(s.width, c.width);
    EXPECT_EQ(s.bitmaps.size(), size_t(c.frameCount));
    EXPECT_EQ(log_.text.empty(), c.frameCount > 0) << log_.text;
    if (c.frameCount == 0) {
      EXPECT_EQ(log_.text, "CSprite::LoadStrip :: Unable to load sprite data\n");
    }
  }
}

TEST_F(SpriteTableTest, PreciseTestsMapThroughOriginScaleAndAngle) {
  // A 4 x 4 sprite solid in its left column only, origin (0, 0) at (10, 20).
  CSprite* s = Sprite_Data(MakeSprite(4, 4, {{0, 0}, {0, 1}, {0, 2}, {0, 3}}));
  const int32_t box[4] = {10, 20, 13, 23};
  EXPECT_TRUE(s->PreciseCollisionPoint(0, box, 10, 20, 1, 1, 0, 10, 20));
  EXPECT_FALSE(s->PreciseCollisionPoint(0, box, 10, 20, 1, 1, 0, 11, 20));
  EXPECT_FALSE(s->PreciseCollisionPoint(0, box, 10, 20, 0, 1, 0, 10, 20));  // zero scale
  const int32_t right[4] = {11, 20, 13, 23}, all[4] = {0, 0, 100, 100};
  EXPECT_FALSE(s->PreciseCollisionRectangle(0, box, 10, 20, 1, 1, 0, right));
  EXPECT_TRUE(s->PreciseCollisionRectangle(0, box, 10, 20, 1, 1, 0, all));
  EXPECT_FALSE(s->PreciseCollisionRectangle(0, box, 10, 20, 0, 0, 0, all));
  EXPECT_TRUE(s->PreciseCollisionLine(0, box, 10, 20, 1, 1, 0, 5, 21, 20, 21));
  EXPECT_FALSE(s->PreciseCollisionLine(0, box, 10, 20, 1, 1, 0, 11, 20, 13, 23));
  EXPECT_TRUE(s->PreciseCollisionLine(0, box, 10, 20, 1, 1, 0, 8, 18, 12, 25));

  // Ellipse 0, 0, 10, 6 (cx 5, cy 3, rx 5, ry 3) against a fully solid 16 x 16 sprite.
  std::vector<std::pair<int, int>> full;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) full.push_back({x, y});
  CSprite* solid = Sprite_Data(MakeSprite(16, 16, full));
  const int32_t ellipse[4] = {0, 0, 10, 6};
  const int32_t in[4] = {10, 3, 10, 3}, out[4] = {10, 4, 10, 4};
  EXPECT_TRUE(solid->PreciseCollisionEllipse(0, in, 0, 0, 1, 1, 0, ellipse));
  EXPECT_FALSE(solid->PreciseCollisionEllipse(0, out, 0, 0, 1, 1, 0, ellipse));
  EXPECT_FALSE(solid->PreciseCollisionEllipse(0, in, 0, 0, 0, 1, 30, ellipse));

  // Turned 90 degrees anticlockwise the left column lies along row 19, x 10 to 13.
  const int32_t turned[4] = {6, 16, 14, 24};
  EXPECT_TRUE(s->PreciseCollisionPoint(0, turned, 10, 20, 1, 1, 90, 12, 19));
  EXPECT_TRUE(s->PreciseCollisionPoint(0, turned, 10, 20, 1, 1, 90, 10, 19));
  EXPECT_FALSE(s->PreciseCollisionPoint(0, turned, 10, 20, 1, 1, 90, 12, 20));
  EXPECT_FALSE(s->PreciseCollisionPoint(0, turned, 10, 20, 1, 1, 90, 14, 19));
}

TEST_F(SpriteTableTest, SpriteAgainstSprite) {
  // A: solid column 0 of 4 x 4; B: one solid pixel.
  CSprite* a = Sprite_Data(MakeSprite(4, 4, {{0, 0}, {0, 1}, {0, 2}, {0, 3}}));
  CSprite* b = Sprite_Data(MakeSprite(1, 1, {{0, 0}}));
  const int32_t boxA[4] = {10, 20, 13, 23};
  const int32_t boxB[4] = {10, 21, 10, 21};
  EXPECT_TRUE(a->PreciseCollisionSprite(0, boxA, 10, 20, 1, 1, 0, b, 0, boxB, 10, 21, 1, 1, 0));
  const int32_t boxB2[4] = {11, 21, 11, 21};
  EXPECT_FALSE(a->PreciseCollisionSprite(0, boxA, 10, 20, 1, 1, 0, b, 0, boxB2, 11, 21, 1, 1, 0));
  // Mirrored, A's column lands on x 9 (x taken one pixel left, then u = (9 - 9) / -1).
  const int32_t mirrored[4] = {7, 20, 10, 23};
  const int32_t at9[4] = {9, 21, 9, 21};
  EXPECT_TRUE(a->PreciseCollisionSprite(0, mirrored, 10, 20, -1, 1, 0, b, 0, at9, 9, 21, 2, 1, 0));
  EXPECT_FALSE(a->PreciseCollisionSprite(0, mirrored, 10, 20, 0, 1, 0, b, 0, at9, 9, 21, 1, 1, 0));
  // A sprite whose masks were never built is solid wherever its box is.
  CSprite plain;
  plain.width = plain.height = 4;
  plain.frameCount = 1;
  EXPECT_TRUE(plain.PreciseCollisionPoint(0, boxA, 10, 20, 1, 1, 0, 13, 23));
  EXPECT_TRUE(plain.PreciseCollisionSprite(0, boxA, 10, 20, 1, 1, 0, b, 0, boxB2, 11, 21, 1, 1, 0));
}

TEST_F(SpriteTableTest, NewDeleteAndNamesAreNotReused) {
  const int32_t a = Sprite_New();
  const int32_t b = Sprite_New();
  EXPECT_STREQ(Sprite_GetName(b), ("__newsprite" + std::to_string(b)).c_str());
  EXPECT_EQ(Sprite_Find(Sprite_GetName(a)), a);
  const std::string nameA = Sprite_GetName(a);
  EXPECT_TRUE(Sprite_Delete(a));
  EXPECT_FALSE(Sprite_Delete(a));
  EXPECT_FALSE(Sprite_Exists(a));
  EXPECT_STREQ(Sprite_GetName(a), "<undefined>");
  EXPECT_EQ(Sprite_Find(nameA.c_str()), -1);
  EXPECT_EQ(Sprite_Find(Sprite_GetName(b)), b);  // the map still finds what shifted back
  const int32_t c = Sprite_New();
  EXPECT_GT(c, b);
  EXPECT_EQ(Sprite_Add("no/such/file.png", 1, false, false, false, false, 0, 0), -1);
  EXPECT_EQ(Sprite_GetCount(), c + 1);
  EXPECT_TRUE(Sprite_Assign(a, b));  // an empty destination slot gets a sprite
  EXPECT_TRUE(Sprite_Exists(a));
  EXPECT_FALSE(Sprite_Assign(b, 99));
}

}  // namespace

#include "run/bbox.h"
#include "run/instance_variables.h"
#include "vm/instance.h"

namespace {

TEST_F(SpriteTableTest, InstancesReadTheLoadedSprite) {
  SpriteTable_Register();
  ASSERT_TRUE(Load({{.name = "spr_i",
                     .width = 16,
                     .height = 8,
                     .bboxLeft = 2,
                     .bboxRight = 13,
                     .bboxBottom = 6,
                     .bboxTop = 1,
                     .bboxMode = 2,
                     .xOrigin = 4,
                     .yOrigin = 2,
                     .frames = {0, 0, 0}}}))
      << log_.text;
  auto* inst = new CInstance(100, 50, 1, -1, false);
  inst->sprite_index = 0;
  EXPECT_EQ(Instance_GetImageNumber(inst), 3);
  BBox_Compute(inst, false);
  EXPECT_EQ(inst->bbox_left, 98);
  EXPECT_EQ(inst->bbox_right, 109);
  EXPECT_EQ(inst->bbox_top, 49);
  EXPECT_EQ(inst->bbox_bottom, 54);
  delete inst;
}

}  // namespace
