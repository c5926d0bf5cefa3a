// Digests and base64 against Python's hashlib and base64: texts as UTF-8 and as 16-bit
// units, files from the save area before the bundle, and decoding that stops early.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/platform_family.h"
#include "platform_fixture.h"
#include "support/builtin_call.h"

namespace kvtest {
namespace {

// Calls the digest and base64 built-ins by name and holds their text results against what a Python
// run computes from the same bytes. The bytes travel to Python as hex inside a generated program,
// so zero bytes, quotes and non-ASCII text need no escaping, and the printed lines come back in
// input order. The unit conversion test at the end calls its functions directly and needs no
// fixture.
class PlatformDigestTest : public ::testing::Test {
 protected:
  void SetUp() override { EnsurePlatformFamily(); }
};

// Python's digests of the byte strings, given as hex, one "md5 sha1" line each.
std::vector<std::string> PeerDigests(const std::vector<std::string>& hexInputs) {
  std::string program = "import hashlib\n";
  for (const std::string& h : hexInputs)
    program += "b = bytes.fromhex('" + h +
               "'); print(hashlib.md5(b).hexdigest(), hashlib.sha1(b).hexdigest())\n";
  // print ends each line with a newline, so SplitEnded keeps the last digest as well. A failed run
  // can give fewer lines, so callers check the size before they index.
  return SplitEnded(RunPython(program), '\n');
}

TEST_F(PlatformDigestTest, TextDigestsMatchThePeer) {
  struct Case {
    const char* text;
    const char* builtinKind;  // "utf8" or "unicode"
    const char* hashedBytes;  // hex of what is hashed
  };
  // Units are hashed low byte first and without a terminator, so "abc" becomes 61 00 62 00 63 00.
  // The last row is not UTF-16, which would store U+1F600 as D83D DE00: here the units are F600
  // and 0001, hashed as 00 f6 01 00.
  const std::vector<Case> cases = {
      {"abc", "utf8", "616263"},
      {"", "utf8", ""},
      {"\xc3\xa9\xf0\x9f\x98\x80", "utf8", "c3a9f09f9880"},
      {"abc", "unicode", "610062006300"},
      {"", "unicode", ""},
      // U+00E9 is one unit; U+1F600 is two: its low 16 bits, then the rest.
      {"\xc3\xa9\xf0\x9f\x98\x80", "unicode", "e90000f60100"},
  };
  std::vector<std::string> inputs;
  for (const Case& c : cases) inputs.push_back(c.hashedBytes);
  const std::vector<std::string> peer = PeerDigests(inputs);
  ASSERT_EQ(peer.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const std::string md5 =
        Str(CallBuiltin(("md5_string_" + std::string(c.builtinKind)).c_str(), {RValue(c.text)}));
    const std::string sha1 =
        Str(CallBuiltin(("sha1_string_" + std::string(c.builtinKind)).c_str(), {RValue(c.text)}));
    EXPECT_EQ(md5 + " " + sha1, peer[i]) << c.builtinKind << " " << c.hashedBytes;
  }
  EXPECT_EQ(Str(CallBuiltin("md5_string_utf8", {RValue("abc")})),
            "900150983cd24fb0d6963f7d28e17f72");
  // A number is hashed as its text.
  EXPECT_EQ(Str(CallBuiltin("md5_string_utf8", {RValue(12.0)})),
            Str(CallBuiltin("md5_string_utf8", {RValue("12")})));
}

TEST_F(PlatformDigestTest, FilesAreHashedFromTheSaveAreaFirst) {
  ScratchAreas areas;
  std::string big(5000, '\0');
  // 7 is odd, so the pattern runs through all 256 byte values before it repeats. The first zero
  // byte is at index 219 (219 * 7 + 3 = 1536), where reading the contents as a C string would
  // stop.
  for (size_t i = 0; i < big.size(); ++i) big[i] = char(i * 7 + 3);
  WriteFile(areas.SaveFile("both.bin"), big);
  WriteFile(areas.BundleFile("both.bin"), "bundle copy");
  WriteFile(areas.BundleFile("shipped.bin"), "bundle only");
  const std::vector<std::string> peer = PeerDigests({Hex(big), Hex("bundle only")});
  ASSERT_EQ(peer.size(), 2u);
  EXPECT_EQ(Str(CallBuiltin("md5_file", {RValue("both.bin")})) + " " +
                Str(CallBuiltin("sha1_file", {RValue("both.bin")})),
            peer[0]);
  EXPECT_EQ(Str(CallBuiltin("md5_file", {RValue("shipped.bin")})) + " " +
                Str(CallBuiltin("sha1_file", {RValue("shipped.bin")})),
            peer[1]);
  // A missing file gives an empty string, not the digest of empty input.
  EXPECT_EQ(Str(CallBuiltin("md5_file", {RValue("missing.bin")})), "");
  EXPECT_EQ(Str(CallBuiltin("sha1_file", {RValue("missing.bin")})), "");
}

TEST_F(PlatformDigestTest, Base64BothWaysAgainstThePeer) {
  const std::vector<std::string> texts = {"abc",
                                          "",
                                          "a",
                                          "ab",
                                          "\xc3\xa9t\xc3\xa9 \xf0\x9f\x98\x80",
                                          "longer text with + and / in it?>"};
  std::string program = "import base64\n";
  for (const std::string& t : texts)
    program += "print(base64.b64encode(bytes.fromhex('" + Hex(t) + "')).decode())\n";
  const std::string peer = RunPython(program);
  std::string ours;
  for (const std::string& t : texts) {
    const std::string encoded = Str(CallBuiltin("base64_encode", {RValue(t.c_str())}));
    ours += encoded + "\n";
    EXPECT_EQ(Str(CallBuiltin("base64_decode", {RValue(encoded.c_str())})), t) << t;
  }
  EXPECT_EQ(ours, peer);

  // YQBi decodes to 61 00 62, and only the byte before the zero comes back. In the second row ZZZZ
  // would be valid input by itself, yet nothing after the stray character is used.
  const std::vector<std::pair<const char*, std::string>> decodes = {
      {"YWJj", "abc"},
      {"YWJjZGVm!ZZZZ", "abcdef"},  // a stray character stops the decoding
      {"YQBi", "a"},                // a zero byte cuts the text
      {"", ""},
  };
  for (auto [in, out] : decodes)
    EXPECT_EQ(Str(CallBuiltin("base64_decode", {RValue(in)})), out) << in;
}

TEST(PlatformUnicodeUnitsTest, UnitsAndTheirCount) {
  const char* text = "a\xc3\xa9\xf0\x9f\x98\x80";
  ASSERT_EQ(Utf8_CountUnicodeUnits(text), 4);
  // Filled with 9 so that the zero expected at index 4 proves a terminator is written after the
  // four counted units; the buffer needs room for one more than the count.
  uint16_t units[5] = {9, 9, 9, 9, 9};
  Utf8_ToUnicodeUnits(text, 4, units);
  const uint16_t expected[5] = {0x61, 0xE9, 0xF600, 0x0001, 0};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(units[i], expected[i]) << i;
}

}  // namespace
}  // namespace kvtest
