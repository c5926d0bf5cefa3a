// GIFs recorded from surfaces on the offscreen device and read back by PIL: frames, the
// loop and delays, the colour cube, the quantiser's fixed black and white, the background
// index, the size floor of the quantiser, and unknown handles.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "data/buffer.h"
#include "data/buffer_table.h"
#include "gfx/surface_fixture.h"
#include "run/misc_builtins.h"
#include "sprite/gif_encoder.h"

namespace kvtest {
namespace {

using GifTest = SurfaceTest;

constexpr uint32_t kWhiteWord = 0xFFFFFFFFu;

// Runs a hook as a built-in call with both context pointers null. The arguments are taken by
// value, so the routine gets a writable array that lives until the result has been read as a
// number.
double CallHook(TBuiltinRoutine routine, std::vector<RValue> args) {
  RValue result;
  routine(result, nullptr, nullptr, int(args.size()), args.data());
  return Num(result);
}

// Packs a cube entry as an opaque word with red in the low byte, the layout FrameRGB's words are
// compared in. Entry 224 is (239, 15, 31), which gives 0xFF1F0FEF.
uint32_t CubeWord(int index) {
  uint8_t r, g, b;
  Gif_CubeColour(index, &r, &g, &b);
  return 0xFF000000u | r | uint32_t(g) << 8 | uint32_t(b) << 16;
}

// Frame count, loop, and per frame its duration, then its palette indices.
std::string GifReport(const std::string& file) {
  // The duration belongs to the current frame, so the script seeks before reading it. An image
  // without the format_version attribute prints an empty first field, hence the leading space in
  // the expected reports.
  return RunPython(
      "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
      "print(im.format_version if hasattr(im, 'format_version') else '', im.n_frames, "
      "im.info.get('loop'), im.info.get('background'))\n"
      "for i in range(im.n_frames):\n"
      "  im.seek(i)\n"
      "  print(im.info.get('duration'))\n",
      file);
}

std::vector<uint32_t> FrameRGB(const std::string& file) {
  return PilPixels(file, "RGB");
}

std::vector<uint32_t> Indices(const std::string& file) {
  // The image is not converted to RGB, so getdata yields palette indices rather than colours.
  const std::string out = RunPython(
      "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
      "print(' '.join(str(p) for p in im.getdata()))\n",
      file);
  std::vector<uint32_t> v;
  size_t at = 0;
  while (at < out.size()) {
    // Both spaces and the final newline end a number. An empty piece is skipped, and without a
    // further separator the rest of the text is the last number.
    size_t end = out.find_first_of(" \n", at);
    if (end == std::string::npos) end = out.size();
    if (end > at) v.push_back(uint32_t(std::stoul(out.substr(at, end - at))));
    at = end + 1;
  }
  return v;
}

TEST_F(GifTest, FramesLoopForEverWithTheirDelay) {
  const int32_t surface = SurfaceWith(32, 24, std::vector<uint32_t>(32 * 24, 0xFF336699u));
  const int32_t gif = Gif_Open(32, 24, 0);
  ASSERT_GE(gif, 0);
  // A delay of 7 is in hundredths of a second and PIL reports milliseconds, so each of the three
  // frames must read back as 70.
  for (int quality : {0, 2, 3}) EXPECT_EQ(Gif_AddSurface(gif, surface, 7, 0, 0, quality), 0);
  EXPECT_EQ(Gif_Save(gif, "anim/three.gif"), 0);
  ASSERT_TRUE(Exists("anim/three.gif"));
  std::FILE* f = std::fopen(Path("anim/three.gif").c_str(), "rb");
  char tag[6] = {};
  ASSERT_EQ(std::fread(tag, 1, 6, f), 6u);
  std::fclose(f);
  // The tag array has no terminating zero, so the length is given explicitly.
  EXPECT_EQ(std::string(tag, 6), "GIF89a");
  EXPECT_EQ(GifReport(Path("anim/three.gif")), " 3 0 0\n70\n70\n70\n");
  // A successful save ends the handle: saving it again fails, and no gif is left open.
  EXPECT_EQ(Gif_Save(gif, "again.gif"), -1);
  EXPECT_EQ(Gif_OpenCount(), 0);
}

TEST_F(GifTest, QualityZeroUsesTheCubeAndTheBackgroundBeyondTheSurface) {
  // The three multipliers spread the channels over the cube: pixel 1 has red 37, green 91 and blue
  // 13, the word 0xFF0D5B25.
  std::vector<uint32_t> pixels;
  for (int i = 0; i < 16 * 8; ++i)
    pixels.push_back(0xFF000000u | uint32_t(i * 37 % 256) | uint32_t(i * 91 % 256) << 8 |
                     uint32_t(i * 13 % 256) << 16);
  const int32_t surface = SurfaceWith(16, 8, pixels);
  // A pure red background: cube index 224.
  const int32_t gif = Gif_Open(20, 10, Gif_CubeIndex(0x0000FF));
  EXPECT_EQ(Gif_CubeIndex(0x0000FF), 224);
  // The offset 2, 0 makes gif column 0 show surface column 2. The 16-pixel surface therefore
  // covers columns 0 to 13 and rows 0 to 7, and the remainder of the 20 x 10 frame takes the
  // background index.
  ASSERT_EQ(Gif_AddSurface(gif, surface, 1, 2, 0, 0), 0);
  EXPECT_EQ(Gif_Save(gif, "cube.gif"), 0);
  EXPECT_EQ(GifReport(Path("cube.gif")), " 1 0 224\n10\n");
  const std::vector<uint32_t> rgb = FrameRGB(Path("cube.gif"));
  const std::vector<uint32_t> index = Indices(Path("cube.gif"));
  ASSERT_EQ(rgb.size(), 200u);
  ASSERT_EQ(index.size(), 200u);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) {
      const int sx = x + 2;
      const bool inside = sx < 16 && y < 8;
      const int expected = inside ? Gif_CubeIndex(pixels[size_t(y * 16 + sx)]) : 224;
      // The index and the colour are checked separately: the first shows which entry was chosen,
      // the second that the stored palette really holds the cube's colour there.
      ASSERT_EQ(int(index[size_t(y * 20 + x)]), expected) << x << "," << y;
      ASSERT_EQ(rgb[size_t(y * 20 + x)], CubeWord(expected)) << x << "," << y;
    }
}

TEST_F(GifTest, TheQuantiserKeepsBlackAndWhiteExactAndTheRestBlack) {
  std::vector<uint32_t> pixels;
  // A fixed seed and wrapping unsigned arithmetic give the same pixels on each run. About a
  // quarter are forced to black and a quarter to white, so both are common among the varied
  // colours.
  uint32_t seed = 12345;
  for (int i = 0; i < 30 * 30; ++i) {
    seed = seed * 1103515245u + 12345u;
    const uint32_t kind = (seed >> 16) % 4;
    pixels.push_back(kind == 0 ? 0xFF000000u : kind == 1 ? 0xFFFFFFFFu : 0xFF000000u | (seed >> 8));
  }
  const int32_t surface = SurfaceWith(30, 30, pixels);
  // Quality 0 is left out because its cube cannot hold pure white: the nearest index, 255, stands
  // for (239, 239, 223).
  for (int quality : {1, 2, 3}) {
    const int32_t gif = Gif_Open(34, 30, 0);
    ASSERT_EQ(Gif_AddSurface(gif, surface, 3, 0, 0, quality), 0);
    const std::string name = "q" + std::to_string(quality) + ".gif";
    ASSERT_EQ(Gif_Save(gif, name.c_str()), 0);
    const std::vector<uint32_t> rgb = FrameRGB(Path(name));
    ASSERT_EQ(rgb.size(), size_t(34 * 30));
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 34; ++x) {
        const uint32_t got = rgb[size_t(y * 34 + x)];
        // The gif is four columns wider than the surface, and those columns must come out black.
        if (x >= 30) {
          ASSERT_EQ(got, 0xFF000000u) << "quality " << quality << " at " << x << "," << y;
          continue;
        }
        const uint32_t want = pixels[size_t(y * 30 + x)];
        // Other colours may be approximated by the map, so they are not compared.
        if (want == 0xFF000000u || want == 0xFFFFFFFFu) {
          ASSERT_EQ(got, want) << "quality " << quality << " at " << x << "," << y;
        }
      }
  }
}

// The limit counts the gif's pixels, not the surface's: the 8 x 8 surface has 64 in all cases, yet
// 1 x 503 is accepted and 20 x 25 = 500 is refused. Quality 0 has no such floor.
TEST_F(GifTest, TheQuantiserNeedsFiveHundredAndThreePixels) {
  const int32_t surface = SurfaceWith(8, 8, std::vector<uint32_t>(64, kWhiteWord));
  struct Case {
    int width, height, quality;
    const char* error;
  };
  for (const Case& c :
       {Case{20, 25, 1, "Gif too small"}, Case{20, 25, 2, "Gif too small"},
        Case{20, 25, 3, "Gif too small"}, Case{20, 25, 0, ""}, Case{1, 503, 3, ""}}) {
    const int32_t gif = Gif_Open(c.width, c.height, 0);
    // When the call raises an error the assignment never happens; -2 keeps that apart from a
    // returned 0 or -1.
    int32_t result = -2;
    EXPECT_EQ(ErrorOf([&] { result = Gif_AddSurface(gif, surface, 1, 0, 0, c.quality); }), c.error)
        << c.width << " x " << c.height << " quality " << c.quality;
    if (!*c.error) {
      EXPECT_EQ(result, 0);
    }
    // A refused frame leaves the gif usable: it can still be saved, and saving also gives its
    // handle back. The returned buffer belongs to the test, which frees it.
    const int32_t buffer = Gif_SaveBuffer(gif);
    ASSERT_GE(buffer, 0);
    IBuffer* b = Buffer_Get(buffer);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b->data), 6), "GIF89a");
    Buffer_Free(buffer);
  }
}

TEST_F(GifTest, TheBuiltInsAnswerMinusOneForUnknownHandlesAndSurfaces) {
  Gif_RegisterHooks();
  const MiscHooks& h = g_MiscHooks;
  EXPECT_EQ(ErrorOf([&] { CallHook(h.gifOpen, {RValue(10)}); }),
            "gif_open: must specify dimensions for gif");
  const double gif = CallHook(h.gifOpen, {RValue(24), RValue(24), RValue(0xFF)});
  ASSERT_GE(gif, 0);
  // First an unknown gif with a surface, then the open gif with an unknown surface; either one is
  // enough for -1.
  EXPECT_EQ(CallHook(h.gifAddSurface, {RValue(gif + 1), RValue(0), RValue(1)}), -1);
  EXPECT_EQ(CallHook(h.gifAddSurface, {RValue(gif), RValue(98765), RValue(1)}), -1);
  const int32_t surface = SurfaceWith(4, 4, std::vector<uint32_t>(16, 0xFF00FF00u));
  EXPECT_EQ(CallHook(h.gifAddSurface,
                     {RValue(gif), RValue(surface), RValue(4), RValue(1), RValue(1), RValue(0)}),
            0);
  // Failed saves on another handle must not disturb the open gif, which is saved successfully just
  // below.
  EXPECT_EQ(CallHook(h.gifSave, {RValue(gif + 5), RValue("x.gif")}), -1);
  EXPECT_EQ(CallHook(h.gifSaveBuffer, {RValue(gif + 5)}), -1);
  const double buffer = CallHook(h.gifSaveBuffer, {RValue(gif)});
  ASSERT_GE(buffer, 0);
  IBuffer* b = Buffer_Get(int32_t(buffer));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->data[b->usedSize - 1], 0x3B);  // the trailer
  Buffer_Free(int32_t(buffer));
  // The handle's slot is free again.
  EXPECT_EQ(CallHook(h.gifOpen, {RValue(2), RValue(2)}), gif);
  // The reopened gif got the same number, so the old variable names it; saving closes it and the
  // buffer is freed at once.
  Buffer_Free(Gif_SaveBuffer(int32_t(gif)));
}

TEST_F(GifTest, OpenRefusesSizesItsBuffersCannotHoldAndOpensNothing) {
  Gif_RegisterHooks();
  const MiscHooks& h = g_MiscHooks;
  // The count is compared with its value at the start, so gifs left open elsewhere do not matter.
  const int32_t open = Gif_OpenCount();
  struct Case {
    int width, height;
  };
  // 8193 x 8192 is 67117056 pixels and 65535 x 1025 is 67173375, both just over the limit. 65536 x
  // 1 has few pixels but one side too long.
  for (const Case c : {Case{65535, 65535}, Case{8193, 8192}, Case{65535, 1025}, Case{0, 5},
                       Case{5, -1}, Case{65536, 1}}) {
    const std::string size = std::to_string(c.width) + " x " + std::to_string(c.height);
    EXPECT_EQ(ErrorOf([&] {
                CallHook(h.gifOpen, {RValue(c.width), RValue(c.height)});
              }),
              "gif_open: a gif of " + size +
                  " pixels is not allowed (each side 1 to 65535, at most 67108864 pixels)")
        << size;
    // The same sizes passed to the function directly give -1 instead of the error raised by the
    // hook.
    EXPECT_EQ(Gif_Open(c.width, c.height, 0), -1) << size;
  }
  EXPECT_EQ(Gif_OpenCount(), open);
  // The largest allowed sizes still open.
  for (const Case c : {Case{8192, 8192}, Case{65535, 1024}}) {
    const int32_t gif = Gif_Open(c.width, c.height, 0);
    EXPECT_GE(gif, 0) << c.width;
    Buffer_Free(Gif_SaveBuffer(gif));
  }
}

}  // namespace
}  // namespace kvtest
