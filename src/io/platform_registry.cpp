// The platform family's registrars, its constants and its place in the runner's start-up,
// frame step, asynchronous pump and shutdown.
#include <initializer_list>

#include "core/console.h"
#include "core/hook.h"
#include "core/runtime_flags.h"
#include "io/platform_family.h"
#include "run/async_events.h"
#include "run/frame_hooks.h"
#include "run/runner_slots.h"
#include "vm/constants.h"
#include "vm/runner_hooks.h"

// Must be set before Platform_RegisterFunctions runs, since it is read once there and a later
// value has no effect.
void (*g_PlatformDisplayRegistrar)() = nullptr;

namespace {

void Add(const char* name, double value) {
  Code_Constant_AddReal(name, value);
}

// Names that count up by one from `first`.
void AddRange(std::initializer_list<const char*> names, double first) {
  for (const char* name : names) Add(name, first++);
}

}  // namespace

// The locks come first so that they exist before any queue work. The cache is loaded next, which
// works while the service is still unavailable because queueing does not ask for it;
// Platform_InitAchievements then sets the flag to false, and the loaded records wait unsent.
void Platform_RegisterFunctions() {
  Platform_CreateLocks();
  Platform_LoadAchievementCache();
  Platform_InitAchievements();
  Platform_RegisterQueueFunctions();
  Platform_RegisterSystemFunctions();
  Platform_RegisterURLFunctions();
  Platform_RegisterDigestFunctions();
  if (g_PlatformDisplayRegistrar) g_PlatformDisplayRegistrar();
  Platform_RegisterServiceStubs();
  Platform_RegisterGenericStub();
  // The virtual machine's hook built-ins follow in the same start-up group.
}

void Platform_RegisterConstants() {
  Add("os_unknown", -1);
  // Two names share the value 0, which is also what Platform_GetOSType answers, so a game's test
  // against either one succeeds.
  Add("os_win32", 0);
  Add("os_windows", 0);
  Add("os_macosx", 1);
  // Newer game files dropped this system; constants are registered before the header is
  // read, so it is there at start-up.
  if (!g_NewerRuntime) Add("os_psp", 2);
  // Starts at 3 whether or not os_psp took 2, so the other systems keep their numbers in both
  // cases. The list ends with os_amazon at 19, directly below os_tvos.
  AddRange({"os_ios", "os_android", "os_symbian", "os_linux", "os_winphone", "os_tizen",
            "os_win8native", "os_wiiu", "os_3ds", "os_psvita", "os_bb10", "os_ps4", "os_xboxone",
            "os_ps3", "os_xbox360", "os_uwp", "os_amazon"},
           3);
  // The rich-text library compares os_type with this one.
  Add("os_tvos", 20);

  // Eight names from 65536 to 65543, far above the plain os_ values so the two groups cannot
  // collide. os_llvm_psp stays registered for newer game files too.
  AddRange({"os_llvm_win32", "os_llvm_macosx", "os_llvm_psp", "os_llvm_ios", "os_llvm_android",
            "os_llvm_symbian", "os_llvm_linux", "os_llvm_winphone"},
           65536);

  // Starting at -1 puts the unknown device below zero and the first real one at 0;
  // device_ios_iphone5 ends up as 4.
  AddRange({"device_ios_unknown", "device_ios_iphone", "device_ios_iphone_retina",
            "device_ios_ipad", "device_ios_ipad_retina", "device_ios_iphone5"},
           -1);
  Add("device_emulator", 256);
  // The same number as device_ios_ipad, the fourth name of the range above, so a comparison cannot
  // tell the two apart.
  Add("device_tablet", 2);

  // Here -1 stands for not running in a browser, while 0 is a browser that was not recognised;
  // browser_ie_mobile comes last with 10.
  AddRange(
      {"browser_not_a_browser", "browser_unknown", "browser_ie", "browser_firefox",
       "browser_chrome", "browser_safari", "browser_safari_mobile", "browser_opera",
       "browser_android_default", "browser_windows_store", "browser_tizen", "browser_ie_mobile"},
      -1);

  AddRange({"of_challenge_win", "of_challenge_lose", "of_challenge_tie"}, 0);
  AddRange({"leaderboard_type_number", "leaderboard_type_time_mins_secs"}, 0);

  AddRange(
      {"achievement_our_info", "achievement_friends_info", "achievement_leaderboard_info",
       "achievement_achievement_info", "achievement_pic_loaded", "achievement_challenge_completed",
       "achievement_challenge_completed_by_remote", "achievement_challenge_received",
       "achievement_challenge_list_received", "achievement_challenge_launched"},
      1002);
  // Registered on its own because the range above ends at 1011 and this value does not follow on
  // from it.
  Add("achievement_stat_event", 1015);
  AddRange({"achievement_filter_all_players", "achievement_filter_friends_only",
            "achievement_filter_favorites_only", "achievement_filter_friends_alt"},
           0);
  AddRange({"achievement_type_achievement_challenge", "achievement_type_achievement_score"}, 0);

  Add("asset_unknown", -1);
  AddRange({"asset_object", "asset_sprite", "asset_sound", "asset_room", "asset_background",
            "asset_path", "asset_script", "asset_font", "asset_timeline"},
           0);
  // Counts from 1, unlike the asset types, so 0 matches no data structure; ds_type_priority is 6.
  AddRange({"ds_type_map", "ds_type_list", "ds_type_stack", "ds_type_queue", "ds_type_grid",
            "ds_type_priority"},
           1);

  // The on-screen keyboard's settings exist for newer game files only.
  if (g_NewerRuntime) {
    AddRange({"kbv_type_default", "kbv_type_ascii", "kbv_type_url", "kbv_type_email",
              "kbv_type_numbers", "kbv_type_phone", "kbv_type_phone_name"},
             0);
    AddRange({"kbv_returnkey_default", "kbv_returnkey_go", "kbv_returnkey_google",
              "kbv_returnkey_join", "kbv_returnkey_next", "kbv_returnkey_route",
              "kbv_returnkey_search", "kbv_returnkey_send", "kbv_returnkey_yahoo",
              "kbv_returnkey_done", "kbv_returnkey_continue", "kbv_returnkey_emergency"},
             0);
    AddRange({"kbv_autocapitalize_none", "kbv_autocapitalize_words", "kbv_autocapitalize_sentences",
              "kbv_autocapitalize_characters"},
             0);
  }
}

// The queue is already saved whenever it changes; this last write gives records another chance if
// an earlier write failed.
void Platform_Finalise() {
  Platform_SaveAchievementCache();
}

double Platform_GetOSType() {
  return 0.0;
}

// Hands over the entry points for the runner to call at its own times. Platform_Tick belongs to
// the frame step, while Push_Tick and the callback queue belong to the asynchronous pump, so
// queued scripts do not run from inside the platform step.
void Platform_RegisterModule() {
  KVLRegistrars& r = g_KVLRegistrars;
  Fill(r.PushNotifications, InitPushFunctions);
  Fill(r.Platform, Platform_RegisterFunctions);
  Fill(r.LiveTiles, LiveTile_RegisterFunctions);
  Fill(g_RunnerHooks.Platform_RegisterConstants, Platform_RegisterConstants);
  Fill(g_RunnerFreeSteps.PlatformFinalise, Platform_Finalise);
  Fill(g_FrameHooks.PlatformStep, Platform_Tick);
  Fill(g_AsyncEventHooks.PushTick, Push_Tick);
  Fill(g_AsyncEventHooks.ProcessCallbackQueue, Platform_ProcessCallbackQueue);
}
