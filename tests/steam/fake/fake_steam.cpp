// The tests' stand-in for the Steam client library: exports the entry points the runner
// resolves, serves its interfaces from one state the tests steer, records every call and
// delivers queued callbacks and call results at the next SteamAPI_RunCallbacks.
#include "fake_steam.h"

#include <cstring>
#include <string>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

FakeSteamState* g_state = new FakeSteamState();

FakeSteamState& S() {
  return *g_state;
}
void Record(const std::string& call) {
  S().calls.push_back(call);
}

struct FakeUser final : SteamUserApi {
  bool BLoggedOn() override { return S().loggedOn; }
  SteamId GetSteamID() override { return S().steamId; }
};

struct FakeFriends final : SteamFriendsApi {
  const char* GetPersonaName() override { return "Player One"; }
  const char* GetFriendPersonaName(SteamId user) override {
    auto it = S().personas.find(user);
    return it == S().personas.end() ? "" : it->second.c_str();
  }
  void ActivateGameOverlay(const char* dialog) override {
    Record(std::string("ActivateGameOverlay:") + dialog);
  }
  void ActivateGameOverlayToUser(const char* dialog, SteamId user) override {
    Record(std::string("ActivateGameOverlayToUser:") + dialog + ":" + std::to_string(user));
  }
  void ActivateGameOverlayToWebPage(const char* url) override {
    Record(std::string("ActivateGameOverlayToWebPage:") + url);
  }
  void ActivateGameOverlayToStore(uint32_t appId, int32_t flag) override {
    Record("ActivateGameOverlayToStore:" + std::to_string(appId) + ":" + std::to_string(flag));
  }
  bool RequestUserInformation(SteamId user, bool nameOnly) override {
    Record("RequestUserInformation:" + std::to_string(user) + ":" + (nameOnly ? "1" : "0"));
    return S().unknownUsers.count(user) != 0;
  }
};

struct FakeUtils final : SteamUtilsApi {
  uint32_t GetAppID() override { return S().appId; }
  bool IsOverlayEnabled() override { return true; }
};

struct FakeUserStats final : SteamUserStatsApi {
  bool RequestCurrentStats() override {
    Record("RequestCurrentStats");
    return true;
  }
  bool GetStatInt(const char* name, int32_t* value) override {
    auto it = S().statInts.find(name);
    if (it == S().statInts.end()) return false;
    *value = it->second;
    return true;
  }
  bool GetStatFloat(const char* name, float* value) override {
    auto it = S().statFloats.find(name);
    if (it == S().statFloats.end()) return false;
    *value = it->second;
    return true;
  }
  bool SetStatInt(const char* name, int32_t value) override {
    Record(std::string("SetStatInt:") + name + "=" + std::to_string(value));
    if (!S().knownStats.count(name)) return false;
    S().statInts[name] = value;
    return true;
  }
  bool SetStatFloat(const char* name, float value) override {
    Record(std::string("SetStatFloat:") + name);
    if (!S().knownStats.count(name)) return false;
    S().statFloats[name] = value;
    return true;
  }
  bool UpdateAvgRateStat(const char* name, float, double) override {
    Record(std::string("UpdateAvgRateStat:") + name);
    return S().knownStats.count(name) != 0;
  }
  bool GetAchievement(const char* name, bool* achieved) override {
    *achieved = S().achievements.count(name) != 0;
    return true;
  }
  bool SetAchievement(const char* name) override {
    Record(std::string("SetAchievement:") + name);
    S().achievements.insert(name);
    return true;
  }
  bool ClearAchievement(const char* name) override {
    Record(std::string("ClearAchievement:") + name);
    S().achievements.erase(name);
    return true;
  }
  bool StoreStats() override {
    Record("StoreStats");
    ++S().storeCalls;
    return S().storeAccepts;
  }
  bool ResetAllStats(bool achievementsToo) override {
    Record(std::string("ResetAllStats:") + (achievementsToo ? "1" : "0"));
    return true;
  }
  SteamCallHandle Find(const char* name, bool create) {
    LeaderboardFindResult_t r{};
    auto it = S().boards.find(name);
    if (it == S().boards.end() && create) {
      FakeSteamBoard board;
      board.handle = 1000 + S().boards.size();
      it = S().boards.emplace(name, board).first;
    }
    if (it != S().boards.end()) {
      r.leaderboard = it->second.handle;
      r.leaderboardFound = 1;
      S().boardNames[it->second.handle] = name;
    }
    bool io = false;
    if (S().findIoFailures > 0) {
      --S().findIoFailures;
      io = true;
    }
    return S().QueueResult(1104, r, io);
  }
  SteamCallHandle FindOrCreateLeaderboard(const char* name, int32_t sort,
                                          int32_t display) override {
    Record(std::string("FindOrCreateLeaderboard:") + name + ":" + std::to_string(sort) + ":" +
           std::to_string(display));
    return Find(name, true);
  }
  SteamCallHandle FindLeaderboard(const char* name) override {
    Record(std::string("FindLeaderboard:") + name);
    return Find(name, false);
  }
  const char* GetLeaderboardName(SteamLeaderboardHandle board) override {
    auto it = S().boardNames.find(board);
    return it == S().boardNames.end() ? "" : it->second.c_str();
  }
  SteamCallHandle DownloadLeaderboardEntries(SteamLeaderboardHandle board, int32_t type,
                                             int32_t start, int32_t end) override {
    Record("DownloadLeaderboardEntries:" + std::to_string(board) + ":" + std::to_string(type) +
           ":" + std::to_string(start) + ":" + std::to_string(end));
    LeaderboardScoresDownloaded_t r{};
    r.leaderboard = board;
    r.entries = board;
    auto name = S().boardNames.find(board);
    if (name != S().boardNames.end())
      r.entryCount = int32_t(S().boards[name->second].entries.size());
    return S().QueueResult(1105, r);
  }
  bool GetDownloadedLeaderboardEntry(SteamLeaderboardEntriesHandle entries, int32_t index,
                                     LeaderboardEntry_t* entry, int32_t* details,
                                     int32_t detailsMax) override {
    auto name = S().boardNames.find(entries);
    if (name == S().boardNames.end()) return false;
    const auto& list = S().boards[name->second].entries;
    if (index < 0 || size_t(index) >= list.size()) return false;
    const FakeSteamEntry& e = list[size_t(index)];
    entry->steamIdUser = e.user;
    entry->globalRank = e.rank;
    entry->score = e.score;
    entry->details = int32_t(e.details.size());
    entry->ugcHandle = 0;
    for (int32_t i = 0; i < detailsMax && size_t(i) < e.details.size(); ++i)
      details[i] = e.details[size_t(i)];
    return true;
  }
  SteamCallHandle UploadLeaderboardScore(SteamLeaderboardHandle board, int32_t method,
                                         int32_t score, const int32_t* details,
                                         int32_t count) override {
    Record("UploadLeaderboardScore:" + std::to_string(board) + ":" + std::to_string(method) + ":" +
           std::to_string(score) + ":" + std::to_string(count));
    S().lastUploadDetails.assign(details, details + (details ? count : 0));
    S().lastUploadMethod = method;
    LeaderboardScoreUploaded_t r{};
    r.success = 1;
    r.leaderboard = board;
    r.score = score;
    r.scoreChanged = 1;
    return S().QueueResult(1106, r);
  }
};

struct FakeApps final : SteamAppsApi {
  const char* GetCurrentGameLanguage() override { return S().language.c_str(); }
  const char* GetAvailableGameLanguages() override { return S().languages.c_str(); }
};

struct FakeScreenshots final : SteamScreenshotsApi {
  uint32_t AddScreenshotToLibrary(const char* path, const char*, int32_t w, int32_t h) override {
    Record(std::string("AddScreenshotToLibrary:") + path + ":" + std::to_string(w) + "x" +
           std::to_string(h));
    return S().nextScreenshot;
  }
  void HookScreenshots(bool hook) override {
    Record(std::string("HookScreenshots:") + (hook ? "1" : "0"));
  }
};

// Interfaces the runner only holds.
struct FakeOpaque {
  int unused = 0;
};

FakeUser g_user;
FakeFriends g_friends;
FakeUtils g_utils;
FakeUserStats g_userStats;
FakeApps g_apps;
FakeScreenshots g_screenshots;
FakeOpaque g_opaque[20];

struct FakeClient final : SteamClientApi {
  void* Serve(const std::string& version) {
    Record("GetInterface:" + version);
    if (version == S().refuse) return nullptr;
    if (version == "SteamUser018") return static_cast<SteamUserApi*>(&g_user);
    if (version == "SteamFriends015") return static_cast<SteamFriendsApi*>(&g_friends);
    if (version == "SteamUtils007") return static_cast<SteamUtilsApi*>(&g_utils);
    if (version == "STEAMUSERSTATS_INTERFACE_VERSION011")
      return static_cast<SteamUserStatsApi*>(&g_userStats);
    if (version == "STEAMAPPS_INTERFACE_VERSION007") return static_cast<SteamAppsApi*>(&g_apps);
    if (version == "STEAMSCREENSHOTS_INTERFACE_VERSION002")
      return static_cast<SteamScreenshotsApi*>(&g_screenshots);
    return &g_opaque[std::hash<std::string>()(version) % 20];
  }
  void* GetUserInterface(SteamUserHandle, SteamPipeHandle, const char* version) override {
    return Serve(version);
  }
  void* GetUtilsInterface(SteamPipeHandle, const char* version) override { return Serve(version); }
  void SetWarningMessageHook(SteamWarningHookFn hook) override { S().warningHook = hook; }
};

FakeClient g_client;

}  // namespace

FAKE_EXPORT FakeSteamState* FakeSteam_State() {
  return g_state;
}

FAKE_EXPORT void FakeSteam_Reset() {
  delete g_state;
  g_state = new FakeSteamState();
}

#ifndef FAKE_STEAM_PARTIAL
FAKE_EXPORT bool SteamAPI_Init() {
  return S().initSafe;
}
#endif

FAKE_EXPORT bool SteamAPI_InitSafe() {
  Record("SteamAPI_InitSafe");
  return S().initSafe;
}

FAKE_EXPORT SteamClientApi* SteamClient() {
  return &g_client;
}

FAKE_EXPORT void SteamAPI_RunCallbacks() {
  ++S().runs;
  std::vector<FakeSteamPending> now;
  now.swap(S().pending);
  for (FakeSteamPending& p : now) {
    if (p.isResult) {
      auto it = S().callResults.find(p.call);
      if (it == S().callResults.end()) continue;
      SteamCallbackBase* target = it->second;
      S().callResults.erase(it);
      target->Run(p.data.data(), p.ioFailure, p.call);
    } else {
      std::vector<SteamCallbackBase*> targets;
      auto range = S().callbacks.equal_range(p.id);
      for (auto it = range.first; it != range.second; ++it) targets.push_back(it->second);
      for (SteamCallbackBase* target : targets) target->Run(p.data.data());
    }
  }
}

FAKE_EXPORT void SteamAPI_Shutdown() {
  Record("SteamAPI_Shutdown");
}

FAKE_EXPORT SteamUserHandle SteamAPI_GetHSteamUser() {
  return 1;
}

#ifndef FAKE_STEAM_PARTIAL
FAKE_EXPORT SteamPipeHandle SteamAPI_GetHSteamPipe() {
  return 2;
}
#endif

FAKE_EXPORT void SteamAPI_RegisterCallback(SteamCallbackBase* callback, int32_t id) {
  Record("RegisterCallback:" + std::to_string(id));
  callback->callbackFlags |= SteamCallbackBase::kRegistered;
  callback->callbackId = id;
  S().callbacks.emplace(id, callback);
}

FAKE_EXPORT void SteamAPI_UnregisterCallback(SteamCallbackBase* callback) {
  Record("UnregisterCallback:" + std::to_string(callback->callbackId));
  callback->callbackFlags &= uint8_t(~SteamCallbackBase::kRegistered);
  for (auto it = S().callbacks.begin(); it != S().callbacks.end();)
    it = it->second == callback ? S().callbacks.erase(it) : std::next(it);
}

FAKE_EXPORT void SteamAPI_RegisterCallResult(SteamCallbackBase* callback, SteamCallHandle call) {
  S().callResults[call] = callback;
}

FAKE_EXPORT void SteamAPI_UnregisterCallResult(SteamCallbackBase* callback, SteamCallHandle call) {
  auto it = S().callResults.find(call);
  if (it != S().callResults.end() && it->second == callback) S().callResults.erase(it);
}
