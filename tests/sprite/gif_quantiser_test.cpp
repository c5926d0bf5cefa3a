// The colour cube and the network quantiser without a device: the cube's entries and
// indices, the quantiser's argument checks, its fixed black and white, and a lookup that
// always finds a closest entry of the sorted map.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "sprite/gif_encoder.h"
#include "support/builtin_call.h"

namespace {

TEST(GifCubeTest, IndicesAndColoursFollowTheThreeThreeTwoSplit) {
  struct Case {
    uint32_t colour;
    int index;
  };
  for (const Case& c : {Case{0x000000, 0}, Case{0xFFFFFF, 255}, Case{0x0000FF, 224},
                        Case{0x00FF00, 28}, Case{0xFF0000, 3}, Case{0x40201F, 1 * 4 + 1}}) {
    EXPECT_EQ(Gif_CubeIndex(c.colour), c.index) << std::hex << c.colour;
  }
  uint8_t r, g, b;
  Gif_CubeColour(224, &r, &g, &b);
  EXPECT_EQ(r, 239);
  EXPECT_EQ(g, 15);
  EXPECT_EQ(b, 31);
  Gif_CubeColour(255, &r, &g, &b);
  EXPECT_EQ(r, 239);
  EXPECT_EQ(g, 239);
  EXPECT_EQ(b, 223);
  // Every entry maps back to its own index.
  for (int i = 0; i < 256; ++i) {
    Gif_CubeColour(i, &r, &g, &b);
    EXPECT_EQ(Gif_CubeIndex(r | uint32_t(g) << 8 | uint32_t(b) << 16), i);
  }
}

TEST(GifQuantiserTest, RefusesBadSampleFactorsAndSmallImages) {
  for (int sample : {0, 31, -1})
    EXPECT_EQ(kvtest::ErrorOf([&] { GifQuantiser q(sample); }), "Sample must be 1..30") << sample;
  std::vector<uint32_t> pixels(503, 0xFF808080u);
  GifQuantiser q(10);
  EXPECT_EQ(kvtest::ErrorOf([&] { q.SetPixels(pixels.data(), 502); }), "Gif too small");
  EXPECT_EQ(kvtest::ErrorOf([&] { q.SetPixels(pixels.data(), 503); }), "");
}

int Distance(const GifQuantiser& q, int i, int r, int g, int b) {
  uint8_t mr, mg, mb;
  q.MapEntry(i, &mr, &mg, &mb);
  return std::abs(mr - r) + std::abs(mg - g) + std::abs(mb - b);
}

TEST(GifQuantiserTest, LookupFindsAClosestEntryAndBlackAndWhiteStayExact) {
  for (int sample : {1, 10, 30}) {
    std::vector<uint32_t> pixels;
    uint32_t seed = 99u + uint32_t(sample);
    for (int i = 0; i < 4000; ++i) {
      seed = seed * 1664525u + 1013904223u;
      pixels.push_back(i % 7 == 0 ? 0xFF000000u : i % 11 == 0 ? 0xFFFFFFFFu : seed | 0xFF000000u);
    }
    GifQuantiser q(sample);
    q.SetPixels(pixels.data(), int(pixels.size()));
    q.Process();
    for (uint32_t p : {0x000000u, 0xFFFFFFu}) {
      const int r = int(p & 255u), g = int((p >> 8) & 255u), b = int((p >> 16) & 255u);
      EXPECT_EQ(Distance(q, q.Lookup(b, g, r), r, g, b), 0) << "sample " << sample;
    }
    for (size_t k = 0; k < pixels.size(); k += 13) {
      const uint32_t p = pixels[k];
      const int r = int(p & 255u), g = int((p >> 8) & 255u), b = int((p >> 16) & 255u);
      const int found = q.Lookup(b, g, r);
      ASSERT_GE(found, 0);
      int best = 1 << 30;
      for (int i = 0; i < 256; ++i) best = std::min(best, Distance(q, i, r, g, b));
      ASSERT_EQ(Distance(q, found, r, g, b), best) << "sample " << sample << " pixel " << k;
    }
    // The map is sorted by green.
    for (int i = 1; i < 256; ++i) {
      uint8_t r0, g0, b0, r1, g1, b1;
      q.MapEntry(i - 1, &r0, &g0, &b0);
      q.MapEntry(i, &r1, &g1, &b1);
      ASSERT_LE(g0, g1) << i;
    }
  }
}

TEST(GifQuantiserTest, AGradientIsRepresentedClosely) {
  // 64 x 64 pixels of a two-channel gradient: the map lands near every pixel (a mix-up of
  // channels or a network that does not learn leaves errors many times larger).
  std::vector<uint32_t> pixels;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      pixels.push_back(0xFF000000u | uint32_t(x * 4) | uint32_t(y * 4) << 8 | 0x400000u);
  for (int sample : {1, 10}) {
    GifQuantiser q(sample);
    q.SetPixels(pixels.data(), int(pixels.size()));
    q.Process();
    double total = 0;
    for (uint32_t p : pixels) {
      const int r = int(p & 255u), g = int((p >> 8) & 255u), b = int((p >> 16) & 255u);
      total += Distance(q, q.Lookup(b, g, r), r, g, b);
    }
    EXPECT_LT(total / double(pixels.size()), 20.0) << "sample " << sample;
  }
}

}  // namespace
