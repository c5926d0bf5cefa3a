// Glyph quads: every character that has a glyph becomes six text vertices in the page's
// vertex buffer for the glyph's texture, placed at the line's provisional position;
// wrapping, page breaks and alignment later move them in place.
#include "game/inkstand/inkstand_generator_steps.h"

namespace inkstand {

using namespace gen;

// Makes the page's record for this texture the current one and keeps its buffer and line starts in
// the state, so that LayGlyph needs the lookup only when the texture changes.
void UseVertexBuffer(GeneratorState& s, const RValue& texture, bool forText) {
  s.vbuff_texture = texture;
  s.vbuff_data =
      CallMember(s.self, s.other, s.page_data, gm::__find_vertex_buffer, texture, forText ? 1 : 0);
  RValue starts = s.vbuff_data[gm::line_start_array];
  const RValue buffer = s.vbuff_data[gm::buffer];
  IBuffer* b = BufferOf(buffer);
  // A record with fewer line starts than the page has lines gets the current tell for each missing
  // one, so that a line's index fits this array too: with 3 lines and 1 start, two are pushed.
  const RValue lines = s.me(gf::array_length, s._page_lines_array);
  const RValue have = s.me(gf::array_length, starts);
  for (int32_t i = RValue_ToInt32(&have); i < RValue_ToInt32(&lines); ++i)
    s.me(gf::array_push, starts, double(TellOf(b)));
  s.quad_buffer = buffer;
  s.quad = b;
  s._vbuff_line_start_array = starts;
}

void WriteQuad(GeneratorState& s, double u0, double v0, double u1, double v1, double sprite_data,
               double quad_scale) {
  const double left = D(s.quad_left), top = D(s.quad_top);
  const double right = D(s.quad_right), bottom = D(s.quad_bottom);
  const double cx = D(s.quad_centre_x), cy = D(s.quad_centre_y);
  const double slant = D(s.quad_slant_offset);
  // Character and line share one float: 12 characters and a line value of 3 give 12003. WrapLine
  // adds 1 to put the item on the next line, so the line part has to stay below 1000.
  const double packed = Characters(s) * 1000 + D(s.page_data[gm::lines]);
  const double effects = D(s.effect_flags);
  const uint32_t colour = uint32_t(RValue_ToInt64(&s.quad_colour.Raw()));
  struct Corner {
    double x, y, u, v;
  };
  const Corner corners[6] = {
      {left + slant, top, u0, v0}, {right, bottom, u1, v1},     {left, bottom, u0, v1},
      {right, bottom, u1, v1},     {left + slant, top, u0, v0}, {right + slant, top, u1, v0},
  };
  uint8_t bytes[kQuadBytes];
  uint8_t* at = bytes;
  for (const Corner& c : corners) {
    PutF32(at + 0, c.x);
    PutF32(at + 4, c.y);
    PutF32(at + 8, packed);
    // The centre is stored as a distance from the corner, so it still holds after WrapLine shifts
    // the whole quad.
    PutF32(at + 12, cx - c.x);
    PutF32(at + 16, sprite_data);
    PutF32(at + 20, effects);
    PutU32(at + 24, colour);
    PutF32(at + 28, c.u);
    PutF32(at + 32, c.v);
    PutF32(at + 36, quad_scale);
    PutF32(at + 40, cy - c.y);
    at += kVertexBytes;
  }
  if (s.quad) s.quad->WriteBlock(buffer_u8, bytes, kQuadBytes);
}

void LayGlyph(GeneratorState& s) {
  const double scale = D(s.text_scale);
  const double lineHeight = D(s.font_line_height) * scale;
  if (!IsUndefined(s.glyph_data)) {
    RValue& g = s.glyph_data;
    const RValue texture = *g[7];
    if (texture != s.vbuff_texture) {
      UseVertexBuffer(s, texture, true);
      s.vbuff_data[gm::msdf_range] = s.font_msdf_range;
      if (!IsUndefined(s.font_msdf_range)) s.vbuff_data[gm::shader] = 2;
    }
    // Taken before WriteQuad advances the buffer, so that a wrap can move this glyph from its
    // first byte.
    const double tell = TellOf(s.quad);
    s.vbuff_data[gm::char_start_tell] = tell;
    if (s.wrap_per_char) {
      s.vbuff_data[gm::word_start_tell] = tell;
      s.word_start_x = RValue();
      s.line_width = Max(D(s.line_width), D(s.line_x));
      s.word_start_char = Characters(s);
    }
    const double xOffset = D(*g[4]) * scale;
    if (IsUndefined(s.first_item_x_offset)) s.first_item_x_offset = xOffset;
    // Taking out the first item's offset lets a wrapped word keep that left margin: with line_x
    // 50, offset 3 and first offset 2 the start is 51, and moving the left edge from 53 by -51
    // leaves 2.
    if (IsUndefined(s.word_start_x))
      s.word_start_x = D(s.line_x) + xOffset - D(s.first_item_x_offset);
    const double left = xOffset + D(s.line_x);
    const double top = D(s.line_centre_y) + D(*g[5]) * scale - IntegerHalf(RValue(lineHeight));
    const double right = left + D(*g[2]) * scale;
    const double bottom = top + D(*g[3]) * scale;
    s.quad_left = left;
    s.quad_top = top;
    s.quad_right = right;
    s.quad_bottom = bottom;
    s.quad_centre_x = 0.5 * (left + right);
    s.quad_centre_y = 0.5 * (top + bottom);
    s.quad_slant_offset = 0.25 * scale * D(s.text_slant) * (bottom - top);
    s.quad_colour = bool(s.cycle_on)
                        ? s.cycle_colour
                        : kvc::Value(double(RValue_ToInt64(&s.text_colour.Raw()) | 0xFF000000LL));
    WriteQuad(s, D(*g[8]), D(*g[9]), D(*g[10]), D(*g[11]), 0, scale * D(s.font_scale_dist));
    // Raised only after WriteQuad has packed the old count. The advance is just stored, because
    // WrapLine adds it to line_x to test for overflow.
    s.me[gm::characters] = Characters(s) + 1;
    s.char_advance = D(*g[6]) * scale;
  }
  // Reached without a glyph too, so such a character still counts towards the line's height.
  if (!s.line_height_fixed) s.line_height = Max(D(s.line_height), lineHeight);
  s.word_height = Max(D(s.word_height), lineHeight);
  ApplyCharacterDelay(s);
}

}  // namespace inkstand
