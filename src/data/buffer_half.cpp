// IEEE 754 binary16 conversions of the buffer_f16 data type.
#include "data/buffer_half.h"

#include <cstring>

uint16_t Half_FromFloat(float value) {
  uint32_t bits;
  memcpy(&bits, &value, 4);
  uint32_t sign = (bits >> 16) & 0x8000u;
  uint32_t exponent = (bits >> 23) & 0xFFu;
  uint32_t mantissa = bits & 0x7FFFFFu;
  if (exponent == 0xFF) {
    if (mantissa != 0) return uint16_t(sign | 0x7E00u);
    return uint16_t(sign | 0x7C00u);
  }
  int32_t e = int32_t(exponent) - 127 + 15;
  if (e >= 31) return uint16_t(sign | 0x7C00u);
  if (e <= 0) {
    // Half subnormals (and smaller): the value's bits are truncated.
    if (e < -10) return uint16_t(sign);
    uint32_t m = mantissa | 0x800000u;
    return uint16_t(sign | (m >> (14 - e)));
  }
  // Normal: add the first dropped bit, then truncate; a carry may reach infinity.
  uint32_t half = (uint32_t(e) << 10) | (mantissa >> 13);
  half += (mantissa >> 12) & 1u;
  if (half >= 0x7C00u) half = 0x7C00u;
  return uint16_t(sign | half);
}

float Half_ToFloat(uint16_t half) {
  uint32_t sign = uint32_t(half & 0x8000u) << 16;
  uint32_t exponent = (half >> 10) & 0x1Fu;
  uint32_t mantissa = half & 0x3FFu;
  uint32_t bits;
  if (exponent == 0x1F) {
    bits = sign | 0x7F800000u | (mantissa << 13);
  } else if (exponent != 0) {
    bits = sign | ((exponent + 112u) << 23) | (mantissa << 13);
  } else if (mantissa == 0) {
    bits = sign;
  } else {
    // Subnormal: normalise.
    int32_t e = 113;
    while (!(mantissa & 0x400u)) {
      mantissa <<= 1;
      --e;
    }
    bits = sign | (uint32_t(e) << 23) | ((mantissa & 0x3FFu) << 13);
  }
  float f;
  memcpy(&f, &bits, 4);
  return f;
}
