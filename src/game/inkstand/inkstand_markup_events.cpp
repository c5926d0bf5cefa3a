// Typewriter events, effect bits, the colour cycle and sound events of the markup. None of
// them moves anything on the line: events are recorded at the model's character count for
// the typewriter, and effect bits ride along in every quad written while they are set.
#include "game/inkstand/inkstand_builtins.h"
#include "game/inkstand/inkstand_markup.h"

namespace inkstand::markup {

namespace {

// 1 << index for an effect's index; an index no 64-bit word holds sets no bit.
uint64_t EffectBit(const RValue& index) {
  const int64_t i = ToInt64(index);
  return i >= 0 && i < 64 ? uint64_t(1) << i : 0;
}

void SetFlags(GeneratorState& s, uint64_t flags) {
  s.effect_flags = Int64Value(int64_t(flags));
}
uint64_t Flags(const GeneratorState& s) {
  return uint64_t(ToInt64(s.effect_flags));
}

}  // namespace

void TypewriterEvent(GeneratorState& s) {
  const int64_t count = ToInt64(s.parameter_count) - 1;
  const RValue data = s.me(inkstand::fn::array_create, double(count));
  for (int64_t k = 1; k <= count; ++k)
    s.me(inkstand::fn::array_set, data, double(k - 1), Parameter(s, int(k)));
  NewEvent(s, s.command_name, data);
}

void EffectOn(GeneratorState& s, const RValue& effects, const RValue& name) {
  SetFlags(s, Flags(s) | EffectBit(MapValue(s, effects, name)));
}

void EffectOff(GeneratorState& s, const RValue& effectsSlash, const RValue& name) {
  SetFlags(s, Flags(s) & ~EffectBit(MapValue(s, effectsSlash, name)));
}

void CycleOn(GeneratorState& s) {
  // Each given value is at least 1, a missing one 0; none is masked to a byte, so a value
  // above 255 spills into the next one.
  uint64_t packed = 0;
  for (int i = 1; i <= 4; ++i) {
    if (!(i < s.parameter_count)) continue;
    const RValue value = Max(1, Real(s, Parameter(s, i)));
    packed |= uint64_t(ToInt64(value)) << (8 * (i - 1));
  }
  s.cycle_on = 1;
  s.cycle_colour = Int64Value(int64_t(packed));
  EffectOn(s, s.g_effects, s.command_name);
}

void CycleOff(GeneratorState& s) {
  s.cycle_on = 0.0;
  EffectOff(s, s.g_effects_slash, s.command_name);
}

void SoundEvent(GeneratorState& s) {
  const RValue sound = s.me(fn::asset_get_index, s.command_name);
  NewEvent(s, "__inkstand_audio_playback__", s.me(inkstand::fn::NewKVLArray, sound));
}

}  // namespace inkstand::markup
