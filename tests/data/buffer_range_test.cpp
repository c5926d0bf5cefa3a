// Range operations of IBuffer: copies, fill, files, and the hashes, base64 and zlib
// streams checked against Python's hashlib, zlib and base64.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/memory_manager.h"
#include "core/rvalue.h"
#include "data/buffer.h"
#include "support/test_support.h"

namespace {

// Copies n bytes into a vector so that EXPECT_EQ compares contents. Nothing here checks the range:
// from + n must stay within the buffer's memory.
std::vector<uint8_t> Bytes(const IBuffer& b, int from, int n) {
  return std::vector<uint8_t>(b.data + from, b.data + from + n);
}

// Writes two lowercase digits per byte, high half first, so 0x9C becomes "9c", the form Python's
// bytes.fromhex reads.
std::string Hex(const uint8_t* p, int64_t n) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (int64_t i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

std::vector<uint8_t> Unhex(const std::string& s) {
  std::vector<uint8_t> out;
  // Testing i + 1 against the size keeps an empty string from wrapping the unsigned count, and
  // drops an odd last digit: "782" gives just 0x78.
  for (size_t i = 0; i + 1 < s.size(); i += 2)
    out.push_back(uint8_t(std::stoi(s.substr(i, 2), nullptr, 16)));
  return out;
}

// The same seed gives the same bytes on every run. Writing through data leaves usedSize alone, so
// it is set here by hand; Compress, Decompress and Save go by it.
void FillRandom(IBuffer& b, uint32_t seed) {
  std::mt19937 rng(seed);
  for (int i = 0; i < b.size; ++i) b.data[i] = uint8_t(rng());
  b.usedSize = b.size;
}

// Collects what the debug console receives.
struct BufferRangeCaptureConsole : tagIConsole {
  std::string text;
  void Output(const char* format, ...) override {
    char line[1024];
    va_list ap;
    va_start(ap, format);
    // Text beyond 1023 characters is cut here, and the line still ends in a zero byte.
    vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    text += line;
  }
};

struct DebugCapture {
  BufferRangeCaptureConsole console;
  tagIConsole* saved;
  // Points the global console at this object's member. The destructor has to put the old pointer
  // back, also when an ASSERT leaves the test early, or DebugConsole would refer to a dead object.
  DebugCapture() : saved(DebugConsole) { DebugConsole = &console; }
  ~DebugCapture() { DebugConsole = saved; }
};

TEST(BufferCopy, ClipsWrapsAndGrows) {
  Buffer_Standard source(16, buffer_wrap, 1);
  FillRandom(source, 1);
  Buffer_Standard fixed(8, buffer_fixed, 1);
  // Ten bytes are asked for at offset 4, but four fit. The result is the position after the last
  // byte written, 4 + 4 = 8, not the number copied.
  EXPECT_EQ(Buffer_CopyFromMemory(&fixed, source.data, 16, 0, 10, 4, false, false, true), 8);
  EXPECT_EQ(Bytes(fixed, 4, 4), Bytes(source, 0, 4));
  EXPECT_EQ(fixed.usedSize, 8);

  Buffer_Standard wrap(8, buffer_wrap, 1);
  const uint8_t six[6] = {1, 2, 3, 4, 5, 6};
  // From offset 5, the values 1, 2, 3 land at 5 to 7 and 4, 5, 6 at 0 to 2. The end position wraps
  // too: (5 + 6) % 8 = 3.
  EXPECT_EQ(Buffer_CopyFromMemory(&wrap, six, 6, 0, 6, 5, false, true, false), 3);
  EXPECT_EQ(Bytes(wrap, 0, 8), (std::vector<uint8_t>{4, 5, 6, 0, 0, 1, 2, 3}));

  Buffer_Standard grow(4, buffer_grow, 1);
  // The write ends at 2 + 10 = 12, so the buffer grows from 4 bytes to exactly 12.
  EXPECT_EQ(Buffer_CopyFromMemory(&grow, source.data, 16, 0, 10, 2, true, false, false), 12);
  EXPECT_EQ(grow.size, 12);

  // A wrapping source read past its end continues at its start.
  Buffer_Standard into(8, buffer_fixed, 1);
  source.CopyTo(14, 4, &into, 0);
  EXPECT_EQ(Bytes(into, 0, 4), (std::vector<uint8_t>{source.data[14], source.data[15],
                                                     source.data[0], source.data[1]}));
  // A start offset equal to the size of a fixed buffer leaves no room. That and a null source give
  // -1, which can't be mistaken for an end position.
  EXPECT_EQ(Buffer_CopyFromMemory(&into, six, 6, 0, 6, 8, false, false, false), -1);
  EXPECT_EQ(Buffer_CopyFromMemory(&into, nullptr, 6, 0, 6, 0, false, false, false), -1);

  uint8_t plain[4] = {0};
  // A length of -1 takes the source from offset 4 to its end, the values 5 and 6. They go to 3
  // and, wrapped, to 0, so the end position is 1.
  EXPECT_EQ(Buffer_CopyToMemory(plain, 4, six, 6, 4, -1, 3, true, false), 1);
  EXPECT_EQ(plain[3], 5);
  EXPECT_EQ(plain[0], 6);
}

TEST(BufferFill, AlignedElementsGapsAndStrides) {
  Buffer_Standard b(8, buffer_fixed, 4);
  RValue v(258);
  // 258 is 0x0102, stored low byte first as 2, 1. Alignment 4 puts elements at 0 and 4, and the
  // last argument zeroes the two bytes between them.
  b.Fill(0, 8, buffer_u16, &v, -1, true);
  EXPECT_EQ(Bytes(b, 0, 8), (std::vector<uint8_t>{2, 1, 0, 0, 2, 1, 0, 0}));
  memset(b.data, 0xEE, 8);
  // Offset 1 is moved up to the next multiple of 4. The skipped bytes 1 to 3 count as a gap and
  // are zeroed, while byte 0, before the range, keeps 0xEE.
  b.Fill(1, 8, buffer_u16, &v, -1, true);
  EXPECT_EQ(Bytes(b, 0, 8), (std::vector<uint8_t>{0xEE, 0, 0, 0, 2, 1, 0, 0}));

  Buffer_Standard three(3, buffer_fixed, 1);
  memset(three.data, 0xEE, 3);
  // A second two-byte element would need bytes 2 and 3. It isn't written in part: byte 2 becomes
  // 0, not 2. The used size still reaches 3, and the cursor doesn't move.
  three.Fill(0, 3, buffer_u16, &v, -1, true);
  EXPECT_EQ(Bytes(three, 0, 3), (std::vector<uint8_t>{2, 1, 0}));
  EXPECT_EQ(three.usedSize, 3);
  EXPECT_EQ(three.cursor, 0);

  // A stride of 3 keeps the gap bytes when zero gaps is off.
  Buffer_Standard s(8, buffer_fixed, 1);
  memset(s.data, 0xEE, 8);
  s.Fill(0, -1, buffer_u16, &v, 3, false);
  EXPECT_EQ(Bytes(s, 0, 8), (std::vector<uint8_t>{2, 1, 0xEE, 2, 1, 0xEE, 2, 1}));

  // Strings carry their zero byte; wrap buffers go round from the offset.
  Buffer_Standard w(5, buffer_wrap, 1);
  RValue ab("ab");
  // Six bytes go into five places: 'a', 'b' at 3 and 4, then 0, 'a', 'b' at 0 to 2, and the last
  // zero overwrites the first 'a' at 3.
  w.Fill(3, 6, buffer_string, &ab, -1, true);
  EXPECT_EQ(Bytes(w, 0, 5), (std::vector<uint8_t>{0, 'a', 'b', 0, 'b'}));
  RValue empty("");
  w.Fill(0, 5, buffer_text, &empty, -1, true);  // no bytes per element: nothing
  EXPECT_EQ(w.data[1], 'a');
}

TEST(BufferFiles, SaveTheUsedRangeAndLoadIntoBuffers) {
  kvtest::TempDir dir;
  Buffer_Standard b(16, buffer_fixed, 1);
  memcpy(b.data, "hello", 5);
  b.usedSize = 5;
  std::string path = dir.File("a.bin");
  // With length -1 the save stops at usedSize, 5, and not at the buffer's 16 bytes.
  ASSERT_TRUE(b.Save(path.c_str(), 2, -1));
  EXPECT_EQ(kvtest::ReadFile(path), "llo");
  Buffer_Standard none(4, buffer_fixed, 1);
  ASSERT_TRUE(none.Save(dir.File("empty.bin").c_str(), 0, -1));
  EXPECT_EQ(kvtest::ReadFile(dir.File("empty.bin")), "");

  Buffer_Standard grow;
  EXPECT_EQ(grow.Load(path.c_str(), 0, -1, 0), 1);
  EXPECT_EQ(grow.size, 3);
  EXPECT_EQ(grow.usedSize, 3);
  Buffer_Standard fixed(4, buffer_fixed, 1);
  // Skips one byte of the file "llo" and asks for five; the two that remain are loaded, and this
  // still counts as success.
  EXPECT_EQ(fixed.Load(path.c_str(), 1, 5, 1), 1);  // "lo" at 1
  EXPECT_EQ(std::string(reinterpret_cast<char*>(fixed.data) + 1, 2), "lo");
  EXPECT_EQ(fixed.Load(dir.File("missing").c_str(), 0, -1, 0), 0);
  for (const char* web : {"https://example.invalid/x", "HTTP://example.invalid/x"})
    EXPECT_EQ(fixed.Load(web, 0, -1, 0), 0) << web;
}

TEST(BufferHashes, CrcHasNoFinalInversion) {
  Buffer_Standard b(3, buffer_fixed, 1);
  memcpy(b.data, "abc", 3);
  RValue crc;
  b.CRC32(&crc, 0, -1);
  // The usual CRC-32 of "abc" is 891568578. Without the final inversion the result is 4294967295 -
  // 891568578 = 3403398717.
  EXPECT_EQ(crc.val, 3403398717.0);
  Buffer_Standard empty(0, buffer_fixed, 1);
  empty.CRC32(&crc, 0, -1);
  EXPECT_EQ(crc.val, 4294967295.0);
  RValue md5;
  // A buffer of size zero gets no digest, not even the well-known one of empty input, whereas
  // CRC32 returns its starting value.
  empty.MD5(&md5, 0, -1);
  EXPECT_EQ(md5.Kind(), uint32_t(KIND_UNDEFINED));
}

TEST(BufferHashes, RandomRangesAgreeWithHashlibAndZlib) {
  std::mt19937 rng(7);
  std::ostringstream program;
  // One script gathers the cases and runs once after the loop. Its rng function models the range
  // rule: with size 10, offset -3 and length 5, a fixed buffer clamps to bytes 0 to 4, while a
  // wrapping one reads 7, 8, 9, 0, 1.
  program << "import hashlib,zlib,sys\n"
             "def rng(d,wrap,o,n):\n"
             "  s=len(d)\n"
             "  if n<0: n=s\n"
             "  if not wrap:\n"
             "    o=min(max(o,0),s-1); return d[o:o+min(n,s-o)]\n"
             "  o%=s; return bytes(d[(o+i)%s] for i in range(n))\n"
             "cases=[\n";
  struct Case {
    std::string md5, sha1;
    double crc;
  };
  std::vector<Case> ours;
  for (int i = 0; i < 40; ++i) {
    int32_t size = 1 + int32_t(rng() % 700);
    int32_t kind = (i % 2) ? buffer_wrap : buffer_fixed;
    Buffer_Standard b(size, kind, 1);
    FillRandom(b, rng());
    // Gives offsets from -size to 2 * size - 1, so ranges start before, inside and beyond the
    // buffer. The size is at least 1, which keeps the remainders here and below defined.
    int32_t offset = int32_t(rng() % (3 * size)) - size;
    int32_t length = (i % 7 == 0) ? -1 : int32_t(rng() % (2 * size));
    Case c;
    RValue md5, sha1, crc;
    b.MD5(&md5, offset, length);
    b.SHA1(&sha1, offset, length);
    b.CRC32(&crc, offset, length);
    ours.push_back({RValue_GetStringOrEmpty(&md5), RValue_GetStringOrEmpty(&sha1), crc.val});
    program << "(bytes.fromhex('" << Hex(b.data, size) << "')," << (kind == buffer_wrap ? 1 : 0)
            << "," << offset << "," << length << "),\n";
  }
  // Python's ~ gives a negative number; the mask turns it back into the unsigned 32-bit value that
  // CRC32 returns.
  program << "]\nfor d,w,o,n in cases:\n"
             "  r=rng(d,w,o,n)\n"
             "  print(hashlib.md5(r).hexdigest(),hashlib.sha1(r).hexdigest(),"
             "(~zlib.crc32(r))&0xffffffff)\n";
  // Results carry no case number: they are matched by order, so the script must print three words
  // per case in the order of ours.
  std::istringstream peer(kvtest::RunPython(program.str()));
  for (const Case& c : ours) {
    std::string md5, sha1;
    double crc;
    ASSERT_TRUE(peer >> md5 >> sha1 >> crc);
    EXPECT_EQ(c.md5, md5);
    EXPECT_EQ(c.sha1, sha1);
    EXPECT_EQ(c.crc, crc);
  }
}

TEST(BufferBase64, AgreesWithPython) {
  std::mt19937 rng(3);
  std::ostringstream program;
  program << "import base64\nfor h,o,n in [\n";
  std::vector<std::string> ours;
  for (int i = 0; i < 30; ++i) {
    int32_t size = int32_t(rng() % 200);
    Buffer_Standard b(size, buffer_fixed, 1);
    FillRandom(b, rng());
    // The size may be 0 here, and a remainder by zero is undefined.
    int32_t offset = size ? int32_t(rng() % size) : 0;
    // Lengths reach size + 2, so some ranges run past the end. Python's slice cuts them there, and
    // Base64Encode must do the same.
    int32_t length = (i % 5 == 0) ? -1 : int32_t(rng() % (size + 3));
    RValue text;
    b.Base64Encode(&text, offset, length);
    ours.push_back(RValue_GetStringOrEmpty(&text));
    program << "('" << Hex(b.data, size) << "'," << offset << "," << length << "),\n";
  }
  // The brackets keep an empty encoding visible: reading with >> skips blank lines, so without
  // them later results would be matched to the wrong case.
  program << "]:\n  d=bytes.fromhex(h)\n  n=len(d) if n<0 else n\n"
             "  print('['+base64.b64encode(d[o:o+n]).decode()+']')\n";
  std::istringstream peer(kvtest::RunPython(program.str()));
  for (const std::string& mine : ours) {
    std::string line;
    ASSERT_TRUE(peer >> line);
    EXPECT_EQ("[" + mine + "]", line);
  }

  // Python's encoding decodes here, into a grow buffer and at an offset.
  std::string encoded = kvtest::RunPython(
      "import base64,sys\nsys.stdout.write(base64.b64encode(bytes(range(256))*3).decode())");
  Buffer_Standard grow;
  ASSERT_EQ(grow.Base64Decode(encoded.c_str(), 0, -1), 1);
  ASSERT_EQ(grow.size, 768);
  for (int i = 0; i < 768; ++i) ASSERT_EQ(grow.data[i], i % 256);
  Buffer_Standard fixed(8, buffer_fixed, 1);
  // "AQID" decodes to 1, 2, 3. Two bytes fit from offset 6 of 8; the third is dropped and the call
  // still returns 1.
  EXPECT_EQ(fixed.Base64Decode("AQID", 6, -1), 1);
  EXPECT_EQ(Bytes(fixed, 6, 2), (std::vector<uint8_t>{1, 2}));
  EXPECT_EQ(fixed.Base64Decode("", 0, -1), 0);
  EXPECT_EQ(fixed.Base64Decode(nullptr, 0, -1), 0);
}

TEST(BufferZlib, CompressedStreamsInflateInPython) {
  std::mt19937 rng(5);
  Buffer_Standard b(5000, buffer_fixed, 1);
  for (int i = 0; i < b.size; ++i) b.data[i] = uint8_t((i / 7) % 13 + (rng() % 3));
  b.usedSize = 4000;  // the used part is what gets compressed
  int32_t length = 0;
  // Covers offset 100 up to usedSize, 3900 bytes. The caller owns the returned block and frees it
  // with KV_FREE.
  uint8_t* packed = b.Compress(100, -1, &length);
  ASSERT_NE(packed, nullptr);
  // A zlib stream has a 2-byte header and a 4-byte checksum, so more than 6 bytes means there is
  // compressed data between them.
  ASSERT_GT(length, 6);
  EXPECT_EQ(packed[0], 0x78);
  EXPECT_EQ(packed[1], 0x9C);  // zlib's default level
  std::string back =
      kvtest::RunPython("import zlib,sys\nsys.stdout.write(zlib.decompress(bytes.fromhex('" +
                        Hex(packed, length) + "')).hex())");
  EXPECT_EQ(Unhex(back), Bytes(b, 100, 3900));
  KV_FREE(packed);

  Buffer_Standard empty(16, buffer_fixed, 1);
  EXPECT_EQ(empty.Compress(0, -1, &length), nullptr);
  // Incompressible bytes still fit the output block.
  Buffer_Standard noise(3000, buffer_fixed, 1);
  FillRandom(noise, 9);
  packed = noise.Compress(0, -1, &length);
  ASSERT_NE(packed, nullptr);
  KV_FREE(packed);
}

TEST(BufferZlib, PythonStreamsAtEveryLevelInflateHere) {
  // Prints the plain bytes first, then one stream per level from 0 to 9. Level 0 stores without
  // compressing, so its stream is longer than the data.
  std::string out = kvtest::RunPython(
      "import zlib\n"
      "d=bytes((i*i//5)%251 for i in range(50000))\n"
      "print(d.hex())\n"
      "for l in range(10): print(zlib.compress(d,l).hex())\n");
  std::istringstream lines(out);
  std::string original;
  ASSERT_TRUE(lines >> original);
  std::vector<uint8_t> expect = Unhex(original);
  for (int level = 0; level < 10; ++level) {
    std::string hex;
    ASSERT_TRUE(lines >> hex);
    std::vector<uint8_t> stream = Unhex(hex);
    Buffer_Standard b(int32_t(stream.size()), buffer_fixed, 1);
    memcpy(b.data, stream.data(), stream.size());
    // memcpy doesn't touch usedSize, and a buffer with nothing used doesn't decompress.
    b.usedSize = b.size;
    int32_t length = 0;
    uint8_t* plain = b.Decompress(&length);
    ASSERT_NE(plain, nullptr) << level;
    EXPECT_EQ(std::vector<uint8_t>(plain, plain + length), expect) << level;
    KV_FREE(plain);
  }
}

TEST(BufferZlib, GarbageAndTruncatedStreamsFail) {
  DebugCapture capture;
  Buffer_Standard b(64, buffer_fixed, 1);
  FillRandom(b, 11);
  // The low four bits of the first byte name the method and must be 8 for deflate; here they are
  // 2, which zlib reports as data error -3.
  b.data[0] = 0x12;  // not a zlib header
  int32_t length = 0;
  EXPECT_EQ(b.Decompress(&length), nullptr);
  EXPECT_NE(capture.console.text.find("inflate failed with error:-3 "), std::string::npos)
      << capture.console.text;

  Buffer_Standard source(100, buffer_fixed, 1);
  FillRandom(source, 2);
  uint8_t* packed = source.Compress(0, -1, &length);
  // Drops the 4-byte checksum and the last byte of compressed data, so the input ends before the
  // stream does.
  Buffer_Standard cut(length - 5, buffer_fixed, 1);
  memcpy(cut.data, packed, size_t(cut.size));
  cut.usedSize = cut.size;
  KV_FREE(packed);
  // Without this the message from the first failure would satisfy the search below.
  capture.console.text.clear();
  EXPECT_EQ(cut.Decompress(&length), nullptr);
  EXPECT_NE(capture.console.text.find("inflate failed with error:"), std::string::npos);
  Buffer_Standard unused(8, buffer_fixed, 1);
  EXPECT_EQ(unused.Decompress(&length), nullptr);
}

}  // namespace
