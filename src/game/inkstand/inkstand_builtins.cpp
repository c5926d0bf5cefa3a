// The built-ins, globals and struct members the rich-text library's scripts name.
#include "game/inkstand/inkstand_builtins.h"

#include <cstring>

namespace inkstand {

namespace {

// Maps a name as the method lists spell it to the name the scripts use. The word template is a C++
// keyword, so the lists say template_ and the variable is member::template_, while the string it
// is built with is "template". Any other name comes back as the same pointer with no copy made, so
// the argument has to outlive its use; here it is a string literal made by the macro below.
const char* MethodName(const char* name) {
  return std::strcmp(name, "template_") == 0 ? "template" : name;
}

}  // namespace

namespace fn {
kvc::Builtin show_debug_message("show_debug_message");
kvc::Builtin show_error("show_error");
kvc::Builtin string("string");
kvc::Builtin string_replace_all("string_replace_all");
kvc::Builtin ord("ord");
kvc::Builtin is_string("is_string");
kvc::Builtin array_length("array_length");
kvc::Builtin ds_map_create("ds_map_create");
kvc::Builtin ds_map_set("ds_map_set");
kvc::Builtin ds_map_find_value("ds_map_find_value");
kvc::Builtin ds_map_exists("ds_map_exists");
kvc::Builtin variable_global_exists("variable_global_exists");
kvc::Builtin variable_struct_get_names("variable_struct_get_names");
kvc::Builtin variable_struct_get("variable_struct_get");
kvc::Builtin variable_struct_set("variable_struct_set");
}  // namespace fn

namespace global {
kvc::Var __inkstand_lcg("__inkstand_lcg");
kvc::Var __inkstand_font_data("__inkstand_font_data");
kvc::Var __inkstand_colours("__inkstand_colours");
kvc::Var __inkstand_trace("__inkstand_trace");
kvc::Var __inkstand_error("__inkstand_error");
kvc::Var __inkstand_random("__inkstand_random");
kvc::Var __inkstand_array_find_index("__inkstand_array_find_index");
kvc::Var __inkstand_get_font_data("__inkstand_get_font_data");
kvc::Var __inkstand_process_colour("__inkstand_process_colour");
kvc::Var __inkstand_class_font("__inkstand_class_font");
kvc::Var inkstand_rgb_to_bgr("inkstand_rgb_to_bgr");
kvc::Var inkstand_font_has_character("inkstand_font_has_character");
}  // namespace global

namespace member {
kvc::Var name("name");
kvc::Var type("type");
kvc::Var path("path");
kvc::Var glyphs_map("glyphs_map");
kvc::Var glyphs_array("glyphs_array");
kvc::Var glyph_min("glyph_min");
kvc::Var glyph_max("glyph_max");
kvc::Var space_width("space_width");
kvc::Var mapstring("mapstring");
kvc::Var separation("separation");
kvc::Var msdf_range("msdf_range");
kvc::Var xscale("xscale");
kvc::Var yscale("yscale");
kvc::Var scale_dist("scale_dist");
kvc::Var style_regular("style_regular");
kvc::Var style_bold("style_bold");
kvc::Var style_italic("style_italic");
kvc::Var style_bold_italic("style_bold_italic");
kvc::Var copy_to("copy_to");
}  // namespace member

// One list token becomes both the C++ identifier and, through #, the string, so the two cannot
// drift apart. The semicolon belongs to the macro because the rows of a list stand side by side
// with no separator.
#define KVL_DEFINE_NAME(name) kvc::Var name(#name);
#define KVL_DEFINE_BUILTIN(name) kvc::Builtin name(#name);
// The row BOTH(u_fTime) yields two variables, __inkstand_u_fTime and __inkstand_msdf_u_fTime.
// Adjacent string literals are joined by the compiler, so each string equals its variable's name.
#define KVL_DEFINE_UNIFORM(name)                   \
  kvc::Var __inkstand_##name("__inkstand_" #name); \
  kvc::Var __inkstand_msdf_##name("__inkstand_msdf_" #name);
#define KVL_DEFINE_MSDF_UNIFORM(name) kvc::Var __inkstand_msdf_##name("__inkstand_msdf_" #name);
// Every method's variable has the method's name, but for one that is a word of C++.
#define KVL_DEFINE_METHOD(X, name, ...) kvc::Var name(MethodName(#name));

namespace builtin {
kvc::Var current_time("current_time");
kvc::Var os_type("os_type");
kvc::Var game_save_id("game_save_id");
}  // namespace builtin

namespace fn {
// NewKVLArray below is written by hand because the @ signs in its script name cannot stand in a
// C++ identifier, so no list row could produce it.
INKSTAND_STARTUP_BUILTINS(KVL_DEFINE_BUILTIN)
kvc::Builtin NewKVLArray("@@NewKVLArray@@");
}  // namespace fn

namespace global {
INKSTAND_STARTUP_GLOBALS(KVL_DEFINE_NAME)
INKSTAND_UNIFORMS(KVL_DEFINE_UNIFORM, KVL_DEFINE_MSDF_UNIFORM)
}  // namespace global

namespace member {
INKSTAND_ELEMENT_MEMBERS(KVL_DEFINE_NAME)
INKSTAND_NULL_ELEMENT_METHODS(KVL_DEFINE_METHOD, )
kvc::Var reset("reset");
// Like reset, this is a method of the null model that the null element lacks; the null model's
// other method names already come from the list above.
kvc::Var get_page_array("get_page_array");
}  // namespace member

}  // namespace inkstand
