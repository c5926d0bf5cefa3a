#include "core/random.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

// WELL512a with its LCG fill, transcribed independently in Python.
std::vector<uint32_t> PythonStream(uint32_t seed, int count) {
  std::string program =
      "M=0xFFFFFFFF\n"
      "x=" +
      std::to_string(seed) +
      "\n"
      "s=[]\n"
      "for k in range(16):\n"
      "    x=((x*214013+2531011)&M)>>16\n"
      "    s.append(x)\n"
      "i=0\n"
      "out=[]\n"
      "for n in range(" +
      std::to_string(count) +
      "):\n"
      "    a=s[i]; c=s[(i+13)&15]\n"
      "    b=(a^c^(a<<16)^(c<<15))&M\n"
      "    c=s[(i+9)&15]; c^=c>>11\n"
      "    a=b^c; s[i]=a\n"
      "    d=(a^((a<<5)&0xDA442D24))&M\n"
      "    i=(i+15)&15\n"
      "    a=s[i]; s[i]=(a^b^d^(a<<2)^(b<<18)^(c<<28))&M\n"
      "    out.append(s[i])\n"
      "print(' '.join(map(str,out)))\n";
  std::istringstream in(kvtest::RunPython(program));
  std::vector<uint32_t> values;
  uint64_t v;
  while (in >> v) values.push_back(static_cast<uint32_t>(v));
  return values;
}

TEST(Random, StreamMatchesPublishedAlgorithm) {
  for (uint32_t seed : {0u, 12345u, 4294967295u}) {
    std::vector<uint32_t> expected = PythonStream(seed, 40);
    ASSERT_EQ(expected.size(), 40u);
    Random_SetSeed(seed);
    EXPECT_EQ(Random_GetSeed(), seed);
    for (uint32_t e : expected) EXPECT_EQ(Random_Next(), e) << "seed " << seed;
  }
}

TEST(Random, SameSeedSameDraws) {
  auto run = [] {
    Random_SetSeed(777);
    std::vector<double> v;
    for (int i = 0; i < 50; ++i) {
      v.push_back(Random_Real(10.0));
      v.push_back(static_cast<double>(Random_Index(7)));
      v.push_back(static_cast<double>(Random_Int64Range(-1000000000000LL)));
    }
    return v;
  };
  EXPECT_EQ(run(), run());
}

TEST(Random, RangesAndSigns) {
  Random_SetSeed(99);
  for (int i = 0; i < 2000; ++i) {
    double r = Random_Real(1.0);
    EXPECT_GE(r, 0.0);
    EXPECT_LT(r, 1.0);
    double s = Random_Real(-5.0);
    EXPECT_LE(s, 0.0);
    EXPECT_GT(s, -5.0);
    EXPECT_LT(Random_Index(-3), 3u);
    int64_t w = Random_Int64Range(-3);
    EXPECT_LE(w, 0);
    EXPECT_GT(w, -3);
    int64_t big = Random_Int64Range(INT64_MIN);
    EXPECT_LE(big, 0);
  }
}

TEST(Random, Int64RangeTakesLowWordFirst) {
  Random_SetSeed(5);
  uint64_t lo = Random_Next();
  uint64_t hi = Random_Next() & 0x7FFFFFFF;
  Random_SetSeed(5);
  EXPECT_EQ(Random_Int64Range(INT64_MAX), static_cast<int64_t>((hi << 32 | lo) % INT64_MAX));
}

TEST(Random, ZeroRangesAreSafe) {
  Random_SetSeed(1);
  uint32_t next = Random_Next();
  Random_SetSeed(1);
  EXPECT_EQ(Random_Index(0), 0u);
  EXPECT_EQ(Random_Int64Range(0), 0);
  EXPECT_EQ(Random_Next(), next);  // nothing was drawn
}

}  // namespace
