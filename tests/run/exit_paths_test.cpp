// How the game executable ends as a user meets it: the build's own game under -headless,
// a game file that fails its integrity check, a fatal script error and a missing
// display, each with its exit code and what it says on standard error.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "gamedata/asset_chunks.h"
#include "gamedata/game_data_writer.h"
#include "gamedata/inkstand_library.h"
#include "run/runner_fixture_functions.h"
#include "support/test_support.h"

extern char** environ;

namespace {

// A child process with its standard output and standard error in two files.
struct ExitPathsChild {
  pid_t pid = -1;
  std::string outPath, errPath;
  int status = 0;
  bool ended = false;

  // `env` entries replace the inherited ones of the same name; an entry without '='
  // removes the variable.
  bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
             const kvtest::TempDir& dir) {
    outPath = dir.File("out.txt");
    errPath = dir.File("err.txt");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    std::vector<std::string> argStore = argv, envStore;
    std::vector<char*> args, envp;
    for (std::string& a : argStore) args.push_back(a.data());
    args.push_back(nullptr);
    auto nameOf = [](const std::string& e) { return e.substr(0, e.find('=')); };
    for (const std::string& e : env)
      if (e.find('=') != std::string::npos) envStore.push_back(e);
    for (char** e = environ; *e; ++e) {
      bool replaced = false;
      for (const std::string& mine : env) replaced |= nameOf(*e) == nameOf(mine);
      if (!replaced) envStore.push_back(*e);
    }
    for (std::string& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);
    const bool started =
        posix_spawn(&pid, argStore[0].c_str(), &actions, nullptr, args.data(), envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    return started;
  }

  // True when the process ended by itself within the time.
  bool WaitFor(int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!ended && std::chrono::steady_clock::now() < deadline) {
      if (waitpid(pid, &status, WNOHANG) == pid) ended = true;
      if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return ended;
  }

  // Asks the process to end, then makes it.
  void Terminate() {
    if (ended || pid <= 0) return;
    kill(pid, SIGTERM);
    if (!WaitFor(10)) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ended = true;
    }
  }

  int ExitCode() const { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
  std::string Out() const { return kvtest::ReadFile(outPath); }
  std::string Err() const { return kvtest::ReadFile(errPath); }

  ~ExitPathsChild() {
    if (!ended && pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
  }
};

std::string ExitPathsBuiltGame() {
  std::string path = KV_PHILTRONE;
  return path.substr(0, path.rfind('/') + 1) + "data.win";
}

std::vector<uint8_t> ExitPathsOneRoomGame() {
  gamedata::GameDataWriter w;
  gamedata::HeaderSpec header;
  header.gameName = "fixture_exit";
  header.roomOrder = {0};
  w.SetHeader(header);
  // The executable's compiled functions bind to the file's code entries one for one.
  gamedata::AddInkstandLibrary(w, {});
  gamedata::RoomSpec room;
  room.name = "rm_only";
  gamedata::WriteRooms(w, {room});
  return w.Build();
}

class ExitPathsTest : public ::testing::Test {
 protected:
  std::vector<std::string> Env() const {
    return {"XDG_DATA_HOME=" + dir_.File("save"), "SDL_AUDIODRIVER=dummy"};
  }
  kvtest::TempDir dir_;
};

// The game runs its rooms with nothing drawn: no display is needed, and it is still
// running when it is asked to end.
TEST_F(ExitPathsTest, HeadlessRunsTheBuildsOwnGameUntilItIsEnded) {
  ExitPathsChild game;
  std::vector<std::string> env = Env();
  env.insert(env.end(), {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"});
  ASSERT_TRUE(game.Start({KV_PHILTRONE, "-headless", "-game", ExitPathsBuiltGame()}, env, dir_));
  const bool endedByItself = game.WaitFor(3);
  game.Terminate();
  const std::string out = game.Out(), err = game.Err();
  EXPECT_FALSE(endedByItself) << "exit code " << game.ExitCode() << "\n" << err << out;
  EXPECT_EQ(game.ExitCode(), 0) << err;
  EXPECT_NE(out.find("Entering main loop."), std::string::npos) << out;
  EXPECT_EQ(err.find("ERROR"), std::string::npos) << err;
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
}

struct ExitPathsIntegrityCase {
  const char* name;
  uint32_t offset;  // in the header chunk's data
};

class ExitPathsIntegrityTest : public ExitPathsTest,
                               public ::testing::WithParamInterface<ExitPathsIntegrityCase> {};

// The file loads, and its first frame finds the header changed: the game ends as
// game_end ends it, and says why with a non-zero exit code.
TEST_P(ExitPathsIntegrityTest, AFlippedHeaderByteEndsTheGameWithTheReason) {
  std::vector<uint8_t> file = ExitPathsOneRoomGame();
  const long header = gamedata::FindChunk(file, "GEN8");
  ASSERT_GT(header, 0);
  file[size_t(header) + GetParam().offset] ^= 0x01;
  const std::string path = dir_.File("flipped.win");
  kvtest::WriteFile(path, std::string(file.begin(), file.end()));
  ExitPathsChild game;
  ASSERT_TRUE(game.Start({KV_PHILTRONE, "-headless", "-game", path}, Env(), dir_));
  ASSERT_TRUE(game.WaitFor(30)) << game.Err();
  EXPECT_EQ(game.ExitCode(), 1) << game.Err();
  EXPECT_NE(game.Err().find("The game " + path + " failed its integrity check"), std::string::npos)
      << game.Err();
}

INSTANTIATE_TEST_SUITE_P(Bytes, ExitPathsIntegrityTest,
                         ::testing::Values(ExitPathsIntegrityCase{"DebugByte", 0},
                                           ExitPathsIntegrityCase{"StoredValue", 96}),
                         [](const auto& info) { return std::string(info.param.name); });

// The same file unchanged runs on (the check fails only damaged headers).
TEST_F(ExitPathsTest, AnUndamagedHeaderPassesTheIntegrityCheck) {
  const std::vector<uint8_t> file = ExitPathsOneRoomGame();
  const std::string path = dir_.File("good.win");
  kvtest::WriteFile(path, std::string(file.begin(), file.end()));
  ExitPathsChild game;
  ASSERT_TRUE(game.Start({KV_PHILTRONE, "-headless", "-game", path}, Env(), dir_));
  EXPECT_FALSE(game.WaitFor(2)) << game.Err();
  game.Terminate();
  EXPECT_EQ(game.ExitCode(), 0) << game.Err();
  EXPECT_EQ(game.Err().find("integrity"), std::string::npos) << game.Err();
}

// The report of the error that ends the game reaches standard error, not only the
// console on standard output.
TEST_F(ExitPathsTest, AFatalScriptErrorIsReportedOnStandardError) {
  gamedata::GameDataWriter w;
  w.SetHeader(gamedata::HeaderSpec{});
  for (const char* name : kFixtureNames) {
    gamedata::CodeEntrySpec entry;
    entry.name = name;
    w.AddCodeEntry(entry);
  }
  const std::vector<uint8_t> bytes = w.Build();
  const std::string path = dir_.File("a.win");
  kvtest::WriteFile(path, std::string(bytes.begin(), bytes.end()));
  std::vector<std::string> env = Env();
  env.push_back("KV_FIXTURE_CALL=_throw");
  ExitPathsChild runner;
  ASSERT_TRUE(runner.Start({KV_RUNNER_FIXTURE, "-headless", "-game", path}, env, dir_));
  ASSERT_TRUE(runner.WaitFor(30));
  EXPECT_EQ(runner.ExitCode(), 1);
  const std::string err = runner.Err();
  EXPECT_NE(err.find("ERROR!!! :: "), std::string::npos) << err;
  EXPECT_NE(err.find("fixture error 42"), std::string::npos) << err;
}

// Without any display SDL would fall back to its offscreen driver and run the game
// where nobody sees it: the window is refused unless that driver was asked for.
TEST_F(ExitPathsTest, NoDisplayRefusesTheWindowAndSaysWhatToDo) {
  const std::vector<uint8_t> file = ExitPathsOneRoomGame();
  const std::string path = dir_.File("game.win");
  kvtest::WriteFile(path, std::string(file.begin(), file.end()));
  std::vector<std::string> env = Env();
  env.insert(env.end(), {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"});
  ExitPathsChild game;
  ASSERT_TRUE(game.Start({KV_PHILTRONE, "-game", path}, env, dir_));
  ASSERT_TRUE(game.WaitFor(30)) << game.Err();
  EXPECT_EQ(game.ExitCode(), 1) << game.Err();
  EXPECT_NE(
      game.Err().find("No display to open the game window on: set DISPLAY, or run with -headless"),
      std::string::npos)
      << game.Err();
  EXPECT_EQ(game.Out().find("Entering main loop."), std::string::npos) << game.Out();
}

// With DISPLAY naming a display whose server is gone, the line names that display instead of
// asking for DISPLAY to be set.
TEST_F(ExitPathsTest, ADisplayWhoseServerIsGoneIsNamed) {
  int number = 900;
  const auto taken = [](int n) {
    const std::string x = std::to_string(n);
    return access(("/tmp/.X11-unix/X" + x).c_str(), F_OK) == 0 ||
           access(("/tmp/.X" + x + "-lock").c_str(), F_OK) == 0;
  };
  while (number < 1000 && taken(number)) ++number;
  ASSERT_LT(number, 1000);
  const std::vector<uint8_t> file = ExitPathsOneRoomGame();
  const std::string path = dir_.File("game.win");
  kvtest::WriteFile(path, std::string(file.begin(), file.end()));
  std::vector<std::string> env = Env();
  env.insert(env.end(),
             {"DISPLAY=:" + std::to_string(number), "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"});
  ExitPathsChild game;
  ASSERT_TRUE(game.Start({KV_PHILTRONE, "-game", path}, env, dir_));
  ASSERT_TRUE(game.WaitFor(30)) << game.Err();
  EXPECT_EQ(game.ExitCode(), 1) << game.Err();
  const std::string named = ":" + std::to_string(number) + " (DISPLAY)";
  EXPECT_NE(game.Err().find(named), std::string::npos) << game.Err();
  EXPECT_EQ(game.Err().find("set DISPLAY,"), std::string::npos) << game.Err();
  EXPECT_EQ(game.Out().find("Entering main loop."), std::string::npos) << game.Out();
}

}  // namespace
