// The library's start-up file: the start-up itself, which is the file's global script,
// and the six utilities that the whole library leans on (notes and errors, the random
// generator, array search, and the font and colour lookups).
#include <cmath>

#include "core/value_convert.h"
#include "game/inkstand/inkstand_builtins.h"
#include "game/inkstand/inkstand_code.h"
#include "game/inkstand/inkstand_helpers.h"
#include "game/inkstand/inkstand_startup.h"

using namespace inkstand;

namespace {

// The library's font directory: fonts lie in the root of the game's included files.
constexpr const char* kFontDirectory = "";

// The platforms whose included files cannot be reached below a directory.
bool RestrictedPlatform(const RValue& platform) {
  constexpr double kIos = 3, kAndroid = 4, kTvos = 20;
  return kvc::Equal(platform, kIos) || kvc::Equal(platform, kAndroid) ||
         kvc::Equal(platform, kTvos);
}

struct Effect {
  const char* opening;
  const char* closing;
};
constexpr Effect kEffects[] = {
    {"wave", "/wave"},     {"shake", "/shake"},   {"rainbow", "/rainbow"},
    {"wobble", "/wobble"}, {"pulse", "/pulse"},   {"wheel", "/wheel"},
    {"cycle", "/cycle"},   {"jitter", "/jitter"}, {"blink", "/blink"},
};

// The events that the typewriter handles itself.
constexpr const char* kTypewriterEvents[] = {"pause", "delay", "speed", "/speed"};

constexpr double kStandardTextShader = 1;
constexpr double kMsdfTextShader = 2;

}  // namespace

StartUpSettings& inkstand::StartUpSettingsForTests() {
  static StartUpSettings settings{kFontDirectory, std::nullopt};
  return settings;
}

// The library's start-up: the file's global script, which the runner runs once while
// the game is prepared, and which every font operation calls again before its own work.
// Only the first call that gets past the started test does anything: it makes every
// global table, cache, format and handle of the library, binds the file's utilities, and
// last makes the null element, the null model and the default element.
RValue& kvl_GlobalScript___inkstand_init(CInstance* self, CInstance* other, RValue& result, int,
                                         RValue**) {
  kvc::Frame frame("kvl_GlobalScript___inkstand_init", self, result);
  kvc::Self me(self, other);
  const StartUpSettings& settings = StartUpSettingsForTests();
  frame.Line(44);
  RValue directory = settings.fontDirectory.c_str();
  frame.Line(46);
  if (me(fn::variable_global_exists, "__inkstand_lcg")) return result;

  frame.Line(48);
  me.Script(kvl_Script___inkstand_trace,
            "Welcome to Inkstand, the rich text of this game, kindly given by its "
            "author! This is version 2.0.0, 2021-04-16");

  frame.Line(50);
  const RValue platform =
      settings.platform ? RValue(*settings.platform) : me.Global(builtin::os_type);
  if (RestrictedPlatform(platform) && !kvc::Equal(directory, "")) {
    frame.Line(52);
    me.Script(kvl_Script___inkstand_error,
              "Kelvane's Included Files work a bit strangely on iOS and Android.\nPlease "
              "use an empty string for the font directory and place fonts in the root "
              "of Included Files");
    return result;
  }

  frame.Line(56);
  if (!kvc::Equal(directory, "")) {
    frame.Line(58);
    const RValue length = me(fn::string_length, directory);
    const RValue last = me(fn::string_char_at, directory, length);
    if (!kvc::Equal(last, "\\") && !kvc::Equal(last, "/")) {
      frame.Line(60);
      directory += "\\";
    }
  }
  frame.Line(63);
  if (!kvc::Equal(directory, "") && !me(fn::directory_exists, directory)) {
    frame.Line(65);
    me.Script(kvl_Script___inkstand_trace, "WARNING! Font directory \"", me(fn::string, directory),
              "\" could not be found in \"", me.Global(builtin::game_save_id), "\"!");
  }

  kvc::Holder hold(kvc::Global());
  frame.Line(70);
  me.Global(global::__inkstand_lcg) = me(fn::date_current_datetime) * RValue(100);
  frame.Line(71);
  me.Global(global::__inkstand_font_directory) = directory;
  frame.Line(72);
  me.Global(global::__inkstand_font_data) = me(fn::ds_map_create);
  frame.Line(73);
  me.Global(global::__inkstand_effects) = me(fn::ds_map_create);
  frame.Line(74);
  me.Global(global::__inkstand_effects_slash) = me(fn::ds_map_create);
  frame.Line(75);
  me.Global(global::__inkstand_default_font) = kvc::Undefined();
  frame.Line(76);
  me.Global(global::__inkstand_buffer) = me(fn::buffer_create, 1024, 1, 1);
  frame.Line(77);
  me.Global(global::__inkstand_character_delay) = 0;
  frame.Line(78);
  me.Global(global::__inkstand_character_delay_map) = me(fn::ds_map_create);
  frame.Line(79);
  me.Global(global::__inkstand_cache_check_time) = me.Global(builtin::current_time);
  frame.Line(80);
  me.Global(global::__inkstand_mcache_dict) = me(fn::ds_map_create);
  frame.Line(81);
  me.Global(global::__inkstand_mcache_name_list) = me(fn::ds_list_create);
  frame.Line(82);
  me.Global(global::__inkstand_mcache_name_index) = 0;
  frame.Line(83);
  me.Global(global::__inkstand_ecache_dict) = me(fn::ds_map_create);
  frame.Line(84);
  me.Global(global::__inkstand_ecache_list) = me(fn::ds_list_create);
  frame.Line(85);
  me.Global(global::__inkstand_ecache_list_index) = 0;
  frame.Line(86);
  me.Global(global::__inkstand_ecache_name_list) = me(fn::ds_list_create);
  frame.Line(87);
  me.Global(global::__inkstand_ecache_name_index) = 0;
  frame.Line(88);
  me.Global(global::__inkstand_gc_vbuff_index) = 0;
  frame.Line(89);
  me.Global(global::__inkstand_gc_vbuff_refs) = me(fn::NewKVLArray);
  frame.Line(90);
  me.Global(global::__inkstand_gc_vbuff_ids) = me(fn::NewKVLArray);

  frame.Line(92);
  if (!me(fn::variable_global_exists, "__inkstand_colours"))
    me.Global(global::__inkstand_colours) = me(fn::ds_map_create);
  frame.Line(93);
  if (!me(fn::variable_global_exists, "__inkstand_typewriter_events"))
    me.Global(global::__inkstand_typewriter_events) = me(fn::ds_map_create);
  frame.Line(94);
  for (const char* event : kTypewriterEvents)
    me(fn::ds_map_set, me.Global(global::__inkstand_typewriter_events), event, kvc::Undefined());

  frame.Line(99);
  double index = 1;
  for (const Effect& e : kEffects)
    me(fn::ds_map_set, me.Global(global::__inkstand_effects), e.opening, index++);
  index = 1;
  for (const Effect& e : kEffects)
    me(fn::ds_map_set, me.Global(global::__inkstand_effects_slash), e.closing, index++);

  // 44 bytes a vertex: position, normal, colour, texture coordinate and two floats that
  // the shaders read as a second colour.
  frame.Line(120);
  me(fn::vertex_format_begin);
  me(fn::vertex_format_add_position_3d);
  me(fn::vertex_format_add_normal);
  me(fn::vertex_format_add_colour);
  me(fn::vertex_format_add_texcoord);
  me(fn::vertex_format_add_custom, 2, 2);
  me.Global(global::__inkstand_vertex_format) = me(fn::vertex_format_end);
  // 20 bytes a vertex: a plain textured, coloured 2D vertex.
  frame.Line(128);
  me(fn::vertex_format_begin);
  me(fn::vertex_format_add_position);
  me(fn::vertex_format_add_color);
  me(fn::vertex_format_add_texcoord);
  me.Global(global::__inkstand_passthrough_vertex_format) = me(fn::vertex_format_end);

  frame.Line(135);
#define KVL_FETCH_STANDARD(name) \
  me.Global(global::__inkstand_##name) = me(fn::shader_get_uniform, kStandardTextShader, #name);
#define KVL_FETCH_MSDF(name) \
  me.Global(global::__inkstand_msdf_##name) = me(fn::shader_get_uniform, kMsdfTextShader, #name);
#define KVL_SKIP(name)
  INKSTAND_UNIFORMS(KVL_FETCH_STANDARD, KVL_SKIP)
  INKSTAND_UNIFORMS(KVL_FETCH_MSDF, KVL_FETCH_MSDF)
#undef KVL_FETCH_STANDARD
#undef KVL_FETCH_MSDF
#undef KVL_SKIP

  // Digit values by character code - 48, from "0" (48) to "f" (102).
  frame.Line(175);
  me.Global(global::__inkstand_hex_min) = 48;
  me.Global(global::__inkstand_hex_max) = 102;
  me.Global(global::__inkstand_hex_array) = me(fn::array_create, 1 + 102 - 48);
  const RValue hex = me.Global(global::__inkstand_hex_array);
  for (int digit = 0; digit < 10; ++digit) me(fn::array_set, hex, '0' + digit - 48, digit);
  for (int digit = 10; digit < 16; ++digit) me(fn::array_set, hex, 'A' + digit - 10 - 48, digit);
  for (int digit = 10; digit < 16; ++digit) me(fn::array_set, hex, 'a' + digit - 10 - 48, digit);

  frame.Line(244);
  kvc::BindFunction(self, global::__inkstand_trace, kvl_Script___inkstand_trace);
  frame.Line(257);
  kvc::BindFunction(self, global::__inkstand_error, kvl_Script___inkstand_error);
  frame.Line(275);
  kvc::BindFunction(self, global::__inkstand_get_font_data, kvl_Script___inkstand_get_font_data);
  frame.Line(287);
  kvc::BindFunction(self, global::__inkstand_process_colour, kvl_Script___inkstand_process_colour);
  frame.Line(299);
  kvc::BindFunction(self, global::__inkstand_random, kvl_Script___inkstand_random);
  frame.Line(306);
  kvc::BindFunction(self, global::__inkstand_array_find_index,
                    kvl_Script___inkstand_array_find_index);

  // The default element comes last: it draws its key from the generator, joins the
  // element cache and starts from the null element, all made above.
  frame.Line(230);
  me.Global(global::__inkstand_null_element) = Construct(
      self, other, global::__inkstand_class_null_element, kvl_Script___inkstand_class_null_element);
  frame.Line(231);
  me.Global(global::__inkstand_null_model) = Construct(
      self, other, global::__inkstand_class_null_model, kvl_Script___inkstand_class_null_model);
  frame.Line(232);
  me.Global(global::__inkstand_default_element) = me.Script(kvl_Script_inkstand);
  return result;
}

// function __inkstand_trace()
// {
//     var _string = "Inkstand: ";
//     var _i = 0; repeat(argument_count) { _string += string(argument[_i]); ++_i; }
//     show_debug_message(_string);
// }
RValue& kvl_Script___inkstand_trace(CInstance* self, CInstance* other, RValue& result, int argc,
                                    RValue** args) {
  kvc::Frame frame("kvl_Script___inkstand_trace", self, result);
  kvc::Self me(self, other);
  kvc::Statics(kvl_Script___inkstand_trace_CodeId.id);
  frame.Line(246);
  RValue text = "Inkstand: ";
  frame.Line(248);
  for (int i = 0; i < argc; ++i) text += me(fn::string, *args[i]);
  frame.Line(254);
  me(fn::show_debug_message, text);
  return result;
}

// function __inkstand_error()
// {
//     var _string = "";
//     var _i = 0; repeat(argument_count) { _string += string(argument[_i]); ++_i; }
//     show_debug_message("Inkstand: " + string_replace_all(_string, "\n", "\n          "));
//     show_error("Inkstand:\n" + _string + "\n ", true);
// }
RValue& kvl_Script___inkstand_error(CInstance* self, CInstance* other, RValue& result, int argc,
                                    RValue** args) {
  kvc::Frame frame("kvl_Script___inkstand_error", self, result);
  kvc::Self me(self, other);
  kvc::Statics(kvl_Script___inkstand_error_CodeId.id);
  frame.Line(259);
  RValue message = "";
  frame.Line(261);
  for (int i = 0; i < argc; ++i) message += me(fn::string, *args[i]);
  frame.Line(267);
  RValue indented = me(fn::string_replace_all, message, "\n", "\n          ");
  me(fn::show_debug_message, RValue("Inkstand: ") + indented);
  frame.Line(270);
  me(fn::show_error, RValue("Inkstand:\n") + message + RValue("\n "), 1);
  return result;
}

// function __inkstand_get_font_data(_name)
// {
//     var _data = ds_map_find_value(global.__inkstand_font_data, _name);
//     if (_data == undefined)
//     {
//         __inkstand_error("Font \"", _name, "\" not recognised\nIf you're using tags, check "
//                          "this font has been tagged with \"Inkstand\"");
//     }
//     return _data;
// }
RValue& kvl_Script___inkstand_get_font_data(CInstance* self, CInstance* other, RValue& result,
                                            int argc, RValue** args) {
  kvc::Frame frame("kvl_Script___inkstand_get_font_data", self, result);
  kvc::Self me(self, other);
  kvc::Statics(kvl_Script___inkstand_get_font_data_CodeId.id);
  const RValue& name = kvc::Arg(argc, args, 0);
  frame.Line(277);
  RValue data = me(fn::ds_map_find_value, me.Global(global::__inkstand_font_data), name);
  frame.Line(278);
  if (kvc::Equal(data, kvc::Undefined())) {
    frame.Line(280);
    me.Script(kvl_Script___inkstand_error, "Font \"", name,
              "\" not recognised\nIf you're using tags, check this font has been tagged "
              "with \"Inkstand\"");
  }
  frame.Line(283);
  result = data;
  return result;
}

// function __inkstand_process_colour(_value)
// {
//     if (!is_string(_value)) return _value;
//     if (!ds_map_exists(global.__inkstand_colours, _value))
//     {
//         __inkstand_error("Colour \"", _value, "\" not recognised. Please add it to "
//                          "inkstand_colours()");
//     }
//     return ds_map_find_value(global.__inkstand_colours, _value);
// }
RValue& kvl_Script___inkstand_process_colour(CInstance* self, CInstance* other, RValue& result,
                                             int argc, RValue** args) {
  kvc::Frame frame("kvl_Script___inkstand_process_colour", self, result);
  kvc::Self me(self, other);
  kvc::Statics(kvl_Script___inkstand_process_colour_CodeId.id);
  const RValue& value = kvc::Arg(argc, args, 0);
  frame.Line(289);
  if (!me(fn::is_string, value)) {
    result = value;
    return result;
  }
  frame.Line(290);
  if (!me(fn::ds_map_exists, me.Global(global::__inkstand_colours), value)) {
    frame.Line(292);
    me.Script(kvl_Script___inkstand_error, "Colour \"", value,
              "\" not recognised. Please add it to inkstand_colours()");
  }
  frame.Line(295);
  result = me(fn::ds_map_find_value, me.Global(global::__inkstand_colours), value);
  return result;
}

// function __inkstand_random()
// {
//     global.__inkstand_lcg = (48271 * global.__inkstand_lcg) mod 2147483647;
//     return global.__inkstand_lcg / 2147483648;
// }
RValue& kvl_Script___inkstand_random(CInstance* self, CInstance* other, RValue& result, int,
                                     RValue**) {
  kvc::Frame frame("kvl_Script___inkstand_random", self, result);
  kvc::Self me(self, other);
  kvc::Statics(kvl_Script___inkstand_random_CodeId.id);
  frame.Line(301);
  // Real numbers throughout: the product is exact below 2^53 and the remainder is fmod's.
  const kvc::Value state = me.Global(global::__inkstand_lcg);
  const double product = 48271.0 * RValue_ToReal(&state.Raw());
  me.Global(global::__inkstand_lcg) = std::fmod(product, 2147483647.0);
  frame.Line(302);
  result = me.Global(global::__inkstand_lcg) / 2147483648.0;
  return result;
}

// function __inkstand_array_find_index(_array, _value)
// {
//     var _i = 0;
//     repeat(array_length(_array))
//     {
//         if (_array[_i] == _value) return _i;
//         ++_i;
//     }
//     return -1;
// }
RValue& kvl_Script___inkstand_array_find_index(CInstance* self, CInstance* other, RValue& result,
                                               int argc, RValue** args) {
  kvc::Frame frame("kvl_Script___inkstand_array_find_index", self, result);
  kvc::Self me(self, other);
  kvc::Statics(kvl_Script___inkstand_array_find_index_CodeId.id);
  RValue array = kvc::Arg(argc, args, 0);
  const RValue& value = kvc::Arg(argc, args, 1);
  frame.Line(308);
  double index = 0;
  frame.Line(309);
  RValue countValue = me(fn::array_length, array);
  for (double n = RValue_ToReal(&countValue); n >= 1; n -= 1) {
    frame.Line(311);
    if (kvc::Equal(*array[int32_t(index)], value)) {
      result = index;
      return result;
    }
    frame.Line(312);
    index += 1;
  }
  frame.Line(314);
  result = -1;
  return result;
}
