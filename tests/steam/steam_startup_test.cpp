// Loading the client library, requesting its interfaces, start-up, the frame step and
// shutdown of the Steam layer, and every built-in's answer while Steam is off.
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/memory_manager.h"
#include "core/support.h"
#include "run/platform_paths.h"
#include "steam_fixture.h"

namespace {

using steamtest::SteamTest;

// The lines in this order somewhere in the text.
void StartupExpectInOrder(const std::string& text, const std::vector<std::string>& lines) {
  // The search for each line starts where the match before it ended, so other text may lie between
  // the lines but their order must hold. A failed ASSERT leaves this helper alone; the calling
  // test goes on.
  size_t at = 0;
  for (const std::string& line : lines) {
    const size_t found = text.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing in order: " << line << "\nin:\n" << text;
    at = found + line.size();
  }
}

TEST_F(SteamTest, WithoutTheLibraryEveryBuiltinAnswersNotInitialised) {
  // Without a path the library cannot be loaded. Start-up then has to fail softly, and each
  // built-in has to give its own fixed answer.
  SteamLib_SetPathForTests(nullptr);
  Steam_Init();
  EXPECT_FALSE(Steam_IsInitialised());
  // The first error line is matched up to "error " only, because the reason that follows is not
  // part of the expectation.
  StartupExpectInOrder(debug.text, {"Steam_Init\n", "ERROR: Failed to load libsteam_api.so error ",
                                    "Failed LoadSteamLib() call: Error loading libsteam_api.so\n",
                                    "SteamInit failed: Error loading libsteam_api.so\n"});
  // What a script sees while Steam is off: a number -1 or 0, a 64-bit -1 where ids and handles are
  // returned, an empty string, or a result left undefined.
  enum Answer { kMinusOne, kZero, kInt64MinusOne, kEmptyText, kUntouched };
  const struct {
    const char* name;
    int argc;
    Answer answer;
  } cases[] = {
      {"steam_activate_overlay", 1, kMinusOne},
      {"steam_is_overlay_enabled", 0, kMinusOne},
      {"steam_is_overlay_activated", 0, kMinusOne},
      {"steam_get_persona_name", 0, kEmptyText},
      {"steam_initialised", 0, kZero},
      {"steam_is_cloud_enabled_for_app", 0, kMinusOne},
      {"steam_is_cloud_enabled_for_account", 0, kMinusOne},
      {"steam_file_persisted", 1, kMinusOne},
      {"steam_get_quota_total", 0, kMinusOne},
      {"steam_get_quota_free", 0, kMinusOne},
      {"steam_file_write", 3, kMinusOne},
      {"steam_file_write_file", 2, kMinusOne},
      {"steam_file_read", 1, kEmptyText},
      {"steam_file_delete", 1, kMinusOne},
      {"steam_file_exists", 1, kMinusOne},
      {"steam_file_size", 1, kMinusOne},
      {"steam_file_share", 1, kMinusOne},
      {"steam_is_screenshot_requested", 0, kMinusOne},
      {"steam_send_screenshot", 3, kMinusOne},
      {"steam_is_user_logged_on", 0, kMinusOne},
      {"steam_get_user_steam_id", 0, kInt64MinusOne},
      {"steam_current_game_language", 1, kEmptyText},
      {"steam_available_languages", 1, kEmptyText},
      {"steam_activate_overlay_browser", 1, kZero},
      {"steam_activate_overlay_user", 2, kZero},
      {"steam_activate_overlay_store", 1, kZero},
      {"steam_get_user_persona_name", 1, kZero},
      {"steam_set_achievement", 1, kMinusOne},
      {"steam_get_achievement", 1, kMinusOne},
      {"steam_clear_achievement", 1, kMinusOne},
      {"steam_set_stat_int", 2, kMinusOne},
      {"steam_set_stat_float", 2, kMinusOne},
      {"steam_set_stat_avg_rate", 3, kMinusOne},
      {"steam_get_stat_int", 1, kMinusOne},
      {"steam_get_stat_float", 1, kMinusOne},
      {"steam_get_stat_avg_rate", 1, kMinusOne},
      {"steam_reset_all_stats", 0, kUntouched},
      {"steam_reset_all_stats_achievements", 0, kUntouched},
      {"steam_stats_ready", 0, kMinusOne},
      {"steam_create_leaderboard", 3, kMinusOne},
      {"steam_upload_score", 2, kMinusOne},
      {"steam_download_scores_around_user", 3, kMinusOne},
      {"steam_download_scores", 3, kMinusOne},
      {"steam_download_friends_scores", 1, kMinusOne},
      {"steam_upload_score_buffer", 3, kMinusOne},
      {"steam_upload_score_ext", 3, kMinusOne},
      {"steam_upload_score_buffer_ext", 4, kMinusOne},
      {"steam_get_app_id", 0, kMinusOne},
      {"steam_get_user_account_id", 0, kMinusOne},
      {"steam_ugc_download", 2, kMinusOne},
      {"steam_ugc_create_item", 2, kMinusOne},
      {"steam_ugc_start_item_update", 2, kUntouched},
      {"steam_ugc_set_item_title", 2, kMinusOne},
      {"steam_ugc_set_item_description", 2, kMinusOne},
      {"steam_ugc_set_item_visibility", 2, kMinusOne},
      {"steam_ugc_set_item_tags", 2, kMinusOne},
      {"steam_ugc_set_item_content", 2, kMinusOne},
      {"steam_ugc_set_item_preview", 2, kMinusOne},
      {"steam_ugc_submit_item_update", 2, kMinusOne},
      {"steam_ugc_get_item_update_progress", 2, kMinusOne},
      {"steam_ugc_subscribe_item", 1, kMinusOne},
      {"steam_ugc_unsubscribe_item", 1, kMinusOne},
      {"steam_ugc_num_subscribed_items", 0, kMinusOne},
      {"steam_ugc_get_subscribed_items", 1, kMinusOne},
      {"steam_ugc_get_item_install_info", 2, kMinusOne},
      {"steam_ugc_get_item_update_info", 2, kMinusOne},
      {"steam_ugc_request_item_details", 2, kMinusOne},
      {"steam_ugc_create_query_user", 4, kInt64MinusOne},
      {"steam_ugc_create_query_user_ex", 7, kInt64MinusOne},
      {"steam_ugc_create_query_all", 3, kInt64MinusOne},
      {"steam_ugc_create_query_all_ex", 5, kInt64MinusOne},
      {"steam_ugc_query_set_cloud_filename_filter", 2, kMinusOne},
      {"steam_ugc_query_set_match_any_tag", 2, kMinusOne},
      {"steam_ugc_query_set_search_text", 2, kMinusOne},
      {"steam_ugc_query_set_ranked_by_trend_days", 2, kMinusOne},
      {"steam_ugc_query_add_required_tag", 2, kMinusOne},
      {"steam_ugc_query_add_excluded_tag", 2, kMinusOne},
      {"steam_ugc_query_set_return_long_description", 2, kMinusOne},
      {"steam_ugc_query_set_return_total_only", 2, kMinusOne},
      {"steam_ugc_query_set_allow_cached_response", 2, kMinusOne},
      {"steam_ugc_send_query", 1, kMinusOne},
  };
  // The count guards the table itself: adding or losing a row must be a deliberate change here as
  // well.
  EXPECT_EQ(std::size(cases), 81u);
  for (const auto& c : cases) {
    // Each argument is the number 1, even where a name or address is expected. The built-ins must
    // therefore give their answer without raising an error over an argument's kind.
    std::vector<RValue> args(size_t(c.argc), RValue(1.0));
    const RValue r = kvtest::CallBuiltin(c.name, args);
    // The kind is checked before the value, because a script can tell a number -1 from a 64-bit
    // -1, and an undefined result from a 0.
    switch (c.answer) {
      case kMinusOne:
      case kZero:
        EXPECT_EQ(r.Kind(), uint32_t(KIND_NUMBER)) << c.name;
        EXPECT_EQ(r.val, c.answer == kZero ? 0 : -1) << c.name;
        break;
      case kInt64MinusOne:
        EXPECT_EQ(r.Kind(), uint32_t(KIND_INT64)) << c.name;
        EXPECT_EQ(r.v64, -1) << c.name;
        break;
      case kEmptyText:
        EXPECT_EQ(r.Kind(), uint32_t(KIND_STRING)) << c.name;
        EXPECT_EQ(kvtest::Str(r), "") << c.name;
        break;
      // These built-ins return nothing, so the result must keep its initial undefined kind rather
      // than become a number.
      case kUntouched:
        EXPECT_EQ(r.Kind(), uint32_t(KIND_UNDEFINED)) << c.name;
        break;
    }
  }
}

TEST_F(SteamTest, ALibraryLackingEntryPointsNamesEachInOrderAndFails) {
  // This library can be opened but lacks two of the entry points. The search does not stop at the
  // first one missing, so both are named before the load is given up.
  SteamLib_SetPathForTests(KV_TEST_STEAM_PARTIAL_LIB);
  Steam_Init();
  EXPECT_FALSE(Steam_IsInitialised());
  // The library was open when the entry points were looked up, so the failure has to unload it
  // again.
  EXPECT_FALSE(SteamLib_IsLoaded());
  StartupExpectInOrder(debug.text,
                       {"ERROR: Failed to find function SteamAPI_Init error ",
                        "ERROR: Failed to find function SteamAPI_GetHSteamPipe error ",
                        "Failed LoadSteamLib() call: Failed to find steam api functions\n",
                        "SteamInit failed: Failed to find steam api functions\n"});
  size_t lines = 0;
  // Stepping one character on after each match keeps the search from finding the same place again.
  // Exactly two matches mean that no further entry point was reported.
  for (size_t at = 0; (at = debug.text.find("Failed to find function", at)) != std::string::npos;
       ++at)
    ++lines;
  EXPECT_EQ(lines, 2u);
}

TEST_F(SteamTest, ARefusedInterfaceLeavesItAndEveryLaterOneNull) {
  // Interfaces are requested one after another, and the first refusal ends the series. What was
  // obtained before it stays usable, and what would have come after it is not asked for.
  state->refuse = "SteamMatchMakingServers002";
  Start(false);
  const SteamInterfaces& t = *g_SteamInterfaces;
  EXPECT_NE(t.user, nullptr);
  EXPECT_NE(t.friends, nullptr);
  EXPECT_NE(t.utils, nullptr);
  EXPECT_NE(t.matchmaking, nullptr);
  // The table's members have different pointer types, so they are cast to const void* to be
  // checked in one loop.
  for (const void* later : std::initializer_list<const void*>{
           static_cast<const void*>(t.matchmakingServers), static_cast<const void*>(t.userStats),
           static_cast<const void*>(t.apps), t.networking,
           static_cast<const void*>(t.remoteStorage), static_cast<const void*>(t.screenshots),
           t.http, t.unifiedMessages, t.controller, static_cast<const void*>(t.ugc), t.appList,
           t.music, t.musicRemote, t.htmlSurface, t.inventory, t.video})
    EXPECT_EQ(later, nullptr);
  // User, friends, utils and matchmaking make four requests, and the refused one is the fifth and
  // last.
  EXPECT_EQ(state->Count("GetInterface:"), 5);
  std::string last;
  for (const std::string& c : state->calls)
    if (c.rfind("GetInterface:", 0) == 0) last = c;
  EXPECT_EQ(last, "GetInterface:SteamMatchMakingServers002");
  // Without user stats nothing is refused loudly: the built-ins answer 0.
  EXPECT_EQ(kvtest::Num(kvtest::CallBuiltin("steam_set_achievement", {RValue("A")})), 0);
}

TEST_F(SteamTest, AppIdZeroDoesNothing) {
  // An app id of 0 means that the game does not use Steam: start-up returns before it logs a line
  // or loads the library.
  g_GameHeader.steamAppId = 0;
  Steam_Init();
  EXPECT_EQ(debug.text, "");
  EXPECT_FALSE(SteamLib_IsLoaded());
  EXPECT_EQ(kvtest::Num(kvtest::CallBuiltin("steam_initialised", {})), 0);
  Steam_Shutdown();
  // Shutdown is harmless after such a start. Its message goes to the output text, not to the debug
  // log that was checked above.
  EXPECT_EQ(output.text, "Not shutting down steam as it is not initialised\n");
}

TEST_F(SteamTest, TheAppIdFileBesideTheExecutableHoldsTheDigitsOnly) {
  // The directory is returned as an allocated string that the caller has to release with KV_FREE,
  // so it is copied into the path first.
  char* directory = Support_ExtractFilePath(Platform_GetProgramPath(), false);
  const std::string path = std::string(directory) + "/steam_appid.txt";
  KV_FREE(directory);
  Start();
  EXPECT_TRUE(debug.Has("steamfile:" + path + "\n"));
  // Other Steam tests running at the same time write the same three bytes.
  std::string bytes;
  // A reader can meet the file just as another process has emptied it for writing. The loop allows
  // up to 100 tries with 10 ms between them, about a second, before the check decides.
  for (int i = 0; i < 100 && bytes != "480"; ++i) {
    // Binary mode leaves line ends as they are, so a newline after the digits would make the
    // comparison fail.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    bytes = s.str();
    if (bytes != "480") std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(bytes, "480");
  EXPECT_TRUE(debug.Has("LoadSteamLib and _steamInit both ok\n"));
  EXPECT_TRUE(debug.text.find("g_bSteamInitialised being set to true") != std::string::npos);
  EXPECT_EQ(kvtest::Num(kvtest::CallBuiltin("steam_initialised", {})), 1);
}

TEST_F(SteamTest, AClientThatIsNotRunningGivesTheFailureLinesOnce) {
  // The library loads, but the client refuses to initialise. The layer must report this, unload
  // the library and stay off.
  state->initSafe = false;
  Steam_Init();
  EXPECT_FALSE(Steam_IsInitialised());
  EXPECT_FALSE(SteamLib_IsLoaded());
  StartupExpectInOrder(
      debug.text,
      {"Steam_Init\n", "Steam - SteamAPI_InitSafe\n", "SteamAPI_InitSafe() failed\n",
       "Steam_Init\n",
       "SteamInit failed: Steam must be running to play this game (SteamAPI_InitSafe() failed)\n"});
  // The failed attempt still counts as the start-up, so a second call does not try again and logs
  // a single line, although Steam_IsInitialised answers false.
  debug.text.clear();
  Steam_Init();
  EXPECT_EQ(debug.text, "Steam already initialised\n");
}

TEST_F(SteamTest, AWarningIsWrittenAsText) {
  Start();
  // The hook is called through this pointer just below, so the test must end here if start-up did
  // not set it.
  ASSERT_NE(state->warningHook, nullptr);
  debug.text.clear();
  // The message holds %s and %d but comes without arguments. If it were used as a format string,
  // the output would change or stray memory would be read; it has to appear letter for letter.
  state->warningHook(1, "50%s done %d\n");
  EXPECT_EQ(debug.text, "50%s done %d\n");
}

TEST_F(SteamTest, StartUpRunsTheServicesAndShutdownUndoesThemInOrder) {
  Start(false);
  StartupExpectInOrder(
      debug.text,
      {"Steam - SteamClient()->SetWarningMessageHook()\n", "Steam - Steam_UserStats_Init()\n",
       "Steam - Steam_RemoteStorage_Init()\n", "Steam - Steam_Screenshots_Init()\n",
       "Steam - Steam_Friends_Init()\n", "Steam - Steam_UGC_Init()\n"});
  // Statistics (3), screenshots, the overlay and the Workshop items (3).
  EXPECT_EQ(state->callbacks.size(), 8u);
  // The helper searches one text, so the recorded calls are joined with a line break after each.
  // The order matters: the three statistics callbacks are registered before RequestCurrentStats,
  // so its answer finds them in place.
  StartupExpectInOrder(
      [&] {
        std::string s;
        for (const auto& c : state->calls) s += c + "\n";
        return s;
      }(),
      {"RegisterCallback:1102\n", "RegisterCallback:1103\n", "RegisterCallback:1101\n",
       "RequestCurrentStats\n", "RegisterCallback:2302\n", "HookScreenshots:1\n",
       "RegisterCallback:331\n", "RegisterCallback:1321\n", "RegisterCallback:1322\n",
       "RegisterCallback:3405\n"});
  Steam_Shutdown();
  EXPECT_FALSE(Steam_IsInitialised());
  EXPECT_FALSE(SteamLib_IsLoaded());
  // The numbered lines mark the stages of the shutdown, and their order shows that none was
  // skipped or moved.
  StartupExpectInOrder(output.text,
                       {"Steam_Shutdown1\n", "Steam_Shutdown2\n", "Steam_Shutdown3\n",
                        "Steam_Shutdown4\n", "Steam_Shutdown5\n", "Steam_Shutdown6\n",
                        "Steam_Shutdown7\n", "Steam_Shutdown8\n", "Steam_Shutdown9\n"});
  // No callback may stay registered once the library is unloaded, since its code could no longer
  // be called. The client itself is shut down once.
  EXPECT_TRUE(state->callbacks.empty());
  EXPECT_EQ(state->Count("SteamAPI_Shutdown"), 1);
  // The frame step does nothing once Steam is off.
  const int32_t runs = state->runs;
  // The game loop may go on calling the frame step after shutdown; the unchanged run count shows
  // that the client's callbacks are not run then.
  Steam_Tick();
  EXPECT_EQ(state->runs, runs);
}

}  // namespace
