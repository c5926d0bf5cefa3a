// Locating, configuring and reading the game file, and preparing the loaded tables.
#include <cstdio>
#include <cstring>
#include <string>

#include "assets/compiled_code.h"
#include "assets/game_file.h"
#include "core/console.h"
#include "core/memory_manager.h"
#include "core/support.h"
#include "core/support_dialogs.h"
#include "run/command_line.h"
#include "run/runner_slots.h"
#include "run/startup.h"
#include "vm/constants.h"
#include "vm/runner_hooks.h"

namespace {

void InitWorkingDirectory() {
  if (g_RunnerSlots.Variable_InitWorkingDirectory)
    g_RunnerSlots.Variable_InitWorkingDirectory(g_GameFilePath);
}

void ApplyOptionsFile() {
  const std::string game = g_GameFilePath ? g_GameFilePath : "";
  size_t cut = game.rfind('/');
  if (cut == std::string::npos) cut = game.rfind('\\');
  TraceConsole->Output("VXG Game launching. Game file: %s\n", game.c_str());
  if (cut == std::string::npos) return;
  const std::string ini = game.substr(0, cut) + "/options.ini";
  TraceConsole->Output("Checking if INIFile exists at %s\n", ini.c_str());
  if (!Support_FileExists(ini.c_str())) return;
  TraceConsole->Output("INIFile %s Exists, loading....\n", ini.c_str());
  const RunnerSlots& s = g_RunnerSlots;
  OptionsReader* reader = s.OptionsIni_Open ? s.OptionsIni_Open(ini.c_str()) : nullptr;
  if (!reader) return;
  if (s.OptionsIni_Apply) s.OptionsIni_Apply(reader);
  CmdLine_ReadWindowsOptions(reader);
  if (s.OptionsIni_Close) s.OptionsIni_Close(reader);
}

struct PrepareStep {
  const char* log;
  bool (*step)();
  const char* failure;
};

bool RunStep(const PrepareStep& p) {
  if (p.log) TraceConsole->Output("%s", p.log);
  if (!p.step || p.step()) return true;
  if (p.failure) {
    fprintf(stderr, "%s\n", p.failure);
    Support_ShowMessage(p.failure);
  }
  return false;
}

}  // namespace

void RunnerLoadGame() {
  TraceConsole->Output("RunnerLoadGame: %s\n", g_GameFilePath ? g_GameFilePath : "");
  GameData_SetCompiledCode(g_RunnerCompiledCode);
  if (g_GameFilePath && *g_GameFilePath) {
    InitWorkingDirectory();
    if (!Support_FileExists(g_GameFilePath) && g_RunnerSlots.LoadSave_MakeSavePath) {
      // The save area may hold the file; when it does not either, the name given stays
      // for the message below.
      char* saved = g_RunnerSlots.LoadSave_MakeSavePath(g_GameFilePath);
      if (saved && *saved && Support_FileExists(saved)) CmdLine_SetString(&g_GameFilePath, saved);
      KV_FREE(saved);
    }
  } else {
    if (g_OptionHeadless || !Support_OpenFileHook) {
      fprintf(
          stderr, "No game file: give one with -game <file>%s\n",
          g_OptionHeadless ? " (-headless shows no file dialog)" : ", no file dialog is available");
      VM_ExitProcess(1);
    }
    char* picked = Support_OpenFileDialog();
    if (!picked) {
      fprintf(stderr, "No game file was chosen\n");
      VM_ExitProcess(1);
    }
    CmdLine_SetString(&g_GameFilePath, picked);
    KV_FREE(picked);
  }
  TraceConsole->Output("RunnerLoadGame() - %s\n", g_GameFilePath);
  InitWorkingDirectory();
  ApplyOptionsFile();
  if (!GameData_ReadGameFile(g_GameFilePath)) {
    char message[1024];
    const char* reason = GameData_ReadFailure();
    snprintf(message, sizeof message, "Unable to find game!!: %s%s%s", g_GameFilePath,
             *reason ? ": " : "", reason);
    fprintf(stderr, "%s\n", message);
    Support_ShowMessage(message);
    VM_ExitProcess(1);
  }
}

bool PrepareGame() {
  const RunnerSlots& s = g_RunnerSlots;
  if (s.Run_Prepare) s.Run_Prepare();
  const PrepareStep steps[] = {
      {"Extension_Prepare() \n", s.Extension_Prepare, "Failed to prepare extension packages."},
      {"Code_Constant_Prepare() \n", Code_Constant_Prepare, "Failed to define the constants."},
      {"Script_Prepare() \n", s.Script_Prepare, "Failed to compile the scripts."},
      {"TimeLine_Prepare() \n", s.TimeLine_Prepare,
       "Failed to compile the actions in the time lines."},
      {"Object_Prepare() \n", s.Object_Prepare, "Failed to compile the actions in the objects."},
  };
  for (const PrepareStep& step : steps)
    if (!RunStep(step)) return false;
  TraceConsole->Output("Room_Prepare() \n");
  if (s.Room_Prepare) s.Room_Prepare();
  if (s.Audio_Init) s.Audio_Init();
  if (!RunStep({nullptr, s.Sequence_Prepare, "Failed to prepare Sequences"})) return false;
  if (s.Audio_PrepareSounds) s.Audio_PrepareSounds();
  TraceConsole->Output("InitGraphics() \n");
  if (s.RenderState_Push) s.RenderState_Push();
  TraceConsole->Output("Finished PrepareGame() \n");
  return true;
}
