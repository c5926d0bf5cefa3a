// Colour conversions: hue, saturation and value on the 0..255 scale and back, merging
// with its rounding and wrap, and the byte record's order.
#include <gtest/gtest.h>

#include <vector>

#include "sprite/graphics_builtins.h"

namespace {

struct Hsv {
  double h, s, v;
};

TEST(PlatformColourTest, PackedColoursToHsv) {
  struct Case {
    uint32_t colour;
    Hsv hsv;
  };
  const std::vector<Case> cases = {
      {0x0000FF, {0, 255, 255}},      // red
      {0xFF0000, {170, 255, 255}},    // blue
      {0x00FF00, {85, 255, 255}},     // green
      {0x000000, {0, 0, 0}},          // black
      {0x808080, {0, 0, 128}},        // grey
      {0xFF0000FF, {0, 255, 255}},    // the top byte is ignored
      {0xFF00FF, {212.5, 255, 255}},  // magenta: 300 degrees
  };
  for (const Case& c : cases) {
    double h, s, v;
    GR_Colour_ToHSV(c.colour, &h, &s, &v);
    EXPECT_NEAR(h, c.hsv.h, 1e-4) << std::hex << c.colour;
    EXPECT_NEAR(s, c.hsv.s, 1e-4) << std::hex << c.colour;
    EXPECT_NEAR(v, c.hsv.v, 1e-4) << std::hex << c.colour;
  }
}

TEST(PlatformColourTest, HsvToPackedColoursAndBack) {
  EXPECT_EQ(GR_Colour_HSVToRGB(255, 255, 255), 0x0000FFu);  // a full turn is red again
  EXPECT_EQ(GR_Colour_HSVToRGB(0, 255, 255), 0x0000FFu);
  EXPECT_EQ(GR_Colour_HSVToRGB(170, 255, 255), 0xFF0000u);
  EXPECT_EQ(GR_Colour_HSVToRGB(10, 0, 200), 0xC8C8C8u);
  // Every colour with full saturation and value survives the round trip within a step.
  for (uint32_t c : {0x0000FFu, 0x00FF00u, 0xFF0000u, 0x00FFFFu, 0xFF00FFu, 0x3080FFu}) {
    double h, s, v;
    GR_Colour_ToHSV(c, &h, &s, &v);
    const uint32_t back = GR_Colour_HSVToRGB(h, s, v);
    for (int shift = 0; shift < 24; shift += 8)
      EXPECT_LE(std::abs(int((back >> shift) & 255) - int((c >> shift) & 255)), 1) << std::hex << c;
  }
  uint8_t record[3];
  GR_Colour_HSVToBytes(0, 255, 255, record);
  EXPECT_EQ(record[0], 0);  // blue first
  EXPECT_EQ(record[2], 255);
}

TEST(PlatformColourTest, MergeRoundsHalfToEvenAndWraps) {
  EXPECT_EQ(GR_Colour_Merge(0x000000, 0xFFFFFF, 0.5), 0x808080u);  // 127.5 -> 128
  EXPECT_EQ(GR_Colour_Merge(0x000000, 0x010101, 0.5), 0x000000u);  // 0.5 -> 0
  EXPECT_EQ(GR_Colour_Merge(0x000000, 0x030303, 0.5), 0x020202u);  // 1.5 -> 2
  EXPECT_EQ(GR_Colour_Merge(0x000000, 0xFFFFFF, 2.0), 0xFEFEFEu);  // 510 wraps to 254
  EXPECT_EQ(GR_Colour_Merge(0x0000FF, 0x000000, 2.0), 0x000001u);  // -255 wraps to 1
  EXPECT_EQ(GR_Colour_Merge(0x112233, 0x445566, 0.0), 0x112233u);
  EXPECT_EQ(GR_Colour_Merge(0x112233, 0x445566, 1.0), 0x445566u);
}

TEST(PlatformColourTest, ClampAndByteRecords) {
  float out[3];
  GR_Colour_ClampRGB(out, -4.0f, 300.0f, 12.5f);
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_EQ(out[1], 255.0f);
  EXPECT_EQ(out[2], 12.5f);
  uint8_t record[3];
  GR_Colour_SetBytesRGB(record, 0x11, 0x22, 0x33);
  EXPECT_EQ(record[0], 0x33);
  EXPECT_EQ(record[1], 0x22);
  EXPECT_EQ(record[2], 0x11);
  EXPECT_EQ(GR_Colour_BytesToInt(record), 0x332211u);
}

}  // namespace
