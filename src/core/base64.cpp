// Base64 encoding and decoding.
#include "core/base64.h"

#include <cstring>

namespace {

// Converts bytes to text and back, 3 bytes for 4 characters of 6 bits each. The encoder indexes
// this string and the decoder inverts it by character ranges, so the two must keep the same order.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The alphabet position of a character, or -1 for a character outside the alphabet.
int Position(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

void Base64_Encode(const uint8_t* data, int32_t length, char* out) {
  if (data == nullptr || length < 0) length = 0;
  char* o = out;
  int32_t i = 0;
  for (; i + 2 < length; i += 3) {
    // "Man" is 0x4D616E, which splits into 19, 22, 5 and 46: "TWFu".
    const uint32_t v = uint32_t(data[i]) << 16 | uint32_t(data[i + 1]) << 8 | data[i + 2];
    *o++ = kAlphabet[v >> 18];
    *o++ = kAlphabet[(v >> 12) & 63];
    *o++ = kAlphabet[(v >> 6) & 63];
    *o++ = kAlphabet[v & 63];
  }
  const int32_t rest = length - i;
  if (rest > 0) {
    // One byte left over gives two characters and "==" ("M" becomes "TQ=="); two give three and
    // "=".
    const uint32_t v = uint32_t(data[i]) << 16 | (rest == 2 ? uint32_t(data[i + 1]) << 8 : 0);
    *o++ = kAlphabet[v >> 18];
    *o++ = kAlphabet[(v >> 12) & 63];
    *o++ = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    *o++ = '=';
  }
  *o = '\0';
}

int32_t Base64_DecodedLength(const char* text) {
  if (text == nullptr) return 0;
  const int32_t n = int32_t(strlen(text));
  if (n == 0) return 0;
  // Every group before the last counts as 3 bytes; the last group of k characters
  // decodes to k - 1 bytes.
  const int32_t m = ((n + 3) & ~3) - 4;
  int32_t result = (m / 4) * 3;
  // Starts at the last group's second character: "TWFuTQ==" has m = 4, counts only the Q and gives
  // 3 + 1 = 4.
  for (const char* p = text + m + 1; Position(*p) >= 0; ++p) ++result;
  return result;
}

int32_t Base64_Decode(const char* text, int32_t size, uint8_t* out, bool terminate) {
  if (out == nullptr || size <= 0) return 0;
  // With size 1 and terminate, no room is left and only the zero is written.
  const int32_t room = terminate ? size - 1 : size;
  int32_t written = 0;
  auto put = [&](uint32_t byte) {
    if (written < room) out[written++] = uint8_t(byte);
  };
  if (text != nullptr) {
    int p[4];
    int k = 0;
    // The character that ends the loop stores -1 in p[k] but does not raise k, so it is never used
    // below.
    for (const char* c = text; (p[k] = Position(*c)) >= 0; ++c) {
      if (++k == 4) {
        put(uint32_t(p[0]) << 2 | uint32_t(p[1]) >> 4);
        put(uint32_t(p[1]) << 4 | uint32_t(p[2]) >> 2);
        put(uint32_t(p[2]) << 6 | uint32_t(p[3]));
        k = 0;
      }
    }
    // Two leftover characters hold one byte and three hold two; a single one holds only 6 bits and
    // is dropped.
    if (k >= 2) put(uint32_t(p[0]) << 2 | uint32_t(p[1]) >> 4);
    if (k == 3) put(uint32_t(p[1]) << 4 | uint32_t(p[2]) >> 2);
  }
  if (terminate) out[written] = 0;
  return written;
}
