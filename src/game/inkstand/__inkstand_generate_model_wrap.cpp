// Word wrapping: whether the line ends in this pass, and, when the item just placed ran
// past the wrap width, moving the current word (or, on a line without a space, the
// current character) to the next line in every vertex buffer of the page.
#include "game/inkstand/inkstand_generator_steps.h"

namespace inkstand {

using namespace gen;

bool WrapLine(GeneratorState& s) {
  const bool forced = bool(s.line_break_pending);
  const kvc::Value maxWidth = D(s.model_max_width);
  const bool overflows =
      D(s.line_x) + D(s.char_advance) > maxWidth && !(maxWidth < 0) && s.character_code > 32;
  if (!forced && !overflows) return false;
  s.wrap_x_offset = 0.0;
  if (forced) s.word_height = 0.0;
  const bool hasSpace = bool(s.line_has_space);
  const bool fixed = bool(s.line_height_fixed);
  const RValue count = s.me(gf::array_length, s._page_vbuffs_array);
  for (int32_t i = 0; i < RValue_ToInt32(&count); ++i) {
    s.vbuff_index = i;
    s.pass_vbuff_data = *s._page_vbuffs_array[i];
    const kvc::Value& record = s.pass_vbuff_data;
    RValue starts = record[gm::line_start_array];
    IBuffer* b = BufferOf(record[gm::buffer]);
    if (forced) {
      s.me(gf::array_push, starts, double(TellOf(b)));
      s.wrap_x_offset = -D(s.line_x);
      continue;
    }
    s.me[gm::wrapped] = 1;
    s.move_from_tell = record[hasSpace ? gm::word_start_tell : gm::char_start_tell];
    // A record that holds nothing of the current line still remembers where its last
    // character or word began, on an earlier line: what moves never starts before the
    // line's own start in the record, so that earlier lines keep their items and the
    // line starts never go back (a page break cuts a buffer at the moving line's start).
    const RValue lines = s.me(gf::array_length, starts);
    if (RValue_ToInt32(&lines) > 0) {
      const RValue lineStart = *starts[RValue_ToInt32(&lines) - 1];
      if (s.move_from_tell < lineStart) s.move_from_tell = lineStart;
    }
    s.move_to_tell = double(TellOf(b));
    s.me(gf::array_push, starts, s.move_from_tell);
    const int32_t from = RValue_ToInt32(&s.move_from_tell.Raw());
    const int32_t to = RValue_ToInt32(&s.move_to_tell.Raw());
    if (from >= to) continue;
    if (!hasSpace) {
      // One word longer than the line: the character just placed moves alone, and the
      // line left behind ends where it began.
      record[gm::char_start_tell] = s.move_to_tell;
      record[gm::word_start_tell] = s.move_to_tell;
      s.word_start_x = PeekF32(b, to - kQuadBytes + kOffsetX);
      s.line_width = Max(D(s.line_width), D(s.word_start_x));
    }
    s.wrap_x_offset = IsUndefined(s.word_start_x) ? 0.0 : -D(s.word_start_x);
    if (!(s.wrap_x_offset < 0)) continue;
    const double offset = D(s.wrap_x_offset);
    const double down = D(s.line_height);
    const int32_t vertices = (to - from) / kVertexBytes;
    int32_t at = from;
    for (int32_t v = 0; v < vertices; ++v, at += kVertexBytes) {
      PokeF32(b, at + kOffsetPackedIndex, double(PeekF32(b, at + kOffsetPackedIndex)) + 1);
      PokeF32(b, at + kOffsetX, double(PeekF32(b, at + kOffsetX)) + offset);
      if (fixed) PokeF32(b, at + kOffsetY, double(PeekF32(b, at + kOffsetY)) + down);
    }
    s.vbuff_tell = double(at);
  }
  return true;
}

}  // namespace inkstand
