// Growable NUL-terminated text in a memory-manager block.
#pragma once
#include <cstdint>

struct RValue;

struct StringBuilder {
  char* data = nullptr;
  int32_t capacity = 0;
  int32_t length = 0;

  StringBuilder() = default;
  ~StringBuilder();
  StringBuilder(const StringBuilder&) = delete;
  StringBuilder& operator=(const StringBuilder&) = delete;

  // A pointer to the first free byte with at least n bytes free.
  char* Reserve(int32_t n);
  StringBuilder& Append(const char* text);
  // Appends the value's text form; an undefined value raises.
  StringBuilder& AppendValue(const RValue& value);
  const char* CStr() const { return data ? data : ""; }
  void Free();
};
