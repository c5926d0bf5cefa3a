// zip_unzip on archives made by Python's zipfile.
#include <string>

#include "file_test_util.h"

using namespace filetest;

namespace {

// Writes small archives with Python's zipfile, unpacks them through zip_unzip and checks both the
// returned entry count and the files on disk. Archives are found by relative name in the bundle or
// the save area, while the output is expected under the save area. An archive that cannot be read
// gives 0, but an entry whose name is refused still counts.
class ZipTest : public FileTest {
 protected:
  // Writes an archive with Python; entries is Python source for a list of (name, bytes).
  void MakeZip(const std::string& path, const std::string& entries) {
    // The path must contain a slash, or the archive's own name would be created as a folder.
    std::filesystem::create_directories(path.substr(0, path.find_last_of('/')));
    int code = -1;
    kvtest::RunPython(
        "import zipfile\n"
        "with zipfile.ZipFile(r'" +
            path +
            "', 'w', zipfile.ZIP_DEFLATED) as z:\n"
            "    for name, data in " +
            entries +
            ":\n"
            "        z.writestr(zipfile.ZipInfo(name), data)\n",
        &code);
    ASSERT_EQ(code, 0);
  }
};

TEST_F(ZipTest, ExtractsEveryEntryIntoTheSaveArea) {
  MakeZip(bundle_ + "/levels.zip",
          "[('a.txt', b'alpha'), ('empty.txt', b''), ('deep/er/b.bin', bytes(range(256)) * 300),"
          " ('folder/', b''), ('win\\\\style.txt', b'w')]");
  // The empty file and the bare folder entry count too.
  EXPECT_EQ(Num(Call("zip_unzip", {RValue("levels.zip"), RValue("out")})), 5);
  EXPECT_EQ(kvtest::ReadFile(save_ + "/out/a.txt"), "alpha");
  EXPECT_TRUE(Exists(save_ + "/out/empty.txt"));
  EXPECT_EQ(kvtest::ReadFile(save_ + "/out/empty.txt"), "");
  std::string big = kvtest::ReadFile(save_ + "/out/deep/er/b.bin");
  ASSERT_EQ(big.size(), 256u * 300);
  // Index 511 is the last byte of the second 0 to 255 run.
  EXPECT_EQ(uint8_t(big[255 + 256]), 255);
  EXPECT_TRUE(std::filesystem::is_directory(save_ + "/out/folder"));
  // A backslash in an entry name separates folders just as a slash does.
  EXPECT_EQ(kvtest::ReadFile(save_ + "/out/win/style.txt"), "w");
  EXPECT_FALSE(Exists(bundle_ + "/out"));
}

TEST_F(ZipTest, HostileNamesStayOutside) {
  MakeZip(
      save_ + "/evil.zip",
      "[('../escape1.txt', b'x'), ('/tmp/kv_zip_absolute_escape.txt', b'x'),"
      " ('a/../../escape2.txt', b'x'), ('..\\\\escape3.txt', b'x'), ('ok/../fine.txt', b'ok')]");
  // All five entries are counted although none of the places checked below may hold a file.
  EXPECT_EQ(Num(Call("zip_unzip", {RValue("evil.zip"), RValue("target")})), 5);
  EXPECT_FALSE(Exists(save_ + "/escape1.txt"));
  EXPECT_FALSE(Exists(save_ + "/escape2.txt"));
  EXPECT_FALSE(Exists(save_ + "/escape3.txt"));
  EXPECT_FALSE(Exists("/tmp/kv_zip_absolute_escape.txt"));
  // An absolute name is not moved under the target folder either.
  EXPECT_FALSE(Exists(save_ + "/target/tmp/kv_zip_absolute_escape.txt"));
  EXPECT_FALSE(Exists(save_ + "/target/fine.txt"));  // any ".." part is refused
}

TEST_F(ZipTest, MissingOrDamagedArchivesGiveZero) {
  EXPECT_EQ(Num(Call("zip_unzip", {RValue("none.zip"), RValue("out")})), 0);
  // It begins with the signature of a local header, but no valid archive follows.
  Save("bad.zip", "PK\x03\x04 not really");
  EXPECT_EQ(Num(Call("zip_unzip", {RValue("bad.zip"), RValue("out")})), 0);
}

}  // namespace
