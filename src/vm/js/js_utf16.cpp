// UTF-8 decoding and the UTF-16 text of String objects.
#include <cstring>

#include "core/memory_manager.h"
#include "vm/js/js_support.h"

// Converts between UTF-8 and UTF-16 for String objects. The cursor decodes one code point per call
// and stays put at the terminator, so callers loop until it points at zero. The C_UTF16String
// constructor walks the text twice with it, once to count units and once to store them, while
// JS_Utf8CodeUnitAt decodes on the fly without building an array. JS_Utf16RangeToString goes the
// other way.
uint32_t JS_Utf8Cursor::Next() {
  const auto* p = reinterpret_cast<const uint8_t*>(position);
  const uint8_t b0 = p[0];
  if (b0 < 0x80) {
    if (b0) ++position;
    return b0;
  }
  // The lead byte's high bits give the length: 1111xxxx four bytes, 1110xxxx three,
  // anything else two (110xxxxx, and stray continuation bytes).
  int length;
  uint32_t cp;
  if (b0 >= 0xF0) {
    length = 4;
    cp = b0 & 7u;
  } else if (b0 >= 0xE0) {
    length = 3;
    cp = b0 & 15u;
  } else {
    length = 2;
    cp = b0 & 31u;
  }
  int used = 1;
  // A truncated sequence stops at the terminator instead of reading past it.
  for (; used < length && p[used]; ++used) cp = (cp << 6) | (p[used] & 63u);
  // Missing continuation bytes count as zero bits. The bytes E2 82 followed by the terminator give
  // 0x2080, and the position moves by two, onto the terminator.
  for (int i = used; i < length; ++i) cp <<= 6;
  position += used;
  return cp;
}

COwnedObject::~COwnedObject() = default;

namespace {

int UnitsOf(uint32_t cp) {
  return cp >= 0x10000 ? 2 : 1;
}

}  // namespace

C_UTF16String::C_UTF16String(const char* utf8) {
  if (!utf8) utf8 = "";
  int32_t count = 0;
  // This pass must count exactly as the filling loop below stores, since its result sizes the
  // array.
  for (JS_Utf8Cursor c{utf8}; *c.position;) count += UnitsOf(c.Next());
  length = count;
  // An empty text still asks for one unit, so the request is never for zero bytes.
  units = static_cast<uint16_t*>(MemoryManager_Alloc(
      static_cast<uint32_t>(count ? count : 1) * sizeof(uint16_t), __FILE__, __LINE__, true));
  int32_t i = 0;
  for (JS_Utf8Cursor c{utf8}; *c.position;) {
    const uint32_t cp = c.Next();
    if (cp >= 0x10000) {
      units[i++] = static_cast<uint16_t>(0xD800 + ((cp - 0x10000) >> 10));
      units[i++] = static_cast<uint16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      units[i++] = static_cast<uint16_t>(cp);
    }
  }
}

C_UTF16String::~C_UTF16String() {
  MemoryManager_Free(units);
}

int C_UTF16String::IndexOf(const C_UTF16String* needle, int start) const {
  if (start < 0) start = 0;
  // An empty needle matches at the start position, or at the end of the string when the start lies
  // beyond it.
  if (needle->length == 0) return start < length ? start : length;
  if (start >= length) return -1;
  for (int p = start; p + needle->length <= length; ++p) {
    if (memcmp(units + p, needle->units, needle->length * sizeof(uint16_t)) == 0) return p;
  }
  return -1;
}

namespace {

char* WriteUtf8(char* out, uint32_t cp) {
  if (cp < 0x80) {
    *out++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out++ = static_cast<char>(0xC0 | (cp >> 6));
    *out++ = static_cast<char>(0x80 | (cp & 63));
  } else if (cp < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (cp >> 12));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 63));
    *out++ = static_cast<char>(0x80 | (cp & 63));
  } else if (cp < 0x110000) {
    *out++ = static_cast<char>(0xF0 | (cp >> 18));
    *out++ = static_cast<char>(0x80 | ((cp >> 12) & 63));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 63));
    *out++ = static_cast<char>(0x80 | (cp & 63));
  }
  return out;
}

bool IsHigh(uint16_t u) {
  return u >= 0xD800 && u <= 0xDBFF;
}
bool IsLow(uint16_t u) {
  return u >= 0xDC00 && u <= 0xDFFF;
}

}  // namespace

void JS_Utf16RangeToString(const C_UTF16String* string, RValue* result, int start, int count) {
  // Clamp the range to the string's units: a range beyond them reads nothing.
  if (start < 0) {
    // The part of the range before unit 0 is cut off: start -2 with count 5 becomes start 0 with
    // count 3.
    count += start;
    start = 0;
  }
  if (start > string->length) start = string->length;
  // Comparing with the remaining length avoids the sum start + count, which could overflow for a
  // huge count.
  if (count > string->length - start) count = string->length - start;
  if (count < 0) count = 0;
  // One unit needs at most three bytes and a surrogate pair four, so six per unit plus the
  // terminator is always enough.
  char* buffer = static_cast<char*>(
      MemoryManager_Alloc(static_cast<uint32_t>(count) * 6 + 1, __FILE__, __LINE__, false));
  char* out = buffer;
  const uint16_t* u = string->units + start;
  for (int i = 0; i < count; ++i) {
    if (IsHigh(u[i]) && i + 1 < count) {
      if (IsLow(u[i + 1])) {
        // Joins the halves of a pair: D83D and DE00 give 0xF400 + 0x200 + 0x10000 = 0x1F600.
        out = WriteUtf8(out, ((u[i] - 0xD800u) << 10) + (u[i + 1] - 0xDC00u) + 0x10000u);
        ++i;
      }
      // A high surrogate followed by anything else is dropped.
      continue;
    }
    out = WriteUtf8(out, u[i]);
  }
  *out = 0;
  RValue_SetString(result, buffer);
  MemoryManager_Free(buffer);
}

// Decodes from the start on each call, so the cost grows with the index. In a text of "a", U+1F600
// and "b", index 2 is the low half DE00 and index 3 is "b".
uint16_t JS_Utf8CodeUnitAt(const RValue* string, int index) {
  if (index < 0) return 0;
  JS_Utf8Cursor c{RValue_GetStringOrEmpty(string)};
  int position = 0;
  while (*c.position) {
    const uint32_t cp = c.Next();
    if (cp >= 0x10000) {
      if (position == index) return static_cast<uint16_t>(0xD800 + ((cp - 0x10000) >> 10));
      if (position + 1 == index) return static_cast<uint16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
      position += 2;
    } else {
      if (position == index) return static_cast<uint16_t>(cp);
      ++position;
    }
  }
  return 0;
}
