// The process's one pseudo-random generator and its seed.
#include "core/random.h"

namespace {

// WELL512a (Panneton, L'Ecuyer and Matsumoto).
struct Well512 {
  uint32_t state[16];
  uint32_t index;
  uint32_t seed;
};

void Fill(Well512& g, uint32_t seed) {
  uint32_t x = seed;
  for (uint32_t& word : g.state) {
    x = (x * 214013u + 2531011u) >> 16;
    word = x;
  }
  g.index = 0;
}

Well512 MakeInitial() {
  Well512 g{};
  Fill(g, 0);
  return g;
}

// Filled as by seed 0 before anything can draw from it.
Well512 g_random = MakeInitial();

}  // namespace

uint32_t Random_SetSeed(uint32_t seed) {
  g_random.seed = seed;
  Fill(g_random, seed);
  return seed;
}

uint32_t Random_GetSeed() {
  return g_random.seed;
}

uint32_t Random_Next() {
  uint32_t* s = g_random.state;
  uint32_t i = g_random.index;
  uint32_t a = s[i];
  uint32_t c = s[(i + 13) & 15];
  uint32_t b = a ^ c ^ (a << 16) ^ (c << 15);
  c = s[(i + 9) & 15];
  c ^= c >> 11;
  a = b ^ c;
  s[i] = a;
  uint32_t d = a ^ ((a << 5) & 0xDA442D24u);
  i = (i + 15) & 15;
  g_random.index = i;
  a = s[i];
  s[i] = a ^ b ^ d ^ (a << 2) ^ (b << 18) ^ (c << 28);
  return s[i];
}

uint32_t Random_Index(int32_t n) {
  // A zero range has no member; answering 0 keeps careless callers from a division fault.
  if (n == 0) return 0;
  uint32_t m = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
  return Random_Next() % m;
}

double Random_Real(double n) {
  double r = static_cast<double>(Random_Next()) * (1.0 / 4294967296.0);
  return n == 1.0 ? r : r * n;
}

int64_t Random_Int64Range(int64_t n) {
  if (n == 0) return 0;
  uint64_t lo = Random_Next();
  uint64_t hi = Random_Next() & 0x7FFFFFFFu;
  uint64_t v = hi << 32 | lo;
  // |n| as unsigned, so that the most negative n has a range too.
  uint64_t m = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  uint64_t r = v % m;
  return n < 0 ? -static_cast<int64_t>(r) : static_cast<int64_t>(r);
}
