// Load errors: names of the code lists that the registries cannot resolve.
#include "assets/load_error.h"

#include <cstdio>

#include "assets/chunk_walker.h"
#include "assets/game_data_hooks.h"
#include "core/console.h"

void GameData_LoadError(const char* format, const char* name) {
  char message[512];
  std::snprintf(message, sizeof(message), format, name ? name : "");
  if (g_GameDataHooks.ReportLoadError)
    g_GameDataHooks.ReportLoadError(message);
  else
    OutputConsole->Output("%s", message);
  GameData_FailPass();
}
