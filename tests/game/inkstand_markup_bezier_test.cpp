// The Bezier path: the length table and the rewriting of quads into curve parameters.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <vector>

#include "game/inkstand/inkstand_bezier.h"
#include "support/test_support.h"

namespace {

using inkstand::BezierPath;
using inkstand::BezierPath_Measure;
using inkstand::BezierPath_PlaceQuads;

constexpr size_t kVertex = 44, kQuad = 264;

// A quad of six vertices with the positions of the generator's vertex order (top-left,
// bottom-right, bottom-left, bottom-right, top-left, top-right) and a marker in every other
// field, so that the pass can be seen to touch only x and y.
void PutQuad(std::vector<uint8_t>& data, float l, float t, float r, float b) {
  const float xs[6] = {l, r, l, r, l, r}, ys[6] = {t, b, b, b, t, t};
  for (int v = 0; v < 6; ++v) {
    float fields[11];
    for (float& f : fields) f = 77.5f;
    fields[0] = xs[v];
    fields[1] = ys[v];
    const size_t at = data.size();
    data.resize(at + kVertex);
    std::memcpy(data.data() + at, fields, kVertex);
  }
}

float FloatAt(const std::vector<uint8_t>& data, size_t at) {
  float f;
  std::memcpy(&f, data.data() + at, 4);
  return f;
}

TEST(InkstandMarkupBezier, TheLengthTableEqualsPythonsSumOfTheSameSamples) {
  const double curve[6] = {40, -90, 130, 110, 210, 15};
  const BezierPath path = BezierPath_Measure(curve);
  ASSERT_TRUE(path.inUse);
  const std::string out = kvtest::RunPython(R"(
import math
x1, y1, x2, y2, x3, y3 = 40.0, -90.0, 130.0, 110.0, 210.0, 15.0
step = 0.0526315789473684
t, px, py, total = step, 0.0, 0.0, 0.0
for k in range(19):
    u = 1 - t
    x = (3 * u * u * t * x1 + 3 * u * t * t * x2) + t * t * t * x3
    y = (3 * u * u * t * y1 + 3 * u * t * t * y2) + t * t * t * y3
    total += math.sqrt((x - px) ** 2 + (y - py) ** 2)
    px, py = x, y
    print(repr(total))
    t += step
print(repr(t - step))
)");
  std::istringstream in(out);
  EXPECT_EQ(path.lengths[0], 0);
  for (int k = 1; k < 20; ++k) {
    double expected = 0;
    in >> expected;
    EXPECT_EQ(path.lengths[k], expected) << k;  // the same operations, the same doubles
  }
  double lastT = 0;
  in >> lastT;
  EXPECT_EQ(lastT, 0.9999999999999993);
}

TEST(InkstandMarkupBezier, ACurveWhoseSecondPointIsItsEndIsNotUsed) {
  const double zeros[6] = {};
  const double same[6] = {50, 20, 300, -10, 50.000001, 20};
  for (const double* curve : {zeros, same}) {
    const BezierPath path = BezierPath_Measure(curve);
    EXPECT_FALSE(path.inUse);
    EXPECT_EQ(path.Length(), 0);
  }
  const double justApart[6] = {50, 20, 300, -10, 50, 20.001};
  EXPECT_TRUE(BezierPath_Measure(justApart).inUse);
}

// The straight curve of length 300: t is the centre's share of the length.
class InkstandMarkupBezierStraight : public ::testing::Test {
 protected:
  const double curve[6] = {100, 0, 200, 0, 300, 0};
  BezierPath path = BezierPath_Measure(curve);
};

TEST_F(InkstandMarkupBezierStraight, QuadsTakeTheParameterOfTheirCentre) {
  EXPECT_NEAR(path.Length(), 300, 1e-9);
  std::vector<uint8_t> data;
  PutQuad(data, 140, -5, 160, 15);  // centre 150: half way
  PutQuad(data, 290, 0, 330, 20);   // centre 310: beyond the end
  PutQuad(data, -30, 2, -10, 6);    // centre -20: left of the origin (a new line)
  PutQuad(data, 0, 1, 0, 1);        // both x 0: untouched
  PutQuad(data, 140, 10, 160, 30);  // centre 150 again, after the search went back
  const std::vector<uint8_t> before = data;
  BezierPath_PlaceQuads(path, data.data(), data.size());
  const struct {
    double t, y;
  } expected[] = {{0.5, 5}, {1, 10}, {-20.0 / 300, 4}, {0, 0}, {0.5, 20}};
  for (size_t q = 0; q < std::size(expected); ++q) {
    SCOPED_TRACE(q);
    for (size_t v = 0; v < 6; ++v) {
      const size_t at = q * kQuad + v * kVertex;
      if (q == 3) {
        EXPECT_EQ(0, std::memcmp(data.data() + at, before.data() + at, kVertex));
        continue;
      }
      EXPECT_NEAR(FloatAt(data, at), expected[q].t, 1e-6);
      EXPECT_FLOAT_EQ(FloatAt(data, at + 4), float(expected[q].y));
      // Every other field, the offsets from the centre among them, is left alone.
      EXPECT_EQ(0, std::memcmp(data.data() + at + 8, before.data() + at + 8, kVertex - 8));
    }
  }
}

TEST_F(InkstandMarkupBezierStraight, OnlyTheBytesGivenAreRewritten) {
  std::vector<uint8_t> data;
  PutQuad(data, 140, -5, 160, 15);
  PutQuad(data, 140, -5, 160, 15);
  const std::vector<uint8_t> before = data;
  // One quad and a part of the next: the part is no quad and is left.
  BezierPath_PlaceQuads(path, data.data(), kQuad + kQuad / 2);
  EXPECT_NEAR(FloatAt(data, 0), 0.5, 1e-6);
  EXPECT_EQ(0, std::memcmp(data.data() + kQuad, before.data() + kQuad, kQuad));
}

TEST(InkstandMarkupBezier, TheSearchMovesForwardAlongALineAndRestartsOnTheNext) {
  // A curve whose sample lengths are uneven, so that an interval found by carrying the
  // search on and one found from the start can be compared.
  const double curve[6] = {0, 200, 300, -200, 300, 0};
  const BezierPath path = BezierPath_Measure(curve);
  ASSERT_TRUE(path.inUse);
  std::vector<uint8_t> line, twoLines;
  const float centres[] = {5, 60, 61, 190, 400};
  for (float c : centres) PutQuad(line, c - 2, 0, c + 2, 10);
  twoLines = line;
  for (float c : centres) PutQuad(twoLines, c - 2, 20, c + 2, 30);
  BezierPath_PlaceQuads(path, line.data(), line.size());
  BezierPath_PlaceQuads(path, twoLines.data(), twoLines.size());
  for (size_t q = 0; q < std::size(centres); ++q) {
    const double t = FloatAt(line, q * kQuad);
    EXPECT_EQ(FloatAt(twoLines, q * kQuad), t);
    EXPECT_EQ(FloatAt(twoLines, (q + std::size(centres)) * kQuad), t) << q;
    // t lies in the sample interval whose lengths enclose the centre.
    if (centres[q] < path.Length()) {
      const int k = int(t / inkstand::kBezierStep);
      EXPECT_LE(path.lengths[k], centres[q] + 1e-3);
      EXPECT_GE(path.lengths[k + 1], centres[q] - 1e-3);
    } else {
      EXPECT_EQ(t, 1);
    }
  }
}

}  // namespace
