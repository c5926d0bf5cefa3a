/*
 * Checks CRC32, SHA-1 and MD5 against published values and against Python's hashlib and zlib.
 * Sha1Hex and Md5Hex run a whole reset, input and result cycle and return lowercase hex. Feed sits
 * between them and the data and can cut it into random pieces, so that the buffering between input
 * calls is tested along with the hash itself.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/crc32.h"
#include "core/md5.h"
#include "core/sha1.h"
#include "support/test_support.h"

namespace {

// The pointer refers to the string's own storage. A temporary, as in Bytes("abc"), lives until the
// end of the full expression, which covers the call it is passed to.
const uint8_t* Bytes(const std::string& s) {
  return reinterpret_cast<const uint8_t*>(s.data());
}

std::string ChecksumHex(const uint8_t* p, size_t n) {
  std::string out;
  // Two hex digits and the terminating null.
  char buf[3];
  for (size_t i = 0; i < n; ++i) {
    snprintf(buf, sizeof buf, "%02x", p[i]);
    out += buf;
  }
  return out;
}

// Hands the data to `input` in one piece (seed 0) or in pieces of random size, so that
// blocks are split everywhere.
template <typename Input>
void Feed(const std::string& data, uint32_t splitSeed, Input input) {
  std::mt19937 rng(splitSeed);
  size_t at = 0;
  while (at < data.size()) {
    // A random piece has 0 to 149 bytes, so it can be empty, end inside a 64-byte block or span
    // more than two of them. The min keeps the last piece inside the data. Empty data skips the
    // loop, and input is not called at all.
    const size_t piece =
        splitSeed == 0 ? data.size() : std::min(data.size() - at, size_t(rng() % 150));
    input(Bytes(data) + at, uint32_t(piece));
    at += piece;
  }
}

std::string Sha1Hex(const std::string& data, uint32_t splitSeed = 0) {
  SHA1Context ctx;
  SHA1_Reset(&ctx);
  Feed(data, splitSeed, [&](const uint8_t* p, uint32_t n) { SHA1_Input(&ctx, p, n); });
  EXPECT_TRUE(SHA1_Result(&ctx));
  uint8_t digest[20];
  // The hash is held as 32-bit words and printed with the high byte first. For i = 5 this takes
  // hash[1] shifted right by 16, its second byte.
  for (int i = 0; i < 20; ++i) digest[i] = uint8_t(ctx.hash[i / 4] >> (24 - 8 * (i % 4)));
  return ChecksumHex(digest, 20);
}

std::string Md5Hex(const std::string& data, uint32_t splitSeed = 0) {
  MD5Context ctx;
  MD5_Init(&ctx);
  Feed(data, splitSeed, [&](const uint8_t* p, uint32_t n) { MD5_Update(&ctx, p, n); });
  MD5_Final(&ctx);
  return ChecksumHex(ctx.digest, 16);
}

TEST(CRC32, CheckValueWithoutFinalInversion) {
  // The lookup table has to be filled before the first checksum is computed.
  CRC32_InitTable();
  const std::string digits = "123456789";
  EXPECT_EQ(CRC32_Compute(Bytes(digits), 9), 0x340BC6D9u);
  // Inverting the bits of 0x340BC6D9 gives 0xCBF43926, the well-known check value of standard
  // CRC-32.
  EXPECT_EQ(~CRC32_Compute(Bytes(digits), 9), 0xCBF43926u);
  EXPECT_EQ(CRC32_String("123456789"), 0x340BC6D9u);
  // Empty text, a null pointer and a count of zero or less all leave the starting value of all
  // ones.
  EXPECT_EQ(CRC32_String(""), 0xFFFFFFFFu);
  EXPECT_EQ(CRC32_String(nullptr), 0xFFFFFFFFu);
  EXPECT_EQ(CRC32_Compute(Bytes(digits), 0), 0xFFFFFFFFu);
  EXPECT_EQ(CRC32_Compute(Bytes(digits), -5), 0xFFFFFFFFu);
}

TEST(SHA1, PublishedVectors) {
  EXPECT_EQ(Sha1Hex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(Sha1Hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(Sha1Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
  // A million bytes in random pieces also carries the message length across many input calls.
  EXPECT_EQ(Sha1Hex(std::string(1000000, 'a'), 5), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

TEST(SHA1, InputAfterResultCorruptsTheContext) {
  SHA1Context ctx;
  SHA1_Reset(&ctx);
  SHA1_Input(&ctx, Bytes("abc"), 3);
  ASSERT_TRUE(SHA1_Result(&ctx));
  const uint32_t first = ctx.hash[0];
  ASSERT_TRUE(SHA1_Result(&ctx));  // a second call does not pad again
  EXPECT_EQ(ctx.hash[0], first);
  SHA1_Input(&ctx, Bytes("d"), 0);  // nothing to add: still fine
  EXPECT_TRUE(SHA1_Result(&ctx));
  SHA1_Input(&ctx, Bytes("d"), 1);
  EXPECT_TRUE(ctx.corrupted);
  EXPECT_FALSE(SHA1_Result(&ctx));
}

// The 62-character row has no room left in its first 64-byte block for the 8-byte length, so
// padding runs into a second one. The 80-digit row fills a block before padding starts.
TEST(MD5, PublishedVectors) {
  const struct {
    std::string text, digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {std::string("1234567890") + "1234567890" + "1234567890" + "1234567890" + "1234567890" +
           "1234567890" + "1234567890" + "1234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) EXPECT_EQ(Md5Hex(c.text), c.digest) << c.text;
  EXPECT_EQ(Md5Hex(std::string(1000000, 'a'), 9), "7707d6ae4e027c70eea2a935c2296f21");
}

// Random data of lengths around every block boundary, against Python's hashlib and zlib.
TEST(Checksums, MatchPythonOnRandomData) {
  // The fixed seed makes the data the same on every run, so a failing length can be reproduced.
  std::mt19937 rng(20261216);
  std::vector<size_t> lengths;
  // Lengths 0 to 130 pass both 64-byte block ends and the points, such as 55 to 56, where padding
  // needs one more block.
  for (size_t n = 0; n <= 130; ++n) lengths.push_back(n);
  for (size_t n : {255u, 256u, 1000u, 4095u, 65536u, 100003u}) lengths.push_back(n);
  std::string all;
  for (size_t n : lengths)
    for (size_t i = 0; i < n; ++i) all += char(rng() & 0xFF);
  kvtest::TempDir dir;
  kvtest::WriteFile(dir.File("data.bin"), all);
  std::ostringstream program;
  program << "import hashlib, zlib\n"
          << "data = open('" << dir.File("data.bin") << "', 'rb').read()\nat = 0\n"
          << "for n in [";
  for (size_t n : lengths) program << n << ",";
  // Python's crc32 includes the final inversion and CRC32_Compute does not, so the XOR removes it
  // before comparing.
  program << "]:\n"
          << "    d = data[at:at + n]; at += n\n"
          << "    print(hashlib.sha1(d).hexdigest(), hashlib.md5(d).hexdigest(),"
          << " '%08x' % (zlib.crc32(d) ^ 0xFFFFFFFF))\n";
  int rc = -1;
  std::istringstream answers(kvtest::RunPython(program.str(), &rc));
  ASSERT_EQ(rc, 0);
  size_t at = 0;
  // Must walk the lengths in the same order as the Python loop, as both cut their slices from a
  // running offset and the answers are read in sequence.
  for (size_t n : lengths) {
    const std::string d = all.substr(at, n);
    at += n;
    std::string sha1, md5, crc;
    ASSERT_TRUE(answers >> sha1 >> md5 >> crc) << "length " << n;
    // Adding 1 keeps the seed from being 0 for the empty string, as 0 means one piece.
    EXPECT_EQ(Sha1Hex(d, uint32_t(n) + 1), sha1) << "length " << n;
    EXPECT_EQ(Md5Hex(d, uint32_t(n) + 1), md5) << "length " << n;
    char mine[9];
    snprintf(mine, sizeof mine, "%08x", CRC32_Compute(Bytes(d), int32_t(n)));
    EXPECT_EQ(mine, crc) << "length " << n;
  }
}

}  // namespace
