/*
 * Checks the Base64 encoder and decoder against fixed vectors, malformed text, tight buffers and
 * Python's own encoder. The helpers size their buffers by the rules callers must follow and fill
 * them with a marker first, so a missing terminator shows up. Decoding takes two steps:
 * Base64_DecodedLength gives the byte count, then Base64_Decode gets that count plus one for the
 * terminator.
 */
#include "core/base64.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

std::string Encode(const std::string& data) {
  // Every started group of 3 bytes becomes 4 characters, plus the terminator: 4 bytes need 4 * 2 +
  // 1 = 9.
  std::vector<char> out(4 * ((data.size() + 2) / 3) + 1, '#');
  Base64_Encode(reinterpret_cast<const uint8_t*>(data.data()), int32_t(data.size()), out.data());
  EXPECT_EQ(out.back(), '\0');  // exactly the documented room is used
  return std::string(out.data());
}

// Decodes into a buffer sized by Base64_DecodedLength plus the terminator.
std::string Base64Decode(const std::string& text) {
  const int32_t n = Base64_DecodedLength(text.c_str());
  std::vector<uint8_t> out(size_t(n) + 1, 0xAA);
  Base64_Decode(text.c_str(), n + 1, out.data(), true);
  EXPECT_EQ(out[size_t(n)], 0);
  // Built from the length and not as a C string, because decoded data may contain zero bytes.
  return std::string(reinterpret_cast<char*>(out.data()), size_t(n));
}

TEST(Base64, Rfc4648Vectors) {
  const struct {
    const char* data;
    const char* text;
  } cases[] = {{"", ""},
               {"f", "Zg=="},
               {"fo", "Zm8="},
               {"foo", "Zm9v"},
               {"foob", "Zm9vYg=="},
               {"fooba", "Zm9vYmE="},
               {"foobar", "Zm9vYmFy"},
               {"abc", "YWJj"}};
  for (const auto& c : cases) {
    EXPECT_EQ(Encode(c.data), c.text);
    EXPECT_EQ(Base64Decode(c.text), c.data) << c.text;
  }
  // The length is given explicitly, since a literal "\0" would convert to an empty string.
  EXPECT_EQ(Encode(std::string(1, '\0')), "AA==");
  // The bits of FB FF split into 62, 63 and 60, which covers the last two characters of the
  // alphabet, '+' and '/'.
  EXPECT_EQ(Encode("\xFB\xFF"), "+/8=");
}

TEST(Base64, DecodedLength) {
  const struct {
    const char* text;
    int32_t length;
  } cases[] = {
      {"", 0},          // the empty text decodes to nothing and is never read before
      {"Zm9vYg==", 4},  // 8 characters ending in two '='
      {"Zm9vYg", 4},    // 6 characters without padding
      {"Zm9vYmE=", 5}, {"Zm9vYmFy", 6}, {"Z", 0}, {"Zm", 1}, {"Zm9", 2}, {"Zm9vY", 3},
  };
  // A character carries 6 bits and incomplete bytes are dropped: 6 characters hold 36 bits, so 4
  // bytes, while a single one holds too few for any.
  for (const auto& c : cases) EXPECT_EQ(Base64_DecodedLength(c.text), c.length) << c.text;
  EXPECT_EQ(Base64_DecodedLength(nullptr), 0);
}

// The text stops at its first character outside the alphabet; decoded as a C string.
std::string DecodeText(const char* text) {
  char out[32];
  // The fill is a printable 'A', so a terminator written anywhere but right after the decoded
  // bytes would show as extra letters.
  memset(out, 0x41, sizeof out);
  Base64_Decode(text, sizeof out, reinterpret_cast<uint8_t*>(out), true);
  return out;
}

TEST(Base64, DecodeStopsAtTheFirstCharacterOutsideTheAlphabet) {
  EXPECT_EQ(DecodeText("Zm9v\nYmFy"), "foo");
  EXPECT_EQ(DecodeText("Zm9v YmFy"), "foo");
  EXPECT_EQ(DecodeText("Zm9vY"), "foo");  // a single left-over character gives nothing
  // Padding ends the text as well, so the second group after '=' is not decoded.
  EXPECT_EQ(DecodeText("Zm9vYmFy=Zm9v"), "foobar");
}

TEST(Base64, DecodeIntoSmallBuffers) {
  uint8_t out[4];
  memset(out, 0xAA, sizeof out);
  Base64_Decode("Zm9vYmFy", 4, out, true);  // room for three bytes and the terminator
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out)), "foo");
  memset(out, 0xAA, sizeof out);
  // Without a terminator all four bytes carry data, so the result must be read by length.
  Base64_Decode("Zm9vYmFy", 4, out, false);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 4), "foob");
  memset(out, 0xAA, sizeof out);
  // With room for one byte the terminator takes it, and the marker behind it must survive.
  Base64_Decode("Zm9vYmFy", 1, out, true);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 0xAA);
  Base64_Decode("", 4, out, true);
  EXPECT_EQ(out[0], 0);
  Base64_Decode("Zm9v", 0, out, true);  // no buffer: nothing is written
  EXPECT_EQ(out[0], 0);
  char text[1];
  Base64_Encode(nullptr, 0, text);
  EXPECT_EQ(text[0], '\0');
}

TEST(Base64, MatchesPythonOnRandomData) {
  // The fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 rng(4648);
  std::vector<std::string> samples;
  for (int n = 0; n < 70; ++n) {
    std::string s;
    // Lengths vary from 0 to 96 and cover all three remainders of a division by 3; n = 14, for
    // example, gives 98 % 97 = 1.
    for (int i = 0; i < n * 7 % 97; ++i) s += char(rng() & 0xFF);
    samples.push_back(s);
  }
  std::string all;
  for (const auto& s : samples) all += s;
  kvtest::TempDir dir;
  kvtest::WriteFile(dir.File("data.bin"), all);
  std::ostringstream program;
  // All samples sit in one file, and the script cuts them apart again by the list of lengths, so
  // both sides must keep the same order.
  program << "import base64\ndata = open('" << dir.File("data.bin") << "', 'rb').read()\n"
          << "at = 0\nfor n in [";
  for (const auto& s : samples) program << s.size() << ",";
  program << "]:\n    print(base64.b64encode(data[at:at + n]).decode() or '-'); at += n\n";
  int rc = -1;
  std::istringstream answers(kvtest::RunPython(program.str(), &rc));
  ASSERT_EQ(rc, 0);
  for (const auto& s : samples) {
    std::string expected;
    ASSERT_TRUE(answers >> expected);
    // The script prints '-' for an empty result, because reading with >> would skip an empty line
    // and shift all later answers.
    if (expected == "-") expected.clear();
    EXPECT_EQ(Encode(s), expected);
    EXPECT_EQ(Base64Decode(expected), s);
  }
}

}  // namespace
