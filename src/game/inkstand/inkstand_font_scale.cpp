// Scaling a registered font's glyph metrics in place.
#include "core/func_math.h"
#include "core/value_convert.h"
#include "game/inkstand/inkstand_code.h"
#include "game/inkstand/inkstand_font_names.h"

using namespace inkstand;

// Binds the script that multiplies a registered font's scale fields and glyph records by an x and
// a y factor. The font record is found by name in the registry; its glyphs come from the map when
// glyphs_array is undefined and otherwise from the array, and both paths end in ScaleGlyph.
// Factors apply to the current values, so calls compound: doubling and then halving takes a width
// of 10 to 20 and back to 10.
RValue& kvl_GlobalScript_inkstand_font_scale(CInstance* self, CInstance*, RValue& result, int,
                                             RValue**) {
  kvc::Frame frame("kvl_GlobalScript_inkstand_font_scale", self, result);
  frame.Line(6);
  kvc::BindFunction(self, global::inkstand_font_scale, kvl_Script_inkstand_font_scale);
  return result;
}

namespace {

// record[index] *= factor, through the runtime's element read and write.
void Multiply(RValue& record, int32_t index, const RValue& factor) {
  RValue element;
  Array_Get(element, &record, index, false);
  const RValue product = element * factor;
  Array_Set(&record, index, &product);
}

// The x factor goes to width, x offset and separation, the y factor to height and y offset; the
// code and texture elements stay as they are. Callers store nothing back, so the writes have to
// reach the array that the font's own table refers to.
void ScaleGlyph(RValue record, const RValue& xFactor, const RValue& yFactor) {
  Multiply(record, kGlyphXOffset, xFactor);
  Multiply(record, kGlyphYOffset, yFactor);
  Multiply(record, kGlyphWidth, xFactor);
  Multiply(record, kGlyphHeight, yFactor);
  Multiply(record, kGlyphSeparation, xFactor);
}

}  // namespace

// function inkstand_font_scale(_font, _xscale, _yscale)
// {
//     if (!ds_map_exists(global.__inkstand_font_data, _font)) { __inkstand_error("Font \"", _font,
//     "\" not found"); return undefined; } var _font_data = global.__inkstand_font_data[? _font];
//     var _array = _font_data.glyphs_array;
//     var _map = _font_data.glyphs_map;
//     _font_data.xscale *= _xscale;
//     _font_data.yscale *= _yscale;
//     _font_data.scale_dist = point_distance(0, 0, _font_data.xscale, _font_data.yscale);
//     ...
// }
RValue& kvl_Script_inkstand_font_scale(CInstance* self, CInstance* other, RValue& result, int argc,
                                       RValue** args) {
  kvc::Frame frame("kvl_Script_inkstand_font_scale", self, result);
  kvc::Self me(self, other);
  kvc::Statics(kvl_Script_inkstand_font_scale_CodeId.id);
  const RValue& font = kvc::Arg(argc, args, 0);
  const RValue& xFactor = kvc::Arg(argc, args, 1);
  const RValue& yFactor = kvc::Arg(argc, args, 2);
  const RValue registry = me.Global(global::__inkstand_font_data);
  frame.Line(8);
  // An unknown name is reported and the call returns before any font field is touched.
  if (!me(fn::ds_map_exists, registry, font)) {
    frame.Line(10);
    me.Script(kvl_Script___inkstand_error, "Font \"", font, "\" not found");
    return result;
  }
  frame.Line(14);
  const kvc::Value record = me(fn::ds_map_find_value, registry, font);
  const RValue array = record[member::glyphs_array];
  const RValue map = record[member::glyphs_map];
  frame.Line(18);
  record[member::xscale] *= xFactor;
  frame.Line(19);
  record[member::yscale] *= yFactor;
  frame.Line(20);
  // Computed after both products, from the accumulated scales and not from this call's factors:
  // scales of 3 and 4 give 5.
  record[member::scale_dist] =
      me(fn::point_distance, 0.0, 0.0, record[member::xscale], record[member::yscale]);
  if (kvc::Equal(array, kvc::Undefined())) {
    frame.Line(24);
    RValue key = me(fn::ds_map_find_first, map);
    const RValue size = me(fn::ds_map_size, map);
    // The size read beforehand bounds the walk, so the key fetched after the last glyph is never
    // used.
    for (int64_t n = int64_t(RValue_ToReal(&size)); n > 0; --n) {
      frame.Line(27);
      ScaleGlyph(me(fn::ds_map_find_value, map, key), xFactor, yFactor);
      key = me(fn::ds_map_find_next, map, key);
    }
  } else {
    frame.Line(40);
    const RValue length = me(fn::array_length, array);
    const int64_t n = int64_t(RValue_ToReal(&length));
    for (int64_t i = 0; i < n; ++i) {
      frame.Line(43);
      const RValue glyph = ElementOf(array, int32_t(i));
      // Slots that hold no glyph record are passed over, since Multiply indexes its argument as an
      // array.
      if (me(fn::is_array, glyph)) ScaleGlyph(glyph, xFactor, yFactor);
    }
  }
  return result;
}
