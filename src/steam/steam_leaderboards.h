// Steam leaderboards: the table of leaderboards by name, the queue of requests waiting
// for a find, uploads with detail data, downloads through asynchronous request contexts
// and the events that report their results.
#pragma once
#include <cstdint>
#include <string>

#include "steam/steam_api.h"

class HTTP_REQ_CONTEXT;

constexpr int32_t kLeaderboardNameSize = 128;
constexpr int32_t kLeaderboardMaxEntries = 100;
constexpr int32_t kLeaderboardMaxDetails = 64;

struct LeaderboardEntryDetails {
  int32_t count;
  int32_t values[kLeaderboardMaxDetails];
};

// The record in the buffer of a download's context (which starts filled with 0xFF).
struct LeaderboardDownloadData {
  SteamLeaderboardHandle handle;
  char name[kLeaderboardNameSize];
  int32_t entryCount;
  LeaderboardEntry_t entries[kLeaderboardMaxEntries];
  LeaderboardEntryDetails details[kLeaderboardMaxEntries];
};

void Leaderboard_CreateTable();
// Frees the table and every queued request.
void Leaderboard_FreeAll();
int32_t Leaderboard_Count();
int32_t Leaderboard_QueuedCount();

bool Leaderboard_Find(const char* name, SteamLeaderboardHandle* handle);
bool Leaderboard_FindOrCreate(const char* name, SteamLeaderboardHandle* handle, int32_t sortMethod,
                              int32_t displayType);
bool Leaderboard_GetHandle(const char* name, SteamLeaderboardHandle* handle);

double Steam_CreateLeaderboard(const char* name, int32_t sortMethod, int32_t displayType);
double Steam_UploadScore(const char* name, int32_t score, int32_t bufferIndex, bool forceUpdate);
double Steam_DownloadScores(const char* name, int32_t rangeStart, int32_t rangeEnd);
double Steam_DownloadScoresAroundUser(const char* name, int32_t rangeStart, int32_t rangeEnd);
double Steam_DownloadFriendsScores(const char* name);

// The completion of every download context: the "leaderboard_download" map; answers 69.
int32_t Leaderboard_BuildDownloadEvent(HTTP_REQ_CONTEXT* context, void* userData,
                                       int32_t* mapIndex);
// The "entries" text of a download record, persona names from the friends interface.
std::string Leaderboard_EntriesText(const LeaderboardDownloadData* data);
// The text in JSON string form (without the quotes): quotes, backslashes and control
// characters escaped, bytes that are not UTF-8 replaced by U+FFFD.
void Leaderboard_AppendJsonText(std::string* out, const char* text, size_t length);

// Tests: the upload ids start at 1 again.
void Leaderboard_ResetForTests();
