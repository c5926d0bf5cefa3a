// The shapes through which the runner talks to the Steam client library: the flat entry
// points it resolves by name, the interfaces it requests (one abstract class each, with
// the methods the runner calls), the callback objects it registers and the result records
// the client hands back. These are this project's own shapes; a client library that is
// loaded must be built against this header.
#pragma once
#include <cstdint>

using SteamUserHandle = int32_t;
using SteamPipeHandle = int32_t;
using SteamCallHandle = uint64_t;  // 0: no call was started
using SteamId = uint64_t;
using SteamLeaderboardHandle = uint64_t;
using SteamLeaderboardEntriesHandle = uint64_t;
using SteamWarningHookFn = void (*)(int32_t severity, const char* text);

// ---- Callback objects -----------------------------------------------------------------

// A callback or call-result object as the client library sees it. The library sets the
// registered bit when it registers the object and clears it when it unregisters it;
// delivery calls one of the two Run forms.
class SteamCallbackBase {
 public:
  static constexpr uint8_t kRegistered = 1;
  virtual ~SteamCallbackBase() = default;
  // A callback's struct.
  virtual void Run(void* param) = 0;
  // A call result's struct, whether the call failed on I/O, and the call it answers.
  virtual void Run(void* param, bool ioFailure, SteamCallHandle call) = 0;
  virtual int32_t GetCallbackSizeBytes() = 0;
  uint8_t callbackFlags = 0;
  int32_t callbackId = 0;
};

// ---- Result records (callback ids in the comments) -----------------------------------

struct UserStatsReceived_t {  // 1101
  uint64_t gameId;
  int32_t result;
};
struct UserStatsStored_t {  // 1102
  uint64_t gameId;
  int32_t result;
};
struct UserAchievementStored_t {  // 1103
  uint64_t gameId;
  uint8_t groupAchievement;
  char achievementName[128];
  uint32_t curProgress;
  uint32_t maxProgress;
};
struct LeaderboardFindResult_t {  // 1104
  SteamLeaderboardHandle leaderboard;
  uint8_t leaderboardFound;
};
struct LeaderboardScoresDownloaded_t {  // 1105
  SteamLeaderboardHandle leaderboard;
  SteamLeaderboardEntriesHandle entries;
  int32_t entryCount;
};
struct LeaderboardScoreUploaded_t {  // 1106
  uint8_t success;
  SteamLeaderboardHandle leaderboard;
  int32_t score;
  uint8_t scoreChanged;
  int32_t globalRankNew;
  int32_t globalRankPrevious;
};
struct LeaderboardEntry_t {
  SteamId steamIdUser;
  int32_t globalRank;
  int32_t score;
  int32_t details;
  uint64_t ugcHandle;
};
struct ScreenshotRequested_t {  // 2302
  uint8_t unused;
};

constexpr int32_t kSteamCallbackUserStatsReceived = 1101;
constexpr int32_t kSteamCallbackUserStatsStored = 1102;
constexpr int32_t kSteamCallbackAchievementStored = 1103;
constexpr int32_t kSteamCallbackLeaderboardFind = 1104;
constexpr int32_t kSteamCallbackLeaderboardDownloaded = 1105;
constexpr int32_t kSteamCallbackLeaderboardUploaded = 1106;
constexpr int32_t kSteamCallbackScreenshotRequested = 2302;

constexpr int32_t kSteamResultOK = 1;

// ---- Interfaces -------------------------------------------------------------------

class SteamClientApi {
 public:
  // An interface by version for the user and pipe (utils takes the pipe only); null
  // when the client refuses it.
  virtual void* GetUserInterface(SteamUserHandle user, SteamPipeHandle pipe,
                                 const char* version) = 0;
  virtual void* GetUtilsInterface(SteamPipeHandle pipe, const char* version) = 0;
  virtual void SetWarningMessageHook(SteamWarningHookFn hook) = 0;

 protected:
  ~SteamClientApi() = default;
};

class SteamUserApi {
 public:
  virtual bool BLoggedOn() = 0;
  virtual SteamId GetSteamID() = 0;

 protected:
  ~SteamUserApi() = default;
};

class SteamFriendsApi {
 public:
  virtual const char* GetPersonaName() = 0;
  virtual const char* GetFriendPersonaName(SteamId user) = 0;
  virtual void ActivateGameOverlay(const char* dialog) = 0;
  virtual void ActivateGameOverlayToUser(const char* dialog, SteamId user) = 0;
  virtual void ActivateGameOverlayToWebPage(const char* url) = 0;
  virtual void ActivateGameOverlayToStore(uint32_t appId, int32_t flag) = 0;
  // True when the client has to fetch the user's data first.
  virtual bool RequestUserInformation(SteamId user, bool nameOnly) = 0;

 protected:
  ~SteamFriendsApi() = default;
};

class SteamUtilsApi {
 public:
  virtual uint32_t GetAppID() = 0;
  virtual bool IsOverlayEnabled() = 0;

 protected:
  ~SteamUtilsApi() = default;
};

class SteamUserStatsApi {
 public:
  virtual bool RequestCurrentStats() = 0;
  virtual bool GetStatInt(const char* name, int32_t* value) = 0;
  virtual bool GetStatFloat(const char* name, float* value) = 0;
  virtual bool SetStatInt(const char* name, int32_t value) = 0;
  virtual bool SetStatFloat(const char* name, float value) = 0;
  virtual bool UpdateAvgRateStat(const char* name, float count, double sessionLength) = 0;
  virtual bool GetAchievement(const char* name, bool* achieved) = 0;
  virtual bool SetAchievement(const char* name) = 0;
  virtual bool ClearAchievement(const char* name) = 0;
  virtual bool StoreStats() = 0;
  virtual bool ResetAllStats(bool achievementsToo) = 0;
  virtual SteamCallHandle FindOrCreateLeaderboard(const char* name, int32_t sortMethod,
                                                  int32_t displayType) = 0;
  virtual SteamCallHandle FindLeaderboard(const char* name) = 0;
  virtual const char* GetLeaderboardName(SteamLeaderboardHandle board) = 0;
  virtual SteamCallHandle DownloadLeaderboardEntries(SteamLeaderboardHandle board,
                                                     int32_t requestType, int32_t rangeStart,
                                                     int32_t rangeEnd) = 0;
  virtual bool GetDownloadedLeaderboardEntry(SteamLeaderboardEntriesHandle entries, int32_t index,
                                             LeaderboardEntry_t* entry, int32_t* details,
                                             int32_t detailsMax) = 0;
  virtual SteamCallHandle UploadLeaderboardScore(SteamLeaderboardHandle board, int32_t method,
                                                 int32_t score, const int32_t* details,
                                                 int32_t detailCount) = 0;

 protected:
  ~SteamUserStatsApi() = default;
};

class SteamAppsApi {
 public:
  virtual const char* GetCurrentGameLanguage() = 0;
  virtual const char* GetAvailableGameLanguages() = 0;

 protected:
  ~SteamAppsApi() = default;
};

class SteamScreenshotsApi {
 public:
  virtual uint32_t AddScreenshotToLibrary(const char* path, const char* thumbnail, int32_t width,
                                          int32_t height) = 0;
  virtual void HookScreenshots(bool hook) = 0;

 protected:
  ~SteamScreenshotsApi() = default;
};

class SteamRemoteStorageApi;
class SteamUGCApi;

// ---- Entry points -----------------------------------------------------------------

extern "C" {
using SteamAPI_InitFn = bool (*)();
using SteamAPI_InitSafeFn = bool (*)();
using SteamClientFn = SteamClientApi* (*)();
using SteamAPI_RunCallbacksFn = void (*)();
using SteamAPI_ShutdownFn = void (*)();
using SteamAPI_GetHSteamUserFn = SteamUserHandle (*)();
using SteamAPI_GetHSteamPipeFn = SteamPipeHandle (*)();
using SteamAPI_RegisterCallbackFn = void (*)(SteamCallbackBase* callback, int32_t id);
using SteamAPI_UnregisterCallbackFn = void (*)(SteamCallbackBase* callback);
using SteamAPI_RegisterCallResultFn = void (*)(SteamCallbackBase* callback, SteamCallHandle call);
using SteamAPI_UnregisterCallResultFn = void (*)(SteamCallbackBase* callback, SteamCallHandle call);
}
