// The game's identity and the directories it reads from and writes to.
#include <cstring>
#include <string>

#include "assets/game_header.h"
#include "core/console.h"
#include "core/memory_manager.h"
#include "core/support.h"
#include "run/global_variables.h"
#include "run/global_variables_support.h"
#include "run/platform_paths.h"

namespace {

// Remembers the directory the game was started from and answers script reads of the game's
// identity and its directories. Variable_InitWorkingDirectory has to run before the working
// directory is read, because until then it is the empty string. The getters write into the
// caller's RValue, and directories pass through SetDirectory on the way so that a non-empty one
// ends in a separator. GameRoutines hands out the table that pairs these getters with their script
// names.
std::string g_workingDirectory;

}  // namespace

void Variable_InitWorkingDirectory(const char* gamePath) {
  const char* path = gamePath ? gamePath : "";
  // A backslash is looked for only when the path holds no '/' at all. The + 1 below keeps the
  // separator: "/opt/game/data.win" gives "/opt/game/", while a bare "data.win" gives an empty
  // directory.
  const char* cut = std::strrchr(path, '/');
  if (!cut) cut = std::strrchr(path, '\\');
  g_workingDirectory = cut ? std::string(path, size_t(cut - path) + 1) : std::string();
  const std::string rule(73, '#');
  TraceConsole->Output("%s\n", rule.c_str());
  TraceConsole->Output("####!!!!$$$$$$ pwd - %s\n", g_workingDirectory.c_str());
  TraceConsole->Output("%s\n", rule.c_str());
}

const char* Variable_GetWorkingDirectory() {
  // The pointer belongs to the global string and stops being valid once
  // Variable_InitWorkingDirectory assigns a new one.
  return g_workingDirectory.c_str();
}

namespace kvglobals {
namespace {

bool SetDirectory(RValue* result, const char* directory) {
  return SetText(result, DirectoryText(directory).c_str());
}

bool GetGameId(CInstance*, int, RValue* result) {
  return SetNumber(result, g_GameHeader.gameId);
}

bool GetGameDisplayName(CInstance*, int, RValue* result) {
  return SetText(result, g_GameHeader.displayName.c_str());
}

bool GetGameProjectName(CInstance*, int, RValue* result) {
  return SetText(result, g_GameHeader.gameName.c_str());
}

bool GetGameSaveId(CInstance*, int, RValue* result) {
  return SetDirectory(result, Platform_GetSaveDirectory());
}

bool GetWorkingDirectory(CInstance*, int, RValue* result) {
  return SetDirectory(result, g_workingDirectory.c_str());
}

bool GetTempDirectory(CInstance*, int, RValue* result) {
  char* directory = Support_GetTempDirectory();
  SetDirectory(result, directory);
  // The buffer is owned here and may be freed only after SetDirectory has read it.
  MemoryManager_Free(directory);
  return true;
}

bool GetProgramDirectory(CInstance*, int, RValue* result) {
  const char* program = Platform_GetProgramPath();
  const char* cut = std::strrchr(program, '/');
  // The temporary string lives until the end of the full expression, so its c_str() stays valid
  // throughout the SetDirectory call.
  return SetDirectory(result, cut ? std::string(program, size_t(cut - program) + 1).c_str() : "");
}

const Routines kGameRoutines[] = {
    {"game_id", GetGameId, nullptr},
    {"game_display_name", GetGameDisplayName, nullptr},
    {"game_project_name", GetGameProjectName, nullptr},
    {"game_save_id", GetGameSaveId, nullptr},
    {"working_directory", GetWorkingDirectory, nullptr},
    {"temp_directory", GetTempDirectory, nullptr},
    {"program_directory", GetProgramDirectory, nullptr},
};

}  // namespace

const Routines* GameRoutines(int* count) {
  *count = int(sizeof kGameRoutines / sizeof kGameRoutines[0]);
  return kGameRoutines;
}

}  // namespace kvglobals
