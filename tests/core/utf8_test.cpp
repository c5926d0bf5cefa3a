/*
 * Checks the UTF-8 routines against Python's codecs for whole texts, and against fixed values for
 * truncated characters, surrogates, comparisons and searches. The Python test passes a sample over
 * as hex, compares the code points and UTF-16 bytes that come back, then turns its own results
 * back into the starting bytes. Buffers returned by the conversions belong to the caller, who
 * gives them back through MemoryManager_Free.
 */
#include "core/utf8.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/memory_manager.h"
#include "support/test_support.h"

namespace {

// Texts with one-, two-, three- and four-byte characters, Cyrillic among them.
const std::vector<std::string> kSamples = {"",
                                           "abc",
                                           "\xC3\xA9t\xC3\xA9",
                                           "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82",
                                           "\xE2\x82\xAC 5",
                                           "\xF0\x9F\x98\x80x\xF0\x90\x8D\x88",
                                           "mix \xD0\xAF\xE4\xB8\xAD\xF0\x9F\x8E\xB2!"};

// Two lowercase digits per byte, as Python's hex() prints them, so results compare as plain
// strings. The unsigned loop variable keeps bytes from 0x80 up from becoming negative indexes.
std::string Utf8Hex(const std::string& s) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

// The loop looks at the byte before decoding because UTF8_Decode would step past the terminator
// too.
std::vector<uint32_t> Decode(const std::string& s) {
  std::vector<uint32_t> cps;
  const char* p = s.c_str();
  while (*p) cps.push_back(UTF8_Decode(&p));
  return cps;
}

TEST(Utf8, DecodeEncodeAndUtf16MatchPythonCodecs) {
  for (const std::string& s : kSamples) {
    SCOPED_TRACE(Utf8Hex(s));
    // Only hex digits enter the Python source, so no sample needs quoting. The script prints the
    // decimal code points on one line and the UTF-16 bytes, without a byte order mark, on the
    // next.
    std::string program = "import sys\ns = bytes.fromhex('" + Utf8Hex(s) +
                          "').decode('utf-8')\n"
                          "print(' '.join(str(ord(c)) for c in s))\n"
                          "print(s.encode('utf-16-le').hex())\n";
    std::string out = kvtest::RunPython(program);
    std::string cpLine = out.substr(0, out.find('\n'));
    std::string u16Hex = out.substr(out.find('\n') + 1);
    u16Hex = u16Hex.substr(0, u16Hex.find('\n'));

    std::string mine;
    for (uint32_t cp : Decode(s)) mine += (mine.empty() ? "" : " ") + std::to_string(cp);
    EXPECT_EQ(mine, cpLine);
    EXPECT_EQ(UTF8_Length(s.c_str()), static_cast<int>(Decode(s).size()));

    // Re-encoding the code points gives the bytes back.
    std::string encoded(s.size() + 4, '\0');
    char* w = encoded.data();
    for (uint32_t cp : Decode(s)) UTF8_Encode(&w, cp);
    EXPECT_EQ(std::string(encoded.data(), w), s);

    int units = -1;
    char16_t* wide = UTF8_ToUTF16(s.c_str(), &units);
    // The units are compared as raw memory, so matching utf-16-le relies on a little-endian
    // machine. The count leaves out the terminator, which is checked on its own below.
    std::string wideBytes(reinterpret_cast<const char*>(wide), units * 2);
    EXPECT_EQ(Utf8Hex(wideBytes), u16Hex);
    EXPECT_EQ(wide[units], 0);
    char* back = UTF16_ToUTF8(wide);
    EXPECT_EQ(std::string(back), s);
    MemoryManager_Free(back);
    MemoryManager_Free(wide);
  }
}

TEST(Utf8, DecodeStepsPastTerminatorButNeverBeyondATruncatedCharacter) {
  const char text[] = "a";
  const char* p = text;
  EXPECT_EQ(UTF8_Decode(&p), 'a');
  EXPECT_EQ(UTF8_Decode(&p), 0u);
  // p now lies one past the terminator, so a caller has to stop at the returned 0 or it reads
  // outside the text.
  EXPECT_EQ(p, text + 2);

  // Lead bytes whose continuation bytes are missing stop at the terminator.
  for (const char* bad : {"\xF0", "\xF0\x9F", "\xE2\x82", "\xC3"}) {
    std::string copy(bad);
    const char* q = copy.c_str();
    UTF8_Decode(&q);
    EXPECT_EQ(q, copy.c_str() + copy.size());
    EXPECT_EQ(UTF8_Length(copy.c_str()), 1);
  }
  // The lead byte alone decides the length: 0xA9 (bit 5 set) takes three bytes.
  const char odd[] = "\xA9\x80\x80z";
  // 0xA9 and both 0x80 bytes count as one character, and z is the second.
  EXPECT_EQ(UTF8_Length(odd), 2);
}

TEST(Utf8, EncodeDropsBitsAbove20AndEncodesSurrogates) {
  char buf[8];
  char* w = buf;
  UTF8_Encode(&w, 0xD800);
  // 0xD800 splits into 4, 6 and 6 bits, 0xD, 0x20 and 0, which gives the bytes ED A0 80.
  EXPECT_EQ(std::string(buf, w), "\xED\xA0\x80");
  w = buf;
  // The sum sets bit 21, one more than a four-byte form can hold. What remains is 0x10FFFF, whose
  // top three bits are 4, hence the lead byte 0xF4.
  UTF8_Encode(&w, 0x10FFFF + 0x200000);
  EXPECT_EQ(w - buf, 4);
  EXPECT_EQ(static_cast<uint8_t>(buf[0]), 0xF4);
}

TEST(Utf8, Comparisons) {
  // expected is the exact difference of the first code points that differ, with the terminator
  // counting as 0, so ab against abc gives -'c'. n counts characters, not bytes. A count of 0
  // compares nothing, while -1 still compares.
  struct Case {
    const char* a;
    const char* b;
    int n;
    int expected;
  };
  const Case cases[] = {
      {"abc", "abd", 2, 0},
      {"abc", "abd", 3, 'c' - 'd'},
      {"ab", "ab", 10, 0},
      {"ab", "abc", 10, -'c'},
      {"x", "y", 0, 0},
      {"xa", "ya", -1, 'x' - 'y'},
      {"\xC3\xA9", "e", 1, 233 - 'e'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UTF8_StrNCmp(c.a, c.b, c.n), c.expected) << c.a << " / " << c.b << " " << c.n;
  }
  EXPECT_EQ(UTF8_StrCmp("Hello", "hELLO"), 0);
  EXPECT_NE(UTF8_StrCmp("Hello", "Help"), 0);
  EXPECT_NE(UTF8_StrCmp("\xC3\x89", "\xC3\xA9"), 0);  // only ASCII letters fold
  EXPECT_NE(UTF8_StrCmp("ab", "abc"), 0);
}

TEST(Utf8, Searches) {
  const char* text =
      "a\xC3\xA9"
      "b\xC3\xA9"
      "b";
  EXPECT_EQ(UTF8_FindString(text,
                            "\xC3\xA9"
                            "b"),
            text + 1);
  EXPECT_EQ(UTF8_FindString(text, ""), text);
  // An empty search text is found at the start of a text, but not when that text is empty too.
  EXPECT_EQ(UTF8_FindString("", ""), nullptr);
  EXPECT_EQ(UTF8_FindString(text, "bb"), nullptr);

  const char* path = "dir/sub\\file.tar.gz";
  EXPECT_EQ(UTF8_FindLastOf(path, '\\', '/'), path + 7);
  EXPECT_EQ(UTF8_FindLastOf(path, '.', '.'), path + 16);
  // 0 matches the terminator, which lies behind both dots and so is the last match.
  EXPECT_EQ(UTF8_FindLastOf(path, 0, '.'), path + std::strlen(path));
  EXPECT_EQ(UTF8_FindLastOf("abc", 'x', 'y'), nullptr);
  const char* accents = "\xC3\xA9x\xC3\xA9";
  // The characters are given as code points, and the result points at the first byte of the
  // two-byte match.
  EXPECT_EQ(UTF8_FindLastOf(accents, 233, 233), accents + 3);
}

TEST(Utf8, WideToAnsiKeepsLowBytes) {
  const char16_t wide[] = {u'A', 0x00E9, 0x0416, 0};
  char* ansi = Common_WideToAnsi(wide);
  EXPECT_EQ(std::string(ansi), std::string("A\xE9\x16"));
  MemoryManager_Free(ansi);
}

}  // namespace
