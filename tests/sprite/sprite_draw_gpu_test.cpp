// Sprites drawn on a 160 x 128 target, point-sampled, worked out by hand: placement by the
// origin, mirroring and doubling, culling against the cull rectangle, nine-slice corners,
// repeated and mirrored tiles and the smallest target; and the file built-ins with PIL.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assets/sprite_table.h"
#include "data/save_area.h"
#include "gfx/draw_target_fixture.h"
#include "gfx/matrix_builtins.h"
#include "gfx/quad_drawing.h"
#include "gfx/render_state.h"
#include "gfx/surfaces.h"
#include "gfx/texture_records.h"
#include "sprite/bitmap.h"
#include "sprite/nineslice.h"
#include "sprite/sprite.h"
#include "sprite/sprite_canvas.h"
#include "sprite/sprite_module.h"
#include "support/builtin_call.h"
#include "vm/runtime_error.h"

namespace {

using kvtest::Rgba;

// Draws sprites whose texels encode their own coordinates, reads the target back and compares
// single pixels, so a wrong offset, scale or tile shows up as a wrong colour. SpriteDrawTest
// builds such sprites in the sprite table. SpriteFileTest adds a temporary directory, which the
// save area is pointed at, and a Python runner that writes and checks image files. Table, cull
// bounds, world matrix and hooks are global, so tests that change the matrix or a hook put it back
// themselves. Within a test the target is cleared between draws, because pixels outside the sprite
// are expected to read 0.
constexpr int kSpriteDrawW = 160, kSpriteDrawH = 128;

// Texel (x, y) of a test image: every texel distinct and opaque.
uint32_t Texel(int x, int y) {
  // Alpha 255 keeps every texel different from the cleared value 0. Coordinates must stay at 36 or
  // below to fit a byte: 36 * 7 + 1 = 253, while 37 gives 260. The largest image here is 32 wide,
  // so it reaches 218.
  return Rgba(uint32_t(x * 7 + 1), uint32_t(y * 7 + 1), 100, 255);
}

class SpriteDrawTest : public kvtest::SpriteCanvasTest {
 protected:
  SpriteDrawTest() : SpriteCanvasTest(kSpriteDrawW, kSpriteDrawH) {}
  // A run-time sprite of one w x h frame of distinct texels.
  CSprite* MakeSprite(int w, int h, int xo, int yo) {
    std::vector<uint32_t> px(size_t(w * h));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) px[size_t(y * w + x)] = Texel(x, y);
    // The table holds the sprite and callers get a plain pointer to it; the fixture's Sprite_Init
    // in TearDown clears it away.
    CSprite* s = Sprite_Data(Sprite_New());
    // EXPECT rather than ASSERT, since a fatal gtest assertion needs a function returning void.
    EXPECT_TRUE(s->LoadFromPixels(reinterpret_cast<const uint8_t*>(px.data()), w, h, 1, true, false,
                                  false, xo, yo, true));
    return s;
  }
};

TEST_F(SpriteDrawTest, PlacedByOriginMirroredAndDoubled) {
  // With the origin at (1, 1), drawing at (10, 20) puts the top left texel at (9, 19) and covers
  // columns 9 to 12 and rows 19 to 22.
  CSprite* s = MakeSprite(4, 4, 1, 1);
  s->Draw(0, 10, 20, 1, 1, 0, 0xFFFFFF, 1);
  auto px = Canvas();
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(At(px, 9 + x, 19 + y), Texel(x, y)) << x << "," << y;
  // The three probes sit one pixel beyond the left, right and bottom edges, so a sprite drawn too
  // large fails as well as one drawn in the wrong place.
  EXPECT_EQ(At(px, 8, 19), 0u);
  EXPECT_EQ(At(px, 13, 22), 0u);
  EXPECT_EQ(At(px, 9, 23), 0u);

  GR_D3D_Clear(0, 1.0f, 0, 1);
  s->Draw(0, 10, 20, -1, 1, 0, 0xFFFFFF, 1);  // about x 10: columns 7 .. 10 reversed
  px = Canvas();
  // Texel column x spans 10 - (x - 1) down to 10 - x, so column 0 fills pixel 10 and column 3
  // fills pixel 7.
  for (int x = 0; x < 4; ++x) EXPECT_EQ(At(px, 10 - x, 19), Texel(x, 0)) << x;
  EXPECT_EQ(At(px, 11, 19), 0u);
  EXPECT_EQ(At(px, 6, 19), 0u);

  GR_D3D_Clear(0, 1.0f, 0, 1);
  s->Draw(0, 10, 20, 2, 2, 0, 0xFFFFFF, 1);  // origin at (8, 18), each texel 2 x 2
  px = Canvas();
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(At(px, 8 + x, 18 + y), Texel(x / 2, y / 2));
  EXPECT_EQ(At(px, 16, 18), 0u);
}

TEST_F(SpriteDrawTest, CulledByRadiusWhateverTheScaleSign) {
  CSprite* s = MakeSprite(6, 8, 0, 0);  // corner (6, 8): radius 10
  ASSERT_EQ(s->radius, 10);
  // The bounds start at x 50 while the target starts at 0. A sprite left of 50 would still be
  // visible on the target, so an empty probe means it was culled and not merely clipped.
  g_CullBounds = {50, 0, 150, 127};
  const struct {
    const char* what;
    float x, xscale;
    int probeX;
    bool drawn;
  } cases[] = {
      {"left - 11", 39, 1, 40, false},
      {"left - 10", 40, 1, 41, true},
      {"xscale -2 at left - 20", 30, -2, 25, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GR_D3D_Clear(0, 1.0f, 0, 1);
    // The reach is the radius times the size of the scale: 39 + 10 = 49 misses the bounds, 40 + 10
    // = 50 touches them. At scale -2, 30 + 20 = 50 also touches, whereas a signed reach would give
    // 10 and lose the sprite.
    s->Draw(0, c.x, 50, c.xscale, 1, 0, 0xFFFFFF, 1);
    const auto px = Canvas();
    EXPECT_EQ(At(px, c.probeX, 52) != 0u, c.drawn);
  }
  // The general form mirrored near the left edge: its reach does not turn negative.
  GR_D3D_Clear(0, 1.0f, 0, 1);
  // Mirrored both ways about (55, 50), the 6 x 8 part covers x 49 to 55 and y 42 to 50, which
  // contains the probe. A negative reach would give 55 - 10 = 45, left of the bounds.
  s->DrawGeneral(0, 0, 0, 6, 8, 55, 50, -1, -1, 0, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1);
  const auto px = Canvas();
  EXPECT_NE(At(px, 52, 46), 0u);
}

// A script's world matrix through matrix_set: one whose x and y part has no inverse draws
// nothing (its cull bounds are empty), one that flattens depth alone still draws, and a
// nearly singular one draws only its sliver, its cull bounds saturating.
TEST_F(SpriteDrawTest, AWorldMatrixWithoutAnInverseDrawsNothing) {
  kvtest::EnsureBuiltins("matrix_set", MatrixGpu_RegisterBuiltins);
  CSprite* s = MakeSprite(6, 8, 0, 0);
  GR_SetVisibleRect(0, 0, kSpriteDrawW, kSpriteDrawH, 0);
  const struct {
    const char* what;
    double xscale, yscale, zscale;
    bool drawn;
  } cases[] = {
      {"identity", 1, 1, 1, true},
      {"zero x scale", 0, 1, 1, false},
      {"zero scales", 0, 0, 0, false},
      {"tiny scales", 9.4e-38, 9.4e-38, 1, false},
      {"tiny x scale alone", 9.4e-38, 1, 1, false},
      {"zero z scale", 1, 1, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GR_D3D_Clear(0, 1.0f, 0, 1);
    // The nine arguments are position, rotation and scale, so the cases differ in scale alone.
    const RValue world = kvtest::CallBuiltin(
        "matrix_build", {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, c.xscale, c.yscale, c.zscale});
    kvtest::CallBuiltin("matrix_set", {2.0, world});
    s->Draw(0, 50, 50, 1, 1, 0, 0xFFFFFF, 1);
    const auto px = Canvas();
    EXPECT_EQ(At(px, 52, 52) != 0u, c.drawn);
  }
  // The world matrix is global and still holds the last case's flattened depth, so identity goes
  // back before another test draws.
  const RValue identity = kvtest::CallBuiltin("matrix_build_identity", {});
  kvtest::CallBuiltin("matrix_set", {2.0, identity});
  g_CullBounds = {-10000, -10000, 10000, 10000};
  g_CullBoundsDirty = false;
}

TEST_F(SpriteDrawTest, NineSliceCornersTilesAndSmallestTarget) {
  CSprite* s = MakeSprite(32, 32, 0, 0);
  // The test keeps writing through this pointer after handing it to the sprite and never deletes
  // it, so the sprite must work from this very object and not from a copy.
  auto* ns = new CNineSliceData;
  ns->left = ns->top = ns->right = ns->bottom = 8;
  ns->enabled = true;
  s->SetNineSlice(ns);
  // Corners keep their 8 x 8 size: the right ones start at 100 - 8 = 92 and the bottom ones at 50
  // - 8 = 42, both reading from source position 32 - 8 = 24.
  s->DrawStretched(0, 0, 0, 100, 50, 0xFFFFFF, 1);
  auto px = Canvas();
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      EXPECT_EQ(At(px, x, y), Texel(x, y));
      EXPECT_EQ(At(px, 92 + x, 42 + y), Texel(24 + x, 24 + y));
      EXPECT_EQ(At(px, 92 + x, y), Texel(24 + x, y));
    }
  EXPECT_EQ(At(px, 100, 10), 0u);
  EXPECT_EQ(At(px, 10, 50), 0u);

  // Repeated centre: 16-wide tiles from x 8, six of them, the last cut to 4.
  ns->tileModes[4] = 1;
  ns->changed = true;
  GR_D3D_Clear(0, 1.0f, 0, 1);
  s->DrawStretched(0, 0, 0, 100, 50, 0xFFFFFF, 1);
  px = Canvas();
  // The centre is 100 - 16 = 84 pixels wide, five tiles of 16 and one of 4. Every tile starts
  // again at source column 8, and row 10 is two rows into the centre, which is source row 10.
  for (int tile = 0; tile < 6; ++tile) EXPECT_EQ(At(px, 8 + tile * 16, 10), Texel(8, 10)) << tile;
  EXPECT_EQ(At(px, 8 + 5 * 16 + 3, 10), Texel(11, 10));
  // The right edge slice stretches 16 rows over 34: row 10 reads source row 9.
  EXPECT_EQ(At(px, 92, 10), Texel(24, 9));

  // Mirrored: tiles 1, 3 and 5 run backwards.
  ns->tileModes[4] = 2;
  ns->changed = true;
  GR_D3D_Clear(0, 1.0f, 0, 1);
  s->DrawStretched(0, 0, 0, 100, 50, 0xFFFFFF, 1);
  px = Canvas();
  EXPECT_EQ(At(px, 8, 10), Texel(8, 10));
  // A reversed tile starts with the last centre column, 8 + 16 - 1 = 23.
  EXPECT_EQ(At(px, 24, 10), Texel(23, 10));
  EXPECT_EQ(At(px, 40, 10), Texel(8, 10));
  EXPECT_EQ(At(px, 56, 10), Texel(23, 10));

  // A 10 x 10 target draws the two borders: 16 x 16, nothing divided by zero.
  ns->tileModes[4] = 0;
  ns->changed = true;
  GR_D3D_Clear(0, 1.0f, 0, 1);
  s->DrawStretched(0, 0, 0, 10, 10, 0xFFFFFF, 1);
  px = Canvas();
  // The two 8-pixel borders need 16 pixels, more than the 10 asked for, so the far corner ends at
  // pixel 15 with the frame's last texel.
  EXPECT_EQ(At(px, 15, 15), Texel(31, 31));
  EXPECT_EQ(At(px, 16, 16), 0u);

  // Borders that fill the frame: the middle gets no size.
  ns->left = ns->right = 16;
  GR_D3D_Clear(0, 1.0f, 0, 1);
  s->DrawStretched(0, 0, 0, 100, 50, 0xFFFFFF, 1);
  px = Canvas();
  EXPECT_EQ(At(px, 0, 0), Texel(0, 0));

  EXPECT_EQ(kvtest::ErrorOf([&] { s->DrawPart(0, 0, 0, 4, 4, 0, 0, 1, 1, 0xFFFFFF, 1); }),
            "This function can't be used to draw sprites that have nine-slice drawing enabled");
}

class SpriteFileTest : public SpriteDrawTest {
 protected:
  void SetUp() override {
    // The base set-up comes first because it registers the sprite module, which fills the family
    // hook passed to EnsureBuiltins below.
    SpriteDrawTest::SetUp();
    char pattern[] = "/tmp/kv_sprites_XXXXXX";
    // mkdtemp writes the finished name into its argument, so the pattern has to be a writable
    // array and not a string literal.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    savedRoots_ = SaveArea_RootHooks;
    SaveArea_RootHooks = {nullptr, nullptr, nullptr};
    // Save and bundle directory are the same folder, so a file written by the Python script or by
    // sprite_save can be reached by its bare name.
    SaveArea_SetSaveDirectory(dir_.c_str());
    SaveArea_SetBundleDirectory(dir_.c_str());
    SaveArea_RegisterHooks();
    kvtest::EnsureBuiltins("sprite_add", g_ResourceFamilyHooksSprites());
  }
  void TearDown() override {
    SaveArea_RootHooks = savedRoots_;
    std::error_code ec;
    // The error_code overload reports failure without throwing, so a leftover directory cannot
    // stop the base TearDown from running.
    std::filesystem::remove_all(dir_, ec);
    SpriteDrawTest::TearDown();
  }
  static void (*g_ResourceFamilyHooksSprites())();
  int Python(const std::string& script) {
    const std::string path = dir_ + "/script.py";
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before Python starts.
    std::ofstream(path) << script;
    // A failed assert in the script ends Python with a non-zero status, which callers compare with
    // 0; that is how image checks made in Python fail the test.
    return std::system((std::string(KV_TEST_PYTHON) + " " + path).c_str());
  }
  std::string dir_;
  SaveAreaRootHooks savedRoots_{};
};

}  // namespace

#include "assets/resource_builtins.h"

namespace {

void (*SpriteFileTest::g_ResourceFamilyHooksSprites())() {
  return g_ResourceFamilyHooks.Sprites;
}

using kvtest::CallBuiltin;
using kvtest::Num;
using kvtest::Str;

TEST_F(SpriteFileTest, AddSaveDeleteAndReplace) {
  ASSERT_EQ(Python("from PIL import Image\n"
                   "im = Image.new('RGBA', (6, 3))\n"
                   "for y in range(3):\n"
                   "  for x in range(6): im.putpixel((x, y), (x * 40, y * 80, 7, 255))\n"
                   "im.save('" +
                   dir_ + "/strip.png')\n"),
            0);
  const int32_t count = Sprite_GetCount();
  // Two frames cut from the 6-pixel strip are 3 wide each. The last two arguments are the origin.
  const double spr = Num(CallBuiltin("sprite_add", {"strip.png", 2.0, 0.0, 0.0, 1.0, 2.0}));
  ASSERT_GE(spr, 0);
  EXPECT_EQ(Num(CallBuiltin("sprite_get_number", {spr})), 2);
  EXPECT_EQ(Num(CallBuiltin("sprite_get_width", {spr})), 3);
  EXPECT_EQ(Num(CallBuiltin("sprite_get_xoffset", {spr})), 1);
  EXPECT_EQ(Num(CallBuiltin("sprite_add", {"missing.png", 1.0, 0.0, 0.0, 0.0, 0.0})), -1);
  EXPECT_EQ(Sprite_GetCount(), count + 1);

  // Frame 1 holds strip columns 3 to 5, hence the x + 3 in the Python check.
  CallBuiltin("sprite_save", {spr, 1.0, "frame1.png"});
  ASSERT_EQ(Python("from PIL import Image\n"
                   "im = Image.open('" +
                   dir_ +
                   "/frame1.png').convert('RGBA')\n"
                   "assert im.size == (3, 3), im.size\n"
                   "for y in range(3):\n"
                   "  for x in range(3):\n"
                   "    assert im.getpixel((x, y)) == ((x + 3) * 40, y * 80, 7, 255), (x, y)\n"),
            0);

  EXPECT_EQ(Num(CallBuiltin("sprite_replace", {spr, "strip.png", 1.0, 0.0, 0.0, 0.0, 0.0, 0.0})),
            -1);  // 8 arguments
  EXPECT_EQ(Num(CallBuiltin("sprite_get_number", {spr})), 2);
  // The seven-argument call replaces the image under the same index, and the frame count drops
  // from 2 to 1.
  EXPECT_EQ(Num(CallBuiltin("sprite_replace", {spr, "strip.png", 1.0, 0.0, 0.0, 0.0, 0.0})), 1);
  EXPECT_EQ(Num(CallBuiltin("sprite_get_number", {spr})), 1);

  EXPECT_EQ(Num(CallBuiltin("sprite_delete", {spr})), 1);
  EXPECT_EQ(Num(CallBuiltin("sprite_exists", {spr})), 0);
  EXPECT_EQ(Str(CallBuiltin("sprite_get_name", {spr})), "<undefined>");
  EXPECT_EQ(Num(CallBuiltin("sprite_delete", {spr})), -1);
  // Unlike the calls above, which answer with a value, sprite_assign raises an error for a deleted
  // sprite.
  EXPECT_EQ(kvtest::ErrorOf([&] {
              CallBuiltin("sprite_assign", {spr, 0.0});
            }),
            "Cannot assign to or from non-existing sprite");
}

// A GIF strip of 16 columns written by PIL: cut into up to 16 frames it loads, cut into more
// it is refused and the sprite added has no frames.
TEST_F(SpriteFileTest, AGifStripCutIntoMoreFramesThanColumnsHasNoFrames) {
  ASSERT_EQ(Python("from PIL import Image\n"
                   "im = Image.new('P', (16, 256), 0)\n"
                   "im.putpalette([255, 0, 0] * 256)\n"
                   "im.save('" +
                   dir_ + "/strip.gif')\n"),
            0);
  // The frame width is 16 divided by the count: 1 for 16 frames, 4 for 4. From 17 on it would be
  // less than a whole column, so no frames are made and the size reads as 1 x 1.
  const struct {
    double frames;
    double number, width;
  } cases[] = {{16, 16, 1}, {4, 4, 4}, {17, 0, 1}, {64257, 0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frames);
    const double spr = Num(CallBuiltin("sprite_add", {"strip.gif", c.frames, 0.0, 0.0, 0.0, 0.0}));
    // A refused cut still yields a valid index, unlike a missing file, which returns -1 and adds
    // no sprite.
    ASSERT_GE(spr, 0);
    EXPECT_EQ(Num(CallBuiltin("sprite_get_number", {spr})), c.number);
    EXPECT_EQ(Num(CallBuiltin("sprite_get_width", {spr})), c.width);
    EXPECT_EQ(Num(CallBuiltin("sprite_get_height", {spr})), c.number > 0 ? 256 : 1);
    CallBuiltin("sprite_delete", {spr});
  }
}

}  // namespace

#include "core/value_array.h"
#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "gamedata/image_blobs.h"
#include "run/async_events.h"

namespace {

// A finished download handed to the completion: its map, event and the decoded sprite.
TEST_F(SpriteFileTest, DownloadCompletionDecodesTheBytes) {
  const int32_t count = Sprite_GetCount();
  EXPECT_EQ(
      Num(CallBuiltin("sprite_add", {"http://example.invalid/a.png", 2.0, 0.0, 0.0, 0.0, 0.0})),
      -1);  // nothing can fetch it
  EXPECT_EQ(Sprite_GetCount(), count);
  // Static, so the lambda can use it without a capture; a capturing lambda would not convert to
  // the hook's function pointer.
  static SpriteDownload* started = nullptr;
  // Returning true tells sprite_add that the download is under way. The hook takes over the
  // request object, which is why the test deletes it further down.
  g_SpriteTableHooks.StartDownload = [](const char*, SpriteDownload* d) {
    delete started;
    started = d;
    return true;
  };
  const double spr =
      Num(CallBuiltin("sprite_add", {"http://example.invalid/a.png", 2.0, 0.0, 0.0, 0.0, 0.0}));
  g_SpriteTableHooks.StartDownload = nullptr;
  ASSERT_GE(spr, 0);
  ASSERT_NE(started, nullptr);
  EXPECT_EQ(started->sprite, int32_t(spr));
  EXPECT_EQ(started->frames, 2);
  delete started;
  started = nullptr;
  EXPECT_EQ(Num(CallBuiltin("sprite_exists", {spr})), 1);  // at once, still empty
  EXPECT_EQ(Num(CallBuiltin("sprite_get_number", {spr})), 0);

  std::vector<uint8_t> rgba(4 * 2 * 4, 0xC0);
  const std::vector<uint8_t> png = gamedata::MakePngBlob(4, 2, rgba.data());
  const struct {
    const char* what;
    int32_t httpStatus;
    bool withBytes;
    double status;
    int32_t frames;
  } cases[] = {
      {"not found", 404, true, 0, 0},
      {"no bytes", 200, false, -1, 0},
      {"received", 200, true, 0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto* ctx = new HTTP_REQ_CONTEXT("http://example.invalid/a.png", int32_t(png.size()), nullptr,
                                     nullptr, nullptr, false);
    // The new context may have put itself at the head of the shared request list. It is taken off
    // under the lock, because this test completes and deletes it by hand.
    HttpMutex_Lock();
    if (AsyncRequestList == ctx) AsyncRequestList = ctx->next;
    HttpMutex_Unlock();
    std::memcpy(ctx->buffer, png.data(), png.size());
    ctx->sizeDownloaded = c.withBytes ? int32_t(png.size()) : 0;
    ctx->httpStatus = c.httpStatus;
    // Two frames are asked of a 4 x 2 image, so the successful case ends with a sprite 2 wide.
    SpriteDownload d{int32_t(spr), 2, 0, 0, 0};
    int32_t map = -1;
    EXPECT_EQ(Sprite_OnDownloaded(ctx, &d, &map), 60);
    CDS_Map* m = DsMap_Get(map);
    ASSERT_NE(m, nullptr);
    RValue key("status");
    DsMapElement* e = m->FindNode(&key);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(Num(e->value), c.status);
    RValue idKey("id");
    EXPECT_EQ(Num(m->FindNode(&idKey)->value), spr);
    DsMap_DestroyIndex(map);
    delete ctx;
    // The successful case comes last because the sprite is shared by the cases: the two failures
    // must find it empty and leave it so. A 404 reports status 0 even though it decodes nothing.
    EXPECT_EQ(Sprite_Data(int32_t(spr))->frameCount, c.frames);
  }
  EXPECT_EQ(Sprite_Data(int32_t(spr))->width, 2);
}

}  // namespace

namespace {

TEST_F(SpriteFileTest, FlushAndPrefetchResults) {
  CSprite* s = MakeSprite(4, 4, 0, 0);
  const double spr = double(s->index);
  EXPECT_EQ(Num(CallBuiltin("sprite_flush", {999.0})), 0);
  EXPECT_EQ(Num(CallBuiltin("sprite_prefetch", {spr})), 0);
  EXPECT_EQ(Num(CallBuiltin("sprite_flush_multi", {spr})), -1);  // not an array
  RValue list;
  RValue_MakeArray(&list);
  *RValue_ArrayElementForWrite(&list, 0) = spr;
  *RValue_ArrayElementForWrite(&list, 1) = 999.0;
  // An index without a sprite in the list does not turn the result into a failure.
  EXPECT_EQ(Num(CallBuiltin("sprite_prefetch_multi", {list})), 0);
  // The kind is changed just for the refused flush and put back, since the drawing below needs a
  // bitmap sprite.
  s->kind = kSpriteVector;
  EXPECT_EQ(Num(CallBuiltin("sprite_flush", {spr})), -1);
  s->kind = kSpriteBitmap;
  RValue_Free(&list);

  // A flush releases the device texture of each frame; the next draw uploads it again.
  s->Draw(0, 10, 20, 1, 1, 0, 0xFFFFFF, 1);
  // Quads are batched, so the batch has to be flushed before the device texture can be expected to
  // exist.
  GR_VertexBuilder_Flush();
  D3DTexture* t = GR_Texture_GetD3DTexture(s->textures[0]);
  ASSERT_NE(t, nullptr);
  EXPECT_NE(t->device, nullptr);
  EXPECT_EQ(Num(CallBuiltin("sprite_flush", {spr})), 0);
  EXPECT_EQ(t->device, nullptr);
  GR_D3D_Clear(0, 1.0f, 0, 1);
  s->Draw(0, 10, 20, 1, 1, 0, 0xFFFFFF, 1);
  const auto px = Canvas();
  EXPECT_EQ(At(px, 11, 22), Texel(1, 2));
}

}  // namespace

namespace {

// Frames read back from a texture page: the entry's rectangle lands at its offset in a
// bitmap of the original size; a page rectangle wider than its crop counts as scale 1.
TEST_F(SpriteDrawTest, FramesReadBackFromTheirPage) {
  std::vector<uint32_t> texels(16 * 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) texels[size_t(y * 16 + x)] = Texel(x, y);
  const int32_t page = GR_Texture_CreateFromPixels(16, 16, texels.data(), 16 * 16 * 4);
  ASSERT_GE(page, 0);
  // The 4 x 4 rectangle at page (2, 3) lands at (1, 2) in an 8 x 8 bitmap. Its last pixel, (4, 5),
  // therefore comes from page (5, 6), and (0, 0) stays empty.
  TexturePageEntry plain{2, 3, 4, 4, 1, 2, 4, 4, 8, 8, int16_t(page)};
  // The page rectangle is 8 x 8 but the crop 4 x 4. Read at scale 1, bitmap pixel (3, 3) is page
  // texel (3, 3); shrinking the rectangle to fit would take it from around (6, 6).
  TexturePageEntry wide{0, 0, 8, 8, 0, 0, 4, 4, 4, 4, int16_t(page)};
  CSprite s;
  s.width = s.height = 8;
  s.frameCount = 2;
  s.entries = {&plain, &wide};
  ASSERT_TRUE(s.CreateBitmapsFromTexturePages());
  ASSERT_EQ(s.bitmaps.size(), 2u);
  CBitmap32* a = s.bitmaps[0];
  ASSERT_EQ(a->GetWidth(), 8);
  EXPECT_EQ(a->At(1, 2), Texel(2, 3));
  EXPECT_EQ(a->At(4, 5), Texel(5, 6));
  EXPECT_EQ(a->At(0, 0), 0u);
  CBitmap32* b = s.bitmaps[1];
  ASSERT_EQ(b->GetWidth(), 4);
  EXPECT_EQ(b->At(3, 3), Texel(3, 3));
  s.entries.clear();  // the entries are not the sprite's
}

}  // namespace
