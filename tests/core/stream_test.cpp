/*
 * Exercises a growable byte stream: typed reads and writes at a moving position, seeking, hex text
 * in and out, borrowed memory, and zlib decompression into a new stream. The tests rest on the
 * difference between the size of the block and the position, which may lie past the end or before
 * the start. Input that claims more than it holds is built in blocks of the exact size, so that a
 * read too far is noticed. The compressed samples come from Python's zlib, made once and shared by
 * the decompression tests.
 */
#include "core/stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/memory_manager.h"
#include "support/test_support.h"

namespace {

// Gives the whole block in upper-case hex, wherever the position stands, unused room at the end
// included. The stream allocates the text and the caller has to free it, which is done here after
// copying.
std::string Hex(CStream& s) {
  char* text = nullptr;
  s.WriteHexString(&text);
  if (!text) return "<null>";
  std::string r(text);
  KV_FREE(text);
  return r;
}

// Takes two digits at a time and drops an odd last one. A pair that does not start with a hex
// digit makes std::stoi throw.
std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// A stream whose block is exactly the given bytes, so that a read past them is caught
// by the address sanitizer.
std::unique_ptr<CStream> ExactStream(const std::vector<uint8_t>& bytes) {
  // Starts with no block at all, so the one made from the hex text has no spare room from earlier
  // growth. For no bytes the text is empty and the stream stays at size 0.
  auto s = std::make_unique<CStream>(0);
  std::string hex;
  static const char kDigits[] = "0123456789abcdef";
  for (uint8_t b : bytes) {
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  s->ReadHexString(hex.c_str());
  return s;
}

// Puts a little-endian length word before the body: 1000 becomes E8 03 00 00. The length is
// independent of the body's real size, so that a test can make it lie.
std::vector<uint8_t> WithLength(uint32_t length, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> out(4 + body.size());
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(length >> (8 * i));
  // An empty vector may return a null pointer, which memcpy must not be given even for zero bytes.
  if (!body.empty()) memcpy(out.data() + 4, body.data(), body.size());
  return out;
}

TEST(CStream, GrowthByDoubling) {
  CStream s(0);
  EXPECT_EQ(s.GetSize(), 0);
  s.WriteInteger(603);
  EXPECT_EQ(s.GetSize(), 4);
  s.WriteInteger(1);
  EXPECT_EQ(s.GetSize(), 8);
  s.WriteInteger(-1);
  // The third integer needs 12 bytes, but the block doubles from 8 to 16. The size counts the
  // block and the position counts what was written.
  EXPECT_EQ(s.GetSize(), 16);
  EXPECT_EQ(s.GetPosition(), 12);
  EXPECT_EQ(Hex(s), "5B02000001000000FFFFFFFF00000000");
  CStream empty(0);
  EXPECT_EQ(Hex(empty), "<null>");
  CStream sized(3);
  // A stream created with a size starts out filled with zeros.
  EXPECT_EQ(Hex(sized), "000000");
}

TEST(CStream, ValuesRoundTrip) {
  CStream s(0);
  s.WriteInteger(-123456);
  s.WriteInt64(-0x123456789ABCLL);
  s.WriteReal(3.25);
  s.WriteString("h\xC3\xA9llo");
  s.WriteString(nullptr);
  s.WriteString("");
  const uint8_t raw[] = {1, 2, 3};
  EXPECT_EQ(s.WriteBuffer(raw, 3), 3);
  EXPECT_EQ(s.WriteBuffer(raw, 0), 0);
  // A null source writes nothing and reports 0, so the position stays put and the reads below
  // still line up.
  EXPECT_EQ(s.WriteBuffer(nullptr, 3), 0);
  int32_t end = s.GetPosition();

  EXPECT_EQ(s.Seek(0, 0), 0);
  EXPECT_EQ(s.ReadInteger(), -123456);
  EXPECT_EQ(s.ReadInt64(), -0x123456789ABCLL);
  EXPECT_EQ(s.ReadReal(), 3.25);
  char* text = nullptr;
  s.ReadString(&text);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "h\xC3\xA9llo");
  KV_FREE(text);
  // Null and empty strings cannot be told apart after a round trip: both are read back as null.
  s.ReadString(&text);
  EXPECT_EQ(text, nullptr);
  s.ReadString(&text);
  EXPECT_EQ(text, nullptr);
  uint8_t back[8] = {};
  EXPECT_EQ(s.ReadBuffer(back, 3), 3);
  EXPECT_EQ(memcmp(back, raw, 3), 0);
  EXPECT_EQ(s.GetPosition(), end);
  EXPECT_EQ(s.ReadBuffer(nullptr, 3), 0);
}

// Origin 0 counts from the start, 1 from the position and 2 from the end: -5 from the end of 20
// bytes is 15. An unknown origin such as 7 leaves the position alone.
TEST(CStream, Seek) {
  CStream s(20);
  const struct {
    int32_t offset;
    int16_t origin;
    int32_t result;
    int32_t position;
  } steps[] = {
      {8, 0, 8, 8},    {-4, 1, 4, 4},  {6, 1, 10, 10},  {0, 2, 20, 20},
      {-5, 2, 15, 15}, {3, 7, 15, 15}, {-1, 0, -1, -1},
  };
  for (const auto& st : steps) {
    EXPECT_EQ(s.Seek(st.offset, st.origin), st.result) << st.offset << "," << st.origin;
    EXPECT_EQ(s.GetPosition(), st.position);
  }
  // Origin 0 takes the offset as unsigned.
  EXPECT_EQ(s.m_position, 0xFFFFFFFFLL);
}

TEST(CStream, ReadsAtAndPastTheEnd) {
  auto s = ExactStream({0x11, 0x22, 0x33, 0x44, 0x55, 0x66});
  s->Seek(4, 0);
  // Two bytes remain: they come first, zeros after.
  EXPECT_EQ(s->ReadInteger(), 0x6655);
  // A read that is only partly covered still moves on by its full width, here from 4 to 8, beyond
  // the 6 bytes of data.
  EXPECT_EQ(s->GetPosition(), 8);
  s->Seek(3, 0);
  EXPECT_EQ(s->ReadInt64(), 0x665544LL);
  s->Seek(6, 0);
  EXPECT_EQ(s->ReadInteger(), 0);
  EXPECT_EQ(s->ReadInt64(), 0);
  EXPECT_EQ(s->ReadReal(), 0.0);
  // Reads that begin at the end return zero and, unlike the partly covered one, do not move the
  // position.
  EXPECT_EQ(s->GetPosition(), 6);
  // Starts as a non-null value, so the check shows that ReadString itself stores null.
  char* text = reinterpret_cast<char*>(1);
  s->ReadString(&text);
  EXPECT_EQ(text, nullptr);
  uint8_t buf[16];
  s->Seek(2, 0);
  // Raw reads are cut to what remains and report that count, with no advance beyond the end.
  EXPECT_EQ(s->ReadBuffer(buf, 16), 4);
  EXPECT_EQ(s->ReadBuffer(buf, 16), 0);

  // A position before the start reads nothing and writes nothing.
  s->Seek(-3, 1);
  // The position was 6 after the buffer read, so the two steps back lead to 3 and then to -7.
  s->Seek(-10, 1);
  EXPECT_EQ(s->ReadInteger(), 0);
  EXPECT_EQ(s->ReadBuffer(buf, 4), 0);
  EXPECT_EQ(s->WriteBuffer(buf, 4), 0);
  EXPECT_EQ(s->GetSize(), 6);
}

TEST(CStream, StringLengthBeyondTheData) {
  // The string is cut to the three bytes present and still gets its terminator, which the data
  // lacks.
  auto s = ExactStream(WithLength(1000, {'a', 'b', 'c'}));
  char* text = nullptr;
  s->ReadString(&text);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "abc");
  KV_FREE(text);
  // Taken as signed this length is -16, and the result is null rather than a clamped string.
  auto negative = ExactStream(WithLength(0xFFFFFFF0u, {'a'}));
  negative->ReadString(&text);
  EXPECT_EQ(text, nullptr);
}

TEST(CStream, WriteAfterSeekPastTheEnd) {
  CStream s(2);
  s.Seek(5, 0);
  s.WriteInteger(0x01020304);
  // Doubling 2 would give 4, too little for a write that ends at 5 + 4 = 9, so the block grows to
  // exactly 9. The gap that was skipped reads as zeros.
  EXPECT_EQ(s.GetSize(), 9);
  EXPECT_EQ(Hex(s), "000000000004030201");
}

// Decoding stops at the first pair that is not hex and drops an odd last digit, so "ABC" gives AB.
// The old content goes even when nothing could be decoded, as for "Z0", but an empty or null text
// leaves the stream untouched.
TEST(CStream, ReadHexString) {
  const struct {
    const char* text;
    const char* hex;
  } cases[] = {
      {"0a1B", "0A1B"}, {"0AZ1", "0A"},   {"Z0", "<null>"},
      {"ABC", "AB"},    {"ff00", "FF00"}, {"0", "<null>"},
  };
  for (const auto& c : cases) {
    CStream s(0);
    s.WriteInteger(7);
    s.ReadHexString(c.text);
    EXPECT_EQ(Hex(s), c.hex) << c.text;
    EXPECT_EQ(s.GetPosition(), 0);
  }
  CStream s(0);
  s.WriteInteger(0x0D0C0B0A);
  s.ReadHexString("");
  EXPECT_EQ(Hex(s), "0A0B0C0D");
  EXPECT_EQ(s.GetPosition(), 4);
  s.ReadHexString(nullptr);
  EXPECT_EQ(s.GetSize(), 4);
}

TEST(CStream, BorrowedDataIsNotFreed) {
  uint8_t lender[4] = {1, 2, 3, 4};
  {
    CStream s(0);
    // Set by hand, as a borrower would: the flag says that the block belongs to someone else.
    s.m_borrowed = 1;
    s.m_data = lender;
    s.m_size = 4;
    EXPECT_EQ(s.ReadInteger(), 0x04030201);
    // Free leaves a borrowed block attached; the lender here is an array on the stack, which must
    // never reach the allocator.
    s.Free();
    EXPECT_EQ(s.m_data, lender);
    // Growing would move the lender's block: refused.
    EXPECT_EQ(s.WriteBuffer(lender, 2), 0);
    // Loading hex text gives the stream a block of its own and clears the flag, so from here on it
    // owns its data.
    s.ReadHexString("AA");
    EXPECT_EQ(s.m_borrowed, 0u);
    EXPECT_EQ(Hex(s), "AA");
  }
  EXPECT_EQ(lender[0], 1);
}

// Sizes of data compressed by Python's zlib, from tiny to larger than the 16384-byte
// chunks in and out.
class Inflate : public ::testing::Test {
 protected:
  struct Sample {
    std::vector<uint8_t> plain, packed;
  };
  // Googletest runs this once before the first test of the suite, so Python is started a single
  // time. Each output line holds the plain and the packed bytes as hex, with a space between.
  static void SetUpTestSuite() {
    std::string out = kvtest::RunPython(
        "import zlib, random\n"
        "r = random.Random(7)\n"
        "samples = [b'', b'x', bytes(range(256)) * 4, r.randbytes(16384), r.randbytes(40000),\n"
        "           bytes(200000), (b'kelvane ' * 9000) + r.randbytes(5000)]\n"
        "for s in samples:\n"
        "    print(s.hex(), zlib.compress(s, 9).hex())\n");
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
      // For the empty sample the line begins with the space, so the plain part comes out empty.
      size_t space = line.find(' ');
      samples_.push_back({FromHex(line.substr(0, space)), FromHex(line.substr(space + 1))});
    }
  }
  static std::vector<Sample> samples_;

  // The result may have spare room at its end, since growth is by doubling. What lies past the
  // plain data must be zero, and the position must be back at the start.
  static void ExpectInflated(CStream* r, const std::vector<uint8_t>& plain) {
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->GetPosition(), 0);
    ASSERT_GE(r->m_size, static_cast<int64_t>(plain.size()));
    if (!plain.empty()) {
      EXPECT_EQ(memcmp(r->m_data, plain.data(), plain.size()), 0);
    }
    for (int64_t i = plain.size(); i < r->m_size; ++i) ASSERT_EQ(r->m_data[i], 0);
  }
};
std::vector<Inflate::Sample> Inflate::samples_;

TEST_F(Inflate, LengthPrefixedFromPython) {
  // Guards the loops: with no samples from Python they would pass without testing anything.
  ASSERT_EQ(samples_.size(), 7u);
  for (const Sample& s : samples_) {
    SCOPED_TRACE(s.plain.size());
    std::vector<uint8_t> bytes = WithLength(s.packed.size(), s.packed);
    // What follows is not part of it.
    bytes.push_back(0xDE);
    bytes.push_back(0xAD);
    auto stream = ExactStream(bytes);
    std::unique_ptr<CStream> r(stream->ZDecompressStream());
    ExpectInflated(r.get(), s.plain);
    // The source stops right after the packed bytes, before the two extra ones, so a reader can go
    // on with what follows.
    EXPECT_EQ(stream->GetPosition(), static_cast<int32_t>(4 + s.packed.size()));
  }
}

TEST_F(Inflate, WholeStreamWhenAtTheEnd) {
  for (const Sample& s : samples_) {
    SCOPED_TRACE(s.plain.size());
    auto stream = ExactStream(s.packed);
    // At the end there is no length word left to read, and the whole block is then taken as packed
    // data from its start.
    stream->Seek(0, 2);
    std::unique_ptr<CStream> r(stream->ZDecompressStream());
    ExpectInflated(r.get(), s.plain);
    EXPECT_EQ(stream->GetPosition(), stream->GetSize());
  }
}

TEST_F(Inflate, LengthBeyondTheDataIsClamped) {
  // These 40000 random bytes hardly compress, so the packed form also spans several input chunks.
  const Sample& s = samples_[4];
  for (uint32_t length : {static_cast<uint32_t>(s.packed.size() + 1000), 0xFFFFFFFFu}) {
    auto stream = ExactStream(WithLength(length, s.packed));
    std::unique_ptr<CStream> r(stream->ZDecompressStream());
    ExpectInflated(r.get(), s.plain);
    EXPECT_EQ(stream->GetPosition(), stream->GetSize());
  }
}

TEST_F(Inflate, TruncatedAndGarbageFail) {
  for (const Sample& s : samples_) {
    // The zlib format ends in a four-byte checksum. Keeping all but 4 bytes leaves complete
    // compressed data without its checksum, and all but 1 leaves the checksum incomplete, so both
    // must fail too.
    for (size_t keep : {size_t{0}, size_t{1}, size_t{2}, s.packed.size() / 2, s.packed.size() - 4,
                        s.packed.size() - 1}) {
      SCOPED_TRACE(std::to_string(s.plain.size()) + " keep " + std::to_string(keep));
      std::vector<uint8_t> cut(s.packed.begin(), s.packed.begin() + keep);
      auto exact = ExactStream(WithLength(cut.size(), cut));
      EXPECT_EQ(exact->ZDecompressStream(), nullptr);
      // The length word still names the whole, but the bytes stop early.
      auto overstated = ExactStream(WithLength(s.packed.size(), cut));
      EXPECT_EQ(overstated->ZDecompressStream(), nullptr);
    }
  }
  std::vector<uint8_t> garbage;
  for (int i = 0; i < 50000; ++i) garbage.push_back(static_cast<uint8_t>(i * 2654435761u >> 13));
  // The first byte is 0, which does not name the deflate method, so the header is refused.
  EXPECT_EQ(ExactStream(WithLength(garbage.size(), garbage))->ZDecompressStream(), nullptr);
  // A valid header followed by garbage.
  std::vector<uint8_t> bad = {0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(ExactStream(WithLength(bad.size(), bad))->ZDecompressStream(), nullptr);
  // Preset dictionary asked for.
  std::vector<uint8_t> dict = {0x78, 0xBB, 0, 0, 0, 1, 0x03, 0x00};
  // 0xBB has the dictionary flag 0x20 set, and 0x78BB is 31 * 997, so the header check passes and
  // the call fails for want of the dictionary.
  EXPECT_EQ(ExactStream(WithLength(dict.size(), dict))->ZDecompressStream(), nullptr);
  CStream empty(0);
  EXPECT_EQ(empty.ZDecompressStream(), nullptr);
  // A zero length word means the whole stream from its start, the word included.
  auto zeroWord = ExactStream(WithLength(0, samples_[1].packed));
  // The four zero bytes then stand where the zlib header should be, so valid packed data behind
  // them does not help.
  EXPECT_EQ(zeroWord->ZDecompressStream(), nullptr);
}

TEST_F(Inflate, DirectChunkedInflation) {
  const Sample& s = samples_[5];  // 200000 zeros from a few hundred bytes
  auto source = ExactStream(s.packed);
  CStream destination(0);
  EXPECT_EQ(CStream_Inflate(source.get(), &destination), 0);
  // The position gives the number of bytes produced; the size may be larger after doubling.
  EXPECT_EQ(destination.GetPosition(), static_cast<int32_t>(s.plain.size()));
  EXPECT_EQ(source->GetPosition(), source->GetSize());
}

}  // namespace
