// The built-ins, globals and struct members that the library's compiled scripts name,
// in one place: each is resolved once when the game is loaded.
#pragma once
#include "vm/compiled.h"

namespace inkstand {

// ---- Built-in functions ---------------------------------------------------------------
namespace fn {
extern kvc::Builtin show_debug_message;
extern kvc::Builtin show_error;
extern kvc::Builtin string;
extern kvc::Builtin string_replace_all;
extern kvc::Builtin ord;
extern kvc::Builtin is_string;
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
extern kvc::Var __inkstand_error;
extern kvc::Var __inkstand_random;
extern kvc::Var __inkstand_array_find_index;
extern kvc::Var __inkstand_get_font_data;
extern kvc::Var __inkstand_process_colour;
extern kvc::Var __inkstand_class_font;
extern kvc::Var inkstand_rgb_to_bgr;
extern kvc::Var inkstand_font_has_character;
}  // namespace global

// ---- Members of the library's structs ---------------------------------------------------
namespace member {
// The font record.
extern kvc::Var name;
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

}  // namespace inkstand
