// Workshop subscriptions, installed items and downloads: the three item callbacks, the
// whitelisting of item folders, subscribing, the subscribed list, install and download
// information, and downloading a content file into the save area.
#include <cinttypes>
#include <vector>

#include "core/console.h"
#include "core/memory_manager.h"
#include "core/support.h"
#include "core/value_convert.h"
#include "data/ds_async.h"
#include "data/ds_tables.h"
#include "data/save_area.h"
#include "steam/steam_builtins.h"
#include "steam/steam_families.h"
#include "steam/steam_main.h"
#include "steam/steam_services.h"
#include "steam/steam_ugc.h"

namespace {

// Tracks the player's Workshop subscriptions and makes installed item folders readable to the
// game. Steam_UGC_Init registers the callbacks and whitelists what is already installed; later
// installs arrive through CUGCCallbacks, and asking for install information whitelists too. Those
// routes meet in Steam_UGC_WhitelistPath, the one place here that adds to the read whitelist.
// Subscribing, unsubscribing and downloading are asynchronous requests whose finishers post an
// event. These constants are bits of the state GetItemState returns, so they are tested with & and
// may be combined.
constexpr uint32_t kItemStateLegacy = 2;
constexpr uint32_t kItemStateInstalled = 4;
constexpr uint32_t kItemStateNeedsUpdate = 8;
constexpr uint32_t kItemStateDownloading = 16;
constexpr uint32_t kItemStateDownloadPending = 32;

// The callbacks' app id against this game's; without utils every callback is ignored.
bool UgcIsThisGame(uint32_t appId) {
  SteamUtilsApi* utils = g_SteamInterfaces ? g_SteamInterfaces->utils : nullptr;
  return utils && utils->GetAppID() == appId;
}

// These events answer no request of the game, so they carry neither "id" nor "result"; the game
// tells them apart by "event_type".
void UgcPostItemEvent(const char* type, SteamPublishedFileId item) {
  const int32_t map = DsMap_Create();
  DsMap_AddString(map, "event_type", type);
  DsMap_AddInt64(map, "published_file_id", int64_t(item));
  SteamUgc_Post(map);
}

// Each member registers this object's address with Steam, so the object must stay where it was
// created; it lives on the heap behind g_ugcCallbacks and is not copied.
class CUGCCallbacks {
 public:
  CUGCCallbacks()
      : m_subscribed(this, &CUGCCallbacks::OnItemSubscribed, kSteamCallbackItemSubscribed),
        m_unsubscribed(this, &CUGCCallbacks::OnItemUnsubscribed, kSteamCallbackItemUnsubscribed),
        m_installed(this, &CUGCCallbacks::OnItemInstalled, kSteamCallbackItemInstalled) {}
  void OnItemSubscribed(RemoteStoragePublishedFileSubscribed_t* notice) {
    if (!UgcIsThisGame(notice->appId)) return;
    DebugConsole->Output("Steam UGC - an item was subscribed (%" PRIu64 ")\n",
                         notice->publishedFileId);
    UgcPostItemEvent("ugc_item_subscribed", notice->publishedFileId);
  }
  void OnItemUnsubscribed(RemoteStoragePublishedFileUnsubscribed_t* notice) {
    if (!UgcIsThisGame(notice->appId)) return;
    DebugConsole->Output("Steam UGC - an item was unsubscribed (%" PRIu64 ")\n",
                         notice->publishedFileId);
    UgcPostItemEvent("ugc_item_unsubscribed", notice->publishedFileId);
  }
  void OnItemInstalled(ItemInstalled_t* notice) {
    if (!UgcIsThisGame(notice->appId)) return;
    DebugConsole->Output("SteamUGC - an item was installed (%" PRIx64 ")\n",
                         notice->publishedFileId);
    // Whitelisting comes before the event, so the folder can already be opened when the game
    // handles "ugc_item_installed".
    Steam_UGC_WhitelistItemFolder(notice->publishedFileId);
    UgcPostItemEvent("ugc_item_installed", notice->publishedFileId);
  }

 private:
  SteamCallback<CUGCCallbacks, RemoteStoragePublishedFileSubscribed_t> m_subscribed;
  SteamCallback<CUGCCallbacks, RemoteStoragePublishedFileUnsubscribed_t> m_unsubscribed;
  SteamCallback<CUGCCallbacks, ItemInstalled_t> m_installed;
};

CUGCCallbacks* g_ugcCallbacks = nullptr;

// Only an absolute path below the root without a ".." step names a folder to open. The
// whitelist reads backslashes as slashes, so they separate here too.
bool UgcIsSafeFolder(const std::string& path) {
  if (path.empty() || path[0] != '/') return false;
  // Refuses "/", "//" and the like, which would open the whole file system.
  if (path.find_first_not_of('/') == std::string::npos) return false;
  size_t at = 0;
  // Compares whole steps, so "/a/../b" is refused while "/a/..b" passes. The <= lets a path ending
  // in a slash give one last empty step, and compare accepts a start equal to the size; at then
  // moves past the size and the loop ends.
  while (at <= path.size()) {
    size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    if (path.compare(at, end - at, "..") == 0) return false;
    at = end + 1;
  }
  return true;
}

std::vector<SteamPublishedFileId> UgcSubscribedItems(SteamUGCApi* ugc, uint32_t count) {
  std::vector<SteamPublishedFileId> items(count);
  const uint32_t got = count ? ugc->GetSubscribedItems(items.data(), count) : 0;
  // The count was asked for in an earlier call and may no longer match. With room for 5, an answer
  // of 3 leaves 3 items and an answer of 7 leaves 5, so no unfilled entry or entry beyond the
  // buffer is used.
  items.resize(got < count ? got : count);
  return items;
}

void FinishSubscribe(SteamUgcHolder<RemoteStorageSubscribePublishedFileResult_t>* holder,
                     RemoteStorageSubscribePublishedFileResult_t* r, bool ioFailure) {
  const int32_t map =
      SteamUgc_EventMap(holder->requestId, "ugc_subscribe_item", r->result, ioFailure);
  // Names the item, so the game can match the event to it without keeping a table of request ids.
  DsMap_AddInt64(map, "published_file_id", int64_t(r->publishedFileId));
  SteamUgc_Post(map);
}

void FinishUnsubscribe(SteamUgcHolder<RemoteStorageUnsubscribePublishedFileResult_t>* holder,
                       RemoteStorageUnsubscribePublishedFileResult_t* r, bool ioFailure) {
  const int32_t map =
      SteamUgc_EventMap(holder->requestId, "ugc_unsubscribe_item", r->result, ioFailure);
  DsMap_AddInt64(map, "published_file_id", int64_t(r->publishedFileId));
  SteamUgc_Post(map);
}

void FinishDownload(SteamUgcHolder<RemoteStorageDownloadUGCResult_t>* holder,
                    RemoteStorageDownloadUGCResult_t* r, bool ioFailure) {
  const int32_t map = SteamUgc_EventMap(holder->requestId, "ugc_download", r->result, ioFailure);
  DsMap_AddString(map, "original_filename", SteamUgc_Text(r->fileName).c_str());
  // The name as the game passed it, not the resolved path, so the game can open the file with the
  // same name. The holder's buffer keeps at most 1023 characters of it.
  DsMap_AddString(map, "dest_filename", holder->destination);
  DsMap_AddInt64(map, "ugc_handle", int64_t(r->file));
  SteamUgc_Post(map);
}

}  // namespace

bool Steam_UGC_WhitelistPath(const char* folder, bool legacy) {
  std::string path = folder ? folder : "";
  if (legacy) {
    // For a legacy item Steam names a file, so its directory is taken. The returned buffer is ours
    // to free, which happens after the text has been copied into path.
    char* directory = Support_ExtractFilePath(path.c_str(), false);
    path = directory ? directory : "";
    KV_FREE(directory);
  }
  // Absolute by its own text; then with the whitelist's slashes.
  if (path.empty() || path[0] != '/') return false;
  // Converted only after the test above, so a text starting with a backslash is not turned into an
  // absolute path. It has to precede UgcIsSafeFolder, which splits at forward slashes only:
  // "/a\..\b" must become "/a/../b" for its ".." to be seen.
  for (char& c : path)
    if (c == '\\') c = '/';
  if (!UgcIsSafeFolder(path)) return false;
  // The same item can come here at start-up, on install and on each information request; a folder
  // already covered is not added again.
  if (FileWhitelist_ContainsPrefix(&FileReadWhitelist, path.c_str())) return false;
  DebugConsole->Output("Adding Workshop Item to whitelist: %s\n", path.c_str());
  FileWhitelist_Add(&FileReadWhitelist, path.c_str(), true);
  return true;
}

void Steam_UGC_WhitelistItemFolder(SteamPublishedFileId item) {
  // Reads the interface directly instead of through SteamUgc_Interface, because Steam_UGC_Init
  // calls this during start-up, before the layer counts as initialised.
  SteamUGCApi* ugc = g_SteamInterfaces ? g_SteamInterfaces->ugc : nullptr;
  if (!ugc) return;
  const uint32_t state = ugc->GetItemState(item);
  uint64_t size = 0;
  uint32_t stamp = 0;
  char folder[1024] = "";
  if (!ugc->GetItemInstallInfo(item, &size, folder, sizeof(folder), &stamp)) return;
  // Ends the text even if the client filled the whole array.
  folder[sizeof(folder) - 1] = 0;
  Steam_UGC_WhitelistPath(folder, (state & kItemStateLegacy) != 0);
}

void Steam_UGC_Init() {
  // A repeated start replaces the old callbacks instead of adding a second set, which would post
  // each event twice. They are registered before the subscribed items are listed, and even when
  // the Workshop interface turns out to be missing.
  delete g_ugcCallbacks;
  g_ugcCallbacks = new CUGCCallbacks();
  SteamUserApi* user = g_SteamInterfaces ? g_SteamInterfaces->user : nullptr;
  if (user && user->BLoggedOn())
    DebugConsole->Output("Logged in steam user id %" PRIu64 "\n", user->GetSteamID());
  SteamUGCApi* ugc = g_SteamInterfaces ? g_SteamInterfaces->ugc : nullptr;
  if (!ugc) {
    DebugConsole->Output("SteamUGC is NULL, stopping init\n");
    return;
  }
  const uint32_t count = ugc->GetNumSubscribedItems();
  DebugConsole->Output("Found %d subscribed items\n", int32_t(count));
  if (count == 0) return;
  // Items that are subscribed but not installed yet have no folder and are passed over;
  // OnItemInstalled takes care of them later.
  for (SteamPublishedFileId item : UgcSubscribedItems(ugc, count))
    Steam_UGC_WhitelistItemFolder(item);
}

void Steam_UGC_Shutdown() {
  delete g_ugcCallbacks;
  g_ugcCallbacks = nullptr;
}

KV_BUILTIN(F_SteamUgcSubscribeItem) {
  SteamUGCApi* ugc = SteamUgc_Interface();
  if (!ugc) return SteamResult_Number(result, -1);
  const auto item = SteamPublishedFileId(VXGetInt64(args, 0));
  // Returns the request id; the outcome comes as "ugc_subscribe_item". An installed folder is
  // announced separately by "ugc_item_installed".
  SteamResult_Number(result, SteamUgc_Request<RemoteStorageSubscribePublishedFileResult_t>(
                                 kSteamCallbackSubscribeItem, FinishSubscribe,
                                 [&] { return ugc->SubscribeItem(item); }));
}

KV_BUILTIN(F_SteamUgcUnsubscribeItem) {
  SteamUGCApi* ugc = SteamUgc_Interface();
  if (!ugc) return SteamResult_Number(result, -1);
  const auto item = SteamPublishedFileId(VXGetInt64(args, 0));
  SteamResult_Number(result, SteamUgc_Request<RemoteStorageUnsubscribePublishedFileResult_t>(
                                 kSteamCallbackUnsubscribeItem, FinishUnsubscribe,
                                 [&] { return ugc->UnsubscribeItem(item); }));
}

KV_BUILTIN(F_SteamUgcNumSubscribedItems) {
  SteamUGCApi* ugc = SteamUgc_Interface();
  if (!ugc) return SteamResult_Number(result, -1);
  SteamResult_Number(result, double(ugc->GetNumSubscribedItems()));
}

KV_BUILTIN(F_SteamUgcGetSubscribedItems) {
  SteamUGCApi* ugc = SteamUgc_Interface();
  if (!ugc) return SteamResult_Number(result, -1);
  const int32_t list = VXGetInt32(args, 0);
  const uint32_t count = ugc->GetNumSubscribedItems();
  // A negative list id answers 0 before anything is cleared. A valid list is emptied even when
  // there are no subscriptions, so old entries never remain.
  if (list < 0) return SteamResult_Number(result, 0);
  DsList_Clear(list);
  if (count == 0) return SteamResult_Number(result, 0);
  const std::vector<SteamPublishedFileId> items = UgcSubscribedItems(ugc, count);
  for (SteamPublishedFileId item : items) DsList_AddInt64(list, int64_t(item));
  SteamResult_Number(result, double(items.size()));
}

KV_BUILTIN(F_SteamUgcGetItemInstallInfo) {
  SteamUGCApi* ugc = SteamUgc_Interface();
  if (!ugc) return SteamResult_Number(result, -1);
  const auto item = SteamPublishedFileId(VXGetInt64(args, 0));
  const int32_t map = VXGetInt32(args, 1);
  const uint32_t state = ugc->GetItemState(item);
  uint64_t size = 0;
  uint32_t stamp = 0;
  char folder[512] = "";
  const bool known = ugc->GetItemInstallInfo(item, &size, folder, sizeof(folder), &stamp);
  folder[sizeof(folder) - 1] = 0;
  const bool legacy = (state & kItemStateLegacy) != 0;
  // With a negative map id the call still whitelists the folder and answers 1 or 0. For an item
  // without install information a given map is left empty, not with its old contents.
  if (map >= 0) {
    DsMap_Clear(map);
    if (known) {
      DsMap_AddReal(map, "size_on_disk", double(size));
      DsMap_AddReal(map, "legacy_item", legacy ? 1 : 0);
      DsMap_AddString(map, "folder", folder);
    }
  }
  // Whitelisted before the game gets its answer, so "folder" can be opened straight away. For a
  // legacy item "folder" is the file itself, while the directory around it is what gets
  // whitelisted.
  if (known) Steam_UGC_WhitelistPath(folder, legacy);
  SteamResult_Number(result, known ? 1 : 0);
}

KV_BUILTIN(F_SteamUgcGetItemUpdateInfo) {
  SteamUGCApi* ugc = SteamUgc_Interface();
  if (!ugc) return SteamResult_Number(result, -1);
  const auto item = SteamPublishedFileId(VXGetInt64(args, 0));
  const int32_t map = VXGetInt32(args, 1);
  uint64_t downloaded = 0;
  uint64_t total = 0;
  const bool known = ugc->GetItemDownloadInfo(item, &downloaded, &total);
  const uint32_t state = ugc->GetItemState(item);
  if (map >= 0) {
    DsMap_Clear(map);
    if (known) {
      // The flags are independent bits: a state of 12 is 8 + 4, so "needs_update" and
      // "is_installed" are both 1 and the others 0.
      DsMap_AddReal(map, "needs_update", (state & kItemStateNeedsUpdate) ? 1 : 0);
      DsMap_AddReal(map, "is_downloading", (state & kItemStateDownloading) ? 1 : 0);
      DsMap_AddReal(map, "bytes_downloaded", double(downloaded));
      DsMap_AddReal(map, "bytes_total", double(total));
      DsMap_AddReal(map, "is_legacy", (state & kItemStateLegacy) ? 1 : 0);
      DsMap_AddReal(map, "is_download_pending", (state & kItemStateDownloadPending) ? 1 : 0);
      DsMap_AddReal(map, "is_installed", (state & kItemStateInstalled) ? 1 : 0);
    }
  }
  // The answer follows the download information alone; without it the map stays empty, even though
  // the item's state was read.
  SteamResult_Number(result, known ? 1 : 0);
}

// The destination goes through the save area's resolution, so that no name lands
// outside it; a refused one starts nothing.
KV_BUILTIN(F_SteamUgcDownload) {
  SteamRemoteStorageApi* cloud =
      Steam_IsInitialised() && g_SteamInterfaces ? g_SteamInterfaces->remoteStorage : nullptr;
  if (!cloud) return SteamResult_Number(result, -1);
  const auto content = SteamUGCHandle(VXGetInt64(args, 0));
  const char* name = VXGetString(args, 1);
  char path[kSavePathSize] = "";
  LoadSave_MakeSavePath(path, sizeof(path), name);
  // An empty path means the save area refused the name. The check comes before a request id is
  // taken, so no event follows the -1.
  if (!path[0]) {
    DebugConsole->Output("steam_ugc_download: invalid destination %s\n", name);
    return SteamResult_Number(result, -1);
  }
  // Steam receives the resolved path, while the holder keeps the game's own name for
  // "dest_filename". The local path buffer may be captured by reference, since the call starts
  // before this statement ends.
  SteamResult_Number(result,
                     SteamUgc_Request<RemoteStorageDownloadUGCResult_t>(
                         kSteamCallbackDownloadUGC, FinishDownload,
                         [&] { return cloud->UGCDownloadToLocation(content, path, 0); }, name));
}
