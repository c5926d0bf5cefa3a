// The steam_* built-ins of start-up, the user, languages, statistics, achievements,
// leaderboards and screenshots, and the registration of all of them in their order.
#include "steam/steam_builtins.h"

#include <cstdint>

#include "core/rvalue.h"
#include "core/value_convert.h"
#include "steam/steam_families.h"
#include "steam/steam_leaderboards.h"
#include "steam/steam_lib.h"
#include "steam/steam_main.h"
#include "steam/steam_screenshots.h"
#include "steam/steam_user_stats.h"
#include "vm/function_registry.h"

// The old value is released before kind is overwritten, since RValue_Free needs the old kind to
// know what the value holds. The function returns void, which lets built-ins write "return
// SteamResult_Number(...)" as an early exit.
void SteamResult_Number(RValue& result, double value) {
  RValue_Free(&result);
  result.kind = KIND_NUMBER;
  result.flags = 0;
  result.val = value;
}

// Keeps 64-bit ids exact. A double has 53 bits of precision, so 9007199254740993 stored through
// SteamResult_Number would come back as 9007199254740992.
void SteamResult_Int64(RValue& result, int64_t value) {
  RValue_Free(&result);
  result.kind = KIND_INT64;
  result.flags = 0;
  result.v64 = value;
}

// Null becomes the empty string, so the const char* of a Steam interface can be passed straight in
// without a check by the caller.
void SteamResult_Text(RValue& result, const char* text) {
  RValue_SetString(&result, text ? text : "");
}

namespace {

// Null covers two cases: the interface table does not exist yet, or it exists without this
// interface. Callers therefore need a single null check before using the pointer.
SteamUserApi* SteamUser() {
  return g_SteamInterfaces ? g_SteamInterfaces->user : nullptr;
}
// Looks the pointer up on each call and does not cache it, so a table that appears or goes away
// later is noticed.
SteamAppsApi* SteamApps() {
  return g_SteamInterfaces ? g_SteamInterfaces->apps : nullptr;
}
// Used for the app id; as with the other two lookups, the caller tests the pointer before calling
// through it.
SteamUtilsApi* SteamUtils() {
  return g_SteamInterfaces ? g_SteamInterfaces->utils : nullptr;
}

// Answers 0 and not the usual -1 when Steam is not running, because that state is the very thing
// being asked about.
KV_BUILTIN(F_SteamInitialised) {
  SteamResult_Number(result, Steam_IsInitialised() ? 1 : 0);
}

// Three kinds of answer can reach the script: -1 when Steam is not initialised, otherwise whatever
// Steam_IsScreenshotRequested returns.
KV_BUILTIN(F_SteamIsScreenshotRequested) {
  if (!Steam_IsInitialised()) return SteamResult_Number(result, -1);
  SteamResult_Number(result, Steam_IsScreenshotRequested());
}

// Scripts pass name, width, height. The arguments are read from last to first, a pattern the
// built-ins below share, so go by the index and not by the line order when changing one.
KV_BUILTIN(F_SteamSendScreenshot) {
  if (!Steam_IsInitialised()) return SteamResult_Number(result, -1);
  const int32_t height = VXGetInt32(args, 2);
  const int32_t width = VXGetInt32(args, 1);
  const char* name = VXGetString(args, 0);
  SteamResult_Number(result, Steam_SendScreenshot(name, width, height));
}

// The lookup may run ahead of the initialised test because it copes with a missing table. Both
// conditions are still needed: Steam can count as initialised while this one interface is null.
KV_BUILTIN(F_SteamIsUserLoggedOn) {
  SteamUserApi* user = SteamUser();
  if (!Steam_IsInitialised() || !user) return SteamResult_Number(result, -1);
  SteamResult_Number(result, user->BLoggedOn() ? 1 : 0);
}

// Both paths return a 64-bit integer, so the script sees one type whether or not it worked. The
// cast to signed keeps all the bits, and failure is -1, which is all bits set.
KV_BUILTIN(F_SteamGetUserSteamId) {
  SteamUserApi* user = SteamUser();
  if (!Steam_IsInitialised() || !user) return SteamResult_Int64(result, -1);
  SteamResult_Int64(result, int64_t(user->GetSteamID()));
}

// Failure gives empty text and not -1, so the script can treat the result as a string in either
// case. The registration lists one argument, but the code does not read it.
KV_BUILTIN(F_SteamCurrentGameLanguage) {
  SteamAppsApi* apps = SteamApps();
  if (!Steam_IsInitialised() || !apps) return SteamResult_Text(result, "");
  SteamResult_Text(result, apps->GetCurrentGameLanguage());
}

// Handles failure and its unread argument in the same way as the current-language built-in, and
// hands the client's list on as it comes, without splitting it.
KV_BUILTIN(F_SteamAvailableLanguages) {
  SteamAppsApi* apps = SteamApps();
  if (!Steam_IsInitialised() || !apps) return SteamResult_Text(result, "");
  SteamResult_Text(result, apps->GetAvailableGameLanguages());
}

// The initialised test comes before the argument is read, so without Steam the name is not even
// converted. The answer of Steam_SetAchievement is passed through as a number.
KV_BUILTIN(F_SteamSetAchievement) {
  if (!Steam_IsInitialised()) return SteamResult_Number(result, -1);
  SteamResult_Number(result, Steam_SetAchievement(VXGetString(args, 0)));
}

// A script can tell "not achieved" from "Steam is not running" by the -1, which this built-in
// itself gives for the second case.
KV_BUILTIN(F_SteamGetAchievement) {
  if (!Steam_IsInitialised()) return SteamResult_Number(result, -1);
  SteamResult_Number(result, Steam_GetAchievement(VXGetString(args, 0)));
}

// Acts on one named achievement; steam_reset_all_stats_achievements is the built-in that covers
// all of them.
KV_BUILTIN(F_SteamClearAchievement) {
  if (!Steam_IsInitialised()) return SteamResult_Number(result, -1);
  SteamResult_Number(result, Steam_ClearAchievement(VXGetString(args, 0)));
}

// The value goes through a 32-bit integer conversion, so a stat with a fractional part belongs in
// the float version instead.
KV_BUILTIN(F_SteamSetStatInt) {
  if (!Steam_IsInitialised()) return SteamResult_Number(result, -1);
  const int32_t value = VXGetInt32(args, 1);
  SteamResult_Number(result, Steam_SetStatInt(VXGetString(args, 0), value));
}

// Reads the value as a double and passes it on unrounded; any narrowing to the float that the
// Steam interface takes happens further down.
KV_BUILTIN(F_SteamSetStatFloat) {
  if (!Steam_IsInitialised()) return SteamResult_Number(result, -1);
  const double value = VXGetReal(args, 1);
  SteamResult_Number(result, Steam_SetStatFloat(VXGetString(args, 0), value));
}

// Script order is name, count, elapsed, and Steam_SetStatAvgRate takes them in that order too.
// Both numbers are doubles, so swapping them would compile and give a wrong rate.
KV_BUILTIN(F_SteamSetStatAvgRate) {
  if (!Steam_IsInitialised()) return SteamResult_Number(result, -1);
  const double elapsed = VXGetReal(args, 2);
  const double count = VXGetReal(args, 1);
  SteamResult_Number(result, Steam_SetStatAvgRate(VXGetString(args, 0), count, elapsed));
}

KV_BUILTIN(F_SteamGetStatInt) {
  if (!Steam_IsInitialised()) return SteamResult_Number(result, -1);
  SteamResult_Number(result, Steam_GetStatInt(VXGetString(args, 0)));
}

// Registered under two names: steam_get_stat_avg_rate also leads here, since an average-rate stat
// is read back as a plain float. A change to this function affects both.
KV_BUILTIN(F_SteamGetStatFloat) {
  if (!Steam_IsInitialised()) return SteamResult_Number(result, -1);
  SteamResult_Number(result, Steam_GetStatFloat(VXGetString(args, 0)));
}

// The result value is left as the caller prepared it.
KV_BUILTIN(F_SteamResetAllStats) {
  // False leaves achievements alone. Without Steam the call is dropped and the script gets no sign
  // of it, as no -1 is returned here.
  if (Steam_IsInitialised()) Steam_ResetAllStats(false);
}

// Differs from the built-in above in the flag alone: true extends the reset to achievements.
KV_BUILTIN(F_SteamResetAllStatsAchievements) {
  if (Steam_IsInitialised()) Steam_ResetAllStats(true);
}

// Stats are requested asynchronously, so Steam being initialised does not mean that they have
// arrived; this gives scripts a way to wait for them.
KV_BUILTIN(F_SteamStatsReady) {
  if (!Steam_IsInitialised()) return SteamResult_Number(result, -1);
  SteamResult_Number(result, Steam_StatsReady());
}

// Script order is name, sort, display. Both settings are plain integers handed on without a range
// check here.
KV_BUILTIN(F_SteamCreateLeaderboard) {
  if (!Steam_IsInitialised()) return SteamResult_Number(result, -1);
  const int32_t display = VXGetInt32(args, 2);
  const int32_t sort = VXGetInt32(args, 1);
  SteamResult_Number(result, Steam_CreateLeaderboard(VXGetString(args, 0), sort, display));
}

// The four upload built-ins share Steam_UploadScore and differ in its last two arguments. Here -1
// stands in the buffer's place for no attached data, and false means the score is not forced.
KV_BUILTIN(F_SteamUploadScore) {
  if (!Steam_IsInitialised()) return SteamResult_Number(result, -1);
  const int32_t score = VXGetInt32(args, 1);
  SteamResult_Number(result, Steam_UploadScore(VXGetString(args, 0), score, -1, false));
}

// Adds the script's force flag as the third argument, still with -1 for the buffer. In the buffer
// version with the same flag it is the fourth argument, after the buffer.
KV_BUILTIN(F_SteamUploadScoreExt) {
  if (!Steam_IsInitialised()) return SteamResult_Number(result, -1);
  const bool force = VXGetBool(args, 2);
  const int32_t score = VXGetInt32(args, 1);
  SteamResult_Number(result, Steam_UploadScore(VXGetString(args, 0), score, -1, force));
}

// The third argument is a buffer index here, whereas steam_upload_score_ext has its force flag in
// that position. Whether the buffer exists is not checked at this level.
KV_BUILTIN(F_SteamUploadScoreBuffer) {
  if (!Steam_IsInitialised()) return SteamResult_Number(result, -1);
  const int32_t buffer = VXGetInt32(args, 2);
  const int32_t score = VXGetInt32(args, 1);
  SteamResult_Number(result, Steam_UploadScore(VXGetString(args, 0), score, buffer, false));
}

// The full form, with nothing fixed by the built-in: a call with buffer -1 and force false passes
// on the same values as steam_upload_score.
KV_BUILTIN(F_SteamUploadScoreBufferExt) {
  if (!Steam_IsInitialised()) return SteamResult_Number(result, -1);
  const bool force = VXGetBool(args, 3);
  const int32_t buffer = VXGetInt32(args, 2);
  const int32_t score = VXGetInt32(args, 1);
  SteamResult_Number(result, Steam_UploadScore(VXGetString(args, 0), score, buffer, force));
}

// Script order is name, start, end. The bounds are passed on as given, without a check that start
// does not exceed end.
KV_BUILTIN(F_SteamDownloadScores) {
  if (!Steam_IsInitialised()) return SteamResult_Number(result, -1);
  const int32_t end = VXGetInt32(args, 2);
  const int32_t start = VXGetInt32(args, 1);
  SteamResult_Number(result, Steam_DownloadScores(VXGetString(args, 0), start, end));
}

// Has the same arguments as steam_download_scores, but the range is relative to the user's place.
// The bounds are signed for that reason: -4 to 5 asks for ten rows, four of them ahead of the
// user.
KV_BUILTIN(F_SteamDownloadScoresAroundUser) {
  if (!Steam_IsInitialised()) return SteamResult_Number(result, -1);
  const int32_t end = VXGetInt32(args, 2);
  const int32_t start = VXGetInt32(args, 1);
  SteamResult_Number(result, Steam_DownloadScoresAroundUser(VXGetString(args, 0), start, end));
}

// Takes no range, so a script cannot limit the rows as it can with the other two downloads.
KV_BUILTIN(F_SteamDownloadFriendsScores) {
  if (!Steam_IsInitialised()) return SteamResult_Number(result, -1);
  SteamResult_Number(result, Steam_DownloadFriendsScores(VXGetString(args, 0)));
}

// A double holds each 32-bit value exactly, and the app id is unsigned, so a real id cannot be
// mistaken for the -1 of failure.
KV_BUILTIN(F_SteamGetAppId) {
  SteamUtilsApi* utils = SteamUtils();
  if (!Steam_IsInitialised() || !utils) return SteamResult_Number(result, -1);
  SteamResult_Number(result, double(utils->GetAppID()));
}

// Keeps the low 32 bits of the SteamId: 0x1234567800000010 gives 16. The value stays unsigned on
// its way to double, so ids from 2147483648 up do not turn negative. This is the form that user
// queries expect.
KV_BUILTIN(F_SteamGetUserAccountId) {
  SteamUserApi* user = SteamUser();
  if (!Steam_IsInitialised() || !user) return SteamResult_Number(result, -1);
  SteamResult_Number(result, double(uint32_t(user->GetSteamID() & 0xFFFFFFFFu)));
}

}  // namespace

// Starts Steam and then adds the built-ins whatever came of it, as the result of Steam_Init is not
// looked at. Scripts that name these functions thus still find them without Steam, which is why
// the built-ins above test Steam_IsInitialised themselves.
void Steam_RegisterBuiltins() {
  Steam_Init();
  // Each row is script name, function and argument count. The count has to cover the highest index
  // the function reads: steam_send_screenshot reads args 0 to 2 and so has 3. Being static, the
  // table stays valid after this function returns.
  static const BuiltinEntry kBuiltins[] = {
      {"steam_activate_overlay", F_SteamActivateOverlay, 1},
      {"steam_is_overlay_enabled", F_SteamIsOverlayEnabled, 0},
      {"steam_is_overlay_activated", F_SteamIsOverlayActivated, 0},
      {"steam_get_persona_name", F_SteamGetPersonaName, 0},
      {"steam_initialised", F_SteamInitialised, 0},
      {"steam_is_cloud_enabled_for_app", F_SteamIsCloudEnabledForApp, 0},
      {"steam_is_cloud_enabled_for_account", F_SteamIsCloudEnabledForAccount, 0},
      {"steam_file_persisted", F_SteamFilePersisted, 1},
      {"steam_get_quota_total", F_SteamGetQuotaTotal, 0},
      {"steam_get_quota_free", F_SteamGetQuotaFree, 0},
      {"steam_file_write", F_SteamFileWrite, 3},
      {"steam_file_write_file", F_SteamFileWriteFile, 2},
      {"steam_file_read", F_SteamFileRead, 1},
      {"steam_file_delete", F_SteamFileDelete, 1},
      {"steam_file_exists", F_SteamFileExists, 1},
      {"steam_file_size", F_SteamFileSize, 1},
      {"steam_file_share", F_SteamFileShare, 1},
      {"steam_is_screenshot_requested", F_SteamIsScreenshotRequested, 0},
      {"steam_send_screenshot", F_SteamSendScreenshot, 3},
      {"steam_is_user_logged_on", F_SteamIsUserLoggedOn, 0},
      {"steam_get_user_steam_id", F_SteamGetUserSteamId, 0},
      {"steam_current_game_language", F_SteamCurrentGameLanguage, 1},
      {"steam_available_languages", F_SteamAvailableLanguages, 1},
      {"steam_activate_overlay_browser", F_SteamActivateOverlayBrowser, 1},
      {"steam_activate_overlay_user", F_SteamActivateOverlayUser, 2},
      {"steam_activate_overlay_store", F_SteamActivateOverlayStore, 1},
      {"steam_get_user_persona_name", F_SteamGetUserPersonaName, 1},
      {"steam_set_achievement", F_SteamSetAchievement, 1},
      {"steam_get_achievement", F_SteamGetAchievement, 1},
      {"steam_clear_achievement", F_SteamClearAchievement, 1},
      {"steam_set_stat_int", F_SteamSetStatInt, 2},
      {"steam_set_stat_float", F_SteamSetStatFloat, 2},
      {"steam_set_stat_avg_rate", F_SteamSetStatAvgRate, 3},
      {"steam_get_stat_int", F_SteamGetStatInt, 1},
      {"steam_get_stat_float", F_SteamGetStatFloat, 1},
      {"steam_get_stat_avg_rate", F_SteamGetStatFloat, 1},
      {"steam_reset_all_stats", F_SteamResetAllStats, 0},
      {"steam_reset_all_stats_achievements", F_SteamResetAllStatsAchievements, 0},
      {"steam_stats_ready", F_SteamStatsReady, 0},
      {"steam_create_leaderboard", F_SteamCreateLeaderboard, 3},
      {"steam_upload_score", F_SteamUploadScore, 2},
      {"steam_download_scores_around_user", F_SteamDownloadScoresAroundUser, 3},
      {"steam_download_scores", F_SteamDownloadScores, 3},
      {"steam_download_friends_scores", F_SteamDownloadFriendsScores, 1},
      {"steam_upload_score_buffer", F_SteamUploadScoreBuffer, 3},
      {"steam_upload_score_ext", F_SteamUploadScoreExt, 3},
      {"steam_upload_score_buffer_ext", F_SteamUploadScoreBufferExt, 4},
      {"steam_get_app_id", F_SteamGetAppId, 0},
      {"steam_get_user_account_id", F_SteamGetUserAccountId, 0},
      {"steam_ugc_download", F_SteamUgcDownload, 2},
      {"steam_ugc_create_item", F_SteamUgcCreateItem, 2},
      {"steam_ugc_start_item_update", F_SteamUgcStartItemUpdate, 2},
      {"steam_ugc_set_item_title", F_SteamUgcSetItemTitle, 2},
      {"steam_ugc_set_item_description", F_SteamUgcSetItemDescription, 2},
      {"steam_ugc_set_item_visibility", F_SteamUgcSetItemVisibility, 2},
      {"steam_ugc_set_item_tags", F_SteamUgcSetItemTags, 2},
      {"steam_ugc_set_item_content", F_SteamUgcSetItemContent, 2},
      {"steam_ugc_set_item_preview", F_SteamUgcSetItemPreview, 2},
      {"steam_ugc_submit_item_update", F_SteamUgcSubmitItemUpdate, 2},
      {"steam_ugc_get_item_update_progress", F_SteamUgcGetItemUpdateProgress, 2},
      {"steam_ugc_subscribe_item", F_SteamUgcSubscribeItem, 1},
      {"steam_ugc_unsubscribe_item", F_SteamUgcUnsubscribeItem, 1},
      {"steam_ugc_num_subscribed_items", F_SteamUgcNumSubscribedItems, 0},
      {"steam_ugc_get_subscribed_items", F_SteamUgcGetSubscribedItems, 1},
      {"steam_ugc_get_item_install_info", F_SteamUgcGetItemInstallInfo, 2},
      {"steam_ugc_get_item_update_info", F_SteamUgcGetItemUpdateInfo, 2},
      {"steam_ugc_request_item_details", F_SteamUgcRequestItemDetails, 2},
      {"steam_ugc_create_query_user", F_SteamUgcCreateQueryUser, 4},
      {"steam_ugc_create_query_user_ex", F_SteamUgcCreateQueryUserEx, 7},
      {"steam_ugc_create_query_all", F_SteamUgcCreateQueryAll, 3},
      {"steam_ugc_create_query_all_ex", F_SteamUgcCreateQueryAllEx, 5},
      {"steam_ugc_query_set_cloud_filename_filter", F_SteamUgcQuerySetCloudFilenameFilter, 2},
      {"steam_ugc_query_set_match_any_tag", F_SteamUgcQuerySetMatchAnyTag, 2},
      {"steam_ugc_query_set_search_text", F_SteamUgcQuerySetSearchText, 2},
      {"steam_ugc_query_set_ranked_by_trend_days", F_SteamUgcQuerySetRankedByTrendDays, 2},
      {"steam_ugc_query_add_required_tag", F_SteamUgcQueryAddRequiredTag, 2},
      {"steam_ugc_query_add_excluded_tag", F_SteamUgcQueryAddExcludedTag, 2},
      {"steam_ugc_query_set_return_long_description", F_SteamUgcQuerySetReturnLongDescription, 2},
      {"steam_ugc_query_set_return_total_only", F_SteamUgcQuerySetReturnTotalOnly, 2},
      {"steam_ugc_query_set_allow_cached_response", F_SteamUgcQuerySetAllowCachedResponse, 2},
      {"steam_ugc_send_query", F_SteamUgcSendQuery, 1},
  };
  // Passes the array itself and no separate count, so a new row needs no other change. Turning
  // kBuiltins into a pointer would lose its length.
  Function_AddAll(kBuiltins);
}
