// The string built-ins of the math family. Texts are UTF-8; positions are 1-based
// character positions and counts are in characters unless a routine says bytes.
#include <langinfo.h>
#include <locale.h>
#include <wctype.h>

#include <cstdio>
#include <cstring>

#include "core/func_internal.h"
#include "core/func_routines.h"
#include "core/memory_manager.h"
#include "core/utf8.h"
#include "core/value_convert.h"
#include "core/value_text.h"
#include "vm/runtime_error.h"

using kvbuiltin::Args;
using kvbuiltin::NewStringResult;
using kvbuiltin::SetReal;
using kvbuiltin::SetString;
using kvbuiltin::SetStringN;

namespace {

// Source label handed to the memory manager together with the line of each allocation.
constexpr const char* kFuncStringSource = "Files\\Function\\Function_Math";

// The byte offset of character `index` (0-based), or the end when the text is shorter.
const char* SkipChars(const char* text, int64_t index) {
  // Walks from the start, so the cost grows with the index. The result points into the text itself
  // and stops at the terminator, which lets callers pass an index past the end. An index of 0 or
  // less gives the start.
  const char* p = text;
  while (index > 0 && *p) {
    UTF8_Decode(&p);
    --index;
  }
  return p;
}

// max(p - 1, 0) for a 1-based position.
int64_t ZeroBasedIndex(int32_t p) {
  // Position 3 gives 1-based index 3 as 2, while 1, 0 and negative positions all give 0.
  return p > 1 ? int64_t{p} - 1 : 0;
}

// Turns a byte pointer back into a character count; the pointer must lie in the same text. In
// "aéb" the pointer to b gives 2, although it is 3 bytes in. Callers add 1 for a position.
int32_t CharsBefore(const char* text, const char* position) {
  int32_t count = 0;
  for (const char* p = text; p < position && *p; UTF8_Decode(&p)) ++count;
  return count;
}

// The start of the character before p (p > text).
const char* StepBack(const char* text, const char* p) {
  // UTF-8 continuation bytes have the form 10xxxxxx, which the mask picks out: from the end of "é"
  // (C3 A9) the loop passes A9 and stops on C3. The test against the start keeps malformed text
  // from leading out of the block.
  --p;
  while (p > text && (static_cast<uint8_t>(*p) & 0xC0) == 0x80) --p;
  return p;
}

// subLength is in characters, not bytes, so callers pass UTF8_Length(sub).
bool OccursAt(const char* position, const char* sub, int subLength) {
  return UTF8_StrNCmp(position, sub, subLength) == 0;
}

// A memory-manager block freed when the scope ends (errors unwind through it).
struct ScopedBlock {
  char* data = nullptr;
  explicit ScopedBlock(uint32_t size)
      : data(static_cast<char*>(MemoryManager_Alloc(size, kFuncStringSource, __LINE__, true))) {}
  ~ScopedBlock() { MemoryManager_Free(data); }
  ScopedBlock(const ScopedBlock&) = delete;
  ScopedBlock& operator=(const ScopedBlock&) = delete;
};

// The case locale: the user's default character classes, made once and shared by
// every thread (the process locale is never switched). An environment without a
// UTF-8 character set has no wide-character case tables, so the built-in UTF-8
// classes stand in for it.
locale_t CaseLocale() {
  // A function-local static is initialised once even when several threads arrive together, so no
  // lock is needed here.
  static locale_t locale = [] {
    locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (user && std::strcmp(nl_langinfo_l(CODESET, user), "UTF-8") == 0) return user;
    locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (utf8) {
      // The user's locale is released because it is not returned; the chosen locale is kept for
      // the life of the process.
      if (user) freelocale(user);
      return utf8;
    }
    // May be null when neither locale could be made. ChangeCase then copies every character
    // unchanged.
    return user;
  }();
  return locale;
}

// Maps characters of the 16-bit range whose class is `from` with `map`; code points
// above U+FFFF are kept as they are, as the 16-bit wide-character tables cannot see them.
void ChangeCase(RValue& result, const char* text, bool toLower) {
  locale_t locale = CaseLocale();
  auto mapped = [&](uint32_t cp) -> uint32_t {
    if (cp > 0xFFFF || !locale) return cp;
    wint_t c = static_cast<wint_t>(cp);
    // Characters outside the source class are left alone, so digits and punctuation pass through.
    bool change = toLower ? iswupper_l(c, locale) : iswlower_l(c, locale);
    if (!change) return cp;
    wint_t m = toLower ? towlower_l(c, locale) : towupper_l(c, locale);
    // A mapping that leaves the 16-bit range is dropped in favour of the original character.
    return m <= 0xFFFF ? static_cast<uint32_t>(m) : cp;
  };
  int32_t size = 0;
  // Measured with the mapped characters, because a case change can alter the encoded length: "ı"
  // takes two bytes, its capital "I" one. Both passes must use the same mapping or the block would
  // not fit.
  for (const char* p = text; *p;) size += UTF8_EncodedSize(mapped(UTF8_Decode(&p)));
  char* d = NewStringResult(result, size);
  for (const char* p = text; *p;) UTF8_Encode(&d, mapped(UTF8_Decode(&p)));
}

// Keeps the bytes that pass the filter.
template <typename Keep>
void Filter(RValue& result, const char* text, Keep keep) {
  // Works on bytes. Every byte of a multi-byte UTF-8 character is 0x80 or above and fails the
  // ASCII tests used here, so such characters vanish whole: the letters of "é1a" are "a".
  int32_t size = 0;
  for (const char* p = text; *p; ++p) size += keep(static_cast<unsigned char>(*p)) ? 1 : 0;
  char* d = NewStringResult(result, size);
  for (const char* p = text; *p; ++p) {
    if (keep(static_cast<unsigned char>(*p))) *d++ = *p;
  }
}

bool IsLetter(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsDigit(unsigned char c) {
  return c >= '0' && c <= '9';
}

void Replace(RValue& result, const char* s, const char* find, const char* rep, bool all) {
  size_t findLength = std::strlen(find);
  // An empty search text would match everywhere without moving p forward, so the replace-all walk
  // would not end. The text is returned as it is.
  if (findLength == 0) {
    SetString(result, s);
    return;
  }
  size_t repLength = std::strlen(rep);
  // First pass measures, second writes: the same walk both times.
  auto walk = [&](char* out) -> size_t {
    size_t n = 0;
    bool replacing = true;
    const char* p = s;
    while (*p) {
      // After a match the walk resumes behind it, and the inserted text is not searched again:
      // replacing all "aa" in "aaa" with "b" gives "ba".
      if (replacing && std::strncmp(p, find, findLength) == 0) {
        if (out) std::memcpy(out + n, rep, repLength);
        n += repLength;
        p += findLength;
        if (!all) replacing = false;
        continue;
      }
      // Copies a whole character at a time, so matches are tried at character starts and not
      // inside a multi-byte sequence.
      const char* next = p;
      UTF8_Decode(&next);
      if (out) std::memcpy(out + n, p, static_cast<size_t>(next - p));
      n += static_cast<size_t>(next - p);
      p = next;
    }
    return n;
  };
  size_t size = walk(nullptr);
  // Checked before the size is narrowed to 32 bits for the allocation.
  if (size > 0x7FFFFFF0u) VM_ThrowError("string_replace :: result is too long");
  walk(NewStringResult(result, static_cast<int32_t>(size)));
}

}  // namespace

// ---- measuring and picking ------------------------------------------------------------

KV_BUILTIN(F_StringLength) {
  Args a(argc, args, 1);
  SetReal(result, UTF8_Length(VXGetString(a, 0)));
}

KV_BUILTIN(F_StringByteLength) {
  Args a(argc, args, 1);
  // Counts bytes where F_StringLength counts characters: "é" is 2 here and 1 there.
  SetReal(result, static_cast<double>(std::strlen(VXGetString(a, 0))));
}

KV_BUILTIN(F_StringCharAt) {
  Args a(argc, args, 2);
  const char* s = VXGetString(a, 0);
  int32_t p = VXGetInt32(a, 1);
  // A position below 1 picks the first character. One past the end lands on the terminator, and
  // the result is the empty text.
  const char* at = SkipChars(s, ZeroBasedIndex(p));
  const char* end = at;
  if (*end) UTF8_Decode(&end);
  SetStringN(result, at, static_cast<int32_t>(end - at));
}

KV_BUILTIN(F_StringOrdAt) {
  Args a(argc, args, 2);
  const char* s = VXGetString(a, 0);
  int32_t p = VXGetInt32(a, 1);
  const char* at = SkipChars(s, ZeroBasedIndex(p));
  // The terminator means the position is past the end, or the text is empty: the answer is -1,
  // which no character has.
  SetReal(result, *at ? static_cast<double>(UTF8_Decode(&at)) : -1.0);
}

KV_BUILTIN(F_StringByteAt) {
  Args a(argc, args, 2);
  const char* s = VXGetString(a, 0);
  int32_t p = VXGetInt32(a, 1);
  int64_t length = static_cast<int64_t>(std::strlen(s));
  int64_t i = ZeroBasedIndex(p);
  // The empty text has no last byte to fall back on: it answers 0.
  if (length == 0) {
    SetReal(result, 0.0);
    return;
  }
  // A position past the end reads the last byte: position 9 of "abc" becomes index 2 and answers
  // 99.
  if (i >= length) i = length - 1;
  SetReal(result, static_cast<unsigned char>(s[i]));
}

KV_BUILTIN(F_Ord) {
  Args a(argc, args, 1);
  const char* s = VXGetString(a, 0);
  SetReal(result, UTF8_Decode(&s));
}

KV_BUILTIN(F_Chr) {
  Args a(argc, args, 1);
  int32_t n = VXGetInt32(a, 0);
  char buffer[4];
  char* d = buffer;
  // Negative numbers take this branch as well and keep their low 7 bits: -1 gives character 127.
  if (n < 128) {
    *d++ = static_cast<char>(n & 127);
  } else {
    UTF8_Encode(&d, static_cast<uint32_t>(n));
  }
  if (buffer[0] == 0) d = buffer;  // a NUL character is the empty text
  SetStringN(result, buffer, static_cast<int32_t>(d - buffer));
}

KV_BUILTIN(F_AnsiChar) {
  Args a(argc, args, 1);
  // Makes one raw byte, not an encoded character: 233 gives the single byte E9, while F_Chr
  // encodes it as two. A low byte of 0, as from 256, gives the empty text.
  char c = static_cast<char>(VXGetInt32(a, 0) & 255);
  SetStringN(result, &c, c ? 1 : 0);
}

// ---- searching --------------------------------------------------------------------------

KV_BUILTIN(F_StringPos) {
  Args a(argc, args, 2);
  const char* sub = VXGetString(a, 0);
  const char* s = VXGetString(a, 1);
  // An empty text on either side counts as not found and answers 0.
  const char* found = (*s && *sub) ? UTF8_FindString(s, sub) : nullptr;
  SetReal(result, found ? CharsBefore(s, found) + 1 : 0);
}

KV_BUILTIN(F_StringPosExt) {
  Args a(argc, args, 3);
  const char* sub = VXGetString(a, 0);
  const char* s = VXGetString(a, 1);
  int32_t start = VXGetInt32(a, 2);
  // Set first, so that each early return below answers 0.
  SetReal(result, 0.0);
  if (start < 0) return;
  int32_t length = UTF8_Length(s);
  if (*sub == 0) {
    if (start < length) SetReal(result, static_cast<double>(start) + 1);
    return;
  }
  if (start >= length) return;
  const char* from = SkipChars(s, start);
  const char* found = UTF8_FindString(from, sub);
  // The count is relative to the skipped part, so start is added back: "a" in "abab" with start 1
  // is found one character into "bab", which gives 1 + 1 + 1 = 3.
  if (found) SetReal(result, static_cast<double>(start) + CharsBefore(from, found) + 1);
}

KV_BUILTIN(F_StringLastPos) {
  Args a(argc, args, 2);
  const char* sub = VXGetString(a, 0);
  const char* s = VXGetString(a, 1);
  SetReal(result, 0.0);
  if (*s == 0) return;
  if (*sub == 0) {
    SetReal(result, UTF8_Length(s));
    return;
  }
  int subLength = UTF8_Length(sub);
  int32_t position = UTF8_Length(s);
  // position falls in step with p, so it names the character p has just moved to. For "ab" in
  // "abab", 4 fails and 3 matches.
  for (const char* p = s + std::strlen(s); p > s; --position) {
    p = StepBack(s, p);
    if (OccursAt(p, sub, subLength)) {
      SetReal(result, position);
      return;
    }
  }
}

KV_BUILTIN(F_StringLastPosExt) {
  Args a(argc, args, 3);
  const char* sub = VXGetString(a, 0);
  const char* s = VXGetString(a, 1);
  int32_t start = VXGetInt32(a, 2);
  SetReal(result, 0.0);
  int32_t length = UTF8_Length(s);
  int32_t subLength = UTF8_Length(sub);
  if (start < 0 || subLength > length || length == 0) return;
  // Candidates lie on characters of s: from min(start, the last possible start) back
  // to the first character (a start of 0 tries the first character only).
  int64_t p = start;
  // With 4 characters in s and 2 in sub, the last possible start is 3. For an empty sub this gives
  // length + 1, which the next line brings back to the last character.
  if (p > int64_t{length} - subLength + 1) p = int64_t{length} - subLength + 1;
  if (p > length) p = length;
  if (p < 1) p = 1;
  const char* at = SkipChars(s, p - 1);
  for (;;) {
    if (OccursAt(at, sub, subLength)) {
      SetReal(result, static_cast<double>(p));
      return;
    }
    // StepBack needs a pointer beyond the start of the text, so the first character has to end the
    // loop before the step.
    if (at == s) return;
    at = StepBack(s, at);
    --p;
  }
}

KV_BUILTIN(F_StringCount) {
  Args a(argc, args, 2);
  const char* sub = VXGetString(a, 0);
  const char* s = VXGetString(a, 1);
  int32_t count = 0;
  if (*s && *sub == 0) {
    count = UTF8_Length(s);
  } else if (*s) {
    for (const char* p = s; *p;) {
      const char* found = UTF8_FindString(p, sub);
      if (!found) break;
      ++count;
      // Moves on by one character, not by the length of sub, so overlaps count: "aa" occurs twice
      // in "aaa".
      p = found;
      UTF8_Decode(&p);
    }
  }
  SetReal(result, count);
}

// ---- building -----------------------------------------------------------------------------

KV_BUILTIN(F_StringCopy) {
  Args a(argc, args, 3);
  const char* s = VXGetString(a, 0);
  int32_t p = VXGetInt32(a, 1);
  int32_t n = VXGetInt32(a, 2);
  // A position below 1 is read as 1 and doesn't shorten the count: position 0 with count 2 takes
  // "ab" from "abc". A count beyond the end takes what is left.
  const char* from = SkipChars(s, (p > 1 ? int64_t{p} : 1) - 1);
  const char* to = SkipChars(from, n > 0 ? n : 0);
  SetStringN(result, from, static_cast<int32_t>(to - from));
}

KV_BUILTIN(F_StringDelete) {
  Args a(argc, args, 3);
  const char* s = VXGetString(a, 0);
  int32_t p = VXGetInt32(a, 1);
  int32_t n = VXGetInt32(a, 2);
  int32_t length = UTF8_Length(s);
  // Nothing to remove, or a position outside the text: the text comes back unchanged.
  if (n < 1 || p < 1 || p > length) {
    SetString(result, s);
    return;
  }
  const char* cut = SkipChars(s, p - 1);
  // Stops at the terminator, so too large a count deletes the rest. For "hello", position 2 and
  // count 3, the head is "h" and the tail "o".
  const char* resume = SkipChars(cut, n);
  size_t head = static_cast<size_t>(cut - s);
  size_t tail = std::strlen(resume);
  char* d = NewStringResult(result, static_cast<int32_t>(head + tail));
  std::memcpy(d, s, head);
  std::memcpy(d + head, resume, tail);
}

KV_BUILTIN(F_StringInsert) {
  Args a(argc, args, 3);
  const char* sub = VXGetString(a, 0);
  const char* s = VXGetString(a, 1);
  int32_t p = VXGetInt32(a, 2);
  // Widened before the subtraction, which would overflow for the smallest 32-bit position.
  // Positions up to 1 insert at the front, those past the end append.
  int64_t i = int64_t{p} - 1;
  if (i < 0) i = 0;
  const char* at = SkipChars(s, i);
  size_t head = static_cast<size_t>(at - s), subLength = std::strlen(sub);
  size_t tail = std::strlen(at);
  char* d = NewStringResult(result, static_cast<int32_t>(head + subLength + tail));
  std::memcpy(d, s, head);
  std::memcpy(d + head, sub, subLength);
  std::memcpy(d + head + subLength, at, tail);
}

KV_BUILTIN(F_StringRepeat) {
  Args a(argc, args, 2);
  const char* s = VXGetString(a, 0);
  int32_t n = VXGetInt32(a, 1);
  size_t length = std::strlen(s);
  if (n < 1 || length == 0) {
    SetString(result, "");
    return;
  }
  // Multiplied in 64 bits and checked before it is narrowed for the allocation.
  uint64_t size = static_cast<uint64_t>(length) * static_cast<uint64_t>(n);
  VM_CheckBlockSize("string_repeat", static_cast<int64_t>(size), 1, "bytes");
  char* d = NewStringResult(result, static_cast<int32_t>(size));
  // The text once, then what is written so far copied after itself, doubling: a long
  // repeat of a short text takes a few dozen copies instead of one per repeat.
  std::memcpy(d, s, length);
  for (uint64_t filled = length; filled < size;) {
    // Never more than is already written, so source and target don't overlap. For "ab" five times,
    // filled goes 2, 4, 8, and the last copy takes the 2 bytes left.
    const uint64_t more = filled < size - filled ? filled : size - filled;
    std::memcpy(d + filled, d, more);
    filled += more;
  }
}

KV_BUILTIN(F_StringLetters) {
  Args a(argc, args, 1);
  Filter(result, VXGetString(a, 0), IsLetter);
}

KV_BUILTIN(F_StringDigits) {
  Args a(argc, args, 1);
  Filter(result, VXGetString(a, 0), IsDigit);
}

KV_BUILTIN(F_StringLettersDigits) {
  Args a(argc, args, 1);
  Filter(result, VXGetString(a, 0), [](unsigned char c) { return IsLetter(c) || IsDigit(c); });
}

KV_BUILTIN(F_StringLower) {
  Args a(argc, args, 1);
  ChangeCase(result, VXGetString(a, 0), true);
}

KV_BUILTIN(F_StringUpper) {
  Args a(argc, args, 1);
  ChangeCase(result, VXGetString(a, 0), false);
}

KV_BUILTIN(F_StringReplace) {
  Args a(argc, args, 3);
  const char* s = VXGetString(a, 0);
  const char* find = VXGetString(a, 1);
  const char* rep = VXGetString(a, 2);
  Replace(result, s, find, rep, false);
}

KV_BUILTIN(F_StringReplaceAll) {
  Args a(argc, args, 3);
  const char* s = VXGetString(a, 0);
  const char* find = VXGetString(a, 1);
  const char* rep = VXGetString(a, 2);
  Replace(result, s, find, rep, true);
}

KV_BUILTIN(F_StringSetByteAt) {
  Args a(argc, args, 3);
  const char* s = VXGetString(a, 0);
  int32_t p = VXGetInt32(a, 1);
  int32_t b = VXGetInt32(a, 2);
  int64_t length = static_cast<int64_t>(std::strlen(s));
  // The position counts bytes. Writing into a multi-byte character changes that one byte and
  // leaves its neighbours as they are.
  if (p < 1 || p > length) VM_ThrowError("string_set_byte_at : index beyond end of string");
  char* d = NewStringResult(result, static_cast<int32_t>(length));
  std::memcpy(d, s, static_cast<size_t>(length));
  d[p - 1] = static_cast<char>(b & 255);
  if ((b & 255) == 0) kvbuiltin::FinishString(result, p - 1);  // a NUL ends the text there
}

KV_BUILTIN(F_StringFormat) {
  Args a(argc, args, 3);
  // Text is passed through without padding; width and decimals apply to numbers.
  if (a[0].kind == KIND_STRING) {
    SetString(result, VXGetString(a, 0));
    return;
  }
  double v = VXGetReal(a, 0);
  int64_t tot = VXGetInt32(a, 1);
  int64_t dec = VXGetInt32(a, 2);
  if (tot < 0) tot = 0;
  if (dec < 0) dec = 0;
  // Widths and decimal counts beyond a megabyte are cut there; the text is always
  // measured first and made whole in a block of its exact size.
  constexpr int64_t kLimit = 1 << 20;
  // tot counts the places before the point, so the point and the decimals are added: 5 and 2 give
  // width 8, and 3.14159 becomes four spaces and "3.14". It is a minimum, so longer numbers are
  // not cut. The 64-bit sum can't overflow here.
  int64_t width = dec >= 1 ? tot + 1 + dec : tot;
  if (width > kLimit) width = kLimit;
  if (dec > kLimit) dec = kLimit;
  int size = std::snprintf(nullptr, 0, "%*.*f", static_cast<int>(width), static_cast<int>(dec), v);
  // snprintf reports failure with a negative number, which is treated as an empty text.
  if (size < 0) size = 0;
  char* d = NewStringResult(result, size);
  // The extra byte is for the terminator; without it snprintf would drop the last character.
  std::snprintf(d, static_cast<size_t>(size) + 1, "%*.*f", static_cast<int>(width),
                static_cast<int>(dec), v);
}

KV_BUILTIN(F_StringHashToNewline) {
  Args a(argc, args, 1);
  const char* text;
  // Owns the text made from a non-string value, which must outlive both passes below; the
  // destructor also runs when an error unwinds.
  struct Buffer {
    char* base = nullptr;
    ~Buffer() { MemoryManager_Free(base); }
  } buffer;
  if (a[0].Kind() == KIND_STRING) {
    text = RValue_GetStringOrEmpty(&a[0]);
  } else {
    uint32_t capacity = 1024;
    buffer.base =
        static_cast<char*>(MemoryManager_Alloc(capacity, kFuncStringSource, __LINE__, true));
    char* cursor = buffer.base;
    RValue_AppendText(cursor, buffer.base, capacity, &a[0]);
    text = buffer.base;
  }
  size_t size = 0;
  // A plain hash grows to carriage return plus line feed, so "a#b" needs 4 bytes. A hash after a
  // backslash stays, and so does the backslash. Testing for the first character avoids reading
  // before the text. The writing loop must apply the same test.
  for (const char* p = text; *p; ++p) size += (*p == '#' && (p == text || p[-1] != '\\')) ? 2 : 1;
  char* d = NewStringResult(result, static_cast<int32_t>(size));
  for (const char* p = text; *p; ++p) {
    if (*p == '#' && (p == text || p[-1] != '\\')) {
      *d++ = '\r';
      *d++ = '\n';
    } else {
      *d++ = *p;
    }
  }
}
