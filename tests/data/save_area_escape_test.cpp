// The sandbox holds against symbolic links and script-given save locations: no file
// built-in reads, writes, deletes or lists outside the save area and the bundle.
#include <unistd.h>

#include <cstdarg>
#include <filesystem>
#include <functional>
#include <string>

#include "core/console.h"
#include "data/buffer.h"
#include "data/buffer_async.h"
#include "data/buffer_table.h"
#include "file_test_util.h"

using namespace filetest;
namespace fs = std::filesystem;

namespace {

// Runs file built-ins on names that lead out of the save area and the bundle, and checks both
// their answer and the state of a folder outside. The fixture plants links in both roots that
// point to that folder, and a table of operations is replayed over the ways of naming it. A second
// test tries to widen the permitted area through the save location option and reads the refusal
// from a console that collects output. The global console is swapped for the length of a test and
// must be put back afterwards.
struct SaveAreaEscapeCaptureConsole : tagIConsole {
  std::string text;
  // Output is appended, so a test must clear the text before checking for a new message. A line
  // over 2047 characters is cut by vsnprintf rather than overrunning the buffer.
  void Output(const char* format, ...) override {
    char line[2048];
    va_list ap;
    va_start(ap, format);
    vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    text += line;
  }
};

// Keeps the outside folder beside the save area and the bundle under one test root, so an escape
// would show up in a place the test can inspect.
class SaveAreaEscapeTest : public FileTest {
 protected:
  // The base set-up must come first, because the paths used below are built on its root, save and
  // bundle folders.
  void SetUp() override {
    FileTest::SetUp();
    kvtest::EnsureBuiltins("buffer_create", Buffer_RegisterFunctions);
    console_ = DebugConsole;
    DebugConsole = &capture_;
    outside_ = root_ + "/outside";
    // The content is valid INI on purpose: the same file then serves the ini_open case, where a
    // leak would return "leak" in place of the default.
    Put(outside_ + "/secret.txt", "[s]\r\nk=leak\r\n");
    // Source file for the copy and rename operations. It has to outlive them, since they run again
    // for the next folder.
    Save("inside.txt", "inside");
    fs::create_symlink(outside_, save_ + "/esc");
    fs::create_symlink(outside_, bundle_ + "/besc");
    // A link to a single file is a separate case from the folder links, as here the last part of
    // the name is what leads outside.
    fs::create_symlink(outside_ + "/secret.txt", save_ + "/secret_link.txt");
  }
  // The console goes back first, because the global pointer would otherwise outlive capture_.
  // Buffer_FreeAll releases the buffers that the buffer_save operation creates and leaves behind.
  void TearDown() override {
    DebugConsole = console_;
    AsyncGroup_Reset();
    Buffer_FreeAll();
    FileTest::TearDown();
  }
  // Every outside file is still there, unchanged, and nothing new was made there.
  void ExpectOutsideUntouched(const std::string& how) {
    EXPECT_EQ(kvtest::ReadFile(outside_ + "/secret.txt"), "[s]\r\nk=leak\r\n") << how;
    int entries = 0;
    for (const auto& e : fs::directory_iterator(outside_)) {
      ++entries;
      EXPECT_EQ(e.path().filename(), "secret.txt") << how;
    }
    EXPECT_EQ(entries, 1) << how;
  }

  // Pairs a built-in with its own way of reporting refusal, as some return 0, some -1 and some
  // have no usable result.
  struct Operation {
    const char* what;
    bool writes;  // makes or changes a file (names under the bundle are saved elsewhere)
    // Runs the built-in on a name under the folder; true when it was refused.
    std::function<bool(const std::string& folder)> refused;
  };
  // The readers, writers, deleters and listers of the file built-ins.
  std::vector<Operation> Operations() {
    auto n = [](double v) { return RValue(v); };
    return {
        {"file_exists", false,
         [&](const std::string& d) {
           return Num(Call("file_exists", {RValue((d + "/secret.txt").c_str())})) == 0;
         }},
        {"file_text_open_read", false,
         [&](const std::string& d) {
           return Num(Call("file_text_open_read", {RValue((d + "/secret.txt").c_str())})) == -1;
         }},
        {"file_bin_open read", false,
         [&](const std::string& d) {
           return Num(Call("file_bin_open", {RValue((d + "/secret.txt").c_str()), n(0)})) == -1;
         }},
        {"file_attributes", false,
         [&](const std::string& d) {
           return Num(Call("file_attributes", {RValue((d + "/secret.txt").c_str()), n(0)})) == 0;
         }},
        {"buffer_load", false,
         [&](const std::string& d) {
           return Num(Call("buffer_load", {RValue((d + "/secret.txt").c_str())})) == -1;
         }},
        {"load_csv", false,
         [&](const std::string& d) {
           return Num(Call("load_csv", {RValue((d + "/secret.txt").c_str())})) == -1;
         }},
        {"ini_open read", false,
         [&](const std::string& d) {
           Call("ini_open", {RValue((d + "/secret.txt").c_str())});
           // The default "no" is the sign of refusal: had the file been reached, the read would
           // give "leak".
           bool refused =
               Str(Call("ini_read_string", {RValue("s"), RValue("k"), RValue("no")})) == "no";
           // The INI must be closed here, or it would still be the open one when a later operation
           // runs.
           Call("ini_close");
           return refused;
         }},
        {"file_text_open_write", true,
         [&](const std::string& d) {
           RValue f = Call("file_text_open_write", {RValue((d + "/new.txt").c_str())});
           // Should the open succeed against expectation, closing the handle completes the write
           // and keeps it from leaking into the next operation.
           if (Num(f) >= 1) Call("file_text_close", {f});
           return Num(f) == -1;
         }},
        {"file_bin_open write", true,
         [&](const std::string& d) {
           RValue f = Call("file_bin_open", {RValue((d + "/new.bin").c_str()), n(1)});
           if (Num(f) >= 1) Call("file_bin_close", {f});
           return Num(f) == -1;
         }},
        {"buffer_save", true,
         [&](const std::string& d) {
           RValue b = Call("buffer_create", {n(4), n(1), n(1)});
           return Num(Call("buffer_save", {b, RValue((d + "/new.bin").c_str())})) == -1;
         }},
        {"ini_close write", true,
         [&](const std::string& d) {
           Call("ini_open", {RValue((d + "/new.ini").c_str())});
           Call("ini_write_string", {RValue("a"), RValue("b"), RValue("c")});
           Call("ini_close");
           return true;  // the outside folder shows whether it wrote
         }},
        {"ds_map_secure_save", true,
         [&](const std::string& d) {
           RValue m = Call("ds_map_create");
           return Num(Call("ds_map_secure_save", {m, RValue((d + "/new.dat").c_str())})) == -1;
         }},
        {"file_copy", true,
         [&](const std::string& d) {
           return Num(Call("file_copy",
                           {RValue("inside.txt"), RValue((d + "/new.txt").c_str())})) == -1;
         }},
        {"file_rename", true,
         [&](const std::string& d) {
           Call("file_rename", {RValue("inside.txt"), RValue((d + "/new.txt").c_str())});
           // Judged by the source: a refused rename leaves inside.txt where it was.
           return Exists(save_ + "/inside.txt");
         }},
        {"directory_create", true,
         [&](const std::string& d) {
           return Num(Call("directory_create", {RValue((d + "/newdir").c_str())})) == 0;
         }},
        {"file_delete", true,
         [&](const std::string& d) {
           return Num(Call("file_delete", {RValue((d + "/secret.txt").c_str())})) == 0;
         }},
        {"directory_destroy", true,
         [&](const std::string& d) {
           // This one gets the folder itself and not a name under it. The link may be what is
           // acted on, so the test asks whether the real folder survives; its content is checked
           // by the caller.
           Call("directory_destroy", {RValue(d.c_str())});
           return fs::is_directory(outside_);
         }},
        {"directory_exists", false,
         [&](const std::string& d) {
           return Num(Call("directory_exists", {RValue(d.c_str())})) == 0;
         }},
        {"file_find_first", false,
         [&](const std::string& d) {
           // The search returns the first match by name, so an empty string means nothing was
           // listed.
           bool refused = Str(Call("file_find_first", {RValue((d + "/*").c_str()), n(0)})).empty();
           // Ends the search even when it found nothing, so no listing carries over into the next
           // operation.
           Call("file_find_close");
           return refused;
         }},
    };
  }

  std::string outside_;
  // The console that was in place before the test, kept so that it can be restored.
  tagIConsole* console_ = nullptr;
  SaveAreaEscapeCaptureConsole capture_;
};

TEST_F(SaveAreaEscapeTest, LinksLeadingOutOfTheSaveAreaOrTheBundleAreRefused) {
  // Each way of naming the outside folder through a link inside a root.
  const std::string folders[] = {"esc", save_ + "/esc", "besc", bundle_ + "/besc"};
  for (const std::string& folder : folders) {
    // "esc" is part of "besc", so the test has to look for the longer name.
    const bool bundleLink = folder.find("besc") != std::string::npos;
    for (const Operation& op : Operations()) {
      // Writes to a bundle name go to the save area, so they are allowed there and would not count
      // as refused.
      if (bundleLink && op.writes) continue;
      EXPECT_TRUE(op.refused(folder)) << op.what << " through " << folder;
      // Checked after each operation, so that a failure names the built-in and folder that caused
      // it.
      ExpectOutsideUntouched(std::string(op.what) + " through " + folder);
    }
  }
  // A link to a file outside is refused as well; the link itself stays.
  EXPECT_EQ(Num(Call("file_exists", {RValue("secret_link.txt")})), 0);
  EXPECT_EQ(Num(Call("file_text_open_read", {RValue("secret_link.txt")})), -1);
  // Deleting through the link is refused too, so the link is still there in the next check.
  EXPECT_EQ(Num(Call("file_delete", {RValue("secret_link.txt")})), 0);
  EXPECT_TRUE(fs::is_symlink(save_ + "/secret_link.txt"));
  // Names inside the roots still work, links between them included.
  fs::create_symlink(save_ + "/sub", save_ + "/inner");
  Save("sub/a.txt", "a");
  EXPECT_EQ(Num(Call("file_exists", {RValue("inner/a.txt")})), 1);
  RValue b = Call("buffer_create", {RValue(4), RValue(1), RValue(1)});
  EXPECT_EQ(Num(Call("buffer_save", {b, RValue("inner/b.bin")})), 0);
  EXPECT_TRUE(Exists(save_ + "/sub/b.bin"));
}

TEST_F(SaveAreaEscapeTest, SaveLocationOptionOnlyTakesFoldersInsideTheSaveArea) {
  // Mixes absolute folders, names that climb with "..", and a link that looks like a folder of the
  // save area.
  const std::string refused[] = {outside_,       "/",          save_ + "/../../outside",
                                 save_ + "/esc", "../outside", "sub/../../x"};
  for (const std::string& location : refused) {
    // Without clearing, the message for an earlier location would satisfy the check for this one.
    capture_.text.clear();
    RValue r = Call("buffer_async_group_option", {RValue("temprloc"), RValue(location.c_str())});
    EXPECT_EQ(Num(r), 0) << location;
    EXPECT_NE(capture_.text.find("not a folder inside the save area"), std::string::npos)
        << location << ": " << capture_.text;
  }
  // An empty list shows that a refused location left no entry behind, not merely that the call
  // returned 0.
  EXPECT_EQ(FileWriteWhitelist.head, nullptr);
  // Nothing was opened: absolute names outside stay refused for every built-in.
  for (const Operation& op : Operations()) {
    EXPECT_TRUE(op.refused(outside_)) << op.what;
    ExpectOutsideUntouched(op.what);
  }
  // A folder of the save area is taken, absolute or relative.
  Call("buffer_async_group_option", {RValue("temprloc"), RValue((save_ + "/group").c_str())});
  // A relative location is resolved against the save area, as the "/other/a" check shows, and it
  // does not replace the folder added before it.
  Call("buffer_async_group_option", {RValue("temprloc"), RValue("other")});
  EXPECT_TRUE(FileWhitelist_ContainsPrefix(&FileWriteWhitelist, (save_ + "/group/a").c_str()));
  EXPECT_TRUE(FileWhitelist_ContainsPrefix(&FileWriteWhitelist, (save_ + "/other/a").c_str()));
  // The list alone does not prove much, so a real write into the accepted folder is made as well.
  EXPECT_TRUE(LoadSave_WriteSaveFile((save_ + "/group/a.sav").c_str(), "x", 1));
}

}  // namespace
