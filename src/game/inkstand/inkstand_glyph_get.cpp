// Reading one property of one glyph of a registered font.
#include "core/value_convert.h"
#include "game/inkstand/inkstand_code.h"
#include "game/inkstand/inkstand_font_names.h"

using namespace inkstand;

RValue& kvl_GlobalScript_inkstand_glyph_get(CInstance* self, CInstance*, RValue& result, int,
                                            RValue**) {
  kvc::Frame frame("kvl_GlobalScript_inkstand_glyph_get", self, result);
  frame.Line(7);
  kvc::BindFunction(self, global::inkstand_glyph_get, kvl_Script_inkstand_glyph_get);
  return result;
}

// function inkstand_glyph_get(_font, _character, _property)
// {
//     var _font_data = global.__inkstand_font_data[? _font];
//     var _array = _font_data.glyphs_array;
//     var _map = _font_data.glyphs_map;
//     var _code = ord(_character);
//     if (_array == undefined) var _glyph = _map[? _code];
//     else var _glyph = _array[_code - _font_data.glyph_min];
//     if (_glyph == undefined) { __inkstand_error("Character \"", ...); return undefined; }
//     return _glyph[_property];
// }
RValue& kvl_Script_inkstand_glyph_get(CInstance* self, CInstance* other, RValue& result, int argc,
                                      RValue** args) {
  kvc::Frame frame("kvl_Script_inkstand_glyph_get", self, result);
  kvc::Self me(self, other);
  kvc::Statics(kvl_Script_inkstand_glyph_get_CodeId.id);
  const RValue& font = kvc::Arg(argc, args, 0);
  const RValue& character = kvc::Arg(argc, args, 1);
  const RValue& property = kvc::Arg(argc, args, 2);
  frame.Line(9);
  const RValue record = me(fn::ds_map_find_value, me.Global(global::__inkstand_font_data), font);
  frame.Line(11);
  const RValue glyph = GlyphOfCharacter(self, other, record, character);
  frame.Line(22);
  if (kvc::Equal(glyph, kvc::Undefined())) {
    frame.Line(24);
    ReportMissingGlyph(self, other, character, font);
    return result;
  }
  frame.Line(28);
  result = ElementOf(glyph, RValue_ToInt32(&property));
  return result;
}
