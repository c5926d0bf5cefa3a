// Steam statistics and achievements: nothing is read or written before the user's
// statistics have arrived, and changed statistics are stored at most once a frame.
#include "steam/steam_user_stats.h"

#include "core/console.h"
#include "steam/steam_leaderboards.h"
#include "steam/steam_lib.h"
#include "steam/steam_services.h"

namespace {

// Turned on only by OnUserStatsReceived with an OK result, and off by Init and Shutdown. Until
// then each read, write and store below returns without touching Steam.
bool g_statsReady = false;
// Set by each accepted write and by a reset, and cleared when Tick's StoreStats returns true, so
// many writes between two ticks end in one store.
bool g_statsChanged = false;

// Looked up on each call and never kept, so callers see null as soon as g_SteamInterfaces is gone.
SteamUserStatsApi* UserStatsInterface() {
  return g_SteamInterfaces ? g_SteamInterfaces->userStats : nullptr;
}

// A notice of another game is ignored.
bool UserStats_IsThisGame(uint64_t gameId) {
  SteamUtilsApi* utils = g_SteamInterfaces ? g_SteamInterfaces->utils : nullptr;
  // Steam app ids are 32 bits wide, so a notice matches only when the upper half of its 64-bit
  // game id is zero.
  const uint64_t appId = utils ? uint64_t(utils->GetAppID()) : 0;
  return gameId == appId;
}

// The members are bound to this object's address, so it is created once on the heap and not copied
// or moved.
class UserStatCallbacks {
 public:
  UserStatCallbacks()
      : m_stored(this, &UserStatCallbacks::OnUserStatsStored, kSteamCallbackUserStatsStored),
        m_achievementStored(this, &UserStatCallbacks::OnAchievementStored,
                            kSteamCallbackAchievementStored),
        m_received(this, &UserStatCallbacks::OnUserStatsReceived, kSteamCallbackUserStatsReceived) {
  }

  // Only logs the outcome. Tick has already settled g_statsChanged from what StoreStats returned.
  void OnUserStatsStored(UserStatsStored_t* notice) {
    if (!UserStats_IsThisGame(notice->gameId)) return;
    if (notice->result == kSteamResultOK)
      DebugConsole->Output("StoreStats - success\n");
    else if (notice->result == 8)
      DebugConsole->Output("StoreStats - some failed to validate\n");
    else
      DebugConsole->Output("Error storing stats\n");
  }
  void OnAchievementStored(UserAchievementStored_t* notice) {
    if (!UserStats_IsThisGame(notice->gameId)) return;
    DebugConsole->Output("achievement store SUCCESS\n");
  }
  void OnUserStatsReceived(UserStatsReceived_t* notice) {
    if (!UserStats_IsThisGame(notice->gameId)) return;
    if (notice->result == kSteamResultOK) {
      DebugConsole->Output("Received stats and achievements from Steam\n");
      g_statsReady = true;
    } else {
      // The ready flag stays as it was, so after a failed first request the calls below go on
      // answering 0.
      DebugConsole->Output("RequestStats - failed: %d\n", notice->result);
    }
  }

 private:
  SteamCallback<UserStatCallbacks, UserStatsStored_t> m_stored;
  SteamCallback<UserStatCallbacks, UserAchievementStored_t> m_achievementStored;
  SteamCallback<UserStatCallbacks, UserStatsReceived_t> m_received;
};

// Owned here. Init deletes the previous object first, so a second Init does not leave two sets of
// handlers.
UserStatCallbacks* g_userStatCallbacks = nullptr;

// A write's answer: 1 and changed when Steam took it.
double UserStats_Wrote(bool accepted) {
  // A refused write leaves the flag alone, so an earlier change still waits for its store.
  if (!accepted) return 0;
  g_statsChanged = true;
  return 1;
}

}  // namespace

// The handlers must exist and the flags must be cleared before the request goes out, or its answer
// could be missed or wiped.
void Steam_UserStats_Init() {
  delete g_userStatCallbacks;
  g_userStatCallbacks = new UserStatCallbacks();
  Leaderboard_CreateTable();
  g_statsReady = false;
  g_statsChanged = false;
  if (SteamUserStatsApi* stats = UserStatsInterface()) stats->RequestCurrentStats();
}

void Steam_UserStats_Tick() {
  SteamUserStatsApi* stats = UserStatsInterface();
  if (!g_statsReady || !g_statsChanged || !stats) return;
  DebugConsole->Output("StoreStats called\n");
  // A false return keeps the flag set, so the next tick tries again.
  g_statsChanged = !stats->StoreStats();
}

// Does not call StoreStats, so changes made since the last tick are not sent from here.
void Steam_UserStats_Shutdown() {
  delete g_userStatCallbacks;
  g_userStatCallbacks = nullptr;
  Leaderboard_FreeAll();
  g_statsReady = false;
  g_statsChanged = false;
}

double Steam_SetAchievement(const char* name) {
  SteamUserStatsApi* stats = UserStatsInterface();
  if (!g_statsReady || !stats) return 0;
  return UserStats_Wrote(stats->SetAchievement(name));
}

double Steam_ClearAchievement(const char* name) {
  SteamUserStatsApi* stats = UserStatsInterface();
  if (!g_statsReady || !stats) return 0;
  return UserStats_Wrote(stats->ClearAchievement(name));
}

// 0 means locked, but also not ready or unknown to Steam; Steam_StatsReady tells the first two
// apart.
double Steam_GetAchievement(const char* name) {
  SteamUserStatsApi* stats = UserStatsInterface();
  if (!g_statsReady || !stats) return 0;
  bool unlocked = false;
  if (!stats->GetAchievement(name, &unlocked)) return 0;
  return unlocked ? 1 : 0;
}

double Steam_SetStatInt(const char* name, int32_t value) {
  SteamUserStatsApi* stats = UserStatsInterface();
  if (!g_statsReady || !stats) return 0;
  return UserStats_Wrote(stats->SetStatInt(name, value));
}

double Steam_SetStatFloat(const char* name, double value) {
  SteamUserStatsApi* stats = UserStatsInterface();
  if (!g_statsReady || !stats) return 0;
  // Narrowed to float: 16777217 goes out as 16777216.
  return UserStats_Wrote(stats->SetStatFloat(name, float(value)));
}

double Steam_SetStatAvgRate(const char* name, double count, double elapsed) {
  SteamUserStatsApi* stats = UserStatsInterface();
  if (!g_statsReady || !stats) return 0;
  return UserStats_Wrote(stats->UpdateAvgRateStat(name, float(count), elapsed));
}

double Steam_GetStatInt(const char* name) {
  SteamUserStatsApi* stats = UserStatsInterface();
  if (!g_statsReady || !stats) return 0;
  int32_t value = 0;
  return stats->GetStatInt(name, &value) ? double(value) : 0;
}

double Steam_GetStatFloat(const char* name) {
  SteamUserStatsApi* stats = UserStatsInterface();
  if (!g_statsReady || !stats) return 0;
  float value = 0;
  return stats->GetStatFloat(name, &value) ? double(value) : 0;
}

double Steam_ResetAllStats(bool achievementsToo) {
  SteamUserStatsApi* stats = UserStatsInterface();
  if (!g_statsReady || !stats) return 0;
  stats->ResetAllStats(achievementsToo);
  // Marked as changed so that the next tick stores the reset values too.
  g_statsChanged = true;
  return 1;
}

double Steam_StatsReady() {
  return g_statsReady ? 1 : 0;
}
