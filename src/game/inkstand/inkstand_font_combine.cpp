// Combining registered fonts into a new one: copies of their glyphs in one glyph map, each
// source font moved to sit centred in the vertical extent of all of them.
#include <cstddef>
#include <vector>

#include "core/value_convert.h"
#include "game/inkstand/inkstand_code.h"
#include "game/inkstand/inkstand_font_names.h"

using namespace inkstand;

RValue& kvl_GlobalScript_inkstand_font_combine(CInstance* self, CInstance*, RValue& result, int,
                                               RValue**) {
  kvc::Frame frame("kvl_GlobalScript_inkstand_font_combine", self, result);
  frame.Line(7);
  kvc::BindFunction(self, global::inkstand_font_combine, kvl_Script_inkstand_font_combine);
  return result;
}

namespace {

const char* const kNotAString =
    "Fonts should be specified using their name as a string.\n(Input was an invalid datatype)";

// A source font's glyphs: its map's values in the map's order, or its array's entries in
// index order without the slots that hold no glyph record.
std::vector<RValue> GlyphSequence(const kvc::Self& me, const kvc::Value& font) {
  std::vector<RValue> glyphs;
  const RValue map = font[member::glyphs_map];
  if (!kvc::Equal(map, kvc::Undefined())) {
    RValue key = me(fn::ds_map_find_first, map);
    const RValue size = me(fn::ds_map_size, map);
    for (int64_t n = int64_t(RValue_ToReal(&size)); n > 0; --n) {
      glyphs.push_back(me(fn::ds_map_find_value, map, key));
      key = me(fn::ds_map_find_next, map, key);
    }
    return glyphs;
  }
  const RValue array = font[member::glyphs_array];
  const RValue length = me(fn::array_length, array);
  for (int64_t i = 0, n = int64_t(RValue_ToReal(&length)); i < n; ++i) {
    const RValue glyph = ElementOf(array, int32_t(i));
    if (me(fn::is_array, glyph)) glyphs.push_back(glyph);
  }
  return glyphs;
}

bool IsMsdf(const RValue& type) {
  return kvc::Equal(type, "msdf") || kvc::Equal(type, "runtime msdf");
}

}  // namespace

// function inkstand_font_combine(_new_font, _font1, _font2, ...)
// {
//     if (!is_string(_new_font)) { __inkstand_error("Fonts should be specified ..."); return
//     undefined; } if (ds_map_exists(global.__inkstand_font_data, _new_font)) { ...; return
//     undefined; } var _new_glyphs_map = ds_map_create(); var _new_font_data = new
//     __inkstand_class_font(_new_font, "runtime"); _new_font_data.glyphs_map = _new_glyphs_map;
//     ...
// }
RValue& kvl_Script_inkstand_font_combine(CInstance* self, CInstance* other, RValue& result,
                                         int argc, RValue** args) {
  kvc::Frame frame("kvl_Script_inkstand_font_combine", self, result);
  kvc::Self me(self, other);
  kvc::Statics(kvl_Script_inkstand_font_combine_CodeId.id);
  const RValue& name = kvc::Arg(argc, args, 0);
  const RValue registry = me.Global(global::__inkstand_font_data);
  frame.Line(9);
  if (!me(fn::is_string, name)) {
    me.Script(kvl_Script___inkstand_error, kNotAString);
    return result;
  }
  frame.Line(15);
  if (me(fn::ds_map_exists, registry, name)) {
    me.Script(kvl_Script___inkstand_error, "New font name \"", name, "\" already exists as a font");
    return result;
  }

  frame.Line(21);
  const RValue glyphs = me(fn::ds_map_create);
  const kvc::Value font = Construct(self, other, global::__inkstand_class_font,
                                    kvl_Script___inkstand_class_font, name, "runtime");
  font[member::glyphs_map] = glyphs;

  const int sources = argc > 1 ? argc - 1 : 0;
  for (int i = 1; i <= sources; ++i) {
    frame.Line(28);
    if (!me(fn::is_string, *args[i])) {
      me.Script(kvl_Script___inkstand_error, kNotAString);
      return result;
    }
    frame.Line(34);
    if (!me(fn::ds_map_exists, registry, *args[i])) {
      me.Script(kvl_Script___inkstand_error, "Font \"", *args[i],
                "\" doesn't exist. Ensure input fonts exist before combining them "
                "together");
      return result;
    }
  }

  std::vector<RValue> fonts;
  for (int i = 1; i <= sources; ++i) fonts.push_back(me(fn::ds_map_find_value, registry, *args[i]));

  frame.Line(42);
  bool someMsdf = false, allMsdf = true, rangesDiffer = false;
  RValue range;
  for (const RValue& entry : fonts) {
    const kvc::Value source = entry;
    if (IsMsdf(source[member::type])) {
      someMsdf = true;
      const RValue own = source[member::msdf_range];
      if (!kvc::Equal(range, kvc::Undefined()) && !kvc::Equal(range, own)) rangesDiffer = true;
      range = own;
    } else {
      allMsdf = false;
    }
  }
  if (someMsdf) {
    frame.Line(62);
    if (!allMsdf)
      me.Script(kvl_Script___inkstand_error, "Cannot combine MSDF fonts with other types of fonts");
    frame.Line(67);
    if (rangesDiffer)
      me.Script(kvl_Script___inkstand_error, "Combined MSDF fonts must have the same pxrange");
    frame.Line(71);
    font[member::type] = "runtime msdf";
    font[member::msdf_range] = range;
  }

  // The vertical extent of each source font, and of all of them; each contains 0.
  frame.Line(76);
  std::vector<RValue> tops, bottoms;
  RValue combinedTop = 0.0, combinedBottom = 0.0;
  for (const RValue& entry : fonts) {
    const kvc::Value source = entry;
    RValue top = 0.0, bottom = 0.0;
    for (const RValue& glyph : GlyphSequence(me, source)) {
      frame.Line(92);
      const RValue y0 = ElementOf(glyph, kGlyphYOffset);
      const RValue y1 = ElementOf(glyph, kGlyphHeight) + y0;
      top = me(fn::min, top, y0);
      bottom = me(fn::max, bottom, y1);
    }
    tops.push_back(top);
    bottoms.push_back(bottom);
    combinedTop = me(fn::min, combinedTop, top);
    combinedBottom = me(fn::max, combinedBottom, bottom);
  }

  // From the last source to the first, so that the first named wins a shared character.
  for (size_t i = fonts.size(); i-- > 0;) {
    frame.Line(112);
    const RValue spare = (combinedBottom - combinedTop) - (bottoms[i] - tops[i]);
    const RValue shift = (combinedTop - tops[i]) + RValue(double(RValue_ToInt64(&spare) / 2));
    for (const RValue& glyph : GlyphSequence(me, fonts[i])) {
      frame.Line(120);
      const RValue copy = me(fn::array_create, double(kGlyphElements), 0.0);
      me(fn::array_copy, copy, 0.0, glyph, 0.0, double(kGlyphElements));
      StoreElement(copy, kGlyphYOffset, ElementOf(copy, kGlyphYOffset) + shift);
      me(fn::ds_map_set, glyphs, ElementOf(copy, kGlyphCode), copy);
    }
  }
  return result;
}
