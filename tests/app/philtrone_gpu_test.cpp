// The executable under SDL's offscreen driver: on a fixture game it opens its drawing
// device and ends cleanly when terminated; started as the play command starts it, on the
// game files the build put beside it, it runs the game with no script error.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "gamedata/asset_chunks.h"
#include "gamedata/game_data_writer.h"
#include "gamedata/inkstand_library.h"
#include "support/child_process.h"
#include "support/test_support.h"

extern char** environ;

namespace {

void WriteOneRoomGame(const std::string& path) {
  gamedata::GameDataWriter w;
  gamedata::HeaderSpec header;
  header.gameName = "fixture_window";
  header.runtimeGeneration = 2;
  header.gameSpeed = 60;
  header.roomOrder = {0};
  w.SetHeader(header);
  // The executable's compiled functions bind to the file's code entries one for one.
  gamedata::AddInkstandLibrary(w, {});
  gamedata::RoomSpec room;
  room.name = "rm_only";
  room.speed = 60;
  gamedata::WriteRooms(w, {room});
  const std::vector<uint8_t> bytes = w.Build();
  kvtest::WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

TEST(PhiltroneProcessTest, OpensItsDeviceAndEndsCleanlyOnTerminate) {
  kvtest::TempDir dir;
  const std::string game = dir.File("game.win");
  const std::string log = dir.File("out.txt");
  WriteOneRoomGame(game);
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("XDG_DATA_HOME", dir.File("save").c_str(), 1);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<std::string> argv = {KV_PHILTRONE, "-game", game, "-noaudio"};
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, KV_PHILTRONE, &actions, nullptr, args.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);

  bool opened = false;
  for (int i = 0; i < 300 && !opened; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    opened = kvtest::ReadFile(log).find("DirectX11: Using") != std::string::npos;
  }
  // A few frames more, then the request to end.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  const std::string out = kvtest::ReadFile(log);
  EXPECT_TRUE(opened) << out;
  ASSERT_TRUE(WIFEXITED(status)) << out;
  EXPECT_EQ(WEXITSTATUS(status), 0) << out;
}

TEST(PhiltroneProcessTest, RunsTheGameBesideItForFiveSecondsWithoutAScriptError) {
  kvtest::TempDir dir;
  const std::string log = dir.File("out.txt");
  const pid_t game = kvtest::Spawn(
      {KV_PHILTRONE},
      {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy", "XDG_DATA_HOME=" + dir.File("save")},
      log, dir.path());  // started from outside its folder
  ASSERT_GT(game, 0);
  std::this_thread::sleep_for(std::chrono::seconds(5));
  int status = 0;
  const bool running = waitpid(game, &status, WNOHANG) == 0;
  if (running) kill(game, SIGTERM);
  const bool ended = running ? kvtest::WaitFor(game, 10, &status) : true;
  if (!ended) kvtest::Stop(game);
  const std::string out = kvtest::ReadFile(log);
  EXPECT_TRUE(running) << "it ended by itself\n" << out;
  ASSERT_TRUE(ended) << out;
  ASSERT_TRUE(WIFEXITED(status)) << out;
  EXPECT_EQ(WEXITSTATUS(status), 0) << out;
  EXPECT_NE(out.find("Entering main loop."), std::string::npos) << out;
  for (const char* fault : {"ERROR", "Failed to load", "not found", "Unable to find"})
    EXPECT_EQ(out.find(fault), std::string::npos) << fault << "\n" << out;
}

}  // namespace
