// Shortest exact decimal text of a double, as the script runtime's number-to-string
// conversion writes it.
#pragma once
#include <cstdint>

// Writes the text into `buffer` (`size` bytes) and returns a pointer to its terminating
// zero, or null when it does not fit. `digits` 0 gives the shortest text that reads
// back to the value; above 0 that many significant digits.
char* Number_FormatDouble(char* buffer, const double* value, int digits, uint32_t size);

// Decimal digits of |value| (finite, not zero) without trailing zeros, such that
// |value| is about 0.d1d2... x 10^decpt. Mode 0: the shortest digits that read back to
// the value; mode 2: `ndigits` correctly rounded significant digits. Writes at most
// `capacity` - 1 digits and a terminator; returns the number of digits, or -1.
int Number_DoubleToDigits(double value, int mode, int ndigits, char* out, int capacity, int* decpt);
