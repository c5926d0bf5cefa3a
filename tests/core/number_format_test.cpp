/*
 * Checks the text Number_FormatDouble writes for a double and the digits Number_DoubleToDigits
 * yields, first against listed cases and buffer sizes, then against Python. Format turns each call
 * into one string to compare, with "<null>" for a refused call. Where Python's layout may differ
 * from ours, Parse reduces both texts to a Decimal, so sign, digits and magnitude are compared
 * apart from the notation. The random test keeps each double's bits in hex beside its text, so a
 * second Python run can check the read-back exactly.
 */
#include "core/number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

// The 'z' fill exposes a missing terminator at *end. size is only the limit told to the formatter,
// so it must not exceed the 512 bytes of buf; end - buf below size means the terminator fits too.
std::string Format(double v, int digits = 0, uint32_t size = 256) {
  char buf[512];
  memset(buf, 'z', sizeof buf);
  char* end = Number_FormatDouble(buf, &v, digits, size);
  if (!end) return "<null>";
  EXPECT_EQ(*end, '\0');
  EXPECT_LT(end - buf, static_cast<ptrdiff_t>(size));
  return std::string(buf, end);
}

double FromBits(uint64_t bits) {
  double v;
  memcpy(&v, &bits, sizeof v);
  return v;
}

// Significant digits (no leading or trailing zeros) and the decimal point position of
// a number's text, fixed or exponential: the value is 0.digits x 10^decpt.
struct Decimal {
  bool negative = false;
  std::string digits;
  int decpt = 0;
  bool exponential = false;
  // The notation is left out, so 1e+20 and 100000000000000000000 compare equal.
  bool operator==(const Decimal& o) const {
    return negative == o.negative && digits == o.digits && decpt == o.decpt;
  }
};

Decimal Parse(std::string text) {
  Decimal d;
  if (!text.empty() && text[0] == '-') {
    d.negative = true;
    text.erase(0, 1);
  }
  int exponent = 0;
  size_t e = text.find_first_of("eE");
  if (e != std::string::npos) {
    d.exponential = true;
    exponent = std::stoi(text.substr(e + 1));
    text.resize(e);
  }
  size_t dot = text.find('.');
  std::string whole = text.substr(0, dot);
  std::string frac = dot == std::string::npos ? "" : text.substr(dot + 1);
  std::string all = whole + frac;
  int point = static_cast<int>(whole.size()) + exponent;
  size_t first = all.find_first_not_of('0');
  // Zero has no significant digit: it keeps its sign, with empty digits and decpt 0.
  if (first == std::string::npos) return d;
  d.digits = all.substr(first);
  // Each leading zero dropped moves the point one place left: "0.00123" gives all "000123", point
  // 1 and first 3, so digits "123" and decpt -2.
  d.decpt = point - static_cast<int>(first);
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  return d;
}

TEST(NumberFormat, ListedCases) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.1, "0.1"},
      {1.0 / 3.0, "0.3333333333333333"},
      {1.2345678901234568e20, "123456789012345680000"},
      {1.2345678901234568e25, "12345678901234568000000000"},
      {1e38, "1e+38"},
      {1e20, "100000000000000000000"},
      {1e21, "1e+21"},
      {0.000001, "0.000001"},
      {0.0000001, "1e-7"},
      {1.5e-10, "1.5e-10"},
      {2.5e+25, "2.5e+25"},
      {-2.5e-7, "-2.5e-7"},
      {123.456, "123.456"},
      {-42, "-42"},
      {1, "1"},
      {0.5, "0.5"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {0.0, "0"},
      {-0.0, "-0"},
      {std::numeric_limits<double>::infinity(), "Infinity"},
      {-std::numeric_limits<double>::infinity(), "-Infinity"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {-std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {FromBits(0x7FF0000000000001ull), "NaN"},
  };
  for (const auto& c : cases) EXPECT_EQ(Format(c.value), c.text) << c.text;
}

TEST(NumberFormat, RequestedDigits) {
  // The doubles nearest 2.675 and 9.995 lie just below them, so both round down, while 9.9999
  // carries into a new leading digit. A negative count acts like 0 and gives the shortest text.
  const struct {
    double value;
    int digits;
    const char* text;
  } cases[] = {
      {3.14159, 3, "3.14"},  {1234567, 3, "1230000"},
      {0.5, 4, "0.5"},       {2.675, 3, "2.67"},
      {9.995, 3, "9.99"},    {9.9999, 3, "10"},
      {1e-7, 2, "1e-7"},     {0.1, 20, "0.10000000000000000555"},
      {1.0 / 3.0, 1, "0.3"}, {123456, -5, "123456"},
  };
  for (const auto& c : cases) EXPECT_EQ(Format(c.value, c.digits), c.text) << c.text;
}

TEST(NumberFormat, BufferLimits) {
  for (double v : {0.0, 1.0, -0.0, 0.1, std::nan(""), -HUGE_VAL, 1e300}) {
    // Nine bytes are refused even for "0", which would fit.
    EXPECT_EQ(Format(v, 0, 9), "<null>") << v;
  }
  EXPECT_EQ(Format(-INFINITY, 0, 10), "-Infinity");
  // The limit follows the digits requested, not the text: "0.1" needs 4 bytes, yet 14 are refused.
  EXPECT_EQ(Format(0.1, 5, 14), "<null>");
  EXPECT_EQ(Format(0.1, 5, 15), "0.1");
  // 17 digits need 23 bytes before layout.
  EXPECT_EQ(Format(1.2345678901234567e-100, 0, 22), "<null>");
  // The text fits only with its terminator.
  EXPECT_EQ(Format(-1.2345678901234567e-100, 0, 24), "<null>");
  EXPECT_EQ(Format(-1.2345678901234567e-100, 0, 25), "-1.2345678901234567e-100");
  EXPECT_EQ(Format(1e20, 0, 21), "<null>");
  // 21 digits plus the terminator make 22 bytes.
  EXPECT_EQ(Format(1e20, 0, 22), "100000000000000000000");
  EXPECT_EQ(Format(1e-5, 0, 10), "0.00001");
  EXPECT_EQ(Format(1.2345678901234567e-5, 0, 23), "<null>");
  EXPECT_EQ(Format(1.2345678901234567e-5, 0, 24), "0.000012345678901234568");
}

TEST(NumberFormat, DigitGenerator) {
  char d[64];
  int decpt = 0;
  EXPECT_EQ(Number_DoubleToDigits(1500.0, 0, 0, d, sizeof d, &decpt), 2);
  EXPECT_STREQ(d, "15");
  EXPECT_EQ(decpt, 4);
  // The sign is not among the digits, and only 3 of the 5 requested come back because trailing
  // zeros are dropped.
  EXPECT_EQ(Number_DoubleToDigits(-0.00123, 2, 5, d, sizeof d, &decpt), 3);
  EXPECT_STREQ(d, "123");
  EXPECT_EQ(decpt, -2);
  // One byte cannot hold a digit and its terminator.
  EXPECT_EQ(Number_DoubleToDigits(0.1, 0, 0, d, 1, &decpt), -1);
  EXPECT_EQ(Number_DoubleToDigits(0.0, 0, 0, d, sizeof d, &decpt), -1);
  EXPECT_EQ(Number_DoubleToDigits(INFINITY, 0, 0, d, sizeof d, &decpt), -1);
}

// Random doubles over the whole exponent range against Python's shortest repr and
// its correctly rounded '%.*e'; the layout follows our own rule, and Python reads
// our text back to the same double.
TEST(NumberFormat, MatchesPythonForRandomDoubles) {
  // Uniform random bits mostly give extreme exponents, so every third double gets an exponent
  // field of 1000 to 1099, about 1e-7 to 1e23, where the layout switches between fixed and
  // exponential. The fixed seed makes failures repeatable.
  std::string out = kvtest::RunPython(
      "import random, struct, math\n"
      "r = random.Random(2024)\n"
      "n = 0\n"
      "while n < 3000:\n"
      "    bits = r.getrandbits(64)\n"
      "    if n % 3 == 0: bits = (bits & 0x800FFFFFFFFFFFFF) | (r.randrange(1000, 1100) << 52)\n"
      "    v = struct.unpack('<d', struct.pack('<Q', bits))[0]\n"
      "    if not math.isfinite(v) or v == 0: continue\n"
      "    p = r.randrange(1, 25)\n"
      "    print('%016x %r %d %.*e' % (bits, v, p, p - 1, v))\n"
      "    n += 1\n");
  std::istringstream lines(out);
  std::string line;
  int count = 0;
  std::string readBack;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string hex, repr, rounded;
    int precision = 0;
    fields >> hex >> repr >> precision >> rounded;
    double v = FromBits(std::stoull(hex, nullptr, 16));
    SCOPED_TRACE(line);

    std::string text = Format(v);
    Decimal ours = Parse(text), python = Parse(repr);
    EXPECT_EQ(ours, python) << text;
    int n = static_cast<int>(ours.digits.size());
    // 0.000001 has decpt -5 and stays fixed, 1e-7 has -6 and does not. With one digit, 1e20 has
    // decpt 21, not above 1 + 20, while 1e21 has 22.
    EXPECT_EQ(ours.exponential, ours.decpt <= -6 || ours.decpt > n + 20) << text;
    readBack += hex + " " + text + "\n";

    std::string fixedDigits = Format(v, precision);
    // Python pads to the full precision; Parse strips those zeros from both sides.
    EXPECT_EQ(Parse(fixedDigits), Parse(rounded)) << fixedDigits;
    ++count;
  }
  // Without this, empty output from Python would skip the loop and pass.
  EXPECT_EQ(count, 3000);
  // Too long for a command line: the pairs go through a file.
  kvtest::TempDir tmp;
  kvtest::WriteFile(tmp.File("texts"), readBack);
  EXPECT_EQ(kvtest::RunPython("import struct\n"
                              "bad = 0\n"
                              "for line in open('" +
                              tmp.File("texts") +
                              "'):\n"
                              "  b, t = line.split()\n"
                              "  if struct.pack('<d', float(t)) != struct.pack('<Q', int(b, 16)):\n"
                              "    bad += 1; print(b, t)\n"
                              "print('bad', bad)\n"),
            "bad 0\n");
}

}  // namespace
