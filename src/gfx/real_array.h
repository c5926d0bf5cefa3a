// Built-in results that are arrays of numbers.
#pragma once

struct RValue;

// Makes the result a new array of count numbers, in the order given (count doubles follow).
void Graphics_ReturnRealArray(RValue& result, int count, ...);
void Graphics_ReturnRealArrayOf(RValue& result, int count, const double* values);
