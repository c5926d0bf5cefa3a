// The library's start-up file: its global script and the six utilities that the whole
// library leans on (notes and errors, the random generator, array search, and the font
// and colour lookups).
#include <cmath>

#include "core/value_convert.h"
#include "game/inkstand/inkstand_builtins.h"
#include "game/inkstand/inkstand_code.h"

using namespace inkstand;

// The file's global script, run once while the game is prepared with the global object
// as self: makes each utility reachable through the global of its name.
RValue& kvl_GlobalScript___inkstand_init(CInstance* self, CInstance* other, RValue& result, int,
                                         RValue**) {
  kvc::Frame frame("kvl_GlobalScript___inkstand_init", self, result);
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
  kvc::Statics(kvl_Script___inkstand_trace_CodeId.id);
  frame.Line(246);
  RValue text = "Inkstand: ";
  frame.Line(248);
  for (int i = 0; i < argc; ++i) text += kvc::Call(fn::string, self, other, *args[i]);
  frame.Line(254);
  kvc::Call(fn::show_debug_message, self, other, text);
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
  kvc::Statics(kvl_Script___inkstand_error_CodeId.id);
  frame.Line(259);
  RValue message = "";
  frame.Line(261);
  for (int i = 0; i < argc; ++i) message += kvc::Call(fn::string, self, other, *args[i]);
  frame.Line(267);
  RValue indented = kvc::Call(fn::string_replace_all, self, other, message, "\n", "\n          ");
  kvc::Call(fn::show_debug_message, self, other, RValue("Inkstand: ") + indented);
  frame.Line(270);
  kvc::Call(fn::show_error, self, other, RValue("Inkstand:\n") + message + RValue("\n "), 1);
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
  kvc::Statics(kvl_Script___inkstand_get_font_data_CodeId.id);
  const RValue& name = kvc::Arg(argc, args, 0);
  frame.Line(277);
  RValue data = kvc::Call(fn::ds_map_find_value, self, other,
                          kvc::Get(kvc::Global(), global::__inkstand_font_data), name);
  frame.Line(278);
  if (kvc::Equal(data, kvc::Undefined())) {
    frame.Line(280);
    kvc::CallDirect(kvl_Script___inkstand_error, self, other, "Font \"", name,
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
  kvc::Statics(kvl_Script___inkstand_process_colour_CodeId.id);
  const RValue& value = kvc::Arg(argc, args, 0);
  frame.Line(289);
  if (!kvc::Truth(kvc::Call(fn::is_string, self, other, value))) {
    result = value;
    return result;
  }
  frame.Line(290);
  if (!kvc::Truth(kvc::Call(fn::ds_map_exists, self, other,
                            kvc::Get(kvc::Global(), global::__inkstand_colours), value))) {
    frame.Line(292);
    kvc::CallDirect(kvl_Script___inkstand_error, self, other, "Colour \"", value,
                    "\" not recognised. Please add it to inkstand_colours()");
  }
  frame.Line(295);
  result = kvc::Call(fn::ds_map_find_value, self, other,
                     kvc::Get(kvc::Global(), global::__inkstand_colours), value);
  return result;
}

// function __inkstand_random()
// {
//     global.__inkstand_lcg = (48271 * global.__inkstand_lcg) mod 2147483647;
//     return global.__inkstand_lcg / 2147483648;
// }
RValue& kvl_Script___inkstand_random(CInstance* self, CInstance*, RValue& result, int, RValue**) {
  kvc::Frame frame("kvl_Script___inkstand_random", self, result);
  kvc::Statics(kvl_Script___inkstand_random_CodeId.id);
  frame.Line(301);
  // Real numbers throughout: the product is exact below 2^53 and the remainder is fmod's.
  const RValue state = kvc::Get(kvc::Global(), global::__inkstand_lcg);
  const double product = 48271.0 * RValue_ToReal(&state);
  kvc::Set(kvc::Global(), global::__inkstand_lcg, RValue(std::fmod(product, 2147483647.0)));
  frame.Line(302);
  result = kvc::Get(kvc::Global(), global::__inkstand_lcg) / 2147483648.0;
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
  kvc::Statics(kvl_Script___inkstand_array_find_index_CodeId.id);
  RValue array = kvc::Arg(argc, args, 0);
  const RValue& value = kvc::Arg(argc, args, 1);
  frame.Line(308);
  double index = 0;
  frame.Line(309);
  RValue countValue = kvc::Call(fn::array_length, self, other, array);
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
