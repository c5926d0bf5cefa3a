// Stepping, measuring, comparing and searching UTF-8 texts.
#include "core/utf8.h"

#include <cstring>

#include "core/memory_manager.h"

namespace {

// Works on NUL-terminated text one code point at a time, and converts to and from UTF-16.
// UTF8_Decode is the common step: it reads a character and advances the caller's pointer, and
// measuring, comparing and searching are built on it. The UTF-16 conversions walk their input
// twice, first to size the block and then to fill it, so both passes must step alike.
constexpr const char* kCommonSource = "Files\\Base\\Common";
constexpr const char* kSource = "Files\\Base\\UTF8";

// The length of a character from its lead byte alone.
inline int LeadLength(uint8_t b) {
  if (b < 0x80) return 1;
  if (b >= 0xF0 && b <= 0xF7) return 4;
  return (b & 0x20) ? 3 : 2;
}

}  // namespace

uint32_t UTF8_Decode(const char** p) {
  const uint8_t* s = reinterpret_cast<const uint8_t*>(*p);
  uint8_t b0 = s[0];
  int length = LeadLength(b0);
  if (length == 1) {
    *p += 1;
    // The terminator also decodes as a character, 0, and is stepped over, so callers must test for
    // it before decoding again.
    return b0;
  }
  // A continuation byte that is the terminator ends the character there, so that a
  // truncated character never carries the reader past the end of the text.
  uint32_t tail[3] = {0, 0, 0};
  int taken = 1;
  for (int i = 1; i < length; ++i) {
    // The bytes E2 82 before the terminator advance by two and give 0x2080, the absent bits being
    // zero.
    if (s[i] == 0) break;
    tail[i - 1] = s[i] & 63u;
    ++taken;
  }
  *p += taken;
  // C3 A9 gives 3 << 6 | 0x29 = 0xE9. The top bits of the following bytes are masked off without
  // being checked.
  switch (length) {
    case 2:
      return (b0 & 31u) << 6 | tail[0];
    case 3:
      return (b0 & 15u) << 12 | tail[0] << 6 | tail[1];
    default:
      return (b0 & 7u) << 18 | tail[0] << 12 | tail[1] << 6 | tail[2];
  }
}

int UTF8_EncodedSize(uint32_t cp) {
  if (cp < 0x80) return 1;
  if (cp < 0x800) return 2;
  if (cp < 0x10000) return 3;
  return 4;
}

void UTF8_Encode(char** p, uint32_t cp) {
  uint8_t* d = reinterpret_cast<uint8_t*>(*p);
  // Writes no terminator, and the caller must have room for up to four bytes. 0x20AC becomes E2 82
  // AC.
  switch (UTF8_EncodedSize(cp)) {
    case 1:
      d[0] = static_cast<uint8_t>(cp);
      *p += 1;
      return;
    case 2:
      d[0] = static_cast<uint8_t>(0xC0 | cp >> 6);
      d[1] = static_cast<uint8_t>(0x80 | (cp & 63));
      *p += 2;
      return;
    case 3:
      d[0] = static_cast<uint8_t>(0xE0 | cp >> 12);
      d[1] = static_cast<uint8_t>(0x80 | (cp >> 6 & 63));
      d[2] = static_cast<uint8_t>(0x80 | (cp & 63));
      *p += 3;
      return;
    default:
      d[0] = static_cast<uint8_t>(0xF0 | (cp >> 18 & 7));
      d[1] = static_cast<uint8_t>(0x80 | (cp >> 12 & 63));
      d[2] = static_cast<uint8_t>(0x80 | (cp >> 6 & 63));
      d[3] = static_cast<uint8_t>(0x80 | (cp & 63));
      *p += 4;
      return;
  }
}

int UTF8_Length(const char* text) {
  int count = 0;
  const char* p = text;
  while (*p) {
    UTF8_Decode(&p);
    ++count;
  }
  return count;
}

int UTF8_StrNCmp(const char* a, const char* b, int n) {
  if (n == 0) return 0;
  // A negative n compares just the first character of each text.
  if (n < 0) return static_cast<int>(UTF8_Decode(&a)) - static_cast<int>(UTF8_Decode(&b));
  for (; n > 0; --n) {
    uint32_t ca = UTF8_Decode(&a);
    uint32_t cb = UTF8_Decode(&b);
    if (ca != cb) return static_cast<int>(ca) - static_cast<int>(cb);
    // Both texts ended together; going on would read past their terminators.
    if (ca == 0) return 0;
  }
  return 0;
}

int UTF8_StrCmp(const char* a, const char* b) {
  auto lower = [](uint32_t c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; };
  for (;;) {
    uint32_t ca = UTF8_Decode(&a);
    uint32_t cb = UTF8_Decode(&b);
    // Only ASCII letters are folded, and the result is the difference of the unfolded code points:
    // "a" against "B" gives 97 - 66 = 31.
    if (ca != cb && lower(ca) != lower(cb)) return static_cast<int>(ca) - static_cast<int>(cb);
    if (ca == 0) return 0;
  }
}

const char* UTF8_FindString(const char* text, const char* needle) {
  if (*text == 0) return nullptr;
  // Counted in characters, as UTF8_StrNCmp expects. An empty needle gives 0 and so matches at the
  // start of a non-empty text.
  int n = UTF8_Length(needle);
  for (const char* p = text; *p;) {
    if (UTF8_StrNCmp(p, needle, n) == 0) return p;
    UTF8_Decode(&p);
  }
  return nullptr;
}

const char* UTF8_FindLastOf(const char* text, uint32_t c1, uint32_t c2) {
  const char* p = text + std::strlen(text);
  // A search for 0 finds the terminator.
  if (c1 == 0 || c2 == 0) return p;
  while (p > text) {
    --p;
    while (p > text && (static_cast<uint8_t>(*p) & 0xC0) == 0x80) --p;
    // Decoding advances its pointer, so a copy is used and p stays on the character's first byte.
    const char* q = p;
    uint32_t c = UTF8_Decode(&q);
    if (c == c1 || c == c2) return p;
  }
  return nullptr;
}

char* Common_WideToAnsi(const char16_t* wide) {
  size_t length = 0;
  while (wide[length]) ++length;
  char* out = static_cast<char*>(
      MemoryManager_Alloc(static_cast<uint32_t>(length + 1), kCommonSource, 215, true));
  // Keeps the low byte of each unit: 0x20AC becomes 0xAC.
  for (size_t i = 0; i < length; ++i) out[i] = static_cast<char>(wide[i] & 0xFF);
  return out;
}

char16_t* UTF8_ToUTF16(const char* text, int* units) {
  int count = 0;
  for (const char* p = text; *p;) count += UTF8_Decode(&p) >= 0x10000 ? 2 : 1;
  auto* out = static_cast<char16_t*>(MemoryManager_Alloc(
      static_cast<uint32_t>((count + 1) * sizeof(char16_t)), kSource, __LINE__, true));
  char16_t* d = out;
  for (const char* p = text; *p;) {
    uint32_t cp = UTF8_Decode(&p);
    if (cp >= 0x10000) {
      // 0x1F600 leaves 0xF600, whose upper and lower ten bits give D83D and DE00.
      cp -= 0x10000;
      *d++ = static_cast<char16_t>(0xD800 | (cp >> 10 & 0x3FF));
      *d++ = static_cast<char16_t>(0xDC00 | (cp & 0x3FF));
    } else {
      *d++ = static_cast<char16_t>(cp);
    }
  }
  *d = 0;
  // The count is in UTF-16 units, without the terminator.
  if (units) *units = count;
  return out;
}

namespace {

// The code point at w (combining a surrogate pair); advances past its units.
uint32_t NextUTF16(const char16_t** w) {
  uint32_t u = **w;
  ++*w;
  // A surrogate without its partner is returned as it stands. Looking ahead stays inside the text,
  // as a high surrogate is followed at least by the terminator.
  if (u >= 0xD800 && u < 0xDC00 && **w >= 0xDC00 && **w < 0xE000) {
    u = 0x10000 + ((u - 0xD800) << 10) + (**w - 0xDC00u);
    ++*w;
  }
  return u;
}

}  // namespace

char* UTF16_ToUTF8(const char16_t* wide) {
  // Starts at 1 for the terminator.
  size_t size = 1;
  for (const char16_t* w = wide; *w;) size += UTF8_EncodedSize(NextUTF16(&w));
  char* out =
      static_cast<char*>(MemoryManager_Alloc(static_cast<uint32_t>(size), kSource, __LINE__, true));
  char* d = out;
  for (const char16_t* w = wide; *w;) UTF8_Encode(&d, NextUTF16(&w));
  *d = 0;
  return out;
}
