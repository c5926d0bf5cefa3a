// The state of the tests' stand-in for the Steam client library: what it answers, the
// calls it saw and the callbacks and call results waiting for the next delivery.
#pragma once
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "steam/steam_api.h"

struct FakeSteamEntry {
  SteamId user;
  int32_t rank;
  int32_t score;
  std::vector<int32_t> details;  // all of them, even past what the caller takes
};

struct FakeSteamBoard {
  SteamLeaderboardHandle handle = 0;
  std::vector<FakeSteamEntry> entries;
};

struct FakeSteamPending {
  bool isResult = false;
  int32_t id = 0;
  SteamCallHandle call = 0;
  bool ioFailure = false;
  std::vector<uint8_t> data;
};

struct FakeSteamState {
  // Answers.
  bool initSafe = true;
  std::string refuse;  // a version the client refuses
  bool loggedOn = true;
  SteamId steamId = 76561197960287930ull;
  uint32_t appId = 480;
  bool storeAccepts = true;
  bool zeroCalls = false;  // calls start nothing (handle 0)
  int32_t findIoFailures = 0;
  uint32_t nextScreenshot = 1;
  std::map<std::string, int32_t> statInts;
  std::map<std::string, float> statFloats;
  std::set<std::string> knownStats;
  std::set<std::string> achievements;
  std::map<std::string, FakeSteamBoard> boards;
  std::map<SteamLeaderboardHandle, std::string> boardNames;
  std::map<SteamId, std::string> personas;
  std::set<SteamId> unknownUsers;  // RequestUserInformation answers true
  std::string language = "english";
  std::string languages = "english,german";
  SteamWarningHookFn warningHook = nullptr;
  // Cloud files.
  std::map<std::string, std::string> cloudFiles;
  bool cloudWriteAccepts = true;
  bool quotaAnswers = true;
  int32_t quotaTotal = 1000;
  int32_t quotaAvailable = 400;
  int32_t shareResult = 1;
  // Workshop.
  std::vector<SteamPublishedFileId> subscribed;
  std::map<SteamPublishedFileId, uint32_t> itemStates;
  std::map<SteamPublishedFileId, std::string> installFolders;  // installed items
  std::map<SteamPublishedFileId, std::pair<uint64_t, uint64_t>> downloads;
  int32_t updateStatus = 3;
  int32_t queryResult = 1;
  std::vector<SteamUGCDetails_t> queryItems;  // what a sent query returns
  SteamUGCDetails_t itemDetails{};
  bool ioFailNext = false;  // the next Workshop result reports an I/O failure
  std::vector<std::string> lastTags;

  // Records.
  std::vector<std::string> calls;
  std::multimap<int32_t, SteamCallbackBase*> callbacks;
  std::map<SteamCallHandle, SteamCallbackBase*> callResults;
  std::vector<FakeSteamPending> pending;
  SteamCallHandle nextCall = 100;
  std::vector<int32_t> lastUploadDetails;
  int32_t lastUploadMethod = 0;
  int32_t storeCalls = 0;
  int32_t runs = 0;

  int32_t Count(const std::string& prefix) const {
    int32_t n = 0;
    for (const std::string& c : calls) n += c.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  }
  template <typename T>
  void Queue(int32_t id, const T& data) {
    FakeSteamPending p;
    p.id = id;
    p.data.assign(reinterpret_cast<const uint8_t*>(&data),
                  reinterpret_cast<const uint8_t*>(&data) + sizeof(T));
    pending.push_back(p);
  }
  template <typename T>
  SteamCallHandle QueueResult(int32_t id, const T& data, bool ioFailure = false) {
    if (zeroCalls) return 0;
    FakeSteamPending p;
    p.isResult = true;
    p.id = id;
    p.call = nextCall++;
    p.ioFailure = ioFailure;
    p.data.assign(reinterpret_cast<const uint8_t*>(&data),
                  reinterpret_cast<const uint8_t*>(&data) + sizeof(T));
    pending.push_back(p);
    return p.call;
  }
};

// The one state of a loaded fake; "FakeSteam_State" is its exported name.
extern "C" FakeSteamState* FakeSteam_State();
// Back to the first state (the library stays loaded).
extern "C" void FakeSteam_Reset();
