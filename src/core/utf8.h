// Small routines over UTF-8 texts: stepping, measuring, comparing and searching by
// code point, and conversions to and from UTF-16. Decoding is permissive (the lead
// byte alone decides a character's length) but never reads past the terminator.
#pragma once
#include <cstdint>

// Decodes the character at *p and advances past it; at the terminator yields 0 and
// also steps past it.
uint32_t UTF8_Decode(const char** p);
inline uint32_t UTF8_Decode(char** p) {
  return UTF8_Decode(const_cast<const char**>(p));
}
// Writes the 1 to 4 bytes of the code point at *p and advances; writes no terminator.
void UTF8_Encode(char** p, uint32_t codePoint);
// The number of bytes UTF8_Encode writes for the code point.
int UTF8_EncodedSize(uint32_t codePoint);
// The number of characters of the text.
int UTF8_Length(const char* text);
// Compares at most n characters exactly: 0 when equal, else the difference of the
// first differing code points (a terminator counts as 0).
int UTF8_StrNCmp(const char* a, const char* b, int n);
// 0 when the texts are equal with ASCII letters compared without case.
int UTF8_StrCmp(const char* a, const char* b);
// The first character position of text where needle occurs; null when none or when
// text is empty.
const char* UTF8_FindString(const char* text, const char* needle);
// The last position whose character is c1 or c2 (the terminator matches 0); null
// when none.
const char* UTF8_FindLastOf(const char* text, uint32_t c1, uint32_t c2);

// A new zero-filled memory-manager block holding the low byte of each 16-bit unit and
// a terminator; the caller frees it.
char* Common_WideToAnsi(const char16_t* wide);
// UTF-8 to UTF-16 (code points from 0x10000 become surrogate pairs). A new
// memory-manager block with a terminating 0 unit; `units` receives the count without it.
char16_t* UTF8_ToUTF16(const char* text, int* units = nullptr);
// UTF-16 to UTF-8 (pairs of surrogates combine; a lone surrogate is encoded as it is).
// A new NUL-terminated memory-manager block.
char* UTF16_ToUTF8(const char16_t* wide);
