// The built-in registration and the command line of a relaunch, run in process.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "core/console.h"
#include "run/command_line.h"
#include "run/runner_slots.h"
#include "run/runner_state.h"
#include "run/startup.h"
#include "vm/function_registry.h"

namespace {

// Runs the built-in registration and the relaunch logic inside the test process and compares what
// they leave behind: trace text, function count, command line and global values. The registration
// test puts a capturing console and marker callbacks in place of the current ones, so the trace
// shows at which point of the sequence each callback ran. The relaunch test fills the pending path
// globals, calls Runner_ChangeGame and reads what it built and cleared.
struct StartupStepsCapture : tagIConsole {
  std::string text;
  void Output(const char* format, ...) override {
    char buffer[1024];
    va_list ap;
    va_start(ap, format);
    vsnprintf(buffer, sizeof buffer, format, ap);
    va_end(ap);
    text += buffer;
  }
};
// The registrar lambdas capture nothing, so they reach the test's local console through this
// pointer; it must be set before InitKVLFunctions runs them.
StartupStepsCapture* g_capture = nullptr;

TEST(StartUpStepsTest, EachFamilyRegistersUnderItsLabel) {
  StartupStepsCapture capture;
  g_capture = &capture;
  tagIConsole* saved = TraceConsole;
  TraceConsole = &capture;
  const KVLRegistrars savedRegistrars = g_KVLRegistrars;
  g_KVLRegistrars.Math = [] { g_capture->text += "<math>"; };
  g_KVLRegistrars.Buffers = [] { g_capture->text += "<buffers>"; };
  g_KVLRegistrars.VertexBuffers = [] { g_capture->text += "<vertex buffers>"; };
  g_KVLRegistrars.Steam = [] { g_capture->text += "<steam>"; };
  g_KVLRegistrars.Layers = [] { g_capture->text += "<layers>"; };
  // Emptied first so that the count of 32 below covers this registration alone.
  Code_Function_FreeAll();
  InitKVLFunctions();
  // The console and the registrars go back before the checks, so a failed expectation is reported
  // with the globals already restored.
  TraceConsole = saved;
  g_KVLRegistrars = savedRegistrars;
  EXPECT_EQ(capture.text,
            "HighScore..Game..Math..<math>Graphic..Action..File..Resource..Interaction..3D.."
            "Particle..Misc..DS..Sound..Physics..Gamepad..Buffers..<buffers><vertex buffers>"
            "Networking..Shaders..<steam>Vexo..<layers>Fini\n");
  // The pseudo-functions of the language constructs close the platform family.
  EXPECT_EQ(Code_Function_GetCount(), 32);
  Code_Function_FreeAll();
}

TEST(StartUpStepsTest, AChangeOfGameRebuildsTheCommandLine) {
  // The space in this path is why the expected command line has each path in quotes.
  CmdLine_SetString(&g_PendingGamePath, "/games/b b.win");
  CmdLine_SetString(&g_PendingExitPath, "/games/a.win");
  g_RelaunchRequested = false;
  Runner_ChangeGame();
  EXPECT_TRUE(g_RelaunchRequested);
  EXPECT_STREQ(g_CommandLineUtf8, "-game \"/games/b b.win\" -exit \"/games/a.win\"");
  EXPECT_EQ(g_PendingGamePath, nullptr);
  EXPECT_EQ(g_PendingExitPath, nullptr);

  // With an exit path alone, that path becomes the -game argument and no -exit follows.
  CmdLine_SetString(&g_ExitGamePath, "/games/a.win");
  g_RelaunchRequested = false;
  Runner_ChangeGame();
  EXPECT_TRUE(g_RelaunchRequested);
  EXPECT_STREQ(g_CommandLineUtf8, "-game \"/games/a.win\"");
  EXPECT_EQ(g_ExitGamePath, nullptr);

  g_RelaunchRequested = false;
  Runner_ChangeGame();  // nothing pending: the process ends
  EXPECT_FALSE(g_RelaunchRequested);
}

TEST(StartUpStepsTest, GlobalsStartAsTheGameExpects) {
  Runner_InitGlobals();
  const RunnerGlobals& g = g_RunnerGlobals;
  // The score and lives captions start null while health has text, which the reset then clears.
  EXPECT_EQ(g.captionScore, nullptr);
  EXPECT_EQ(g.captionLives, nullptr);
  EXPECT_STREQ(g.captionHealth, "Health: ");
  EXPECT_EQ(g.lives, -1);
  EXPECT_EQ(g.health, 100.0);
  EXPECT_TRUE(g.showScore);
  EXPECT_EQ(g.cursorSprite, -1);
  EXPECT_EQ(g.applicationSurface, kApplicationSurfaceNone);
  EXPECT_EQ(g.applicationSurfaceWidth, -1);
  Runner_ResetGlobals();
  EXPECT_EQ(g.captionHealth, nullptr);
}

}  // namespace
