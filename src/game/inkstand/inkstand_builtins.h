// The built-ins, globals and struct members that the library's compiled scripts name,
// in one place: each is resolved once when the game is loaded.
#pragma once
#include "game/inkstand/inkstand_code.h"
#include "vm/compiled.h"

namespace inkstand {

// ---- Built-in functions ---------------------------------------------------------------
namespace fn {
// The names in this block are written by hand here and once more in inkstand_builtins.cpp, where
// the string given to the constructor is the name the scripts use. A declaration without its
// definition still compiles and fails only at link time, in the code that uses it, so both lines
// have to be added or removed together.
extern kvc::Builtin show_debug_message;
extern kvc::Builtin show_error;
// Names such as string here, and floor, max and min in the list further down, also exist in the
// standard library. The namespace keeps them apart as long as callers qualify them, as
// Bezier_SetUp does with inkstand::fn::array_length.
extern kvc::Builtin string;
extern kvc::Builtin string_replace_all;
extern kvc::Builtin ord;
extern kvc::Builtin is_string;
// Bezier_SetUp calls this on an element's bezier_array and copies no more numbers than the smaller
// of the result and 6: an array of 4 fills the first four places and leaves the last two at 0.
extern kvc::Builtin array_length;
extern kvc::Builtin ds_map_create;
extern kvc::Builtin ds_map_set;
extern kvc::Builtin ds_map_find_value;
extern kvc::Builtin ds_map_exists;
extern kvc::Builtin variable_global_exists;
extern kvc::Builtin variable_struct_get_names;
extern kvc::Builtin variable_struct_get;
extern kvc::Builtin variable_struct_set;
}  // namespace fn

// ---- Globals of the library -----------------------------------------------------------
namespace global {
extern kvc::Var __inkstand_lcg;
extern kvc::Var __inkstand_font_data;
extern kvc::Var __inkstand_colours;
// The globals through which scripts reach the library's functions.
extern kvc::Var __inkstand_trace;
// The compiled function with the same name has its own entry in INKSTAND_CODE, under kvl_Script_
// followed by the global's name: __inkstand_error goes with kvl_Script___inkstand_error. Renaming
// one side alone breaks that correspondence.
extern kvc::Var __inkstand_error;
extern kvc::Var __inkstand_random;
extern kvc::Var __inkstand_array_find_index;
extern kvc::Var __inkstand_get_font_data;
extern kvc::Var __inkstand_process_colour;
extern kvc::Var __inkstand_class_font;
// This name has no leading underscores, so its compiled entry has a single one after the prefix:
// kvl_Script_inkstand_rgb_to_bgr.
extern kvc::Var inkstand_rgb_to_bgr;
extern kvc::Var inkstand_font_has_character;
}  // namespace global

// ---- Members of the library's structs ---------------------------------------------------
namespace member {
// The font record.
extern kvc::Var name;
// A member variable stands for a name, not for one struct's value; the struct is given at the
// point of use, as in s.element[inkstand::member::bezier_array]. One variable therefore serves
// every struct that has a member of that name, and a second one for another struct is not needed.
extern kvc::Var type;
extern kvc::Var path;
extern kvc::Var glyphs_map;
extern kvc::Var glyphs_array;
extern kvc::Var glyph_min;
extern kvc::Var glyph_max;
extern kvc::Var space_width;
extern kvc::Var mapstring;
extern kvc::Var separation;
extern kvc::Var msdf_range;
extern kvc::Var xscale;
extern kvc::Var yscale;
extern kvc::Var scale_dist;
extern kvc::Var style_regular;
extern kvc::Var style_bold;
extern kvc::Var style_italic;
extern kvc::Var style_bold_italic;
extern kvc::Var copy_to;
}  // namespace member

// ---- The start-up, the text elements and the null objects ------------------------------
// Each list names one kind of name once; the lists are expanded into declarations here
// and into definitions in inkstand_builtins.cpp.

// clang-format off
#define INKSTAND_STARTUP_BUILTINS(V) \
  V(date_current_datetime)           \
  V(string_char_at)                  \
  V(string_length)                   \
  V(directory_exists)                \
  V(ds_list_create)                  \
  V(ds_list_add)                     \
  V(ds_list_find_index)              \
  V(buffer_create)                   \
  V(vertex_format_begin)             \
  V(vertex_format_add_position)      \
  V(vertex_format_add_position_3d)   \
  V(vertex_format_add_normal)        \
  V(vertex_format_add_colour)        \
  V(vertex_format_add_color)         \
  V(vertex_format_add_texcoord)      \
  V(vertex_format_add_custom)        \
  V(vertex_format_end)               \
  V(shader_get_uniform)              \
  V(array_create)                    \
  V(array_set)                       \
  V(array_equals)                    \
  V(is_array)                        \
  V(is_struct)                       \
  V(weak_ref_create)                 \
  V(weak_ref_alive)                  \
  V(floor)                           \
  V(ceil)                            \
  V(sqrt)                            \
  V(max)                             \
  V(min)                             \
  V(array_push)                      \
  V(array_delete)                    \
  V(ds_list_size)                    \
  V(ds_list_find_value)              \
  V(ds_list_delete)                  \
  V(ds_list_clear)                   \
  V(ds_map_delete)                   \
  V(ds_map_clear)                    \
  V(buffer_tell)                     \
  V(buffer_delete)                   \
  V(game_get_speed)                  \
  V(texture_get_texel_width)         \
  V(texture_get_texel_height)        \
  V(vertex_create_buffer_from_buffer_ext) \
  V(vertex_freeze)                   \
  V(vertex_submit)                   \
  V(vertex_delete_buffer)            \
  V(shader_set)                      \
  V(shader_set_uniform_f)            \
  V(shader_reset)                    \
  V(gpu_get_tex_filter)              \
  V(gpu_set_tex_filter)
// clang-format on

// The library's globals that start-up makes, beside those declared above.
// clang-format off
#define INKSTAND_STARTUP_GLOBALS(V)        \
  V(__inkstand_font_directory)             \
  V(__inkstand_effects)                    \
  V(__inkstand_effects_slash)              \
  V(__inkstand_default_font)               \
  V(__inkstand_buffer)                     \
  V(__inkstand_character_delay)            \
  V(__inkstand_character_delay_map)        \
  V(__inkstand_cache_check_time)           \
  V(__inkstand_mcache_dict)                \
  V(__inkstand_mcache_name_list)           \
  V(__inkstand_mcache_name_index)          \
  V(__inkstand_ecache_dict)                \
  V(__inkstand_ecache_list)                \
  V(__inkstand_ecache_list_index)          \
  V(__inkstand_ecache_name_list)           \
  V(__inkstand_ecache_name_index)          \
  V(__inkstand_gc_vbuff_index)             \
  V(__inkstand_gc_vbuff_refs)              \
  V(__inkstand_gc_vbuff_ids)               \
  V(__inkstand_typewriter_events)          \
  V(__inkstand_vertex_format)              \
  V(__inkstand_passthrough_vertex_format)  \
  V(__inkstand_hex_min)                    \
  V(__inkstand_hex_max)                    \
  V(__inkstand_hex_array)                  \
  V(__inkstand_null_element)               \
  V(__inkstand_null_model)                 \
  V(__inkstand_default_element)            \
  V(__inkstand_config_default_template)    \
  V(__inkstand_class_element)              \
  V(__inkstand_class_null_element)         \
  V(__inkstand_class_null_model)           \
  V(inkstand)                              \
  V(__inkstand_class_page)                 \
  V(__inkstand_class_line)                 \
  V(__inkstand_class_vertex_buffer)        \
  V(__inkstand_gc_collect)                 \
  V(__inkstand_gc_add_vbuff)               \
  V(__inkstand_gc_remove_vbuff)            \
  V(inkstand_flush_everything)             \
  V(inkstand_typewriter_add_event)         \
  V(inkstand_typewriter_add_character_delay)
// clang-format on

// The uniforms of the text shaders whose handles start-up keeps: the standard text
// shader's in the globals __inkstand_u_<name>, the MSDF text shader's in
// __inkstand_msdf_u_<name>; MSDF_ONLY rows exist for the MSDF text shader alone.
// clang-format off
#define INKSTAND_UNIFORMS(BOTH, MSDF_ONLY) \
  BOTH(u_fTime)                            \
  BOTH(u_vColourBlend)                     \
  BOTH(u_vFog)                             \
  BOTH(u_aDataFields)                      \
  BOTH(u_aBezier)                          \
  BOTH(u_fBlinkState)                      \
  MSDF_ONLY(u_vTexel)                      \
  MSDF_ONLY(u_fMSDFRange)                  \
  BOTH(u_iTypewriterMethod)                \
  BOTH(u_iTypewriterCharMax)               \
  BOTH(u_fTypewriterWindowArray)           \
  BOTH(u_fTypewriterSmoothness)            \
  BOTH(u_vTypewriterStartPos)              \
  BOTH(u_vTypewriterStartScale)            \
  BOTH(u_fTypewriterStartRotation)         \
  BOTH(u_fTypewriterAlphaDuration)         \
  MSDF_ONLY(u_vShadowColour)               \
  MSDF_ONLY(u_vShadowOffset)               \
  MSDF_ONLY(u_vBorderColour)               \
  MSDF_ONLY(u_fBorderThickness)            \
  MSDF_ONLY(u_vOutputSize)
// clang-format on

// Members of the text element (its fields, then the methods it calls by name), of the
// null model and of the boxes and weak references the library reads.
// clang-format off
#define INKSTAND_ELEMENT_MEMBERS(V)                                                     \
  V(text) V(unique_id) V(cache_name) V(flushed) V(model_cache_name_dirty)               \
  V(model_cache_name) V(model) V(last_drawn) V(freeze) V(starting_font)                 \
  V(starting_colour) V(starting_halign) V(starting_valign) V(blend_colour)              \
  V(blend_alpha) V(fog_colour) V(fog_alpha) V(angle) V(origin_x) V(origin_y)            \
  V(wrap_max_width) V(wrap_max_height) V(wrap_per_char) V(wrap_no_pages)                \
  V(line_height_min) V(line_height_max) V(__page) V(__ignore_command_tags) V(__template) \
  V(bezier_array) V(tw_window) V(tw_window_array) V(tw_do) V(tw_in) V(tw_skip)          \
  V(tw_backwards) V(tw_function) V(tw_paused) V(tw_delay_paused) V(tw_delay_end)        \
  V(tw_event_previous) V(tw_event_char_previous) V(tw_event_visited_struct)             \
  V(tw_sound_array) V(tw_sound_overlap) V(tw_sound_pitch_min) V(tw_sound_pitch_max)     \
  V(tw_sound_per_char) V(tw_sound_finish_time) V(tw_anim_speed) V(tw_anim_smoothness)   \
  V(tw_inline_speed) V(tw_anim_ease_method) V(tw_anim_dx) V(tw_anim_dy)                 \
  V(tw_anim_xscale) V(tw_anim_yscale) V(tw_anim_rotation) V(tw_anim_alpha_duration)     \
  V(animation_time) V(animation_tick_speed__) V(animation_array)                        \
  V(animation_blink_on_duration) V(animation_blink_off_duration)                        \
  V(animation_blink_time_offset) V(animation_blink_state) V(msdf_shadow_colour)         \
  V(msdf_shadow_alpha) V(msdf_shadow_xoffset) V(msdf_shadow_yoffset)                    \
  V(msdf_border_colour) V(msdf_border_thickness) V(msdf_feather_thickness)              \
  V(__refresh_typewriter_for_page) V(valign) V(uses_standard_font) V(uses_msdf_font)    \
  V(ref) V(left) V(top) V(right) V(bottom) V(width) V(height) V(x0) V(y0) V(x1) V(y1)   \
  V(x2) V(y2) V(x3) V(y3) V(___struct___2) V(___struct___7) V(___struct___3)            \
  V(lines) V(start_char) V(last_char) V(lines_array) V(vertex_buffer_array)             \
  V(start_event) V(max_x) V(min_x) V(texture_to_buffer_dict) V(y) V(halign) V(texture)  \
  V(texel_width) V(texel_height) V(shader) V(buffer) V(line_start_array)                \
  V(vertex_buffer) V(char_start_tell) V(word_start_tell) V(__new_line)                   \
  V(__new_vertex_buffer) V(__find_vertex_buffer) V(__reset_word_start) V(__clean_up)    \
  V(__flush) V(__submit) V(__build_vertex_buffer)
// clang-format on

#define KVL_DECLARE_NAME(name) extern kvc::Var name;
// The type has to agree with the one in KVL_DEFINE_BUILTIN: inkstand_builtins.cpp includes this
// header, so a name declared as kvc::Builtin and defined as kvc::Var, or the other way round, is
// rejected by the compiler. For the same reason a function belongs in a list expanded with this
// macro and not in one of globals or members.
#define KVL_DECLARE_BUILTIN(name) extern kvc::Builtin name;
// The extern covers both declarators, so BOTH(u_fTime) declares __inkstand_u_fTime and
// __inkstand_msdf_u_fTime without defining either.
#define KVL_DECLARE_UNIFORM(name) extern kvc::Var __inkstand_##name, __inkstand_msdf_##name;
// MSDF_ONLY(u_vTexel) declares __inkstand_msdf_u_vTexel alone. Code that names __inkstand_u_vTexel
// does not compile, which catches a uniform asked of the standard shader by mistake.
#define KVL_DECLARE_MSDF_UNIFORM(name) extern kvc::Var __inkstand_msdf_##name;
// The method names of both element classes and of the null model.
#define KVL_DECLARE_METHOD(X, name, ...) extern kvc::Var name;

// Built-in variables the library reads.
namespace builtin {
// These are kvc::Var and not kvc::Builtin because they are read as variables, with no call. Their
// own namespace keeps them apart from the library's globals and from struct members.
extern kvc::Var current_time;
extern kvc::Var os_type;
extern kvc::Var game_save_id;
}  // namespace builtin

namespace fn {
// This adds to the fn namespace opened above; it comes later because the list and the macro have
// to be defined first. A name that is already declared by hand must not be put in the list as
// well: repeating an extern is legal, but the second definition in inkstand_builtins.cpp would be
// an error.
INKSTAND_STARTUP_BUILTINS(KVL_DECLARE_BUILTIN)
extern kvc::Builtin NewKVLArray;  // [a, b, ...]
}  // namespace fn

namespace global {
// The uniform list takes two macros, one for each kind of row. Its 14 BOTH rows give two variables
// each and its 7 MSDF_ONLY rows one each, 35 in total: 14 for the standard shader and 21 for the
// MSDF shader.
INKSTAND_STARTUP_GLOBALS(KVL_DECLARE_NAME)
INKSTAND_UNIFORMS(KVL_DECLARE_UNIFORM, KVL_DECLARE_MSDF_UNIFORM)
}  // namespace global

namespace member {
// A name shared by several structs has one row: __clean_up, __flush and __submit are methods of
// both the page and the vertex-buffer record, and a second row would define the variable twice.
// The names ___struct___2, ___struct___3 and ___struct___7 bear the numbers of the struct literals
// that INKSTAND_CODE lists for the null element, the page and the null model. The method list on
// the next line is given an empty X, which the macro ignores along with the number and the answer.
INKSTAND_ELEMENT_MEMBERS(KVL_DECLARE_NAME)
INKSTAND_NULL_ELEMENT_METHODS(KVL_DECLARE_METHOD, )
extern kvc::Var reset;
// Declared by hand, as reset is, because the null element's list has no such row. A method added
// to the null model needs a line here and one in inkstand_builtins.cpp, unless the null element
// has a method of that name too.
extern kvc::Var get_page_array;
}  // namespace member

}  // namespace inkstand
