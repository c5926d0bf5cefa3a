/*
 * Checks the random generator at two levels: the raw stream of 32-bit words with the ranged draws
 * made from it, and the script built-ins called by name. A Python program computes the expected
 * stream, so the generator is not compared with itself. All of these draws advance one shared
 * state, so a test sets the seed before each sequence it wants to repeat or compare. Setting the
 * same seed and drawing by two routes is how the built-ins and their direct C++ variants are shown
 * to agree.
 */
#include "core/random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "builtin_test_util.h"
#include "core/func_math.h"
#include "support/test_support.h"

namespace {

// WELL512a with its LCG fill, transcribed independently in Python.
std::vector<uint32_t> PythonStream(uint32_t seed, int count) {
  // The fill carries the shifted value on, not the full product: seed 0 gives 2531011 >> 16 = 38
  // as the first state word, and 38 then leads to 162. Python integers do not overflow, so the
  // masks with M keep the results to 32 bits.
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
  // Reading ends at the first thing that is no number, so a failed Python run gives a short or
  // empty list. Callers must check the size before they compare.
  std::istringstream in(kvtest::RunPython(program));
  std::vector<uint32_t> values;
  uint64_t v;
  while (in >> v) values.push_back(static_cast<uint32_t>(v));
  return values;
}

TEST(Random, StreamMatchesPublishedAlgorithm) {
  for (uint32_t seed : {0u, 12345u, 4294967295u}) {
    std::vector<uint32_t> expected = PythonStream(seed, 40);
    // Without this check an empty list would let the loop below pass with nothing compared.
    ASSERT_EQ(expected.size(), 40u);
    Random_SetSeed(seed);
    EXPECT_EQ(Random_GetSeed(), seed);
    for (uint32_t e : expected) EXPECT_EQ(Random_Next(), e) << "seed " << seed;
  }
}

// A block continues the stream where it stands, whatever the generator's index then, and
// the draws after it go on from its end: runs shorter than, equal to and longer than the
// state's sixteen words, from every index.
TEST(Random, BlocksContinueTheStream) {
  // The blocks below take 235 values and the single draws between them 12, so 247 of these are
  // used.
  const std::vector<uint32_t> expected = PythonStream(4242, 700);
  ASSERT_EQ(expected.size(), 700u);
  Random_SetSeed(4242);
  size_t at = 0;
  // Holds the longest run in the list, 64; a longer one needs a larger buffer.
  std::vector<uint32_t> block(64);
  for (int64_t n : {0, 1, 3, 15, 16, 17, 31, 33, 64, 5, 2, 48}) {
    Random_NextBlock(block.data(), n);
    for (int64_t k = 0; k < n; ++k, ++at) EXPECT_EQ(block[size_t(k)], expected[at]) << at;
    // A single draw after each block shows that the block left the state where 32-bit draws would
    // have left it. It also shifts the index at which the next block begins.
    EXPECT_EQ(Random_Next(), expected[at]) << "after a block of " << n;
    ++at;
  }
}

TEST(Random, SameSeedSameDraws) {
  auto run = [] {
    Random_SetSeed(777);
    std::vector<double> v;
    for (int i = 0; i < 50; ++i) {
      v.push_back(Random_Real(10.0));
      v.push_back(static_cast<double>(Random_Index(7)));
      // The range is too wide for 32 bits and negative, so this draw takes the 64-bit path.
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
    // The sign of the range is dropped here: -3 gives an index from 0 to 2, unlike the signed
    // draws around it.
    EXPECT_LT(Random_Index(-3), 3u);
    int64_t w = Random_Int64Range(-3);
    EXPECT_LE(w, 0);
    EXPECT_GT(w, -3);
    // INT64_MIN has no positive counterpart in 64 bits, so this is the range where negating would
    // overflow.
    int64_t big = Random_Int64Range(INT64_MIN);
    EXPECT_LE(big, 0);
  }
}

TEST(Random, Int64RangeTakesLowWordFirst) {
  Random_SetSeed(5);
  uint64_t lo = Random_Next();
  // The top bit of the high word is cleared, which leaves a 63-bit value that cannot be negative.
  uint64_t hi = Random_Next() & 0x7FFFFFFF;
  Random_SetSeed(5);
  EXPECT_EQ(Random_Int64Range(INT64_MAX), static_cast<int64_t>((hi << 32 | lo) % INT64_MAX));
}

TEST(Random, ZeroRangesAreSafe) {
  Random_SetSeed(1);
  // The first value after the seed is the yardstick: if either zero range used up a word, the last
  // draw would give the second value instead.
  uint32_t next = Random_Next();
  Random_SetSeed(1);
  EXPECT_EQ(Random_Index(0), 0u);
  EXPECT_EQ(Random_Int64Range(0), 0);
  EXPECT_EQ(Random_Next(), next);  // nothing was drawn
}

}  // namespace

// ---- the random built-ins ---------------------------------------------------------------

namespace {

using bt::Call;
using bt::Num;

TEST(BuiltinRandom, SeedIsReadAsUnsigned) {
  // -1 wraps to 4294967295 when taken as 32-bit unsigned, and the seed is read back as that
  // positive number.
  EXPECT_EQ(Num(Call("random_set_seed", {-1.0})), 0.0);
  EXPECT_EQ(Num(Call("random_get_seed", {})), 4294967295.0);
  Call("random_set_seed", {0.0});
  EXPECT_EQ(Num(Call("random_get_seed", {})), 0.0);
}

TEST(BuiltinRandom, SequencesRepeatFromASeed) {
  auto run = [] {
    Call("random_set_seed", {12345.0});
    std::vector<std::string> out;
    for (int i = 0; i < 30; ++i) {
      out.push_back(std::to_string(Num(Call("random", {10.0}))));
      out.push_back(std::to_string(Num(Call("irandom", {100.0}))));
      out.push_back(bt::Text(Call("choose", {vt::Str("a"), vt::Str("b"), vt::Str("c")})));
      out.push_back(std::to_string(Num(Call("irandom_range", {-5.0, 5.0}))));
      out.push_back(std::to_string(Num(Call("random_range", {2.0, 3.0}))));
    }
    return out;
  };
  // The lambda sets the seed itself, so both runs start from the same state.
  EXPECT_EQ(run(), run());
}

TEST(BuiltinRandom, Ranges) {
  Call("random_set_seed", {7.0});
  for (int i = 0; i < 500; ++i) {
    EXPECT_EQ(Num(Call("irandom", {0.0})), 0.0);
    // The upper bound of irandom is included: 1 can give 0 or 1.
    double one = Num(Call("irandom", {1.0}));
    EXPECT_TRUE(one == 0 || one == 1);
    double neg = Num(Call("irandom", {-3.0}));
    EXPECT_TRUE(neg >= -3 && neg <= 0 && neg == std::floor(neg));
    // The bounds may come in either order, and both ends are included.
    double r = Num(Call("irandom_range", {5.0, 2.0}));
    EXPECT_TRUE(r >= 2 && r <= 5 && r == std::floor(r));
    EXPECT_EQ(Num(Call("irandom_range", {4.0, 4.0})), 4.0);
    // With the bounds reversed the larger one is still left out of the result.
    double f = Num(Call("random_range", {10.0, 0.0}));
    EXPECT_TRUE(f >= 0 && f < 10);
    double g = Num(Call("random", {-2.0}));
    EXPECT_TRUE(g <= 0 && g > -2);
  }
  // Every value of a small range turns up.
  std::vector<int> seen(4, 0);
  for (int i = 0; i < 400; ++i) ++seen[static_cast<int>(Num(Call("irandom_range", {0.0, 3.0})))];
  // 400 draws over four values average 100 each, so 50 leaves wide room. The seed is fixed above,
  // so the counts are the same on each run.
  for (int count : seen) EXPECT_GT(count, 50);
}

TEST(BuiltinRandom, RandomUsesTheSharedGenerator) {
  Call("random_set_seed", {99.0});
  double viaBuiltin = Num(Call("random", {1.0}));
  Random_SetSeed(99);
  EXPECT_EQ(viaBuiltin, Random_Real(1.0));
  Random_SetSeed(99);
  double irandom = Num(Call("irandom", {1000.0}));
  Random_SetSeed(99);
  // The included upper bound becomes an excluded one: irandom(1000) is a draw below 1001, and it
  // takes the same words from the stream.
  EXPECT_EQ(irandom, static_cast<double>(Random_Int64Range(1001)));
}

TEST(BuiltinRandom, Choose) {
  EXPECT_EQ(Num(Call("choose", {})), 0.0);
  RValue s = vt::Str("only");
  RValue r = Call("choose", {s});
  EXPECT_EQ(bt::Text(r), "only");
  EXPECT_EQ(r.str, s.str) << "a new holder of the same string";
  // One reference is held by s and one by r; a copied string would leave this at 1.
  EXPECT_EQ(s.str->refCount, 2);
  RValue i64 = Call("choose", {vt::I64(3)});
  EXPECT_EQ(i64.Kind(), KIND_INT64);

  RValue a(1.0), b(2.0);
  // The direct variant takes pointers to its values and writes the result into its first argument.
  RValue* list[] = {&a, &b};
  Random_SetSeed(3);
  RValue fast;
  Math_Choose(fast, 2, list);
  Random_SetSeed(3);
  EXPECT_EQ(fast.val, Num(Call("choose", {1.0, 2.0})));
}

TEST(BuiltinRandom, FastVariantsMatchTheBuiltins) {
  for (int64_t n : {int64_t{0}, int64_t{1}, int64_t{-4}, int64_t{1000000}}) {
    Random_SetSeed(11);
    double fast = Math_IRandom(n);
    // Seeding again before the second call is what makes the two draws comparable.
    Random_SetSeed(11);
    EXPECT_EQ(fast, Num(Call("irandom", {vt::I64(n)}))) << n;
  }
  Random_SetSeed(11);
  double fast = Math_IRandomRange(9, -2);
  Random_SetSeed(11);
  EXPECT_EQ(fast, Num(Call("irandom_range", {9.0, -2.0})));
}

TEST(BuiltinRandom, RandomizeReturnsTheNewSeed) {
  double s = Num(Call("randomize", {}));
  EXPECT_EQ(Num(Call("random_get_seed", {})), s);
  EXPECT_EQ(Num(Call("randomise", {})) >= 0, true);
}

}  // namespace
