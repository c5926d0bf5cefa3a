// "-profiledump" end to end: the executable's profile file, written every second and at exit.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "gamedata/first_frame.h"
#include "support/child_process.h"
#include "support/test_support.h"
#include "vm/interp_asm.h"

namespace {

// Object 0 makes a list at its creation and adds to it every step; at the 150th step
// (two and a half seconds at 60 frames a second) it ends the game.
void ProfilerDumpWriteGame(const std::string& path, uint8_t debugByte) {
  // The calls are assembled with 0 as their function operand. AddFunction is then told where each
  // operand lies, so that it can be tied to a function by name.
  gamedata::GameDataWriter w;
  kvtest::Assembler as;
  const std::vector<uint8_t> create = as.Assemble(
      "call.i 0 0\n"  // ds_list_create()
      "popz.v\n"
      "exit.i\n");
  // Arguments are pushed last first, so ds_list_add(0, 1) pushes the value 1 before the list 0.
  // List 0 is the one made by the create code. One entry is added per step, so the size equals 150
  // at the 150th step; until then "bf" skips the call to game_end.
  const std::vector<uint8_t> step = as.Assemble(
      "push.d 1\nconv.d.v\npush.d 0\nconv.d.v\n"
      "call.i 0 2\n"  // ds_list_add(0, 1)
      "popz.v\n"
      "push.d 0\nconv.d.v\n"
      "call.i 0 1\n"  // ds_list_size(0)
      "push.d 150\n"
      "set.d.v eq\n"
      "bf done\n"
      "push.d 0\nconv.d.v\n"
      "call.i 0 1\n"  // game_end(0)
      "popz.v\n"
      "done:\n"
      "exit.i\n");
  // The function operands: the word after each call instruction.
  const auto calls = [](const std::vector<uint8_t>& code) {
    std::vector<uint32_t> at;
    // Instructions and operands are whole 4-byte words. The bound of 8 bytes ensures that a call
    // found at i still has its operand word inside the code.
    for (uint32_t i = 0; i + 8 <= code.size(); i += 4) {
      uint32_t word;
      std::memcpy(&word, &code[i], 4);
      // The top byte 0xD9 is the call opcode, and the 2 below it is the ".i" type. Operand words
      // are scanned too, so the counts asserted below also guard against a constant that happens
      // to look like a call.
      if ((word >> 24) == 0xD9 && ((word >> 16) & 0xF) == 2) at.push_back(i + 4);
    }
    return at;
  };
  const std::vector<uint32_t> c = calls(create), s = calls(step);
  ASSERT_EQ(c.size(), 1u);
  ASSERT_EQ(s.size(), 3u);
  const int createCode = w.AddCodeEntry({.name = "kvl_Object_obj_quad_Create_0", .code = create});
  const int stepCode = w.AddCodeEntry({.name = "kvl_Object_obj_quad_Step_0", .code = step});
  // The offsets follow the order of the calls in the assembled text: s[0] is the add, s[1] the
  // size and s[2] the end of the game. Reordering the step code means reordering these.
  w.AddFunction({.name = "ds_list_create", .uses = {{createCode, c[0]}}});
  w.AddFunction({.name = "ds_list_add", .uses = {{stepCode, s[0]}}});
  w.AddFunction({.name = "ds_list_size", .uses = {{stepCode, s[1]}}});
  w.AddFunction({.name = "game_end", .uses = {{stepCode, s[2]}}});
  // Event type 0 is creation and type 3 is the step.
  gamedata::WriteFirstFrameScene(w, {.objectEvents = {{.type = 0, .sub = 0, .code = createCode},
                                                      {.type = 3, .sub = 0, .code = stepCode}}});
  gamedata::HeaderSpec header = w.header();
  // The tests rely on this byte: with 0 the profile is written, with 1 the same arguments produce
  // no file.
  header.debugByte = debugByte;
  w.SetHeader(header);
  const std::vector<uint8_t> bytes = w.Build();
  kvtest::WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

// The error code overloads make a missing or unreadable folder end the search with an empty
// string, where the plain ones would throw.
std::string ProfilerDumpFind(const std::string& root, const std::string& name) {
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (it->path().filename() == name) return it->path().string();
  return "";
}

struct ProfilerDumpRun {
  bool ended = false;
  // This is the raw waitpid status, which means something only when `ended` is true. Decode it
  // with WIFEXITED and WEXITSTATUS.
  int status = 0;
  bool fileWhileRunning = false;  // the interval's dump came before the shutdown's
  double seconds = 0;             // how long it ran
  std::string output;
};

// Runs the game with the arguments; `watch` is the file to look for while it runs.
ProfilerDumpRun ProfilerDumpRunGame(const kvtest::TempDir& dir, uint8_t debugByte,
                                    const std::vector<std::string>& profileArgs,
                                    const std::string& watch) {
  ProfilerDumpRun run;
  const std::string game = dir.File("profiled.win");
  ProfilerDumpWriteGame(game, debugByte);
  std::vector<std::string> argv = {KV_PHILTRONE, "-game", game, "-noaudio"};
  argv.insert(argv.end(), profileArgs.begin(), profileArgs.end());
  const std::string log = dir.File("out.txt");
  const pid_t pid =
      kvtest::Spawn(argv, {"SDL_VIDEODRIVER=offscreen", "XDG_DATA_HOME=" + dir.File("save")}, log);
  if (pid <= 0) return run;
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    // WNOHANG returns 0 while the game still runs, so the loop can keep looking for the file. The
    // exit check comes first, so a file first seen after the exit does not count as written while
    // running.
    if (waitpid(pid, &run.status, WNOHANG) == pid) {
      run.ended = true;
      break;
    }
    if (!watch.empty() && std::filesystem::exists(watch)) run.fileWhileRunning = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // After a successful waitpid the process is reaped and its pid may be reused, so only a run that
  // passed the deadline is stopped.
  if (!run.ended) kvtest::Stop(pid);
  // The log is read only once the child has exited or been stopped, so that the closing lines are
  // in it.
  run.output = kvtest::ReadFile(log);
  return run;
}

TEST(ProfilerDumpEndToEnd, AbsoluteNameWrittenEverySecondAndAtShutdown) {
  kvtest::TempDir dir;
  const std::string file = dir.File("prof.txt");
  // The arguments after "-profiledump" are the file name and the interval in seconds.
  const ProfilerDumpRun run = ProfilerDumpRunGame(dir, 0, {"-profiledump", file, "1"}, file);
  ASSERT_TRUE(run.ended) << run.output;
  ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
  EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output;
  EXPECT_TRUE(run.fileWhileRunning) << run.output;
  // At least one dump at a second's interval, no more than one a second, and the last at
  // shutdown.
  size_t dumps = 0;
  const std::string line = "Dumping profile data to " + file + "\n";
  for (size_t at = run.output.find(line); at != std::string::npos;
       at = run.output.find(line, at + 1))
    ++dumps;
  // The game lasts about 2.5 seconds, which leaves room for at least one interval dump besides the
  // one at shutdown. For a run of 2.5 seconds the upper bound allows 3.
  EXPECT_GE(dumps, 2u) << run.output;
  EXPECT_LE(double(dumps), run.seconds + 1) << run.output;

  const std::string text = kvtest::ReadFile(file);
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test.
  EXPECT_EQ(text.rfind("game (Win32)\n\nFrame Count:", 0), 0u) << text;
  // The newline before and the space after each name require it to be the whole first word of a
  // line, not part of a longer name.
  for (const char* name : {"[DoAStep]", "[RoomSpeedSync]", "[DrawRoom]"})
    EXPECT_NE(text.find(std::string("\n") + name + " "), std::string::npos) << name << "\n" << text;
  // The step's code entry is named too.
  EXPECT_NE(text.find("\nkvl_Object_obj_quad_Step_0 "), std::string::npos) << text;
}

TEST(ProfilerDumpEndToEnd, HeaderWithoutDebuggingWritesNone) {
  kvtest::TempDir dir;
  const std::string file = dir.File("prof.txt");
  // The arguments are those of the run that does dump, so the header byte alone makes the
  // difference, and the game must still end normally.
  const ProfilerDumpRun run = ProfilerDumpRunGame(dir, 1, {"-profiledump", file, "1"}, file);
  ASSERT_TRUE(run.ended) << run.output;
  EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output;
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(run.output.find("Dumping profile data"), std::string::npos) << run.output;
}

TEST(ProfilerDumpEndToEnd, BareNameLandsInTheSaveArea) {
  kvtest::TempDir dir;
  const ProfilerDumpRun run =
      ProfilerDumpRunGame(dir, 0, {"-profiledump", "bare_prof.txt", "0"}, "");
  ASSERT_TRUE(run.ended) << run.output;
  EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output;
  const std::string found = ProfilerDumpFind(dir.File("save"), "bare_prof.txt");
  ASSERT_FALSE(found.empty()) << run.output;
  const std::string text = kvtest::ReadFile(found);
  EXPECT_NE(text.find("\n[DoAStep] "), std::string::npos) << text;
  // With an interval of 0 only the shutdown dumps.
  const std::string line = "Dumping profile data to " + found + "\n";
  const size_t first = run.output.find(line);
  EXPECT_NE(first, std::string::npos) << run.output;
  // The second search starts one character after the first match, so any further dump line would
  // be found and fail the test.
  EXPECT_EQ(run.output.find(line, first + 1), std::string::npos) << run.output;
}

}  // namespace
