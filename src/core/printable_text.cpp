// Quoting outside bytes as printable text.
#include "core/printable_text.h"

#include <cstdint>
#include <cstring>

namespace {

// The length of the well-formed UTF-8 character at `p` (of `left` bytes) that a terminal
// shows as it is, or 0.
size_t PrintableCharacterLength(const uint8_t* p, size_t left) {
  const uint8_t lead = p[0];
  size_t n;
  uint32_t cp;
  if (lead >= 0xc2 && lead <= 0xdf) {
    n = 2;
    cp = lead & 0x1fu;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    n = 3;
    cp = lead & 0x0fu;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    n = 4;
    cp = lead & 0x07u;
  } else {
    return 0;
  }
  if (left < n) return 0;
  for (size_t i = 1; i < n; ++i) {
    if ((p[i] & 0xc0) != 0x80) return 0;
    cp = cp << 6 | (p[i] & 0x3fu);
  }
  const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < smallest[n] || cp > 0x10ffff) return 0;  // overlong, or past the last one
  if (cp >= 0xd800 && cp <= 0xdfff) return 0;       // surrogates
  if (cp < 0xa0) return 0;                          // the C1 controls
  // The marks that change the order in which the rest of the line is shown, and the line
  // and paragraph separators.
  if ((cp >= 0x200e && cp <= 0x200f) || (cp >= 0x2028 && cp <= 0x202e) ||
      (cp >= 0x2066 && cp <= 0x2069))
    return 0;
  return n;
}

}  // namespace

std::string PrintableText(const char* bytes, size_t length) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(length);
  const auto* p = reinterpret_cast<const uint8_t*>(bytes);
  for (size_t i = 0; i < length;) {
    const uint8_t c = p[i];
    if (c >= 0x20 && c < 0x7f) {
      out += char(c);
      ++i;
      continue;
    }
    if (const size_t n = c >= 0x80 ? PrintableCharacterLength(p + i, length - i) : 0) {
      out.append(bytes + i, n);
      i += n;
      continue;
    }
    out += "\\x";
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
    ++i;
  }
  return out;
}

std::string PrintableText(const char* text) {
  return text ? PrintableText(text, std::strlen(text)) : std::string();
}
