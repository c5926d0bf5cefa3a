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
using SteamPublishedFileId = uint64_t;
using SteamUGCHandle = uint64_t;
using SteamUGCUpdateHandle = uint64_t;
using SteamUGCQueryHandle = uint64_t;
using SteamWarningHookFn = void (*)(int32_t severity, const char* text);

// ---- Callback objects -----------------------------------------------------------------

// A callback or call-result object as the client library sees it. The library sets the
// registered bit when it registers the object and clears it when it unregisters it;
// delivery calls one of the two Run forms.
class SteamCallbackBase {
 public:
  // This is a mask for bit 0 of callbackFlags, so test it with & and not with ==; a flags value of
  // 3 still means registered.
  static constexpr uint8_t kRegistered = 1;
  // The virtual members of this class form a table that the client library calls through, so their
  // order and signatures are a binary contract. Inserting or reordering one here makes a library
  // built against the earlier header call the wrong method.
  virtual ~SteamCallbackBase() = default;
  // A callback's struct.
  virtual void Run(void* param) = 0;
  // A call result's struct, whether the call failed on I/O, and the call it answers.
  virtual void Run(void* param, bool ioFailure, SteamCallHandle call) = 0;
  // Run receives an untyped pointer, so this size states how large a record the object expects. It
  // has to be the sizeof of the struct that the same object's Run casts param to.
  virtual int32_t GetCallbackSizeBytes() = 0;
  // Zero means not registered. The library writes to this byte on registering and unregistering,
  // so the object must stay alive at the same address between the two.
  uint8_t callbackFlags = 0;
  // One of the kSteamCallback ids below; 0 matches none of them. Registering a call result passes
  // no id, unlike registering a callback, so for call results this field is what carries it.
  int32_t callbackId = 0;
};

// ---- Result records (callback ids in the comments) -----------------------------------

struct UserStatsReceived_t {  // 1101
  // Records cross the library boundary as raw memory, so field order, widths and packing must
  // match on both sides. With 8-byte alignment this one takes 8 + 4 bytes and 4 of padding, 16 in
  // all.
  uint64_t gameId;
  int32_t result;
};
// It has the same fields as UserStatsReceived_t, so a cast to the wrong one of the two goes
// unnoticed; the callback id alone tells them apart.
struct UserStatsStored_t {  // 1102
  uint64_t gameId;
  int32_t result;
};
struct UserAchievementStored_t {  // 1103
  uint64_t gameId;
  uint8_t groupAchievement;
  // The 128 bytes include the terminator, which leaves 127 for the name. The array starts at
  // offset 9 and ends at 137, so the compiler pads to 140 before curProgress.
  char achievementName[128];
  uint32_t curProgress;
  uint32_t maxProgress;
};
// A search can complete without an I/O failure and still find nothing, so check leaderboardFound
// as well as Run's ioFailure before using the handle.
struct LeaderboardFindResult_t {  // 1104
  SteamLeaderboardHandle leaderboard;
  uint8_t leaderboardFound;
};
// Pass the entries handle on to GetDownloadedLeaderboardEntry with indices from 0 to entryCount -
// 1; an entryCount of 3 allows 0, 1 and 2.
struct LeaderboardScoresDownloaded_t {  // 1105
  SteamLeaderboardHandle leaderboard;
  SteamLeaderboardEntriesHandle entries;
  int32_t entryCount;
};
// Success is a byte flag here, not a result code, so test it against zero and not against
// kSteamResultOK. Seven bytes of padding follow it where the handle is aligned to 8.
struct LeaderboardScoreUploaded_t {  // 1106
  uint8_t success;
  SteamLeaderboardHandle leaderboard;
  int32_t score;
  // Separate from success: an upload can be accepted while the board keeps the score it already
  // had.
  uint8_t scoreChanged;
  int32_t globalRankNew;
  int32_t globalRankPrevious;
};
// Not a callback record, so it has no id: the caller supplies the memory and
// GetDownloadedLeaderboardEntry fills it.
struct LeaderboardEntry_t {
  SteamId steamIdUser;
  int32_t globalRank;
  int32_t score;
  // The number of extra integers stored with the entry. The integers themselves go to the separate
  // details array of GetDownloadedLeaderboardEntry, which is bounded by detailsMax.
  int32_t details;
  uint64_t ugcHandle;
};
// The arrival of this callback is the whole message; the byte holds nothing to read.
struct ScreenshotRequested_t {  // 2302
  uint8_t unused;
};

// One callback reports both opening and closing, so a handler has to look at active and not treat
// each delivery as an opening.
struct GameOverlayActivated_t {  // 331
  uint8_t active;
};
// The file handle has a meaning when result equals kSteamResultOK, so check that first. The name
// buffer's 260 bytes include the terminator.
struct RemoteStorageFileShareResult_t {  // 1307
  int32_t result;
  uint64_t file;
  char fileName[260];
};
// Answers one SubscribeItem call through its call handle. RemoteStoragePublishedFileSubscribed_t
// is the broadcast counterpart, with an app id in place of a result.
struct RemoteStorageSubscribePublishedFileResult_t {  // 1313
  int32_t result;
  SteamPublishedFileId publishedFileId;
};
struct RemoteStorageUnsubscribePublishedFileResult_t {  // 1315
  int32_t result;
  SteamPublishedFileId publishedFileId;
};
// Answers UGCDownloadToLocation. The size is a signed 32-bit count, so it can express at most
// 2147483647 bytes.
struct RemoteStorageDownloadUGCResult_t {  // 1317
  int32_t result;
  uint64_t file;
  uint32_t appId;
  int32_t sizeInBytes;
  char fileName[260];
  uint64_t steamIdOwner;
};
// A broadcast and not the answer to a call, so there is no result to check. The app id lets a
// handler pass over items that belong to another application.
struct RemoteStoragePublishedFileSubscribed_t {  // 1321
  SteamPublishedFileId publishedFileId;
  uint32_t appId;
};
struct RemoteStoragePublishedFileUnsubscribed_t {  // 1322
  SteamPublishedFileId publishedFileId;
  uint32_t appId;
};
// Two counts with different uses: numResultsReturned bounds the index of GetQueryUGCResult,
// totalMatchingResults covers all pages. If 120 items match and this page returns 50, read indices
// 0 to 49.
struct SteamUGCQueryCompleted_t {  // 3401
  uint64_t handle;
  int32_t result;
  uint32_t numResultsReturned;
  uint32_t totalMatchingResults;
  uint8_t cachedData;
};
// The text buffers are stored inline and come to 9670 bytes together (129 + 8000 + 1025 + 260 +
// 256), so pass this record by pointer and keep copies and stack use in mind.
struct SteamUGCDetails_t {
  SteamPublishedFileId publishedFileId;
  int32_t result;
  int32_t fileType;
  uint32_t creatorAppId;
  uint32_t consumerAppId;
  char title[129];
  char description[8000];
  uint64_t steamIdOwner;
  uint32_t timeCreated;
  uint32_t timeUpdated;
  uint32_t timeAddedToUserList;
  int32_t visibility;
  uint8_t banned;
  uint8_t acceptedForUse;
  // Nonzero when the tag list did not fit, in which case the text in tags is not the complete
  // list.
  uint8_t tagsTruncated;
  char tags[1025];
  uint64_t file;
  uint64_t previewFile;
  char fileName[260];
  int32_t fileSize;
  int32_t previewFileSize;
  char url[256];
  uint32_t votesUp;
  uint32_t votesDown;
  float score;
  uint32_t numChildren;
};
// The outcome of the request is in details.result, as this record has no result of its own.
// Embedding the full details lets one reader serve both this and the query results.
struct SteamUGCRequestUGCDetailsResult_t {  // 3402
  SteamUGCDetails_t details;
  uint8_t cachedData;
};
// The id returned here is what StartItemUpdate needs to fill in the new item, so creation has to
// finish successfully before the first update starts.
struct CreateItemResult_t {  // 3403
  int32_t result;
  SteamPublishedFileId publishedFileId;
  uint8_t userNeedsToAcceptWorkshopLegalAgreement;
};
struct SubmitItemUpdateResult_t {  // 3404
  int32_t result;
  uint8_t userNeedsToAcceptWorkshopLegalAgreement;
};
// The app id comes before the item id, the reverse of RemoteStoragePublishedFileSubscribed_t, so
// the two records cannot share a cast.
struct ItemInstalled_t {  // 3405
  uint32_t appId;
  SteamPublishedFileId publishedFileId;
};
// A plain pointer and count that own nothing: the array and its strings belong to the caller and
// must stay valid during SetItemTags. A count of 3 covers strings[0] to strings[2].
struct SteamParamStringArray_t {
  const char** strings;
  int32_t count;
};

// Each id selects the struct that Run's untyped pointer is cast to, so these values must agree
// with the numbers noted beside the records; 1104, for example, pairs with
// LeaderboardFindResult_t.
constexpr int32_t kSteamCallbackUserStatsReceived = 1101;
constexpr int32_t kSteamCallbackUserStatsStored = 1102;
constexpr int32_t kSteamCallbackAchievementStored = 1103;
constexpr int32_t kSteamCallbackLeaderboardFind = 1104;
constexpr int32_t kSteamCallbackLeaderboardDownloaded = 1105;
constexpr int32_t kSteamCallbackLeaderboardUploaded = 1106;
constexpr int32_t kSteamCallbackScreenshotRequested = 2302;
constexpr int32_t kSteamCallbackOverlayActivated = 331;
constexpr int32_t kSteamCallbackFileShare = 1307;
constexpr int32_t kSteamCallbackSubscribeItem = 1313;
constexpr int32_t kSteamCallbackUnsubscribeItem = 1315;
constexpr int32_t kSteamCallbackDownloadUGC = 1317;
constexpr int32_t kSteamCallbackItemSubscribed = 1321;
constexpr int32_t kSteamCallbackItemUnsubscribed = 1322;
constexpr int32_t kSteamCallbackQueryCompleted = 3401;
constexpr int32_t kSteamCallbackItemDetails = 3402;
constexpr int32_t kSteamCallbackCreateItem = 3403;
constexpr int32_t kSteamCallbackSubmitItemUpdate = 3404;
constexpr int32_t kSteamCallbackItemInstalled = 3405;

// Success is 1 and not 0, so compare results with this constant: a plain truth test would also
// accept failure codes such as 2.
constexpr int32_t kSteamResultOK = 1;

// ---- Interfaces -------------------------------------------------------------------

class SteamClientApi {
 public:
  // An interface by version for the user and pipe (utils takes the pipe only); null
  // when the client refuses it.
  virtual void* GetUserInterface(SteamUserHandle user, SteamPipeHandle pipe,
                                 const char* version) = 0;
  // Like GetUserInterface it returns an untyped pointer, so the version asked for and the class
  // the caller casts to have to belong together.
  virtual void* GetUtilsInterface(SteamPipeHandle pipe, const char* version) = 0;
  // The hook is a plain function pointer without a context argument, so whatever state it needs
  // must be reachable globally.
  virtual void SetWarningMessageHook(SteamWarningHookFn hook) = 0;

 protected:
  // Protected, so deleting the library's object through this pointer does not compile. It is not
  // virtual either, which keeps a destructor out of the method table; the other interfaces do the
  // same.
  ~SteamClientApi() = default;
};

class SteamUserApi {
 public:
  virtual bool BLoggedOn() = 0;
  // A 64-bit id whose low 32 bits are the account id, the form that CreateQueryUserUGCRequest
  // takes.
  virtual SteamId GetSteamID() = 0;

 protected:
  ~SteamUserApi() = default;
};

class SteamFriendsApi {
 public:
  virtual const char* GetPersonaName() = 0;
  // Depends on data the client may not have yet: when RequestUserInformation returns true for a
  // user, the name has to wait until the fetch is done.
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

// Two styles meet here. The stat and achievement methods answer at once with a bool, while
// leaderboard requests return a call handle whose outcome arrives later in a registered call
// result.
class SteamUserStatsApi {
 public:
  // True means that the request was sent, not that the values are there; they arrive with
  // UserStatsReceived_t.
  virtual bool RequestCurrentStats() = 0;
  virtual bool GetStatInt(const char* name, int32_t* value) = 0;
  virtual bool GetStatFloat(const char* name, float* value) = 0;
  virtual bool SetStatInt(const char* name, int32_t value) = 0;
  virtual bool SetStatFloat(const char* name, float value) = 0;
  // Takes what was counted in a session and the session's length, not a finished rate: 30 in 60
  // seconds is passed as 30 and 60, not as 0.5.
  virtual bool UpdateAvgRateStat(const char* name, float count, double sessionLength) = 0;
  virtual bool GetAchievement(const char* name, bool* achieved) = 0;
  virtual bool SetAchievement(const char* name) = 0;
  virtual bool ClearAchievement(const char* name) = 0;
  // Setting a stat or achievement changes the client's local copy; this call submits the changes,
  // and UserStatsStored_t reports the outcome.
  virtual bool StoreStats() = 0;
  virtual bool ResetAllStats(bool achievementsToo) = 0;
  virtual SteamCallHandle FindOrCreateLeaderboard(const char* name, int32_t sortMethod,
                                                  int32_t displayType) = 0;
  virtual SteamCallHandle FindLeaderboard(const char* name) = 0;
  virtual const char* GetLeaderboardName(SteamLeaderboardHandle board) = 0;
  virtual SteamCallHandle DownloadLeaderboardEntries(SteamLeaderboardHandle board,
                                                     int32_t requestType, int32_t rangeStart,
                                                     int32_t rangeEnd) = 0;
  // The handle and the valid index range come from LeaderboardScoresDownloaded_t. The entry and
  // details memory is the caller's, with room for detailsMax integers.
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
  // With the hook on, the client sends ScreenshotRequested_t and leaves taking the picture to the
  // game, which can then hand it over through AddScreenshotToLibrary.
  virtual void HookScreenshots(bool hook) = 0;

 protected:
  ~SteamScreenshotsApi() = default;
};

class SteamRemoteStorageApi {
 public:
  virtual bool FileWrite(const char* name, const void* data, int32_t size) = 0;
  // Returns the number of bytes read, which can be less than size; GetFileSize gives the size for
  // the buffer beforehand.
  virtual int32_t FileRead(const char* name, void* data, int32_t size) = 0;
  virtual bool FileForget(const char* name) = 0;
  virtual bool FileDelete(const char* name) = 0;
  virtual SteamCallHandle FileShare(const char* name) = 0;
  virtual bool SetSyncPlatforms(const char* name, uint32_t platforms) = 0;
  virtual bool FileExists(const char* name) = 0;
  virtual bool FilePersisted(const char* name) = 0;
  virtual int32_t GetFileSize(const char* name) = 0;
  virtual bool GetQuota(int32_t* total, int32_t* available) = 0;
  virtual bool IsCloudEnabledForAccount() = 0;
  virtual bool IsCloudEnabledForApp() = 0;
  virtual SteamCallHandle UGCDownloadToLocation(SteamUGCHandle content, const char* path,
                                                uint32_t priority) = 0;

 protected:
  ~SteamRemoteStorageApi() = default;
};

class SteamUGCApi {
 public:
  virtual SteamCallHandle CreateItem(uint32_t appId, int32_t fileType) = 0;
  // Opens an update whose handle the SetItem methods below take. The changes are gathered under it
  // and go out together with SubmitItemUpdate, so the setters must run between the two.
  virtual SteamUGCUpdateHandle StartItemUpdate(uint32_t appId, SteamPublishedFileId item) = 0;
  virtual bool SetItemTitle(SteamUGCUpdateHandle update, const char* title) = 0;
  virtual bool SetItemDescription(SteamUGCUpdateHandle update, const char* description) = 0;
  virtual bool SetItemVisibility(SteamUGCUpdateHandle update, int32_t visibility) = 0;
  virtual bool SetItemTags(SteamUGCUpdateHandle update, const SteamParamStringArray_t* tags) = 0;
  virtual bool SetItemContent(SteamUGCUpdateHandle update, const char* folder) = 0;
  virtual bool SetItemPreview(SteamUGCUpdateHandle update, const char* file) = 0;
  virtual SteamCallHandle SubmitItemUpdate(SteamUGCUpdateHandle update, const char* note) = 0;
  virtual int32_t GetItemUpdateProgress(SteamUGCUpdateHandle update, uint64_t* processed,
                                        uint64_t* total) = 0;

  // Takes the 32-bit account id, not the full 64-bit SteamId. The query handle is configured by
  // the setters below, then sent, read and finally released.
  virtual SteamUGCQueryHandle CreateQueryUserUGCRequest(uint32_t accountId, int32_t list,
                                                        int32_t matching, int32_t sortOrder,
                                                        uint32_t creatorAppId,
                                                        uint32_t consumerAppId, uint32_t page) = 0;
  virtual SteamUGCQueryHandle CreateQueryAllUGCRequest(int32_t queryType, int32_t matching,
                                                       uint32_t creatorAppId,
                                                       uint32_t consumerAppId, uint32_t page) = 0;
  virtual bool AddRequiredTag(SteamUGCQueryHandle query, const char* tag) = 0;
  virtual bool AddExcludedTag(SteamUGCQueryHandle query, const char* tag) = 0;
  virtual bool SetCloudFileNameFilter(SteamUGCQueryHandle query, const char* name) = 0;
  virtual bool SetMatchAnyTag(SteamUGCQueryHandle query, bool any) = 0;
  virtual bool SetSearchText(SteamUGCQueryHandle query, const char* text) = 0;
  virtual bool SetRankedByTrendDays(SteamUGCQueryHandle query, uint32_t days) = 0;
  virtual bool SetReturnLongDescription(SteamUGCQueryHandle query, bool on) = 0;
  virtual bool SetReturnTotalOnly(SteamUGCQueryHandle query, bool on) = 0;
  virtual bool SetAllowCachedResponse(SteamUGCQueryHandle query, uint32_t maxAgeSeconds) = 0;
  // Filters and options have to be set on the handle before this call. The results are announced
  // by SteamUGCQueryCompleted_t, not by the return value, where 0 means that no call was started.
  virtual SteamCallHandle SendQueryUGCRequest(SteamUGCQueryHandle query) = 0;
  virtual bool GetQueryUGCResult(SteamUGCQueryHandle query, uint32_t index,
                                 SteamUGCDetails_t* details) = 0;
  // Ends the life of the query handle, so copy out what is needed with GetQueryUGCResult first. A
  // query that is created but not sent needs releasing too.
  virtual bool ReleaseQueryUGCRequest(SteamUGCQueryHandle query) = 0;
  virtual SteamCallHandle RequestUGCDetails(SteamPublishedFileId item, uint32_t maxAgeSeconds) = 0;

  virtual SteamCallHandle SubscribeItem(SteamPublishedFileId item) = 0;
  virtual SteamCallHandle UnsubscribeItem(SteamPublishedFileId item) = 0;
  virtual uint32_t GetNumSubscribedItems() = 0;
  // Writes at most capacity ids and returns how many it wrote. Size the array with
  // GetNumSubscribedItems, but loop over the returned count, as the two calls are separate.
  virtual uint32_t GetSubscribedItems(SteamPublishedFileId* items, uint32_t capacity) = 0;
  // The answer is a set of bit flags, so test single bits and do not compare the whole value.
  virtual uint32_t GetItemState(SteamPublishedFileId item) = 0;
  virtual bool GetItemInstallInfo(SteamPublishedFileId item, uint64_t* sizeOnDisk, char* folder,
                                  uint32_t folderSize, uint32_t* timeStamp) = 0;
  virtual bool GetItemDownloadInfo(SteamPublishedFileId item, uint64_t* downloaded,
                                   uint64_t* total) = 0;

 protected:
  ~SteamUGCApi() = default;
};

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
