// The tests' stand-in for the Steam client library: exports the entry points the runner
// resolves, serves its interfaces from one state the tests steer, records every call and
// delivers queued callbacks and call results at the next SteamAPI_RunCallbacks.
#include "fake_steam.h"

#include <cstdio>
#include <cstring>
#include <string>

// Fakes an asynchronous client library behind plain C names, which the C linkage and default
// visibility let a loader look up. The interface objects hold no data of their own: their answers
// are constants or come from the one state object reached through S(), so a test can change an
// answer between two calls. A request that answers later fills a result struct, queues it in that
// state and returns a call handle. The caller registers a target for the handle, and the next
// SteamAPI_RunCallbacks matches the two and runs the target. Tests read the recorded call strings
// to check what was asked and in what order.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Created when the library loads and replaced by FakeSteam_Reset, so a pointer kept from before a
// reset dangles. Go through S() each time instead of caching it.
FakeSteamState* g_state = new FakeSteamState();

// Unloading the library frees its state, which nothing can reach once the library is gone.
__attribute__((destructor)) void FakeSteamFreeState() {
  delete g_state;
  g_state = nullptr;
}

FakeSteamState& S() {
  return *g_state;
}
// Appends to one list shared by all interfaces, so entries show the order of calls across them.
// Callers build the text from raw C strings, so a name, path or note passed in must not be null.
void Record(const std::string& call) {
  S().calls.push_back(call);
}

struct FakeUser final : SteamUserApi {
  bool BLoggedOn() override { return S().loggedOn; }
  SteamId GetSteamID() override { return S().steamId; }
};

// Overlay calls just leave a record. Names are returned as pointers into the state's strings,
// which stay valid until that entry changes or the state is reset.
struct FakeFriends final : SteamFriendsApi {
  const char* GetPersonaName() override { return "Player One"; }
  // A user without an entry gets an empty string, not null, so callers can build a string from the
  // result directly.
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
  // True means the user's data is not there yet and has to be fetched, which is the answer for
  // members of unknownUsers; false means the name can be read at once. No callback is queued here,
  // so a test that wants one has to queue it.
  bool RequestUserInformation(SteamId user, bool nameOnly) override {
    Record("RequestUserInformation:" + std::to_string(user) + ":" + (nameOnly ? "1" : "0"));
    return S().unknownUsers.count(user) != 0;
  }
};

struct FakeUtils final : SteamUtilsApi {
  uint32_t GetAppID() override { return S().appId; }
  bool IsOverlayEnabled() override { return true; }
};

// Setters write the same maps the getters read, so a value that was set reads back without a
// StoreStats in between. StoreStats merely counts itself and returns the steered answer.
struct FakeUserStats final : SteamUserStatsApi {
  bool RequestCurrentStats() override {
    Record("RequestCurrentStats");
    return true;
  }
  // Looks at the stored values and not at knownStats: a known stat that was never set still fails.
  // On failure the output is left untouched.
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
  // The call is recorded before the name is checked, so a refused stat still shows up in the
  // calls. Names outside knownStats return false and store nothing.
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
  // Checks the name but computes no average, so a later GetStatFloat gives the same value as
  // before.
  bool UpdateAvgRateStat(const char* name, float, double) override {
    Record(std::string("UpdateAvgRateStat:") + name);
    return S().knownStats.count(name) != 0;
  }
  // Succeeds for unknown names too; they read as not achieved. Whether it was unlocked is told by
  // the output, not by the return value.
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
  // Records the request and clears nothing: stats and achievements keep their values afterwards.
  bool ResetAllStats(bool achievementsToo) override {
    Record(std::string("ResetAllStats:") + (achievementsToo ? "1" : "0"));
    return true;
  }
  // Shared by both leaderboard lookups, which differ in whether a missing board is made. A board
  // that is missing and not created still yields a call handle; its result arrives with
  // leaderboardFound 0 and handle 0.
  SteamCallHandle Find(const char* name, bool create) {
    LeaderboardFindResult_t r{};
    auto it = S().boards.find(name);
    if (it == S().boards.end() && create) {
      FakeSteamBoard board;
      // The size is read before the insertion, so in an empty map the first board gets 1000 and
      // the second 1001. This stays unique as long as boards are not removed and tests do not add
      // boards with clashing handles.
      board.handle = 1000 + S().boards.size();
      it = S().boards.emplace(name, board).first;
    }
    if (it != S().boards.end()) {
      r.leaderboard = it->second.handle;
      r.leaderboardFound = 1;
      // Handles become known here. Name lookup, download and entry reads go through boardNames, so
      // they find a board after it has been looked up once, even if a test put it in boards
      // beforehand.
      S().boardNames[it->second.handle] = name;
    }
    bool io = false;
    // A countdown, not a flag: 2 makes the next two lookups fail and the third succeed. The
    // failure affects just the delivery, since a board created above stays created.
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
    // The entries handle is the board handle itself, which is how GetDownloadedLeaderboardEntry
    // gets back to the board without a separate table of downloads.
    r.entries = board;
    auto name = S().boardNames.find(board);
    // The requested range is recorded but not applied: asking for 1 to 10 on a board with 25
    // entries reports 25. An unknown board reports 0.
    if (name != S().boardNames.end())
      r.entryCount = int32_t(S().boards[name->second].entries.size());
    return S().QueueResult(1105, r);
  }
  // Reads the board's list as it is now, not as it was when the download was requested, so a test
  // that edits the entries in between changes what is returned. A bad handle or index returns
  // false before anything is written.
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
    // Reports the full number of details, while the loop below copies no more than detailsMax. An
    // entry with 5 details read with room for 3 gives a count of 5 and fills 3, so callers must
    // clamp before reading the array.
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
    // With null details the range is empty whatever count says, so no memory is read. The score
    // goes into the result and the record, not into the board's entries, so a later download does
    // not show it.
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

// Files live in cloudFiles as byte strings, so contents may hold zero bytes. Reads and size
// queries are not recorded; writes, deletes, FileExists and FileShare are.
struct FakeRemoteStorage final : SteamRemoteStorageApi {
  bool FileWrite(const char* name, const void* data, int32_t size) override {
    Record(std::string("FileWrite:") + name + ":" + std::to_string(size));
    if (!S().cloudWriteAccepts) return false;
    S().cloudFiles[name].assign(static_cast<const char*>(data), size_t(size));
    return true;
  }
  int32_t FileRead(const char* name, void* data, int32_t size) override {
    auto it = S().cloudFiles.find(name);
    if (it == S().cloudFiles.end()) return 0;
    // Copies the smaller of the file and the buffer: 10 stored bytes read with size 4 return 4. A
    // missing file returns 0, the same as an empty one, so FileExists is needed to tell them
    // apart.
    const int32_t n = int32_t(it->second.size()) < size ? int32_t(it->second.size()) : size;
    std::memcpy(data, it->second.data(), size_t(n));
    return n;
  }
  // Unlike FileDelete this leaves the file in place, so FileExists and FilePersisted go on
  // answering true for it.
  bool FileForget(const char* name) override {
    Record(std::string("FileForget:") + name);
    return true;
  }
  bool FileDelete(const char* name) override {
    Record(std::string("FileDelete:") + name);
    return S().cloudFiles.erase(name) != 0;
  }
  SteamCallHandle FileShare(const char* name) override {
    Record(std::string("FileShare:") + name);
    RemoteStorageFileShareResult_t r{};
    r.result = S().shareResult;
    return S().QueueResult(1307, r);
  }
  bool SetSyncPlatforms(const char* name, uint32_t platforms) override {
    Record(std::string("SetSyncPlatforms:") + name + ":" + std::to_string(platforms));
    return true;
  }
  bool FileExists(const char* name) override {
    Record(std::string("FileExists:") + name);
    return S().cloudFiles.count(name) != 0;
  }
  bool FilePersisted(const char* name) override { return S().cloudFiles.count(name) != 0; }
  int32_t GetFileSize(const char* name) override {
    auto it = S().cloudFiles.find(name);
    return it == S().cloudFiles.end() ? 0 : int32_t(it->second.size());
  }
  // The failing path writes outputs as well. A caller that ignores the false result then shows
  // 12345 and 678 instead of whatever its variables held.
  bool GetQuota(int32_t* total, int32_t* available) override {
    if (!S().quotaAnswers) {
      *total = 12345;
      *available = 678;
      return false;
    }
    *total = S().quotaTotal;
    *available = S().quotaAvailable;
    return true;
  }
  // The account and app answers differ, so code that mixes up the two queries gives a visibly
  // different result.
  bool IsCloudEnabledForAccount() override { return true; }
  bool IsCloudEnabledForApp() override { return false; }
  // Nothing is written to path; the result carries the content handle and a fixed file name. It is
  // queued directly, not through Answer, so a pending ioFailNext stays set for a later workshop
  // call.
  SteamCallHandle UGCDownloadToLocation(SteamUGCHandle content, const char* path,
                                        uint32_t priority) override {
    Record("UGCDownloadToLocation:" + std::to_string(content) + ":" + path + ":" +
           std::to_string(priority));
    RemoteStorageDownloadUGCResult_t r{};
    r.result = 1;
    r.file = content;
    std::snprintf(r.fileName, sizeof(r.fileName), "original.dat");
    return S().QueueResult(1317, r);
  }
};

struct FakeUGC final : SteamUGCApi {
  // Sends workshop results through a one-shot failure switch: ioFailNext marks the next answer as
  // failed and is cleared at once, so the call after it succeeds again. The payload is filled in
  // either way, and the failure flag travels beside it.
  template <typename T>
  SteamCallHandle Answer(int32_t id, const T& r) {
    const bool io = S().ioFailNext;
    S().ioFailNext = false;
    return S().QueueResult(id, r, io);
  }
  SteamCallHandle CreateItem(uint32_t appId, int32_t fileType) override {
    Record("CreateItem:" + std::to_string(appId) + ":" + std::to_string(fileType));
    CreateItemResult_t r{};
    r.result = 1;
    // Has bit 63 set and an odd low bit, so it fits neither a signed 64-bit integer nor a double,
    // which would round it to 0x8000000000000000. An id must travel as an unsigned 64-bit value to
    // come back equal.
    r.publishedFileId = 0x8000000000000001ull;
    r.userNeedsToAcceptWorkshopLegalAgreement = 1;
    return Answer(3403, r);
  }
  SteamUGCUpdateHandle StartItemUpdate(uint32_t appId, SteamPublishedFileId item) override {
    Record("StartItemUpdate:" + std::to_string(appId) + ":" + std::to_string(item));
    // The update handle differs from the item id by one, so passing the wrong one shows: item 41
    // gives handle 42, and the submit is recorded as SubmitItemUpdate:42. The setters below ignore
    // the handle.
    return item + 1;
  }
  bool SetItemTitle(SteamUGCUpdateHandle, const char* title) override {
    Record(std::string("SetItemTitle:") + title);
    return true;
  }
  bool SetItemDescription(SteamUGCUpdateHandle, const char* text) override {
    Record(std::string("SetItemDescription:") + text);
    return true;
  }
  // Accepts 0, 1 and 2; other values are recorded and then refused.
  bool SetItemVisibility(SteamUGCUpdateHandle, int32_t visibility) override {
    Record("SetItemVisibility:" + std::to_string(visibility));
    return visibility >= 0 && visibility <= 2;
  }
  bool SetItemTags(SteamUGCUpdateHandle, const SteamParamStringArray_t* tags) override {
    Record("SetItemTags:" + std::to_string(tags->count));
    // Replaces the previous list. The record above holds just the count, so tests read the tag
    // texts here.
    S().lastTags.assign(tags->strings, tags->strings + tags->count);
    return true;
  }
  bool SetItemContent(SteamUGCUpdateHandle, const char* folder) override {
    Record(std::string("SetItemContent:") + folder);
    return true;
  }
  bool SetItemPreview(SteamUGCUpdateHandle, const char* file) override {
    Record(std::string("SetItemPreview:") + file);
    return true;
  }
  SteamCallHandle SubmitItemUpdate(SteamUGCUpdateHandle update, const char* note) override {
    Record("SubmitItemUpdate:" + std::to_string(update) + ":" + note);
    SubmitItemUpdateResult_t r{};
    r.result = 1;
    return Answer(3404, r);
  }
  // Both byte counts exceed 32 bits: cut to 32, the 5000000000 processed would read 705032704.
  int32_t GetItemUpdateProgress(SteamUGCUpdateHandle, uint64_t* processed,
                                uint64_t* total) override {
    *processed = 5000000000ull;
    *total = 6000000000ull;
    return S().updateStatus;
  }
  SteamUGCQueryHandle CreateQueryUserUGCRequest(uint32_t account, int32_t list, int32_t matching,
                                                int32_t sort, uint32_t creator, uint32_t consumer,
                                                uint32_t page) override {
    Record("CreateQueryUserUGCRequest:" + std::to_string(account) + ":" + std::to_string(list) +
           ":" + std::to_string(matching) + ":" + std::to_string(sort) + ":" +
           std::to_string(creator) + ":" + std::to_string(consumer) + ":" + std::to_string(page));
    // This handle and the one from CreateQueryAllUGCRequest differ in their lowest bits. Turned
    // into doubles both would round to 0x7000000000000000 and become equal.
    return 0x7000000000000001ull;
  }
  SteamUGCQueryHandle CreateQueryAllUGCRequest(int32_t type, int32_t matching, uint32_t creator,
                                               uint32_t consumer, uint32_t page) override {
    Record("CreateQueryAllUGCRequest:" + std::to_string(type) + ":" + std::to_string(matching) +
           ":" + std::to_string(creator) + ":" + std::to_string(consumer) + ":" +
           std::to_string(page));
    return 0x7000000000000002ull;
  }
  // Common path of the query options: recorded, accepted and without effect on the results. The
  // query handle is not part of the text, so which query an option belongs to can be told just
  // from its place among the calls.
  bool Option(const std::string& what) {
    Record(what);
    return true;
  }
  bool AddRequiredTag(SteamUGCQueryHandle, const char* tag) override {
    return Option(std::string("AddRequiredTag:") + tag);
  }
  bool AddExcludedTag(SteamUGCQueryHandle, const char* tag) override {
    return Option(std::string("AddExcludedTag:") + tag);
  }
  bool SetCloudFileNameFilter(SteamUGCQueryHandle, const char* name) override {
    return Option(std::string("SetCloudFileNameFilter:") + name);
  }
  bool SetMatchAnyTag(SteamUGCQueryHandle, bool any) override {
    return Option(std::string("SetMatchAnyTag:") + (any ? "1" : "0"));
  }
  bool SetSearchText(SteamUGCQueryHandle, const char* text) override {
    return Option(std::string("SetSearchText:") + text);
  }
  bool SetRankedByTrendDays(SteamUGCQueryHandle, uint32_t days) override {
    return Option("SetRankedByTrendDays:" + std::to_string(days));
  }
  bool SetReturnLongDescription(SteamUGCQueryHandle, bool on) override {
    return Option(std::string("SetReturnLongDescription:") + (on ? "1" : "0"));
  }
  bool SetReturnTotalOnly(SteamUGCQueryHandle, bool on) override {
    return Option(std::string("SetReturnTotalOnly:") + (on ? "1" : "0"));
  }
  bool SetAllowCachedResponse(SteamUGCQueryHandle, uint32_t age) override {
    return Option("SetAllowCachedResponse:" + std::to_string(age));
  }
  SteamCallHandle SendQueryUGCRequest(SteamUGCQueryHandle query) override {
    Record("SendQueryUGCRequest:" + std::to_string(query));
    SteamUGCQueryCompleted_t r{};
    r.handle = query;
    r.result = S().queryResult;
    r.numResultsReturned = uint32_t(S().queryItems.size());
    // Fits an unsigned 32-bit integer but not a signed one, where it would read as -294967296. It
    // is unrelated to the number of items returned.
    r.totalMatchingResults = 4000000000u;
    r.cachedData = 1;
    return Answer(3401, r);
  }
  // Serves queryItems by index whatever the handle, and goes on doing so after
  // ReleaseQueryUGCRequest, which is merely recorded.
  bool GetQueryUGCResult(SteamUGCQueryHandle, uint32_t index, SteamUGCDetails_t* d) override {
    if (index >= S().queryItems.size()) return false;
    *d = S().queryItems[index];
    return true;
  }
  bool ReleaseQueryUGCRequest(SteamUGCQueryHandle query) override {
    Record("ReleaseQueryUGCRequest:" + std::to_string(query));
    return true;
  }
  SteamCallHandle RequestUGCDetails(SteamPublishedFileId item, uint32_t age) override {
    Record("RequestUGCDetails:" + std::to_string(item) + ":" + std::to_string(age));
    // Freed below before the callbacks run, so the queue has to hold its own copy of the bytes.
    // The details come from itemDetails whichever item was asked for.
    auto* r = new SteamUGCRequestUGCDetailsResult_t{};
    r->details = S().itemDetails;
    r->cachedData = 0;
    const SteamCallHandle call = Answer(3402, *r);
    delete r;
    return call;
  }
  SteamCallHandle SubscribeItem(SteamPublishedFileId item) override {
    Record("SubscribeItem:" + std::to_string(item));
    RemoteStorageSubscribePublishedFileResult_t r{};
    r.result = 1;
    r.publishedFileId = item;
    return Answer(1313, r);
  }
  SteamCallHandle UnsubscribeItem(SteamPublishedFileId item) override {
    Record("UnsubscribeItem:" + std::to_string(item));
    RemoteStorageUnsubscribePublishedFileResult_t r{};
    // Differs from the 1 that SubscribeItem reports, so the two results can be told apart by more
    // than their id. Neither call changes the subscribed list.
    r.result = 2;
    r.publishedFileId = item;
    return Answer(1315, r);
  }
  uint32_t GetNumSubscribedItems() override { return uint32_t(S().subscribed.size()); }
  uint32_t GetSubscribedItems(SteamPublishedFileId* items, uint32_t capacity) override {
    uint32_t n = 0;
    // Stops at the smaller of capacity and list size: 5 subscriptions with capacity 3 fill 3 and
    // return 3.
    for (; n < capacity && n < S().subscribed.size(); ++n) items[n] = S().subscribed[n];
    return n;
  }
  uint32_t GetItemState(SteamPublishedFileId item) override {
    auto it = S().itemStates.find(item);
    return it == S().itemStates.end() ? 0 : it->second;
  }
  // Returns false and leaves the outputs alone for items without a folder. The size needs more
  // than 32 bits, and a path longer than folderSize is cut but still terminated.
  bool GetItemInstallInfo(SteamPublishedFileId item, uint64_t* size, char* folder,
                          uint32_t folderSize, uint32_t* stamp) override {
    auto it = S().installFolders.find(item);
    if (it == S().installFolders.end()) return false;
    *size = 7000000000ull;
    *stamp = 1;
    std::snprintf(folder, folderSize, "%s", it->second.c_str());
    return true;
  }
  bool GetItemDownloadInfo(SteamPublishedFileId item, uint64_t* downloaded,
                           uint64_t* total) override {
    auto it = S().downloads.find(item);
    if (it == S().downloads.end()) return false;
    *downloaded = it->second.first;
    *total = it->second.second;
    return true;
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
FakeRemoteStorage g_remoteStorage;
FakeUGC g_ugc;
FakeOpaque g_opaque[20];

struct FakeClient final : SteamClientApi {
  // Maps a version string to its interface; the request is recorded even when refused. The casts
  // matter: the pointer leaves as void* and the caller treats it as the abstract interface, so it
  // must point at that base.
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
    if (version == "STEAMREMOTESTORAGE_INTERFACE_VERSION013")
      return static_cast<SteamRemoteStorageApi*>(&g_remoteStorage);
    if (version == "STEAMUGC_INTERFACE_VERSION007") return static_cast<SteamUGCApi*>(&g_ugc);
    // Other strings get a non-null address that stays the same for the same string. Two strings
    // may share a slot, and the object has no virtual functions, so it may be held and compared
    // with null but not called.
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

// Drops the recorded calls, queued results and registrations together with the steered answers.
// Interface pointers already handed out remain usable because those objects live outside the
// state.
FAKE_EXPORT void FakeSteam_Reset() {
  delete g_state;
  g_state = new FakeSteamState();
}

#ifndef FAKE_STEAM_PARTIAL
// Left out, like SteamAPI_GetHSteamPipe, when FAKE_STEAM_PARTIAL is defined, which gives a library
// in which looking up these two names fails. Unlike SteamAPI_InitSafe it leaves no record.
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
  // Takes the queue away before delivering. Handlers may issue new requests, which land in the now
  // empty queue and wait for the next run; appending to the vector being walked could invalidate
  // the loop.
  now.swap(S().pending);
  for (FakeSteamPending& p : now) {
    if (p.isResult) {
      auto it = S().callResults.find(p.call);
      // A result nobody has registered for by now is dropped, not kept for a later run.
      if (it == S().callResults.end()) continue;
      SteamCallbackBase* target = it->second;
      // Removed before the target runs, since a call result is delivered once and the handler may
      // itself register or unregister call results. The target pointer is saved first because the
      // iterator dies here.
      S().callResults.erase(it);
      target->Run(p.data.data(), p.ioFailure, p.call);
    } else {
      // Collects the targets first, because a handler that registers or unregisters callbacks
      // alters the container this range points into.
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

// The object is marked and given its id here; SteamAPI_UnregisterCallback reads that id back for
// its record. The library keeps a bare pointer, so the object must outlive its registration.
FAKE_EXPORT void SteamAPI_RegisterCallback(SteamCallbackBase* callback, int32_t id) {
  Record("RegisterCallback:" + std::to_string(id));
  callback->callbackFlags |= SteamCallbackBase::kRegistered;
  callback->callbackId = id;
  S().callbacks.emplace(id, callback);
}

FAKE_EXPORT void SteamAPI_UnregisterCallback(SteamCallbackBase* callback) {
  Record("UnregisterCallback:" + std::to_string(callback->callbackId));
  callback->callbackFlags &= uint8_t(~SteamCallbackBase::kRegistered);
  // Searches by object and not by id, so it is removed from each id it was registered under.
  // Erasing returns the next iterator, which keeps the walk valid.
  for (auto it = S().callbacks.begin(); it != S().callbacks.end();)
    it = it->second == callback ? S().callbacks.erase(it) : std::next(it);
}

FAKE_EXPORT void SteamAPI_RegisterCallResult(SteamCallbackBase* callback, SteamCallHandle call) {
  // One target per call: a second registration replaces the first. Registering after the result
  // was queued still works, because the match is made at delivery.
  S().callResults[call] = callback;
}

FAKE_EXPORT void SteamAPI_UnregisterCallResult(SteamCallbackBase* callback, SteamCallHandle call) {
  auto it = S().callResults.find(call);
  // The entry goes away just if it still belongs to this object, so a late unregister cannot
  // remove another target that has taken over the same call.
  if (it != S().callResults.end() && it->second == callback) S().callResults.erase(it);
}
