// Shortest exact decimal text of a double.
#include "core/number_format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Turns a double into decimal text in two stages. Number_DoubleToDigits lets std::to_chars do the
// rounding and reduces its output to bare digits and the position of the decimal point.
// Number_FormatDouble writes NaN, infinity and zero itself, since the digit stage rejects them,
// and picks the layout of other values from that position. The two put helpers advance its write
// pointer and refuse text that would leave no byte for the terminator.
int Number_DoubleToDigits(double value, int mode, int ndigits, char* out, int capacity,
                          int* decpt) {
  if (!out || capacity < 2 || !decpt || !std::isfinite(value) || value == 0) return -1;
  value = std::fabs(value);
  // Scientific form "d.ddde±x": correctly rounded by the standard library, shortest
  // round-trip without a precision.
  char text[1100];
  std::to_chars_result r;
  if (mode == 0) {
    r = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
  } else {
    if (ndigits < 1) ndigits = 1;
    // The cap lets the digits, point and exponent fit in text, and the digits in the formatter's
    // 1024-byte array.
    if (ndigits > 1000) ndigits = 1000;
    r = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, ndigits - 1);
  }
  if (r.ec != std::errc()) return -1;
  *r.ptr = '\0';
  char* e = strchr(text, 'e');
  if (!e) return -1;
  int n = 0;
  for (const char* p = text; p < e; ++p) {
    if (*p == '.') continue;
    if (n + 1 >= capacity) return -1;
    out[n++] = *p;
  }
  while (n > 1 && out[n - 1] == '0') --n;
  // 1234.5 arrives as 1.2345e+03: the digits are 12345 and decpt is 3 + 1 = 4.
  out[n] = '\0';
  *decpt = atoi(e + 1) + 1;
  return n;
}

namespace {

// Appends text at `w` when it leaves the buffer's last byte free for the terminator.
bool NumberPut(char*& w, const char* end, const char* text, size_t n) {
  if (static_cast<size_t>(end - w) <= n) return false;
  memcpy(w, text, n);
  w += n;
  return true;
}

bool NumberPutZeros(char*& w, const char* end, int count) {
  if (count <= 0) return true;
  if (end - w <= count) return false;
  memset(w, '0', static_cast<size_t>(count));
  w += count;
  return true;
}

}  // namespace

char* Number_FormatDouble(char* buffer, const double* value, int digits, uint32_t size) {
  if (!buffer || !value) return nullptr;
  if (digits < 0) digits = 0;
  // Ten bytes hold "-Infinity" and its terminator, so the strcpy calls below need no check of
  // their own.
  if (static_cast<int64_t>(size) < static_cast<int64_t>(digits) + 10) return nullptr;
  double v = *value;
  char* w = buffer;
  const char* end = buffer + size;
  if (std::isnan(v)) {
    strcpy(buffer, "NaN");
    return buffer + 3;
  }
  if (std::signbit(v)) *w++ = '-';
  if (std::isinf(v)) {
    strcpy(w, "Infinity");
    return w + 8;
  }
  if (v == 0) {
    strcpy(w, "0");
    return w + 1;
  }
  char d[1024];
  int decpt = 0;
  int n = Number_DoubleToDigits(v, digits == 0 ? 0 : 2, digits, d, sizeof d, &decpt);
  if (n < 1 || static_cast<int64_t>(size) < n + 6) return nullptr;
  // Plain notation allows up to five zeros after "0." and twenty appended zeros: 1e-6 (decpt -5)
  // gives 0.000001 but 1e-7 gives 1e-7, and 1e20 is written out while 1e21 (decpt 22, n 1) gives
  // 1e+21.
  if (decpt <= -6 || decpt > n + 20) {
    if (!NumberPut(w, end, d, 1)) return nullptr;
    if (n > 1 && !(NumberPut(w, end, ".", 1) && NumberPut(w, end, d + 1, n - 1))) return nullptr;
    int exponent = decpt - 1;
    char e[16];
    int en = snprintf(e, sizeof e, "e%c%d", exponent >= 0 ? '+' : '-', std::abs(exponent));
    if (!NumberPut(w, end, e, en)) return nullptr;
  } else if (decpt <= 0) {
    if (!(NumberPut(w, end, "0.", 2) && NumberPutZeros(w, end, -decpt) && NumberPut(w, end, d, n)))
      return nullptr;
  } else if (decpt < n) {
    if (!(NumberPut(w, end, d, decpt) && NumberPut(w, end, ".", 1) &&
          NumberPut(w, end, d + decpt, n - decpt)))
      return nullptr;
  } else {
    if (!(NumberPut(w, end, d, n) && NumberPutZeros(w, end, decpt - n))) return nullptr;
  }
  *w = '\0';
  return w;
}
