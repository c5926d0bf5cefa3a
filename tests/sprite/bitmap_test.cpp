// CBitmap32's passes, TBitmap's BMP reading and the loader's frames.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/stream.h"
#include "sprite/bitmap.h"
#include "support/test_support.h"

namespace {

// Builds small images in code or through a Python script and checks CBitmap32's pixel passes,
// TBitmap's BMP reading and the loader's frames against values worked out by hand. Pixels are
// 32-bit words with red in the lowest byte and alpha in the highest. Images mostly enter as a
// TBitmap and are converted by the CBitmap32 constructor, whose three flags remove the key colour,
// smooth the edge and keep the source's alpha. A failed load shows as a null Pixels() or a false
// IsValid().
constexpr uint32_t kMagenta = 0xFFFF00FF;  // R 255, G 0, B 255, A 255
constexpr uint32_t kGreen = 0xFF00FF00;

uint32_t Alpha(uint32_t p) {
  return p >> 24;
}

TEST(Bitmap32, FilledBitmapsHoldTheColourInMemoryOrder) {
  // The width of 0 is raised to 1, so the buffer is 1 x 5 pixels of 4 bytes, 20 in all.
  CBitmap32 red(0, 5, 0x0000FF);  // c_red
  ASSERT_TRUE(red.IsValid());
  EXPECT_EQ(red.GetWidth(), 1);
  EXPECT_EQ(red.GetHeight(), 5);
  EXPECT_EQ(red.GetBuffer()->byteSize, 20);
  // Reading single bytes rather than words fixes the order in memory, which a comparison of whole
  // pixels would not show.
  const auto* bytes = reinterpret_cast<const uint8_t*>(red.Pixels());
  EXPECT_EQ(bytes[0], 255);  // red
  EXPECT_EQ(bytes[1], 0);
  EXPECT_EQ(bytes[2], 0);
  EXPECT_EQ(bytes[3], 255);
}

TEST(Bitmap32, MagentaKeyIsClearedAndSmoothingEatsIntoTheEdge) {
  // A 5 x 3 image: magenta border column at x 0 (the bottom-left pixel is the key), green
  // elsewhere.
  TBitmap source;
  source.SetPixelFormat(kBitmap32Bit);
  source.SetWidth(5);
  source.SetHeight(3);
  for (int y = 0; y < 3; ++y) {
    uint8_t* row = nullptr;
    int32_t stride = 0;
    // Rows are reached through GetScanLine, so the fill does not depend on the order in which the
    // bitmap stores them.
    source.GetScanLine(y, &row, &stride);
    for (int x = 0; x < 5; ++x) {
      const uint32_t p = x == 0 ? kMagenta : kGreen;
      std::memcpy(row + x * 4, &p, 4);
    }
  }
  CBitmap32 plain(&source, true, false, false);
  ASSERT_TRUE(plain.IsValid());
  for (int y = 0; y < 3; ++y) {
    EXPECT_EQ(Alpha(plain.At(0, y)), 0u);
    // The cleared pixel takes its opaque right neighbour's colour.
    EXPECT_EQ(plain.At(0, y) & 0xFFFFFF, kGreen & 0xFFFFFF);
    EXPECT_EQ(Alpha(plain.At(1, y)), 255u);
  }
  CBitmap32 smooth(&source, true, true, false);
  // Column 1 touches two or three transparent pixels; column 2 none.
  EXPECT_EQ(Alpha(smooth.At(1, 0)), 255u - 64);
  // The middle row touches all three cleared pixels of column 0 and loses 3 x 32; the top and
  // bottom rows touch two and lose 64. Column 1 is then only faded, not transparent, so column 2
  // stays at 255.
  EXPECT_EQ(Alpha(smooth.At(1, 1)), 255u - 96);
  EXPECT_EQ(Alpha(smooth.At(1, 2)), 255u - 64);
  EXPECT_EQ(Alpha(smooth.At(2, 1)), 255u);
  // Without removal, smoothing is not applied.
  CBitmap32 kept(&source, false, true, false);
  EXPECT_EQ(Alpha(kept.At(0, 0)), 255u);
}

TEST(Bitmap32, SmoothingStopsBelowThirtyTwo) {
  // A 3 x 3 image, all transparent but the centre with alpha 100: eight transparent
  // neighbours take 32 three times, leaving 4.
  CBitmap32 b(3, 3, 0xFFFFFF);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) b.At(x, y) = 0x00FFFFFF;
  // Alpha 0x64 is 100, which falls to 68, 36 and 4; the five neighbours left over change nothing,
  // as 4 is less than 32.
  b.At(1, 1) = 0x64FFFFFF;
  b.Smooth();
  EXPECT_EQ(Alpha(b.At(1, 1)), 4u);
}

TEST(Bitmap32, ResizeBoundingBoxPartAndBrightness) {
  CBitmap32 b(4, 2, 0);
  // The low byte holds the pixel's index, y * 4 + x, so a result tells which source pixel it came
  // from.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) b.At(x, y) = 0xFF000000u | uint32_t(y * 4 + x);
  CBitmap32 part;
  // Columns 1 to 3 end exactly at the width of 4, which is still allowed.
  part.CreatePart(b, 1, 0, 3, 2);
  ASSERT_TRUE(part.IsValid());
  EXPECT_EQ(part.At(0, 1), b.At(1, 1));
  // Here 2 + 3 passes the width of 4. The part is refused whole, not cropped, and the object loses
  // the image it held before.
  part.CreatePart(b, 2, 0, 3, 2);
  EXPECT_FALSE(part.IsValid());

  // Halving picks pixels without blending: column 1 of the result is source column 2, hence the
  // index 2 below.
  b.Resize(2, 1);
  EXPECT_EQ(b.GetWidth(), 2);
  EXPECT_EQ(b.GetBuffer()->byteSize, 8);
  EXPECT_EQ(b.At(0, 0) & 0xFF, 0u);
  EXPECT_EQ(b.At(1, 0) & 0xFF, 2u);

  CBitmap32 clear(8, 8, 0);
  // The filling constructor sets alpha to 255, so the pixels are zeroed by hand to get a
  // transparent image.
  for (int i = 0; i < 64; ++i) clear.Pixels()[i] = 0;
  // With no visible pixel the box comes back inverted, left 7 above right 0, which a caller can
  // test for.
  const BitmapBoundingBox none = clear.GetBoundingBox();
  EXPECT_EQ(none.left, 7);
  EXPECT_EQ(none.top, 7);
  EXPECT_EQ(none.right, 0);
  EXPECT_EQ(none.bottom, 0);
  // Alpha 1 is enough to count as visible. One pixel gives left and bottom, the other top and
  // right, and the edges are inclusive.
  clear.At(2, 5) = 0x01000000;
  clear.At(6, 3) = 0x01000000;
  const BitmapBoundingBox box = clear.GetBoundingBox();
  EXPECT_EQ(box.left, 2);
  EXPECT_EQ(box.top, 3);
  EXPECT_EQ(box.right, 6);
  EXPECT_EQ(box.bottom, 5);
  EXPECT_EQ(CBitmap32().GetBoundingBox().left, 0);

  CBitmap32 white(2, 1, 0xFFFFFF);
  CBitmap32 mask(1, 1, 0x303030);  // brightness 48
  white.AlphaFromBrightness(mask);
  EXPECT_EQ(Alpha(white.At(0, 0)), 48u);
  EXPECT_EQ(Alpha(white.At(1, 0)), 255u);  // outside the other image
}

TEST(Bitmap32, TBitmapRoundTripKeepsBytesAndAlphaOnlyOnRequest) {
  CBitmap32 b(3, 2, 0x123456);
  b.At(2, 1) = 0x80ABCDEF;
  // The caller owns the returned bitmap, as it owns the loader and the frame further down.
  std::unique_ptr<TBitmap> t(b.ToTBitmap());
  ASSERT_TRUE(t);
  EXPECT_EQ(t->GetPixelFormat(), kBitmap32Bit);
  EXPECT_EQ(std::memcmp(t->Pixels(), b.Pixels(), 24), 0);
  CBitmap32 keep(t.get(), false, false, true);
  CBitmap32 opaque(t.get(), false, false, false);
  EXPECT_EQ(keep.At(2, 1), 0x80ABCDEFu);
  EXPECT_EQ(opaque.At(2, 1), 0xFFABCDEFu);
  // A copy of the TBitmap reads the same image back.
  TBitmap copy;
  copy.Assign(t.get());
  EXPECT_EQ(copy.GetWidth(), 3);
  ASSERT_TRUE(copy.Pixels());
  EXPECT_EQ(std::memcmp(copy.Pixels(), b.Pixels(), 24), 0);
  EXPECT_EQ(CBitmap32().ToTBitmap(), nullptr);

  const uint32_t pixels[2] = {0x11223344, 0x55667788};
  std::unique_ptr<IBitmapLoader> loader(BitmapLoader_Create(pixels, 2, 1));
  ASSERT_TRUE(loader);
  EXPECT_FALSE(loader->IsAnimation());
  // A still image has frame 0 only; an index past it gives null.
  EXPECT_EQ(loader->GetFrame(1), nullptr);
  std::unique_ptr<IBitmap> frame(loader->GetFrame(0));
  ASSERT_TRUE(frame);
  CBitmap32 fromFrame(frame.get(), false, false, true);
  EXPECT_EQ(fromFrame.At(1, 0), 0x55667788u);
}

// Reads a BMP written by PIL into a CBitmap32.
class BmpRead : public ::testing::Test {
 protected:
  // Returns the bytes of a BMP whose pixel (x, y) has red x * 40, green y * 50 and blue (x + y) *
  // 20. The size is spliced into the script as "w,h"; mode P is quantized to 16 colours instead of
  // converted.
  static std::string Write(const std::string& mode, const std::string& size) {
    return kvtest::RunPython(
        "import io,sys\nimport numpy as np\nfrom PIL import Image\n"
        "w,h=" +
        size +
        "\n"
        "a=np.zeros((h,w,4),np.uint8)\n"
        "for y in range(h):\n  for x in range(w): a[y,x]=(x*40%256,y*50%256,(x+y)*20%256,255)\n"
        "img=Image.fromarray(a,'RGBA').convert('" +
        mode +
        "')\n"
        "if '" +
        mode +
        "'=='P': img=Image.fromarray(a,'RGBA').convert('RGB').quantize(colors=16)\n"
        "b=io.BytesIO(); img.save(b,'BMP'); sys.stdout.buffer.write(b.getvalue())\n");
  }
  static bool Load(const std::string& file, TBitmap* bitmap) {
    CStream stream;
    stream.WriteBuffer(file.data(), int32_t(file.size()));
    // Writing leaves the position at the end, so the stream is rewound before the bitmap reads it.
    stream.Seek(0, 0);
    bitmap->LoadFromStream(&stream);
    return bitmap->Pixels() != nullptr;
  }
};

TEST_F(BmpRead, TwentyFourBitRowsAreUprightAndRedStaysRed) {
  // Width 5: each 15-byte row is padded to 16 in the file.
  TBitmap t;
  ASSERT_TRUE(Load(Write("RGB", "5,3"), &t));
  EXPECT_EQ(t.GetPixelFormat(), kBitmap24Bit);
  CBitmap32 b(&t, false, false, false);
  ASSERT_TRUE(b.IsValid());
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      // Pixel (4, 2) has red 160, green 100 and blue 120, so 0xFF7864A0 is wanted. Flipped rows
      // would show in the green byte, swapped channels in the red and blue ones.
      const uint32_t want = 0xFF000000u | uint32_t((x + y) * 20 % 256) << 16 |
                            uint32_t(y * 50 % 256) << 8 | uint32_t(x * 40 % 256);
      EXPECT_EQ(b.At(x, y), want) << x << "," << y;
    }
}

TEST_F(BmpRead, PaletteImagesBecomeThirtyTwoBit) {
  TBitmap t;
  ASSERT_TRUE(Load(Write("P", "4,4"), &t));
  EXPECT_EQ(t.GetPixelFormat(), kBitmap32Bit);
  // The source's alpha is kept here, so the 255 checked below has to come from the palette's
  // expansion and not from this conversion.
  CBitmap32 b(&t, false, false, true);
  ASSERT_TRUE(b.IsValid());
  EXPECT_EQ(b.At(0, 0), 0xFF000000u);
  EXPECT_EQ(Alpha(b.At(3, 3)), 255u);
}

TEST_F(BmpRead, DamagedHeadersGiveNoBitmap) {
  const std::string good = Write("RGB", "5,3");
  // Overwrites four bytes in a copy of the sound file. Offset 10 is the pixel offset, 14 the
  // information header's size, 18 the width and 22 the height.
  auto patch = [&](size_t at, uint32_t value) {
    std::string f = good;
    std::memcpy(&f[at], &value, 4);
    return f;
  };
  const struct {
    const char* what;
    std::string file;
  } cases[] = {
      {"pixel offset past the file", patch(10, 100000)},
      {"width larger than the data", patch(18, 500)},
      {"height larger than the data", patch(22, 90)},
      {"negative width", patch(18, 0xFFFFFFFB)},
      {"information header past the file", patch(14, 4000)},
      {"cut short", good.substr(0, good.size() - 1)},
      {"header only", good.substr(0, 30)},
      {"not a BMP", "PK" + good.substr(2)},
  };
  for (const auto& c : cases) {
    TBitmap t;
    EXPECT_FALSE(Load(c.file, &t)) << c.what;
    CBitmap32 b(&t, false, false, false);
    // Converting an empty TBitmap may give an invalid bitmap or one a single pixel wide; anything
    // wider would mean damaged data was used.
    EXPECT_FALSE(b.IsValid() && b.GetWidth() > 1) << c.what;
  }
}

}  // namespace
