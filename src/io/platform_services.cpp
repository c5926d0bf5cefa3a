// The built-ins of services that other platforms have and this one lacks: console and
// online services (the generic stub), advertising, analytics, rating, an older
// achievement network, tappable web regions, phone tiles, live tiles and push
// notifications, and the full-screen image, video and text screens. Each converts the
// arguments its body reads and answers a fixed value; nothing here keeps state.
#include <string>
#include <vector>

#include "core/console.h"
#include "core/rvalue.h"
#include "core/value_convert.h"
#include "io/platform_builtins.h"
#include "io/platform_family.h"
#include "vm/runtime_error.h"

// Walks the kind letters and the arguments side by side and throws the converted values away, so a
// built-in with nothing to do still puts its arguments through the VXGet functions. The result is
// not touched. With kinds "ssn" and argc 2, arguments 0 and 1 are converted as strings and the 'n'
// is never reached.
void Platform_ConvertArgs(int argc, RValue* args, const char* kinds) {
  // Stops at whichever ends first, the letters or the arguments. Extra arguments are left unread,
  // and a call that is too short never reads past args[argc - 1]. The kinds text must end in a
  // zero byte.
  for (int i = 0; kinds[i] && i < argc; ++i) {
    switch (kinds[i]) {
      case 's':
        (void)VXGetString(args, i);
        break;
      case 'n':
        (void)VXGetReal(args, i);
        break;
      case 'b':
        (void)VXGetBool(args, i);
        break;
      // A letter other than s, n or b still uses up its position: that argument is left
      // unconverted and the next letter goes with the next argument.
      default:
        break;
    }
  }
}

namespace {

// Neither reads arguments nor writes the result, so the script receives whatever the caller put
// into result beforehand. It suits names that need no conversion at all, such as the clickable
// functions.
void F_Undefined(RValue&, CInstance*, CInstance*, int, RValue*) {}

// ---- The generic stub -------------------------------------------------------------------

void F_GenericStub(RValue& result, CInstance*, CInstance*, int, RValue*) {
  // The same number for every name in kGenericStubNames. The function is not told which name was
  // called, so a name that needs another answer must leave that table and get a function of its
  // own.
  result = -1.0;
}

// One row of a table in which all names share a single function, so only the name and the count
// differ. PlatformBuiltin is used instead where each row names its own function.
struct StubName {
  const char* name;
  // Handed unchanged to Function_Add. The value -1 also stands on analytics_event_ext and
  // winphone_tile_cycle_images below, whose bodies work from argc because the number of arguments
  // varies.
  int argumentCount;
};

// Platform_RegisterGenericStub adds these rows in order. Adding or removing one means changing the
// number in the static_assert below the table as well.
constexpr StubName kGenericStubNames[] = {
    {"ps4_share_screenshot_enable", 1},
    {"ps4_share_video_enable", 1},
    {"ps4_touchpad_mouse_enable", 1},
    {"ps4_gamepad_reset_color", 1},
    {"ps4_gamepad_reset_colour", 1},
    {"xboxone_get_user_count", 0},
    {"xboxone_get_user", 1},
    {"xboxone_get_activating_user", 1},
    {"xboxone_user_is_active", 1},
    {"xboxone_user_is_guest", 1},
    {"xboxone_user_is_signed_in", 1},
    {"xboxone_user_is_remote", 1},
    {"xboxone_gamedisplayname_for_user", 1},
    {"xboxone_appdisplayname_for_user", 1},
    {"xboxone_user_id_for_user", 1},
    {"xboxone_agegroup_for_user", 1},
    {"xboxone_gamerscore_for_user", 1},
    {"xboxone_reputation_for_user", 1},
    {"xboxone_user_for_pad", 1},
    {"xboxone_pad_count_for_user", 1},
    {"xboxone_pad_for_user", 2},
    {"xboxone_sponsor_for_user", 2},
    {"xboxone_show_account_picker", 2},
    {"xboxone_sprite_add_from_gamerpicture", 4},
    {"xboxone_show_profile_card_for_user", 2},
    {"xboxone_verify_string_async", 2},
    {"xboxone_generate_player_session_id", 0},
    {"xboxone_set_savedata_user", 1},
    {"xboxone_get_savedata_user", 0},
    {"xboxone_get_file_error", 0},
    {"xboxone_was_terminated", 0},
    {"xboxone_is_suspending", 0},
    {"xboxone_is_constrained", 0},
    {"xboxone_suspend", 0},
    {"xboxone_show_help", 1},
    {"xboxone_check_privilege", 3},
    {"xboxone_fire_event", -1},
    {"xboxone_get_stats_for_user", -1},
    {"xboxone_stats_setup", 2},
    {"xboxone_stats_set_stat_real", 3},
    {"xboxone_stats_set_stat_int", 3},
    {"xboxone_stats_set_stat_string", 3},
    {"xboxone_stats_delete_stat", 2},
    {"xboxone_stats_get_stat", 2},
    {"xboxone_stats_get_stat_names", 1},
    {"xboxone_stats_add_user", 1},
    {"xboxone_stats_remove_user", 1},
    {"xboxone_stats_flush_user", 2},
    {"xboxone_stats_get_leaderboard", 6},
    {"xboxone_stats_get_social_leaderboard", 7},
    {"xboxone_achievements_set_progress", 3},
    {"xboxone_set_rich_presence", 3},
    {"xboxone_matchmaking_create", 4},
    {"xboxone_matchmaking_find", 3},
    {"xboxone_matchmaking_start", 1},
    {"xboxone_matchmaking_stop", 1},
    {"xboxone_matchmaking_session_get_users", 1},
    {"xboxone_matchmaking_session_leave", 1},
    {"xboxone_matchmaking_send_invites", 3},
    {"xboxone_matchmaking_set_joinable_session", 2},
    {"xboxone_matchmaking_join_invite", 4},
    {"xboxone_matchmaking_join_session", 3},
    {"xboxone_matchmaking_set_find_timeout", 1},
    {"xboxone_chat_add_user_to_channel", 2},
    {"xboxone_chat_remove_user_from_channel", 2},
    {"xboxone_chat_set_muted", 2},
    {"xboxone_chat_get_muted", 1},
    {"xboxone_chat_add_user", 1},
    {"xboxone_chat_remove_user", 1},
    {"xboxone_chat_set_communication_relationship", 3},
    {"xboxone_set_service_configuration_id", 1},
    {"xboxone_read_player_leaderboard", 4},
    {"xboxlive_get_user_count", 0},
    {"xboxlive_get_user", 1},
    {"xboxlive_get_activating_user", 1},
    {"xboxlive_user_is_active", 1},
    {"xboxlive_user_is_guest", 1},
    {"xboxlive_user_is_signed_in", 1},
    {"xboxlive_user_is_signing_in", 1},
    {"xboxlive_user_is_remote", 1},
    {"xboxlive_gamedisplayname_for_user", 1},
    {"xboxlive_appdisplayname_for_user", 1},
    {"xboxlive_gamertag_for_user", -1},
    {"xboxlive_user_id_for_user", 1},
    {"xboxlive_agegroup_for_user", 1},
    {"xboxlive_gamerscore_for_user", 1},
    {"xboxlive_reputation_for_user", 1},
    {"xboxlive_user_for_pad", 1},
    {"xboxlive_pad_count_for_user", 1},
    {"xboxlive_pad_for_user", 2},
    {"xboxlive_sponsor_for_user", 2},
    {"xboxlive_show_account_picker", 2},
    {"xboxlive_sprite_add_from_gamerpicture", 4},
    {"xboxlive_show_profile_card_for_user", 2},
    {"xboxlive_verify_string_async", 2},
    {"xboxlive_get_token_and_signature", -1},
    {"xboxlive_generate_player_session_id", 0},
    {"xboxlive_read_player_leaderboard", 4},
    {"xboxlive_set_savedata_user", 1},
    {"xboxlive_get_savedata_user", 0},
    {"xboxlive_get_file_error", 0},
    {"xboxlive_fire_event", -1},
    {"xboxlive_get_stats_for_user", -1},
    {"xboxlive_stats_setup", 2},
    {"xboxlive_stats_set_stat_real", 3},
    {"xboxlive_stats_set_stat_int", 3},
    {"xboxlive_stats_set_stat_string", 3},
    {"xboxlive_stats_delete_stat", 2},
    {"xboxlive_stats_get_stat", 2},
    {"xboxlive_stats_get_stat_names", 1},
    {"xboxlive_stats_add_user", 1},
    {"xboxlive_stats_remove_user", 1},
    {"xboxlive_stats_flush_user", 2},
    {"xboxlive_stats_get_leaderboard", 6},
    {"xboxlive_stats_get_social_leaderboard", 7},
    {"xboxlive_achievements_set_progress", 3},
    {"xboxlive_set_rich_presence", 3},
    {"xboxlive_matchmaking_create", -1},
    {"xboxlive_matchmaking_find", -1},
    {"xboxlive_matchmaking_start", 1},
    {"xboxlive_matchmaking_stop", 1},
    {"xboxlive_matchmaking_session_get_users", 1},
    {"xboxlive_matchmaking_session_leave", 1},
    {"xboxlive_matchmaking_send_invites", 3},
    {"xboxlive_matchmaking_set_joinable_session", 2},
    {"xboxlive_matchmaking_join_invite", 4},
    {"xboxlive_matchmaking_join_session", 3},
    {"xboxlive_matchmaking_set_find_timeout", 1},
    {"xboxlive_chat_add_user_to_channel", 2},
    {"xboxlive_chat_remove_user_from_channel", 2},
    {"xboxlive_chat_set_muted", 2},
    {"xboxlive_chat_get_muted", 1},
    {"xboxlive_chat_add_user", 1},
    {"xboxlive_chat_remove_user", 1},
    {"xboxlive_chat_set_communication_relationship", 3},
    {"xboxlive_set_service_configuration_id", 1},
    {"uwp_was_terminated", 0},
    {"uwp_is_suspending", 0},
    {"uwp_is_constrained", 0},
    {"uwp_suspend", 0},
    {"uwp_show_help", 1},
    {"uwp_check_privilege", 3},
    {"psn_get_leaderboard_score_range", 4},
    {"psn_default_user_name", 0},
    {"psn_name_for_pad", 1},
    {"psn_account_id_for_pad", 1},
    {"psn_unlock_trophy", 2},
    {"psn_get_trophy_unlock_state", 1},
    {"psn_init_np_libs", 3},
    {"psn_exit_np_libs", 0},
    {"psn_get_leaderboard_score", 2},
    {"psn_post_leaderboard_score", 3},
    {"psn_post_leaderboard_score_comment", 4},
    {"psn_check_np_availability", 2},
    {"psn_tick_error_dialog", 0},
    {"psn_get_friends_scores", 4},
    {"psn_name_for_user", 1},
    {"psn_default_user", 0},
    {"psn_user_for_pad", 1},
    {"psn_set_content_restriction", 1},
    {"psn_load_modules", 0},
    {"psn_get_avatar_url", 1},
    {"psn_get_tus_data", 2},
    {"psn_set_tus_data", 4},
    {"psn_get_tus_variable", 2},
    {"psn_set_tus_variable", 3},
    {"psn_delete_tus_data", 2},
    {"psn_content_restriction_add", 2},
    {"psn_mask_profanity", 1},
    {"psn_tick", 0},
    {"psn_init_trophy", 1},
    {"psn_init_leaderboard", 1},
    {"psn_np_status", 1},
    {"psn_show_error_dialog", 1},
    {"matchmaking_reset_create_params", 0},
    {"matchmaking_add_create_param", 2},
    {"matchmaking_session_create", 2},
    {"matchmaking_session_get_users", 1},
    {"matchmaking_session_get_owner", 1},
    {"matchmaking_session_set_closed", 1},
    {"matchmaking_session_set_open", 1},
    {"matchmaking_session_set_hidden", 1},
    {"matchmaking_reset_find_params", 0},
    {"matchmaking_add_find_param", 3},
    {"matchmaking_session_find", 0},
    {"matchmaking_session_join", 1},
    {"matchmaking_session_leave", 1},
    {"matchmaking_session_update", 1},
    {"matchmaking_start", 2},
    {"matchmaking_stop", 0},
    {"matchmaking_session_invite_start", 1},
    {"matchmaking_send_invites_no_ui", 4},
    {"matchmaking_send_invites", 3},
    {"matchmaking_tick_invites", 0},
    {"matchmaking_join_invite", 1},
    {"video_open", 1},
    {"video_close", 0},
    {"video_draw", 0},
    {"video_set_volume", 1},
    {"switch_get_operation_mode", 0},
    {"switch_get_performance_mode", 0},
    {"switch_set_performance_config", 2},
    {"switch_set_cpu_boost_mode", 1},
    {"switch_get_performance_config", 1},
    {"switch_language_get_desired_language", 0},
    {"switch_set_local_network_mode", 1},
    {"switch_controller_vibration_permitted", 0},
    {"switch_controller_show_strap_guide", 0},
    {"switch_controller_support_show", 0},
    {"switch_controller_support_set_defaults", 0},
    {"switch_controller_support_set_all", 8},
    {"switch_controller_support_set_identification_color", 2},
    {"switch_controller_support_set_identification_colour", 2},
    {"switch_controller_support_set_show_explain_text", 1},
    {"switch_controller_support_set_show_identification_colors", 1},
    {"switch_controller_support_set_show_identification_colours", 1},
    {"switch_controller_support_set_left_justify", 1},
    {"switch_controller_support_set_permit_joycon_dual", 1},
    {"switch_controller_support_set_singleplayer_only", 1},
    {"switch_controller_support_set_maintain_connections", 1},
    {"switch_controller_support_set_player_min", 1},
    {"switch_controller_support_set_player_max", 1},
    {"switch_controller_support_set_explain_text", 2},
    {"switch_controller_support_get_player_count", 0},
    {"switch_controller_support_get_selected_id", 0},
    {"switch_controller_joycon_set_holdtype", 1},
    {"switch_controller_joycon_get_holdtype", 0},
    {"switch_controller_joycon_left_connected", 1},
    {"switch_controller_joycon_right_connected", 1},
    {"switch_controller_set_supported_styles", 1},
    {"switch_controller_get_supported_styles", 0},
    {"switch_controller_set_handheld_activation_mode", 1},
    {"switch_controller_get_handheld_activation_mode", 0},
    {"switch_controller_vibrate_hd", 6},
    {"switch_controller_acceleration", -1},
    {"switch_controller_angular_velocity", -1},
    {"switch_controller_direction", -1},
    {"switch_controller_angle", -1},
    {"switch_controller_is_at_rest", -1},
    {"switch_controller_get_sixaxis_handle_count", 1},
    {"switch_controller_set_gyro_zero_drift_mode", 2},
    {"switch_controller_get_gyro_zero_drift_mode", 3},
    {"switch_controller_is_sensor_fusion_enabled", 2},
    {"switch_controller_enable_sensor_fusion", 3},
    {"switch_controller_set_sensor_fusion_params", 4},
    {"switch_controller_get_sensor_fusion_params", 2},
    {"switch_controller_reset_sensor_fusion_params", 2},
    {"switch_screenshot_disable", 0},
    {"switch_screenshot_enable", 0},
    {"switch_screenshot_set_orientation", 1},
    {"switch_recording_enable", 0},
    {"switch_recording_disable", 0},
    {"switch_save_data_mount", 1},
    {"switch_save_data_commit", 0},
    {"switch_save_data_unmount", 0},
    {"switch_theme_set", 1},
    {"switch_add_ssl_certificate", 2},
    {"switch_accounts_get_accounts", 0},
    {"switch_accounts_get_nickname", 1},
    {"switch_accounts_get_handle", 1},
    {"switch_accounts_open_preselected_user", 0},
    {"switch_accounts_open_user", 1},
    {"switch_accounts_close_user", 1},
    {"switch_accounts_login_user", 1},
    {"switch_accounts_is_user_open", 1},
    {"switch_accounts_is_user_online", 1},
    {"switch_accounts_select_account", -1},
    {"switch_accounts_get_online_token", 1},
    {"switch_accounts_network_service_available", 1},
    {"switch_irsensor_get_mode", 1},
    {"switch_irsensor_set_mode", 2},
    {"switch_accounts_get_netid", 1},
    {"switch_irsensor_common_config_set_all", 5},
    {"switch_irsensor_common_config_set_exposure_time", 2},
    {"switch_irsensor_common_config_set_light_target", 2},
    {"switch_irsensor_common_config_set_gain", 2},
    {"switch_irsensor_common_config_is_negative_image_used", 2},
    {"switch_irsensor_cluster_config_set_defaults", 1},
    {"switch_irsensor_cluster_config_set_window_of_interest", 5},
    {"switch_irsensor_cluster_config_set_object_pixel_count_min", 2},
    {"switch_irsensor_cluster_config_set_object_pixel_count_max", 2},
    {"switch_irsensor_cluster_config_set_object_intensity_min", 2},
    {"switch_irsensor_cluster_config_set_external_light_filtering", 2},
    {"switch_irsensor_cluster_create_state_buffer", 1},
    {"switch_irsensor_moment_config_set_defaults", 1},
    {"switch_irsensor_moment_config_set_window_of_interest", 5},
    {"switch_irsensor_moment_config_set_preprocess", 2},
    {"switch_irsensor_moment_config_set_preprocess_intensity_threshold", 2},
    {"switch_irsensor_moment_create_state_buffer", 1},
    {"switch_irsensor_image_config_set_defaults", 1},
    {"switch_irsensor_image_config_set_format", 2},
    {"switch_irsensor_image_config_set_orig_format", 2},
    {"switch_irsensor_image_config_set_trimming_format", 2},
    {"switch_irsensor_image_config_set_trimming_start", 3},
    {"switch_irsensor_image_config_set_external_light_filtering", 2},
    {"switch_irsensor_image_create_state_buffers", 1},
    {"switch_irsensor_hand_config_set_mode", 2},
    {"switch_irsensor_hand_create_state_buffers", 1},
    {"switch_bnvib_load", 1},
    {"switch_bnvib_unload", 1},
    {"switch_bnvib_get_value", 2},
    {"switch_bnvib_is_looping", 1},
    {"switch_bnvib_get_loop_end_position", 1},
    {"switch_bnvib_get_loop_interval", 1},
    {"switch_bnvib_get_loop_start_position", 1},
    {"switch_bnvib_get_length", 1},
    {"switch_bnvib_get_sampling_rate", 1},
    {"switch_matchmaking_start", 1},
    {"switch_matchmaking_stop", 1},
    {"switch_matchmaking_session_create", 7},
    {"switch_matchmaking_session_leave", 2},
    {"switch_matchmaking_session_find", 3},
    {"switch_matchmaking_session_join", 2},
    {"switch_matchmaking_session_autojoin", 7},
    {"switch_gameserver_login_user", 3},
    {"switch_gameserver_logout_user", 1},
    {"switch_controller_get_default_joycon_assignment", 0},
    {"switch_controller_set_default_joycon_assignment", 1},
    {"switch_controller_start_lr_assignment", 0},
    {"switch_controller_stop_lr_assignment", 0},
    {"switch_leaderboard_get_scores", -1},
    {"switch_leaderboard_post_score", 3},
    {"switch_leaderboard_post_common_data", -1},
    {"switch_error_show_os_code", 1},
    {"switch_error_get_os_code_info", 1},
    {"switch_error_begin", 0},
    {"switch_error_end", 0},
    {"switch_error_set_application_code", 1},
    {"switch_error_set_dialog_message", 1},
    {"switch_error_set_fullscreen_message", 1},
    {"switch_error_set_language_code", 1},
    {"switch_free_communication_start", 1},
    {"switch_free_communication_end", 0},
    {"switch_free_communication_available", 0},
    {"switch_check_profanity", 1},
    {"switch_mask_profanity", 1},
};
// Breaks the build when a row is lost or added by accident. It checks the number of rows only: a
// misspelled name or a wrong argument count passes.
static_assert(sizeof(kGenericStubNames) / sizeof(kGenericStubNames[0]) == 336);

// ---- Advertising --------------------------------------------------------------------------

constexpr int32_t kAdSlots = 5;

// Converts argument i and checks its range before any ad function sees it. The caller must make
// sure that argument i exists, since argc is not passed in.
int32_t AdSlot(RValue* args, int i) {
  const int32_t slot = VXGetInt32(args, i);
  // Valid slots are 0 to 4, so both -1 and 5 raise the error.
  if (slot < 0 || slot >= kAdSlots) VM_ThrowError("Illegal advertising slot number");
  return slot;
}

// The platform's ad display: absent here.
void Ads_Enable(double, double, int32_t) {}
// Empty, yet F_AdsDisable still calls it, so the conversion and range check of the slot happen on
// the way here.
void Ads_Disable(int32_t) {}
void Ads_Move(double, double, int32_t) {}
void Ads_Event(const char*) {}
// Receives only the first argument of ads_setup, although that name is registered with two.
void Ads_Setup(const char*) {}

// Takes the numbers x, y and slot in the order the script gives them. The three conversions are
// arguments of one call, so C++ does not fix which of them runs first.
void F_AdsEnable(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  // A short call does not reach Ads_Enable, but the arguments that are there are still converted:
  // with argc 2, the first two as numbers.
  if (argc < 3) return Platform_ConvertArgs(argc, args, "nnn");
  Ads_Enable(VXGetReal(args, 0), VXGetReal(args, 1), VXGetInt32(args, 2));
}

// The older form has no slot of its own and uses slot 0. It is registered with five arguments, of
// which only the first two are read.
void F_VexoEnableAds(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc < 2) return Platform_ConvertArgs(argc, args, "nn");
  Ads_Enable(VXGetReal(args, 0), VXGetReal(args, 1), 0);
}

// Shared by ads_disable and Vexo_DisableAds, which is registered with no arguments. The argc test
// therefore has to come before AdSlot reads args[0]; without an argument the call does nothing.
void F_AdsDisable(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc < 1) return;
  Ads_Disable(AdSlot(args, 0));
}

void F_AdsMove(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  // Fewer than three arguments means the slot is missing, so at most the two coordinates are left
  // to convert and "nn" covers them.
  if (argc < 3) return Platform_ConvertArgs(argc, args, "nn");
  // The slot is the last argument but is converted and checked first, in a statement of its own. A
  // bad slot is thus reported before either coordinate is converted; folded into the call below,
  // the order would be open.
  const int32_t slot = AdSlot(args, 2);
  Ads_Move(VXGetReal(args, 0), VXGetReal(args, 1), slot);
}

// Serves both the width and the height query, since the answer is zero for either.
void F_AdsDisplaySize(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  // The slot does not affect the answer, but a bad one still raises the error: slot 7 fails while
  // slot 4 gives 0. Without an argument the check is skipped.
  if (argc > 0) (void)AdSlot(args, 0);
  result = 0.0;
}

// Also registered as ads_event_preload, so both names convert one string and do the same. Without
// an argument nothing is read.
void F_AdsEvent(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc > 0) Ads_Event(VXGetString(args, 0));
}

void F_AdsSetup(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  // The second registered argument is left unconverted, so its kind never matters here.
  if (argc > 0) Ads_Setup(VXGetString(args, 0));
}

// Answers queries such as ads_interstitial_available with a number that a script can test as
// false. Unlike F_Undefined it does write the result.
void F_Zero(RValue& result, CInstance*, CInstance*, int, RValue*) {
  result = 0.0;
}

// ---- Analytics and rating -------------------------------------------------------------------

struct AnalyticsPair {
  // Holds its own copy of the text, so a pair does not depend on the argument it was read from.
  std::string key;
  // All three number kinds end up as a double, so a 64-bit integer beyond 2 to the power of 53 may
  // lose its lowest digits.
  double value;
};
// The platform's analytics: absent here.
void Analytics_Event(const char*) {}
// Called only when at least one pair was collected; an event without pairs goes to Analytics_Event
// instead.
void Analytics_EventExt(const char*, const std::vector<AnalyticsPair>&) {}
// The returned 0 is dropped by F_ShopLeaveRating, so the script cannot see it.
int32_t Shop_LeaveRating(const char*, const char*, const char*, const char*) {
  return 0;
}

// Looks at the kind and converts nothing. A string holding digits, such as "12", is therefore not
// a number here, although a conversion might accept it.
bool IsNumber(const RValue& v) {
  const uint32_t k = v.Kind();
  return k == KIND_NUMBER || k == KIND_INT32 || k == KIND_INT64;
}

// The one-argument form. Called with no arguments it sends no event.
void F_AnalyticsEvent(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc > 0) Analytics_Event(VXGetString(args, 0));
}

// Expects a name followed by key and value pairs. It collects and checks all pairs first and
// passes the event on afterwards, so the analytics functions are not called from inside the loop.
void F_AnalyticsEventExt(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc < 1) return;
  // Copied into a string of its own, because the name is used again only after all pairs have been
  // read.
  const std::string name = VXGetString(args, 0);
  // Integer division drops an unpaired last argument without an error. With argc 6 there are (6 -
  // 1) / 2 = 2 pairs, at arguments 1 and 2 and at 3 and 4, and argument 5 is ignored. With argc 2
  // there are none.
  const int pairs = (argc - 1) / 2;
  bool malformed = false;
  std::vector<AnalyticsPair> list;
  for (int i = 0; i < pairs; ++i) {
    // Pair i starts at 1 + 2 * i because argument 0 is the name: pair 0 reads arguments 1 and 2,
    // pair 1 reads 3 and 4. The bound on pairs keeps both indexes below argc.
    const RValue& key = args[1 + 2 * i];
    const RValue& value = args[2 + 2 * i];
    // The kinds are tested as they stand, with no conversion tried: a number given as key counts
    // as malformed, and so does a string given as value.
    if (key.Kind() != KIND_STRING || !IsNumber(value)) {
      // Only remembers the problem and goes on, so the error is raised once after the loop however
      // many pairs are bad.
      malformed = true;
      continue;
    }
    // Reached only by a string key with a number value, so neither read has to cope with another
    // kind.
    list.push_back({RValue_GetStringOrEmpty(&key), RValue_ToReal(&value)});
  }
  // One bad pair is enough for the error, even when the others were collected. It is raised before
  // either analytics function is called.
  if (malformed) VM_ThrowError("malformed analytics parameter must be string, number pair");
  // The list is empty when the call had a name only, or a name and one unpaired argument. Both
  // count as a plain event.
  if (list.empty())
    Analytics_Event(name.c_str());
  else
    Analytics_EventExt(name.c_str(), list);
}

// Each string is a separate declaration, which C++ carries out in the order written, so the
// conversions run from argument 3 down to 0. Writing them as arguments of the call would leave
// that order open. The copies also keep all four texts alive together until the call.
void F_ShopLeaveRating(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  // A short call converts what it has from first to last, the opposite direction to the full call
  // below.
  if (argc < 4) return Platform_ConvertArgs(argc, args, "ssss");
  // The last argument is converted first.
  const std::string d = VXGetString(args, 3), c = VXGetString(args, 2), b = VXGetString(args, 1),
                    a = VXGetString(args, 0);
  (void)Shop_LeaveRating(a.c_str(), b.c_str(), c.c_str(), d.c_str());
}

// ---- Older achievement network --------------------------------------------------------------

template <char... kKinds>
void F_Convert(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  // Turns the template letters into the text that Platform_ConvertArgs walks: F_Convert<'n', 's'>
  // gives "ns". The added zero byte ends that walk. Each set of letters makes a function of its
  // own with its own array, so names with the same letters can share one.
  static const char kinds[] = {kKinds..., '\0'};
  // The result is not written, so these names behave like F_Undefined apart from the conversions.
  Platform_ConvertArgs(argc, args, kinds);
}

void F_MapLeaderboard(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  // The number is converted only when exactly three arguments are given. Two or four arguments
  // both use "ss", so with four the third and fourth stay unread.
  Platform_ConvertArgs(argc, args, argc == 3 ? "ssn" : "ss");
}

void F_EmptyString(RValue& result, CInstance*, CInstance*, int, RValue*) {
  // Gives the script a string rather than a number, so code that goes on to use the answer as text
  // receives the kind it expects.
  result = "";
}

// Takes its answer from Platform_GetAchievementLoginStatus instead of a number of its own, so the
// script sees the same status as other callers of that function.
void F_AchievementLoginStatus(RValue& result, CInstance*, CInstance*, int, RValue*) {
  result = double(Platform_GetAchievementLoginStatus());
}

// ---- Phone tiles ---------------------------------------------------------------------------

constexpr const char* kPhoneNotSupported =
    "Windows Phone functionality not supported on this platform\n";

// Prints the line and leaves the result alone. The arguments are not converted, so a value of any
// kind is accepted.
void F_PhoneTileNotSupported(RValue&, CInstance*, CInstance*, int, RValue*) {
  DebugConsole->Output("%s", kPhoneNotSupported);
}

// The same line as F_PhoneTileNotSupported, but the script also gets 0 back.
void F_PhoneTileWideContent(RValue& result, CInstance*, CInstance*, int, RValue*) {
  DebugConsole->Output("%s", kPhoneNotSupported);
  result = 0.0;
}

// Takes one to nine file names. The result is set first so that it is 0 on both ways out of the
// body.
void F_PhoneTileCycleImages(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  result = 0.0;
  // The argc tests come first, so args[0] is not read when there are no arguments. Only the first
  // argument has to be a string here: a string followed by a number still gets the not-supported
  // line, while ten strings go on to the error.
  if (argc >= 1 && argc <= 9 && args[0].Kind() == KIND_STRING) {
    std::vector<std::string> files;
    for (int i = 0; i < argc; ++i)
      if (args[i].Kind() == KIND_STRING) files.emplace_back(RValue_GetStringOrEmpty(&args[i]));
    DebugConsole->Output("%s", kPhoneNotSupported);
    return;
  }
  // Printed before the error is raised, so the console already shows the expected form of the call
  // when the error arrives.
  DebugConsole->Output(
      "incorrect arguments to winphone_tile_cycle_images( filename1, filename2, ... up to "
      "filename9 )\n");
  VM_ThrowError("Illegal argument count");
}

// One string argument: the not-supported line; anything else: the built-in's own line.
template <const char* kUsage>
void F_PhoneTileText(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  // The kind is tested without converting, so a number passed as title gets the usage line and not
  // its text form. argc is tested first, which keeps args[0] unread in an empty call.
  if (argc == 1 && args[0].Kind() == KIND_STRING)
    DebugConsole->Output("%s", kPhoneNotSupported);
  else
    DebugConsole->Output("incorrect arguments to %s\n", kUsage);
  // Both branches answer 0, and a wrong call raises no error here, unlike in
  // F_PhoneTileCycleImages.
  result = 0.0;
}

// These texts are named arrays because a string literal cannot be a template argument, while the
// address of a constant with static storage can. Each one gives F_PhoneTileText its own instance,
// which is how the shared body knows what usage line to print.
constexpr char kTitle[] = "winphone_tile_title( title )";
constexpr char kBackTitle[] = "winphone_tile_back_title( title )";
constexpr char kBackContent[] = "winphone_tile_back_content( content )";
constexpr char kBackContentWide[] = "winphone_tile_back_content_wide( content )";
constexpr char kFrontImage[] = "winphone_tile_front_image( filename )";
constexpr char kFrontImageSmall[] = "winphone_tile_front_image_small( filename )";
constexpr char kFrontImageWide[] = "winphone_tile_front_image_wide( filename )";
constexpr char kBackImage[] = "winphone_tile_back_image( filename )";
constexpr char kBackImageWide[] = "winphone_tile_back_image_wide( filename )";
constexpr char kIconImage[] = "winphone_tile_icon_image( filename )";
constexpr char kSmallIconImage[] = "winphone_tile_small_icon_image( filename )";
constexpr char kSmallBackgroundImage[] = "winphone_tile_small_background_image( filename )";

// ---- Live tiles and push notifications ----------------------------------------------------------

void F_Windows8NotSupported(RValue& result, CInstance*, CInstance*, int, RValue*) {
  DebugConsole->Output("Windows8 functionality not supported\n");
  result = 0.0;
}

// Separate from F_Windows8NotSupported only for its message; the answer is the same.
void F_UwpNotSupported(RValue& result, CInstance*, CInstance*, int, RValue*) {
  DebugConsole->Output("Windows UWP functionality not supported\n");
  result = 0.0;
}

// All rows go to F_Windows8NotSupported. The names and counts are kept apart from kUwpNames
// because the two tables print different lines.
constexpr StubName kWindows8Names[] = {
    {"win8_livetile_tile_notification", 4},
    {"win8_livetile_tile_clear", 0},
    {"win8_livetile_badge_notification", 1},
    {"win8_livetile_badge_clear", 0},
    {"win8_livetile_queue_enable", 1},
    {"win8_appbar_enable", 1},
    {"win8_appbar_add_element", 6},
    {"win8_appbar_remove_element", 1},
    {"win8_share_image", 3},
    {"win8_share_screenshot", 2},
    {"win8_share_file", 3},
    {"win8_share_url", 3},
    {"win8_share_text", 3},
    {"win8_settingscharm_add_entry", 2},
    {"win8_settingscharm_add_html_entry", 3},
    {"win8_settingscharm_add_xaml_entry", 4},
    {"win8_settingscharm_set_xaml_property", 4},
    {"win8_settingscharm_get_xaml_property", 3},
    {"win8_settingscharm_remove_entry", 1},
    {"win8_search_enable", 1},
    {"win8_search_disable", 0},
    {"win8_search_add_suggestions", 1},
    {"win8_device_touchscreen_available", 0},
    {"win8_secondarytile_pin", 8},
    {"win8_secondarytile_delete", 1},
    {"win8_secondarytile_badge_notification", 2},
    {"win8_livetile_notification_begin", 1},
    {"win8_livetile_notification_secondary_begin", 2},
    {"win8_livetile_notification_expiry", 1},
    {"win8_livetile_notification_tag", 1},
    {"win8_livetile_notification_text_add", 1},
    {"win8_livetile_notification_image_add", 1},
    {"win8_livetile_notification_end", 0},
};

// Not every uwp_ name belongs here: uwp_suspend, uwp_show_help and a few more stand in
// kGenericStubNames and answer -1 without printing. The counts are not always those of the win8_
// names either: uwp_appbar_add_element has 7 where win8_appbar_add_element has 6.
constexpr StubName kUwpNames[] = {
    {"uwp_livetile_tile_clear", 0},
    {"uwp_livetile_badge_notification", 1},
    {"uwp_livetile_badge_clear", 0},
    {"uwp_livetile_queue_enable", 1},
    {"uwp_secondarytile_pin", 8},
    {"uwp_secondarytile_delete", 1},
    {"uwp_secondarytile_badge_notification", 2},
    {"uwp_secondarytile_tile_clear", 1},
    {"uwp_secondarytile_badge_clear", 1},
    {"uwp_livetile_notification_begin", 1},
    {"uwp_livetile_notification_secondary_begin", 2},
    {"uwp_livetile_notification_expiry", 1},
    {"uwp_livetile_notification_tag", 1},
    {"uwp_livetile_notification_text_add", 1},
    {"uwp_livetile_notification_image_add", 1},
    {"uwp_livetile_notification_end", 0},
    {"uwp_livetile_notification_template_add", 1},
    {"uwp_appbar_enable", 1},
    {"uwp_appbar_add_element", 7},
    {"uwp_appbar_remove_element", 1},
    {"uwp_device_touchscreen_available", 0},
};
// These two checks tie each table to its row count, as for the generic names, so a row cannot
// vanish unnoticed in an edit.
static_assert(sizeof(kWindows8Names) / sizeof(kWindows8Names[0]) == 33);
static_assert(sizeof(kUwpNames) / sizeof(kUwpNames[0]) == 21);

// The only push built-in that prints and answers 0; the others go to F_MinusOne and stay silent.
void F_PushLocalNotification(RValue& result, CInstance*, CInstance*, int, RValue*) {
  DebugConsole->Output("Push notification functionality not supported on this platform\n");
  result = 0.0;
}

// Gives the push queries and setters -1. A script that walks notifications with the first and next
// functions gets the same -1 from both.
void F_MinusOne(RValue& result, CInstance*, CInstance*, int, RValue*) {
  result = -1.0;
}

}  // namespace

// Outside the unnamed namespace, like the functions after it, so that other source files can call
// it. There is no pending notification to work through.
void Push_Tick() {}

// Answers true at once without reading either parameter, so a null name or any number is accepted.
// Nothing is drawn and nothing is waited for.
bool Platform_ShowImage(const char*, int32_t) {
  return true;
}
// Returns before any time has passed, so a caller gets no pause for a video's length.
bool Platform_ShowVideo(const char*, int32_t) {
  return true;
}
// Gives the same answer for every text, so the caller cannot tell from it whether a file exists.
bool Platform_ShowText(const char*, int32_t) {
  return true;
}

// A constant, so the status never changes during a run. F_AchievementLoginStatus widens it to a
// double for the script.
int32_t Platform_GetAchievementLoginStatus() {
  return 0;
}

// Adds the built-ins that have a function of their own. Many appear twice, under a current name
// and an older Vexo_ name, and share the function. The counts may still differ: ads_disable has 1
// and Vexo_DisableAds has 0, so the bodies test argc themselves.
void Platform_RegisterServiceStubs() {
  // Static, so the rows stay in place after this function returns.
  static const PlatformBuiltin kEntries[] = {
      {"ads_enable", F_AdsEnable, 3},
      {"Vexo_EnableAds", F_VexoEnableAds, 5},
      {"ads_disable", F_AdsDisable, 1},
      {"Vexo_DisableAds", F_AdsDisable, 0},
      {"ads_move", F_AdsMove, 3},
      {"ads_get_display_width", F_AdsDisplaySize, 1},
      {"ads_get_display_height", F_AdsDisplaySize, 1},
      {"ads_event", F_AdsEvent, 1},
      {"ads_event_preload", F_AdsEvent, 1},
      {"ads_setup", F_AdsSetup, 2},
      {"ads_interstitial_available", F_Zero, 0},
      {"ads_interstitial_display", F_Zero, 0},
      {"ads_engagement_available", F_Zero, 1},
      {"ads_engagement_active", F_Zero, 1},
      {"ads_engagement_launch", F_Undefined, 1},
      {"ads_set_reward_callback", F_Undefined, 1},
      {"analytics_event", F_AnalyticsEvent, 1},
      {"analytics_event_ext", F_AnalyticsEventExt, -1},
      {"shop_leave_rating", F_ShopLeaveRating, 4},
      {"Vexo_LeaveRating", F_ShopLeaveRating, 4},
      {"openfeint_start", F_Undefined, 0},
      {"Vexo_OF_StartDashboard", F_Undefined, 0},
      {"achievement_map_achievement", F_Convert<'s', 's'>, 2},
      {"Vexo_OF_AddAchievement", F_Convert<'s', 's'>, 2},
      {"achievement_map_leaderboard", F_MapLeaderboard, 3},
      {"Vexo_OF_AddLeaderboard", F_MapLeaderboard, 3},
      {"openfeint_send_challenge", F_Convert<'s', 's', 's'>, 3},
      {"Vexo_OF_SendChallenge", F_Convert<'s', 's', 's'>, 3},
      {"openfeint_send_invite", F_Convert<'s'>, 1},
      {"Vexo_OF_SendInvite", F_Convert<'s'>, 1},
      {"openfeint_send_social", F_Convert<'s', 's', 's'>, 3},
      {"Vexo_OF_SendSocial", F_Convert<'s', 's', 's'>, 3},
      {"openfeint_set_url", F_Convert<'s'>, 1},
      {"Vexo_OF_SetURL", F_Convert<'s'>, 1},
      {"openfeint_accept_challenge", F_EmptyString, 0},
      {"Vexo_OF_AcceptChallenge", F_EmptyString, 0},
      {"openfeint_send_result", F_Convert<'n', 's'>, 2},
      {"Vexo_OF_SendChallengeResult", F_Convert<'n', 's'>, 2},
      {"achievement_login_status", F_AchievementLoginStatus, 0},
      {"Vexo_OF_IsOnline", F_AchievementLoginStatus, 0},
      {"clickable_add", F_Undefined, 6},
      {"clickable_add_ext", F_Undefined, 8},
      {"clickable_change", F_Undefined, 4},
      {"clickable_change_ext", F_Undefined, 5},
      {"clickable_delete", F_Undefined, 1},
      {"clickable_exists", F_Undefined, 1},
      {"clickable_set_style", F_Undefined, 2},
      {"winphone_tile_count", F_PhoneTileNotSupported, 1},
      {"winphone_tile_background_color", F_PhoneTileNotSupported, 1},
      {"winphone_tile_background_colour", F_PhoneTileNotSupported, 1},
      {"winphone_tile_wide_content", F_PhoneTileWideContent, 2},
      {"winphone_tile_cycle_images", F_PhoneTileCycleImages, -1},
      {"winphone_tile_title", F_PhoneTileText<kTitle>, 1},
      {"winphone_tile_back_title", F_PhoneTileText<kBackTitle>, 1},
      {"winphone_tile_back_content", F_PhoneTileText<kBackContent>, 1},
      {"winphone_tile_back_content_wide", F_PhoneTileText<kBackContentWide>, 1},
      {"winphone_tile_front_image", F_PhoneTileText<kFrontImage>, 1},
      {"winphone_tile_front_image_small", F_PhoneTileText<kFrontImageSmall>, 1},
      {"winphone_tile_front_image_wide", F_PhoneTileText<kFrontImageWide>, 1},
      {"winphone_tile_back_image", F_PhoneTileText<kBackImage>, 1},
      {"winphone_tile_back_image_wide", F_PhoneTileText<kBackImageWide>, 1},
      {"winphone_tile_icon_image", F_PhoneTileText<kIconImage>, 1},
      {"winphone_tile_small_icon_image", F_PhoneTileText<kSmallIconImage>, 1},
      {"winphone_tile_small_background_image", F_PhoneTileText<kSmallBackgroundImage>, 1},
  };
  Platform_AddBuiltins(kEntries);
}

void Platform_RegisterGenericStub() {
  // Every name gets the same function pointer; only the name and the count change from row to row.
  for (const StubName& s : kGenericStubNames) Function_Add(s.name, F_GenericStub, s.argumentCount);
}

// Adds both tile tables in one call, each with its own function, so the printed line tells which
// family of names the script used.
void LiveTile_RegisterFunctions() {
  for (const StubName& s : kWindows8Names)
    Function_Add(s.name, F_Windows8NotSupported, s.argumentCount);
  for (const StubName& s : kUwpNames) Function_Add(s.name, F_UwpNotSupported, s.argumentCount);
}

// Separate from Platform_RegisterServiceStubs, so the push names exist only once this has been
// called too.
void InitPushFunctions() {
  // Written to the trace console before anything is added, so the line appears even if adding the
  // built-ins then fails.
  TraceConsole->Output("InitPushFunctions...\n");
  static const PlatformBuiltin kEntries[] = {
      {"push_local_notification", F_PushLocalNotification, 4},
      {"push_get_first_local_notification", F_MinusOne, 1},
      {"push_get_next_local_notification", F_MinusOne, 1},
      {"push_cancel_local_notification", F_MinusOne, 1},
      {"push_get_application_badge_number", F_MinusOne, 0},
      {"push_set_application_badge_number", F_MinusOne, 1},
  };
  Platform_AddBuiltins(kEntries);
}
