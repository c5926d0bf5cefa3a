// Changing one entry of one glyph record of a font, or of all its glyph records.
#include "core/value_convert.h"
#include "game/inkstand/inkstand_code.h"
#include "game/inkstand/inkstand_font_names.h"

using namespace inkstand;

RValue& kvl_GlobalScript_inkstand_glyph_set(CInstance* self, CInstance*, RValue& result, int,
                                            RValue**) {
  kvc::Frame frame("kvl_GlobalScript_inkstand_glyph_set", self, result);
  frame.Line(9);
  kvc::BindFunction(self, global::inkstand_glyph_set, kvl_Script_inkstand_glyph_set);
  return result;
}

namespace {

// glyph[entry] becomes value, or glyph[entry] + value when relative is true; the new value.
RValue WriteEntry(const RValue& glyph, const RValue& entry, const RValue& value,
                  const RValue& relative) {
  // A relative change reads the entry's present value first, so it must come before the store: an
  // entry of 12 with a value of 3 becomes 15, while without relative it becomes 3.
  const RValue updated =
      kvc::Truth(relative) ? ElementOf(glyph, RValue_ToInt32(&entry)) + value : value;
  // The store goes into the glyph's own array, not a copy, so nothing has to be written back to
  // the font record.
  StoreElement(glyph, int32_t(RValue_ToInt64(&entry)), updated);
  return updated;
}

}  // namespace

// function inkstand_glyph_set(_font, _character, _property, _value, _relative = false)
// {
//     if (!ds_map_exists(global.__inkstand_font_data, _font)) { __inkstand_error("Font \"", _font,
//     "\" not found"); return undefined; }
//     ...
//     if ((_character == all) || (_character == "all")) { ...every glyph...; return undefined; }
//     ...
//     var _new_value = _relative? (_glyph[_property] + _value) : _value;
//     _glyph[@ _property] = _new_value;
//     return _new_value;
// }
RValue& kvl_Script_inkstand_glyph_set(CInstance* self, CInstance* other, RValue& result, int argc,
                                      RValue** args) {
  kvc::Frame frame("kvl_Script_inkstand_glyph_set", self, result);
  kvc::Self me(self, other);
  kvc::Statics(kvl_Script_inkstand_glyph_set_CodeId.id);
  const RValue& font = kvc::Arg(argc, args, 0);
  const RValue& character = kvc::Arg(argc, args, 1);
  const RValue& entry = kvc::Arg(argc, args, 2);
  const RValue& value = kvc::Arg(argc, args, 3);
  frame.Line(11);
  // Relative stays false both when the fifth argument is left out and when it is passed as
  // undefined.
  RValue relative = 0.0;
  if (argc > 4 && !kvc::Equal(*args[4], kvc::Undefined())) relative = *args[4];

  const RValue registry = me.Global(global::__inkstand_font_data);
  frame.Line(13);
  // The font must be known before its record is fetched, since the member reads below need a
  // struct.
  if (!me(fn::ds_map_exists, registry, font)) {
    frame.Line(15);
    me.Script(kvl_Script___inkstand_error, "Font \"", font, "\" not found");
    return result;
  }
  frame.Line(19);
  const kvc::Value record = me(fn::ds_map_find_value, registry, font);
  // A font keeps its glyphs in one of two forms: when glyphs_array is undefined, the glyphs are in
  // glyphs_map instead.
  const RValue array = record[member::glyphs_array];
  const RValue map = record[member::glyphs_map];

  frame.Line(23);
  if (kvc::Equal(character, kAllGlyphs) || kvc::Equal(character, "all")) {
    if (kvc::Equal(array, kvc::Undefined())) {
      frame.Line(27);
      RValue key = me(fn::ds_map_find_first, map);
      const RValue size = me(fn::ds_map_size, map);
      // The size is taken once and bounds the walk. Writing an entry changes a glyph's array and
      // neither adds nor removes map keys, so stepping on from the current key stays valid.
      for (int64_t n = int64_t(RValue_ToReal(&size)); n > 0; --n) {
        frame.Line(30);
        WriteEntry(me(fn::ds_map_find_value, map, key), entry, value, relative);
        key = me(fn::ds_map_find_next, map, key);
      }
    } else {
      frame.Line(38);
      const RValue length = me(fn::array_length, array);
      const int64_t n = int64_t(RValue_ToReal(&length));
      for (int64_t i = 0; i < n; ++i) {
        frame.Line(41);
        const RValue glyph = ElementOf(array, int32_t(i));
        // Slots that hold no glyph array are passed over. A relative change works from each
        // glyph's own value: with a value of 2, entries of 10 and 14 become 12 and 16.
        if (me(fn::is_array, glyph)) WriteEntry(glyph, entry, value, relative);
      }
    }
    // The new values differ from glyph to glyph, so none is handed back here.
    return result;
  }

  frame.Line(52);
  const RValue glyph = GlyphOfCharacter(self, other, record, character);
  frame.Line(56);
  // A character the font lacks is reported and nothing is written.
  if (kvc::Equal(glyph, kvc::Undefined())) {
    frame.Line(58);
    ReportMissingGlyph(self, other, character, font);
    return result;
  }
  frame.Line(62);
  result = WriteEntry(glyph, entry, value, relative);
  return result;
}
