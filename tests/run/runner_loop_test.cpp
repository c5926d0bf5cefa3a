// The fixture runner plays a two-room game to its end: start-up, the first room, a switch
// carrying the persistent walker, counted frames and game_end(3).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "run/fixture_games.h"
#include "support/test_support.h"

namespace {

constexpr int kStepsPerRoom = 6;

// Each line must appear after the one before it.
void RunnerLoopExpectInOrder(const std::string& text, const std::vector<std::string>& lines) {
  size_t at = 0;
  for (const std::string& line : lines) {
    const size_t found = text.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing in order: " << line << "\nin:\n" << text;
    at = found + line.size();
  }
}

class RunnerLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_DATA_HOME", dir_.File("save").c_str(), 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("KV_FIXTURE_ROOM_STEPS", std::to_string(kStepsPerRoom).c_str(), 1);
    unsetenv("KV_FIXTURE_FOREVER");
    unsetenv("KV_FIXTURE_CALL");
  }
  void TearDown() override {
    unsetenv("KV_FIXTURE_ROOM_STEPS");
    unsetenv("KV_FIXTURE_FOREVER");
  }
  kvtest::TempDir dir_;
};

TEST_F(RunnerLoopTest, PlaysTwoRoomsAndEndsWithTheGamesExitCode) {
  struct Case {
    const char* what;
    bool newer;
    int speed;  // room speed 30 for the older header, game speed 60 for the newer one
  };
  for (const Case& c : {Case{"older header", false, 30}, Case{"newer header", true, 60}}) {
    SCOPED_TRACE(c.what);
    const std::string game = dir_.File(c.newer ? "newer.win" : "older.win");
    kvtest::WriteTwoRoomGame(game, c.newer);
    int code = -1;
    const auto start = std::chrono::steady_clock::now();
    const std::string out = kvtest::RunCommand({KV_RUNNER_FIXTURE, "-game", game}, &code);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(code, 3) << out;
    const int frames = 2 * kStepsPerRoom;
    RunnerLoopExpectInOrder(
        out, {"game start\n", "room start 0\n",
              "**********************************.\nEntering main loop.\n"
              "**********************************.\nCurrent Memory Stats\n",
              "room start 1\n", "game end after " + std::to_string(frames) + " steps\n"});
    // Paced frames cannot finish sooner than the speed allows.
    EXPECT_GE(seconds, double(frames - 1) / c.speed);
  }
}

// A second Runner_Main in one process starts afresh: the quit the end of the first one
// posted is not read as the second one's, and both play every frame.
TEST_F(RunnerLoopTest, TwoRunsInOneProcessEachPlayTheirFrames) {
  const std::string game = dir_.File("older.win");
  kvtest::WriteTwoRoomGame(game, false);
  setenv("KV_FIXTURE_RUNS", "2", 1);
  int code = -1;
  const std::string out = kvtest::RunCommand({KV_RUNNER_FIXTURE, "-game", game}, &code);
  unsetenv("KV_FIXTURE_RUNS");
  EXPECT_EQ(code, 3) << out;
  const std::string end = "game end after " + std::to_string(2 * kStepsPerRoom) + " steps\n";
  RunnerLoopExpectInOrder(out, {"game start\n", "room start 1\n", end, "game start\n",
                                "room start 0\n", "room start 1\n", end});
}

TEST_F(RunnerLoopTest, APlayedGameLeaksNothing) {
  const std::string game = dir_.File("older.win");
  kvtest::WriteTwoRoomGame(game, false);
  int code = -1;
  const std::string out = kvtest::RunCommand({KV_RUNNER_FIXTURE_LSAN, "-game", game}, &code);
  EXPECT_EQ(code, 3) << out;  // the leak checker ends the process with 23 when something leaked
}

// Starts the runner with its standard output on a pipe; returns the pid.
pid_t Spawn(const std::vector<std::string>& argv, int* outFd) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(fds[1]);
  *outFd = fds[0];
  return pid;
}

TEST_F(RunnerLoopTest, SigtermEndsTheRunWithItsGameEndEvents) {
  setenv("KV_FIXTURE_FOREVER", "1", 1);
  const std::string game = dir_.File("forever.win");
  kvtest::WriteTwoRoomGame(game, true);
  int fd = -1;
  const pid_t pid = Spawn({KV_RUNNER_FIXTURE, "-game", game}, &fd);
  ASSERT_GT(pid, 0);
  std::string out;
  char buffer[4096];
  bool signalled = false;
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
    out.append(buffer, size_t(n));
    if (!signalled && out.find("stepping\n") != std::string::npos) {
      kill(pid, SIGTERM);
      signalled = true;
    }
  }
  close(fd);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(signalled) << out;
  ASSERT_TRUE(WIFEXITED(status)) << out;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(out.find("game end after "), std::string::npos) << out;
}

}  // namespace
