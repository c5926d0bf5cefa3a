// Opening URLs: the opener gets the URL as its one argument, whatever it holds; slashes
// are tidied; "file:" addresses are only the ones built for save-area and bundle files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "io/platform_family.h"
#include "platform_fixture.h"
#include "support/builtin_call.h"

namespace kvtest {
namespace {

using ::testing::HasSubstr;

// Puts a stand-in opener first on PATH: it writes its arguments, each ended by a NUL
// byte, to a file.
class PlatformUrlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsurePlatformFamily();
    const char* path = std::getenv("PATH");
    savedPath_ = path ? path : "";
    record_ = bin_.File("argv");
    // The script writes to a ".part" file and renames it when finished. Received waits for the
    // final name to appear, so it cannot read a half-written record.
    WriteFile(bin_.File("xdg-open"),
              "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" + record_ +
                  ".part'\nmv '" + record_ + ".part' '" + record_ + "'\n");
    chmod(bin_.File("xdg-open").c_str(), 0755);
    // The old PATH stays behind the temporary directory because the script itself needs mv from
    // it.
    setenv("PATH", (bin_.path() + ":" + savedPath_).c_str(), 1);
  }
  void TearDown() override { setenv("PATH", savedPath_.c_str(), 1); }

  // The arguments the opener received; empty when it did not run within a few seconds.
  std::vector<std::string> Received() {
    // The opener may still be running when the builtin returns, so the record is polled for: 500
    // tries of 10 ms make about five seconds.
    for (int i = 0; i < 500; ++i) {
      struct stat st {};
      if (stat(record_.c_str(), &st) == 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::string data = ReadFile(record_);
    // Removing the record keeps the next call from taking an old one for its own. It also lets a
    // later check use the file's absence as proof that nothing was opened.
    std::remove(record_.c_str());
    // NUL can separate the arguments without ambiguity, as no program argument can contain one.
    return SplitEnded(data, '\0');
  }

  // Returns the error text, empty on success, and checks the answer 0 on the way, so callers need
  // to compare only one string.
  std::string Open(const std::vector<RValue>& args, const char* name = "url_open") {
    return ErrorOf([&] { EXPECT_EQ(Num(CallBuiltin(name, args)), 0) << name; });
  }

  TempDir bin_;
  std::string savedPath_;
  std::string record_;
  ConsoleLines lines_;
};

TEST_F(PlatformUrlTest, TheOpenerGetsTheAddressAsOneArgument) {
  struct Case {
    std::vector<RValue> args;
    const char* builtin;
    std::string received;
  };
  // Holds a space, both kinds of quote, a semicolon, command substitutions and redirection. Passed
  // through a shell, it would be split or run; here it has to arrive byte for byte.
  const std::string awkward = "http://example.com/a b'c\"d;e$(id)`x`|&>";
  const std::vector<Case> cases = {
      {{RValue(awkward.c_str())}, "url_open", awkward},
      {{RValue("http://a//b///c")}, "url_open", "http://a/b/c"},
      {{RValue("http:\\\\a\\b")}, "url_open", "http://a/b"},
      {{RValue("https:///a")}, "url_open", "https://a"},
      {{RValue("mailto:someone@example.com")}, "Vexo_OpenURL", "mailto:someone@example.com"},
      {{RValue("http://x/y"), RValue("_blank"), RValue("opts")}, "url_open_full", "http://x/y"},
      {{RValue("http://x/z"), RValue("_self")}, "url_open_ext", "http://x/z"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Open(c.args, c.builtin), "") << c.received;
    // Comparing with a list of one also fails when the opener receives additional arguments.
    EXPECT_EQ(Received(), std::vector<std::string>{c.received}) << c.received;
  }
}

TEST_F(PlatformUrlTest, LocalFilesOpenAsFileAddressesAndOtherFileAddressesAreRefused) {
  ScratchAreas areas;
  // One file in each area shows that a bare name is looked up in both the save area and the
  // bundle.
  WriteFile(areas.SaveFile("notes.txt"), "saved");
  WriteFile(areas.BundleFile("manual.txt"), "shipped");
  EXPECT_EQ(Open({RValue("notes.txt")}), "");
  EXPECT_EQ(Received(), std::vector<std::string>{"file:" + areas.SaveFile("notes.txt")});
  EXPECT_EQ(Open({RValue("manual.txt")}), "");
  EXPECT_EQ(Received(), std::vector<std::string>{"file:" + areas.BundleFile("manual.txt")});

  struct Case {
    std::vector<RValue> args;
    const char* error;
  };
  // The "file:" prefix is refused in any of these letter cases, even for "file:notes.txt", whose
  // file exists in the save area. A name that matches no file is treated as a URL without a
  // protocol.
  const std::vector<Case> cases = {
      {{RValue("FILE:\\\\\\x")}, "file URI protocol not support."},
      {{RValue("file:/x")}, "file URI protocol not support."},
      {{RValue("File:x")}, "file URI protocol not support."},
      {{RValue("file:notes.txt")}, "file URI protocol not support."},
      {{RValue("C:\\missing.txt")}, "Protocol missing from URL. Should start with http"},
      {{RValue("missing.txt")}, "Protocol missing from URL."},
      {{RValue(3.0)}, "Illegal argument type"},
      {{RValue("http://a"), RValue("b")}, "Illegal argument count"},
      {{}, "Illegal argument count"},
  };
  for (const Case& c : cases) {
    const std::string error = ErrorOf([&] { CallBuiltin("url_open", c.args); });
    EXPECT_THAT(error, HasSubstr(c.error)) << c.error;
  }
  // url_open_ext with no argument fails as url_open does.
  EXPECT_THAT(ErrorOf([] { CallBuiltin("url_open_ext", {}); }),
              HasSubstr("Illegal argument count"));
  // Received has removed the records of the two successful calls, so a record found here would
  // come from one of the refused ones.
  struct stat st {};
  EXPECT_NE(stat(record_.c_str(), &st), 0) << "nothing may have been opened";
}

TEST_F(PlatformUrlTest, AMissingOrBrokenOpenerIsReported) {
  struct Case {
    const char* opener;  // written into the PATH directory; null: none there
    const char* line;
  };
  // The literal is split after \x7f because a hex escape takes in every hex digit that follows,
  // and the E of "ELF" is one. The first row has no opener to find; the second finds an executable
  // file that cannot be run.
  const std::vector<Case> cases = {
      {nullptr, "OpenURL: Failed to identify registry key."},
      {"\x7f"
       "ELF not a program",
       "OpenURL: ShellExecute failed."},
  };
  for (const Case& c : cases) {
    TempDir only;
    if (c.opener) {
      WriteFile(only.File("xdg-open"), c.opener);
      chmod(only.File("xdg-open").c_str(), 0755);
    }
    setenv("PATH", only.path().c_str(), 1);
    lines_.Clear();
    EXPECT_THAT(ErrorOf([] { CallBuiltin("url_open", {RValue("http://a")}); }),
                HasSubstr("Could not launch openUrl"));
    EXPECT_EQ(lines_.text(), c.line);
  }
}

TEST(PlatformUrlSlashesTest, RunsOfSlashesShrink) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"http://a//b///c", "http://a/b/c"},
      {"a\\\\b", "a/b"},
      {"x:/y", "x:/y"},
      {"x:////y", "x://y"},
      {"//lead", "/lead"},
      {"", ""},
      {"end//", "end/"},
      {"a:\\\\b\\c", "a://b/c"},
  };
  for (auto [in, out] : cases) {
    std::string s = in;
    // The text is shortened in place, so the function gets a writable copy and not the expected
    // pair's own string.
    Platform_NormaliseURLSlashes(s.data());
    // The std::string keeps its old length after the edit, so the result is read up to its NUL:
    // "end//" still has size 5 while its text is "end/".
    EXPECT_EQ(std::string(s.c_str()), out) << in;
  }
}

}  // namespace
}  // namespace kvtest
