// Real keyboard and mouse input: a fixture game runs on SDL's x11 driver under an Xvfb
// server of its own, xdotool types and clicks into its window, and the game's handlers log
// what they saw. The "-record" file of that run, played back without any X events, makes
// the handlers log the same sequence.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "gamedata/asset_chunks.h"
#include "gamedata/game_data_writer.h"
#include "io/input.h"
#include "run/command_line.h"
#include "run/event_numbers.h"
#include "support/child_process.h"
#include "support/runner_harness.h"
#include "support/test_support.h"
#include "vm/compiled.h"

extern char** environ;

namespace {

constexpr const char* kXvfb = "/usr/bin/Xvfb";
constexpr const char* kXdotool = "/usr/bin/xdotool";

std::vector<std::string> g_log;
int g_step = 0;
std::string g_lastString;

void Log(const std::string& line) {
  g_log.push_back("step " + std::to_string(g_step) + ": " + line);
}

bool Logged(const std::string& text) {
  for (const std::string& line : g_log)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

RValue& OnStep(CInstance*, CInstance*, RValue& result, int, RValue**) {
  ++g_step;
  const std::string now = IO_GetKeyboardString();
  if (now != g_lastString) Log("keyboard_string \"" + now + "\"");
  g_lastString = now;
  return result;
}
RValue& OnKeyPress(CInstance*, CInstance*, RValue& result, int, RValue**) {
  Log("key press, keyboard_lastkey " + std::to_string(IO_GetLastKey()));
  return result;
}
RValue& OnLeftPressed(CInstance*, CInstance*, RValue& result, int, RValue**) {
  Log("left pressed");
  return result;
}
RValue& OnWheelUp(CInstance*, CInstance*, RValue& result, int, RValue**) {
  Log("wheel up");
  return result;
}

const char* const kNames[] = {"kvl_Object_obj_ears_Step_0", "kvl_Object_obj_ears_KeyPress_1",
                              "kvl_Object_obj_ears_Mouse_53", "kvl_Object_obj_ears_Mouse_60"};

void WriteEarsGame(const std::string& path) {
  gamedata::GameDataWriter w;
  gamedata::HeaderSpec header;
  header.gameName = "ears";
  header.displayName = "Ears";
  header.runtimeGeneration = 1;
  header.windowWidth = 320;
  header.windowHeight = 240;
  header.flags = 0x20;  // show the cursor
  header.roomOrder = {0};
  w.SetHeader(header);
  for (const char* name : kNames) {
    gamedata::CodeEntrySpec entry;
    entry.name = name;
    w.AddCodeEntry(entry);
  }
  gamedata::ObjectSpec ears;
  ears.name = "obj_ears";
  ears.events = {{.type = kEvStep, .sub = 0, .code = 0},
                 {.type = kEvKeyPress, .sub = 1, .code = 1},
                 {.type = kEvMouse, .sub = kEvGlobalLeftPress, .code = 2},
                 {.type = kEvMouse, .sub = kEvMouseWheelUp, .code = 3}};
  gamedata::WriteObjects(w, {ears});
  gamedata::RoomSpec room;
  room.name = "rm_ears";
  room.width = 320;
  room.height = 240;
  room.speed = 30;
  room.instances = {{.x = 0, .y = 0, .object = 0, .id = 100001}};
  gamedata::WriteRooms(w, {room});
  const std::vector<uint8_t> bytes = w.Build();
  kvtest::WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

int Spawn(const std::vector<std::string>& args, bool wait, int keepFd = -1) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  posix_spawn_file_actions_adddup2(&actions, devnull, 2);
  (void)keepFd;
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(devnull);
  if (rc != 0) return -1;
  if (!wait) return pid;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// An X server of the test's own, on the first free display it reports.
class XvfbServer {
 public:
  bool Start() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_ = Spawn({kXvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0", "800x600x24",
                  "-nolisten", "tcp", "-noreset"},
                 false, fds[1]);
    close(fds[1]);
    std::string number;
    char c;
    while (pid_ > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return false;
    display_ = ":" + number;
    return true;
  }
  ~XvfbServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

class InputPeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access(kXvfb, X_OK) != 0 || access(kXdotool, X_OK) != 0)
      GTEST_SKIP() << "needs Xvfb and xdotool";
    for (int i = 0; i < 4; ++i) functions_[i] = {kNames[i], nullptr, nullptr};
    functions_[0].function = OnStep;
    functions_[1].function = OnKeyPress;
    functions_[2].function = OnLeftPressed;
    functions_[3].function = OnWheelUp;
    game_ = dir_.File("ears.win");
    record_ = dir_.File("ears.rec");
    WriteEarsGame(game_);
  }
  void TearDown() override {
    g_InputRecording = g_InputPlayback = false;
    unsetenv("SDL_VIDEODRIVER");
  }
  void Reset() {
    g_log.clear();
    g_step = 0;
    g_lastString.clear();
  }
  // Frames run while xdotool works: a character it has to map to a spare key is only
  // readable while that mapping lasts. Then frames run until what the action causes has
  // reached the game (`arrived`), however long a loaded X server takes to deliver it
  // (bounded: a lost event leaves it to the checks after the run to name), and a few more.
  void Xdotool(kvtest::RunnerHarness& h, std::vector<std::string> args,
               const std::function<bool()>& arrived) {
    args.insert(args.begin(), kXdotool);
    const int pid = Spawn(args, false);
    ASSERT_GT(pid, 0);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      ticks_ += h.Tick(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << args[1];
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!arrived() && std::chrono::steady_clock::now() < until) {
      ticks_ += h.Tick(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ticks_ += h.Tick(4);
  }

  std::vector<std::string> PlayBackInChild() {
    setenv("KV_INPUT_PEER_TICKS", std::to_string(ticks_).c_str(), 1);
    setenv("KV_INPUT_PEER_RECORD", record_.c_str(), 1);
    setenv("KV_INPUT_PEER_GAME", game_.c_str(), 1);
    char self[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    EXPECT_GT(length, 0);
    std::string filter = "--gtest_filter=InputPeerTest.PlaybackHalf";
    kvtest::LeaveTestShard();
    char* argv[] = {self, filter.data(), nullptr};
    int out[2];
    EXPECT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, self, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    FILE* child = fdopen(out[0], "r");
    std::vector<std::string> lines;
    char buffer[512];
    while (child && fgets(buffer, sizeof buffer, child)) {
      std::string line = buffer;
      if (line.rfind("peer-log: ", 0) != 0) continue;
      line = line.substr(10);
      if (!line.empty() && line.back() == '\n') line.pop_back();
      lines.push_back(line);
    }
    if (child) fclose(child);
    int status = -1;
    if (pid > 0) waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    unsetenv("KV_INPUT_PEER_TICKS");
    return lines;
  }

  kvtest::TempDir dir_;
  std::string game_, record_;
  CompiledFunctionEntry functions_[4];
  int ticks_ = 0;
};

TEST_F(InputPeerTest, TypedAndClickedInputReachesTheHandlersAndPlaysBack) {
  XvfbServer x;
  ASSERT_TRUE(x.Start());
  setenv("DISPLAY", x.display().c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);

  Reset();
  g_InputRecording = true;
  CmdLine_SetString(&g_InputRecordFile, record_.c_str());
  {
    kvtest::RunnerHarness h(functions_, 4);
    ASSERT_TRUE(h.StartWithDrawing(game_));
    ticks_ += h.Tick(4);  // the first presented frame shows the window
    // Input goes to the window under the pointer: none is sent before the window shows.
    Xdotool(h, {"search", "--sync", "--onlyvisible", "--name", "Ears"}, [] { return true; });
    // --sync returns once the pointer is there: nothing of the game's waits on the move.
    Xdotool(h, {"mousemove", "--sync", "400", "300"}, [] { return true; });
    Xdotool(h, {"key", "a"}, [] { return g_lastString == "a"; });
    Xdotool(h, {"type", "--delay", "400", "\xC3\xA9"}, [] { return g_lastString == "a\xC3\xA9"; });
    // Press and release in steps of their own: a click inside one step is released only.
    Xdotool(h, {"mousedown", "1"}, [] { return Logged("left pressed"); });
    Xdotool(h, {"mouseup", "1"}, [] { return !IO_MouseButtonDown(1, 0); });
    Xdotool(h, {"click", "4"}, [] { return Logged("wheel up"); });
    h.Finish();
  }
  const std::vector<std::string> live = g_log;
  std::string all;
  for (const std::string& l : live) all += l + "\n";
  auto has = [&](const std::string& text) { return all.find(text) != std::string::npos; };
  EXPECT_TRUE(has("key press, keyboard_lastkey 65")) << all;
  EXPECT_TRUE(has("keyboard_string \"a\xC3\xA9\"")) << all;
  int pressedSteps = 0, wheelSteps = 0;
  for (const std::string& l : live) {
    pressedSteps += l.find("left pressed") != std::string::npos;
    wheelSteps += l.find("wheel up") != std::string::npos;
  }
  EXPECT_EQ(pressedSteps, 1) << all;
  EXPECT_EQ(wheelSteps, 1) << all;

  // Played back on the offscreen driver, with no X events at all, by a runner of its own.
  unsetenv("DISPLAY");
  EXPECT_EQ(PlayBackInChild(), live);
}

// The playback half, run by the test above in a process of its own (started with the
// environment below); skipped otherwise.
TEST_F(InputPeerTest, PlaybackHalf) {
  const char* ticks = getenv("KV_INPUT_PEER_TICKS");
  if (!ticks) GTEST_SKIP() << "run by TypedAndClickedInputReachesTheHandlersAndPlaysBack";
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  g_InputPlayback = true;
  CmdLine_SetString(&g_InputRecordFile, getenv("KV_INPUT_PEER_RECORD"));
  Reset();
  kvtest::RunnerHarness h(functions_, 4);
  ASSERT_TRUE(h.StartWithDrawing(getenv("KV_INPUT_PEER_GAME")));
  const int n = atoi(ticks);
  EXPECT_EQ(h.Tick(n), n);
  h.Finish();
  for (const std::string& line : g_log) printf("peer-log: %s\n", line.c_str());
  fflush(stdout);
}

}  // namespace
