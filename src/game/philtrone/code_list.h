// PHILTRONE's compiled functions, in code-entry order: the object events by object index
// and event, then each script with its global script, then the first room's creation
// code. A function joins the list when it is written; the game data generator binds each
// name to its object event, script, global script or room, and the executable's table of
// compiled functions is made from the same list (game/program_code.h).
#pragma once

// clang-format off
#define PHILTRONE_CODE(X) \
  X(kvl_Object_o_Popup_Create_0) \
  X(kvl_Object_o_Popup_Destroy_0) \
  X(kvl_Object_o_Popup_Step_0) \
  X(kvl_Object_o_Popup_Draw_0) \
  X(kvl_Object_o_Popup_Draw_64) \
  X(kvl_Object_o_Popup_Draw_75) \
  X(kvl_Object_o_Popup_PreCreate_0) \
  X(kvl_Object_o_Splashscreen_Create_0) \
  X(kvl_Object_o_Splashscreen_Step_0) \
  X(kvl_Object_o_Splashscreen_Draw_0) \
  X(kvl_Object_o_Splashscreen_PreCreate_0) \
  X(kvl_Object_o_Speech_Create_0) \
  X(kvl_Object_o_Speech_Step_0) \
  X(kvl_Object_o_Speech_Draw_64) \
  X(kvl_Object_o_Speech_PreCreate_0) \
  X(kvl_Object_o_BrewManager_Create_0) \
  X(kvl_Object_o_BrewManager_Step_0) \
  X(kvl_Object_o_BrewManager_Step_1) \
  X(kvl_Object_o_BrewManager_Step_2) \
  X(kvl_Object_o_BrewManager_Other_5) \
  X(kvl_Object_o_BrewManager_Draw_0) \
  X(kvl_Object_o_BrewManager_Draw_64) \
  X(kvl_Object_o_BrewManager_PreCreate_0) \
  X(kvl_Object_o_Brew_Cauldron_PreCreate_0) \
  X(kvl_Object_o_Debug_Manager_Step_0) \
  X(kvl_Object_o_Debug_Manager_Draw_64) \
  X(kvl_Object_o_Debug_Manager_PreCreate_0) \
  X(kvl_Object_o_Brew_Decanter_PreCreate_0) \
  X(kvl_Object_o_Display_Manager_Create_0) \
  X(kvl_Object_o_Display_Manager_Alarm_0) \
  X(kvl_Object_o_Display_Manager_Alarm_1) \
  X(kvl_Object_o_Display_Manager_Step_0) \
  X(kvl_Object_o_Display_Manager_Other_10) \
  X(kvl_Object_o_Display_Manager_Other_11) \
  X(kvl_Object_o_Display_Manager_Other_12) \
  X(kvl_Object_o_Display_Manager_Other_13) \
  X(kvl_Object_o_Display_Manager_Other_14) \
  X(kvl_Object_o_Display_Manager_PreCreate_0) \
  X(kvl_Object_o_Brew_Trash_PreCreate_0) \
  X(kvl_Object_o_Gameover_Create_0) \
  X(kvl_Object_o_Gameover_Step_0) \
  X(kvl_Object_o_Gameover_Draw_0) \
  X(kvl_Object_o_Gameover_PreCreate_0) \
  X(kvl_Object_o_Titlescreen_Step_0) \
  X(kvl_Object_o_Titlescreen_Draw_0) \
  X(kvl_Object_o_Titlescreen_PreCreate_0) \
  X(kvl_Object_o_Game_Manager_PreCreate_0) \
  X(kvl_Object_o_Brew_Element_Create_0) X(kvl_Object_o_Brew_Element_Step_0) \
  X(kvl_Object_o_Brew_Element_Draw_0) X(kvl_Object_o_Brew_Element_PreCreate_0) \
  X(kvl_Object_o_Debug_log_Create_0) \
  X(kvl_Object_o_Debug_log_Step_0) \
  X(kvl_Object_o_Debug_log_Draw_64) \
  X(kvl_Object_o_Debug_log_PreCreate_0) \
  X(kvl_Object_o_Brew_IngredientPicker_PreCreate_0) \
  X(kvl_Script_init_game) \
  X(kvl_GlobalScript_init_game) \
  X(kvl_Script_init_enums) \
  X(kvl_GlobalScript_init_enums) \
  X(kvl_Script_ease_linear) X(kvl_GlobalScript_ease_linear) \
  X(kvl_Script_ease_in_quad) X(kvl_GlobalScript_ease_in_quad) \
  X(kvl_Script_ease_out_quad) X(kvl_GlobalScript_ease_out_quad) \
  X(kvl_Script_ease_inout_quad) X(kvl_GlobalScript_ease_inout_quad) \
  X(kvl_Script_ease_in_cubic) X(kvl_GlobalScript_ease_in_cubic) \
  X(kvl_Script_ease_out_cubic) X(kvl_GlobalScript_ease_out_cubic) \
  X(kvl_Script_ease_inout_cubic) X(kvl_GlobalScript_ease_inout_cubic) \
  X(kvl_Script_ease_in_quart) X(kvl_GlobalScript_ease_in_quart) \
  X(kvl_Script_ease_out_quart) X(kvl_GlobalScript_ease_out_quart) \
  X(kvl_Script_ease_inout_quart) X(kvl_GlobalScript_ease_inout_quart) \
  X(kvl_Script_ease_in_quint) X(kvl_GlobalScript_ease_in_quint) \
  X(kvl_Script_ease_out_quint) X(kvl_GlobalScript_ease_out_quint) \
  X(kvl_Script_ease_inout_quint) X(kvl_GlobalScript_ease_inout_quint) \
  X(kvl_Script_ease_in_sine) X(kvl_GlobalScript_ease_in_sine) \
  X(kvl_Script_ease_out_sine) X(kvl_GlobalScript_ease_out_sine) \
  X(kvl_Script_ease_inout_sine) X(kvl_GlobalScript_ease_inout_sine) \
  X(kvl_Script_ease_in_expo) X(kvl_GlobalScript_ease_in_expo) \
  X(kvl_Script_ease_out_expo) X(kvl_GlobalScript_ease_out_expo) \
  X(kvl_Script_ease_inout_expo) X(kvl_GlobalScript_ease_inout_expo) \
  X(kvl_Script_ease_in_circ) X(kvl_GlobalScript_ease_in_circ) \
  X(kvl_Script_ease_out_circ) X(kvl_GlobalScript_ease_out_circ) \
  X(kvl_Script_ease_inout_circ) X(kvl_GlobalScript_ease_inout_circ) \
  X(kvl_Script_ease_in_back) X(kvl_GlobalScript_ease_in_back) \
  X(kvl_Script_ease_out_back) X(kvl_GlobalScript_ease_out_back) \
  X(kvl_Script_ease_inout_back) X(kvl_GlobalScript_ease_inout_back) \
  X(kvl_Script_ease_in_elastic) X(kvl_GlobalScript_ease_in_elastic) \
  X(kvl_Script_ease_out_elastic) X(kvl_GlobalScript_ease_out_elastic) \
  X(kvl_Script_ease_inout_elastic) X(kvl_GlobalScript_ease_inout_elastic) \
  X(kvl_Script_ease_out_bounce) X(kvl_GlobalScript_ease_out_bounce) \
  X(kvl_Script_ease_in_bounce) X(kvl_GlobalScript_ease_in_bounce) \
  X(kvl_Script_ease_inout_bounce) X(kvl_GlobalScript_ease_inout_bounce) \
  X(kvl_Script_approach) X(kvl_GlobalScript_approach) \
  X(kvl_Script_lerp2) X(kvl_GlobalScript_lerp2) \
  X(kvl_Script_book_draw_page) X(kvl_GlobalScript_book_draw_page) \
  X(kvl_Script_mouse_in_tile) X(kvl_GlobalScript_mouse_in_tile) \
  X(kvl_Script_call_speech) X(kvl_GlobalScript_call_speech) \
  X(kvl_Script_log) X(kvl_GlobalScript_log) \
  X(kvl_Script_pause) X(kvl_GlobalScript_pause) \
  X(kvl_Script_room_transition) X(kvl_GlobalScript_room_transition) \
  X(kvl_Script_zoom_camera) X(kvl_GlobalScript_zoom_camera) \
  X(kvl_Script_gamepad_button_pressed_any) \
  X(kvl_GlobalScript_gamepad_button_pressed_any) \
  X(kvl_Script_gamepad_axis_pressed) \
  X(kvl_GlobalScript_gamepad_axis_pressed) \
  X(kvl_Script_gamepad_axis_released) \
  X(kvl_GlobalScript_gamepad_axis_released) \
  X(kvl_Script_get_input) \
  X(kvl_GlobalScript_get_input) \
  X(kvl_Script_get_decant) X(kvl_GlobalScript_get_decant) \
  X(kvl_Script_cauldron_stirmix) X(kvl_GlobalScript_cauldron_stirmix) \
  X(kvl_Script_cauldron_column_empty) X(kvl_GlobalScript_cauldron_column_empty) \
  X(kvl_Script_cauldron_total_remaining) X(kvl_GlobalScript_cauldron_total_remaining) \
  X(kvl_Script_cauldron_random_empty_column) X(kvl_GlobalScript_cauldron_random_empty_column) \
  X(kvl_Script_cauldron_gravity_column) X(kvl_GlobalScript_cauldron_gravity_column) \
  X(kvl_Script_cauldron_apply_gravity) X(kvl_GlobalScript_cauldron_apply_gravity) \
  X(kvl_Script_cauldron_update_element_positions) X(kvl_GlobalScript_cauldron_update_element_positions) \
  X(kvl_Script_cauldron_is_moving) X(kvl_GlobalScript_cauldron_is_moving) \
  X(kvl_Room_r_init_Create)
// clang-format on
