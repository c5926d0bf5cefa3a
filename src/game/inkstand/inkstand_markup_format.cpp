// Formatting, font and style commands of the markup, and the steps the commands share.
// The current format has no stack: a closing tag goes back to the starting value (or, for
// the style tags, to the regular member of the current font's family).
#include <algorithm>

#include "core/value_convert.h"
#include "game/inkstand/inkstand_builtins.h"
#include "game/inkstand/inkstand_markup.h"

namespace inkstand::markup {

namespace fn {
// The macro argument serves as both the variable's name and, stringised, the name given to the
// runtime, so a list entry has to be spelled exactly as the built-in is.
#define KVL_DEFINE_MARKUP_BUILTIN(name) kvc::Builtin name(#name);
INKSTAND_MARKUP_BUILTINS(KVL_DEFINE_MARKUP_BUILTIN)
#undef KVL_DEFINE_MARKUP_BUILTIN
}  // namespace fn

// ---- Shared steps

int64_t ToInt64(const RValue& v) {
  return RValue_ToInt64(&v);
}
double ToReal(const RValue& v) {
  return RValue_ToReal(&v);
}

// Both sides are compared as doubles and the result is a real, whatever kind went in.
RValue Max(const RValue& a, const RValue& b) {
  return RValue(std::max(ToReal(a), ToReal(b)));
}

RValue Real(GeneratorState& s, const RValue& value) {
  return s.me(fn::real, value);
}

// Index 0 is the tag's name, which parameter_count includes, so [scale,2] has a count of 2 and its
// value at index 1. There is no range check here.
RValue Parameter(GeneratorState& s, int i) {
  return *s.parameter_array[i];
}

bool MapHas(GeneratorState& s, const RValue& map, const RValue& key) {
  return bool(s.me(inkstand::fn::ds_map_exists, map, key));
}

// A key that is absent comes back as undefined, which NonBreakingSpace relies on to tell that a
// character has no delay.
RValue MapValue(GeneratorState& s, const RValue& map, const RValue& key) {
  return s.me(inkstand::fn::ds_map_find_value, map, key);
}

RValue Characters(GeneratorState& s) {
  return s.model[gen::member::characters];
}

void CountCharacter(GeneratorState& s) {
  s.model[gen::member::characters] = Characters(s) + 1;
}

// The position is read at the moment of the call, so whether CountCharacter runs before or after
// decides on which side of a character the event falls.
void NewEvent(GeneratorState& s, const RValue& name, const RValue& data) {
  CallMember(s.self, s.other, s.model, gen::member::__new_event, Characters(s), name, data);
}

// ---- Fonts and styles

void SwitchFont(GeneratorState& s) {
  // font_name must be set before the call; the glyph fields tested below belong to the font just
  // loaded.
  s.font_data = s.me.Script(kvl_Script___inkstand_get_font_data, s.font_name);
  LoadFontFields(s);
  // A font keeps its glyphs either in a map keyed by character code or in an array starting at
  // font_glyph_min. With a minimum of 30, the space (32) is at index 2.
  if (s.font_glyphs_array.Kind() == KIND_UNDEFINED) {
    s.glyph_data = MapValue(s, s.font_glyphs_map, 32);
  } else {
    // An index outside the array raises the runtime's error, as a missing space should.
    const RValue index = RValue(32) - s.font_glyph_min;
    s.glyph_data = *s.font_glyphs_array[RValue_ToInt32(&index)];
  }
  s.font_space_width = *s.glyph_data[2];
  s.font_line_height = *s.glyph_data[3];
}

// SwitchFont comes last because it loads whatever font_name holds by then.
void ResetFormat(GeneratorState& s) {
  s.font_name = s.starting_font;
  s.text_colour = s.starting_colour;
  s.effect_flags = 0.0;
  s.text_scale = 1;
  s.text_slant = 0.0;
  SwitchFont(s);
}

void FontReset(GeneratorState& s) {
  s.font_name = s.starting_font;
  SwitchFont(s);
}

// The style is the row number in kStyles: 0 regular, 1 bold, 2 italic, 3 bold-italic. It is not
// checked, so callers must stay within these.
void SelectStyle(GeneratorState& s, int style) {
  static const struct {
    const kvc::Var* field;
    const char* notSet;
    const char* notFound;
  } kStyles[] = {
      {&inkstand::member::style_regular, "Regular style not set for font ",
       " not found (regular style for "},
      {&inkstand::member::style_bold, "Bold style not set for font ",
       " not found (bold style for "},
      {&inkstand::member::style_italic, "Italic style not set for font ",
       " not found (italic style for "},
      {&inkstand::member::style_bold_italic, "Bold-Italic style not set for font ",
       " not found (bold-italic style for "},
  };
  const auto& row = kStyles[style];
  const RValue styleFont = s.font_data[*row.field];
  if (styleFont.Kind() == KIND_UNDEFINED) {
    Trace(s, row.notSet, "\"", s.font_name, "\"");
  } else if (!MapHas(s, s.g_font_data, styleFont)) {
    Trace(s, "Font \"", styleFont, "\"", row.notFound, "\"", s.font_name, "\")");
  } else {
    // The name changes only once the style's font is known to exist; on either failure above, the
    // current font and its metrics stay in force.
    s.font_name = styleFont;
    SwitchFont(s);
  }
}

void FontTag(GeneratorState& s) {
  s.font_name = s.command_name;
  SwitchFont(s);
}

// ---- Formatting

void SetScale(GeneratorState& s, bool multiply) {
  if (s.parameter_count <= 1) {
    Error(s, multiply ? "Not enough parameters for [scaleStack] tag!"
                      : "Not enough parameters for [scale] tag!");
    return;
  }
  const RValue value = Real(s, Parameter(s, 1));
  // At a scale of 2, [scaleStack,1.5] gives 3, while [scale,1.5] gives 1.5.
  s.text_scale = multiply ? s.text_scale * value : kvc::Value(value);
}

void PageBreak(GeneratorState& s) {
  s.line_break_pending = 1;
  s.char_advance = 0.0;
  s.page_break_pending = 1;
  // The line being closed is measured here, with the current font's height, so that even a line
  // without text gets one.
  s.line_width = Max(s.line_width, s.line_x);
  if (!s.line_height_fixed) s.line_height = Max(s.line_height, s.font_line_height * s.text_scale);
}

void NonBreakingSpace(GeneratorState& s) {
  s.char_advance = s.font_space_width * s.text_scale;
  const RValue height = s.font_line_height * s.text_scale;
  if (!s.line_height_fixed) s.line_height = Max(s.line_height, height);
  s.word_height = Max(s.word_height, height);
  CountCharacter(s);
  // The space is already counted, so its delay event is recorded after it. The undefined test has
  // to precede the comparison with 0.
  if (s.g_character_delay) {
    const RValue delay = MapValue(s, s.g_character_delay_map, 32);
    if (delay.Kind() != KIND_UNDEFINED && kvc::Less(0, delay))
      NewEvent(s, "delay", s.me(inkstand::fn::NewKVLArray, delay));
  }
  s.char_write = 0.0;
}

}  // namespace inkstand::markup
