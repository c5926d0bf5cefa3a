// Vector records written by the test writer and read back: the lead word and its tables,
// shapes, frames and items, run-length masks, gradient colours, kind 1 sprite elements,
// ".vxs" files through sprite_add, and records that are cut short or name what they do
// not have.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "assets/chunk_walker.h"
#include "assets/game_image.h"
#include "assets/resource_builtins.h"
#include "assets/sprite_table.h"
#include "core/console.h"
#include "core/hook.h"
#include "core/runtime_flags.h"
#include "data/save_area.h"
#include "gamedata/game_data_writer.h"
#include "gamedata/sprite_chunk.h"
#include "gfx/console_capture.h"
#include "sprite/sprite.h"
#include "sprite/sprite_chunk_load.h"
#include "sprite/sprite_module.h"
#include "sprite/vector_sprite.h"
#include "support/builtin_call.h"

namespace {

using gamedata::VectorFillSpec;
using gamedata::VectorItemSpec;
using gamedata::VectorRecordSpec;
using gamedata::VectorShapeSpec;
using gamedata::VectorSubshapeSpec;

using VectorCapture = kvtest::CapturedConsole;

// One solid rectangle of w x h pixels at the shape's origin, drawn by one item.
VectorRecordSpec Rectangle(int w, int h, uint32_t colour) {
  VectorRecordSpec r;
  const float W = float(w) * 20, H = float(h) * 20;
  VectorSubshapeSpec sub;
  sub.fillStyle = 0;
  sub.fillPoints = {0, 0, W, 0, W, H, 0, H};
  sub.fillTriangles = {0, 1, 2, 0, 2, 3};
  sub.edgePairs = {0, 1};
  VectorShapeSpec shape;
  shape.groups = {{.fills = {VectorFillSpec{.type = 1, .colour = colour}}, .subshapes = {sub}}};
  r.shapes = {shape};
  r.right = W;
  r.bottom = H;
  r.frames = {{.bounds = {0, W, 0, H}, .items = {VectorItemSpec{}}}};
  return r;
}

class VectorRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedDebug_ = DebugConsole;
    savedOutput_ = OutputConsole;
    DebugConsole = OutputConsole = &log_;
    Sprite_Init();
  }
  void TearDown() override {
    Sprite_Init();
    DebugConsole = savedDebug_;
    OutputConsole = savedOutput_;
  }
  // Reads the record into a fresh sprite as a file's vector data would be.
  bool Read(const std::vector<uint8_t>& bytes, const char** why = nullptr) {
    sprite_.Clear();
    sprite_.vectorFromGameFile = false;
    return sprite_.LoadVector(bytes.data(), uint32_t(bytes.size()), 0, 0, why);
  }

  CSprite sprite_;
  VectorCapture log_;

 private:
  tagIConsole *savedDebug_ = nullptr, *savedOutput_ = nullptr;
};

TEST_F(VectorRecordTest, RectangleReadsIntoShapesFramesAndBox) {
  VectorRecordSpec record = Rectangle(8, 4, 0xFF0000FF);
  record.frames[0].items[0].mul[0] = 128;
  record.frames[0].items[0].add[2] = 7;
  ASSERT_TRUE(Read(gamedata::WriteVectorRecord(record)));
  ASSERT_NE(sprite_.vectorData, nullptr);
  const VectorData& v = *sprite_.vectorData;
  EXPECT_EQ(v.version, 8);
  ASSERT_EQ(v.shapes.size(), 1u);
  const VectorSubshape& s = v.shapes[0].groups[0].subshapes[0];
  EXPECT_EQ(s.fillPoints.size(), 8u);
  EXPECT_EQ(s.fillTriangles, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
  EXPECT_EQ(s.edgePairs, (std::vector<uint16_t>{0, 1}));
  EXPECT_EQ(v.shapes[0].groups[0].fills[0].colour, 0xFF0000FFu);
  // Header bounds come out in pixels; the item's colour words back in red-first order.
  EXPECT_FLOAT_EQ(v.header.right, 8.0f);
  EXPECT_FLOAT_EQ(v.header.bottom, 4.0f);
  const VectorItem& item = v.header.frames[0].items[0];
  EXPECT_EQ(item.mul[0], 128);
  EXPECT_EQ(item.mul[2], 256);
  EXPECT_EQ(item.add[2], 7);
  EXPECT_EQ(item.edgeAdd[0], 0);
  EXPECT_EQ(item.edgeAdd[2], 7);
  // Without masks: the size from the bounds, not precise; box and radius from the bounds.
  EXPECT_EQ(sprite_.width, 8);
  EXPECT_EQ(sprite_.height, 4);
  EXPECT_FALSE(sprite_.precise);
  EXPECT_EQ(sprite_.frameCount, 1);
  EXPECT_EQ(sprite_.bboxRight, 8);
  EXPECT_EQ(sprite_.bboxBottom, 4);
  EXPECT_EQ(sprite_.radius, 8);  // sqrt(64 + 16) = 8.94, truncated
}

TEST_F(VectorRecordTest, LeadWordWithBit31CarriesTablesAndVersion) {
  VectorRecordSpec record = Rectangle(2, 2, 0xFFFFFFFF);
  record.version = 9;
  record.jpegTables = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const auto bytes = gamedata::WriteVectorRecord(record);
  uint32_t lead;
  std::memcpy(&lead, bytes.data(), 4);
  EXPECT_EQ(lead, 0x8000000Cu);
  ASSERT_TRUE(Read(bytes));
  EXPECT_EQ(sprite_.vectorData->version, 9);
  EXPECT_EQ(sprite_.vectorData->shapes.size(), 1u);

  // Version 4 (no bit 31): no edge strip counts in subshapes.
  record = Rectangle(2, 2, 0xFFFFFFFF);
  record.version = 4;
  ASSERT_TRUE(Read(gamedata::WriteVectorRecord(record)));
  EXPECT_EQ(sprite_.vectorData->version, 4);
  EXPECT_TRUE(sprite_.vectorData->shapes[0].groups[0].subshapes[0].fillEdgeStrips.empty());
}

TEST_F(VectorRecordTest, RunLengthMasks) {
  struct Case {
    std::vector<uint8_t> runs;
    int w, h;
    std::vector<uint8_t> mask;  // empty: the runs do not fit
  } cases[] = {
      {{0x83, 0x00}, 5, 1, {1, 1, 1, 1, 0}},
      {{0x00, 0x83}, 5, 1, {0, 1, 1, 1, 1}},
      {{0x81, 0x01, 0x80}, 3, 2, {1, 1, 0, 0, 1, 0}},  // rows follow on; the rest is empty
      {{0x84}, 2, 2, {}},                              // five pixels into four
      {{}, 2, 1, {0, 0}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> mask(size_t(c.w * c.h), 7);
    const bool ok =
        Vector_DecodeMaskRuns(c.runs.data(), uint32_t(c.runs.size()), mask.data(), c.w, c.h);
    EXPECT_EQ(ok, !c.mask.empty());
    if (ok) {
      EXPECT_EQ(mask, c.mask);
    }
  }

  // Masks in the record make the sprite their size, precise, with built masks.
  VectorRecordSpec record = Rectangle(5, 1, 0xFFFFFFFF);
  record.maskWidth = 5;
  record.maskHeight = 1;
  record.maskRuns = {{0x83, 0x00}};
  ASSERT_TRUE(Read(gamedata::WriteVectorRecord(record)));
  EXPECT_TRUE(sprite_.precise);
  EXPECT_TRUE(sprite_.masksBuilt);
  ASSERT_EQ(sprite_.masks.size(), 1u);
  EXPECT_EQ(std::vector<uint8_t>(sprite_.masks[0].data, sprite_.masks[0].data + 5),
            (std::vector<uint8_t>{1, 1, 1, 1, 0}));
}

TEST_F(VectorRecordTest, GradientColours) {
  VectorFill g;
  g.type = kVectorFillGradient;
  g.ratios = {0, 255};
  g.colours = {0xFF000000u, 0x80FF40C8u};
  // value 128: t = 128 x 256 / 255 = 128; each byte (b x t >> 8) + (a x (256 - t) >> 8).
  const uint32_t mid = Vector_GradientColour(g, 128);
  EXPECT_EQ(mid & 0xFF, (0xC8u * 128 >> 8) + 0u);
  EXPECT_EQ((mid >> 8) & 0xFF, (0x40u * 128 >> 8));
  EXPECT_EQ((mid >> 16) & 0xFF, (0xFFu * 128 >> 8));
  EXPECT_EQ(mid >> 24, (0x80u * 128 >> 8) + (0xFFu * 128 >> 8));
  struct Case {
    int32_t value;
    uint32_t expected;
  } cases[] = {{-5, 0xFF000000u}, {0, 0xFF000000u}, {255, 0x80FF40C8u}, {999, 0x80FF40C8u}};
  for (const Case& c : cases) EXPECT_EQ(Vector_GradientColour(g, c.value), c.expected) << c.value;
  VectorFill empty;
  EXPECT_EQ(Vector_GradientColour(empty, 10), 0u);
  // Equal ratios take the earlier colour.
  VectorFill step;
  step.ratios = {0, 100, 100};
  step.colours = {1, 2, 3};
  EXPECT_EQ(Vector_GradientColour(step, 100), 2u);

  // The radial ramp's corner lies 43.84 away: value 360, taken as 255.
  g.kind = 1;
  int32_t w = 0, h = 0;
  const auto radial = Vector_GradientPixels(g, &w, &h);
  ASSERT_EQ(w, 64);
  ASSERT_EQ(h, 64);
  EXPECT_EQ(radial[0], 0x80FF40C8u);
  EXPECT_EQ(radial[31 * 64 + 31], 0xFF000000u);
  g.kind = 0;
  const auto linear = Vector_GradientPixels(g, &w, &h);
  EXPECT_EQ(w, 256);
  EXPECT_EQ(linear[128], mid);
}

TEST_F(VectorRecordTest, BitmapShapesByKind) {
  const std::vector<uint8_t> palette = {10, 20, 30, 40, 50, 60, 70, 80};  // blue, green, red, alpha
  const std::vector<uint8_t> indexed = {1, 0, 9, 0, 0, 1, 0, 0};  // rows padded to 4; 9 is past it
  const std::vector<uint8_t> direct = {1, 2, 3, 4, 5, 6, 7, 8};
  const std::vector<uint8_t> brokenJpeg = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x03, 0x01, 0x02};
  struct Case {
    int32_t kind, w, h;
    const std::vector<uint8_t>* image;
    const std::vector<uint8_t>* palette;
    std::vector<uint32_t> expected;  // empty: no texture
  } cases[] = {
      {5,
       3,
       2,
       &indexed,
       &palette,
       {0x50323C46u, 0x280A141Eu, 0u, 0x280A141Eu, 0x50323C46u, 0x280A141Eu}},
      {8,
       3,
       2,
       &indexed,
       &palette,
       {0x50323C46u, 0x280A141Eu, 0u, 0x280A141Eu, 0x50323C46u, 0x280A141Eu}},
      {5, 3, 3, &indexed, &palette, {}},  // rows beyond the image data
      {6, 1, 2, &direct, &palette, {0x04010203u, 0x08050607u}},
      {9, 2, 2, &direct, &palette, {}},  // four pixels need 16 bytes
      {1, 4, 4, &brokenJpeg, &palette, {}},
      {11, 1, 1, &direct, &palette, {}},
  };
  for (const Case& c : cases) {
    int32_t w = c.w, h = c.h;
    const auto px =
        Vector_DecodeBitmap(c.kind, &w, &h, c.image->data(), uint32_t(c.image->size()), nullptr, 0,
                            c.palette->data(), uint32_t(c.palette->size()), nullptr, 0);
    EXPECT_EQ(px, c.expected) << c.kind << " " << c.w << "x" << c.h;
  }
}

// Bounds are floats of the record: any value, NaN or beyond the integers, comes out as a
// box within them.
TEST_F(VectorRecordTest, BoundsBeyondTheIntegersSaturate) {
  VectorRecordSpec record = Rectangle(4, 4, 0xFFFFFFFF);
  record.left = -1e30f;
  record.right = 1e30f;
  record.top = std::nanf("");
  record.frames[0].bounds[1] = 3e38f;
  ASSERT_TRUE(Read(gamedata::WriteVectorRecord(record)));
  EXPECT_EQ(sprite_.bboxLeft, INT32_MIN);
  EXPECT_EQ(sprite_.bboxRight, INT32_MAX);
  EXPECT_EQ(sprite_.bboxTop, 0);
  sprite_.kind = kSpriteVector;
  sprite_.ComputeBoundingBox();
  EXPECT_EQ(sprite_.bboxRight, INT32_MAX);
  int32_t bounds[4];
  sprite_.GetFrameBounds(0, bounds);
  EXPECT_EQ(bounds[2], INT32_MAX);
}

// Records cut short anywhere, and records that name what they do not hold, fail cleanly.
TEST_F(VectorRecordTest, TruncatedRecordsFailAtEveryLength) {
  VectorRecordSpec record = Rectangle(4, 4, 0xFFFFFFFF);
  record.maskWidth = 4;
  record.maskHeight = 4;
  record.maskRuns = {{0x8F}};
  const auto bytes = gamedata::WriteVectorRecord(record);
  ASSERT_TRUE(Read(bytes));
  for (size_t n = 0; n < bytes.size(); ++n) {
    // A copy of exactly n bytes so that the sanitizers see any read past it.
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(n));
    const char* why = nullptr;
    EXPECT_FALSE(sprite_.LoadVector(cut.empty() ? nullptr : cut.data(), uint32_t(n), 0, 0, &why))
        << n;
    EXPECT_NE(why, nullptr) << n;
    EXPECT_EQ(sprite_.vectorData, nullptr) << n;
  }
}

TEST_F(VectorRecordTest, OutOfRangeRecordsFail) {
  struct Case {
    const char* what;
    std::function<void(VectorRecordSpec&)> damage;
  } cases[] = {
      {"a triangle index past the points",
       [](VectorRecordSpec& r) { r.shapes[0].groups[0].subshapes[0].fillTriangles[5] = 4; }},
      {"an edge pair past the points",
       [](VectorRecordSpec& r) { r.shapes[0].groups[0].subshapes[0].edgePairs[1] = 9; }},
      {"an edge strip without offsets",
       [](VectorRecordSpec& r) {
         r.shapes[0].groups[0].subshapes[0].fillEdgeStrips = {0, 1};
       }},
      {"a fill style the group lacks",
       [](VectorRecordSpec& r) { r.shapes[0].groups[0].subshapes[0].fillStyle = 1; }},
      {"a line style the group lacks",
       [](VectorRecordSpec& r) { r.shapes[0].groups[0].subshapes[0].lineStyle = 0; }},
      {"a style index below -1",
       [](VectorRecordSpec& r) { r.shapes[0].groups[0].subshapes[0].fillStyle = -2; }},
      {"an item naming a missing shape",
       [](VectorRecordSpec& r) { r.frames[0].items[0].shape = 1; }},
      {"a negative item shape", [](VectorRecordSpec& r) { r.frames[0].items[0].shape = -1; }},
      {"a gradient entry index without entries",
       [](VectorRecordSpec& r) {
         r.shapes[0].groups[0].fills[0] = {.type = 2, .entryIndex = 0, .entries = {{0, 1}}};
       }},
      {"a bitmap entry index without entries",
       [](VectorRecordSpec& r) {
         r.shapes.push_back(
             {.type = 2, .id = 5, .kind = 3, .width = 1, .height = 1, .entryIndex = 3});
       }},
      {"runs spilling past the mask",
       [](VectorRecordSpec& r) {
         r.maskWidth = r.maskHeight = 2;
         r.maskRuns = {{0x84}};
       }},
      {"masks without a size", [](VectorRecordSpec& r) { r.maskRuns = {{0x80}}; }},
      // Sizes the record cannot describe are refused before a mask that large is made
      // (32258 x 12291 would take 396 MB a mask).
      {"a mask wider than the box",
       [](VectorRecordSpec& r) {
         r.maskWidth = 32258;
         r.maskHeight = 4;
         r.maskRuns = {{0x80}};
       }},
      {"a mask taller than the box",
       [](VectorRecordSpec& r) {
         r.maskWidth = 4;
         r.maskHeight = 12291;
         r.maskRuns = {{0x80}};
       }},
      {"masks more than the runs could cover",
       [](VectorRecordSpec& r) {
         r.right = r.bottom = 32258 * 20;
         r.maskWidth = 32258;
         r.maskHeight = 12291;
         r.maskRuns = {{0x80}, {0x80}};
       }},
  };
  for (const Case& c : cases) {
    VectorRecordSpec record = Rectangle(4, 4, 0xFFFFFFFF);
    c.damage(record);
    const char* why = nullptr;
    EXPECT_FALSE(Read(gamedata::WriteVectorRecord(record), &why)) << c.what;
    EXPECT_NE(why, nullptr) << c.what;
    EXPECT_EQ(sprite_.vectorData, nullptr) << c.what;
  }

  // Counts far beyond the record are refused before anything is allocated.
  auto bytes = gamedata::WriteVectorRecord(Rectangle(4, 4, 0xFFFFFFFF));
  const uint32_t huge = 0x7FFFFFFF;
  std::memcpy(bytes.data() + 8, &huge, 4);  // the shape count after lead and version
  EXPECT_FALSE(Read(bytes));
  const uint32_t negative = 0xFFFFFFFF;
  std::memcpy(bytes.data() + 8, &negative, 4);
  EXPECT_FALSE(Read(bytes));
}

// Kind 1 elements of the sprite chunk: the record after its entry list; a damaged one fails
// the load naming the sprite.
class VectorElementTest : public VectorRecordTest {
 protected:
  bool Load(const std::vector<gamedata::SpriteSpec>& sprites) {
    const bool saved = g_NewerRuntime;
    const bool ok = kvtest::LoadSpriteChunk(sprites, true, &file_);
    g_NewerRuntime = saved;
    return ok;
  }
  std::vector<uint8_t> file_;
};

TEST_F(VectorElementTest, KindOneElementsLoadTheirRecord) {
  VectorRecordSpec record = Rectangle(6, 3, 0xFF00FF00);
  record.maskWidth = 6;
  record.maskHeight = 3;
  record.maskRuns = {{0x91}};
  ASSERT_TRUE(Load({{.name = "spr_vec",
                     .width = 6,
                     .height = 3,
                     .collisionKind = 1,
                     .xOrigin = 1,
                     .yOrigin = 1,
                     .version = 3,
                     .kind = 1,
                     .vectorRecord = gamedata::WriteVectorRecord(record),
                     .vectorEntries = {0}}}))
      << log_.text;
  CSprite* s = Sprite_Data(0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->kind, kSpriteVector);
  EXPECT_TRUE(s->vectorFromGameFile);
  EXPECT_EQ(s->entries.size(), 1u);
  EXPECT_EQ(s->frameCount, 1);
  EXPECT_EQ(s->width, 6);
  // A precise sprite from the game file takes the header's box and the origin.
  EXPECT_EQ(s->bboxRight, 6);
  EXPECT_EQ(s->bboxBottom, 3);
  EXPECT_EQ(s->xOrigin, 1);
  EXPECT_TRUE(s->masksBuilt);
  EXPECT_EQ(s->GetFrameTexture(0), -1);
  int32_t bounds[4];
  s->GetFrameBounds(0, bounds);
  EXPECT_EQ((std::vector<int32_t>(bounds, bounds + 4)), (std::vector<int32_t>{0, 0, 6, 3}));
}

TEST_F(VectorElementTest, DamagedRecordFailsTheLoadNamingTheSprite) {
  VectorRecordSpec record = Rectangle(6, 3, 0xFF00FF00);
  record.frames[0].items[0].shape = 4;
  EXPECT_FALSE(Load({{.name = "spr_broken",
                      .width = 6,
                      .height = 3,
                      .version = 3,
                      .kind = 1,
                      .vectorRecord = gamedata::WriteVectorRecord(record)}}));
  // The refusal says the first fault; the output console logs only those after it.
  const std::string fault = GameData_FirstFault();
  EXPECT_NE(fault.find("spr_broken"), std::string::npos) << fault;
  EXPECT_NE(fault.find("an item names a shape the record does not have"), std::string::npos)
      << fault;
}

// ".vxs" files go to the vector loader; a bad one gives -1 and leaves the table as it was.
TEST_F(VectorRecordTest, SpriteAddOfVectorFiles) {
  Sprite_RegisterModule();
  kvtest::EnsureBuiltins("sprite_add", [] { Call(g_ResourceFamilyHooks.Sprites); });
  char pattern[] = "/tmp/kv_vector_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path dir = pattern;
  const SaveAreaRootHooks savedRoots = SaveArea_RootHooks;
  SaveArea_RootHooks = {nullptr, nullptr, nullptr};
  SaveArea_SetSaveDirectory(pattern);
  SaveArea_SetBundleDirectory(pattern);
  SaveArea_RegisterHooks();
  const auto write = [&](const char* name, const std::vector<uint8_t>& bytes) {
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  };
  write("good.VXS", gamedata::WriteVectorRecord(Rectangle(5, 7, 0xFFFFFFFF)));
  auto bad = gamedata::WriteVectorRecord(Rectangle(5, 7, 0xFFFFFFFF));
  bad.resize(bad.size() - 8);
  write("bad.vxs", bad);

  const double good =
      kvtest::Num(kvtest::CallBuiltin("sprite_add", {RValue("good.VXS"), RValue(1.0), RValue(0.0),
                                                     RValue(0.0), RValue(2.0), RValue(3.0)}));
  ASSERT_GE(good, 0);
  CSprite* s = Sprite_Data(int32_t(good));
  EXPECT_EQ(s->kind, kSpriteVector);
  EXPECT_EQ(s->width, 5);
  EXPECT_EQ(s->height, 7);
  EXPECT_EQ(s->xOrigin, 2);
  EXPECT_EQ(s->yOrigin, 3);
  const int32_t count = Sprite_GetCount();
  EXPECT_EQ(
      kvtest::Num(kvtest::CallBuiltin("sprite_add", {RValue("bad.vxs"), RValue(1.0), RValue(0.0),
                                                     RValue(0.0), RValue(0.0), RValue(0.0)})),
      -1.0);
  EXPECT_EQ(Sprite_GetCount(), count);
  SaveArea_RootHooks = savedRoots;
  std::filesystem::remove_all(dir);
}

}  // namespace
