// The process-wide paths: the program, the game's directory and the save area.
#include "run/platform_paths.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "assets/game_header.h"
#include "core/console.h"
#include "platform/crash/crash.h"
#include "run/command_line.h"

namespace {

// Works out the program path, game directory and save prefix on first request and keeps each in a
// string owned here. Callers get pointers into those strings, so a pointer to the game directory
// or save prefix must not be used after the matching reset. The first two have flags to mark them
// as known, while the save prefix counts as unknown as long as it is empty.
std::string g_programPath;
bool g_programPathKnown = false;
std::string g_gameDirectory;
bool g_gameDirectoryKnown = false;
std::string g_savePrefix;

}  // namespace

const char* Platform_GetProgramPath() {
  if (!g_programPathKnown) {
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    // readlink adds no terminator, so the length comes from its result. A failure gives an empty
    // path, which is kept and not tried again.
    g_programPath.assign(buffer, n > 0 ? size_t(n) : 0);
    g_programPathKnown = true;
  }
  return g_programPath.c_str();
}

const char* Platform_GetGameDirectory() {
  if (!g_gameDirectoryKnown) {
    std::string path = g_GameFilePath ? g_GameFilePath : "";
    size_t cut = path.rfind('/');
    // A backslash is looked for only when the path has no forward slash at all.
    if (cut == std::string::npos) cut = path.rfind('\\');
    g_gameDirectory = cut == std::string::npos ? std::string() : path.substr(0, cut);
    // The separator was cut off above, so "a/b/game.win" gives "a/b/".
    g_gameDirectory += '/';
    g_gameDirectoryKnown = true;
  }
  return g_gameDirectory.c_str();
}

const char* Platform_GetSaveDirectory() {
  if (g_savePrefix.empty() && !g_GameHeader.gameName.empty()) {
    // The per-user data folder; the options' choice between the local and the roaming
    // folder has no counterpart here.
    std::string folder;
    const char* xdg = getenv("XDG_DATA_HOME");
    // Only an absolute path is accepted; anything else falls back to HOME.
    if (xdg && *xdg == '/') {
      folder = xdg;
    } else {
      const char* home = getenv("HOME");
      // Nothing has been stored yet, so the next call tries again.
      if (!home || !*home) return g_savePrefix.c_str();
      folder = std::string(home) + "/.local/share";
    }
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    g_savePrefix = folder + "/" + g_GameHeader.gameName + "/";
    TraceConsole->Output("SavePrePend = %s\n", g_savePrefix.c_str());
    Crash_SetDefaultDirectory(g_savePrefix.c_str());
  }
  return g_savePrefix.c_str();
}

void Platform_ResetGameDirectory() {
  g_gameDirectory.clear();
  g_gameDirectory.shrink_to_fit();
  g_gameDirectoryKnown = false;
}

void Platform_ResetSavePrefix() {
  // Done before the string is released, because the crash handler was given a pointer into it.
  Crash_SetDefaultDirectory("");
  g_savePrefix.clear();
  g_savePrefix.shrink_to_fit();
}
