// The colour forms of a markup tag's name.
#include "game/inkstand/inkstand_colour.h"

#include "core/utf8.h"

namespace inkstand::markup {

namespace {

// The first `count` characters of the name; positions past its end hold 0.
struct Characters {
  uint32_t at[8] = {};
  int length = 0;  // all of the name's characters, not only those kept
  Characters(const char* name, int count) {
    const char* p = name;
    while (*p) {
      const uint32_t c = UTF8_Decode(&p);
      if (length < count) at[length] = c;
      ++length;
    }
  }
};

// The digit value of a character: "0" to "9", "A" to "F" and "a" to "f"; 0 for any other.
constexpr uint32_t HexDigit(uint32_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

bool IsPrefix(uint32_t c) {
  return c == '$' || c == '#';
}

}  // namespace

bool IsHexColourName(const char* name) {
  const Characters chars(name, 1);
  return chars.length <= 7 && IsPrefix(chars.at[0]);
}

double HexColour(const char* name) {
  const Characters chars(name, 7);
  auto channel = [&](int first) {
    return 16 * HexDigit(chars.at[first]) + HexDigit(chars.at[first + 1]);
  };
  return double(channel(1)) + 256.0 * channel(3) + 65536.0 * channel(5);
}

bool IsDecimalColourName(const char* name) {
  const Characters chars(name, 2);
  return (chars.at[0] == 'd' || chars.at[0] == 'D') && IsPrefix(chars.at[1]);
}

bool DecimalDigitsValid(const char* name) {
  const char* p = name;
  for (int i = 0; *p; ++i) {
    const uint32_t c = UTF8_Decode(&p);
    if (i >= 2 && (c < '0' || c > '9')) return false;
  }
  return true;
}

}  // namespace inkstand::markup
