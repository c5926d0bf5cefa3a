// The engine's own named constants, registered in a fixed order at start-up. Lookups
// search from the newest entry back, so the order decides which duplicate wins.
#include <cstdio>
#include <initializer_list>

#include "core/hook.h"
#include "vm/constants.h"
#include "vm/runner_hooks.h"

namespace {

// Each constant is stored as a real, including the ones used as indexes, flags or booleans.
void Add(const char* name, double value) {
  Code_Constant_AddReal(name, value);
}

// Names numbered first, first + 1, ... in the order given.
void AddRange(std::initializer_list<const char*> names, int first) {
  // The value follows from the position alone, so a name inserted in the middle of a list
  // renumbers all that come after it.
  for (const char* name : names) Add(name, first++);
}

// `prefix` followed by 0 .. count - 1 (or 1 .. count), numbered from `first`.
void AddNumbered(const char* prefix, int from, int count, int first) {
  // One buffer holds each name in turn, so Code_Constant_AddReal must not hold on to the pointer
  // it is given.
  char name[64];
  for (int i = 0; i < count; ++i) {
    // The printed number and the value count separately: for "vk_f", 1, 12, 112 the first pass
    // adds vk_f1 as 112 and the last vk_f12 as 123.
    snprintf(name, sizeof(name), "%s%d", prefix, from + i);
    Add(name, first + i);
  }
}

// Called twice during registration. Both passes add the same values, so it makes no difference
// which entry a lookup finds.
void AddAudio() {
  AddRange({"audio_falloff_none", "audio_falloff_inverse_distance",
            "audio_falloff_inverse_distance_clamped", "audio_falloff_linear_distance",
            "audio_falloff_linear_distance_clamped", "audio_falloff_exponent_distance",
            "audio_falloff_exponent_distance_clamped"},
           0);
  Add("audio_old_system", 0);
  Add("audio_new_system", 1);
  Add("audio_mono", 0);
  Add("audio_stereo", 1);
  Add("audio_3d", 2);
}

// Adds thirteen names, numbered by their place in the table: with first 64, tap is 64, flick 69
// and rotate_end 76.
void AddGestures(const char* prefix, int first) {
  static const char* const kNames[] = {"tap",       "double_tap", "drag_start",   "dragging",
                                       "drag_end",  "flick",      "pinch_start",  "pinch_in",
                                       "pinch_out", "pinch_end",  "rotate_start", "rotating",
                                       "rotate_end"};
  char name[64];
  for (const char* n : kNames) {
    snprintf(name, sizeof(name), "%s%s", prefix, n);
    Add(name, first++);
  }
}

}  // namespace

void Code_Constant_RegisterBuiltins() {
  // Instance keywords and literals.
  Add("self", -1);
  // The instance keywords are negative, so none can equal an index counted from 0. No name is
  // given to -6.
  Add("other", -2);
  Add("all", -3);
  Add("noone", -4);
  Add("global", -5);
  Add("local", -7);
  Add("true", 1);
  Add("false", 0);
  // Rounded to float before widening, so scripts see about 3.14159274 and not the nearest double,
  // 3.14159265. Dropping the suffix would change their results slightly.
  Add("pi", static_cast<double>(3.14159265358979323846f));

  // Counts from 1, pr_pointlist, to 6, pr_trianglefan; 0 names no primitive.
  AddRange({"pr_pointlist", "pr_linelist", "pr_linestrip", "pr_trianglelist", "pr_trianglestrip",
            "pr_trianglefan"},
           1);

  // Colours, red in the low byte.
  Add("c_aqua", 16776960);
  Add("c_black", 0);
  Add("c_blue", 16711680);
  Add("c_dkgray", 4210752);
  Add("c_fuchsia", 16711935);
  Add("c_gray", 8421504);
  // Half intensity, 128 * 256; full green is c_lime, 255 * 256 = 65280.
  Add("c_green", 32768);
  Add("c_lime", 65280);
  Add("c_ltgray", 12632256);
  Add("c_maroon", 128);
  Add("c_navy", 8388608);
  Add("c_olive", 32896);
  Add("c_purple", 8388736);
  Add("c_red", 255);
  // The same value as c_ltgray, 192 in each channel.
  Add("c_silver", 12632256);
  Add("c_teal", 8421376);
  Add("c_white", 16777215);
  Add("c_yellow", 65535);
  // Red 255, green 160 and blue 64: 255 + 160 * 256 + 64 * 65536 = 4235519.
  Add("c_orange", 4235519);

  // Blend modes and factors.
  Add("bm_normal", 0);
  Add("bm_add", 1);
  Add("bm_max", 2);
  Add("bm_subtract", 3);
  // The factors start again at 1 and overlap the modes: bm_zero equals bm_add and bm_one equals
  // bm_max. The number alone does not tell which was meant.
  Add("bm_zero", 1);
  Add("bm_one", 2);
  Add("bm_src_color", 3);
  Add("bm_src_colour", 3);
  Add("bm_inv_src_color", 4);
  Add("bm_inv_src_colour", 4);
  Add("bm_src_alpha", 5);
  Add("bm_inv_src_alpha", 6);
  Add("bm_dest_alpha", 7);
  Add("bm_inv_dest_alpha", 8);
  Add("bm_dest_color", 9);
  Add("bm_dest_colour", 9);
  Add("bm_inv_dest_colour", 10);
  Add("bm_src_alpha_sat", 11);

  AddRange({"tf_point", "tf_linear", "tf_anisotropic"}, 0);
  AddRange({"mip_off", "mip_on", "mip_markedonly"}, 0);

  AddAudio();

  // Horizontal and vertical alignment each count from 0, so fa_left and fa_top are equal and must
  // not be mixed up.
  Add("fa_left", 0);
  Add("fa_center", 1);
  Add("fa_right", 2);
  Add("fa_top", 0);
  Add("fa_middle", 1);
  Add("fa_bottom", 2);

  // Starts at -1 so that mb_none falls on 0 and the real buttons on 1 to 3.
  AddRange({"mb_any", "mb_none", "mb_left", "mb_right", "mb_middle"}, -1);

  // Keys: virtual-key codes.
  Add("vk_nokey", 0);
  // In the Windows codes 1 is the left mouse button, so this value hides no keyboard key.
  Add("vk_anykey", 1);
  Add("vk_enter", 13);
  Add("vk_return", 13);
  Add("vk_shift", 16);
  Add("vk_control", 17);
  Add("vk_alt", 18);
  Add("vk_escape", 27);
  Add("vk_space", 32);
  Add("vk_backspace", 8);
  Add("vk_tab", 9);
  Add("vk_pause", 19);
  Add("vk_printscreen", 44);
  // The codes run left 37, up 38, right 39, down 40, which is not the order of these lines.
  Add("vk_left", 37);
  Add("vk_right", 39);
  Add("vk_up", 38);
  Add("vk_down", 40);
  Add("vk_home", 36);
  Add("vk_end", 35);
  Add("vk_delete", 46);
  Add("vk_insert", 45);
  Add("vk_pageup", 33);
  Add("vk_pagedown", 34);
  AddNumbered("vk_f", 1, 12, 112);
  // The digits take 96 to 105 and the operators below follow from 106; 108 gets no name.
  AddNumbered("vk_numpad", 0, 10, 96);
  Add("vk_divide", 111);
  Add("vk_multiply", 106);
  Add("vk_subtract", 109);
  Add("vk_add", 107);
  Add("vk_decimal", 110);
  // The sided keys come in left and right pairs, 160 to 165, apart from the unsided codes 16 to 18
  // above.
  Add("vk_lshift", 160);
  Add("vk_lcontrol", 162);
  Add("vk_lalt", 164);
  Add("vk_rshift", 161);
  Add("vk_rcontrol", 163);
  Add("vk_ralt", 165);

  // Twenty names, 32769 to 32788. The buttons end with gp_padr at 32784 and the four axes follow.
  AddRange({"gp_face1",     "gp_face2",      "gp_face3",      "gp_face4",  "gp_shoulderl",
            "gp_shoulderr", "gp_shoulderlb", "gp_shoulderrb", "gp_select", "gp_start",
            "gp_stickl",    "gp_stickr",     "gp_padu",       "gp_padd",   "gp_padl",
            "gp_padr",      "gp_axislh",     "gp_axislv",     "gp_axisrh", "gp_axisrv"},
           32769);

  // Event types.
  Add("ev_create", 0);
  Add("ev_destroy", 1);
  // Two spellings, ev_clean_up and ev_cleanup, share 12 and must stay equal.
  Add("ev_clean_up", 12);
  Add("ev_step", 3);
  Add("ev_alarm", 2);
  Add("ev_keyboard", 5);
  Add("ev_mouse", 6);
  Add("ev_collision", 4);
  Add("ev_other", 7);
  Add("ev_draw", 8);
  Add("ev_keypress", 9);
  Add("ev_keyrelease", 10);
  Add("ev_trigger", 11);
  Add("ev_cleanup", 12);
  Add("ev_gesture", 13);
  Add("ev_pre_create", 14);

  // Mouse sub-events.
  AddRange({"ev_left_button", "ev_right_button", "ev_middle_button", "ev_no_button",
            "ev_left_press", "ev_right_press", "ev_middle_press", "ev_left_release",
            "ev_right_release", "ev_middle_release", "ev_mouse_enter", "ev_mouse_leave",
            "ev_global_press", "ev_global_release"},
           0);
  // Directions take 16 to 19 and buttons 21 to 28, with 20 left out. The second joystick repeats
  // the layout 15 higher, from 31.
  AddRange({"ev_joystick1_left", "ev_joystick1_right", "ev_joystick1_up", "ev_joystick1_down"}, 16);
  AddNumbered("ev_joystick1_button", 1, 8, 21);
  AddRange({"ev_joystick2_left", "ev_joystick2_right", "ev_joystick2_up", "ev_joystick2_down"}, 31);
  AddNumbered("ev_joystick2_button", 1, 8, 36);
  // Three groups of left, right and middle: held 50 to 52, pressed 53 to 55, released 56 to 58.
  AddRange({"ev_global_left_button", "ev_global_right_button", "ev_global_middle_button",
            "ev_global_left_press", "ev_global_right_press", "ev_global_middle_press",
            "ev_global_left_release", "ev_global_right_release", "ev_global_middle_release"},
           50);
  // Sub-event numbers are unique only within their event type: 60 is also ev_web_image_load below.
  Add("ev_mouse_wheel_up", 60);
  Add("ev_mouse_wheel_down", 61);

  // Other sub-events.
  AddRange(
      {"ev_outside", "ev_boundary", "ev_game_start", "ev_game_end", "ev_room_start", "ev_room_end",
       "ev_no_more_lives", "ev_animation_end", "ev_end_of_path", "ev_no_more_health"},
      0);
  // ev_user0 to ev_user15 take 10 to 25, right after the ten names above.
  AddNumbered("ev_user", 0, 16, 10);
  Add("ev_close_button", 30);
  AddNumbered("ev_outside_view", 0, 8, 40);
  // Ends at 57 for view 7, directly below ev_animation_update at 58.
  AddNumbered("ev_boundary_view", 0, 8, 50);
  Add("ev_animation_update", 58);
  Add("ev_animation_event", 59);
  Add("ev_web_image_load", 60);
  Add("ev_web_sound_load", 61);
  Add("ev_web_async", 62);
  Add("ev_dialog_async", 63);
  Add("ev_web_cloud", 67);
  Add("ev_web_networking", 68);
  Add("ev_web_steam", 69);
  Add("ev_social", 70);
  Add("ev_push_notification", 71);
  Add("ev_async_save_load", 72);
  Add("ev_audio_recording", 73);
  Add("ev_audio_playback", 74);
  Add("ev_system_event", 75);
  Add("ev_broadcast_message", 76);

  AddRange({"ev_step_normal", "ev_step_begin", "ev_step_end"}, 0);

  AddGestures("ev_gesture_", 0);
  // A global gesture is its instance counterpart plus 64: ev_gesture_flick is 5 and
  // ev_global_gesture_flick 69.
  AddGestures("ev_global_gesture_", 64);

  // Asynchronous and draw sub-events by short name.
  Add("ev_async", 62);
  Add("ev_dialog", 63);
  Add("ev_gui", 64);
  Add("ev_cloud", 67);
  Add("ev_networking", 68);
  Add("ev_steam", 69);
  // This name and some others in this block were already added above with the same number, so the
  // newer entry changes nothing for a lookup. Change both places together.
  Add("ev_social", 70);
  Add("ev_push_notification", 71);
  Add("ev_save_load", 72);
  Add("ev_audio_recording", 73);
  Add("ev_audio_playback", 74);
  Add("ev_system_event", 75);

  Add("ty_real", 0);
  Add("ty_string", 1);
  Add("dll_cdecl", 0);
  Add("dll_stdcall", 1);

  // Single bits that can be combined: read-only and hidden together are 1 + 2 = 3. They share the
  // prefix fa_ with the text alignments but not their meaning.
  Add("fa_readonly", 1);
  Add("fa_hidden", 2);
  Add("fa_sysfile", 4);
  Add("fa_volumeid", 8);
  Add("fa_directory", 16);
  Add("fa_archive", 32);

  // Cursors.
  Add("cr_default", 0);
  // Cursor numbers run downwards from 0 to -22; -5 gets no name.
  Add("cr_none", -1);
  Add("cr_arrow", -2);
  Add("cr_cross", -3);
  Add("cr_beam", -4);
  Add("cr_size_nesw", -6);
  Add("cr_size_ns", -7);
  Add("cr_size_nwse", -8);
  Add("cr_size_we", -9);
  Add("cr_uparrow", -10);
  Add("cr_hourglass", -11);
  Add("cr_drag", -12);
  Add("cr_nodrop", -13);
  Add("cr_hsplit", -14);
  Add("cr_vsplit", -15);
  Add("cr_multidrag", -16);
  Add("cr_sqlwait", -17);
  Add("cr_no", -18);
  Add("cr_appstart", -19);
  Add("cr_help", -20);
  Add("cr_handpoint", -21);
  Add("cr_size_all", -22);

  AddRange(
      {"pt_shape_pixel", "pt_shape_disk", "pt_shape_square", "pt_shape_line", "pt_shape_star",
       "pt_shape_circle", "pt_shape_ring", "pt_shape_sphere", "pt_shape_flare", "pt_shape_spark",
       "pt_shape_explosion", "pt_shape_cloud", "pt_shape_smoke", "pt_shape_snow"},
      0);
  // Each particle family counts from 0 on its own, so equal numbers from different families are
  // unrelated.
  AddRange({"ps_distr_linear", "ps_distr_gaussian", "ps_distr_invgaussian"}, 0);
  AddRange({"ps_shape_rectangle", "ps_shape_ellipse", "ps_shape_diamond", "ps_shape_line"}, 0);
  AddRange({"ps_force_constant", "ps_force_linear", "ps_force_quadratic"}, 0);
  AddRange({"ps_deflect_vertical", "ps_deflect_horizontal"}, 0);
  AddRange({"ps_change_all", "ps_change_shape", "ps_change_motion"}, 0);
  AddRange({"ef_explosion", "ef_ring", "ef_ellipse", "ef_firework", "ef_smoke", "ef_smokeup",
            "ef_star", "ef_spark", "ef_flare", "ef_cloud", "ef_rain", "ef_snow"},
           0);
  // A flipped orientation is the upright one plus 2: landscape 0 and 2, portrait 1 and 3.
  AddRange({"display_landscape", "display_portrait", "display_landscape_flipped",
            "display_portrait_flipped"},
           0);

  // Operating systems.
  Add("os_unknown", -1);
  // Two names for one system. As 0 is taken here, the unknown system has to be -1.
  Add("os_win32", 0);
  Add("os_windows", 0);
  Add("os_macosx", 1);
  Add("os_psp", 2);
  Add("os_ios", 3);
  Add("os_android", 4);
  Add("os_symbian", 5);
  Add("os_linux", 6);
  Add("os_winphone", 7);
  Add("os_tizen", 8);
  Add("os_win8native", 9);
  Add("os_wiiu", 10);
  Add("os_3ds", 11);
  Add("os_psvita", 12);
  Add("os_bb10", 13);
  Add("os_ps4", 14);
  Add("os_xboxone", 15);
  Add("os_ps3", 16);
  Add("os_xbox360", 17);
  Add("os_uwp", 18);
  // 19 is skipped, so this list cannot be turned into a plain range.
  Add("os_tvos", 20);

  // Physics joints and debug drawing.
  Add("phy_joint_anchor_1_x", 0);
  Add("phy_joint_anchor_1_y", 1);
  Add("phy_joint_anchor_2_x", 2);
  Add("phy_joint_anchor_2_y", 3);
  Add("phy_joint_reaction_force_x", 4);
  Add("phy_joint_reaction_force_y", 5);
  Add("phy_joint_reaction_torque", 6);
  // Listed ahead of phy_joint_motor_speed although its number is higher; the values count, not the
  // order of the lines.
  Add("phy_joint_angle", 8);
  Add("phy_joint_motor_speed", 7);
  Add("phy_joint_motor_torque", 9);
  Add("phy_joint_max_motor_torque", 10);
  Add("phy_joint_translation", 11);
  Add("phy_joint_speed", 12);
  Add("phy_joint_motor_force", 13);
  Add("phy_joint_max_motor_force", 14);
  Add("phy_joint_length_1", 15);
  Add("phy_joint_length_2", 16);
  Add("phy_joint_damping_ratio", 17);
  Add("phy_joint_frequency", 18);
  // One bit for each kind of drawing: shapes and joints together are 3, and all seven are 127.
  Add("phy_debug_render_shapes", 1);
  Add("phy_debug_render_joints", 2);
  Add("phy_debug_render_coms", 4);
  Add("phy_debug_render_aabb", 8);
  Add("phy_debug_render_obb", 16);
  Add("phy_debug_render_core_shapes", 32);
  Add("phy_debug_render_collision_pairs", 64);

  AddAudio();

  AddRange({"matrix_view", "matrix_projection", "matrix_world"}, 0);
  AddRange({"ov_friends", "ov_community", "ov_players", "ov_settings", "ov_gamegroup",
            "ov_achievements"},
           0);
  AddRange({"lb_sort_none", "lb_sort_ascending", "lb_sort_descending"}, 0);
  AddRange({"lb_disp_none", "lb_disp_numeric", "lb_disp_time_sec", "lb_disp_time_ms"}, 0);

  // Workshop content.
  Add("ugc_result_success", 1);
  Add("ugc_filetype_community", 0);
  Add("ugc_filetype_microtrans", 1);
  AddRange({"ugc_visibility_public", "ugc_visibility_friends_only", "ugc_visibility_private"}, 0);
  // Twelve queries, 0 to 11, with the number given by position, so a new one can only go at the
  // end.
  AddRange(
      {"ugc_query_RankedByVote", "ugc_query_RankedByPublicationDate",
       "ugc_query_AcceptedForGameRankedByAcceptanceDate", "ugc_query_RankedByTrend",
       "ugc_query_FavoritedByFriendsRankedByPublicationDate",
       "ugc_query_CreatedByFriendsRankedByPublicationDate", "ugc_query_RankedByNumTimesReported",
       "ugc_query_CreatedByFollowedUsersRankedByPublicationDate", "ugc_query_NotYetRated",
       "ugc_query_RankedByTotalVotesAsc", "ugc_query_RankedByVotesUp",
       "ugc_query_RankedByTextSearch"},
      0);
  AddRange({"ugc_sortorder_CreationOrderDesc", "ugc_sortorder_CreationOrderAsc",
            "ugc_sortorder_TitleAsc", "ugc_sortorder_LastUpdatedDesc",
            "ugc_sortorder_SubscriptionDateDesc", "ugc_sortorder_VoteScoreDesc",
            "ugc_sortorder_ForModeration"},
           0);
  AddRange({"ugc_list_Published", "ugc_list_VotedOn", "ugc_list_VotedUp", "ugc_list_VotedDown",
            "ugc_list_WillVoteLater", "ugc_list_Favorited", "ugc_list_Subscribed",
            "ugc_list_UsedOrPlayed", "ugc_list_Followed"},
           0);
  // Written out one by one, yet still a run from 0 to 11.
  Add("ugc_match_Items", 0);
  Add("ugc_match_Items_Mtx", 1);
  Add("ugc_match_Items_ReadyToUse", 2);
  Add("ugc_match_Collections", 3);
  Add("ugc_match_Artwork", 4);
  Add("ugc_match_Videos", 5);
  Add("ugc_match_Screenshots", 6);
  Add("ugc_match_AllGuides", 7);
  Add("ugc_match_WebGuides", 8);
  Add("ugc_match_IntegratedGuides", 9);
  Add("ugc_match_UsableInGame", 10);
  Add("ugc_match_ControllerBindings", 11);

  Add("timezone_local", 0);
  Add("timezone_utc", 1);

  AddRange({"buffer_fixed", "buffer_grow", "buffer_wrap", "buffer_fast", "buffer_vbuffer"}, 0);
  // Starts at 1, so 0 is no data type. buffer_u64 is 12, after buffer_string at 11, so the numbers
  // do not follow the size of the types.
  AddRange({"buffer_u8", "buffer_s8", "buffer_u16", "buffer_s16", "buffer_u32", "buffer_s32",
            "buffer_f16", "buffer_f32", "buffer_f64", "buffer_bool", "buffer_string", "buffer_u64",
            "buffer_text"},
           1);
  AddRange({"buffer_seek_start", "buffer_seek_relative", "buffer_seek_end"}, 0);

  // Has to stay last: with the newest entry found first, a name registered here hides the same
  // name from above.
  Call(g_RunnerHooks.Platform_RegisterConstants);
}
