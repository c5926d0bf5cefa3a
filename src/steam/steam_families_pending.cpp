// The cloud-file, friends and overlay, and Workshop built-ins while their services are
// not built: each answers as when Steam is not running.
#include "core/value_convert.h"
#include "steam/steam_builtins.h"
#include "steam/steam_families.h"
#include "steam/steam_services.h"

// Gives fixed answers for three built-in families without calling Steam, so scripts that use them
// still run. Most answer the number -1; reads of a text give an empty text, query creation gives a
// 64-bit -1, and some overlay and persona calls give 0. The start and stop hooks of the three
// services are empty. The built-ins and hooks for cloud files and friends are also defined in
// steam_cloud.cpp and steam_friends.cpp, so a program can link either those definitions or these,
// not both.
KV_BUILTIN(F_SteamIsCloudEnabledForApp) {
  SteamResult_Number(result, -1);
}

KV_BUILTIN(F_SteamIsCloudEnabledForAccount) {
  SteamResult_Number(result, -1);
}

KV_BUILTIN(F_SteamFilePersisted) {
  SteamResult_Number(result, -1);
}

KV_BUILTIN(F_SteamGetQuotaTotal) {
  SteamResult_Number(result, -1);
}

KV_BUILTIN(F_SteamGetQuotaFree) {
  SteamResult_Number(result, -1);
}

KV_BUILTIN(F_SteamFileWrite) {
  SteamResult_Number(result, -1);
}

KV_BUILTIN(F_SteamFileWriteFile) {
  SteamResult_Number(result, -1);
}

KV_BUILTIN(F_SteamFileRead) {
  SteamResult_Text(result, "");
}

KV_BUILTIN(F_SteamFileDelete) {
  SteamResult_Number(result, -1);
}

KV_BUILTIN(F_SteamFileExists) {
  SteamResult_Number(result, -1);
}

KV_BUILTIN(F_SteamFileSize) {
  SteamResult_Number(result, -1);
}

KV_BUILTIN(F_SteamFileShare) {
  SteamResult_Number(result, -1);
}

// The argument is converted although its value is dropped. The built-in in steam_friends.cpp also
// reads it before its Steam check, so a conversion problem shows up the same way in both.
KV_BUILTIN(F_SteamActivateOverlay) {
  VXGetInt32(args, 0);
  SteamResult_Number(result, -1);
}

KV_BUILTIN(F_SteamIsOverlayEnabled) {
  SteamResult_Number(result, -1);
}

KV_BUILTIN(F_SteamIsOverlayActivated) {
  SteamResult_Number(result, -1);
}

KV_BUILTIN(F_SteamGetPersonaName) {
  SteamResult_Text(result, "");
}

KV_BUILTIN(F_SteamActivateOverlayBrowser) {
  SteamResult_Number(result, 0);
}

KV_BUILTIN(F_SteamActivateOverlayUser) {
  SteamResult_Number(result, 0);
}

KV_BUILTIN(F_SteamActivateOverlayStore) {
  SteamResult_Number(result, 0);
}

// Here 0 stands in the place of a request id, and no event follows.
KV_BUILTIN(F_SteamGetUserPersonaName) {
  SteamResult_Number(result, 0);
}

KV_BUILTIN(F_SteamUgcDownload) {
  SteamResult_Number(result, -1);
}

KV_BUILTIN(F_SteamUgcCreateItem) {
  SteamResult_Number(result, -1);
}

// Leaves the result just as the caller prepared it.
KV_BUILTIN(F_SteamUgcStartItemUpdate) {}

KV_BUILTIN(F_SteamUgcSetItemTitle) {
  SteamResult_Number(result, -1);
}

KV_BUILTIN(F_SteamUgcSetItemDescription) {
  SteamResult_Number(result, -1);
}

KV_BUILTIN(F_SteamUgcSetItemVisibility) {
  SteamResult_Number(result, -1);
}

KV_BUILTIN(F_SteamUgcSetItemTags) {
  SteamResult_Number(result, -1);
}

KV_BUILTIN(F_SteamUgcSetItemContent) {
  SteamResult_Number(result, -1);
}

KV_BUILTIN(F_SteamUgcSetItemPreview) {
  SteamResult_Number(result, -1);
}

KV_BUILTIN(F_SteamUgcSubmitItemUpdate) {
  SteamResult_Number(result, -1);
}

KV_BUILTIN(F_SteamUgcGetItemUpdateProgress) {
  SteamResult_Number(result, -1);
}

KV_BUILTIN(F_SteamUgcSubscribeItem) {
  SteamResult_Number(result, -1);
}

KV_BUILTIN(F_SteamUgcUnsubscribeItem) {
  SteamResult_Number(result, -1);
}

KV_BUILTIN(F_SteamUgcNumSubscribedItems) {
  SteamResult_Number(result, -1);
}

KV_BUILTIN(F_SteamUgcGetSubscribedItems) {
  SteamResult_Number(result, -1);
}

KV_BUILTIN(F_SteamUgcGetItemInstallInfo) {
  SteamResult_Number(result, -1);
}

KV_BUILTIN(F_SteamUgcGetItemUpdateInfo) {
  SteamResult_Number(result, -1);
}

KV_BUILTIN(F_SteamUgcRequestItemDetails) {
  SteamResult_Number(result, -1);
}

// The four query creators answer through the 64-bit helper, so the result keeps the integer type
// of a handle even when it is -1.
KV_BUILTIN(F_SteamUgcCreateQueryUser) {
  SteamResult_Int64(result, -1);
}

KV_BUILTIN(F_SteamUgcCreateQueryUserEx) {
  SteamResult_Int64(result, -1);
}

KV_BUILTIN(F_SteamUgcCreateQueryAll) {
  SteamResult_Int64(result, -1);
}

KV_BUILTIN(F_SteamUgcCreateQueryAllEx) {
  SteamResult_Int64(result, -1);
}

KV_BUILTIN(F_SteamUgcQuerySetCloudFilenameFilter) {
  SteamResult_Number(result, -1);
}

KV_BUILTIN(F_SteamUgcQuerySetMatchAnyTag) {
  SteamResult_Number(result, -1);
}

KV_BUILTIN(F_SteamUgcQuerySetSearchText) {
  SteamResult_Number(result, -1);
}

KV_BUILTIN(F_SteamUgcQuerySetRankedByTrendDays) {
  SteamResult_Number(result, -1);
}

KV_BUILTIN(F_SteamUgcQueryAddRequiredTag) {
  SteamResult_Number(result, -1);
}

KV_BUILTIN(F_SteamUgcQueryAddExcludedTag) {
  SteamResult_Number(result, -1);
}

KV_BUILTIN(F_SteamUgcQuerySetReturnLongDescription) {
  SteamResult_Number(result, -1);
}

KV_BUILTIN(F_SteamUgcQuerySetReturnTotalOnly) {
  SteamResult_Number(result, -1);
}

KV_BUILTIN(F_SteamUgcQuerySetAllowCachedResponse) {
  SteamResult_Number(result, -1);
}

KV_BUILTIN(F_SteamUgcSendQuery) {
  SteamResult_Number(result, -1);
}

// Empty bodies let the start-up and shutdown code call the hooks without knowing which services
// are present.
void Steam_RemoteStorage_Init() {}
void Steam_RemoteStorage_Shutdown() {}
void Steam_Friends_Init() {}
void Steam_Friends_Shutdown() {}
void Steam_UGC_Init() {}
void Steam_UGC_Shutdown() {}
