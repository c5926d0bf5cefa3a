// Digit texts of numbers in radixes 2 to 36, and the sign test of Math.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "vm/js/js_convert.h"
#include "vm/js/js_support.h"

// Writes digits into the caller's buffer, the integer part by repeated remainder and the fraction
// by repeated multiplication, next to a sign test that tells -0 from 0.
void JS_RadixIntegerDigits(double value, char* out, int radix) {
  if (!(value > 0)) {
    strcpy(out, "0");
    return;
  }
  int n = 0;
  // Remainders come out lowest digit first, hence the reversal: 6 in radix 2 gives "011", then
  // "110".
  while (value > 0 && n < 1024) {
    out[n++] = JS_RadixDigits[static_cast<int>(std::fmod(value, radix))];
    value = std::floor(value / radix);
  }
  std::reverse(out, out + n);
  out[n] = 0;
}

void JS_RadixFractionDigits(double fraction, char* out, int radix, int capacity) {
  int n = 0;
  // 0.625 in radix 2 leaves 0.25, 0.5, 0 and writes "101".
  while (fraction > 0 && n < capacity - 1) {
    fraction *= radix;
    const double digit = std::floor(fraction);
    out[n++] = JS_RadixDigits[static_cast<int>(digit)];
    fraction -= digit;
  }
  out[n] = 0;
}

bool Double_IsSignClear(double d) {
  return !std::signbit(d);
}
