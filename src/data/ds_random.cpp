#include "data/ds_random.h"

#include <cstdlib>

int32_t (*Ds_RandomIndexHook)(int32_t n) = nullptr;

namespace {
uint32_t g_State = 0x2545F491u;
uint32_t NextRandom() {
  // xorshift32
  uint32_t x = g_State;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  g_State = x;
  return x;
}
}  // namespace

int32_t Ds_RandomIndex(int32_t n) {
  if (Ds_RandomIndexHook) return Ds_RandomIndexHook(n);
  uint32_t m = uint32_t(n < 0 ? -int64_t(n) : n);
  if (m == 0) return 0;
  return int32_t(NextRandom() % m);
}
