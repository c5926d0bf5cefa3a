// Stored and text forms read back from outside: nesting, headers, base64, hashes of
// wrap buffers, long high-score names, INI write-back and hostile zip archives.
#include <climits>
#include <cstdio>
#include <string>

#include "core/console.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "data/ds_grid.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_queues.h"
#include "data/highscore.h"
#include "data/zip_unzip.h"
#include "file_test_util.h"
#include "vm/array_object.h"

using namespace filetest;

namespace {

// Feeds hand-built stored text, base64, score files, INI files and zip archives to the runtime and
// checks what it accepts, refuses and leaves unchanged. Hex32 spells a 32-bit value as eight hex
// digits, lowest byte first, so 303 (0x12F) becomes 2F010000; the structure tests join such words
// into a header, counts, kinds and values. The other tests mostly go through the built-in
// functions by name. The fixture resets the shared buffers, scores and extraction limit after each
// test, and HostileZipTest adds a Python step that writes the archives.
std::string Hex32(int32_t v) {
  // Eight digits and the terminating zero.
  char out[9];
  uint32_t u = uint32_t(v);
  snprintf(out, sizeof out, "%02X%02X%02X%02X", u & 0xFF, (u >> 8) & 0xFF, (u >> 16) & 0xFF,
           u >> 24);
  return out;
}

class StoredFormsTest : public FileTest {
 protected:
  // The base fixture comes first; the buffer functions must be registered before a test calls them
  // by name.
  void SetUp() override {
    FileTest::SetUp();
    kvtest::EnsureBuiltins("buffer_create", Buffer_RegisterFunctions);
  }
  // Buffers, scores and the extraction limit are global. Resetting them here also covers a test
  // that an ASSERT ends early, such as one that has lowered the limit.
  void TearDown() override {
    Buffer_FreeAll();
    HighScore_Free();
    Zip_SetExtractLimit(kZipDefaultExtractLimit);
    FileTest::TearDown();
  }
};

// A reader that recursed once per level without a bound would need 20,000 nested calls for these
// texts. Each refusal has to come back as false, and the first one must also leave the list's old
// content in place.
TEST_F(StoredFormsTest, TextsNestedDeeperThanTheReadersTakeFailCleanly) {
  // A list holding one array, holding one array, ... 20,000 deep.
  std::string deep = Hex32(303) + Hex32(1);
  // Each level is two words: kind 2 for an array, then a count of one item, which is the next
  // level.
  for (int i = 0; i < 20000; ++i) deep += Hex32(2) + Hex32(1);
  deep += Hex32(5);
  CDS_List list;
  RValue keep(7.0);
  list.Add(&keep);
  EXPECT_FALSE(list.ReadFromString(deep.c_str(), false));
  ASSERT_EQ(list.Size(), 1);  // untouched
  EXPECT_EQ(list.GetAt(0)->val, 7.0);
  // The same in the older row layouts and inside a map value.
  std::string rows = Hex32(302) + Hex32(1);
  // Unlike the first text, this one and the map text below stop inside the deepest level, with no
  // innermost value.
  for (int i = 0; i < 20000; ++i) rows += Hex32(2) + Hex32(2);
  EXPECT_FALSE(list.ReadFromString(rows.c_str(), false));
  std::string map = Hex32(403) + Hex32(1) + Hex32(5);
  for (int i = 0; i < 20000; ++i) map += Hex32(2) + Hex32(1);
  CDS_Map m;
  EXPECT_FALSE(m.ReadFromString(map.c_str()));
  // Nesting the readers take still reads.
  std::string fine = Hex32(303) + Hex32(1);
  for (int i = 0; i < 100; ++i) fine += Hex32(2) + Hex32(1);
  // Kind 0 is a plain number, followed by its eight bytes lowest first: 0x3FF0000000000000 is the
  // double 1.0.
  fine += Hex32(0) + "000000000000F03F";
  ASSERT_TRUE(list.ReadFromString(fine.c_str(), false));
  // The successful read has replaced the 7.0 kept until now, so item 0 is the outermost array.
  const RValue* v = list.GetAt(0);
  // The ASSERT checks the kind before arr is followed, so a level that is not an array ends the
  // test instead of being dereferenced.
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(v->Kind(), uint32_t(KIND_ARRAY)) << i;
    v = &v->arr->items[0];
  }
  EXPECT_EQ(v->val, 1.0);
}

TEST_F(StoredFormsTest, HeadersAtTheBottomOfTheIntegerRangeAreRefused) {
  // The headers accepted in this file are small numbers such as 303 and 403. A reader that took a
  // base off before checking the range would overflow here: INT32_MIN + 299 less 300, or INT32_MIN
  // + 599 less 600, falls one below the smallest int32_t, which is undefined for signed values.
  const int32_t headers[] = {INT32_MIN, INT32_MIN + 1, INT32_MIN + 299, INT32_MIN + 599};
  for (int32_t h : headers) {
    // The words after the header are the same on each pass, so only the header varies.
    std::string text = Hex32(h) + Hex32(1) + Hex32(1) + Hex32(1) + Hex32(0);
    CDS_Stack stack;
    CDS_Queue queue;
    CDS_List list;
    CDS_Map map;
    CDS_Priority priority;
    CDS_Grid grid(1, 1);
    EXPECT_FALSE(stack.ReadFromString(text.c_str(), false)) << h;
    EXPECT_FALSE(queue.ReadFromString(text.c_str(), false)) << h;
    EXPECT_FALSE(list.ReadFromString(text.c_str(), false)) << h;
    EXPECT_FALSE(map.ReadFromString(text.c_str())) << h;
    EXPECT_FALSE(priority.ReadFromString(text.c_str(), false)) << h;
    EXPECT_FALSE(grid.ReadFromString(text.c_str(), false)) << h;
  }
}

TEST_F(StoredFormsTest, PointersReadFromATextComeBackUndefined) {
  // Two items: kind 3, a pointer with eight bytes of data, then kind 7, an int32 holding 9. If the
  // pointer's bytes were left unread, the next kind would be taken from 10325476, which is
  // 0x76543210, and not from the 7.
  std::string text = Hex32(303) + Hex32(2) + Hex32(3) + "1032547698BADCFE" + Hex32(7) + Hex32(9);
  CDS_List list;
  ASSERT_TRUE(list.ReadFromString(text.c_str(), false));
  EXPECT_EQ(list.GetAt(0)->Kind(), uint32_t(KIND_UNDEFINED));
  EXPECT_EQ(list.GetAt(1)->Kind(), uint32_t(KIND_INT32));  // the pointer's bytes were consumed
  EXPECT_EQ(list.GetAt(1)->v32, 9);
}

// Decoding ends at the first character outside the alphabet, and the buffer must be sized by what
// was decoded, not by the text. QUJD!AAA... is 69 characters long yet gives 3 bytes. QUJDRA gives
// ABCD: the last two characters carry 12 bits, of which 8 make the D and 4 are dropped. A text
// that starts with a bad character decodes to nothing and gives no buffer.
TEST_F(StoredFormsTest, Base64DecodeHoldsExactlyTheDecodedBytes) {
  struct Case {
    // Kept as std::string so that a case can be joined from parts. Written in one literal, the
    // escape \x01 would take the A after it as another hex digit.
    std::string text;
    std::string bytes;  // empty: no buffer (-1)
  } cases[] = {
      {"QUJD!" + std::string(64, 'A'), "ABC"},
      {"QUJDRA" + std::string(1, '\x01') + std::string(40, 'A'), "ABCD"},
      {"QUJD", "ABC"},
      {"!AAAAAAAA", ""},
  };
  for (const Case& c : cases) {
    int b = int(Num(Call("buffer_base64_decode", {RValue(c.text.c_str())})));
    if (c.bytes.empty()) {
      EXPECT_EQ(b, -1) << c.text;
      continue;
    }
    // A negative index must stop the test here, because Buffer_Get's result is dereferenced below.
    ASSERT_GE(b, 0) << c.text;
    ASSERT_EQ(Num(Call("buffer_get_size", {RValue(b)})), double(c.bytes.size())) << c.text;
    // The length is passed explicitly, since the buffer holds exactly the decoded bytes and no
    // terminating zero.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(Buffer_Get(b)->data), c.bytes.size()), c.bytes);
  }
}

TEST_F(StoredFormsTest, HashesOfAWrapBufferWalkItsDataInPlace) {
  // A wrap buffer of 10 bytes hashed over 25 (and 1000) bytes from offset 7: the data
  // repeated, as Python's hashlib and zlib see it.
  int b = int(Num(Call("buffer_create", {RValue(10), RValue(buffer_wrap), RValue(1)})));
  // The values run from 0 to 153, so each fits a byte and all ten differ; a wrong starting point
  // or a wrong wrap changes the hashes.
  for (int i = 0; i < 10; ++i) Call("buffer_write", {RValue(b), RValue(1), RValue(i * 17)});
  // From offset 7, 25 bytes are positions 7 to 9, two full rounds of ten, then positions 0 and 1:
  // 3 + 20 + 2.
  for (int length : {25, 1000}) {
    // Two hundred copies make 2000 bytes, enough for the longest slice, which ends at 1007. The
    // XOR undoes the final inversion that zlib applies, because buffer_crc32 is expected to return
    // the value without it.
    std::string expected = kvtest::RunPython(
        "import hashlib, zlib\n"
        "d = bytes(i * 17 for i in range(10))\n"
        "r = (d * 200)[7:7 + " +
        std::to_string(length) +
        "]\n"
        "print(hashlib.md5(r).hexdigest(), hashlib.sha1(r).hexdigest(), zlib.crc32(r) ^ "
        "0xFFFFFFFF)\n");
    std::string md5 = Str(Call("buffer_md5", {RValue(b), RValue(7), RValue(length)}));
    std::string sha1 = Str(Call("buffer_sha1", {RValue(b), RValue(7), RValue(length)}));
    double crc = Num(Call("buffer_crc32", {RValue(b), RValue(7), RValue(length)}));
    char crcText[32];
    // The CRC comes back as a double. Printing it with no decimals gives the same digits as
    // Python's integer, where a default format could round or use an exponent.
    snprintf(crcText, sizeof crcText, "%.0f", crc);
    EXPECT_EQ(md5 + " " + sha1 + " " + crcText + "\n", expected) << length;
  }
}

TEST_F(StoredFormsTest, ALongHighScoreNameSurvivesAReloadWithEveryOtherEntry) {
  HighScore_Clear();
  HighScore_Load();
  std::string accented;
  for (int i = 0; i < 150; ++i) accented += "\xC3\xA9";  // 300 bytes of two-byte characters
  // The scores 500 and 400 lie above the eight that follow, so the two long names take ranks 1 and
  // 2.
  HighScore_Add(accented.c_str(), 500);
  HighScore_Add(std::string(300, 'x').c_str(), 400);
  for (int i = 0; i < 8; ++i) HighScore_Add(("p" + std::to_string(i)).c_str(), 300 - i);
  ASSERT_TRUE(HighScore_Save());
  // Memory is emptied before the load, so the names and values checked below can only come from
  // the saved file.
  HighScore_Clear();
  HighScore_Load();
  // Cut on a character boundary to what the file holds.
  std::string cut;
  // 128 characters of two bytes are 256 bytes, the same length at which the plain name of 300
  // letters is cut.
  for (int i = 0; i < 128; ++i) cut += "\xC3\xA9";
  EXPECT_EQ(HighScore_GetName(1), cut);
  EXPECT_EQ(HighScore_GetValue(1), 500);
  EXPECT_EQ(HighScore_GetName(2), std::string(256, 'x'));
  // Ranks 3 to 10 hold p0 to p7 with 300 down to 293, so cutting the long names has not disturbed
  // the entries after them.
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(HighScore_GetName(3 + i), "p" + std::to_string(i));
    EXPECT_EQ(HighScore_GetValue(3 + i), 300 - i);
  }
}

TEST_F(StoredFormsTest, IniWriteBackKeepsTheValuesTheReaderSees) {
  // Both sections appear twice and k three times, which makes the reader choose between the
  // copies.
  Save("cfg.ini",
       "[s]\r\nk=1\r\nk=2\r\nother=a\r\n[t]\r\nx=first\r\n[s]\r\nk=3\r\nlate=b\r\n[t]\r\nx="
       "second\r\n");
  struct Probe {
    const char* section;
    const char* key;
  } probes[] = {{"s", "k"}, {"s", "other"}, {"s", "late"}, {"t", "x"}, {"new", "n"}};
  // A key that is not found shows as the default "-", so one string records both the values and
  // the gaps.
  auto readAll = [&] {
    std::string seen;
    for (const Probe& p : probes)
      seen += Str(Call("ini_read_string", {RValue(p.section), RValue(p.key), RValue("-")})) + ";";
    return seen;
  };
  Call("ini_open", {RValue("cfg.ini")});
  std::string before = readAll();
  // The later copy of a section replaces the earlier one as a whole: k is 3 and late is b, while
  // other, present only in the first [s], is gone.
  EXPECT_EQ(before, "3;-;b;second;-;");
  // Any write makes the close write everything back.
  Call("ini_write_string", {RValue("new"), RValue("n"), RValue("v")});
  Call("ini_write_string", {RValue("new"), RValue("m"), RValue("w")});
  // Taken from the still open file after the writes; this is what each later opening has to
  // reproduce.
  std::string expected = readAll();
  Call("ini_close");
  // Round 0 reads what the first close wrote, and round 1 reads what round 0 wrote back, so a
  // change that builds up with each rewrite would show.
  for (int round = 0; round < 2; ++round) {
    Call("ini_open", {RValue("cfg.ini")});
    EXPECT_EQ(readAll(), expected) << round << "\n" << kvtest::ReadFile(save_ + "/cfg.ini");
    Call("ini_write_string", {RValue("new"), RValue("n"), RValue("v")});
    Call("ini_close");
  }
  // New keys follow the old ones, in the order they were written.
  std::string file = kvtest::ReadFile(save_ + "/cfg.ini");
  // Values are written in quotes with CRLF line ends. Writing n again in each round must not move
  // it behind m.
  EXPECT_NE(file.find("[new]\r\nn=\"v\"\r\nm=\"w\"\r\n"), std::string::npos) << file;
}

// Built on StoredFormsTest so that its TearDown puts the extraction limit back.
class HostileZipTest : public StoredFormsTest {
 protected:
  // Writes an archive with Python and then patches it with the given program text.
  void MakeZip(const std::string& path, const std::string& program) {
    // The path needs a slash: without one the whole path would be taken as the folder and created
    // under the archive's name.
    std::filesystem::create_directories(path.substr(0, path.find_last_of('/')));
    // Starts as a failure, so an exit code that is never filled in does not pass for success.
    int code = -1;
    std::string out = kvtest::RunPython(
        "import struct, zipfile, io\n"
        "path = r'" +
            path + "'\n" + program,
        &code);
    // ASSERT returns only from this helper; the calling test is marked failed but carries on.
    ASSERT_EQ(code, 0) << out;
  }
};

// In the first archive only the uncompressed sizes are patched, at offset 22 of the local header
// and 24 of the central one. In the second the 32-bit sizes are 0xFFFFFFFF, which sends a reader
// to the zip64 extra field: tag 1, 16 bytes, the claimed size and the true compressed size. 1 <<
// 63 turns negative when held in a signed 64-bit integer. The compressed data itself is valid and
// tiny in both.
TEST_F(HostileZipTest, EntriesDeclaringHugeSizesAreRefusedCleanly) {
  // One small entry whose sizes in both headers claim 0xFFFFFFF0 bytes.
  MakeZip(save_ + "/claims4g.zip",
          "b = io.BytesIO()\n"
          "with zipfile.ZipFile(b, 'w', zipfile.ZIP_DEFLATED) as z:\n"
          "    z.writestr('a', b'x')\n"
          "d = bytearray(b.getvalue())\n"
          "struct.pack_into('<I', d, 22, 0xFFFFFFF0)\n"
          "c = d.find(b'PK\\x01\\x02')\n"
          "struct.pack_into('<I', d, c + 24, 0xFFFFFFF0)\n"
          "open(path, 'wb').write(d)\n"
          "print(len(d))\n");
  // A zip64 entry whose size claims 2^63 bytes, in both headers' zip64 fields.
  MakeZip(save_ + "/claims2p63.zip",
          "import zlib\n"
          "raw = zlib.compressobj(9, zlib.DEFLATED, -15)\n"
          "data = raw.compress(b'y' * 10) + raw.flush()\n"
          "crc = zlib.crc32(b'y' * 10)\n"
          "name = b'big'\n"
          "extra = struct.pack('<HHQQ', 1, 16, 1 << 63, len(data))\n"
          "local = struct.pack('<IHHHHHIIIHH', 0x04034b50, 45, 0, 8, 0, 0x21, crc,\n"
          "                    0xFFFFFFFF, 0xFFFFFFFF, len(name), len(extra)) + name + extra\n"
          "central = struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 45, 45, 0, 8, 0, 0x21, crc,\n"
          "                      0xFFFFFFFF, 0xFFFFFFFF, len(name), len(extra), 0, 0, 0, 0, 0)\n"
          "central += name + extra\n"
          "end = struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, 1, 1, len(central),\n"
          "                  len(local) + len(data), 0)\n"
          "open(path, 'wb').write(local + data + central + end)\n");
  // A refusal shows as a count of 0 with neither archive's entry on disk.
  for (const char* name : {"claims4g.zip", "claims2p63.zip"}) {
    EXPECT_EQ(Num(Call("zip_unzip", {RValue(name), RValue("out")})), 0) << name;
    EXPECT_FALSE(Exists(save_ + "/out/a")) << name;
    EXPECT_FALSE(Exists(save_ + "/out/big")) << name;
  }
}

TEST_F(HostileZipTest, TheExtractionLimitRefusesLargeArchivesAndLinksStayOut) {
  // The link entry is marked as made on Unix, and the upper 16 bits of its attributes hold the
  // mode 0o120777, a symbolic link. Its data is the link's target.
  MakeZip(save_ + "/three.zip",
          "with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:\n"
          "    for n in 'abc':\n"
          "        z.writestr(n, n.encode() * 1000)\n"
          "    link = zipfile.ZipInfo('link')\n"
          "    link.create_system = 3\n"
          "    link.external_attr = (0o120777 << 16)\n"
          "    z.writestr(link, '/etc/passwd')\n");
  // The three files alone unpack to 3000 bytes. Entry a would fit under 2500 on its own, yet it
  // must not appear either: the archive is refused as a whole.
  Zip_SetExtractLimit(2500);
  EXPECT_EQ(Num(Call("zip_unzip", {RValue("three.zip"), RValue("out")})), 0);
  EXPECT_FALSE(Exists(save_ + "/out/a"));
  Zip_SetExtractLimit(kZipDefaultExtractLimit);
  // The count of 4 takes in the link entry, although nothing is written for it.
  EXPECT_EQ(Num(Call("zip_unzip", {RValue("three.zip"), RValue("out")})), 4);
  EXPECT_EQ(kvtest::ReadFile(save_ + "/out/c"), std::string(1000, 'c'));
  // The link entry is neither a link nor a file holding its target.
  EXPECT_FALSE(Exists(save_ + "/out/link"));
  // is_symlink looks at the entry itself and not at its target, so it would also find a link that
  // leads nowhere.
  EXPECT_FALSE(std::filesystem::is_symlink(save_ + "/out/link"));
}

}  // namespace
