// Text files read line by line and written with CR LF line ends.
#include <string>

#include "file_test_util.h"

using namespace filetest;

namespace {

// Reads and writes text files through the ids that the open calls return. A reader moves a cursor
// over the content: read_string stops before a line end and readln consumes it, so walking through
// lines alternates the two. A writer's text reaches the save area when the file is closed. The
// table of open files is shared, so the limit test counts on the ids it can get.
class FileTextTest : public FileTest {};

TEST_F(FileTextTest, LinesReadWithTheLineEndLeftUnread) {
  Bundle("lines.txt", "ab\r\ncd");
  RValue f = Call("file_text_open_read", {RValue("lines.txt")});
  ASSERT_GE(Num(f), 1);
  EXPECT_EQ(Str(Call("file_text_read_string", {f})), "ab");
  EXPECT_EQ(Num(Call("file_text_eoln", {f})), 1);
  // Returns whatever is left of the line together with its end, here only the CR LF; at the end of
  // the file it gives an empty string.
  EXPECT_EQ(Str(Call("file_text_readln", {f})), "\r\n");
  EXPECT_EQ(Num(Call("file_text_eoln", {f})), 0);
  EXPECT_EQ(Str(Call("file_text_read_string", {f})), "cd");
  EXPECT_EQ(Num(Call("file_text_eof", {f})), 1);
  EXPECT_EQ(Str(Call("file_text_readln", {f})), "");
  Call("file_text_close", {f});
}

TEST_F(FileTextTest, NumbersParsedFromTheCursor) {
  // The UTF-8 byte order mark has to be skipped for the first number to parse. White space before
  // a number is skipped too, line ends included, so 0x10 is reached from the line above and read
  // as 16.
  Bundle("nums.txt", "\xEF\xBB\xBF  12.5 -3e2\n\t0x10 7abc\n.25");
  RValue f = Call("file_text_open_read", {RValue("nums.txt")});
  struct {
    double value;
    std::string rest;  // what read_string then sees
  } expected[] = {{12.5, ""}, {-300, ""}, {16, ""}, {7, "abc"}};
  for (auto& e : expected) {
    EXPECT_DOUBLE_EQ(Num(Call("file_text_read_real", {f})), e.value);
    // Only 7 is followed by text to read; calling read_string after 12.5 would swallow the -3e2
    // that the next round needs.
    if (!e.rest.empty()) {
      EXPECT_EQ(Str(Call("file_text_read_string", {f})), e.rest);
    }
  }
  Call("file_text_readln", {f});
  EXPECT_DOUBLE_EQ(Num(Call("file_text_read_real", {f})), 0.25);
  // The result at the end is the same as for a written 0, so file_text_eof is needed to tell them
  // apart.
  EXPECT_EQ(Num(Call("file_text_read_real", {f})), 0);  // nothing left
  EXPECT_EQ(Num(Call("file_text_eof", {f})), 1);
  Call("file_text_close", {f});
}

TEST_F(FileTextTest, WritingStoresCrLfAndOnlyOnClose) {
  RValue f = Call("file_text_open_write", {RValue("out/log.txt")});
  // A lone LF is stored as CR LF, while the CR LF in the later string stays as it is and gains no
  // second CR.
  Call("file_text_write_string", {f, RValue("a\nb")});
  Call("file_text_writeln", {f});
  Call("file_text_write_string", {f, RValue("c\r\nd")});
  Call("file_text_write_real", {f, RValue(1.5)});
  // Reals keep six significant digits and are followed by a space, so 1234567 becomes "1.23457e+06
  // ".
  Call("file_text_write_real", {f, RValue(1234567.0)});
  EXPECT_FALSE(Exists(save_ + "/out/log.txt"));
  Call("file_text_close", {f});
  EXPECT_EQ(kvtest::ReadFile(save_ + "/out/log.txt"), "a\r\nb\r\nc\r\nd1.5 1.23457e+06 ");

  RValue g = Call("file_text_open_write", {RValue("never.txt")});
  Call("file_text_write_string", {g, RValue("lost")});
  // Dropping the open files this way discards their text, unlike file_text_close.
  File_CloseAll();
  FileText_Clear();
  EXPECT_FALSE(Exists(save_ + "/never.txt"));
}

TEST_F(FileTextTest, ReadPrefersTheSaveAreaAndAppendCopiesTheBundle) {
  Bundle("both.txt", "bundle");
  Save("both.txt", "save");
  RValue f = Call("file_text_open_read", {RValue("both.txt")});
  EXPECT_EQ(Str(Call("file_text_read_string", {f})), "save");
  Call("file_text_close", {f});

  Bundle("journal.txt", "one\r\n");
  // Appending starts from the bundle's text and saves the joined result in the save area, leaving
  // the bundle file unchanged.
  RValue a = Call("file_text_open_append", {RValue("journal.txt")});
  Call("file_text_write_string", {a, RValue("two\n")});
  Call("file_text_close", {a});
  EXPECT_EQ(kvtest::ReadFile(save_ + "/journal.txt"), "one\r\ntwo\r\n");
  EXPECT_EQ(kvtest::ReadFile(bundle_ + "/journal.txt"), "one\r\n");

  EXPECT_EQ(Num(Call("file_text_open_read", {RValue("missing.txt")})), -1);
}

TEST_F(FileTextTest, FromStringErrorsAndTheTableLimit) {
  RValue s = Call("file_text_open_from_string", {RValue("x\ny")});
  EXPECT_EQ(Str(Call("file_text_read_string", {s})), "x");
  EXPECT_EQ(ErrorOf([&] {
              Call("file_text_write_string", {s, RValue("z")});
            }),
            "File not opened for writing.");
  EXPECT_EQ(ErrorOf([&] { Call("file_text_readln", {RValue(30)}); }),
            "File is not opened for reading.");
  // A number instead of a string gives -1 and must not take a slot, or the loop below would run
  // out early.
  EXPECT_EQ(Num(Call("file_text_open_from_string", {RValue(3)})), -1);
  // Id 40 lies beyond the table and raises an error, whereas the free id 31 is ignored.
  EXPECT_EQ(ErrorOf([&] { Call("file_text_close", {RValue(40)}); }),
            "Trying to close text file that has not been opened.");
  Call("file_text_close", {RValue(31)});  // a free id in range is left alone
  // The string opened first still holds id 1, so thirty more fill the table and the next open
  // fails.
  for (int i = 2; i <= 31; ++i) Call("file_text_open_from_string", {RValue("")});
  EXPECT_EQ(ErrorOf([&] { Call("file_text_open_from_string", {RValue("")}); }),
            "Cannot open another file (maximum exceeded).");
  FileText_Clear();
}

}  // namespace
