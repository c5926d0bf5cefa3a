// Animation-curve evaluation: linear, Bezier and centripetal Catmull-Rom sample caches,
// their counts and bounds, evaluation by binary search, channels too short to build, and
// the samples checked against a plain Python transcription of the formulas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "core/console.h"
#include "sequence_fixture.h"
#include "support/test_support.h"

namespace {

// Keeps what the debug console prints while it stands in the console's place.
struct AnimCurveConsoleCapture : tagIConsole {
  // The old console is saved by the initializer before the body replaces it. Captures must
  // therefore end in the reverse order of their creation, which scoped locals do.
  AnimCurveConsoleCapture() : saved(DebugConsole) { DebugConsole = this; }
  ~AnimCurveConsoleCapture() override { DebugConsole = saved; }
  // Each message ends up on its own line, because the newline is added here and not by the caller.
  // Text beyond 4095 characters is cut off.
  void Output(const char* format, ...) override {
    char buffer[4096];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    text += buffer;
    text += '\n';
  }
  tagIConsole* saved;
  std::string text;
};

class AnimCurveTest : public seqtest::SequenceWorld {
 protected:
  // A channel kept alive by a curve in the curve table.
  CAnimCurveChannel* Make(int32_t type, std::initializer_list<std::pair<float, float>> pts,
                          int32_t iterations = 16) {
    // Each channel gets a new curve of its own, so the channels of one test do not affect each
    // other.
    CAnimCurve* curve = g_AnimCurveManager.NewCurve();
    return Channel(type, pts, iterations, curve);
  }
  // Builds without evaluating, for tests that look at the samples themselves; Evaluate builds them
  // when needed.
  static void Build(CAnimCurveChannel* c) { c->BuildSamples(false, true, true); }
};

TEST_F(AnimCurveTest, LinearChannelInterpolatesAndClampsThePosition) {
  CAnimCurveChannel* c = Make(kAnimCurveLinear, {{0, 0}, {1, 10}});
  // A quarter of the way from 0 to 10 is 2.5. Positions outside the points take the nearest end:
  // -3 reads as 0 and 7 as 1.
  EXPECT_FLOAT_EQ(c->Evaluate(0.25f), 2.5f);
  EXPECT_FLOAT_EQ(c->Evaluate(-3.0f), 0.0f);
  EXPECT_FLOAT_EQ(c->Evaluate(7.0f), 10.0f);
  // A linear channel has one sample for each point, whatever its iteration count.
  EXPECT_EQ(c->sampleCount, 2);
  // The last two points share an x: the first of them gives the value there.
  CAnimCurveChannel* step = Make(kAnimCurveLinear, {{0, 0}, {1, 5}, {1, 9}});
  EXPECT_FLOAT_EQ(step->Evaluate(1.0f), 5.0f);
  // Halfway between (0, 0) and (1, 5), so the third point has no influence here.
  EXPECT_FLOAT_EQ(step->Evaluate(0.5f), 2.5f);
  // Any type other than 1 and 2 builds as linear.
  CAnimCurveChannel* odd = Make(7, {{0, 4}, {1, 8}});
  EXPECT_FLOAT_EQ(odd->Evaluate(0.5f), 6.0f);
}

TEST_F(AnimCurveTest, BezierWithThirdHandlesIsTheDiagonal) {
  CAnimCurveChannel* c = Make(kAnimCurveBezier, {{0, 0}, {1, 1}});
  // Handles are offsets from their point, so the inner control points lie at 1/3 and 2/3 of the
  // diagonal. With control points evenly spaced like this, the curve gives x = y = t.
  c->points[0]->outHandleX = c->points[0]->outHandleY = 1.0f / 3.0f;
  c->points[1]->inHandleX = c->points[1]->inHandleY = -1.0f / 3.0f;
  Build(c);
  // A Bezier span takes twice the iteration count in steps: 2 * 16, plus one sample for the last
  // point, makes 33.
  ASSERT_EQ(c->sampleCount, 33);
  EXPECT_EQ(c->samples[0].x, 0.0f);
  EXPECT_EQ(c->samples[0].y, 0.0f);
  // The ends are compared exactly, since the last sample is the last point itself and not a
  // computed value.
  EXPECT_EQ(c->samples[32].x, 1.0f);
  EXPECT_EQ(c->samples[32].y, 1.0f);
  for (int32_t i = 0; i < c->sampleCount; ++i)
    EXPECT_NEAR(c->samples[i].y, c->samples[i].x, 1e-5) << i;
}

TEST_F(AnimCurveTest, CatmullRomThroughTheDiagonalIsTheDiagonal) {
  CAnimCurveChannel* c = Make(kAnimCurveCatmullRom, {{0, 0}, {0.5f, 0.5f}, {1, 1}});
  Build(c);
  // A Catmull-Rom span takes the iteration count itself: two spans of 16 steps plus the last point
  // make 33.
  ASSERT_EQ(c->sampleCount, 33);
  // Each span begins at its own point, so samples 0, 16 and 32 are points 0, 1 and 2, which i / 16
  // gives.
  for (int32_t i : {0, 16, 32}) {
    EXPECT_NEAR(c->samples[i].x, c->points[i / 16]->posx, 1e-6) << i;
    EXPECT_NEAR(c->samples[i].y, c->points[i / 16]->value, 1e-6) << i;
  }
  for (int32_t i = 0; i < c->sampleCount; ++i) {
    EXPECT_NEAR(c->samples[i].y, c->samples[i].x, 1e-5) << i;
    // The first sample has none before it to compare with.
    if (i > 0) {
      EXPECT_GE(c->samples[i].x, c->samples[i - 1].x) << i;
    }
  }
  EXPECT_NEAR(c->Evaluate(0.3f), 0.3f, 1e-5);
}

TEST_F(AnimCurveTest, CatmullRomXNeverDecreasesOnASteepCurve) {
  // The values jump by 700 while x moves by 0.05, which could push the raw spline's x backwards.
  // The binary search in Evaluate needs x in rising order, so each x must be held at or above the
  // one before.
  CAnimCurveChannel* c =
      Make(kAnimCurveCatmullRom, {{0, 0}, {0.1f, 400}, {0.15f, -300}, {0.9f, 10}, {1, 0}});
  Build(c);
  ASSERT_EQ(c->sampleCount, 4 * 16 + 1);
  for (int32_t i = 1; i < c->sampleCount; ++i) EXPECT_GE(c->samples[i].x, c->samples[i - 1].x) << i;
  EXPECT_EQ(c->samples[c->sampleCount - 1].y, 0.0f);
}

TEST_F(AnimCurveTest, CatmullRomValuesScaleWithTheirRange) {
  // Each value here is 500 times its partner below, as 0.2 * 500 = 100. The values are scaled by
  // their range before the spline's spacing is worked out, so both channels get the same x
  // positions and their y values differ just by that factor.
  CAnimCurveChannel* big = Make(kAnimCurveCatmullRom, {{0, 0}, {0.3f, 500}, {0.6f, 100}, {1, 250}});
  CAnimCurveChannel* small =
      Make(kAnimCurveCatmullRom, {{0, 0}, {0.3f, 1}, {0.6f, 0.2f}, {1, 0.5f}});
  Build(big);
  Build(small);
  ASSERT_EQ(big->sampleCount, small->sampleCount);
  for (int32_t i = 0; i < big->sampleCount; ++i) {
    EXPECT_FLOAT_EQ(big->samples[i].x, small->samples[i].x) << i;
    // The small curve's rounding error is multiplied by 500 along with its value, hence the wider
    // tolerance.
    EXPECT_NEAR(big->samples[i].y, small->samples[i].y * 500.0f, 1e-3) << i;
  }
}

TEST_F(AnimCurveTest, IterationCountsAreBoundedPerSpan) {
  struct Case {
    int32_t type;
    int32_t iterations;
    int32_t samples;
  };
  // With one span the count is the steps plus one: 2 * 16 + 1 = 33 for Bezier. Zero and negative
  // iterations leave just the last point. The large ones stop at 4096 steps, giving 4097, although
  // twice 1 << 30 no longer fits in an int32_t.
  const Case cases[] = {
      {kAnimCurveBezier, 16, 33},
      {kAnimCurveBezier, 0, 1},
      {kAnimCurveBezier, -5, 1},
      {kAnimCurveBezier, 1 << 30, 4097},
      {kAnimCurveBezier, 0x7FFFFFFF, 4097},
      {kAnimCurveCatmullRom, 0, 1},
      {kAnimCurveCatmullRom, -1, 1},
      {kAnimCurveCatmullRom, 1 << 30, 4097},
  };
  for (const Case& k : cases) {
    CAnimCurveChannel* c = Make(k.type, {{0, 0}, {1, 1}}, k.iterations);
    Build(c);
    EXPECT_EQ(c->sampleCount, k.samples) << k.type << " " << k.iterations;
    EXPECT_EQ(c->iterations, k.iterations);  // kept as stored
    // The last sample is the last point in each case, even when it is the only sample.
    EXPECT_EQ(c->samples[c->sampleCount - 1].x, 1.0f);
    EXPECT_EQ(c->samples[c->sampleCount - 1].y, 1.0f);
  }
}

TEST_F(AnimCurveTest, ChannelsTooShortToBuildSayWhyAndReadSafely) {
  struct Case {
    int32_t type;
    std::vector<std::pair<float, float>> points;
    const char* message;
    float value;
  };
  // The two smooth types need two points and otherwise report it and read as 0. A linear channel
  // with one point gives that point's value at any position, and with none gives 0, both without a
  // message.
  const Case cases[] = {
      {kAnimCurveBezier,
       {{0.5f, 3}},
       "Cannot evaluate bezier animation curve, a minimum of 2 points is required",
       0},
      {kAnimCurveCatmullRom,
       {},
       "Cannot evaluate catmull-rom animation curve, a minimum of 2 points is required",
       0},
      {kAnimCurveLinear, {{0.5f, 3}}, nullptr, 3},
      {kAnimCurveLinear, {}, nullptr, 0},
  };
  for (const Case& k : cases) {
    // Make takes an initializer list, which a vector cannot be passed as, so the channel starts
    // empty and the points are added one at a time.
    CAnimCurveChannel* c = Make(k.type, {});
    for (auto [x, y] : k.points) {
      auto* p = new CCurvePoint();
      p->posx = x;
      p->value = y;
      c->AddPoint(p);
    }
    // Created inside the loop so that each case starts with empty text and the debug console is
    // put back before the next one.
    AnimCurveConsoleCapture console;
    // One position lies above and one below the single point at 0.5, so neither side may give a
    // different value.
    EXPECT_EQ(c->Evaluate(0.7f), k.value);
    EXPECT_EQ(c->Evaluate(0.1f), k.value);
    if (k.message) {
      // Every use tries again, and says so again.
      EXPECT_EQ(console.text, std::string(k.message) + "\n" + k.message + "\n");
    } else {
      EXPECT_EQ(console.text, "");
    }
  }
}

TEST_F(AnimCurveTest, AppendsScaledSamplesToAParameterTrackChannel) {
  CAnimCurve* curve = g_AnimCurveManager.NewCurve();
  Channel(kAnimCurveLinear, {{0, 0}, {1, 1}}, 16, curve);
  Channel(kAnimCurveLinear, {{0, 2}, {0.5f, 4}, {1, 6}}, 16, curve);
  auto* track = new CSequenceRealTrack();
  // Registered as a root because nothing else in this test refers to the track.
  GC_AddRootObject(track);
  // Copies curve channel 1 into track channel 2. Positions become 10 + x * 20 and values are
  // halved, so the last point (1, 6) arrives as (30, 3).
  curve->AppendChannelSamples(track, 1, 2, 10.0f, 20.0f, 0.5f);
  curve->AppendChannelSamples(track, 5, 0, 0, 1, 1);  // no such channel
  // Filling channel 2 grows the track to three channels. Channel 0, which got nothing, is marked
  // with -1 rather than 0 points.
  ASSERT_EQ(track->evalCache.channelCount, 3);
  EXPECT_EQ(track->evalCache.pointCounts[0], -1);
  ASSERT_EQ(track->evalCache.pointCounts[2], 3);
  // Room is kept for four points though three are stored, so the point count and not the capacity
  // bounds a read.
  EXPECT_EQ(track->evalCache.capacities[2], 4);
  const SequencePoint* p = track->evalCache.points[2];
  EXPECT_FLOAT_EQ(p[0].x, 10.0f);
  EXPECT_FLOAT_EQ(p[1].x, 20.0f);
  EXPECT_FLOAT_EQ(p[2].x, 30.0f);
  EXPECT_FLOAT_EQ(p[2].y, 3.0f);
}

// The formulas written out in Python with single-precision arithmetic (NumPy float32).
const char* const kAnimCurvePython = R"PY(
import math
import numpy as np
f = np.float32

def bezier(points, iterations):
    steps = 2 * iterations
    dt = f(1) / f(steps)
    out = []
    for a, b in zip(points, points[1:]):
        c0 = (f(a[0]), f(a[1]))
        c1 = (f(a[0]) + f(a[4]), f(a[1]) + f(a[5]))
        c2 = (f(b[0]) + f(b[2]), f(b[1]) + f(b[3]))
        c3 = (f(b[0]), f(b[1]))
        for j in range(steps):
            t = f(j) * dt
            u = f(1) - t
            out.append([f(3) * c1[k] * u * u * t + u * u * u * c0[k] + f(3) * c2[k] * u * t * t
                        + t * t * t * c3[k] for k in (0, 1)])
    out.append([f(points[-1][0]), f(points[-1][1])])
    return out

def catmull_rom(points, iterations):
    ys = [f(p[1]) for p in points]
    ymin, ymax = min(ys), max(ys)
    rng = ymax - ymin
    scale = rng if rng > f(1) else f(1)
    inv = f(1) / scale
    q = [(f(p[0]), (f(p[1]) - ymin) * inv) for p in points]
    q = [q[0]] + q + [q[-1]]
    def step(a, b):
        dx, dy = b[0] - a[0], b[1] - a[1]
        d = dx * dx + dy * dy
        if d == f(0):
            d = f(0.0001)
        return math.sqrt(float(d)) ** 0.5
    def mix(a, wa, b, wb, w):
        return (f(float(a[0]) * wa / w + float(b[0]) * wb / w),
                f(float(a[1]) * wa / w + float(b[1]) * wb / w))
    out = []
    for i in range(len(points) - 1):
        q0, q1, q2, q3 = q[i:i + 4]
        t1 = step(q0, q1)
        t2 = t1 + step(q1, q2)
        t3 = t2 + step(q2, q3)
        lower = q1[0]
        for j in range(iterations):
            t = t1 + j * (t2 - t1) / iterations
            a1 = mix(q0, t1 - t, q1, t, t1)
            a2 = mix(q1, t2 - t, q2, t - t1, t2 - t1)
            a3 = mix(q2, t3 - t, q3, t - t2, t3 - t2)
            b1 = mix(a1, t2 - t, a2, t, t2)
            b2 = mix(a2, t3 - t, a3, t - t1, t3 - t1)
            c = mix(b1, t2 - t, b2, t - t1, t2 - t1)
            x = max(c[0], lower)
            x = min(x, q2[0])
            lower = x
            out.append([x, c[1] * scale + ymin])
    out.append([f(points[-1][0]), f(points[-1][1])])
    return out
)PY";

// Appends a loop over the call's result to the formulas, runs the program and reads one "x y" pair
// from each line. The call must be a Python expression that gives a list of pairs.
std::vector<std::vector<float>> AnimCurvePythonSamples(const std::string& call) {
  // The text from repr reads back as the same double, and each printed number began as a
  // single-precision value, so the cast to float below loses nothing.
  std::string program = std::string(kAnimCurvePython) + "for s in " + call +
                        ":\n    print(repr(float(s[0])), repr(float(s[1])))\n";
  int code = -1;
  std::istringstream in(kvtest::RunPython(program, &code));
  // A failed run is reported here and does not stop the test; the size check in the caller then
  // fails on the short list.
  EXPECT_EQ(code, 0);
  std::vector<std::vector<float>> out;
  double x, y;
  while (in >> x >> y) out.push_back({float(x), float(y)});
  return out;
}

TEST_F(AnimCurveTest, SamplesMatchAPythonTranscriptionOfTheFormulas) {
  CAnimCurveChannel* bezier = Make(kAnimCurveBezier, {{0, 0}, {0.4f, 2.5f}, {1, -1}}, 7);
  // Each row is one point's in handle and then its out handle. The first point's in handle and the
  // last one's out handle are zero, as no span uses them.
  const float handles[3][4] = {{0, 0, 0.2f, 1.5f}, {-0.1f, 0.3f, 0.25f, -2}, {-0.3f, 0.1f, 0, 0}};
  for (int i = 0; i < 3; ++i) {
    CCurvePoint* p = bezier->points[i];
    p->inHandleX = handles[i][0];
    p->inHandleY = handles[i][1];
    p->outHandleX = handles[i][2];
    p->outHandleY = handles[i][3];
  }
  // The second and third points are equal, making a span of length zero. The formula takes 0.0001
  // as its squared distance, which gives a step of about 0.1; with a zero step the blends would
  // divide by zero.
  CAnimCurveChannel* catmull =
      Make(kAnimCurveCatmullRom, {{0, 10}, {0.2f, 300}, {0.2f, 300}, {0.55f, -40}, {1, 120}}, 12);
  Build(bezier);
  Build(catmull);
  struct Case {
    CAnimCurveChannel* channel;
    std::string call;
  };
  // The Python tuples repeat the points, handles and iteration counts set above, in the order x,
  // value, in handle, out handle. A change on one side must be made on the other too.
  const Case cases[] = {
      {bezier, "bezier([(0,0,0,0,0.2,1.5),(0.4,2.5,-0.1,0.3,0.25,-2),(1,-1,-0.3,0.1,0,0)], 7)"},
      {catmull, "catmull_rom([(0,10),(0.2,300),(0.2,300),(0.55,-40),(1,120)], 12)"},
  };
  for (const Case& k : cases) {
    const auto expected = AnimCurvePythonSamples(k.call);
    // Asserted because the loop reads the expected list by the channel's sample index. The Bezier
    // case has 2 * 14 + 1 = 29 samples and the Catmull-Rom case 4 * 12 + 1 = 49.
    ASSERT_EQ(int32_t(expected.size()), k.channel->sampleCount) << k.call;
    for (int32_t i = 0; i < k.channel->sampleCount; ++i) {
      EXPECT_NEAR(k.channel->samples[i].x, expected[size_t(i)][0], 1e-5) << k.call << " " << i;
      const float y = expected[size_t(i)][1];
      // The tolerance grows with the value: 0.003 at 300, but never below 0.00001, so that samples
      // near zero are not held to an impossible limit.
      EXPECT_NEAR(k.channel->samples[i].y, y, 1e-5 * std::max(1.0f, std::fabs(y)))
          << k.call << " " << i;
    }
  }
}

}  // namespace
