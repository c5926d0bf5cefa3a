/*
 * Checks how a command line is split into tokens and which global settings its options change. The
 * parser reports through globals, so each test resets them, parses, and then compares a snapshot
 * of the settings and the kept token list with what is expected. Further tests turn an argument
 * array into a line and back, and read the options file after the command line to see which of the
 * two wins.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/game_header.h"
#include "core/console.h"
#include "core/support.h"
#include "core/timing.h"
#include "run/command_line.h"
#include "run/misc_builtins.h"
#include "vm/runner_hooks.h"

namespace {

struct Settings {
  std::string game = "<none>";
  bool debug = false;
  uint32_t flags = 0;
  bool headless = false;
  bool crash = false;
  bool full = false;
  int sleepMargin = 10;
  bool sleepSet = false;
  std::string profileFile = "<none>";
  int profileSeconds = 0;
  bool audio = true;
  bool windowed = false;
  std::string exitPath = "<none>";
};

// Puts back the settings the parser leaves alone when their option is absent. The "set by command
// line" marks must be cleared too, or a later test would ignore the options file because of an
// earlier line.
void ResetState() {
  ParameterList_Free();
  CmdLine_SetString(&g_GameFilePath, nullptr);
  CmdLine_SetString(&g_ExitGamePath, nullptr);
  CmdLine_SetString(&g_ProfileDumpFile, nullptr);
  g_ProfileDumpSeconds = 0;
  g_OptionHeadless = false;
  g_CrashHandling = g_FullMinidump = false;
  g_SleepMargin = 10;
  g_SleepMarginSetByCommandLine = false;
  g_VertexBufferMethod = 1;
  g_NoVertexBuffers = g_VertexBufferSetByCommandLine = false;
  g_AlternateSync = g_AlternateSyncSetByCommandLine = false;
}

Settings Current() {
  Settings s;
  if (g_GameFilePath) s.game = g_GameFilePath;
  s.debug = g_DebugMode;
  s.flags = g_DebugOverlayFlags;
  s.headless = g_OptionHeadless;
  s.crash = g_CrashHandling;
  s.full = g_FullMinidump;
  s.sleepMargin = g_SleepMargin;
  s.sleepSet = g_SleepMarginSetByCommandLine;
  if (g_ProfileDumpFile) s.profileFile = g_ProfileDumpFile;
  s.profileSeconds = g_ProfileDumpSeconds;
  s.audio = g_AudioEnabled;
  s.windowed = g_GameHeaderWindowForced;
  if (g_ExitGamePath) s.exitPath = g_ExitGamePath;
  return s;
}

// The program name is the first token, so it shows up here as well.
std::vector<std::string> Parameters() {
  std::vector<std::string> out;
  for (int i = 0; i < ParameterList_Count(); ++i) out.push_back(ParameterList_Get(i));
  return out;
}

struct Case {
  const char* line;
  std::vector<std::string> tokens;
  void (*expect)(Settings& s);  // edits the default settings into the expected ones
};

TEST(CommandLineTest, OptionsAndTokens) {
  const std::string longToken(5000, 'x');
  // Quotes may open in the middle of a token and only group: /a" b "c becomes the single token /a
  // b c. Option names are case-sensitive, so -Debug is kept as a token but changes nothing.
  const Case cases[] = {
      {"", {}, [](Settings&) {}},
      {"prog -game \"/a b/c.win\"",
       {"prog", "-game", "/a b/c.win"},
       [](Settings& s) { s.game = "/a b/c.win"; }},
      {"prog -game /a\" b \"c",
       {"prog", "-game", "/a b c"},
       [](Settings& s) { s.game = "/a b c"; }},
      {"prog -debug -game g",
       {"prog", "-debug", "-game", "g"},
       [](Settings& s) {
         // Here -debug comes right after the program name. The next row has it after -game and
         // expects debug mode to stay off, though the token is still kept.
         s.debug = true;
         s.flags = 2;
         s.game = "g";
       }},
      {"prog -game g -debug", {"prog", "-game", "g", "-debug"}, [](Settings& s) { s.game = "g"; }},
      {"prog -Debug", {"prog", "-Debug"}, [](Settings&) {}},
      {"prog -debug -audiodebug",
       {"prog", "-debug", "-audiodebug"},
       [](Settings& s) {
         s.debug = true;
         // The flags add up: 2 from -debug and 16 more from -audiodebug.
         s.flags = 18;
       }},
      {"prog -sleepmargin x",
       {"prog", "-sleepmargin", "x"},
       [](Settings& s) {
         // Text that is not a number reads as 0, and the margin still counts as set by the command
         // line.
         s.sleepMargin = 0;
         s.sleepSet = true;
       }},
      {"prog -sleepmargin 4",
       {"prog", "-sleepmargin", "4"},
       [](Settings& s) {
         s.sleepMargin = 4;
         s.sleepSet = true;
       }},
      {"prog -profiledump p.txt",
       {"prog", "-profiledump", "p.txt"},
       [](Settings& s) { s.profileFile = "p.txt"; }},
      {"prog -profiledump p.txt 5",
       {"prog", "-profiledump", "p.txt", "5"},
       [](Settings& s) {
         s.profileFile = "p.txt";
         // The number of seconds is optional; the row before leaves it out and expects 0.
         s.profileSeconds = 5;
       }},
      {"prog -game", {"prog", "-game"}, [](Settings& s) { s.game = ""; }},
      // Trailing blanks are no token; quotes around nothing are one.
      {"prog -game \"\" ", {"prog", "-game", ""}, [](Settings& s) { s.game = ""; }},
      {"prog -debug  \t",
       {"prog", "-debug"},
       [](Settings& s) {
         s.debug = true;
         s.flags = 2;
       }},
      {"prog -headless", {"prog", "-headless"}, [](Settings& s) { s.headless = s.crash = true; }},
      {"prog -fullminidump",
       {"prog", "-fullminidump"},
       [](Settings& s) { s.crash = s.full = true; }},
      {"prog -noaudio -inawindow",
       {"prog", "-noaudio", "-inawindow"},
       [](Settings& s) {
         s.audio = false;
         s.windowed = true;
       }},
      {"\t prog   -exit   \"/x/y z.win\"  ",
       {"prog", "-exit", "/x/y z.win"},
       [](Settings& s) { s.exitPath = "/x/y z.win"; }},
      {"prog caf\xc3\xa9 -game \xc3\xa9.win",
       {"prog", "caf\xc3\xa9", "-game", "\xc3\xa9.win"},
       [](Settings& s) { s.game = "\xc3\xa9.win"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ResetState();
    Settings expected = Current();
    // ResetState does not touch these four, so the snapshot may hold values from the previous row.
    // Parsing starts them from their defaults, which are therefore written in by hand.
    expected.debug = false;
    expected.flags = 0;
    expected.audio = true;
    expected.windowed = false;
    c.expect(expected);
    ParseCommandLine(c.line);
    const Settings got = Current();
    EXPECT_EQ(got.game, expected.game);
    EXPECT_EQ(got.debug, expected.debug);
    EXPECT_EQ(got.flags, expected.flags);
    EXPECT_EQ(got.headless, expected.headless);
    EXPECT_EQ(got.crash, expected.crash);
    EXPECT_EQ(got.full, expected.full);
    EXPECT_EQ(got.sleepMargin, expected.sleepMargin);
    EXPECT_EQ(got.sleepSet, expected.sleepSet);
    EXPECT_EQ(got.profileFile, expected.profileFile);
    EXPECT_EQ(got.profileSeconds, expected.profileSeconds);
    EXPECT_EQ(got.audio, expected.audio);
    EXPECT_EQ(got.windowed, expected.windowed);
    EXPECT_EQ(got.exitPath, expected.exitPath);
    EXPECT_EQ(Parameters(), c.tokens);
  }
  // Frees the strings and tokens of the last row, so that the next test does not inherit them.
  ResetState();
}

// Guards against fixed limits on token length or count. Three leading tokens plus 150 make 153, so
// index 152 is the last one, t149, and index 153 gives null.
TEST(CommandLineTest, LongTokensAndManyTokensAreKept) {
  ResetState();
  const std::string longPath = "/" + std::string(5000, 'p') + ".win";
  std::string line = "prog -game " + longPath;
  for (int i = 0; i < 150; ++i) line += " t" + std::to_string(i);
  ParseCommandLine(line.c_str());
  ASSERT_EQ(ParameterList_Count(), 153);
  EXPECT_EQ(std::string(g_GameFilePath), longPath);
  EXPECT_STREQ(ParameterList_Get(152), "t149");
  EXPECT_EQ(ParameterList_Get(153), nullptr);
  ResetState();
}

// Arguments that are empty or hold a blank or tab must be quoted, or splitting the line again
// would lose or break them; the others stay bare. Parsing the joined line must return the original
// arguments.
TEST(CommandLineTest, ArgumentsBecomeTheSameTokens) {
  std::vector<std::string> args = {"/bin/prog", "a b", "", "x\ty", "plain", "\xc3\xa9"};
  std::vector<char*> argv;
  // The pointers lead into the strings of args, which must not be changed or resized while argv is
  // in use.
  for (auto& a : args) argv.push_back(a.data());
  const std::string line = CmdLine_FromArguments(int(argv.size()), argv.data());
  EXPECT_EQ(line, "/bin/prog \"a b\" \"\" \"x\ty\" plain \xc3\xa9");
  ResetState();
  ParseCommandLine(line.c_str());
  EXPECT_EQ(Parameters(), args);
}

struct FakeIni : OptionsReader {
  int ReadInt(const char* section, const char* key, int defaultValue) override {
    // Any other section gets the default back, so the values below arrive only if the reader asks
    // for the right section.
    if (std::string(section) != "Windows") return defaultValue;
    if (std::string(key) == "SleepMargin") return 3;
    if (std::string(key) == "VertexBufferMethod") return 2;
    if (std::string(key) == "AlternateSyncMethod") return 1;
    return defaultValue;
  }
};

TEST(CommandLineTest, CommandLineOptionsOutrankTheOptionsFile) {
  FakeIni ini;
  ResetState();
  ParseCommandLine("prog");
  // Has to run after the parse, because the marks left by the parse decide which file values are
  // ignored.
  CmdLine_ReadWindowsOptions(&ini);
  EXPECT_EQ(g_SleepMargin, 3);
  // The file's method 2 ends up as no vertex buffers, with the method itself set to 0.
  EXPECT_EQ(g_VertexBufferMethod, 0);
  EXPECT_TRUE(g_NoVertexBuffers);
  EXPECT_TRUE(g_AlternateSync);

  ResetState();
  ParseCommandLine("prog -sleepmargin 7 -multivb");
  CmdLine_ReadWindowsOptions(&ini);
  EXPECT_EQ(g_SleepMargin, 7);
  EXPECT_EQ(g_VertexBufferMethod, 0);
  // -multivb also gives method 0 but keeps vertex buffers on, so this flag shows that the file's
  // value was ignored. Alternate sync was not on the command line, so there the file still
  // decides.
  EXPECT_FALSE(g_NoVertexBuffers);
  EXPECT_TRUE(g_AlternateSync);
  ResetState();
}

TEST(CommandLineTest, EveryPassStartsFromTheDefaults) {
  ResetState();
  ParseCommandLine("prog -noaudio -oldexec -inawindow -debug");
  // No reset in between: the bare second line alone must bring these settings back. ResetState
  // does not set any of the values checked here, so it cannot hide a leftover.
  ParseCommandLine("prog");
  EXPECT_TRUE(g_AudioEnabled);
  EXPECT_FALSE(g_OptionOldExec);
  EXPECT_FALSE(g_GameHeaderWindowForced);
  EXPECT_FALSE(g_DebugMode);
  EXPECT_EQ(g_DebugOverlayFlags, 0u);
  ResetState();
}

}  // namespace
