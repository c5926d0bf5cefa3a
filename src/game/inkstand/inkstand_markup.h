// The markup commands of the model generator, shared by the tag reader
// (inkstand_generator_tags.cpp) and the units that carry out the commands
// (inkstand_markup_*.cpp). Every command works on the generator state; the reader decides
// from the command how the pass goes on.
#pragma once
#include <cstdint>

#include "core/value_convert.h"
#include "game/inkstand/inkstand_code.h"
#include "game/inkstand/inkstand_generator.h"
#include "game/inkstand/inkstand_generator_names.h"
#include "game/inkstand/inkstand_helpers.h"
#include "vm/compiled.h"

namespace inkstand::markup {

// ---- Names the commands use (bound once with every other name of the executable)
namespace fn {
extern kvc::Builtin real;
extern kvc::Builtin asset_get_type;
extern kvc::Builtin asset_get_index;
extern kvc::Builtin sprite_get_width;
extern kvc::Builtin sprite_get_height;
extern kvc::Builtin sprite_get_number;
extern kvc::Builtin sprite_get_texture;
extern kvc::Builtin sprite_get_uvs;
extern kvc::Builtin surface_get_width;
extern kvc::Builtin surface_get_height;
extern kvc::Builtin surface_get_texture;
}  // namespace fn

// ---- Small steps over script values
inline RValue Int64Value(int64_t v) {
  RValue r;
  r.kind = KIND_INT64;
  r.v64 = v;
  return r;
}
int64_t ToInt64(const RValue& v);
double ToReal(const RValue& v);
// max of two numbers, as the generator's scripts take it.
RValue Max(const RValue& a, const RValue& b);
// `real` of a value: a script exception when it does not convert.
RValue Real(GeneratorState& s, const RValue& value);
// parameter_array[i].
RValue Parameter(GeneratorState& s, int i);
bool MapHas(GeneratorState& s, const RValue& map, const RValue& key);
RValue MapValue(GeneratorState& s, const RValue& map, const RValue& key);
RValue Characters(GeneratorState& s);
void CountCharacter(GeneratorState& s);
// The model's __new_event(characters, name, data).
void NewEvent(GeneratorState& s, const RValue& name, const RValue& data);

template <typename... A>
void Trace(GeneratorState& s, const A&... parts) {
  kvc::CallDirect(kvl_Script___inkstand_trace, s.self, s.other, parts...);
}
template <typename... A>
void Error(GeneratorState& s, const A&... parts) {
  kvc::CallDirect(kvl_Script___inkstand_error, s.self, s.other, parts...);
}

// ---- Formatting, font and style commands (inkstand_markup_format.cpp)
// Loads the record, glyph tables and space metrics of the font named by font_name.
void SwitchFont(GeneratorState& s);
void ResetFormat(GeneratorState& s);
void FontReset(GeneratorState& s);
// style: 0 regular, 1 bold, 2 italic, 3 bold-italic.
void SelectStyle(GeneratorState& s, int style);
void FontTag(GeneratorState& s);
void SetScale(GeneratorState& s, bool multiply);
void PageBreak(GeneratorState& s);
void NonBreakingSpace(GeneratorState& s);

// ---- Events, effects and sounds (inkstand_markup_events.cpp)
void TypewriterEvent(GeneratorState& s);
void EffectOn(GeneratorState& s, const RValue& effects, const RValue& name);
void EffectOff(GeneratorState& s, const RValue& effectsSlash, const RValue& name);
void CycleOn(GeneratorState& s);
void CycleOff(GeneratorState& s);
void SoundEvent(GeneratorState& s);

// ---- Colours (inkstand_markup_colour.cpp): the last links of the chain. True when the
// name was one of the colour forms (the pass ends either way).
bool ColourTag(GeneratorState& s);

// ---- In-line sprites and surfaces (inkstand_markup_inline.cpp)
void InlineSprite(GeneratorState& s);
void InlineSurface(GeneratorState& s);

}  // namespace inkstand::markup
