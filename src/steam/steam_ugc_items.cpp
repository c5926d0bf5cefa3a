// Workshop items: creating an item, updating its title, description, visibility, tags,
// content folder and preview, submitting the update and reading its progress; and the
// helpers every Workshop family shares.
#include <cinttypes>
#include <vector>

#include "core/console.h"
#include "core/memory_manager.h"
#include "core/support.h"
#include "core/value_array.h"
#include "core/value_convert.h"
#include "data/ds_async.h"
#include "data/ds_tables.h"
#include "data/save_area.h"
#include "steam/steam_builtins.h"
#include "steam/steam_families.h"
#include "steam/steam_main.h"
#include "steam/steam_ugc.h"

// Lets the game create and edit Workshop items, and holds what the other Workshop code shares: the
// interface lookup, the event maps and their posting. An edit begins with a handle from
// F_SteamUgcStartItemUpdate, the setters change fields on that handle, and
// F_SteamUgcSubmitItemUpdate sends it. Creating and submitting return a request id at once; the
// outcome comes later through FinishCreateItem or FinishSubmit as an event with the same id. The
// built-ins look the interface up on each call, because it is null while Steam is off.
SteamUGCApi* SteamUgc_Interface() {
  return Steam_IsInitialised() && g_SteamInterfaces ? g_SteamInterfaces->ugc : nullptr;
}

uint32_t SteamUgc_AppId() {
  SteamUtilsApi* utils = g_SteamInterfaces ? g_SteamInterfaces->utils : nullptr;
  return utils ? utils->GetAppID() : 0;
}

int32_t SteamUgc_EventMap(int32_t requestId, const char* eventType, int32_t result,
                          bool ioFailure) {
  const int32_t map = DsMap_Create();
  DsMap_AddReal(map, "id", requestId);
  DsMap_AddString(map, "event_type", eventType);
  // After an I/O failure the result record holds no usable code, so the event reports 0 in its
  // place.
  DsMap_AddReal(map, "result", ioFailure ? 0 : result);
  return map;
}

// The last step of each finisher: a map is filled completely first and not touched again once it
// has been handed over here.
void SteamUgc_Post(int32_t map) {
  CreateAsyncEventWithDSMap(map, kUgcSteamEvent);
}

void Steam_UGC_DetailsToMap(int32_t map, const SteamUGCDetails_t* d) {
  // Ids and file handles use all 64 bits, so they go in as int64. As a double, 9007199254740993
  // would turn into 9007199254740992 and name another item.
  DsMap_AddInt64(map, "published_file_id", int64_t(d->publishedFileId));
  DsMap_AddReal(map, "result", d->result);
  DsMap_AddReal(map, "file_type", d->fileType);
  DsMap_AddReal(map, "creator_app_id", d->creatorAppId);
  DsMap_AddReal(map, "consumer_app_id", d->consumerAppId);
  DsMap_AddString(map, "title", SteamUgc_Text(d->title).c_str());
  DsMap_AddString(map, "description", SteamUgc_Text(d->description).c_str());
  DsMap_AddInt64(map, "steam_id_owner", int64_t(d->steamIdOwner));
  DsMap_AddReal(map, "time_created", d->timeCreated);
  DsMap_AddReal(map, "time_updated", d->timeUpdated);
  DsMap_AddReal(map, "time_added_to_user_list", d->timeAddedToUserList);
  DsMap_AddReal(map, "visibility", d->visibility);
  DsMap_AddReal(map, "banned", d->banned ? 1 : 0);
  DsMap_AddReal(map, "accepted_for_use", d->acceptedForUse ? 1 : 0);
  DsMap_AddReal(map, "tags_truncated", d->tagsTruncated ? 1 : 0);
  DsMap_AddString(map, "tags", SteamUgc_Text(d->tags).c_str());
  DsMap_AddInt64(map, "handle_file", int64_t(d->file));
  DsMap_AddInt64(map, "handle_preview_file", int64_t(d->previewFile));
  DsMap_AddString(map, "filename", SteamUgc_Text(d->fileName).c_str());
  DsMap_AddReal(map, "file_size", d->fileSize);
  DsMap_AddReal(map, "preview_file_size", d->previewFileSize);
  DsMap_AddString(map, "url", SteamUgc_Text(d->url).c_str());
  DsMap_AddReal(map, "votes_up", d->votesUp);
  DsMap_AddReal(map, "votes_down", d->votesDown);
  DsMap_AddReal(map, "score", double(d->score));
  DsMap_AddReal(map, "num_children", d->numChildren);
  // The low 32 bits of the owner's Steam id, stored signed: account 3000000000 appears as
  // -1294967296. F_SteamUgcCreateQueryUserEx casts its account argument back to uint32_t, so the
  // value can be passed there unchanged.
  DsMap_AddReal(map, "account_id_owner", int32_t(uint32_t(d->steamIdOwner & 0xFFFFFFFFu)));
}

namespace {

const char* UgcStatusName(int32_t status) {
  static const char* const kNames[] = {
      "Invalid",          "PreparingConfig",      "PreparingContent",
      "UploadingContent", "UploadingPreviewFile", "CommittingChanges"};
  // The range check guards the table: 3 gives "UploadingContent", while -1 or 6 gives "unknown". A
  // name added to the table needs the literal 5 raised with it.
  return status >= 0 && status <= 5 ? kNames[status] : "unknown";
}

// Runs inside the holder's OnResult, which deletes the holder as soon as this returns, so neither
// the holder nor a pointer into it may be kept.
void FinishCreateItem(SteamUgcHolder<CreateItemResult_t>* holder, CreateItemResult_t* r,
                      bool ioFailure) {
  const int32_t map = SteamUgc_EventMap(holder->requestId, "ugc_create_item", r->result, ioFailure);
  DsMap_AddReal(map, "legal_agreement_required",
                r->userNeedsToAcceptWorkshopLegalAgreement ? 1 : 0);
  DsMap_AddInt64(map, "published_file_id", int64_t(r->publishedFileId));
  SteamUgc_Post(map);
}

void FinishSubmit(SteamUgcHolder<SubmitItemUpdateResult_t>* holder, SubmitItemUpdateResult_t* r,
                  bool ioFailure) {
  const int32_t map = SteamUgc_EventMap(holder->requestId, "ugc_update_item", r->result, ioFailure);
  DsMap_AddReal(map, "legal_agreement_required",
                r->userNeedsToAcceptWorkshopLegalAgreement ? 1 : 0);
  SteamUgc_Post(map);
}

}  // namespace

KV_BUILTIN(F_SteamUgcCreateItem) {
  SteamUGCApi* ugc = SteamUgc_Interface();
  if (!ugc) return SteamResult_Number(result, -1);
  const auto appId = uint32_t(VXGetInt32(args, 0));
  const int32_t fileType = VXGetInt32(args, 1);
  // The returned number is the request id, not the new item's id; that one arrives as
  // "published_file_id" in the event. If Steam does not start the call, the id is still returned
  // but no event follows. The lambda may capture locals by reference because SteamUgc_Request runs
  // it before returning.
  SteamResult_Number(
      result, SteamUgc_Request<CreateItemResult_t>(kSteamCallbackCreateItem, FinishCreateItem, [&] {
        return ugc->CreateItem(appId, fileType);
      }));
}

// While Steam is off the result stays as the caller prepared it.
KV_BUILTIN(F_SteamUgcStartItemUpdate) {
  SteamUGCApi* ugc = SteamUgc_Interface();
  if (!ugc) return;
  const auto appId = uint32_t(VXGetInt32(args, 0));
  const auto item = SteamPublishedFileId(VXGetInt64(args, 1));
  // The unsigned handle travels through the script as a signed int64, and the setters cast it
  // back, which restores the same bits.
  SteamResult_Int64(result, int64_t(ugc->StartItemUpdate(appId, item)));
}

KV_BUILTIN(F_SteamUgcSetItemTitle) {
  SteamUGCApi* ugc = SteamUgc_Interface();
  if (!ugc) return SteamResult_Number(result, -1);
  const auto update = SteamUGCUpdateHandle(VXGetInt64(args, 0));
  SteamResult_Number(result, ugc->SetItemTitle(update, VXGetString(args, 1)) ? 1 : 0);
}

KV_BUILTIN(F_SteamUgcSetItemDescription) {
  SteamUGCApi* ugc = SteamUgc_Interface();
  if (!ugc) return SteamResult_Number(result, -1);
  const auto update = SteamUGCUpdateHandle(VXGetInt64(args, 0));
  SteamResult_Number(result, ugc->SetItemDescription(update, VXGetString(args, 1)) ? 1 : 0);
}

KV_BUILTIN(F_SteamUgcSetItemVisibility) {
  SteamUGCApi* ugc = SteamUgc_Interface();
  if (!ugc) return SteamResult_Number(result, -1);
  const auto update = SteamUGCUpdateHandle(VXGetInt64(args, 0));
  SteamResult_Number(result, ugc->SetItemVisibility(update, VXGetInt32(args, 1)) ? 1 : 0);
}

// The string elements of the array, in order; anything but an array answers 0.
KV_BUILTIN(F_SteamUgcSetItemTags) {
  SteamUGCApi* ugc = SteamUgc_Interface();
  if (!ugc) return SteamResult_Number(result, -1);
  const auto update = SteamUGCUpdateHandle(VXGetInt64(args, 0));
  RValue* array = &args[1];
  std::vector<const char*> tags;
  if (array->Kind() == KIND_ARRAY && array->arr) {
    const int32_t n = Array_Length(array->arr);
    for (int32_t i = 0; i < n; ++i) {
      const RValue* e = Array_Entry(array->arr, i);
      // Only pointers are collected, so the strings must stay alive until SetItemTags has
      // returned. Other kinds are skipped: ["a", 3, "b"] sends two tags, "a" and "b".
      if (e && e->Kind() == KIND_STRING) tags.push_back(RValue_GetStringOrEmpty(e));
    }
  }
  // An empty array, or one without strings, stops here without reaching Steam, so this built-in
  // cannot be used to clear an item's tags.
  if (tags.empty()) return SteamResult_Number(result, 0);
  const SteamParamStringArray_t list{tags.data(), int32_t(tags.size())};
  SteamResult_Number(result, ugc->SetItemTags(update, &list) ? 1 : 0);
}

KV_BUILTIN(F_SteamUgcSetItemContent) {
  SteamUGCApi* ugc = SteamUgc_Interface();
  if (!ugc) return SteamResult_Number(result, -1);
  const auto update = SteamUGCUpdateHandle(VXGetInt64(args, 0));
  const char* folder = VXGetString(args, 1);
  char path[1024] = "";
  LoadSave_MakeSavePath(path, sizeof(path), folder);
  // A path can be built for a folder that does not exist, so the directory itself is tested too.
  // Only when the save area fails is path overwritten with the bundle's version, so a folder in
  // the save area hides one of the same name in the bundle.
  if (!path[0] || !Support_DirectoryExists(path)) {
    LoadSave_MakeBundlePath(path, sizeof(path), folder);
    if (!path[0] || !Support_DirectoryExists(path)) {
      DebugConsole->Output("ERROR:failed to find content directory %s\n", folder);
      return SteamResult_Number(result, 0);
    }
  }
  DebugConsole->Output("Found content directory: %s\n", path);
  const int answer = ugc->SetItemContent(update, path) ? 1 : 0;
  DebugConsole->Output("SetItemContent result=%d\n", answer);
  SteamResult_Number(result, answer);
}

KV_BUILTIN(F_SteamUgcSetItemPreview) {
  SteamUGCApi* ugc = SteamUgc_Interface();
  if (!ugc) return SteamResult_Number(result, -1);
  const auto update = SteamUGCUpdateHandle(VXGetInt64(args, 0));
  const char* name = VXGetString(args, 1);
  char path[1024] = "";
  if (LoadSave_SaveFileExists(name))
    LoadSave_MakeSavePath(path, sizeof(path), name);
  else if (LoadSave_BundleFileExists(name))
    LoadSave_MakeBundlePath(path, sizeof(path), name);
  // Still empty when the file is in neither place, or when its path could not be built; both end
  // as "not found" with the answer 0.
  if (!path[0]) {
    DebugConsole->Output("ERROR:failed to find preview file %s\n", name);
    return SteamResult_Number(result, 0);
  }
  DebugConsole->Output("found preview file: %s\n", path);
  const int answer = ugc->SetItemPreview(update, path) ? 1 : 0;
  DebugConsole->Output("SetItemPreview result=%d\n", answer);
  SteamResult_Number(result, answer);
}

KV_BUILTIN(F_SteamUgcSubmitItemUpdate) {
  SteamUGCApi* ugc = SteamUgc_Interface();
  if (!ugc) return SteamResult_Number(result, -1);
  const auto update = SteamUGCUpdateHandle(VXGetInt64(args, 0));
  const char* note = VXGetString(args, 1);
  // Returns the request id that the later "ugc_update_item" event repeats under "id". Until that
  // event arrives, F_SteamUgcGetItemUpdateProgress can be polled with the same update handle.
  SteamResult_Number(result, SteamUgc_Request<SubmitItemUpdateResult_t>(
                                 kSteamCallbackSubmitItemUpdate, FinishSubmit,
                                 [&] { return ugc->SubmitItemUpdate(update, note); }));
}

KV_BUILTIN(F_SteamUgcGetItemUpdateProgress) {
  SteamUGCApi* ugc = SteamUgc_Interface();
  if (!ugc) return SteamResult_Number(result, -1);
  const auto update = SteamUGCUpdateHandle(VXGetInt64(args, 0));
  const int32_t map = VXGetInt32(args, 1);
  uint64_t processed = 0;
  uint64_t total = 0;
  const int32_t status = ugc->GetItemUpdateProgress(update, &processed, &total);
  // A negative map id skips the report. Otherwise the map is emptied first, so one map can be
  // reused for each poll without keeping old values.
  if (map >= 0) {
    DsMap_Clear(map);
    DsMap_AddReal(map, "status_code", status);
    DsMap_AddString(map, "status_string", UgcStatusName(status));
    DsMap_AddReal(map, "bytes_processed", double(processed));
    DsMap_AddReal(map, "bytes_total", double(total));
  }
  // Answers 1 whatever the status is; the state of the update has to be read from the map.
  SteamResult_Number(result, 1);
}
