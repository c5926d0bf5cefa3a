// The process-wide services of the entry point: scheduler, paths, the message pump and
// the crash report's names.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "assets/game_header.h"
#include "core/timing.h"
#include "platform/crash/crash.h"
#include "run/command_line.h"
#include "run/platform_paths.h"
#include "run/runner_state.h"
#include "run/scheduler.h"
#include "run/startup.h"
#include "support/test_support.h"

namespace {

// 0xFFFFFFFF is the reading for "no resolution set". The margin drops from 10 to 4 for a
// resolution of 4, but stays at 10 for 50, so a resolution only ever lowers it here. Setting 0
// ends the current resolution and sets no new one.
TEST(SchedulerTest, NoResolutionUntilOneIsSetAndTheMarginFollowsIt) {
  EXPECT_EQ(Scheduler_GetResolution(), 0xFFFFFFFFu);
  g_SleepMargin = 10;
  Scheduler_SetResolution(4);
  EXPECT_EQ(Scheduler_GetResolution(), 4u);
  EXPECT_EQ(g_SleepMargin, 4);
  Scheduler_SetResolution(50);  // ends the previous one first, restoring the margin
  EXPECT_EQ(Scheduler_GetResolution(), 50u);
  EXPECT_EQ(g_SleepMargin, 10);
  Scheduler_SetResolution(0);
  EXPECT_EQ(Scheduler_GetResolution(), 0xFFFFFFFFu);
  EXPECT_EQ(g_SleepMargin, 10);
}

TEST(PathsTest, SavePrefixFollowsTheDataFolder) {
  kvtest::TempDir dir;
  const char* home = getenv("HOME");
  // The value is copied because the pointer from getenv may no longer be valid once setenv changes
  // HOME.
  const std::string savedHome = home ? home : "";
  g_GameHeader.gameName.clear();
  setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
  Platform_ResetSavePrefix();
  EXPECT_STREQ(Platform_GetSaveDirectory(), "");  // no game name yet
  // There is no reset between the empty answer and the next call, so an empty prefix must not be
  // kept, while a prefix once found is.
  g_GameHeader.gameName = "Philtrone";
  EXPECT_EQ(std::string(Platform_GetSaveDirectory()), dir.path() + "/Philtrone/");
  setenv("XDG_DATA_HOME", "/elsewhere", 1);
  EXPECT_EQ(std::string(Platform_GetSaveDirectory()), dir.path() + "/Philtrone/");  // kept

  Platform_ResetSavePrefix();
  setenv("XDG_DATA_HOME", "relative/path", 1);  // not an absolute path: ignored
  setenv("HOME", dir.path().c_str(), 1);
  EXPECT_EQ(std::string(Platform_GetSaveDirectory()), dir.path() + "/.local/share/Philtrone/");

  unsetenv("XDG_DATA_HOME");
  setenv("HOME", savedHome.c_str(), 1);
  Platform_ResetSavePrefix();
  g_GameHeader.gameName.clear();
}

// The directory is the path up to and including its last slash, and a bare file name gives "/".
// The global path is set back to null so that it doesn't carry over.
TEST(PathsTest, GameDirectoryAndProgramPath) {
  CmdLine_SetString(&g_GameFilePath, "/games/demo/data.win");
  Platform_ResetGameDirectory();
  EXPECT_STREQ(Platform_GetGameDirectory(), "/games/demo/");
  CmdLine_SetString(&g_GameFilePath, "data.win");
  Platform_ResetGameDirectory();
  EXPECT_STREQ(Platform_GetGameDirectory(), "/");
  CmdLine_SetString(&g_GameFilePath, nullptr);
  Platform_ResetGameDirectory();
  const std::string program = Platform_GetProgramPath();
  EXPECT_EQ(program.substr(program.rfind('/') + 1), "test_run");
}

// The first ProcessMessages call must come before raise, because it installs the handler. Without
// one, SIGTERM would end the test process itself.
TEST(MessagesTest, QuitRecordsAndStopSignalsEndTheRun) {
  g_RunState = 1;
  g_QuitRequested = 0;
  Runner_PostQuit();
  ProcessMessages();
  EXPECT_EQ(g_RunState, 0);
  EXPECT_EQ(g_QuitRequested, 1);

  g_RunState = 1;
  g_QuitRequested = 0;
  raise(SIGTERM);  // ProcessMessages has installed the stop handler
  ProcessMessages();
  EXPECT_EQ(g_RunState, 0);
  EXPECT_EQ(g_QuitRequested, 1);
  g_QuitRequested = 0;
}

// A slash or a backslash at the end counts as a separator already present, and an empty directory
// gets none, which keeps the name relative.
TEST(CrashTest, DumpNamesAddOneSeparator) {
  struct {
    const char* directory;
    const char* expected;
  } cases[] = {{"/tmp/d", "/tmp/d/u.dmp"},
               {"/tmp/d/", "/tmp/d/u.dmp"},
               {"C:\\d\\", "C:\\d\\u.dmp"},
               {"", "u.dmp"}};
  for (const auto& c : cases) {
    char name[64];
    ASSERT_TRUE(Crash_DumpFileName(c.directory, "u", name, sizeof name));
    EXPECT_STREQ(name, c.expected);
  }
  char tiny[8];
  // The full name "/tmp/d/u.dmp" needs 12 characters and a terminator, so 8 bytes must give a
  // failure and not a cut-off name.
  EXPECT_FALSE(Crash_DumpFileName("/tmp/d", "u", tiny, sizeof tiny));
}

TEST(CrashTest, UuidsAreFreshVersionFourTexts) {
  // A UUID's text is 36 characters, and one more byte holds the terminator. Position 14 is the
  // version digit, and position 19 carries the variant, which allows only 8, 9, a or b.
  char a[37], b[37];
  Crash_MakeUuid(a);
  Crash_MakeUuid(b);
  EXPECT_STRNE(a, b);
  const std::string text = a;
  ASSERT_EQ(text.size(), 36u);
  EXPECT_EQ(text[8], '-');
  EXPECT_EQ(text[14], '4');
  EXPECT_NE(std::string("89ab").find(text[19]), std::string::npos);
}

TEST(CrashTest, OnlyTheProgramAndTheLoaderKeepTheirData) {
  Crash_Install(CrashSettings{}, nullptr);
  EXPECT_TRUE(Crash_IsKeptModule(Platform_GetProgramPath()));
  // Another folder and other letter case still match, so the comparison uses the file name alone
  // and ignores case.
  EXPECT_TRUE(Crash_IsKeptModule("/some/where/TEST_RUN"));
  EXPECT_TRUE(Crash_IsKeptModule("/usr/lib/x86_64-linux-gnu/ld-linux-x86-64.so.2"));
  EXPECT_FALSE(Crash_IsKeptModule("/usr/lib/x86_64-linux-gnu/libc.so.6"));
  EXPECT_FALSE(Crash_IsKeptModule(nullptr));
}

}  // namespace
