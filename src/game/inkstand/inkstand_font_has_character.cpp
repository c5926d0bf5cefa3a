// Whether a font of the library has a glyph for a character.
#include "core/value_ops.h"
#include "game/inkstand/inkstand_builtins.h"
#include "game/inkstand/inkstand_code.h"

using namespace inkstand;

RValue& kvl_GlobalScript_inkstand_font_has_character(CInstance* self, CInstance*, RValue& result,
                                                     int, RValue**) {
  kvc::Frame frame("kvl_GlobalScript_inkstand_font_has_character", self, result);
  frame.Line(7);
  kvc::BindFunction(self, global::inkstand_font_has_character,
                    kvl_Script_inkstand_font_has_character);
  return result;
}

// function inkstand_font_has_character(_font, _character)
// {
//     var _code = ord(_character);
//     var _font_data = __inkstand_get_font_data(_font);
//     if (_font_data.glyphs_array == undefined)
//     {
//         return ds_map_exists(_font_data.glyphs_map, _code);
//     }
//     else
//     {
//         return ((_code >= _font_data.glyph_min) && (_code <= _font_data.glyph_max));
//     }
// }
RValue& kvl_Script_inkstand_font_has_character(CInstance* self, CInstance* other, RValue& result,
                                               int argc, RValue** args) {
  kvc::Frame frame("kvl_Script_inkstand_font_has_character", self, result);
  kvc::Self me(self, other);
  kvc::Statics(kvl_Script_inkstand_font_has_character_CodeId.id);
  frame.Line(9);
  const RValue code = me(fn::ord, kvc::Arg(argc, args, 1));
  frame.Line(10);
  const kvc::Value font = me.Script(kvl_Script___inkstand_get_font_data, kvc::Arg(argc, args, 0));
  frame.Line(12);
  if (font[member::glyphs_array] == kvc::Undefined()) {
    frame.Line(14);
    result = me(fn::ds_map_exists, font[member::glyphs_map], code);
    return result;
  }
  frame.Line(18);
  // Both bounds inclusive; a value that cannot be ordered counts as outside.
  const RValue low = font[member::glyph_min];
  const RValue high = font[member::glyph_max];
  const int fromLow = RValue_Compare(&code, &low, MathEpsilon, false);
  const int toHigh = RValue_Compare(&code, &high, MathEpsilon, false);
  const bool inside = fromLow != COMPARE_INCOMPARABLE && fromLow >= 0 &&
                      toHigh != COMPARE_INCOMPARABLE && toHigh <= 0;
  result = inside ? 1.0 : 0.0;
  return result;
}
