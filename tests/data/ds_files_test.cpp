// Secure map files and "hiscore.dat", checked against Python's readings of the bytes.
#include <cstring>
#include <string>

#include "core/memory_manager.h"
#include "data/data_hooks.h"
#include "data/ds_secure_map.h"
#include "data/highscore.h"
#include "ds_test_util.h"
#include "support/test_support.h"

using namespace dstest;

namespace {

// Save-area names resolve inside the test's directory.
std::string g_Dir;
// Takes the directory from a global because the signature has no room for it. A path longer than
// size is cut, still with its zero byte.
void InDir(char* out, int32_t size, const char* name) {
  snprintf(out, size_t(size), "%s/%s", g_Dir.c_str(), name);
}

// Redirects the save-area hooks into a temporary directory for the length of one test. The
// replacements turn a name into a path there and pass it to the previous hooks, so the real
// reading and writing still run.
class DsFilesTest : public DsTest {
 protected:
  void SetUp() override {
    DsTest::SetUp();
    g_Dir = dir_.path();
    // Must come before the assignments below: the new hooks call through saved_, and would call
    // themselves if it were copied afterwards.
    saved_ = Ds_SaveAreaHooks;
    Ds_SaveAreaHooks.makeSavePath = InDir;
    Ds_SaveAreaHooks.writeSaveFile = [](const char* name, const void* data, int32_t size) {
      char path[1024];
      InDir(path, sizeof(path), name);
      return saved_.writeSaveFile(path, data, size);
    };
    Ds_SaveAreaHooks.readSaveFile = [](const char* name, int32_t* size) {
      char path[1024];
      InDir(path, sizeof(path), name);
      return saved_.readSaveFile(path, size);
    };
  }
  void TearDown() override {
    // Hooks and tag pieces are global, so both are put back here, even if a test stopped halfway
    // after changing the pieces.
    Ds_SaveAreaHooks = saved_;
    SecureMap_SetTagPieces("kelvane.ds_map.secure.v1", "PHILTRONE-save-binding");
    DsTest::TearDown();
  }
  kvtest::TempDir dir_;
  // Static because the hook lambdas capture nothing and have no fixture object to reach it
  // through.
  static DsSaveAreaHooks saved_;
};
DsSaveAreaHooks DsFilesTest::saved_;

TEST_F(DsFilesTest, SecureMapFileIsTagThenBase64OfJson) {
  RValue m = Call("ds_map_create");
  Call("ds_map_add", {m, RValue("name"), RValue("Philtrone")});
  Call("ds_map_add", {m, RValue("score"), RValue(12.5)});
  RValue l = Call("ds_list_create");
  Call("ds_list_add", {l, RValue(1), RValue("two")});
  Call("ds_map_add_list", {m, RValue("items"), l});
  Call("ds_map_secure_save", {m, RValue("secure.dat")});
  std::string file = dir_.File("secure.dat");
  // Reads the file without the project's own code: 80 hex digits of tag, then base64. The decoded
  // text ends in a zero byte, which has to be removed before the JSON is parsed.
  std::string out = kvtest::RunPython(
      "import base64, json, re, sys\n"
      "data = open(sys.argv[1] if len(sys.argv) > 1 else '" +
      file +
      "', 'rb').read()\n"
      "tag = data[:80].decode()\n"
      "assert re.fullmatch('[0-9a-f]{80}', tag), tag\n"
      "raw = base64.b64decode(data[80:])\n"
      "assert raw.endswith(b'\\0'), raw\n"
      "obj = json.loads(raw[:-1])\n"
      "print(obj['name'], obj['score'], obj['items'])\n");
  EXPECT_EQ(out, "Philtrone 12.5 [1.0, 'two']\n");
  RValue loaded = Call("ds_map_secure_load", {RValue("secure.dat")});
  // A load returns the new map's index on success and -1 on failure, so any value from 0 up
  // passes.
  ASSERT_GE(Num(loaded), 0);
  EXPECT_EQ(Str(Call("ds_map_find_value", {loaded, RValue("name")})), "Philtrone");
  EXPECT_EQ(Call("ds_map_is_list", {loaded, RValue("items")}).val, 1.0);
}

TEST_F(DsFilesTest, SecureMapOfNoMapStoresAnEmptyObject) {
  // No map exists at index 30, yet the save writes a file that loads as an empty map.
  Call("ds_map_secure_save", {RValue(30), RValue("none.dat")});
  std::string data = kvtest::ReadFile(dir_.File("none.dat"));
  std::string out = kvtest::RunPython("import base64\nprint(repr(base64.b64decode('" +
                                      data.substr(80) + "')))\n");
  EXPECT_EQ(out, "b'{ }\\x00'\n");
  RValue loaded = Call("ds_map_secure_load", {RValue("none.dat")});
  ASSERT_GE(Num(loaded), 0);
  EXPECT_EQ(Num(Call("ds_map_size", {loaded})), 0);
}

TEST_F(DsFilesTest, SecureMapFromAnotherMachineOrDamagedLoadsAsMinusOne) {
  RValue m = Call("ds_map_create");
  Call("ds_map_add", {m, RValue("k"), RValue(1)});
  Call("ds_map_secure_save", {m, RValue("a.dat")});
  SecureMap_SetTagPieces("other", "machine");
  EXPECT_EQ(Num(Call("ds_map_secure_load", {RValue("a.dat")})), -1);
  // With the first pieces back, the same file loads again, which shows that the -1 came from the
  // tag and not from the contents.
  SecureMap_SetTagPieces("kelvane.ds_map.secure.v1", "PHILTRONE-save-binding");
  EXPECT_GE(Num(Call("ds_map_secure_load", {RValue("a.dat")})), 0);
  std::string data = kvtest::ReadFile(dir_.File("a.dat"));
  // Keeps the valid tag, so that the load gets past it and fails on the text behind it.
  kvtest::WriteFile(dir_.File("b.dat"), data.substr(0, 80) + "bm90IGpzb24A");  // "not json"
  EXPECT_EQ(Num(Call("ds_map_secure_load", {RValue("b.dat")})), -1);
  // Forty characters are half a tag; a file too short to hold one must give -1 as well.
  kvtest::WriteFile(dir_.File("c.dat"), data.substr(0, 40));
  EXPECT_EQ(Num(Call("ds_map_secure_load", {RValue("c.dat")})), -1);
  EXPECT_EQ(Num(Call("ds_map_secure_load", {RValue("missing.dat")})), -1);
}

TEST_F(DsFilesTest, TheTagIsStableForOneMachine) {
  char* a = SecureMap_BuildTag();
  char* b = SecureMap_BuildTag();
  EXPECT_EQ(strlen(a), 80u);
  EXPECT_STREQ(a, b);
  EXPECT_TRUE(SecureMap_CheckTag(reinterpret_cast<uint8_t*>(a)));
  // Changes one bit of the last character, so the check has to compare all 80 characters to
  // notice.
  a[79] ^= 1;
  EXPECT_FALSE(SecureMap_CheckTag(reinterpret_cast<uint8_t*>(a)));
  // Each call to BuildTag returns a block of its own that the caller frees.
  MemoryManager_Free(a);
  MemoryManager_Free(b);
}

TEST_F(DsFilesTest, HighScoreFileLayout) {
  HighScore_Clear();
  HighScore_Load();  // no file: the cleared table stays
  HighScore_Add("<nobody>", 0);
  EXPECT_FALSE(HighScore_IsDirty());  // nothing strictly lower
  HighScore_Add("Hilda", 100);
  // A new score goes in before the first strictly lower one, so Bram's equal 100 lands behind
  // Hilda's, while Anna's 250 pushes both down.
  HighScore_Add("Bram", 100);
  HighScore_Add("Anna", 250);
  EXPECT_STREQ(HighScore_GetName(1), "Anna");
  EXPECT_STREQ(HighScore_GetName(2), "Hilda");
  EXPECT_STREQ(HighScore_GetName(3), "Bram");
  EXPECT_EQ(HighScore_GetValue(2), 100);
  // Places count from 1 to 10; one beyond the table gives an empty name.
  EXPECT_STREQ(HighScore_GetName(11), "");
  HighScore_Save();
  EXPECT_FALSE(HighScore_IsDirty());
  // Walks the layout: "HISC", the total length with its header, then ten records of name length,
  // name, 0xF0 padding to a multiple of four, and signed score. A 5-letter name takes 3 padding
  // bytes, since (-5) % 4 is 3 in Python.
  std::string out = kvtest::RunPython(
      "import struct\n"
      "data = open('" +
      dir_.File("hiscore.dat") +
      "', 'rb').read()\n"
      "assert data[:4] == b'HISC'\n"
      "total, = struct.unpack_from('<I', data, 4)\n"
      "assert total == len(data), (total, len(data))\n"
      "at = 8\n"
      "rows = []\n"
      "for i in range(10):\n"
      "    n, = struct.unpack_from('<I', data, at)\n"
      "    name = data[at + 4:at + 4 + n]\n"
      "    pad = (-n) % 4\n"
      "    assert data[at + 4 + n:at + 4 + n + pad] == b'\\xf0' * pad\n"
      "    score, = struct.unpack_from('<i', data, at + 4 + n + pad)\n"
      "    at += 8 + n + pad\n"
      "    rows.append('%s=%d' % (name.decode(), score))\n"
      "assert at == len(data)\n"
      "print(len(data), ' '.join(rows[:4]))\n");
  // Anna (4) and Bram (4) take 12 bytes, Hilda (5) 16, "<nobody>" (8) 16.
  EXPECT_EQ(
      out, std::to_string(8 + 12 + 16 + 12 + 7 * 16) + " Anna=250 Hilda=100 Bram=100 <nobody>=0\n");
  // Empties the table so that the names checked below must come from the file.
  HighScore_Clear();
  HighScore_Load();
  EXPECT_STREQ(HighScore_GetName(2), "Hilda");
  EXPECT_EQ(HighScore_GetValue(1), 250);
}

TEST_F(DsFilesTest, ClearedTableFileAndForeignFiles) {
  HighScore_Clear();
  HighScore_Load();  // no file: clears the dirty flag
  HighScore_Save();  // not dirty: nothing is written
  EXPECT_TRUE(kvtest::ReadFile(dir_.File("hiscore.dat")).empty());
  // A cleared table written out: ten "<nobody>" entries of 16 bytes.
  HighScore_Add("z", 5);
  HighScore_Clear();
  HighScore_Save();
  std::string data = kvtest::ReadFile(dir_.File("hiscore.dat"));
  // The header takes 8 bytes and each entry 4 + 8 + 4 = 16, so 8 + 10 * 16 = 168.
  EXPECT_EQ(data.size(), 168u);
  // 168 doesn't fit a signed char; without the cast it could compare as -88.
  EXPECT_EQ(uint8_t(data[4]), 168);
  // A length field beyond the data: ignored.
  std::string bad = data;
  // 400 is 0x190, written low byte first as 0x90, 0x01, against 168 bytes really present.
  bad[4] = char(400 & 0xFF);
  bad[5] = char(400 >> 8);
  // The first name starts at 12, after the 8-byte header and its length field. Had the file been
  // accepted, this name would show up in place of "keep".
  bad.replace(12, 8, "ABCDEFGH");
  kvtest::WriteFile(dir_.File("hiscore.dat"), bad);
  HighScore_Add("keep", 7);
  HighScore_Load();
  EXPECT_STREQ(HighScore_GetName(1), "keep");
  EXPECT_FALSE(HighScore_IsDirty());
  // Entries that run past the end stop the reading.
  std::string cut = data.substr(0, 30);
  // The length field now agrees with the 30 bytes, so the header is accepted. The first record
  // fills bytes 8 to 23; the second has just 6 bytes left. Entry 1 is therefore replaced and entry
  // 2 stays as it was.
  cut[4] = 30;
  cut[5] = 0;
  kvtest::WriteFile(dir_.File("hiscore.dat"), cut);
  HighScore_Add("first", 9);
  HighScore_Load();
  EXPECT_STREQ(HighScore_GetName(1), "<nobody>");
  EXPECT_STREQ(HighScore_GetName(2), "keep");
  HighScore_Free();
}

}  // namespace
