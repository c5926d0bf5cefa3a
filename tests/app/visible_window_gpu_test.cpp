// The executable on a real X display: under Xvfb it starts on the first-frame scene's
// game file, its window is found by its title, a screenshot taken from outside the
// process shows the scene at the window's position, and SIGTERM ends it cleanly.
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

#include "first_frame_check.h"
#include "gamedata/first_frame.h"
#include "support/child_process.h"
#include "support/test_support.h"

namespace {

using kvtest::Spawn;
using kvtest::Stop;
using kvtest::WaitFor;

// An X server of our own; its display name (":N") once it is ready.
class Xvfb {
 public:
  // A failure at any step leaves display_ empty, which the test checks before it does anything
  // else. The server picks a free display number itself and writes it to the pipe, so "99" and a
  // newline become ":99".
  Xvfb() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "800x600x24",
                  "-nolisten", "tcp"},
                 {}, "");
    // Only the server may hold the write end now. With our copy still open, a server that died
    // before writing would leave the read below waiting forever instead of meeting the end of the
    // pipe.
    close(fds[1]);
    std::string number;
    char c;
    while (pid_ > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~Xvfb() { Stop(pid_); }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// Output that is nothing but a newline becomes empty, which the test takes as no window found.
std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

TEST(VisibleWindow, AWindowOnARealDisplayShowsTheFirstFrame) {
  // Declared first, so destroyed last: the display outlives everything else in the test.
  Xvfb x;
  ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
  kvtest::TempDir dir;
  const std::string log = dir.File("out.txt");
  const std::string display = "DISPLAY=" + x.display();
  gamedata::GameDataWriter writer;
  gamedata::WriteFirstFrameScene(writer, {});
  const std::vector<uint8_t> file = writer.Build();
  kvtest::WriteFile(dir.File("first_frame.win"), std::string(file.begin(), file.end()));
  const pid_t game =
      Spawn({KV_PHILTRONE, "-game", dir.File("first_frame.win")},
            {display, "SDL_VIDEODRIVER=x11", "XDG_DATA_HOME=" + dir.File("save")}, log);
  ASSERT_GT(game, 0);

  // The game got its display through Spawn. xdotool is started without such a list and takes
  // DISPLAY from this process.
  setenv("DISPLAY", x.display().c_str(), 1);
  int code = -1;
  // --sync waits until a window matches, so timeout bounds it: after 20 s the exit code is not
  // zero.
  const std::string window =
      Trim(kvtest::RunCommand({"/usr/bin/timeout", "20", "/usr/bin/xdotool", "search", "--sync",
                               "--name", "Kelvane first frame"},
                              &code));
  if (code != 0 || window.empty()) {
    // FAIL returns from the test, so the game has to be stopped before it.
    Stop(game);
    FAIL() << "no window found\n" << kvtest::ReadFile(log);
  }
  // The search may print several window ids, one a line; the first is used. With a single id, find
  // gives npos and substr keeps the whole string.
  const std::string geometry = kvtest::RunCommand(
      {"/usr/bin/xdotool", "getwindowgeometry", "--shell", window.substr(0, window.find('\n'))});
  // Reads one NAME=value line: from "X=240" it returns 240, as atoi stops at the line's end. A
  // missing name gives -1, which the checks below refuse.
  auto field = [&](const std::string& name) {
    const size_t at = geometry.find(name + "=");
    return at == std::string::npos ? -1 : std::atoi(geometry.c_str() + at + name.size() + 1);
  };
  const int wx = field("X"), wy = field("Y");
  ASSERT_GE(wx, 0) << geometry;
  ASSERT_GE(wy, 0) << geometry;

  // The frames keep coming: retry until one is on the screen.
  std::string verdict;
  for (int attempt = 0; attempt < 40 && verdict != "OK"; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    // Scene pixel (0, 0) is looked for at (wx, wy) of the whole screen. Alpha is left out, since a
    // screenshot says nothing about the frame's own.
    verdict = kvtest::RunPython(kvtest::FirstFrameCheckProgram() +
                                "from PIL import ImageGrab\n"
                                "img = ImageGrab.grab(xdisplay='" +
                                x.display() +
                                "')\n"
                                "print(check(img, " +
                                std::to_string(wx) + ", " + std::to_string(wy) +
                                ", alpha=False), end='')\n");
  }
  // Not an ASSERT: a wrong picture must still let the code below end the game.
  EXPECT_EQ(verdict, "OK") << geometry;

  int status = 0;
  kill(game, SIGTERM);
  const bool ended = WaitFor(game, 10, &status);
  if (!ended) Stop(game);
  ASSERT_TRUE(ended) << kvtest::ReadFile(log);
  // Dying from the signal fails here; the game has to catch SIGTERM and exit by itself with 0.
  ASSERT_TRUE(WIFEXITED(status)) << kvtest::ReadFile(log);
  EXPECT_EQ(WEXITSTATUS(status), 0) << kvtest::ReadFile(log);
}

}  // namespace
