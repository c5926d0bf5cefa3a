// The process entry: the command line, the start-up file moves and the outer loop that
// runs one game file per pass.
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "assets/compiled_code.h"
#include "assets/room_table.h"
#include "core/hook.h"
#include "core/memory_manager.h"
#include "platform/crash/crash.h"
#include "platform/window/event_pump.h"
#include "run/at_sign_files.h"
#include "run/command_line.h"
#include "run/game_flow.h"
#include "run/guard.h"
#include "run/main_loop.h"
#include "run/module_slots.h"
#include "run/platform_paths.h"
#include "run/runner_glue.h"
#include "run/runner_slots.h"
#include "run/runner_state.h"
#include "run/scheduler.h"
#include "run/startup.h"
#include "vm/runner_hooks.h"
#include "vm/script_stack.h"

CompiledCodeDescriptor* g_RunnerCompiledCode = nullptr;

namespace {

char* CopyString(const std::string& text) {
  char* s = static_cast<char*>(KV_ALLOC(uint32_t(text.size() + 1)));
  memcpy(s, text.c_str(), text.size() + 1);
  return s;
}

// Walks the chain of running compiled functions; runs inside the crash handler.
int ReadScriptStack(const char** names, int max) {
  int n = 0;
  for (ScriptStackFrame* f = g_ScriptStackHead; f && n < max; f = f->previous)
    if (f->name) names[n++] = f->name;
  return n;
}

void ChooseDefaultGameFile() {
  const std::string path = Runner_DefaultGameFile();
  if (FILE* f = fopen(path.c_str(), "rb")) {
    fclose(f);
    CmdLine_SetString(&g_GameFilePath, path.c_str());
  }
}

void MakeGamePathFull() {
  if (!g_GameFilePath || !*g_GameFilePath) return;
  std::error_code error;
  std::filesystem::path full = std::filesystem::absolute(g_GameFilePath, error);
  if (error) return;
  CmdLine_SetString(&g_GameFilePath, full.lexically_normal().c_str());
}

void InstallCrashHandling() {
  CrashSettings settings;
  settings.writeDump = g_CrashHandling;
  settings.fullDump = g_FullMinidump;
  settings.directory = g_MinidumpDirectory;
  Crash_Install(settings, ReadScriptStack);
}

// Under -headless nothing is drawn and no window can be closed: a game without a room
// (an empty room order, or one naming no room the file holds) has nothing left to run,
// and ends.
bool HasFramesToRun() {
  return !g_OptionHeadless || (g_RunRoom && Room_Exists(CurrentRoomIndex));
}

void RunMainLoop() {
  // Until the frame tick exists there is no frame to run. A quit that arrived while the
  // game was starting (the start-up pumps messages before Run_Start sets the run state)
  // still ends the run.
  while (g_RunState == 1 && !g_QuitRequested && HasFramesToRun()) {
    Call(g_RunnerSlots.IO_SetInputState, g_InputStateBlock, kInputStateWords);
    Runner_Guarded(Run_FrameTickSlot);
    ProcessMessages();
  }
}

}  // namespace

int Runner_Main(int argc, char** argv, CompiledCodeDescriptor* compiledCode) {
  g_ExitCode = 0;
  g_MainThreadId = uint64_t(syscall(SYS_gettid));
  g_RunnerCompiledCode = compiledCode;
  const std::string line = CmdLine_FromArguments(argc, argv);
  KV_FREE(g_CommandLineUtf8);
  KV_FREE(g_CommandLineCopy);
  g_CommandLineUtf8 = CopyString(line);
  g_CommandLineCopy = CopyString(line);
  MoveAtSignFiles();
  Runner_ConnectRegistries();
  Runner_FillModuleSlots();

  do {
    g_RelaunchRequested = false;
    // The quit record the end of an earlier run posted (in this process's relaunch loop,
    // or an earlier Runner_Main) is no quit of this one.
    WindowPump_Discard();
    ChooseDefaultGameFile();
    ParseCommandLine(g_CommandLineUtf8);
    if (g_CrashHandling || g_OptionHeadless) InstallCrashHandling();
    MakeGamePathFull();
    if (!Runner_InitTables()) return 0;
    Scheduler_SetResolution(int32_t(Scheduler_GetCaps().minimumPeriod));
    g_StartUpFailed = false;
    RunnerStartUp();
    if (!g_StartUpFailed) {
      Call(g_RunnerSlots.Window_SetFocus);
      RunMainLoop();
      if (g_RunState == 0) Runner_Guarded(Run_EndGame);
    }
    Runner_ShutdownInput();
    Runner_PostQuit();
    Runner_FreeAll();
    Runner_ChangeGame();
    Runner_ResetGlobals();
    // A game that did not start asks for no other one.
  } while (g_RelaunchRequested && !g_StartUpFailed);

  Scheduler_Unset();
  ParameterList_Free();
  KV_FREE(g_CommandLineUtf8);
  KV_FREE(g_CommandLineCopy);
  g_CommandLineUtf8 = g_CommandLineCopy = nullptr;
  return g_ExitCode;
}
