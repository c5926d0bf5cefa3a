// IEEE 754 binary16 conversions of the buffer_f16 data type.
#pragma once
#include <cstdint>

// Rounds to nearest with ties away from zero; the half subnormal range truncates;
// magnitudes that round above 65504 become infinity; any NaN becomes 0x7E00 with its
// sign.
uint16_t Half_FromFloat(float value);
// Exact.
float Half_ToFloat(uint16_t half);
