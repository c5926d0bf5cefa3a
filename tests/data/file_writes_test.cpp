// Files are written whole or not at all: a writer killed half-way or stopped by a
// file-size limit leaves the previous file as it was, and every built-in that writes
// says that it failed.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/console.h"
#include "data/buffer.h"
#include "data/buffer_async.h"
#include "data/buffer_table.h"
#include "data/file_atomic.h"
#include "data/highscore.h"
#include "data/zip_unzip.h"
#include "file_test_util.h"

using namespace filetest;

namespace {

struct FileWritesCaptureConsole : tagIConsole {
  std::string text;
  void Output(const char* format, ...) override {
    char line[2048];
    va_list ap;
    va_start(ap, format);
    vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    text += line;
  }
};

// Lowers the soft file-size limit for the life of the object.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit lower = saved_;
    lower.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lower);
  }
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }

 private:
  rlimit saved_;
};

class FileWritesTest : public FileTest {
 protected:
  void SetUp() override {
    FileTest::SetUp();
    kvtest::EnsureBuiltins("buffer_create", Buffer_RegisterFunctions);
    console_ = DebugConsole;
    DebugConsole = &capture_;
  }
  void TearDown() override {
    DebugConsole = console_;
    AsyncGroup_Reset();
    Buffer_FreeAll();
    HighScore_Free();
    FileTest::TearDown();
  }
  // Names in the save area's folder that are not the given files: temporary files left.
  std::vector<std::string> Leftovers(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
      if (e.path().filename().string()[0] == '.') names.push_back(e.path().filename().string());
    return names;
  }
  int BufferOf(const std::string& bytes) {
    int b = int(Num(Call("buffer_create", {RValue(int(bytes.size())), RValue(1), RValue(1)})));
    for (char c : bytes) Call("buffer_write", {RValue(b), RValue(1), RValue(int(uint8_t(c)))});
    return b;
  }

  tagIConsole* console_ = nullptr;
  FileWritesCaptureConsole capture_;
};

TEST_F(FileWritesTest, AWriterKilledAfterItsFirstBlockLeavesTheOldFileWhole) {
  const std::string old = "the previous save";
  ASSERT_TRUE(LoadSave_WriteSaveFile("slot.sav", old.data(), int32_t(old.size())));
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    AtomicFileWriter w((save_ + "/slot.sav").c_str());
    std::string block(1 << 20, 'n');
    w.Write(block.data(), block.size());
    if (write(ready[1], "x", 1) != 1) _exit(2);
    for (;;) pause();
  }
  close(ready[1]);
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);
  kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(kvtest::ReadFile(save_ + "/slot.sav"), old);
  // The killed writer's temporary file is still there, beside another name's temporary
  // file and a file that only looks like one.
  ASSERT_EQ(Leftovers(save_).size(), 1u);
  const std::string killed = Leftovers(save_)[0];
  Save(".other.sav.AbCdEf", "o");
  Save(".slot.sav.notours", "n");
  // The next save of the same name replaces the file whole and removes the stale
  // temporary file, but not the temporary file of a save of that name being written now.
  AtomicFileWriter live((save_ + "/slot.sav").c_str());
  ASSERT_TRUE(live.Write("live", 4));
  std::string next(3 << 20, 'z');
  EXPECT_TRUE(LoadSave_WriteSaveFile("slot.sav", next.data(), int32_t(next.size())));
  EXPECT_EQ(kvtest::ReadFile(save_ + "/slot.sav"), next);
  // The live writer's own temporary name is random, so it may sort anywhere.
  std::vector<std::string> left = Leftovers(save_);
  ASSERT_EQ(left.size(), 3u) << killed;
  const auto has = [&](const std::string& name) {
    return std::find(left.begin(), left.end(), name) != left.end();
  };
  EXPECT_TRUE(has(".other.sav.AbCdEf"));
  EXPECT_TRUE(has(".slot.sav.notours"));
  EXPECT_FALSE(has(killed));
  live.Abort();
}

TEST_F(FileWritesTest, UnderAFileSizeLimitEveryWriterFailsAndKeepsTheOldFile) {
  const std::string old = "old";
  const std::string big(8192, 'B');
  Save("zip/big.txt", "");  // the archive below is made before the limit
  int code = -1;
  kvtest::RunPython("import zipfile\nwith zipfile.ZipFile(r'" + save_ +
                        "/big.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
                        "    z.writestr('big.txt', b'B' * 8192)\n",
                    &code);
  ASSERT_EQ(code, 0);
  Save("src.bin", big);
  struct Case {
    const char* what;
    std::string file;              // inside the save area, holding `old` before
    std::function<bool()> failed;  // runs the writer; true when it reported failure
  } cases[] = {
      {"LoadSave_WriteSaveFile", "whole.bin",
       [&] { return !LoadSave_WriteSaveFile("whole.bin", big.data(), int32_t(big.size())); }},
      {"buffer_save", "buf.bin",
       [&] {
         return Num(Call("buffer_save", {RValue(BufferOf(big)), RValue("buf.bin")})) == -1;
       }},
      {"buffer_save_async", "default/async.bin",
       [&] {
         int b = BufferOf(big);
         Call("buffer_save_async", {RValue(b), RValue("async.bin"), RValue(0), RValue(8192)});
         ASYNC_SAVE_LOAD_REQ_CONTEXT* r = AsyncGroup_TakeQueued();
         if (r == nullptr) return false;
         AsyncGroup_Process(r);
         bool failed = r->outcome == 0;
         delete r;
         return failed;
       }},
      {"ds_map_secure_save", "map.dat",
       [&] {
         RValue m = Call("ds_map_create");
         Call("ds_map_add", {m, RValue("k"), RValue(big.c_str())});
         return Num(Call("ds_map_secure_save", {m, RValue("map.dat")})) == -1;
       }},
      {"file_copy", "copy.bin",
       [&] {
         return Num(Call("file_copy", {RValue("src.bin"), RValue("copy.bin")})) == -1;
       }},
      {"ini_close", "cfg.ini",
       [&] {
         Call("ini_open", {RValue("cfg.ini")});
         Call("ini_write_string", {RValue("s"), RValue("k"), RValue(big.c_str())});
         Call("ini_close");
         return capture_.text.find("cfg.ini") != std::string::npos;
       }},
      {"file_text_close", "text.txt",
       [&] {
         RValue f = Call("file_text_open_write", {RValue("text.txt")});
         Call("file_text_write_string", {f, RValue(big.c_str())});
         Call("file_text_close", {f});
         return capture_.text.find("text.txt") != std::string::npos;
       }},
      {"high scores", "hiscore.dat",
       [&] {
         HighScore_Clear();  // a table left full of higher scores would take none of these
         for (int i = 0; i < 10; ++i)
           HighScore_Add(std::string(200, char('a' + i)).c_str(), 10 + i);
         return !HighScore_Save();
       }},
      {"zip_unzip", "zip/big.txt",
       [&] {
         Call("zip_unzip", {RValue("big.zip"), RValue("zip")});
         return capture_.text.find("big.txt") != std::string::npos;
       }},
  };
  for (const Case& c : cases) Save(c.file, old);
  {
    FileSizeLimit limit(1024);
    for (const Case& c : cases) {
      capture_.text.clear();
      EXPECT_TRUE(c.failed()) << c.what;
      // The writer names the file and the system's reason.
      EXPECT_NE(capture_.text.find("too large"), std::string::npos)
          << c.what << ": " << capture_.text;
    }
  }
  for (const Case& c : cases) {
    EXPECT_EQ(kvtest::ReadFile(save_ + "/" + c.file), old) << c.what;
    std::string folder = save_ + "/" + c.file.substr(0, c.file.find_last_of('/') + 1);
    EXPECT_EQ(Leftovers(folder), std::vector<std::string>()) << c.what;
  }
}

TEST_F(FileWritesTest, FailuresBeforeTheRenameLeaveNoTemporaryFile) {
  // A directory where the file should go: the rename fails, the temporary file goes.
  std::filesystem::create_directories(save_ + "/taken.sav");
  EXPECT_FALSE(LoadSave_WriteSaveFile("taken.sav", "abc", 3));
  EXPECT_TRUE(std::filesystem::is_directory(save_ + "/taken.sav"));
  EXPECT_EQ(Leftovers(save_), std::vector<std::string>());
  EXPECT_NE(capture_.text.find(save_ + "/taken.sav"), std::string::npos) << capture_.text;
  // A writer dropped before its commit leaves nothing.
  {
    AtomicFileWriter w((save_ + "/never.sav").c_str());
    EXPECT_TRUE(w.Write("abc", 3));
  }
  EXPECT_FALSE(Exists(save_ + "/never.sav"));
  EXPECT_EQ(Leftovers(save_), std::vector<std::string>());
  // A replaced file keeps its permissions; a new one gets what a plain create gives.
  Save("mode.sav", "x");
  chmod((save_ + "/mode.sav").c_str(), 0640);
  EXPECT_TRUE(LoadSave_WriteSaveFile("mode.sav", "yy", 2));
  struct stat st;
  ASSERT_EQ(stat((save_ + "/mode.sav").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(FileWritesTest, TextOpenedForWritingUnderARefusedNameGivesMinusOne) {
  EXPECT_EQ(Num(Call("file_text_open_write", {RValue("/etc/kv_refused.txt")})), -1);
  EXPECT_EQ(Num(Call("file_text_open_append", {RValue("../kv_refused.txt")})), -1);
  RValue ok = Call("file_text_open_write", {RValue("fine.txt")});
  EXPECT_GE(Num(ok), 1);
  Call("file_text_close", {ok});
  EXPECT_TRUE(Exists(save_ + "/fine.txt"));
}

}  // namespace
