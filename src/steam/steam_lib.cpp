// Loading the Steam client library, resolving its entry points and requesting the
// interfaces of the interface table.
#include "steam/steam_lib.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "core/console.h"
#include "core/hook.h"
#include "core/memory_manager.h"
#include "core/support.h"
#include "platform/dynlib/dynlib.h"
#include "run/platform_paths.h"

const char* const kSteamLibraryName = "libsteam_api.so";

SteamEntryPoints g_SteamEntryPoints;
bool g_SteamFunctionMissing = false;
const char* g_SteamStartupError = nullptr;
SteamInterfaces* g_SteamInterfaces = nullptr;

namespace {

void* g_library = nullptr;
std::string g_testPath;

// The system's search first, then the directory of the running executable.
void* OpenLibrary() {
  if (!g_testPath.empty()) return DynLib_Open(g_testPath.c_str());
  void* library = DynLib_Open(kSteamLibraryName);
  if (library) return library;
  const char* program = Platform_GetProgramPath();
  if (!program || !*program) return nullptr;
  char* directory = Support_ExtractFilePath(program, false);
  if (!directory) return nullptr;
  const std::string beside = std::string(directory) + "/" + kSteamLibraryName;
  KV_FREE(directory);
  return DynLib_Open(beside.c_str());
}

template <typename F>
void Resolve(F& slot, const char* name) {
  errno = 0;
  slot = reinterpret_cast<F>(DynLib_Symbol(g_library, name));
  if (slot) return;
  const int error = errno;
  DebugConsole->Output("ERROR: Failed to find function %s error %d\n", name, error);
  DebugConsole->Output("%s\n", DynLib_Error());
  g_SteamFunctionMissing = true;
}

}  // namespace

namespace {
SteamPendingHandler* g_pendingHandlers = nullptr;
}  // namespace

SteamPendingHandler::SteamPendingHandler() : m_next(g_pendingHandlers) {
  if (m_next) m_next->m_previous = this;
  g_pendingHandlers = this;
}

SteamPendingHandler::~SteamPendingHandler() {
  if (m_previous)
    m_previous->m_next = m_next;
  else
    g_pendingHandlers = m_next;
  if (m_next) m_next->m_previous = m_previous;
}

void SteamPendingHandlers_FreeAll() {
  while (g_pendingHandlers) delete g_pendingHandlers;
}

void SteamLib_SetPathForTests(const char* path) {
  g_testPath = path ? path : "";
}

bool SteamLib_IsLoaded() {
  return g_library != nullptr;
}

bool LoadSteamLib() {
  g_library = OpenLibrary();
  if (!g_library) {
    const int error = errno;
    DebugConsole->Output("ERROR: Failed to load %s error %d\n", kSteamLibraryName, error);
    DebugConsole->Output("%s\n", DynLib_Error());
    g_SteamStartupError = "Error loading libsteam_api.so";
    return false;
  }
  const bool found = LoadSteamFunctions();
  if (!found) g_SteamStartupError = "Failed to find steam api functions";
  return found;
}

bool LoadSteamFunctions() {
  SteamEntryPoints& e = g_SteamEntryPoints;
  Resolve(e.Init, "SteamAPI_Init");
  Resolve(e.InitSafe, "SteamAPI_InitSafe");
  Resolve(e.Client, "SteamClient");
  Resolve(e.RunCallbacks, "SteamAPI_RunCallbacks");
  Resolve(e.Shutdown, "SteamAPI_Shutdown");
  Resolve(e.GetHSteamUser, "SteamAPI_GetHSteamUser");
  Resolve(e.GetHSteamPipe, "SteamAPI_GetHSteamPipe");
  Resolve(e.RegisterCallback, "SteamAPI_RegisterCallback");
  Resolve(e.UnregisterCallback, "SteamAPI_UnregisterCallback");
  Resolve(e.RegisterCallResult, "SteamAPI_RegisterCallResult");
  Resolve(e.UnregisterCallResult, "SteamAPI_UnregisterCallResult");
  return !g_SteamFunctionMissing;
}

void UnloadSteamLib() {
  if (!g_library) return;
  DynLib_Close(g_library);
  g_library = nullptr;
  // The addresses die with the library.
  g_SteamEntryPoints = SteamEntryPoints();
}

void SteamInterfaces_Clear(SteamInterfaces* table) {
  std::memset(table, 0, sizeof(*table));
}

bool SteamInterfaces_Init(SteamInterfaces* table) {
  SteamClientApi* client = Ask(g_SteamEntryPoints.Client, nullptr);
  if (!client) return false;
  const SteamUserHandle user = Ask(g_SteamEntryPoints.GetHSteamUser, 0);
  const SteamPipeHandle pipe = Ask(g_SteamEntryPoints.GetHSteamPipe, 0);
  auto get = [&](const char* version) { return client->GetUserInterface(user, pipe, version); };
  // Matchmaking servers is requested before user stats; the first refusal ends it.
  if (!(table->user = static_cast<SteamUserApi*>(get("SteamUser018")))) return false;
  if (!(table->friends = static_cast<SteamFriendsApi*>(get("SteamFriends015")))) return false;
  if (!(table->utils =
            static_cast<SteamUtilsApi*>(client->GetUtilsInterface(pipe, "SteamUtils007"))))
    return false;
  if (!(table->matchmaking = get("SteamMatchMaking009"))) return false;
  if (!(table->matchmakingServers = get("SteamMatchMakingServers002"))) return false;
  if (!(table->userStats =
            static_cast<SteamUserStatsApi*>(get("STEAMUSERSTATS_INTERFACE_VERSION011"))))
    return false;
  if (!(table->apps = static_cast<SteamAppsApi*>(get("STEAMAPPS_INTERFACE_VERSION007"))))
    return false;
  if (!(table->networking = get("SteamNetworking005"))) return false;
  if (!(table->remoteStorage =
            static_cast<SteamRemoteStorageApi*>(get("STEAMREMOTESTORAGE_INTERFACE_VERSION013"))))
    return false;
  if (!(table->screenshots =
            static_cast<SteamScreenshotsApi*>(get("STEAMSCREENSHOTS_INTERFACE_VERSION002"))))
    return false;
  if (!(table->http = get("STEAMHTTP_INTERFACE_VERSION002"))) return false;
  if (!(table->unifiedMessages = get("STEAMUNIFIEDMESSAGES_INTERFACE_VERSION001"))) return false;
  if (!(table->controller = get("SteamController003"))) return false;
  if (!(table->ugc = static_cast<SteamUGCApi*>(get("STEAMUGC_INTERFACE_VERSION007")))) return false;
  if (!(table->appList = get("STEAMAPPLIST_INTERFACE_VERSION001"))) return false;
  if (!(table->music = get("STEAMMUSIC_INTERFACE_VERSION001"))) return false;
  if (!(table->musicRemote = get("STEAMMUSICREMOTE_INTERFACE_VERSION001"))) return false;
  if (!(table->htmlSurface = get("STEAMHTMLSURFACE_INTERFACE_VERSION_003"))) return false;
  if (!(table->inventory = get("STEAMINVENTORY_INTERFACE_V001"))) return false;
  if (!(table->video = get("STEAMVIDEO_INTERFACE_V001"))) return false;
  return true;
}

void SteamLib_RegisterCallback(SteamCallbackBase* callback, int32_t id) {
  Call(g_SteamEntryPoints.RegisterCallback, callback, id);
}

void SteamLib_UnregisterCallback(SteamCallbackBase* callback) {
  Call(g_SteamEntryPoints.UnregisterCallback, callback);
}

void SteamLib_RegisterCallResult(SteamCallbackBase* callback, SteamCallHandle call) {
  Call(g_SteamEntryPoints.RegisterCallResult, callback, call);
}

void SteamLib_UnregisterCallResult(SteamCallbackBase* callback, SteamCallHandle call) {
  Call(g_SteamEntryPoints.UnregisterCallResult, callback, call);
}
