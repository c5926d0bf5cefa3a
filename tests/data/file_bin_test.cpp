// Binary files, directory search, housekeeping and file-name text.
#include <algorithm>
#include <string>
#include <vector>

#include "file_test_util.h"

using namespace filetest;

namespace {

// Calls the binary-file, search, housekeeping and file-name built-ins through Call and compares
// their results with what lies on disk under save_ and bundle_. An id from file_bin_open is passed
// to the later calls, and written bytes are checked on disk after file_bin_close. Steps inside a
// test build on one another: blob.bin as one block leaves it is the input of the next, so blocks
// can't be reordered. FindAll gathers a whole search into a vector, because the search built-ins
// take no handle and keep their position between calls.
class FileBinTest : public FileTest {
 protected:
  std::vector<std::string> FindAll(const char* mask, double attributes) {
    std::vector<std::string> names;
    // An empty name ends the search, so a mask without matches skips the body and gives an empty
    // vector.
    for (std::string n = Str(Call("file_find_first", {RValue(mask), RValue(attributes)}));
         !n.empty(); n = Str(Call("file_find_next")))
      names.push_back(n);
    Call("file_find_close");
    return names;
  }
};

TEST_F(FileBinTest, WriteReadSeekAndRewrite) {
  RValue f = Call("file_bin_open", {RValue("data/blob.bin"), RValue(1)});
  ASSERT_EQ(Num(f), 1);
  // 0x1FF is 511 and only its low eight bits are stored: 511 & 0xFF = 255, the byte FF.
  for (int b : {1, 2, 0x1FF}) Call("file_bin_write_byte", {f, RValue(b)});
  EXPECT_EQ(Num(Call("file_bin_size", {f})), 3);
  EXPECT_EQ(Num(Call("file_bin_position", {f})), 3);
  Call("file_bin_close", {f});
  EXPECT_EQ(kvtest::ReadFile(save_ + "/data/blob.bin"), std::string("\x01\x02\xFF", 3));

  RValue r = Call("file_bin_open", {RValue("data/blob.bin"), RValue(0)});
  // Positions count from zero, so 2 is the third byte, FF.
  Call("file_bin_seek", {r, RValue(2)});
  EXPECT_EQ(Num(Call("file_bin_read_byte", {r})), 255);
  Call("file_bin_write_byte", {r, RValue(7)});  // read-only: nothing happens
  Call("file_bin_close", {r});
  EXPECT_EQ(kvtest::ReadFile(save_ + "/data/blob.bin").size(), 3u);

  RValue rw = Call("file_bin_open", {RValue("data/blob.bin"), RValue(2)});
  // Position 3 equals the size, so the write extends the file to four bytes and leaves the
  // position at 4, where a read yields 255 and no error.
  Call("file_bin_seek", {rw, RValue(3)});
  Call("file_bin_write_byte", {rw, RValue(9)});
  EXPECT_EQ(Num(Call("file_bin_read_byte", {rw})), 255);  // past the end
  Call("file_bin_close", {rw});
  EXPECT_EQ(kvtest::ReadFile(save_ + "/data/blob.bin"), std::string("\x01\x02\xFF\x09", 4));

  RValue w = Call("file_bin_open", {RValue("data/blob.bin"), RValue(2)});
  // Rewriting empties the file but keeps the handle open. A read from the empty file raises an
  // error, unlike the read past the end above, and the next write lands at the start.
  Call("file_bin_rewrite", {w});
  EXPECT_EQ(Num(Call("file_bin_size", {w})), 0);
  EXPECT_EQ(ErrorOf([&] { Call("file_bin_read_byte", {w}); }), "Error reading byte.");
  Call("file_bin_write_byte", {w, RValue(5)});
  Call("file_bin_close", {w});
  EXPECT_EQ(kvtest::ReadFile(save_ + "/data/blob.bin"), "\x05");
}

TEST_F(FileBinTest, OpenErrorsAndTheTableLimit) {
  // A file that can't be found gives -1, while using an id that isn't open raises an error worded
  // by the function called.
  EXPECT_EQ(Num(Call("file_bin_open", {RValue("none.bin"), RValue(0)})), -1);
  EXPECT_EQ(ErrorOf([&] { Call("file_bin_size", {RValue(3)}); }), "File is not opened.");
  EXPECT_EQ(ErrorOf([&] { Call("file_bin_close", {RValue(3)}); }),
            "Trying to close unopened file.");
  EXPECT_EQ(ErrorOf([&] { Call("file_bin_rewrite", {RValue(0)}); }),
            "Trying to rewrite unopened file.");
  Bundle("shipped.bin", "S");
  // The ids must come out as 1 to 31, so the failed open of none.bin may not have kept a slot, and
  // no file of an earlier test may still be open.
  for (int i = 1; i <= 31; ++i)
    ASSERT_EQ(Num(Call("file_bin_open", {RValue("shipped.bin"), RValue(0)})), i);
  EXPECT_EQ(ErrorOf([&] {
              Call("file_bin_open", {RValue("shipped.bin"), RValue(0)});
            }),
            "Cannot open another file (maximum exceeded).");
  // The refused open leaves the full table usable: the last id still reads the first byte of its
  // file.
  EXPECT_EQ(Num(Call("file_bin_read_byte", {RValue(31)})), 'S');
}

TEST_F(FileBinTest, FindListsEachNameOnceSaveAreaFirst) {
  Save("a.sav", "1");
  Save("b.sav", "1");
  Save("slots/c.sav", "1");
  // This name is in both areas but may be listed only once.
  Bundle("b.sav", "1");
  Bundle("z.sav", "1");
  Bundle("readme.txt", "1");
  std::string slots = save_ + "/slots.sav";  // a directory whose name matches
  std::filesystem::create_directories(slots);
  // The unsorted result checks the order too. The search doesn't descend, so slots/c.sav is
  // absent, and attribute 0 leaves out the directory slots.sav.
  std::vector<std::string> files = FindAll("*.sav", 0);
  EXPECT_EQ(files, (std::vector<std::string>{"a.sav", "b.sav", "z.sav"}))
      << ::testing::PrintToString(files);
  std::vector<std::string> withDirs = FindAll("*.sav", 16);
  // Sorted because the place of the directory among the names isn't part of what is checked.
  std::sort(withDirs.begin(), withDirs.end());
  EXPECT_EQ(withDirs, (std::vector<std::string>{"a.sav", "b.sav", "slots.sav", "z.sav"}));
  // Names come back without the folder given in the mask.
  EXPECT_EQ(FindAll("slots/*", 0), std::vector<std::string>{"c.sav"});
  EXPECT_EQ(FindAll("*.none", 0), std::vector<std::string>{});
  EXPECT_EQ(Str(Call("file_find_next")), "");
}

TEST_F(FileBinTest, HousekeepingStaysInTheSaveArea) {
  Bundle("shipped.txt", "ship");
  EXPECT_EQ(Num(Call("file_exists", {RValue("shipped.txt")})), 1);
  // The bundle file is visible to file_exists, yet deletion reaches only the save area and so
  // reports 0.
  EXPECT_EQ(Num(Call("file_delete", {RValue("shipped.txt")})), 0);
  EXPECT_TRUE(Exists(bundle_ + "/shipped.txt"));
  // Success is 0 here, whereas delete and rename report 1. The source may come from the bundle;
  // the copy goes to the save area, with its folder made on the way.
  EXPECT_EQ(Num(Call("file_copy", {RValue("shipped.txt"), RValue("copies/one.txt")})), 0);
  EXPECT_EQ(kvtest::ReadFile(save_ + "/copies/one.txt"), "ship");
  EXPECT_EQ(Num(Call("file_copy", {RValue("nothing.txt"), RValue("x.txt")})), -1);
  EXPECT_EQ(Num(Call("file_rename", {RValue("copies/one.txt"), RValue("two.txt")})), 1);
  EXPECT_EQ(kvtest::ReadFile(save_ + "/two.txt"), "ship");
  // Renaming a file that only the bundle holds gives undefined rather than a number, hence the
  // check on the kind.
  EXPECT_EQ(Call("file_rename", {RValue("shipped.txt"), RValue("three.txt")}).Kind(),
            KIND_UNDEFINED);
  EXPECT_EQ(Num(Call("file_attributes", {RValue("two.txt"), RValue(0)})), 32);
  EXPECT_EQ(Num(Call("file_delete", {RValue("two.txt")})), 1);
  EXPECT_EQ(Num(Call("file_exists", {RValue("two.txt")})), 0);

  // The parent folder is made as well, and destroying it below removes slot1 with it.
  EXPECT_EQ(Num(Call("directory_create", {RValue("saves/slot1")})), 1);
  EXPECT_EQ(Num(Call("directory_exists", {RValue("saves/slot1")})), 1);
  EXPECT_EQ(Num(Call("file_attributes", {RValue("saves"), RValue(0)})), 0);  // no file
  Call("directory_destroy", {RValue("saves")});
  EXPECT_EQ(Num(Call("directory_exists", {RValue("saves")})), 0);
  EXPECT_FALSE(Exists(save_ + "/saves"));
}

// Both slash kinds separate folders, and an extension starts at the last dot of the final part, so
// "dir.d/file" has none. The path form keeps the closing separator and the dir form drops it.
// Changing ".jpg" to "png" puts in the text as given, hence "namepng", while a name without an
// extension gets the dot added.
TEST_F(FileBinTest, FileNameText) {
  struct {
    const char* function;
    const char* name;
    const char* ext;  // second argument of filename_change_ext
    std::string expected;
  } cases[] = {
      {"filename_name", "dir\\sub/file.tar.gz", nullptr, "file.tar.gz"},
      {"filename_ext", "dir/file.tar.gz", nullptr, ".gz"},
      {"filename_ext", "dir.d/file", nullptr, ""},
      {"filename_path", "dir\\sub/file.txt", nullptr, "dir\\sub/"},
      {"filename_dir", "dir\\sub/file.txt", nullptr, "dir\\sub"},
      {"filename_path", "missing.txt", nullptr, ""},
      {"filename_change_ext", "name", "png", "name.png"},
      {"filename_change_ext", "name", ".png", "name.png"},
      {"filename_change_ext", "name.jpg", "png", "namepng"},
      {"filename_change_ext", "name.jpg", ".png", "name.png"},
  };
  for (auto& c : cases) {
    // A null ext selects the call with one argument.
    RValue r = c.ext ? Call(c.function, {RValue(c.name), RValue(c.ext)})
                     : Call(c.function, {RValue(c.name)});
    EXPECT_EQ(Str(r), c.expected) << c.function << " " << c.name;
  }
  // A bare name that exists resolves to its full place in the save area, unlike missing.txt above,
  // which gives an empty path.
  Save("here.sav", "1");
  EXPECT_EQ(Str(Call("filename_path", {RValue("here.sav")})), save_ + "/");
  EXPECT_EQ(Str(Call("filename_dir", {RValue("here.sav")})), save_);
}

}  // namespace
