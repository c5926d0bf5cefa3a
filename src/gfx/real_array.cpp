// Built-in results that are arrays of numbers.
#include "gfx/real_array.h"

#include <cstdarg>

#include "core/rvalue.h"
#include "core/value_array.h"

void Graphics_ReturnRealArrayOf(RValue& result, int count, const double* values) {
  RValue_Free(&result);
  RValue_MakeArray(&result);
  if (count <= 0) return;
  Array_Resize(result.arr, count);
  // The entries a resize adds are the number 0 already: only their values are written.
  RValue* items = Array_Entry(result.arr, 0);
  for (int i = 0; i < count; ++i) items[i].val = values[i];
}

void Graphics_ReturnRealArray(RValue& result, int count, ...) {
  double values[64];
  if (count > 64) count = 64;
  va_list ap;
  va_start(ap, count);
  for (int i = 0; i < count; ++i) values[i] = va_arg(ap, double);
  va_end(ap);
  Graphics_ReturnRealArrayOf(result, count, values);
}
