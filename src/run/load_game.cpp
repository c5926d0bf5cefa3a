// Locating, configuring and reading the game file, and preparing the loaded tables.
#include <cstdio>
#include <cstring>
#include <string>

#include "assets/compiled_code.h"
#include "assets/game_file.h"
#include "assets/object.h"
#include "assets/room_table.h"
#include "assets/script.h"
#include "assets/timeline.h"
#include "core/console.h"
#include "core/hook.h"
#include "core/memory_manager.h"
#include "core/support.h"
#include "core/support_dialogs.h"
#include "data/ini_file.h"
#include "data/save_area.h"
#include "run/command_line.h"
#include "run/game_flow.h"
#include "run/global_variables.h"
#include "run/platform_paths.h"
#include "run/runner_slots.h"
#include "run/startup.h"
#include "vm/constants.h"
#include "vm/runner_hooks.h"

namespace {

void InitWorkingDirectory() {
  Variable_InitWorkingDirectory(g_GameFilePath);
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
  OptionsReader* reader = IniFile_OpenOptions(ini.c_str());
  if (!reader) return;
  Call(s.OptionsIni_Apply, reader);
  CmdLine_ReadWindowsOptions(reader);
  IniFile_CloseOptions(reader);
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
    if (!Support_FileExists(g_GameFilePath)) {
      // The save area may hold the file; when it does not either, the name given stays,
      // and reading it says what is there instead (nothing, a directory, ...). A name the
      // save area does not take is no refusal of the user's path.
      char* saved = LoadSave_NewSavePath(g_GameFilePath, false);
      if (saved && *saved && Support_FileExists(saved)) CmdLine_SetString(&g_GameFilePath, saved);
      KV_FREE(saved);
    }
  } else {
    // Which file was looked for, and how to name another. An empty -game value replaced the
    // file beside the executable, whether or not there is one: it is the cause.
    const bool givenEmpty = g_GameFilePath != nullptr;
    const std::string looked = (givenEmpty ? std::string("-game was given an empty file name")
                                           : "there is no " + Runner_DefaultGameFile()) +
                               "; give a game file with -game <file>";
    if (g_OptionHeadless || !Support_CanOpenFileDialog()) {
      fprintf(stderr, "No game file: %s%s\n", looked.c_str(),
              g_OptionHeadless ? " (-headless shows no file dialog)"
                               : " (no file dialog is available)");
      VM_ExitProcess(1);
    }
    char* picked = Support_OpenFileDialog();
    if (!picked) {
      fprintf(stderr, "No game file was chosen: %s\n", looked.c_str());
      VM_ExitProcess(1);
    }
    CmdLine_SetString(&g_GameFilePath, picked);
    KV_FREE(picked);
  }
  TraceConsole->Output("RunnerLoadGame() - %s\n", g_GameFilePath);
  InitWorkingDirectory();
  ApplyOptionsFile();
  switch (GameData_ReadGameFile(g_GameFilePath)) {
    case GameFileRead::kRead:
      break;
    case GameFileRead::kRefused:
      // Its first bytes show it is no game: said as a damaged file found by the passes is.
      Runner_ReportRefusedGame();
      VM_ExitProcess(1);
    case GameFileRead::kUnreadable: {
      // The reason on standard error; the box says what it always says.
      fprintf(stderr, "The game file %s %s\n", g_GameFilePath, GameData_ReadFailure());
      fflush(stderr);
      char message[1024];
      snprintf(message, sizeof message, "Unable to find game!!: %s", g_GameFilePath);
      Support_ShowMessage(message);
      VM_ExitProcess(1);
    }
  }
  Call(g_RunnerSlots.Debug_LoadDebugInfo, g_GameFilePath);
  // The physics library's failed checks become runtime errors from here on.
  Call(g_RunnerSlots.Physics_InstallAssertHandler);
}

std::string Runner_DefaultGameFile() {
  std::string path = Platform_GetProgramPath();
  path.erase(path.rfind('/') + 1);
  return path + "data.win";
}

bool PrepareGame() {
  const RunnerSlots& s = g_RunnerSlots;
  Run_Prepare();
  const PrepareStep steps[] = {
      {"Extension_Prepare() \n", s.Extension_Prepare, "Failed to prepare extension packages."},
      {"Code_Constant_Prepare() \n", Code_Constant_Prepare, "Failed to define the constants."},
      {"Script_Prepare() \n", Script_Prepare, "Failed to compile the scripts."},
      {"TimeLine_Prepare() \n", TimeLine_Prepare,
       "Failed to compile the actions in the time lines."},
      {"Object_Prepare() \n", Object_Prepare, "Failed to compile the actions in the objects."},
  };
  for (const PrepareStep& step : steps)
    if (!RunStep(step)) return false;
  TraceConsole->Output("Room_Prepare() \n");
  Room_Prepare();
  Call(s.Audio_Init);
  if (!RunStep({nullptr, s.Sequence_Prepare, "Failed to prepare Sequences"})) return false;
  Call(s.Audio_PrepareSounds);
  TraceConsole->Output("InitGraphics() \n");
  Call(s.RenderState_Push);
  TraceConsole->Output("Finished PrepareGame() \n");
  return true;
}
