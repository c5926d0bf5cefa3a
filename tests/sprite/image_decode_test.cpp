// The PNG, GIF and JPEG decoders against PIL on files the test writes, and the
// global-scale reduction.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/memory_manager.h"
#include "sprite/image_decode.h"
#include "support/test_support.h"
#include "vm/runtime_error.h"

namespace {

// Writes every case file (NAME.png / .jpg / .gif) and PIL's RGBA decode of it
// (NAME.rgba, preceded by "width height\n"). Files PIL cannot write are made by hand,
// with the expected pixels computed here.
const char* kWriter = R"PY(
import sys, struct, zlib, io
import numpy as np
from PIL import Image
out = sys.argv[1] if len(sys.argv) > 1 else None
d = OUT

def expect(name, rgba):
    a = np.asarray(rgba, dtype=np.uint8)
    h, w = a.shape[0], a.shape[1]
    with open(f"{d}/{name}.rgba", "wb") as f:
        f.write(f"{w} {h}\n".encode()); f.write(a.tobytes())

def pil_case(name, img, ext, **kw):
    img.save(f"{d}/{name}.{ext}", **kw)
    back = Image.open(f"{d}/{name}.{ext}")
    expect(name, np.asarray(back.convert("RGBA")))

rng = np.random.default_rng(7)
rgb = rng.integers(0, 256, (23, 37, 3), dtype=np.uint8)
rgba = rng.integers(0, 256, (23, 37, 4), dtype=np.uint8)
grey = rng.integers(0, 256, (23, 37), dtype=np.uint8)
grey[0, :5] = 77
pil_case("grey", Image.fromarray(grey, "L"), "png")
pil_case("grey_trns", Image.fromarray(grey, "L"), "png", transparency=77)
pil_case("grey_alpha", Image.fromarray(np.stack([grey, grey[::-1]], -1), "LA"), "png")
pil_case("grey_1bit", Image.fromarray(grey > 128).convert("1"), "png")
rgb[1, 1:4] = (10, 20, 30)
pil_case("rgb", Image.fromarray(rgb, "RGB"), "png")
pil_case("rgb_trns", Image.fromarray(rgb, "RGB"), "png", transparency=(10, 20, 30))
pil_case("rgba", Image.fromarray(rgba, "RGBA"), "png")
pal = Image.fromarray(rgb, "RGB").quantize(colors=40)
pil_case("palette", pal, "png")
pil_case("palette_trns", pal, "png", transparency=bytes([0, 64, 128] + [255] * 37))
pil_case("palette_4bit", Image.fromarray(rgb, "RGB").quantize(colors=12), "png", bits=4)

def chunk(tag, body):
    return struct.pack(">I", len(body)) + tag + body + struct.pack(">I", zlib.crc32(tag + body))

def png(w, h, depth, ctype, raw, interlace=0):
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, depth, ctype, 0, 0, interlace))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))

# 16 bits a channel: RGBA and grey, kept to their high bytes.
v16 = rng.integers(0, 65536, (9, 11, 4), dtype=np.uint16)
raw = b"".join(b"\0" + v16[y].astype(">u2").tobytes() for y in range(9))
open(f"{d}/rgba16.png", "wb").write(png(11, 9, 16, 6, raw))
expect("rgba16", (v16 >> 8).astype(np.uint8))
g16 = rng.integers(0, 65536, (9, 11), dtype=np.uint16)
raw = b"".join(b"\0" + g16[y].astype(">u2").tobytes() for y in range(9))
open(f"{d}/grey16.png", "wb").write(png(11, 9, 16, 0, raw))
g8 = (g16 >> 8).astype(np.uint8)
expect("grey16", np.stack([g8, g8, g8, np.full_like(g8, 255)], -1))

# Adam7 interlacing, RGB.
w, h = 13, 10
src = rng.integers(0, 256, (h, w, 3), dtype=np.uint8)
passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
raw = b""
for x0, y0, dx, dy in passes:
    sub = src[y0::dy, x0::dx]
    if sub.shape[0] == 0 or sub.shape[1] == 0:
        continue
    raw += b"".join(b"\0" + sub[y].tobytes() for y in range(sub.shape[0]))
open(f"{d}/interlaced.png", "wb").write(png(w, h, 8, 2, raw, 1))
expect("interlaced", np.concatenate([src, np.full((h, w, 1), 255, np.uint8)], -1))

# JPEG: grey, RGB, CMYK (PIL writes Adobe's inverted form).
smooth = np.fromfunction(lambda y, x, c: (x * 5 + y * 3 + c * 40) % 256, (32, 48, 3)).astype(np.uint8)
pil_case("jpeg_grey", Image.fromarray(smooth[:, :, 0], "L"), "jpg", quality=90)
pil_case("jpeg_rgb", Image.fromarray(smooth, "RGB"), "jpg", quality=90)
cmyk = np.concatenate([smooth, smooth[:, :, :1] // 2], -1)
pil_case("jpeg_cmyk", Image.fromarray(cmyk, "CMYK"), "jpg", quality=90)

# GIF through PIL: two frames, index 0 transparent in the first; the second is ignored.
idx = np.random.default_rng(3).integers(0, 6, (40, 20)).astype(np.uint8)
f0 = Image.fromarray(idx, "P"); f0.putpalette([0, 0, 0, 200, 10, 10, 10, 200, 10, 10, 10, 200, 90, 90, 90, 250, 250, 250])
f1 = Image.fromarray((5 - idx).astype(np.uint8), "P"); f1.putpalette(f0.getpalette())
f0.save(f"{d}/gif_trns.gif", save_all=True, append_images=[f1], transparency=0, disposal=0)
pal = f0.getpalette()[:18]
exp = np.zeros((40, 20, 4), np.uint8)
for y in range(40):
    for x in range(20):
        i = idx[y, x]
        exp[y, x] = pal[i*3:i*3+3] + [0 if i == 0 else 255]
expect("gif_trns", exp)

# GIF by hand: a 10 x 8 screen with a 4 x 3 frame at (3, 2), a 4-entry local table and
# indices 5 and 7 past it; codes stay 4 bits wide by clearing often.
def lzw_plain(indices, min_size):
    clear, end = 1 << min_size, (1 << min_size) + 1
    width = min_size + 1
    codes = []
    run = (1 << width) - 2 - end
    for k, v in enumerate(indices):
        if k % run == 0:
            codes.append(clear)
        codes.append(v)
    codes.append(end)
    bits = 0; n = 0; out = bytearray()
    for c in codes:
        bits |= c << n; n += width
        while n >= 8:
            out.append(bits & 255); bits >>= 8; n -= 8
    if n: out.append(bits & 255)
    blocks = b"".join(bytes([len(out[i:i+255])]) + bytes(out[i:i+255]) for i in range(0, len(out), 255))
    return bytes([min_size]) + blocks + b"\0"
frame = [0, 1, 2, 3, 5, 7, 1, 2, 3, 3, 2, 1]
table = [(250, 0, 0), (0, 250, 0), (0, 0, 250), (250, 250, 0)]
gif = b"GIF89a" + struct.pack("<HHBBB", 10, 8, 0, 0, 0)
gif += b"\x21\xf9\x04\x00\x00\x00\x00\x00"
gif += b"\x2c" + struct.pack("<HHHHB", 3, 2, 4, 3, 0x80 | 1) + b"".join(bytes(t) for t in table)
gif += lzw_plain(frame, 3) + b"\x3b"
open(f"{d}/gif_small.gif", "wb").write(gif)
exp = np.zeros((8, 10, 4), np.uint8)
for k, i in enumerate(frame):
    y, x = 2 + k // 4, 3 + k % 4
    exp[y, x] = list(table[i]) + [255] if i < 4 else [0, 0, 0, 255]
expect("gif_small", exp)

# An interlaced 5 x 10 frame filling its screen: rows stored 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
rows = rng.integers(0, 4, (10, 5)).astype(int)
order = [y for start, step in ((0, 8), (4, 8), (2, 4), (1, 2)) for y in range(start, 10, step)]
gif = b"GIF89a" + struct.pack("<HHBBB", 5, 10, 0, 0, 0)
gif += b"\x2c" + struct.pack("<HHHHB", 0, 0, 5, 10, 0x80 | 0x40 | 1) + b"".join(bytes(t) for t in table)
gif += lzw_plain([int(v) for y in order for v in rows[y]], 3) + b"\x3b"
open(f"{d}/gif_interlaced.gif", "wb").write(gif)
expect("gif_interlaced", np.array([[list(table[i]) + [255] for i in r] for r in rows], np.uint8))
print("ok")
)PY";

// Expected size and raw RGBA bytes, four per pixel. The width stays 0 when the file is missing or
// has no header, which Check refuses before decoding.
struct Expected {
  int width = 0, height = 0;
  std::string pixels;
};

Expected ReadExpected(const std::string& path) {
  const std::string text = kvtest::ReadFile(path);
  Expected e;
  // Only the first newline ends the header; later bytes of that value are pixel data.
  const size_t line = text.find('\n');
  if (line == std::string::npos || std::sscanf(text.c_str(), "%d %d", &e.width, &e.height) != 2)
    return e;
  e.pixels = text.substr(line + 1);
  return e;
}

// The Python script runs once for the whole suite, and the tests then read its files from one
// shared directory. Check does the comparison for the formats; the other tests use the files
// directly for ownership and damage cases.
class ImageDecode : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new kvtest::TempDir();
    std::string program = kWriter;
    // Replaces the first OUT in the script, the one assigned to d, with the quoted directory path.
    program.replace(program.find("OUT"), 3, "'" + dir_->path() + "'");
    // The script prints ok as its last step, so one that stops halfway through the files fails the
    // setup.
    ASSERT_EQ(kvtest::RunPython(program), "ok\n");
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static std::string Path(const std::string& name) { return dir_->File(name); }

  // Decodes `file` and compares it with PIL's pixels, every channel within `tolerance`.
  static void Check(const std::string& name, const std::string& file, int tolerance) {
    // Names the case in failure messages, as the tests call this in a loop. A fatal assertion
    // leaves just this function, so the loop goes on to the next name.
    SCOPED_TRACE(name);
    const std::string data = kvtest::ReadFile(Path(file));
    const Expected e = ReadExpected(Path(name + ".rgba"));
    ASSERT_GT(e.width, 0);
    int32_t w = 0, h = 0;
    uint8_t* pixels = nullptr;
    // The decoder is chosen from the file's bytes, not its extension, so identification is tested
    // along with decoding.
    switch (Image_Identify(data.data(), uint32_t(data.size()))) {
      case kImagePNG:
        // The last argument forbids the global-scale reduction, keeping the size equal to the
        // expected one.
        pixels = ReadPNG(data.data(), uint32_t(data.size()), &w, &h, false);
        break;
      case kImageGIF:
        pixels = GIF_DecodeFromMemory(data.data(), uint32_t(data.size()), &w, &h);
        break;
      case kImageJPEG:
        pixels = JPEG_DecodeFromMemory(data.data(), uint32_t(data.size()), &w, &h);
        break;
      default:
        FAIL() << "not identified";
    }
    ASSERT_NE(pixels, nullptr);
    ASSERT_EQ(w, e.width);
    ASSERT_EQ(h, e.height);
    // Guards the loop below, which indexes the decoded pixels by the length of the expected data.
    ASSERT_EQ(e.pixels.size(), size_t(w) * size_t(h) * 4);
    int worst = 0;
    size_t worstAt = 0;
    for (size_t i = 0; i < e.pixels.size(); ++i) {
      // The expected bytes sit in a string whose char may be signed; without the cast a byte of
      // 200 could count as -56.
      const int diff = std::abs(int(pixels[i]) - int(uint8_t(e.pixels[i])));
      if (diff > worst) {
        worst = diff;
        worstAt = i;
      }
    }
    // Reports the worst byte once instead of each difference. Offset 150 is pixel 37, channel 2,
    // which in a 37-pixel-wide image lies at the start of the second row.
    EXPECT_LE(worst, tolerance) << "pixel " << worstAt / 4 << " channel " << worstAt % 4;
    KV_FREE(pixels);
  }

  static kvtest::TempDir* dir_;
};
kvtest::TempDir* ImageDecode::dir_ = nullptr;

TEST_F(ImageDecode, PngOfEveryKindMatchesPil) {
  for (const char* name :
       {"grey", "grey_trns", "grey_alpha", "grey_1bit", "rgb", "rgb_trns", "rgba", "palette",
        "palette_trns", "palette_4bit", "rgba16", "grey16", "interlaced"})
    Check(name, std::string(name) + ".png", 0);
}

// PIL decodes the same compressed file, so compression loss does not count; the tolerance of 1
// covers small differences between the two decoders.
TEST_F(ImageDecode, JpegMatchesPilWithinOne) {
  for (const char* name : {"jpeg_grey", "jpeg_rgb", "jpeg_cmyk"})
    Check(name, std::string(name) + ".jpg", 1);
}

// The expected pixels come from the script's own index arrays rather than from a PIL decode. In
// gif_small, indices 5 and 7 lie past the four-entry table and must be opaque black, while the
// screen around the frame must be transparent black.
TEST_F(ImageDecode, GifFirstFrameOnItsScreen) {
  // Index 0 transparent, a second frame ignored; a frame smaller than the screen with
  // indices past its table; an interlaced frame.
  for (const char* name : {"gif_trns", "gif_small", "gif_interlaced"})
    Check(name, std::string(name) + ".gif", 0);
}

TEST_F(ImageDecode, EachPngDecodeOwnsItsPixels) {
  const std::string a = kvtest::ReadFile(Path("rgb.png"));
  const std::string b = kvtest::ReadFile(Path("rgba16.png"));
  int32_t wa, ha, wb, hb;
  uint8_t* first = ReadPNG(a.data(), uint32_t(a.size()), &wa, &ha, false);
  // The first image is still held while the second, of another size and depth, is decoded. A
  // buffer shared between decodes would show up as changed bytes in the first.
  uint8_t* second = ReadPNG(b.data(), uint32_t(b.size()), &wb, &hb, false);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(wa, 37);
  EXPECT_EQ(wb, 11);
  // Asking for a size meanwhile leaves both images alone.
  int32_t sw, sh;
  EXPECT_TRUE(ReadPNG_GetSize(a.data(), uint32_t(a.size()), &sw, &sh));
  EXPECT_EQ(sw, 37);
  EXPECT_EQ(sh, 23);
  const Expected e = ReadExpected(Path("rgb.rgba"));
  // Compared last, after the second decode and the size query have both had a chance to disturb
  // it.
  EXPECT_EQ(std::memcmp(first, e.pixels.data(), e.pixels.size()), 0);
  ReadPNG_FreeState(first);
  ReadPNG_FreeState(second);
}

TEST_F(ImageDecode, DamagedAndForeignData) {
  int32_t w = 0, h = 0;
  const std::string text = "this is not an image at all";
  EXPECT_EQ(ReadPNG(text.data(), uint32_t(text.size()), &w, &h, false), nullptr);
  // A failed decode reports -1 for both sizes, and the size query does the same.
  EXPECT_EQ(w, -1);
  EXPECT_EQ(h, -1);
  EXPECT_FALSE(ReadPNG_GetSize(text.data(), uint32_t(text.size()), &w, &h));
  EXPECT_EQ(w, -1);
  // Truncated PNGs fail cleanly at every cut; a truncated JPEG still gives its size.
  const std::string png = kvtest::ReadFile(Path("rgba.png"));
  // The cuts fall at different stages: 8 leaves just the signature, 20 ends inside the header
  // chunk, and 40 inside the next chunk's length and type. The closing chunk takes 12 bytes, so
  // removing 13 also takes the last checksum byte of the chunk before it.
  for (size_t cut : {size_t(8), size_t(20), size_t(40), png.size() / 2, png.size() - 13}) {
    EXPECT_EQ(ReadPNG(png.data(), uint32_t(cut), &w, &h, false), nullptr) << cut;
    EXPECT_EQ(w, -1);
  }
  const std::string jpg = kvtest::ReadFile(Path("jpeg_rgb.jpg"));
  // The header lies in the part that is kept, so the decoder can still return an image of the full
  // 48 x 32.
  uint8_t* part = JPEG_DecodeFromMemory(jpg.data(), uint32_t(jpg.size() * 2 / 3), &w, &h);
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(w, 48);
  EXPECT_EQ(h, 32);
  KV_FREE(part);
  const std::string gif = kvtest::ReadFile(Path("gif_small.gif"));
  // Nine bytes hold the six-byte signature, the screen width and half of the height, so the screen
  // description is incomplete.
  EXPECT_EQ(GIF_DecodeFromMemory(gif.data(), 9, &w, &h), nullptr);
  EXPECT_EQ(GIF_DecodeFromMemory(text.data(), uint32_t(text.size()), &w, &h), nullptr);
}

TEST_F(ImageDecode, JpegLibraryErrorsRaiseTheRuntimeError) {
  // A start-of-image marker followed by garbage: the library gives up on the header.
  const std::string bad = std::string("\xFF\xD8\xFF\xC0\x00\x03\x00", 7) + std::string(40, '\x11');
  // The sizes start at 5 so that the 0 checked below shows the width was reset before the error
  // was raised.
  int32_t w = 5, h = 5;
  EXPECT_THROW(JPEG_DecodeFromMemory(bad.data(), uint32_t(bad.size()), &w, &h), VMError);
  EXPECT_EQ(w, 0);
}

TEST(ImageDownscale, GlobalScaleHalvesScalableImages) {
  // Both sides are divided by the scale and truncated: 100 x 60 at 4 gives 25 x 15, and 7 x 5 at 2
  // gives 3 x 2. With 100 x 1 the height would fall to 0, so the image keeps its full size in both
  // directions. The flag turns the reduction off altogether.
  struct Case {
    int width, height, scale;
    bool allow;
    int wantWidth, wantHeight;
  } cases[] = {
      {100, 60, 4, true, 25, 15},
      {100, 1, 4, true, 100, 1},
      {100, 60, 4, false, 100, 60},
      {7, 5, 2, true, 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    // The PNG goes through the script's binary output, since printing it as text would change its
    // bytes.
    const std::string program =
        "import io,sys\nfrom PIL import Image\nb=io.BytesIO()\nImage.new('RGBA',(" +
        std::to_string(c.width) + "," + std::to_string(c.height) +
        "),(200,100,50,255)).save(b,'PNG')\nsys.stdout.buffer.write(b.getvalue())\n";
    const std::string png = kvtest::RunPython(program);
    // The scale is global, so it is set just for the decode and returned to 1 before the
    // assertions; a failing one then cannot leave it set for later tests.
    g_TextureGlobalScale = c.scale;
    int32_t w, h;
    uint8_t* pixels = ReadPNG(png.data(), uint32_t(png.size()), &w, &h, c.allow);
    g_TextureGlobalScale = 1;
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(w, c.wantWidth);
    EXPECT_EQ(h, c.wantHeight);
    // The source has a single colour, so averaging must leave red at 200 and alpha at 255.
    EXPECT_EQ(pixels[0], 200);
    EXPECT_EQ(pixels[3], 255);
    ReadPNG_FreeState(pixels);
  }
}

TEST(ImageDownscale, BoxAveragesTwoByTwoTruncated) {
  // A 4 x 2 image to 2 x 1: each target pixel averages its 2 x 2 block, alpha included.
  uint8_t source[4 * 2 * 4];
  // The largest value is 31 * 7 = 217, so no byte wraps and neighbouring bytes all differ.
  for (int i = 0; i < 32; ++i) source[i] = uint8_t(i * 7);
  uint8_t target[2 * 4];
  Image_DownscaleBox(source, 4, 2, target, 2, 1);
  for (int x = 0; x < 2; ++x)
    for (int c = 0; c < 4; ++c) {
      // For the first target byte the sources are bytes 0, 4, 16 and 20, with values 0, 28, 112
      // and 140; their sum of 280 gives 70.
      const int a = source[(2 * x) * 4 + c], b = source[(2 * x + 1) * 4 + c];
      // 16 is the length of one source row in bytes, four pixels of four channels, so these two
      // samples come from the second row.
      const int d = source[16 + (2 * x) * 4 + c], e = source[16 + (2 * x + 1) * 4 + c];
      EXPECT_EQ(target[x * 4 + c], (a + b + d + e) / 4);
    }
}

}  // namespace
