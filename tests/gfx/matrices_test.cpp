/*
 * Checks the matrix, colour and light functions against numpy and against results worked out by
 * hand. For the numpy cases, matrices are written out as Python source, run through RunPython,
 * read back with ParseNumbers and compared entry by entry. Matrices are sixteen floats in row
 * order and points multiply from the left, so a translation sits in entries 12 to 14. The light
 * test works on the global g_Lights and resets it before and after.
 */
#include "gfx/matrices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

// Nine significant digits are enough to carry any float through text unchanged, so numpy computes
// from the same values as the code under test.
std::string PyMatrix(const Matrix44& m) {
  std::ostringstream s;
  s.precision(9);
  s << "np.array([";
  for (int i = 0; i < 16; ++i) s << (i ? "," : "") << m.m[i];
  s << "],dtype=np.float64).reshape(4,4)";
  return s.str();
}

// Reading stops at the first token that is not a number. Bad output from Python therefore gives a
// short list, which the size check in ExpectNear reports.
std::vector<double> ParseNumbers(const std::string& text) {
  std::istringstream in(text);
  std::vector<double> out;
  for (double d; in >> d;) out.push_back(d);
  return out;
}

Matrix44 Random(std::mt19937& rng) {
  std::uniform_real_distribution<float> d(-4.0f, 4.0f);
  Matrix44 m;
  for (float& v : m.m) v = d(rng);
  return m;
}

// The size check comes first because want is indexed up to 15. A failed ASSERT leaves only this
// helper, so the calling test goes on.
void ExpectNear(const Matrix44& got, const std::vector<double>& want, double tol) {
  ASSERT_EQ(want.size(), 16u);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(got.m[i], want[size_t(i)], tol) << "element " << i;
}

// Products, inverses and a singular matrix against numpy.
TEST(MatricesTest, MultiplyAndInvertAgreeWithNumpy) {
  std::mt19937 rng(7);
  std::string program = "import numpy as np\n";
  std::vector<Matrix44> a, b;
  for (int i = 0; i < 4; ++i) {
    a.push_back(Random(rng));
    b.push_back(Random(rng));
    // All four pairs go into one program, so Python starts once. Each pair prints two lines,
    // product then inverse, and the loop below must read them in that order.
    program += "a=" + PyMatrix(a.back()) + "\nb=" + PyMatrix(b.back()) + "\n";
    program += "print(' '.join(repr(float(v)) for v in (a@b).flatten()))\n";
    program += "print(' '.join(repr(float(v)) for v in np.linalg.inv(a).flatten()))\n";
  }
  int code = -1;
  const std::string out = kvtest::RunPython(program, &code);
  ASSERT_EQ(code, 0);
  std::istringstream lines(out);
  for (size_t i = 0; i < a.size(); ++i) {
    std::string product, inverse;
    std::getline(lines, product);
    std::getline(lines, inverse);
    Matrix44 p1, p2;
    Matrix_Multiply(p1, a[i], b[i]);
    Matrix_MultiplyUnrolled(p2, a[i], b[i]);
    ExpectNear(p1, ParseNumbers(product), 1e-3);
    ExpectNear(p2, ParseNumbers(product), 1e-3);
    // Matrix_Invert works in place, so it gets a copy: a[0] is needed again for the singular case.
    Matrix44 inv = a[i];
    ASSERT_TRUE(Matrix_Invert(inv));
    const std::vector<double> want = ParseNumbers(inverse);
    // The tolerance grows with the entry, because the inverse of a nearly singular matrix has
    // large entries: 0.001 for a wanted 0, but 0.051 for a wanted 50.
    for (int k = 0; k < 16; ++k)
      EXPECT_NEAR(inv.m[k], want[size_t(k)], 1e-3 * (1 + std::fabs(want[size_t(k)])));
  }
  Matrix44 singular = a[0];
  for (int c = 0; c < 4; ++c) singular.m[4 + c] = 0.0f;  // a zero row
  // A refused inversion must leave its argument exactly as it was, hence the exact comparison with
  // this copy.
  const Matrix44 before = singular;
  EXPECT_FALSE(Matrix_Invert(singular));
  for (int k = 0; k < 16; ++k) EXPECT_EQ(singular.m[k], before.m[k]);
}

TEST(MatricesTest, LookAtMatchesTheRowVectorConvention) {
  // Against numpy for a skewed camera: p x M puts the eye at the origin, looking along z.
  const float from[3] = {3, -2, 5}, to[3] = {-1, 4, 0.5f}, up[3] = {0.2f, 1, 0.1f};
  Matrix44 m;
  Matrix_BuildLookAt(m, from, to, up);
  const std::string out = kvtest::RunPython(
      "import numpy as np\n"
      "f=np.array([3,-2,5.]);t=np.array([-1,4,0.5]);u=np.array([0.2,1,0.1])\n"
      "z=(t-f)/np.linalg.norm(t-f);u=u/np.linalg.norm(u)\n"
      "x=np.cross(u,z);x/=np.linalg.norm(x);y=np.cross(z,x);y/=np.linalg.norm(y)\n"
      "m=np.identity(4);m[0:3,0]=x;m[0:3,1]=y;m[0:3,2]=z\n"
      "m[3,0]=-x@f;m[3,1]=-y@f;m[3,2]=-z@f\n"
      "print(' '.join(repr(float(v)) for v in m.flatten()))\n");
  ExpectNear(m, ParseNumbers(out), 1e-4);

  // Looking straight along z with y up, the axes are the world's own. The rotation part is the
  // identity and the last row is the negated eye: -320, -240, 16000.
  const float eye[3] = {320, 240, -16000}, centre[3] = {320, 240, 0}, yUp[3] = {0, 1, 0};
  Matrix_BuildLookAt(m, eye, centre, yUp);
  const std::vector<double> want = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -320, -240, 16000, 1};
  ExpectNear(m, want, 1e-3);
}

TEST(MatricesTest, ProjectionsAndTheirGuards) {
  Matrix44 m;
  // The scales are 2/640 = 0.003125 and 2/-480 = -0.0041667, so a negative height is accepted and
  // flips y. Depth maps 1 to 0 and 32000 to 1.
  Matrix_BuildOrtho(m, 640, -480, 1, 32000);
  EXPECT_FLOAT_EQ(m.m[0], 0.003125f);
  EXPECT_NEAR(m.m[5], -0.0041666, 1e-6);
  EXPECT_FLOAT_EQ(m.m[10], 1.0f / 31999.0f);
  EXPECT_FLOAT_EQ(m.m[14], -1.0f / 31999.0f);
  EXPECT_EQ(m.m[15], 1.0f);

  // Refused arguments (a zero size, angle or aspect, or equal near and far planes) must still
  // write the whole output, as the identity.
  Matrix44 identity;
  Matrix_SetIdentity(identity);
  struct Guard {
    int kind;  // 0 ortho, 1 perspective, 2 field of view
    float a, b, n, f;
  } guards[] = {{0, 640, 0, 1, 10}, {0, 0, 480, 1, 10}, {0, 640, 480, 5, 5}, {1, 0, 1, 1, 10},
                {1, 1, 1, 3, 3},    {2, 0, 1, 1, 10},   {2, 1, 0, 1, 10}};
  for (const Guard& g : guards) {
    SCOPED_TRACE(g.kind);
    Matrix44 out;
    if (g.kind == 0) Matrix_BuildOrtho(out, g.a, g.b, g.n, g.f);
    if (g.kind == 1) Matrix_BuildPerspective(out, g.a, g.b, g.n, g.f);
    if (g.kind == 2) Matrix_BuildPerspectiveFov(out, g.a, g.b, g.n, g.f);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(out.m[k], identity.m[k]);
  }

  // Entry 11 copies z into w. At z = 1 depth is 1.01 - 1.01 = 0, and at z = 101 it is (102.01 -
  // 1.01) / 101 = 1.
  Matrix_BuildPerspective(m, 2, 1, 1, 101);
  EXPECT_FLOAT_EQ(m.m[0], 1.0f);
  EXPECT_FLOAT_EQ(m.m[5], 2.0f);
  EXPECT_FLOAT_EQ(m.m[10], 101.0f / 100.0f);
  EXPECT_EQ(m.m[11], 1.0f);
  EXPECT_FLOAT_EQ(m.m[14], -101.0f / 100.0f);
  EXPECT_EQ(m.m[15], 0.0f);
  // A quarter turn gives 1 / tan(45 degrees) = 1 for y, and dividing by the aspect of 2 gives 0.5
  // for x.
  Matrix_BuildPerspectiveFov(m, 3.14159265f / 2, 2, 1, 101);
  EXPECT_NEAR(m.m[0], 0.5, 1e-6);
  EXPECT_NEAR(m.m[5], 1.0, 1e-6);
}

TEST(MatricesTest, RotationAndTranslationBuilders) {
  Matrix44 m;
  Matrix_BuildRotationZ(m, 90);
  EXPECT_NEAR(m.m[0], 0, 1e-6);
  EXPECT_NEAR(m.m[1], -1, 1e-6);
  EXPECT_NEAR(m.m[4], 1, 1e-6);
  EXPECT_NEAR(m.m[5], 0, 1e-6);
  Matrix_BuildTranslation(m, 1, 2, 3);
  EXPECT_EQ(m.m[12], 1.0f);
  EXPECT_EQ(m.m[13], 2.0f);
  EXPECT_EQ(m.m[14], 3.0f);
  EXPECT_EQ(m.m[15], 1.0f);
}

// The general builder: rotation first, then the scales along the screen axes.
TEST(MatricesTest, GeneralBuilderRotatesThenScales) {
  Matrix44 m;
  // matrix_build's z angle of 90 degrees arrives negated and in radians.
  GR_Matrix_Build(m, 0, 0, 0, 0, 0, -90 * 0.017453292f, 2, 1, 1);
  auto apply = [&](float x, float y, float z, float out[3]) {
    for (int c = 0; c < 3; ++c) out[c] = x * m.m[c] + y * m.m[4 + c] + z * m.m[8 + c] + m.m[12 + c];
  };
  float p[3];
  apply(1, 0, 0, p);
  EXPECT_NEAR(p[0], 0, 1e-6);
  EXPECT_NEAR(p[1], -1, 1e-6);
  EXPECT_NEAR(p[2], 0, 1e-6);
  // (0,1,0) turns to (1,0,0) and is then doubled along x. Scaling before the turn would give 1
  // here, and -2 for the point above.
  apply(0, 1, 0, p);
  EXPECT_NEAR(p[0], 2, 1e-6);
  EXPECT_NEAR(p[1], 0, 1e-6);

  GR_Matrix_Build(m, 10, 20, 30, 0, 0, 0, 1, 1, 1);
  const float want[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};
  for (int k = 0; k < 16; ++k) EXPECT_EQ(m.m[k], want[k]);
}

TEST(MatricesTest, ColourHelpers) {
  // Half of 255 is 127.5, which the blend rounds to 128 (0x80), while GR_Colour_AlphaToByte below
  // truncates the same value to 127.
  EXPECT_EQ(GR_Colour_Lerp(0x0000FF, 0xFF0000, 0.5f), 0x800080u);
  EXPECT_EQ(GR_Colour_Lerp(0x102030, 0x102030, 0.3f), 0x102030u);
  EXPECT_EQ(GR_Colour_Lerp(0x000000, 0x0000FF, 1.0f), 0x0000FFu);
  struct Case {
    float alpha;
    uint32_t byte;
  } cases[] = {{1.5f, 255}, {-1, 0}, {0.5f, 127}, {1, 255}, {0, 0}};
  for (const Case& c : cases) EXPECT_EQ(GR_Colour_AlphaToByte(c.alpha), c.byte) << c.alpha;
  EXPECT_EQ(GR_Colour_CombineAlpha(0x12345678, 0x9A), 0x9A345678u);
  EXPECT_EQ(GR_Colour_PackARGB(0xFF123456, 0), 0x00123456u);
}

TEST(MatricesTest, LightsTakeTheirColourBytesAndStartAsSpecified) {
  GR_Light_ResetAll();
  EXPECT_EQ(g_Lights[0].colour[0], 1.0f);
  EXPECT_EQ(g_AmbientColour[3], 1.0f);
  // The lowest colour byte is red: 0x0080FF gives red 255/255, green 128/255 and blue 0.
  GR_Light_DefinePoint(2, 1, 2, 3, 50, 0x0080FF);
  EXPECT_EQ(g_Lights[2].kind, 1);
  EXPECT_FLOAT_EQ(g_Lights[2].colour[0], 1.0f);
  EXPECT_FLOAT_EQ(g_Lights[2].colour[1], 128.0f / 255.0f);
  EXPECT_FLOAT_EQ(g_Lights[2].colour[2], 0.0f);
  EXPECT_FLOAT_EQ(g_Lights[2].colour[3], 1.0f);
  EXPECT_EQ(g_Lights[2].range, 50.0f);
  GR_Light_DefineDirection(8, 1, 1, 1, 0);  // ignored
  GR_Light_DefineDirection(-1, 1, 1, 1, 0);
  GR_Light_Enable(2, true);
  EXPECT_EQ(g_Lights[2].enabled, 1);
  GR_Light_ResetAll();
}

}  // namespace
