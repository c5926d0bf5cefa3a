/*
 * Covers the helpers between the program and its platform: splitting paths, small text
 * conversions, environment and temporary directory lookup, creating and deleting directories, an
 * option read from settings, and dialogs reached through hooks. Many helpers return strings from
 * the memory manager that the caller must free, which Take does while turning them into
 * std::string. Several tests change state of the whole process, such as environment variables, the
 * working directory, runtime flags and hooks. They put it back or reset it at the end so that
 * later tests are not affected.
 */
#include "core/support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/memory_manager.h"
#include "core/runtime_flags.h"
#include "core/support_dialogs.h"
#include "core/timing.h"
#include "support/test_support.h"

namespace {

// Takes ownership of a memory-manager string.
std::string Take(char* s) {
  // Null gets its own marker, so that a missing string cannot pass for an empty one.
  if (!s) return "<null>";
  std::string r(s);
  KV_FREE(s);
  return r;
}

// One path with the expected result of each splitting function; the directory is listed without
// and with its closing separator.
struct PathCase {
  const char* path;
  const char* dirNoSep;
  const char* dirWithSep;
  const char* name;
  const char* ext;
  const char* drive;
};

// Both slashes separate, and the last of either kind ends the directory. The extension runs from
// the last dot of the name, so "archive.tar.gz" gives ".gz" and the dot in "dir.d/file" does not
// count. A drive needs a letter before its colon, which "1:" lacks. For "/abs" the directory is
// empty without its separator and "/" with it.
TEST(SupportPaths, SplitsPaths) {
  const PathCase cases[] = {
      {"dir/sub/file.txt", "dir/sub", "dir/sub/", "file.txt", ".txt", ""},
      {"file.txt", "", "", "file.txt", ".txt", ""},
      {"archive.tar.gz", "", "", "archive.tar.gz", ".gz", ""},
      {"noext", "", "", "noext", "", ""},
      {"C:\\games\\save.ini", "C:\\games", "C:\\games\\", "save.ini", ".ini", "C:"},
      {"d:mixed/sep\\name.", "d:mixed/sep", "d:mixed/sep\\", "name.", ".", "d:"},
      {"/abs", "", "/", "abs", "", ""},
      {"dir.d/file", "dir.d", "dir.d/", "file", "", ""},
      {"dir/", "dir", "dir/", "", "", ""},
      {"1:not-a-drive", "", "", "1:not-a-drive", "", ""},
      {"", "", "", "", "", ""},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(Take(Support_ExtractFilePath(c.path, false)), c.dirNoSep);
    EXPECT_EQ(Take(Support_ExtractFilePath(c.path, true)), c.dirWithSep);
    EXPECT_EQ(Take(Support_FilenameName(c.path)), c.name);
    EXPECT_EQ(Take(Support_FilenameExt(c.path)), c.ext);
    EXPECT_EQ(Take(Support_FilenameDrive(c.path)), c.drive);
  }
}

// At most one backslash goes: "a\\" ends with one left of its two. A lone backslash and a forward
// slash stay.
TEST(SupportPaths, RemoveTrailingBackslash) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"a\\", "a"}, {"\\", "\\"}, {"a\\\\", "a\\"}, {"a/", "a/"}, {"", ""}};
  for (const auto& c : cases) {
    // The function edits its argument in place, so it needs a writable copy.
    std::string buf = c.in;
    EXPECT_EQ(std::string(Support_RemoveTrailingBackslash(buf.data())), c.out) << c.in;
  }
  EXPECT_EQ(Support_RemoveTrailingBackslash(nullptr), nullptr);
}

// A plain # becomes a newline, and a backslash before it keeps the # and disappears itself. The
// returned length counts characters, not bytes: the accented letter, the newline and the euro sign
// make 3, though they take 6 bytes.
TEST(SupportText, HashToNewline) {
  const struct {
    const char* in;
    const char* out;
    int length;
  } cases[] = {
      {"a#b", "a\nb", 3},
      {"a\\#b", "a#b", 3},
      {"##", "\n\n", 2},
      {"\\##", "#\n", 2},
      {"\xC3\xA9#\xE2\x82\xAC", "\xC3\xA9\n\xE2\x82\xAC", 3},
      {"", "", 0},
  };
  g_NewerRuntime = false;
  for (const auto& c : cases) {
    std::string buf = c.in;
    EXPECT_EQ(Support_HashToNewline(buf.data()), c.length) << c.in;
    // The text can shrink in place while the std::string keeps its old size, so the comparison
    // reads only up to the new terminator.
    EXPECT_EQ(std::string(buf.c_str()), c.out);
  }
  EXPECT_EQ(Support_HashToNewline(nullptr), 0);

  // With this flag set the # is left as it is, but the character count is still returned.
  g_NewerRuntime = true;
  std::string newer = "\xC3\xA9#b";
  EXPECT_EQ(Support_HashToNewline(newer.data()), 3);
  EXPECT_EQ(newer, "\xC3\xA9#b");
  g_NewerRuntime = false;
}

// Rounds up to a power of two and leaves one that already is: 17 gives 32, and 32 stays. Zero
// stays zero, and 0x80000000 is the largest power that fits in 32 bits.
TEST(SupportText, NextPowerOfTwo) {
  const uint32_t cases[][2] = {
      {0, 0},   {1, 1},      {2, 2}, {3, 4}, {17, 32}, {32, 32}, {0x80000000u, 0x80000000u},
      {33, 64}, {1000, 1024}};
  for (const auto& c : cases) EXPECT_EQ(NextPowerOfTwo(c[0]), c[1]) << c[0];
}

TEST(SupportEnvironment, Variables) {
  setenv("KV_SUPPORT_TEST_VAR", "h\xC3\xA9llo", 1);
  EXPECT_EQ(Take(Support_GetEnvironmentVariable("KV_SUPPORT_TEST_VAR")), "h\xC3\xA9llo");
  unsetenv("KV_SUPPORT_TEST_VAR");
  // An unset variable gives null, not an empty string.
  EXPECT_EQ(Support_GetEnvironmentVariable("KV_SUPPORT_TEST_VAR"), nullptr);
  EXPECT_EQ(Take(Support_GetWorkingDirectory()), std::filesystem::current_path().string());
}

// TMPDIR comes before TMP, and TMP before TEMP; /tmp is used when none is set. An empty value
// counts as unset, so an empty TMPDIR lets TEMP decide.
TEST(SupportEnvironment, TempDirectoryOrder) {
  const char* names[] = {"TMPDIR", "TMP", "TEMP"};
  std::string saved[3];
  // Remembers whether a variable was set at all, since one that was empty must be restored as
  // empty and not removed.
  bool had[3];
  for (int i = 0; i < 3; ++i) {
    const char* v = getenv(names[i]);
    had[i] = v != nullptr;
    // Copied at once, because later setenv and unsetenv calls may invalidate the pointer from
    // getenv.
    if (v) saved[i] = v;
  }
  const struct {
    const char* tmpdir;
    const char* tmp;
    const char* temp;
    const char* expected;
  } cases[] = {
      {"/t1", "/t2", "/t3", "/t1"},        {nullptr, "/t2", "/t3", "/t2"},
      {nullptr, nullptr, "/t3", "/t3"},    {"", nullptr, "/t3", "/t3"},
      {nullptr, nullptr, nullptr, "/tmp"},
  };
  for (const auto& c : cases) {
    const char* values[] = {c.tmpdir, c.tmp, c.temp};
    for (int i = 0; i < 3; ++i) {
      if (values[i])
        setenv(names[i], values[i], 1);
      else
        unsetenv(names[i]);
    }
    // The directory is worked out by this call, so it has to run after the variables have changed.
    Support_InitTempDirectory();
    EXPECT_EQ(Take(Support_GetTempDirectory()), c.expected);
  }
  for (int i = 0; i < 3; ++i) {
    if (had[i])
      setenv(names[i], saved[i].c_str(), 1);
    else
      unsetenv(names[i]);
  }
  // Works the directory out again from the restored variables, so that no made-up path is left for
  // later tests.
  Support_InitTempDirectory();
}

TEST(SupportDirectories, CreateAndDeleteNested) {
  kvtest::TempDir tmp;
  std::string deep = tmp.File("a/b/c");
  EXPECT_FALSE(Support_DirectoryExists(deep.c_str()));
  // Creates the missing parents as well and accepts a closing slash.
  EXPECT_TRUE(Support_CreateDirectory((deep + "/").c_str()));
  EXPECT_TRUE(Support_DirectoryExists(deep.c_str()));
  EXPECT_FALSE(Support_FileExists(deep.c_str()));
  // Existing directory: true again.
  EXPECT_TRUE(Support_CreateDirectory(deep.c_str()));

  // Files at every level, a read-only one, an empty directory and a link that must
  // not be followed.
  kvtest::WriteFile(tmp.File("a/one.txt"), "1");
  kvtest::WriteFile(tmp.File("a/b/two.txt"), "2");
  kvtest::WriteFile(tmp.File("a/b/c/three.txt"), "3");
  chmod(tmp.File("a/b/c/three.txt").c_str(), 0444);
  // Without write permission on a directory, a user other than root cannot remove its entries, so
  // deletion has to deal with the directory's mode and not just the file's.
  chmod(tmp.File("a/b/c").c_str(), 0555);
  ASSERT_TRUE(Support_CreateDirectory(tmp.File("a/empty").c_str()));
  ASSERT_TRUE(Support_CreateDirectory(tmp.File("keep").c_str()));
  kvtest::WriteFile(tmp.File("keep/precious.txt"), "p");
  ASSERT_EQ(symlink(tmp.File("keep").c_str(), tmp.File("a/link").c_str()), 0);
  EXPECT_TRUE(Support_FileExists(tmp.File("a/one.txt").c_str()));
  EXPECT_FALSE(Support_DirectoryExists(tmp.File("a/one.txt").c_str()));

  EXPECT_TRUE(Support_DeleteDirectory(tmp.File("a").c_str()));
  EXPECT_FALSE(Support_DirectoryExists(tmp.File("a").c_str()));
  // The link inside the deleted tree is gone, but the file in the directory it pointed to must
  // survive.
  EXPECT_TRUE(Support_FileExists(tmp.File("keep/precious.txt").c_str()));
}

TEST(SupportDirectories, SingleEntryIsDeleted) {
  // One entry only: an enumeration that skipped its first entry would leave it and
  // fail to remove the directory.
  kvtest::TempDir tmp;
  ASSERT_TRUE(Support_CreateDirectory(tmp.File("d").c_str()));
  kvtest::WriteFile(tmp.File("d/only"), "x");
  EXPECT_TRUE(Support_DeleteDirectory(tmp.File("d").c_str()));
  EXPECT_FALSE(Support_DirectoryExists(tmp.File("d").c_str()));
}

TEST(SupportDirectories, Failures) {
  kvtest::TempDir tmp;
  EXPECT_FALSE(Support_CreateDirectory(nullptr));
  EXPECT_FALSE(Support_CreateDirectory(""));
  EXPECT_TRUE(Support_CreateDirectory("C:"));
  // A bare drive and the root count as success, so a walk over the parts of an absolute path does
  // not fail at its first one.
  EXPECT_TRUE(Support_CreateDirectory("/"));
  EXPECT_FALSE(Support_DeleteDirectory(nullptr));
  EXPECT_FALSE(Support_DeleteDirectory(tmp.File("missing").c_str()));
  // A parent that is a file cannot hold a directory.
  kvtest::WriteFile(tmp.File("file"), "x");
  EXPECT_FALSE(Support_CreateDirectory(tmp.File("file/sub").c_str()));
  // Only a regular file counts: a directory and a device are both refused.
  EXPECT_FALSE(Support_FileExists(tmp.path().c_str()));
  EXPECT_FALSE(Support_FileExists("/dev/null"));
  EXPECT_FALSE(Support_FileExists(tmp.File("missing").c_str()));
}

TEST(SupportDirectories, RelativeSingleComponent) {
  kvtest::TempDir tmp;
  std::string old = std::filesystem::current_path().string();
  ASSERT_EQ(chdir(tmp.path().c_str()), 0);
  EXPECT_TRUE(Support_CreateDirectory("rel"));
  EXPECT_TRUE(Support_CreateDirectory("rel/x/y"));
  // The result is kept and checked only after the working directory, which the whole process
  // shares, has been put back.
  bool made = Support_DirectoryExists(tmp.File("rel/x/y").c_str());
  ASSERT_EQ(chdir(old.c_str()), 0);
  EXPECT_TRUE(made);
}

// Answers for one section and key and returns the default for others, so looking up a different
// name would not yield the margin.
class FakeOptions : public OptionsReader {
 public:
  explicit FakeOptions(int margin) : margin_(margin) {}
  int ReadInt(const char* section, const char* key, int defaultValue) override {
    if (std::string(section) == "Windows" && std::string(key) == "SleepMargin") return margin_;
    return defaultValue;
  }

 private:
  int margin_;
};

// A value from the options replaces the margin, with negatives raised to 0. One given on the
// command line wins over the options, so 7 stays. Null options leave the margin unchanged.
TEST(SupportOptions, SleepMargin) {
  g_SleepMargin = 10;
  g_SleepMarginSetByCommandLine = false;
  FakeOptions four(4);
  Support_ReadWindowsOptions(&four);
  EXPECT_EQ(g_SleepMargin, 4);
  FakeOptions negative(-3);
  Support_ReadWindowsOptions(&negative);
  EXPECT_EQ(g_SleepMargin, 0);
  g_SleepMargin = 7;
  g_SleepMarginSetByCommandLine = true;
  Support_ReadWindowsOptions(&four);
  EXPECT_EQ(g_SleepMargin, 7);
  g_SleepMarginSetByCommandLine = false;
  g_SleepMargin = 10;
  Support_ReadWindowsOptions(nullptr);
  EXPECT_EQ(g_SleepMargin, 10);
}

// Globals, because the hooks that fill them are lambdas without captures.
std::string g_lastCaption, g_lastText;
int g_beforeModalCalls = 0;

TEST(SupportDialogs, HooksAndFallbacks) {
  Support_BeforeModalHook = [] { ++g_beforeModalCalls; };
  // With no message box hook the call returns 1, yet the hook that runs before a modal box is
  // still called.
  EXPECT_EQ(Support_ShowMessage("no box"), 1);
  EXPECT_EQ(g_beforeModalCalls, 1);

  Support_WindowCaptionHook = [] { return "PHILTRONE"; };
  Support_MessageBoxHook = [](const char* caption, const char* text) {
    g_lastCaption = caption;
    g_lastText = text;
    return 7;
  };
  EXPECT_EQ(Support_ShowMessage("hello"), 7);
  EXPECT_EQ(g_lastCaption, "PHILTRONE");
  EXPECT_EQ(g_lastText, "hello");
  EXPECT_EQ(g_beforeModalCalls, 2);

  // Without a hook there is no file to choose, and the result is null.
  EXPECT_EQ(Support_OpenFileDialog(), nullptr);
  Support_OpenFileHook = [](const char* name, const char* pattern) -> char* {
    std::string r = std::string(name) + "|" + pattern;
    // Must come from the memory manager, because the caller releases the result with KV_FREE; the
    // extra byte is for the terminator.
    char* s = static_cast<char*>(KV_ALLOC(r.size() + 1));
    memcpy(s, r.c_str(), r.size() + 1);
    return s;
  };
  EXPECT_EQ(Take(Support_OpenFileDialog()), "All Files (*.*)|*.*");

  // The hooks are global, so they are cleared for whatever test runs next.
  Support_BeforeModalHook = nullptr;
  Support_WindowCaptionHook = nullptr;
  Support_MessageBoxHook = nullptr;
  Support_OpenFileHook = nullptr;
}

}  // namespace
