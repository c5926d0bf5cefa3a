// The built-ins of the cloud-file, friends and overlay, and Workshop families, registered
// with the other steam_* built-ins.
#pragma once

#include <cstdint>

#include "core/builtin_signature.h"

// Asks Steam for another user's persona name: a fresh request id, and the
// "user_persona_name" event at once when Steam already knows the name.
double Steam_RequestUserPersonaName(uint64_t user);

// Cloud files
KV_BUILTIN(F_SteamIsCloudEnabledForApp);
KV_BUILTIN(F_SteamIsCloudEnabledForAccount);
KV_BUILTIN(F_SteamFilePersisted);
KV_BUILTIN(F_SteamGetQuotaTotal);
KV_BUILTIN(F_SteamGetQuotaFree);
KV_BUILTIN(F_SteamFileWrite);
KV_BUILTIN(F_SteamFileWriteFile);
KV_BUILTIN(F_SteamFileRead);
KV_BUILTIN(F_SteamFileDelete);
KV_BUILTIN(F_SteamFileExists);
KV_BUILTIN(F_SteamFileSize);
KV_BUILTIN(F_SteamFileShare);

// Friends and overlay
KV_BUILTIN(F_SteamActivateOverlay);
KV_BUILTIN(F_SteamIsOverlayEnabled);
KV_BUILTIN(F_SteamIsOverlayActivated);
KV_BUILTIN(F_SteamGetPersonaName);
KV_BUILTIN(F_SteamActivateOverlayBrowser);
KV_BUILTIN(F_SteamActivateOverlayUser);
KV_BUILTIN(F_SteamActivateOverlayStore);
KV_BUILTIN(F_SteamGetUserPersonaName);

// Workshop
KV_BUILTIN(F_SteamUgcDownload);
KV_BUILTIN(F_SteamUgcCreateItem);
KV_BUILTIN(F_SteamUgcStartItemUpdate);
KV_BUILTIN(F_SteamUgcSetItemTitle);
KV_BUILTIN(F_SteamUgcSetItemDescription);
KV_BUILTIN(F_SteamUgcSetItemVisibility);
KV_BUILTIN(F_SteamUgcSetItemTags);
KV_BUILTIN(F_SteamUgcSetItemContent);
KV_BUILTIN(F_SteamUgcSetItemPreview);
KV_BUILTIN(F_SteamUgcSubmitItemUpdate);
KV_BUILTIN(F_SteamUgcGetItemUpdateProgress);
KV_BUILTIN(F_SteamUgcSubscribeItem);
KV_BUILTIN(F_SteamUgcUnsubscribeItem);
KV_BUILTIN(F_SteamUgcNumSubscribedItems);
KV_BUILTIN(F_SteamUgcGetSubscribedItems);
KV_BUILTIN(F_SteamUgcGetItemInstallInfo);
KV_BUILTIN(F_SteamUgcGetItemUpdateInfo);
KV_BUILTIN(F_SteamUgcRequestItemDetails);
KV_BUILTIN(F_SteamUgcCreateQueryUser);
KV_BUILTIN(F_SteamUgcCreateQueryUserEx);
KV_BUILTIN(F_SteamUgcCreateQueryAll);
KV_BUILTIN(F_SteamUgcCreateQueryAllEx);
KV_BUILTIN(F_SteamUgcQuerySetCloudFilenameFilter);
KV_BUILTIN(F_SteamUgcQuerySetMatchAnyTag);
KV_BUILTIN(F_SteamUgcQuerySetSearchText);
KV_BUILTIN(F_SteamUgcQuerySetRankedByTrendDays);
KV_BUILTIN(F_SteamUgcQueryAddRequiredTag);
KV_BUILTIN(F_SteamUgcQueryAddExcludedTag);
KV_BUILTIN(F_SteamUgcQuerySetReturnLongDescription);
KV_BUILTIN(F_SteamUgcQuerySetReturnTotalOnly);
KV_BUILTIN(F_SteamUgcQuerySetAllowCachedResponse);
KV_BUILTIN(F_SteamUgcSendQuery);
