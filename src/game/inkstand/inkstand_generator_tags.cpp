// The command-tag reader of the model generator: a tag opens at "[", its bytes stay in the
// work buffer while it is read, and at "]" its separators become zero bytes so that the
// tag reads back as the command name and its parameters. The name is matched against the
// built-in commands, then looked up in the library's registries, the game's assets and the
// colour forms; a tag that matches nothing is dropped without a word.
#include <cstring>
#include <string>

#include "core/value_convert.h"
#include "data/buffer.h"
#include "game/inkstand/inkstand_builtins.h"
#include "game/inkstand/inkstand_markup.h"
#include "game/inkstand/inkstand_markup_tables.h"

namespace inkstand {

namespace {

using markup::Command;

// The after-command step: a pending alignment change, then the wrapping test with no glyph.
PassStep AfterCommand(GeneratorState& s) {
  if (s.pending_halign.Kind() != KIND_UNDEFINED && s.pending_halign != s.text_halign) {
    s.text_halign = s.pending_halign;
    s.pending_halign = RValue();
    if (0 < s.line_x) {
      s.line_break_pending = 1;
      s.char_advance = 0.0;
      s.line_width = markup::Max(s.line_width, s.line_x);
      if (!s.line_height_fixed)
        s.line_height = markup::Max(s.line_height, s.font_line_height * s.text_scale);
    } else {
      // An empty line takes the alignment itself; nothing else happens in this pass.
      s.line_data[gen::member::halign] = s.text_halign;
      return PassStep::kPassEnds;
    }
  }
  if (s.pending_valign.Kind() != KIND_UNDEFINED) {
    const RValue valign = s.model[gen::member::valign];
    if (valign.Kind() == KIND_UNDEFINED)
      s.model[gen::member::valign] = s.pending_valign;
    else if (valign != s.pending_valign)
      markup::Error(s, "In-line vertical alignment cannot be set more than once");
    s.pending_valign = RValue();
  }
  return PassStep::kWrapTest;
}

// An alignment tag takes no room: the pass's advance is cleared so that the caret does not
// move on by the advance of the item before the tag.
PassStep Align(GeneratorState& s, kvc::Value& pending, int code) {
  pending = code;
  s.char_advance = 0.0;
  return AfterCommand(s);
}

// The built-in commands, by branch of the name table.
PassStep RunBuiltin(GeneratorState& s, Command command) {
  switch (command) {
    case Command::Reset:
      markup::ResetFormat(s);
      return PassStep::kPassEnds;
    case Command::FontReset:
      markup::FontReset(s);
      return PassStep::kPassEnds;
    case Command::ColourReset:
      s.text_colour = s.starting_colour;
      return PassStep::kPassEnds;
    case Command::ScaleReset:
      s.text_scale = 1;
      return PassStep::kPassEnds;
    case Command::SlantOff:
      s.text_slant = 0.0;
      return PassStep::kPassEnds;
    case Command::PageBreak:
      markup::PageBreak(s);
      return AfterCommand(s);
    case Command::Scale:
      markup::SetScale(s, false);
      return PassStep::kPassEnds;
    case Command::ScaleStack:
      markup::SetScale(s, true);
      return PassStep::kPassEnds;
    case Command::Slant:
      s.text_slant = 1;
      return PassStep::kPassEnds;
    case Command::AlignLeft:
      return Align(s, s.pending_halign, 0);
    case Command::AlignCentre:
      return Align(s, s.pending_halign, 1);
    case Command::AlignRight:
      return Align(s, s.pending_halign, 2);
    case Command::AlignTop:
      return Align(s, s.pending_valign, 0);
    case Command::AlignMiddle:
      return Align(s, s.pending_valign, 1);
    case Command::AlignBottom:
      return Align(s, s.pending_valign, 2);
    case Command::Justify:
      markup::Error(s, "[js_*] tags have been deprecated. Please use [pin_*]");
      s.char_advance = 0.0;
      return AfterCommand(s);
    case Command::PinLeft:
      return Align(s, s.pending_halign, 3);
    case Command::PinCentre:
      return Align(s, s.pending_halign, 4);
    case Command::PinRight:
      return Align(s, s.pending_halign, 5);
    case Command::NonBreakingSpace:
      markup::NonBreakingSpace(s);
      return AfterCommand(s);
    case Command::Cycle:
      markup::CycleOn(s);
      return PassStep::kPassEnds;
    case Command::CycleOff:
      markup::CycleOff(s);
      return PassStep::kPassEnds;
    case Command::Regular:
      markup::SelectStyle(s, 0);
      return PassStep::kPassEnds;
    case Command::Bold:
      markup::SelectStyle(s, 1);
      return PassStep::kPassEnds;
    case Command::Italic:
      markup::SelectStyle(s, 2);
      return PassStep::kPassEnds;
    case Command::BoldItalic:
      markup::SelectStyle(s, 3);
      return PassStep::kPassEnds;
    case Command::Surface:
      markup::InlineSurface(s);
      return AfterCommand(s);
  }
  return PassStep::kPassEnds;
}

// Names that are not built in: registries first, then assets, then colours.
PassStep RunLookedUp(GeneratorState& s) {
  const RValue& name = s.command_name;
  if (markup::MapHas(s, s.g_typewriter_events, name)) {
    markup::TypewriterEvent(s);
    return PassStep::kPassEnds;
  }
  if (markup::MapHas(s, s.g_effects, name)) {
    markup::EffectOn(s, s.g_effects, name);
    return PassStep::kPassEnds;
  }
  if (markup::MapHas(s, s.g_effects_slash, name)) {
    markup::EffectOff(s, s.g_effects_slash, name);
    return PassStep::kPassEnds;
  }
  if (markup::MapHas(s, s.g_font_data, name)) {
    markup::FontTag(s);
    return PassStep::kPassEnds;
  }
  const RValue type = s.me(markup::fn::asset_get_type, name);
  if (kvc::Equal(type, 1)) {
    markup::InlineSprite(s);
    return AfterCommand(s);
  }
  if (kvc::Equal(type, 2)) {
    markup::SoundEvent(s);
    return PassStep::kPassEnds;
  }
  markup::ColourTag(s);
  return PassStep::kPassEnds;
}

PassStep CloseTag(GeneratorState& s) {
  IBuffer* text = s.text;
  s.char_write = 0.0;
  s.parameter_count += 1;
  text->data[text->cursor - 1] = 0;
  int32_t at = int32_t(markup::ToInt64(s.tag_start));
  const int32_t count = int32_t(markup::ToInt64(s.parameter_count));
  for (int32_t i = 0; i < count; ++i) {
    // Every string ends at a zero byte written over a separator, at the latest at the
    // former "]"; the bound only guards the buffer's end.
    const char* start = reinterpret_cast<const char*>(text->data) + at;
    const int32_t length = StrNLen(start, text->size - at);
    RValue piece;
    if (at + length < text->size) {
      piece = RValue(start);
    } else {
      std::string copy(start, size_t(length));
      piece = RValue(copy.c_str());
    }
    s.me(inkstand::fn::array_push, s.parameter_array, piece);
    at += length + 1;
  }
  text->cursor = at;
  s.tag_start = -1;
  s.command_name = *s.parameter_array[0];
  const char* name = RValue_GetStringOrEmpty(&s.command_name.Raw());
  const int branch = markup::CommandBranch(name);
  if (branch >= 0) return RunBuiltin(s, Command(branch));
  return RunLookedUp(s);
}

}  // namespace

PassStep ReadCommandTag(GeneratorState& s) {
  const int64_t code = markup::ToInt64(s.character_code);
  if (code == 0) return PassStep::kEnd;
  IBuffer* text = s.text;
  if (s.tag_start < 0) {
    s.tag_start = double(text->cursor);
    s.parameter_count = 0.0;
    s.parameter_array = s.me(inkstand::fn::NewKVLArray);
    return PassStep::kPassEnds;
  }
  switch (code) {
    case ']':
      return CloseTag(s);
    case ',':
      s.parameter_count += 1;
      text->data[text->cursor - 1] = 0;
      return PassStep::kPassEnds;
    case '[':
      if (double(text->cursor) - s.tag_start == 1) {
        // "[[": the second "[" is an ordinary character.
        s.tag_start = -1;
        return PassStep::kGlyph;
      }
      return PassStep::kPassEnds;
    default:
      return PassStep::kPassEnds;
  }
}

}  // namespace inkstand
