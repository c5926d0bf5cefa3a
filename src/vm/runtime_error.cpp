#include "vm/runtime_error.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

void VM_ThrowError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  int n = vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text;
  if (n > 0) {
    std::vector<char> buffer(static_cast<size_t>(n) + 1);
    vsnprintf(buffer.data(), buffer.size(), format, args);
    text.assign(buffer.data(), static_cast<size_t>(n));
  }
  va_end(args);
  throw VMError(text);
}

void VM_ThrowErrorText(const char* text) { throw VMError(text ? text : ""); }
