// The texture table: id reuse, the creators' sizes and texel fractions, blobs that are
// not images, and the alpha-map pixels.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/memory_manager.h"
#include "gamedata/image_blobs.h"
#include "gfx/d3d_textures.h"
#include "gfx/texture_records.h"
#include "sprite/bitmap.h"
#include "sprite/builtin_images.h"
#include "sprite/sprite_module.h"

namespace {

// Works on the texture table alone, with no game file. The table is emptied before each test,
// which is why a test can expect ids to start at 0.
class TextureTable : public ::testing::Test {
 protected:
  void SetUp() override {
    Sprite_RegisterModule();
    GR_Texture_FreeAll();
  }
  void TearDown() override { GR_Texture_FreeAll(); }
  // A blob handed to the table, which then owns it.
  static uint8_t* Owned(const std::vector<uint8_t>& blob) {
    // The table later frees what it owns, so the copy comes from the memory manager. The buffer of
    // a vector could not be handed over, as the vector frees it too.
    auto* copy = static_cast<uint8_t*>(KV_ALLOC(blob.size()));
    std::memcpy(copy, blob.data(), blob.size());
    return copy;
  }
  // Four bytes a texel, each set to v. The cast on w makes the whole product size_t.
  static std::vector<uint8_t> Pixels(int w, int h, uint8_t v = 0x80) {
    return std::vector<uint8_t>(size_t(w) * h * 4, v);
  }
};

TEST_F(TextureTable, FreedIdsAreReusedLowestFirst) {
  const auto px = Pixels(4, 4);
  // 64 is 4 x 4 x 4, the exact size of plain pixels, so the data is taken as pixels.
  const int32_t a = GR_Texture_CreateFromPixels(4, 4, px.data(), 64);
  const int32_t b = GR_Texture_CreateFromPixels(4, 4, px.data(), 64);
  const int32_t c = GR_Texture_CreateFromPixels(4, 4, px.data(), 64);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(c, 2);
  GR_Texture_Free(b);
  EXPECT_FALSE(GR_Texture_Exists(b));
  EXPECT_EQ(GR_Texture_GetD3DTexture(b), nullptr);
  // Freeing b left a gap at 1, and the next texture fills it instead of becoming 3. The count
  // therefore stays at 3. An id kept after its texture was freed can come to name another texture.
  EXPECT_EQ(GR_Texture_CreateFromPixels(4, 4, px.data(), 64), b);
  EXPECT_EQ(GR_Texture_Count(), 3);
}

TEST_F(TextureTable, PixelsArePaddedAndFractionsCoverTheImage) {
  const auto px = Pixels(100, 50);
  const int32_t id = GR_Texture_CreateFromPixels(100, 50, px.data(), 20000);
  ASSERT_TRUE(GR_Texture_Exists(id));
  const TextureRecord* r = GR_Texture_Get(id);
  EXPECT_EQ(r->width, 100);
  EXPECT_EQ(r->height, 50);
  // The device texture is padded to the next powers of two, 100 to 128 and 50 to 64, while the
  // record keeps the size of the image.
  EXPECT_EQ(r->texture->width, 128);
  EXPECT_EQ(r->texture->height, 64);
  EXPECT_EQ(r->texture->textureId, id);
  // 100 / 128 and 50 / 64 are both 0.78125: the part of the padded texture that the image covers.
  EXPECT_FLOAT_EQ(GR_Texture_GetWidthFraction(id), 0.78125f);
  EXPECT_FLOAT_EQ(GR_Texture_GetHeightFraction(id), 0.78125f);
  // Names of no texture answer 1.
  for (int32_t bad : {-1, 999, id + 1}) {
    EXPECT_EQ(GR_Texture_GetWidthFraction(bad), 1.0f);
    EXPECT_EQ(GR_Texture_Get(bad), nullptr);
  }
}

TEST_F(TextureTable, BlobsOfEitherFormAndOnlyThose) {
  const auto px = Pixels(6, 3);
  const std::vector<uint8_t> raw = gamedata::MakeRawBlob(6, 3, px.data());
  const std::vector<uint8_t> png = gamedata::MakePngBlob(6, 3, px.data());
  // The same data, not of size w x h x 4, is read as a blob of that size.
  const int32_t fromRaw = GR_Texture_CreateFromPixels(6, 3, Owned(raw), uint32_t(raw.size()));
  ASSERT_GE(fromRaw, 0);
  // A blob keeps its own size: 6 is not padded to 8, unlike plain pixels.
  EXPECT_EQ(GR_Texture_Get(fromRaw)->texture->width, 6);
  const int32_t fromPng = GR_Texture_CreateFromImage(Owned(png), uint32_t(png.size()), true);
  ASSERT_GE(fromPng, 0);
  EXPECT_EQ(GR_Texture_Get(fromPng)->width, 6);
  EXPECT_EQ(GR_Texture_Get(fromPng)->height, 3);
  EXPECT_FLOAT_EQ(GR_Texture_Get(fromPng)->texelWidth, 1.0f / 6);

  // One byte short, so the last texel is incomplete.
  std::vector<uint8_t> cut = raw;
  cut.resize(raw.size() - 1);
  std::vector<uint8_t> huge = raw;
  huge[4] = 0xFF;  // width 255: the pixels run past the bound
  // Starts with the signature of another image format, so neither blob form matches.
  std::vector<uint8_t> text = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // The first 12 bytes of the PNG blob: the tag is there, but the image behind it is cut off.
  std::vector<uint8_t> pngHead(png.begin(), png.begin() + 12);
  const int32_t countBefore = GR_Texture_Count();
  // These buffers belong to vectors, so a refused blob has to stay with the caller; freeing it in
  // the table would free it twice.
  for (const std::vector<uint8_t>* bad : {&cut, &huge, &text, &pngHead}) {
    EXPECT_EQ(GR_Texture_CreateFromImage(bad->data(), uint32_t(bad->size()), false), -1);
    EXPECT_EQ(GR_Texture_CreateFromImageUnscaled(bad->data(), uint32_t(bad->size())), -1);
  }
  EXPECT_EQ(GR_Texture_CreateFromImage(nullptr, 0, false), -1);
  // No record was left valid without a device texture.
  for (int32_t id = 0; id < GR_Texture_Count(); ++id)
    if (GR_Texture_Exists(id)) {
      EXPECT_NE(GR_Texture_GetD3DTexture(id), nullptr);
    }
  // Nine calls failed above. A slot lost on each would raise the count by nine, so at most one
  // more means that failed attempts give their slot back.
  EXPECT_LE(GR_Texture_Count(), countBefore + 1);
}

TEST_F(TextureTable, BitmapsAlphaMapsTargetsAndDeviceTextures) {
  // The colour has its red in the low byte, which makes it the first byte of a texel.
  CBitmap32 red(3, 2, 0x0000FF);
  const int32_t fromBitmap = GR_Texture_CreateFromBitmap(&red);
  ASSERT_GE(fromBitmap, 0);
  const D3DTexture* t = GR_Texture_GetD3DTexture(fromBitmap);
  ASSERT_TRUE(t && t->pixels);
  EXPECT_EQ(t->pixels[0], 0xFF);  // red first in memory
  EXPECT_EQ(t->pixels[2], 0x00);
  EXPECT_EQ(GR_Texture_CreateFromBitmap(nullptr), -1);

  // One coverage byte for each of the 3 x 2 texels, row by row.
  const uint8_t coverage[6] = {0, 10, 20, 30, 40, 50};
  const AlphaMap map{6, coverage};
  const int32_t glyphs = GR_Texture_CreateFromAlphaMap(3, 2, &map);
  ASSERT_GE(glyphs, 0);
  const D3DTexture* g = GR_Texture_GetD3DTexture(glyphs);
  EXPECT_EQ(g->mipCap, 1);
  // The width 3 is padded to 4, which changes where the second row begins.
  EXPECT_EQ(g->width, 4);
  // Row 1 starts after the padded row of 4 texels.
  EXPECT_EQ(g->pixels[(1 * 4 + 2) * 4 + 3], 50);
  EXPECT_EQ(g->pixels[(1 * 4 + 2) * 4 + 0], 0xFF);

  // With true the target keeps its exact size, with false it is padded from 100 to 128. There are
  // no pixels in memory to read for the first.
  const int32_t surface = GR_Texture_CreateRenderTarget(100, 50, true);
  EXPECT_EQ(GR_Texture_GetD3DTexture(surface)->width, 100);
  EXPECT_EQ(GR_Texture_GetD3DTexture(surface)->pixels, nullptr);
  const int32_t cache = GR_Texture_CreateRenderTarget(100, 50, false);
  EXPECT_EQ(GR_Texture_GetD3DTexture(cache)->width, 128);

  D3DTexture* own = GR_D3D_CreateTexture(30, 20, 0, kD3DTexRenderTarget, 6);
  const int32_t wrapped = GR_Texture_CreateFromD3DTexture(own, 30, 20);
  // Wrapping an existing device texture writes the new id into it, so the link runs both ways.
  EXPECT_EQ(own->textureId, wrapped);
  EXPECT_FLOAT_EQ(GR_Texture_Get(wrapped)->texelHeight, 1.0f / 20);
}

TEST_F(TextureTable, MipCountOfTheTextureChunkMarksThePage) {
  const auto px = Pixels(4, 4);
  const std::vector<uint8_t> png = gamedata::MakePngBlob(4, 4, px.data());
  const int32_t id = GR_Texture_CreateFromImage(Owned(png), uint32_t(png.size()), false);
  // The extra word does two things: it sets the mark for mips and becomes the cap.
  Texture_SetExtraWord(id, 3);
  EXPECT_TRUE(GR_Texture_GetD3DTexture(id)->flags & kD3DTexFlagMarkedForMips);
  EXPECT_EQ(GR_Texture_GetD3DTexture(id)->mipCap, 3);
}

TEST(BuiltinImages, EighteenEntriesOfTheirSizesAndForms) {
  EmbeddedImage_RegisterBuiltin();
  ASSERT_EQ(EmbeddedImage_Count(), 18);
  for (int32_t i = 0; i < 18; ++i) {
    SCOPED_TRACE(i);
    const uint8_t* data;
    uint32_t size;
    ASSERT_TRUE(EmbeddedImage_Get(i, &data, &size));
    int32_t w, h;
    ASSERT_TRUE(ImageBlob_GetSize(data, size, &w, &h));
    uint32_t tag;
    std::memcpy(&tag, data, 4);
    // Entries 0 to 15 are raw blobs, 16 and 17 are PNG.
    const bool png = i >= 16;
    EXPECT_EQ(tag, png ? kPngBlobTag : kRawBlobTag);
    // Three sizes: 256 x 128 for entry 15, 1920 x 1080 for entry 17 and 64 x 64 for the rest.
    const int32_t wantW = i == 15 ? 256 : i == 17 ? 1920 : 64;
    const int32_t wantH = i == 15 ? 128 : i == 17 ? 1080 : 64;
    EXPECT_EQ(w, wantW);
    EXPECT_EQ(h, wantH);
    // The last byte still counts as inside, which would catch a range that ends one too early.
    EXPECT_TRUE(EmbeddedImage_Contains(data + size - 1));
  }
  const uint8_t* splash;
  uint32_t size;
  EmbeddedImage_Get(kBuiltinImageSplash, &splash, &size);
  EXPECT_TRUE(EmbeddedImage_Contains(splash + 100));
  // An address on the stack, outside the built-in images.
  const uint8_t elsewhere[4] = {};
  EXPECT_FALSE(EmbeddedImage_Contains(elsewhere));
  // 18 is one past the last index.
  EXPECT_FALSE(EmbeddedImage_Get(18, &splash, &size));
}

TEST(BuiltinImages, DebugFontGlyphRows) {
  struct Row {
    int c, x, y, w, h;
  } rows[] = {{' ', 255, 2, 7, 13}, {'!', 7, 2, 7, 13}, {'0', 0, 17, 11, 13}};
  for (const Row& r : rows) {
    // Four bytes a glyph, x, y, width and height, starting at the space, code 32. For '0', code
    // 48, the row is at (48 - 32) x 4 = 64.
    const uint8_t* g = kDebugFontGlyphs + (r.c - 32) * 4;
    EXPECT_EQ(g[0], r.x) << char(r.c);
    EXPECT_EQ(g[1], r.y) << char(r.c);
    EXPECT_EQ(g[2], r.w) << char(r.c);
    EXPECT_EQ(g[3], r.h) << char(r.c);
  }
  // Every glyph lies within the 256 x 128 image; the glyphs other than the space have ink.
  EmbeddedImage_RegisterBuiltin();
  const uint8_t* font;
  uint32_t size;
  ASSERT_TRUE(EmbeddedImage_Get(kBuiltinImageDebugFont, &font, &size));
  // The texels of this raw blob start 16 bytes in.
  const uint8_t* pixels = font + 16;
  // Starts at 33 because the space sits at x 255 with width 7, which ends at 262, beyond the
  // image.
  for (int c = 33; c <= 126; ++c) {
    const uint8_t* g = kDebugFontGlyphs + (c - 32) * 4;
    ASSERT_LE(g[0] + g[2], 256) << c;
    ASSERT_LE(g[1] + g[3], 128) << c;
    // Counts the texels of the glyph's box whose alpha is over 128. A wrong box or a blank image
    // would leave this at 0.
    int ink = 0;
    for (int y = g[1]; y < g[1] + g[3]; ++y)
      for (int x = g[0]; x < g[0] + g[2]; ++x) ink += pixels[(y * 256 + x) * 4 + 3] > 128;
    EXPECT_GT(ink, 0) << char(c);
  }
}

}  // namespace
