// The random built-ins of the math family, choose, and their fast variants.
#include <cmath>

#include "core/func_internal.h"
#include "core/func_math.h"
#include "core/func_routines.h"
#include "core/random.h"
#include "core/timing.h"
#include "core/value_convert.h"

using kvbuiltin::Args;
using kvbuiltin::SetReal;

namespace {

// An integer from lo to lo + d inclusive.
double DrawRange(int64_t a, int64_t b) {
  int64_t lo = a < b ? a : b;
  // The difference and the range are taken modulo 2^64, as 64-bit integers wrap.
  uint64_t d = a < b ? static_cast<uint64_t>(b) - static_cast<uint64_t>(a)
                     : static_cast<uint64_t>(a) - static_cast<uint64_t>(b);
  int64_t range = static_cast<int64_t>(d + 1);
  return static_cast<double>(static_cast<int64_t>(static_cast<uint64_t>(Random_Int64Range(range)) +
                                                  static_cast<uint64_t>(lo)));
}

// The index choose picks among count values: the draw passes through single precision,
// which from 2^24 on can round it up to the count itself, so it is held below the count.
int ChooseIndex(int count) {
  double f = std::floor(static_cast<float>(Random_Index(count)));
  return f > count - 1 ? count - 1 : static_cast<int>(f);
}

}  // namespace

double Math_IRandom(int64_t n) {
  double widened = static_cast<double>(n) + (n >= 0 ? 1.0 : -1.0);
  return static_cast<double>(Random_Int64Range(Double_TruncInt64(widened)));
}

double Math_IRandomRange(int64_t a, int64_t b) {
  return DrawRange(a, b);
}

RValue& Math_Choose(RValue& result, int argc, RValue** args) {
  if (argc <= 0) {
    RValue_Free(&result);
    SetReal(result, 0.0);
    return result;
  }
  result = *args[ChooseIndex(argc)];
  return result;
}

KV_BUILTIN(F_Random) {
  Args a(argc, args, 1);
  SetReal(result, VXGetReal(a, 0) * Random_Real(1.0));
}

KV_BUILTIN(F_RandomRange) {
  Args a(argc, args, 2);
  double x = VXGetReal(a, 0), y = VXGetReal(a, 1);
  double lo = x < y ? x : y;
  SetReal(result, Random_Real(1.0) * std::fabs(x - y) + lo);
}

KV_BUILTIN(F_IRandom) {
  Args a(argc, args, 1);
  int64_t n = VXGetInt64(a, 0);
  // 64-bit arithmetic wraps: irandom of the largest integer draws over the whole range.
  int64_t k =
      static_cast<int64_t>(n >= 0 ? static_cast<uint64_t>(n) + 1 : static_cast<uint64_t>(n) - 1);
  SetReal(result, static_cast<double>(Random_Int64Range(k)));
}

KV_BUILTIN(F_IRandomRange) {
  Args a(argc, args, 2);
  int64_t x = VXGetInt64(a, 0), y = VXGetInt64(a, 1);
  SetReal(result, DrawRange(x, y));
}

KV_BUILTIN(F_RandomSetSeed) {
  Args a(argc, args, 1);
  Random_SetSeed(VXGetUint32(a, 0));
  SetReal(result, 0.0);
}

KV_BUILTIN(F_RandomGetSeed) {
  SetReal(result, Random_GetSeed());
}

uint32_t (*g_RandomizeSeedSource)() = nullptr;

KV_BUILTIN(F_Randomize) {
  uint32_t s;
  if (g_RandomizeSeedSource) {
    s = g_RandomizeSeedSource();
  } else {
    const uint64_t t = static_cast<uint64_t>(Timing_Time() + g_TimingStartCount);
    const uint32_t lo = static_cast<uint32_t>(t), hi = static_cast<uint32_t>(t >> 32);
    s = (lo + hi) ^ (lo >> 16) ^ (lo << 16);
  }
  Random_SetSeed(s);
  SetReal(result, s);
}

KV_BUILTIN(F_Choose) {
  if (argc <= 0) {
    SetReal(result, 0.0);
    return;
  }
  result = args[ChooseIndex(argc)];
}
