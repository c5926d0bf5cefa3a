// Load errors: names of the code lists that the registries cannot resolve.
#include "assets/load_error.h"

#include <cstdio>
#include <string>

#include "assets/chunk_walker.h"
#include "assets/game_data_hooks.h"
#include "core/printable_text.h"

void GameData_LoadError(const char* format, const char* name) {
  // The name is the file's bytes: the error quotes it as printable text.
  const std::string shown = PrintableText(name ? name : "");
  char message[512];
  std::snprintf(message, sizeof(message), format, shown.c_str());
  if (g_GameDataHooks.ReportLoadError) {
    g_GameDataHooks.ReportLoadError(message);
    GameData_FailPass();
    return;
  }
  // Without the runtime error to raise it, it is a fault of the chunk like any other, said
  // once by the refusal: its lines joined into one.
  std::string line;
  for (const char* p = message; *p; ++p) {
    if (*p != '\n')
      line += *p;
    else if (p[1])
      line += ": ";
  }
  GameData_ReportDamage("%s", line.c_str());
}
