// Start-up, the per-frame step and shutdown of the Steam layer: the app id file, loading
// the client, the services' initialisers and finalisers in their order.
#include "steam/steam_main.h"

#include <cstdio>
#include <cstring>

#include "assets/game_header.h"
#include "core/console.h"
#include "core/memory_manager.h"
#include "core/support.h"
#include "core/timing.h"
#include "data/save_area.h"
#include "run/platform_paths.h"
#include "steam/steam_lib.h"
#include "steam/steam_services.h"

bool g_bSteamInitialised = false;

namespace {

bool g_startupFailed = false;
long long g_shutdownPause = 1000000;

void WriteAppIdFile(int32_t appId) {
  char directory[1024] = "";
  if (const char* program = Platform_GetProgramPath()) {
    if (char* cut = Support_ExtractFilePath(program, false)) {
      std::snprintf(directory, sizeof(directory), "%s", cut);
      KV_FREE(cut);
    }
  }
  char path[1024];
  std::snprintf(path, sizeof(path), "%s/steam_appid.txt", directory);
  DebugConsole->Output("steamfile:%s\n", path);
  if (appId <= 0) return;
  FILE* file = File_OpenUtf8(path, "wb");
  if (!file) {
    DebugConsole->Output("Failed to open %s\n", path);
    return;
  }
  char digits[16];
  const int n = std::snprintf(digits, sizeof(digits), "%d", appId);
  std::fwrite(digits, 1, size_t(n), file);
  std::fclose(file);
}

}  // namespace

bool Steam_IsInitialised() {
  return g_bSteamInitialised;
}

void Steam_Init() {
  if (g_bSteamInitialised || g_startupFailed) {
    DebugConsole->Output("Steam already initialised\n");
    return;
  }
  const int32_t appId = int32_t(g_GameHeader.steamAppId);
  if (appId == 0) return;
  WriteAppIdFile(appId);
  DebugConsole->Output("Steam_Init\n");
  if (!LoadSteamLib()) {
    DebugConsole->Output("Failed LoadSteamLib() call: %s\n",
                         g_SteamStartupError ? g_SteamStartupError : "");
  } else {
    const bool ok = _steamInit();
    DebugConsole->Output("Steam_Init\n");
    if (ok) {
      DebugConsole->Output("LoadSteamLib and _steamInit both ok\n");
      return;
    }
  }
  g_startupFailed = true;
  DebugConsole->Output("SteamInit failed: %s\n", g_SteamStartupError ? g_SteamStartupError : "");
  UnloadSteamLib();
}

bool _steamInit() {
  DebugConsole->Output("Steam - SteamAPI_InitSafe\n");
  if (!g_SteamEntryPoints.InitSafe || !g_SteamEntryPoints.InitSafe()) {
    DebugConsole->Output("SteamAPI_InitSafe() failed\n");
    g_SteamStartupError = "Steam must be running to play this game (SteamAPI_InitSafe() failed)";
    return false;
  }
  if (!g_SteamInterfaces)
    g_SteamInterfaces = static_cast<SteamInterfaces*>(KV_ALLOC(sizeof(SteamInterfaces)));
  SteamInterfaces_Clear(g_SteamInterfaces);
  SteamInterfaces_Init(g_SteamInterfaces);
  DebugConsole->Output("Steam - SteamClient()->SetWarningMessageHook()\n");
  if (SteamClientApi* client = g_SteamEntryPoints.Client ? g_SteamEntryPoints.Client() : nullptr)
    client->SetWarningMessageHook(
        [](int32_t severity, const char* text) { Steam_WarningHook(severity, text); });
  DebugConsole->Output("Steam - Steam_UserStats_Init()\n");
  Steam_UserStats_Init();
  DebugConsole->Output("Steam - Steam_RemoteStorage_Init()\n");
  Steam_RemoteStorage_Init();
  DebugConsole->Output("Steam - Steam_Screenshots_Init()\n");
  Steam_Screenshots_Init();
  DebugConsole->Output("Steam - Steam_Friends_Init()\n");
  Steam_Friends_Init();
  DebugConsole->Output("Steam - Steam_UGC_Init()\n");
  Steam_UGC_Init();
  g_bSteamInitialised = true;
  DebugConsole->Output("g_bSteamInitialised being set to true");
  return true;
}

void Steam_WarningHook(int, const char* text) {
  DebugConsole->Output("%s", text ? text : "");
}

void Steam_Tick() {
  if (!g_bSteamInitialised) return;
  if (g_SteamEntryPoints.RunCallbacks) g_SteamEntryPoints.RunCallbacks();
  Steam_UserStats_Tick();
}

void Steam_Shutdown() {
  if (!g_bSteamInitialised) {
    OutputConsole->Output("Not shutting down steam as it is not initialised\n");
    return;
  }
  OutputConsole->Output("Steam_Shutdown1\n");
  Steam_UserStats_Shutdown();
  OutputConsole->Output("Steam_Shutdown2\n");
  Steam_RemoteStorage_Shutdown();
  OutputConsole->Output("Steam_Shutdown3\n");
  Steam_Screenshots_Shutdown();
  OutputConsole->Output("Steam_Shutdown4\n");
  Steam_Friends_Shutdown();
  OutputConsole->Output("Steam_Shutdown5\n");
  Steam_UGC_Shutdown();
  SteamPendingHandlers_FreeAll();
  OutputConsole->Output("Steam_Shutdown6\n");
  if (g_SteamEntryPoints.Shutdown) g_SteamEntryPoints.Shutdown();
  OutputConsole->Output("Steam_Shutdown7\n");
  g_bSteamInitialised = false;
  OutputConsole->Output("Steam_Shutdown8\n");
  UnloadSteamLib();
  OutputConsole->Output("Steam_Shutdown9\n");
  Support_Sleep(g_shutdownPause, false);
}

void Steam_ResetForTests() {
  SteamPendingHandlers_FreeAll();
  UnloadSteamLib();
  g_bSteamInitialised = false;
  g_startupFailed = false;
  g_SteamFunctionMissing = false;
  g_SteamStartupError = nullptr;
}

void Steam_SetShutdownPauseForTests(long long microseconds) {
  g_shutdownPause = microseconds;
}
