/*
 * Lays out files in a temporary directory, runs the move once and compares the returned count of
 * moved files with what is then on disk. A moved file lands at the path got by reading each '@' in
 * its name as a directory separator. The count alone would not show which file moved or what
 * became of an existing target.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "run/at_sign_files.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// Uses symlink_status so that a link to a regular file does not count as a file itself.
bool IsFile(const std::string& path) {
  return fs::is_regular_file(fs::symlink_status(path));
}

TEST(AtSignFilesTest, PlainFilesMoveIntoTheirDirectories) {
  kvtest::TempDir dir;
  kvtest::WriteFile(dir.File("A@B@C"), "abc");
  kvtest::WriteFile(dir.File("one@two"), "12");
  kvtest::WriteFile(dir.File("plain.txt"), "p");
  EXPECT_EQ(MoveAtSignFilesIn(dir.path().c_str()), 2);
  EXPECT_EQ(kvtest::ReadFile(dir.File("A/B/C")), "abc");
  EXPECT_EQ(kvtest::ReadFile(dir.File("one/two")), "12");
  EXPECT_FALSE(fs::exists(dir.File("A@B@C")));
  EXPECT_TRUE(IsFile(dir.File("plain.txt")));
}

TEST(AtSignFilesTest, FilesThatMustStayStay) {
  kvtest::TempDir dir;
  // Read as paths, "@lead" would start at the root, "trail@" would have no file name, "a@@b" an
  // empty part, and "a@..@b" would climb back out of a.
  const char* staying[] = {".hidden@x", "ro@file", "@lead", "trail@", "a@@b", "a@..@b", "a@.@b"};
  for (const char* name : staying) kvtest::WriteFile(dir.File(name), name);
  // Made read-only only after its content is written.
  chmod(dir.File("ro@file").c_str(), 0444);
  // A link is neither followed nor moved.
  kvtest::WriteFile(dir.File("target.txt"), "t");
  fs::create_symlink(dir.File("target.txt"), dir.File("link@x"));
  // An existing target is kept, and so is the file that would replace it.
  fs::create_directory(dir.File("keep"));
  kvtest::WriteFile(dir.File("keep/me"), "old");
  kvtest::WriteFile(dir.File("keep@me"), "new");
  // A link where a directory would be made is not gone through.
  fs::create_directory(dir.File("elsewhere"));
  fs::create_directory_symlink(dir.File("elsewhere"), dir.File("via"));
  kvtest::WriteFile(dir.File("via@f"), "v");
  // A directory with '@' in its name is not a plain file.
  fs::create_directory(dir.File("dir@name"));

  EXPECT_EQ(MoveAtSignFilesIn(dir.path().c_str()), 0);
  for (const char* name : staying) EXPECT_TRUE(IsFile(dir.File(name))) << name;
  EXPECT_TRUE(fs::is_symlink(dir.File("link@x")));
  EXPECT_FALSE(fs::exists(dir.File("link")));
  EXPECT_EQ(kvtest::ReadFile(dir.File("keep/me")), "old");
  EXPECT_EQ(kvtest::ReadFile(dir.File("keep@me")), "new");
  EXPECT_TRUE(IsFile(dir.File("via@f")));
  EXPECT_FALSE(fs::exists(dir.File("elsewhere/f")));
  EXPECT_TRUE(fs::is_directory(dir.File("dir@name")));
}

TEST(AtSignFilesTest, NothingMovesOutsideTheProgramsDirectory) {
  kvtest::TempDir dir;
  kvtest::WriteFile(dir.File("A@B"), "x");
  const fs::path saved = fs::current_path();
  // Being the working directory is not enough for its files to be moved.
  fs::current_path(dir.path());
  EXPECT_EQ(MoveAtSignFiles(), 0);
  fs::current_path(saved);
  EXPECT_TRUE(IsFile(dir.File("A@B")));
}

}  // namespace
