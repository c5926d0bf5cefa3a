// The process's one pseudo-random generator and its seed.
#include "core/random.h"

#include <cstddef>
#include <utility>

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

namespace {
// One step of the generator over a state held by the caller, at word i, the index after
// it being next (one less, round the sixteen). Always inlined, so that a caller that
// knows the index works on a state held in registers.
[[gnu::always_inline]] inline uint32_t Well512Core(uint32_t* s, uint32_t i, uint32_t next) {
  uint32_t a = s[i];
  uint32_t c = s[(i + 13) & 15];
  uint32_t b = a ^ c ^ (a << 16) ^ (c << 15);
  c = s[(i + 9) & 15];
  c ^= c >> 11;
  a = b ^ c;
  s[i] = a;
  uint32_t d = a ^ ((a << 5) & 0xDA442D24u);
  a = s[next];
  s[next] = a ^ b ^ d ^ (a << 2) ^ (b << 18) ^ (c << 28);
  return s[next];
}

inline uint32_t Well512Step(uint32_t* s, uint32_t& index) {
  const uint32_t i = index;
  index = (i + 15) & 15;
  return Well512Core(s, i, index);
}
}  // namespace

uint32_t Random_Next() {
  return Well512Step(g_random.state, g_random.index);
}

namespace {
// A run of sixteen steps from index 0: the index goes down by one each step and comes
// back round, so each step's words are known here.
template <uint32_t I>
inline uint32_t Well512StepAt(uint32_t* s) {
  return Well512Core(s, I, (I + 15) & 15);
}

template <size_t... K>
inline void Well512Sixteen(uint32_t* s, uint32_t* out, std::index_sequence<K...>) {
  ((out[K] = Well512StepAt<(16 - K) & 15>(s)), ...);
}
}  // namespace

void Random_NextBlock(uint32_t* out, int64_t n) {
  uint32_t state[16];
  for (int k = 0; k < 16; ++k) state[k] = g_random.state[k];
  uint32_t index = g_random.index;
  int64_t k = 0;
  // Single steps up to index 0, then runs of sixteen from there, then the rest.
  for (; k < n && index != 0; ++k) out[k] = Well512Step(state, index);
  for (; n - k >= 16; k += 16) Well512Sixteen(state, out + k, std::make_index_sequence<16>());
  for (; k < n; ++k) out[k] = Well512Step(state, index);
  for (int j = 0; j < 16; ++j) g_random.state[j] = state[j];
  g_random.index = index;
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
