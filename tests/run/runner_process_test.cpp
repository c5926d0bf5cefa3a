// The fixture runner as a subprocess on small game files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "gamedata/game_data_writer.h"
#include "run/runner_fixture_functions.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// Writes a game file with a header and one code entry per fixture function. The entries follow the
// order of kFixtureNames, as the runner's table does, so each binds to its compiled function. No
// room is added.
void WriteGame(const std::string& path, const std::string& name) {
  gamedata::GameDataWriter w;
  gamedata::HeaderSpec header;
  header.gameName = name;
  w.SetHeader(header);
  for (const char* name : kFixtureNames) {
    gamedata::CodeEntrySpec entry;
    entry.name = name;
    w.AddCodeEntry(entry);
  }
  const std::vector<uint8_t> bytes = w.Build();
  // The string is built from a range, so zero bytes in the file do not cut it short.
  kvtest::WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

// Each line must appear after the one before it.
void ExpectInOrder(const std::string& text, const std::vector<std::string>& lines) {
  size_t at = 0;
  for (const std::string& line : lines) {
    size_t found = text.find(line, at);
    // A failed ASSERT leaves only this helper; the calling test goes on with its next check.
    ASSERT_NE(found, std::string::npos) << "missing in order: " << line << "\nin:\n" << text;
    // The search resumes behind the match, so a line listed twice must also occur twice in the
    // text. Other output may stand between two expected lines.
    at = found + line.size();
  }
}

// Gives each test two loadable games in a temporary directory and an environment that the runner
// inherits as a subprocess.
class RunnerProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A value left in the surrounding environment would make the runner call a fixture function at
    // start-up.
    unsetenv("KV_FIXTURE_CALL");
    // Saves land in the temporary directory; the crash test looks for a report there, under the
    // game's name.
    setenv("XDG_DATA_HOME", dir_.File("save").c_str(), 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    WriteGame(dir_.File("a.win"), "fixture_a");
    WriteGame(dir_.File("b.win"), "fixture_b");
  }
  // The variable belongs to the whole test process and would otherwise reach the runners of later
  // tests.
  void TearDown() override { unsetenv("KV_FIXTURE_CALL"); }

  kvtest::TempDir dir_;
};

TEST_F(RunnerProcessTest, HeadlessLogsEveryStartUpStepInOrder) {
  const std::string log = dir_.File("debug.log");
  // Starts at a value no test expects, so a run that yields no exit code fails the check.
  int code = -1;
  // A relative game path is made full before anything reads it.
  const std::string relative = fs::relative(dir_.File("a.win"), fs::current_path()).string();
  // Makes sure the path really is relative; the log below must show the full one.
  ASSERT_NE(relative[0], '/');
  kvtest::RunCommand({KV_RUNNER_FIXTURE, "-headless", "-game", relative, "-debugoutput", log},
                     &code);
  EXPECT_EQ(code, 0);
  ExpectInOrder(kvtest::ReadFile(log),
                {"Create Error Form\n",
                 "\n***************************************\n*     Vexo Games Runner "
                 "v1.0(999)[r32908]    *\n***************************************\t \n",
                 "RunnerLoadGame: " + dir_.File("a.win") + "\n",
                 "RunnerLoadGame() - " + dir_.File("a.win") + "\n",
                 "Get Resolution\n",
                 "HighScore..Game..Math..Graphic..Action..File..Resource..Interaction..3D.."
                 "Particle..Misc..DS..Sound..Physics..Gamepad..Buffers..Networking..Shaders.."
                 "Vexo..Fini\n",
                 "Create Window\n",
                 "Init Graphics\n",
                 "IO Init\n",
                 "Process Messages\n",
                 "Splash!\n",
                 "Start Frame\n",
                 "Part Create Textures\n",
                 "Debug Init Remote Interface\n",
                 "VM Init\n",
                 "Create Load Form\n",
                 "Do The Work\n",
                 "LoadGameData()\n",
                 "PrepareGame()\n",
                 "Extension_Prepare() \n",
                 "Code_Constant_Prepare() \n",
                 "Script_Prepare() \n",
                 "TimeLine_Prepare() \n",
                 "Object_Prepare() \n",
                 "Room_Prepare() \n",
                 "InitGraphics() \n",
                 "Finished PrepareGame() \n",
                 "Run_Start\n"});
}

TEST_F(RunnerProcessTest, AGameThatCannotBeLoadedStopsBeforePreparing) {
  kvtest::WriteFile(dir_.File("junk.win"), "this is not a game file");
  const std::string log = dir_.File("debug.log");
  int code = -1;
  kvtest::RunCommand(
      {KV_RUNNER_FIXTURE, "-headless", "-game", dir_.File("junk.win"), "-debugoutput", log}, &code);
  // Refused from its first bytes, before the first pass, any window or preparation.
  EXPECT_EQ(code, 1);
  const std::string text = kvtest::ReadFile(log);
  ExpectInOrder(text,
                {"Reading File " + dir_.File("junk.win") + "\n", "Failed to load the game\n"});
  EXPECT_EQ(text.find("Get Resolution"), std::string::npos);
  EXPECT_EQ(text.find("Create Window"), std::string::npos);
  EXPECT_EQ(text.find("PrepareGame()"), std::string::npos);
}

TEST_F(RunnerProcessTest, HeadlessWithoutAGameExitsWithOne) {
  int code = -1;
  // Two ways to have no game: no path given at all, and a path where no file exists.
  kvtest::RunCommand({KV_RUNNER_FIXTURE, "-headless"}, &code);
  EXPECT_EQ(code, 1);
  kvtest::RunCommand({KV_RUNNER_FIXTURE, "-headless", "-game", dir_.File("missing.win")}, &code);
  EXPECT_EQ(code, 1);
}

TEST_F(RunnerProcessTest, ExitLoadsTheNextGameAfterThisOne) {
  const std::string log = dir_.File("debug.log");
  int code = -1;
  kvtest::RunCommand({KV_RUNNER_FIXTURE, "-headless", "-game", dir_.File("a.win"), "-exit",
                      dir_.File("b.win"), "-debugoutput", log},
                     &code);
  EXPECT_EQ(code, 0);
  const std::string text = kvtest::ReadFile(log);
  // Each game must load and reach Run_Start before the next one loads, so the same Run_Start line
  // is expected twice.
  ExpectInOrder(text, {"RunnerLoadGame: " + dir_.File("a.win") + "\n", "Run_Start\n",
                       "RunnerLoadGame: " + dir_.File("b.win") + "\n", "Run_Start\n"});
  // The second game does not go back to the first.
  EXPECT_EQ(text.find("RunnerLoadGame: " + dir_.File("a.win"), text.find("b.win")),
            std::string::npos);
}

TEST_F(RunnerProcessTest, ARelaunchLeaksNothing) {
  int code = -1;
  // Uses the leak-checking build of the runner, so what the first game leaves behind when the
  // second takes over is counted too.
  kvtest::RunCommand({KV_RUNNER_FIXTURE_LSAN, "-headless", "-game", dir_.File("a.win"), "-exit",
                      dir_.File("b.win")},
                     &code);
  EXPECT_EQ(code, 0);  // the leak checker ends the process with 23 when something leaked
}

// A file the full walk refuses (the first pass reads it well): the run is taken down as
// usual, leaks nothing, exits with 1 and does not go on to the game named by -exit.
TEST_F(RunnerProcessTest, AGameTheWalkRefusesEndsCleanlyWithOne) {
  // Starts from a game that loads, so the changed count is the only thing the walk can object to.
  std::string bytes = kvtest::ReadFile(dir_.File("a.win"));
  std::vector<uint8_t> file(bytes.begin(), bytes.end());
  const long header = gamedata::FindChunk(file, "GEN8");
  // The offset is used as an index next, so the test stops here unless the chunk was found.
  ASSERT_GT(header, 0);
  // The count is little-endian and was 0, as WriteGame adds no rooms. Setting its third byte to 1
  // adds 1 shifted left by 16, which is 65536.
  bytes[size_t(header) + 128 + 2] = 1;  // the room order count, now 65536
  kvtest::WriteFile(dir_.File("bad.win"), bytes);
  const std::string log = dir_.File("debug.log");
  int code = -1;
  kvtest::RunCommand({KV_RUNNER_FIXTURE_LSAN, "-headless", "-game", dir_.File("bad.win"), "-exit",
                      dir_.File("b.win"), "-debugoutput", log},
                     &code);
  EXPECT_EQ(code, 1);  // 23 when something leaked
  const std::string text = kvtest::ReadFile(log);
  // The first line shows that the run got past the early check of the file and failed only in the
  // full load.
  ExpectInOrder(text, {"Do The Work\n", "Failed to load the game\n"});
  EXPECT_EQ(text.find("PrepareGame()"), std::string::npos);
  EXPECT_EQ(text.find("RunnerLoadGame: " + dir_.File("b.win")), std::string::npos);
}

TEST_F(RunnerProcessTest, AnUncaughtScriptErrorDuringStartUpEndsTheProcess) {
  // The runner calls the fixture function whose name ends in this value, here
  // kvl_Script_fixture_throw, before the real Run_Start.
  setenv("KV_FIXTURE_CALL", "_throw", 1);
  int code = -1;
  const std::string out =
      kvtest::RunCommand({KV_RUNNER_FIXTURE, "-headless", "-game", dir_.File("a.win")}, &code);
  EXPECT_EQ(code, 1);
  EXPECT_NE(out.find("ERROR!!! :: "), std::string::npos) << out;
  EXPECT_NE(out.find("fixture error 42"), std::string::npos) << out;
}

// One way of asking for a crash report, with what the report should then contain.
struct CrashCase {
  const char* option;
  const char* directorySuffix;  // appended to the dump directory; null: no "-minidumpdir"
  // Whether the memory map, threads and registers sections are expected.
  bool full;
};

// The fixture function writes through a null pointer, which gives signal 11 (0000000b in hex) at
// address 0. Each case checks the runner's output first, then the single report file it left.
TEST_F(RunnerProcessTest, AFaultingCompiledFunctionWritesOneReport) {
  // The directory is given once with a trailing slash, once without, and once not at all.
  const CrashCase cases[] = {
      {"-minidump", "/", false}, {"-fullminidump", "", true}, {"-headless", nullptr, false}};
  for (const CrashCase& c : cases) {
    SCOPED_TRACE(c.option);
    // Without a directory the report goes to the game's save area.
    const std::string dumps = c.directorySuffix ? dir_.File(std::string("dumps") + c.option)
                                                : dir_.File("save/fixture_a");
    setenv("KV_FIXTURE_CALL", "_fault", 1);
    int code = -1;
    const std::string out =
        c.directorySuffix
            ? kvtest::RunCommand({KV_RUNNER_FIXTURE, c.option, "-noerrors", "-minidumpdir",
                                  dumps + c.directorySuffix, "-game", dir_.File("a.win")},
                                 &code)
            : kvtest::RunCommand({KV_RUNNER_FIXTURE, c.option, "-game", dir_.File("a.win")}, &code);
    EXPECT_EQ(code, 1);
    // The function's name is expected twice: first in the stack frame, then as the failing
    // function.
    ExpectInOrder(out, {"\nException detected during headless!\n", "KVL stack frame is!\n",
                        "kvl_Script_fixture_fault\n", "Failing function is\n",
                        "kvl_Script_fixture_fault\n", "CreateMiniDump called...\n", "minidump - ",
                        "Minidump created.\n", "Minidump filepath is ",
                        "Exception happened code=0000000b address=0x0000000000000000\n"});
    EXPECT_NE(out.find("Excluding module data sections: "), std::string::npos);
    std::vector<fs::path> reports;
    // The test does not create this directory, and the iterator throws if it is missing, so the
    // runner has to make it. Each case has its own directory, so reports of different cases never
    // mix.
    for (const auto& entry : fs::directory_iterator(dumps)) reports.push_back(entry.path());
    // Stops the test on any other count, since the first report is read next.
    ASSERT_EQ(reports.size(), 1u);
    const std::string name = reports[0].filename().string();
    // A stem of 36 characters and the four of ".dmp" make 40.
    EXPECT_EQ(name.size(), 36u + 4u);
    EXPECT_EQ(reports[0].extension(), ".dmp");
    // The runner prints the resolved path, so the expected one is made canonical too.
    EXPECT_NE(out.find("Minidump filepath is " + fs::canonical(reports[0]).string() + ".\n"),
              std::string::npos);
    // The slash in the first case must not be doubled when the file name is joined on.
    EXPECT_EQ(out.find(dumps + "//"), std::string::npos);
    const std::string report = kvtest::ReadFile(reports[0].string());
    ExpectInOrder(report, {"signal: 11 (SIGSEGV)\n", "fault address: 0x0000000000000000\n",
                           "native stack:\n", "script stack:\n", "  kvl_Script_fixture_fault\n",
                           "modules:\n", "runner_fixture\n"});
    // Data sections are left out in every case, the full report included.
    EXPECT_NE(report.find("(data sections excluded)"), std::string::npos);
    // Comparing with c.full checks both ways: a full report must have the section, and a small one
    // must not.
    EXPECT_EQ(report.find("memory map:\n") != std::string::npos, c.full);
    EXPECT_EQ(report.find("threads:\n") != std::string::npos, c.full);
    EXPECT_EQ(report.find("registers:\n") != std::string::npos, c.full);
  }
}

}  // namespace
