// The character loop of the model generator: what each byte of the text is (end,
// command tag, newline, space, dropped control byte or a character), the UTF-8 decoding
// of characters and their glyph look-up in the current font.
#include "game/inkstand/inkstand_generator_steps.h"

namespace inkstand {

using namespace gen;

namespace {

constexpr double kReplacementCharacter = 0xFFFD;
constexpr double kQuestionMark = 63;

// The byte at the work buffer's read position, consumed; 0 past the buffer's end.
int ReadByte(GeneratorState& s) {
  IBuffer* b = s.text;
  if (!b || b->cursor < 0 || b->cursor >= b->size) return 0;
  return b->data[b->cursor++];
}

// The byte at the read position, not consumed.
int PeekByte(const GeneratorState& s) {
  const IBuffer* b = s.text;
  if (!b || b->cursor < 0 || b->cursor >= b->size) return 0;
  return b->data[b->cursor];
}

// A continuation byte of a multi-byte sequence. The text's terminating zero is never
// taken as one: a text that ends inside a sequence must not read what earlier, longer
// texts left in the shared buffer behind it.
bool ReadContinuation(GeneratorState& s, int* byte) {
  *byte = PeekByte(s);
  if (*byte == 0) return false;
  ++s.text->cursor;
  return true;
}

void GrowLineForFont(GeneratorState& s) {
  if (!s.line_height_fixed)
    s.line_height = Max(D(s.line_height), D(s.font_line_height) * D(s.text_scale));
}

void Newline(GeneratorState& s) {
  s.line_break_pending = 1;
  s.char_advance = 0.0;
  s.line_width = Max(D(s.line_width), D(s.line_x));
  GrowLineForFont(s);
  ApplyCharacterDelay(s);
  s.char_write = 0.0;
}

void Space(GeneratorState& s) {
  s.char_advance = D(s.font_space_width) * D(s.text_scale);
  s.line_has_space = 1;
  s.line_width = Max(D(s.line_width), D(s.line_x));
  GrowLineForFont(s);
  s.word_height = 0.0;
  CallMember(s.self, s.other, s.page_data, gm::__reset_word_start);
  s.word_start_x = RValue();
  const double characters = Characters(s);
  s.word_start_char = characters;
  s.me[gm::characters] = characters + 1;
  ApplyCharacterDelay(s);
  s.char_write = 0.0;
}

}  // namespace

PassStep ReadCharacter(GeneratorState& s) {
  const int byte = ReadByte(s);
  s.character_code = byte;
  if (byte == 0) return PassStep::kEnd;
  --s.loop_budget;
  s.char_write = 1;
  if (D(s.tag_start) >= 0 || (byte == '[' && !s.ignore_command_tags)) {
    const PassStep step = ReadCommandTag(s);
    if (step != PassStep::kPlain) return step;
  }
  if (byte == 10 || (byte == 13 && PeekByte(s) != 10)) {
    Newline(s);
    return PassStep::kWrapTest;
  }
  if (byte == 32) {
    Space(s);
    return PassStep::kWrapTest;
  }
  if (byte < 32) return PassStep::kPassEnds;
  return PassStep::kGlyph;
}

void DecodeCharacter(GeneratorState& s) {
  const int b1 = RValue_ToInt32(&s.character_code.Raw());
  int extra = 0;
  int32_t code = b1;
  if ((b1 & 0xE0) == 0xC0) {
    extra = 1;
    code = b1 & 0x1F;
  } else if ((b1 & 0xF0) == 0xE0) {
    extra = 2;
    code = b1 & 0x0F;
  } else if ((b1 & 0xF8) == 0xF0) {
    extra = 3;
    code = b1 & 0x07;
  }
  bool complete = true;
  for (int i = 0; i < extra && complete; ++i) {
    int next;
    complete = ReadContinuation(s, &next);
    code = (code << 6) + (next & 0x3F);
  }
  s.character_code = complete ? double(code) : kReplacementCharacter;

  // The glyph: from the font's map (a miss takes "?"'s record, the code stays), or from
  // its dense array (a code outside it becomes "?" itself).
  if (IsUndefined(s.font_glyphs_array)) {
    s.glyph_data = s.me(gf::ds_map_find_value, s.font_glyphs_map, s.character_code);
    if (IsUndefined(s.glyph_data))
      s.glyph_data = s.me(gf::ds_map_find_value, s.font_glyphs_map, kQuestionMark);
    return;
  }
  const double low = D(s.font_glyph_min);
  const kvc::Value min = low, max = D(s.font_glyph_max);
  double c = D(s.character_code);
  if (c < min || c > max) {
    c = kQuestionMark;
    s.character_code = c;
    if (c < min || c > max) {
      s.glyph_data = RValue();
      return;
    }
  }
  s.glyph_data = *s.font_glyphs_array[int32_t(c - low)];
}

}  // namespace inkstand
