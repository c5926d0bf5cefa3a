// Lines and pages: closing the current line when it ends, breaking the page when the
// text runs past the page height (moving the open line and its vertices onto the new
// page), the caret advance, and closing the last line and page at the end of the text.
#include "game/inkstand/inkstand_generator_steps.h"

namespace inkstand {

using namespace gen;

namespace {

// Ends lines and pages as the text loop goes. CloseLineAndPage runs once in each pass that reaches
// the wrap test: it closes the line if asked, tests the page height against the line now open, and
// only then advances the caret, since both kinds of break change line_x. A page break always
// carries the open line's record over to the new page, so line_data stays valid across it.
// EndOfText runs once after the loop and settles the line and page still open.
RValue Length(GeneratorState& s, const RValue& array) {
  return s.me(gf::array_length, array);
}

// The line's centre, height and width as it closes.
void SettleLine(GeneratorState& s) {
  // From here y holds the line's centre, not its top: a top of 40 and a height of 21 give 50.
  s.line_data[gm::y] = D(s.line_y) + IntegerHalf(s.line_height);
  s.line_data[gm::width] = s.line_width;
  s.line_data[gm::height] = s.line_height;
}

void ClampLineHeight(GeneratorState& s) {
  const kvc::Value heightMax = D(s.line_height_max);
  if (!(heightMax < 0)) s.line_height = Min(D(s.line_height), D(s.line_height_max));
}

void CloseLine(GeneratorState& s) {
  const bool forced = bool(s.line_break_pending);
  s.word_start_x = RValue();
  ClampLineHeight(s);
  const double characters = Characters(s);
  // A wrapped line ends at the last word start, and the carried word begins the next one. In "ab
  // cd" the space has index 2, so the old line ends at 2 and the new one starts at 3. A forced
  // break ends at the last character counted.
  s.line_data[gm::last_char] = forced ? characters - 1 : D(s.word_start_char);
  SettleLine(s);
  s.page_data[gm::height] = D(s.line_y) + D(s.line_height);
  if (forced)
    s.line_x = 0.0;
  else
    s.line_x = D(s.line_x) + D(s.wrap_x_offset);
  // Uses the closed line's height, so it must come before line_height is reset for the next line.
  s.line_y = D(s.line_y) + D(s.line_height);
  s.line_has_space = 0.0;
  s.line_width = 0.0;
  // The carried word is already laid, so the new line starts at least as tall as that word.
  if (!s.line_height_fixed)
    s.line_height = Max(D(s.line_height_min), D(s.word_height));
  else
    s.line_centre_y = D(s.line_centre_y) + D(s.line_height);
  s.line_data = CallMember(s.self, s.other, s.page_data, gm::__new_line);
  s.line_data[gm::start_char] = forced ? characters : D(s.word_start_char) + 1;
  s.line_data[gm::last_char] = characters;
  // Holds the top for now; SettleLine replaces it with the centre when the line closes.
  s.line_data[gm::y] = s.line_y;
  s.line_data[gm::width] = 0;
  s.line_data[gm::height] = s.line_height;
  s.line_data[gm::halign] = s.text_halign;
  s.line_break_pending = 0.0;
}

// Moves the vertices of the open line, record by record, from the old page's buffers
// into new records of the new page.
void MoveLineVertices(GeneratorState& s, const RValue& newPage) {
  const bool fixed = bool(s.line_height_fixed);
  // NewPage has already taken the open line off this count, so the value is that line's index in
  // the start arrays.
  const RValue lineIndex = s.page_data[gm::lines];
  const RValue count = Length(s, s._page_vbuffs_array);
  for (int32_t i = 0; i < RValue_ToInt32(&count); ++i) {
    s.vbuff_index = i;
    s.vbuff_data = *s._page_vbuffs_array[i];
    s.vbuff_buffer = s.vbuff_data[gm::buffer];
    s._vbuff_line_start_array = s.vbuff_data[gm::line_start_array];
    IBuffer* from = BufferOf(s.vbuff_buffer);
    const RValue start = *s._vbuff_line_start_array[RValue_ToInt32(&lineIndex)];
    const int32_t moveStart = RValue_ToInt32(&start);
    const int32_t moveEnd = TellOf(from);
    if (moveStart >= moveEnd) continue;
    const int32_t moveSize = moveEnd - moveStart;
    const kvc::Value record =
        CallMember(s.self, s.other, newPage, gm::__new_vertex_buffer, s.vbuff_data[gm::texture], 1);
    s.me(gf::array_push, record[gm::line_start_array], 0);
    record[gm::shader] = s.vbuff_data[gm::shader];
    record[gm::msdf_range] = s.vbuff_data[gm::msdf_range];
    // Positions become relative to the moved block: a tell of 960 with a block starting at 576
    // becomes 384.
    record[gm::char_start_tell] = D(s.vbuff_data[gm::char_start_tell]) - moveStart;
    record[gm::word_start_tell] = D(s.vbuff_data[gm::word_start_tell]) - moveStart;
    IBuffer* to = BufferOf(record[gm::buffer]);
    to->cursor = 0;
    to->WriteBlock(buffer_u8, from->data + moveStart, moveSize);
    // The copy above has to be finished first, because this cuts the moved bytes off the old
    // buffer.
    from->Resize(moveStart);
    from->cursor = moveStart;
    // Drops the open line's start as well, so that FinishVertexBuffer finds no range for it on the
    // old page.
    s.me(gf::array_pop, s._vbuff_line_start_array);
    const double height = D(s.line_height);
    int32_t at = 0;
    for (int32_t v = 0; v < moveSize / kVertexBytes; ++v, at += kVertexBytes) {
      const double packed = PeekF32(to, at + kOffsetPackedIndex);
      // A packed value of 12003 splits into 12000, which is written back, and 3. With fixed
      // heights of 20, y then drops by (3 - 1) * 20 = 40. Variable heights need no change here, as
      // the line's y is added later.
      const double thousands = double(int64_t(packed) / 1000 * 1000);
      PokeF32(to, at + kOffsetPackedIndex, thousands);
      if (fixed) {
        const double line = packed - thousands;
        PokeF32(to, at + kOffsetY, double(PeekF32(to, at + kOffsetY)) - (line - 1) * height);
      }
    }
    s.vbuff_tell = double(at);
  }
}

void NewPage(GeneratorState& s) {
  const kvc::Value oldPage = s.page_data;
  const kvc::Value newPage = CallMember(s.self, s.other, s.model, gm::__new_page);
  const double characters = Characters(s);
  newPage[gm::lines] = 1;
  newPage[gm::start_char] = characters;
  newPage[gm::last_char] = characters;
  newPage[gm::start_event] = Length(s, s.me[gm::events_name_array]);
  newPage[gm::height] = s.line_height;
  oldPage[gm::lines] = oldPage[gm::lines] - 1;
  const RValue oldLines = oldPage[gm::lines_array];
  // The slot is blanked rather than removed; AlignAndBound and FinishVertexBuffer skip entries
  // that are not records.
  s.me(gf::array_set, oldLines, Length(s, oldLines) - 1, kvc::Undefined());
  const RValue lineStart = s.line_data[gm::start_char];
  // The pages meet without a gap: if the open line starts at character 31, the old page ends at 30
  // and the new one starts at 31.
  oldPage[gm::last_char] = lineStart - 1;
  newPage[gm::start_char] = lineStart;
  if (s.page_break_pending) {
    oldPage[gm::height] = D(s.line_y) + D(s.line_height);
    s.line_x = 0.0;
    s.line_width = 0.0;
    s.line_height = s.line_height_min;
  } else {
    // Reads the old page through page_data and _page_vbuffs_array, so both may be switched only
    // after this call.
    MoveLineVertices(s, newPage);
  }
  const RValue newLines = newPage[gm::lines_array];
  s.me(gf::array_set, newLines, Length(s, newLines), s.line_data);
  s.page_data = newPage;
  s._page_lines_array = newLines;
  s._page_vbuffs_array = newPage[gm::vertex_buffer_array];
  // At this point line_y is the open line's top, which is the bottom of the text left behind; it
  // must be taken before the reset to 0.
  s.me[gm::height] = Max(D(s.me[gm::height]), D(s.line_y));
  s.line_y = 0.0;
  s.vbuff_texture = -1;
  s._vbuff_line_start_array = -1;
  if (s.line_height_fixed) s.line_centre_y = s.half_line_height;
  s.page_break_pending = 0.0;
}

}  // namespace

bool CloseLineAndPage(GeneratorState& s, bool lineEnds) {
  if (lineEnds) CloseLine(s);
  const kvc::Value maxHeight = D(s.model_max_height);
  bool due = bool(s.page_break_pending);
  if (!due && !(maxHeight < 0) && D(s.line_y) + D(s.line_height) > maxHeight) {
    // A line taller than the page that already stands alone at the top of its page
    // stays there: moving it would only start another page with every later byte.
    due = bool(s.wrap_no_pages) || kvc::Value(D(s.line_y)) != 0;
  }
  // With paging off, overflow ends the layout: false stops LayOutText, and the flag makes
  // GenerateModel return 0.
  if (due && bool(s.wrap_no_pages)) {
    s.model_overflowed = 1;
    s.me[gm::height] = D(s.line_height) + D(s.line_y);
    return false;
  }
  if (due) NewPage(s);
  // Comes after the breaks because CloseLine sets line_x to 0 or shifts it by wrap_x_offset; the
  // current character's advance then counts on the line where it ended up.
  s.line_x = D(s.line_x) + D(s.char_advance);
  return true;
}

void EndOfText(GeneratorState& s) {
  s.line_width = Max(D(s.line_width), D(s.line_x));
  ClampLineHeight(s);
  // Empty text has no characters, so the last index becomes -1.
  const double last = Characters(s) - 1;
  s.line_data[gm::last_char] = last;
  SettleLine(s);
  const double bottom = D(s.line_y) + D(s.line_height);
  s.me[gm::height] = Max(D(s.me[gm::height]), bottom);
  s.page_data[gm::last_char] = last;
  s.page_data[gm::height] = bottom;
  // A vertical alignment already set on the model is kept; the element's setting only fills the
  // gap.
  if (IsUndefined(s.me[gm::valign])) s.me[gm::valign] = s.starting_valign;
}

}  // namespace inkstand
