// Text-to-number conversions that report failures as runtime errors.
#include "vm/string_convert.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/memory_manager.h"
#include "core/value_convert.h"
#include "vm/runtime_error.h"

// Turns text into bool, double or int64 and makes owned copies and joins of C strings. The
// conversions treat null as empty text and clear *failed first; on failure they set it before they
// may raise, and otherwise return false or zero.
bool VM_StringToBool(const char* text, bool raise, bool* failed) {
  *failed = false;
  bool value = false;
  if (!String_ParseBool(text ? text : "", &value)) {
    *failed = true;
    if (raise) VM_ThrowError("unable to convert string \"%s\" to bool", text ? text : "");
    return false;
  }
  return value;
}

// Accepts a leading number and ignores what follows: "12abc" gives 12, while "abc" leaves end at
// the start and fails.
double VM_StringToDouble(const char* text, bool raise, bool* failed) {
  *failed = false;
  const char* source = text ? text : "";
  char* end = nullptr;
  double value = std::strtod(source, &end);
  if (end == source) {
    *failed = true;
    if (raise) VM_ThrowError("unable to convert string \"%s\" to float", source);
    return 0.0;
  }
  return value;
}

// Reads decimal digits only, so "3.9" gives 3 and "0x10" gives 0, both without failure.
int64_t VM_StringToInt64(const char* text, bool raise, bool* failed) {
  *failed = false;
  const char* source = text ? text : "";
  char* end = nullptr;
  errno = 0;
  long long value = std::strtoll(source, &end, 10);
  if (end == source) {
    *failed = true;
    if (raise) VM_ThrowError("unable to convert string \"%s\" to int64", source);
    return 0;
  }
  return value;
}

char* VM_StrDupWithLength(const char* text, int32_t* length) {
  *length = text ? int32_t(std::strlen(text)) : 0;
  if (!text) return nullptr;
  char* copy =
      static_cast<char*>(MemoryManager_Alloc(uint32_t(*length + 1), "string copy", 0, false));
  std::memcpy(copy, text, size_t(*length) + 1);
  return copy;
}

// A single null operand still yields a fresh block, so the caller owns every non-null result.
char* VM_ConcatStrings(const char* a, const char* b) {
  if (!a && !b) return nullptr;
  int32_t length = 0;
  if (!a) return VM_StrDupWithLength(b, &length);
  if (!b) return VM_StrDupWithLength(a, &length);
  size_t la = std::strlen(a), lb = std::strlen(b);
  char* joined =
      static_cast<char*>(MemoryManager_Alloc(uint32_t(la + lb + 1), "string copy", 0, false));
  std::memcpy(joined, a, la);
  // Copies b's terminator too: "ab" and "cde" fill 2 + 3 + 1 = 6 bytes.
  std::memcpy(joined + la, b, lb + 1);
  return joined;
}
