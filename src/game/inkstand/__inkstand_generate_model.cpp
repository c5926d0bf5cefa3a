// The model generator: lays an element's marked-up text out into the model it runs on.
// Set-up reads the element's settings and puts the text into the library's work buffer;
// the main loop reads one byte a pass; the finishing closes the last line and page,
// aligns the lines and builds every page's vertex buffers.
#include "game/inkstand/inkstand_bezier.h"
#include "game/inkstand/inkstand_code.h"
#include "game/inkstand/inkstand_generator_steps.h"

using namespace inkstand;

// Lays out one element by passing a single GeneratorState, local to GenerateModel, through fixed
// stages. SetUpGeneration must succeed first, since the later stages rely on its font, page and
// line. LayOutText then takes each pass through ReadCharacter, DecodeCharacter and LayGlyph for a
// glyph, then WrapLine and CloseLineAndPage. EndOfText settles the last line before AlignAndBound
// measures widths, and BuildPages comes last because its shifts need those extents. The text
// itself sits in a work buffer shared by the whole library, so it is valid only during the run.
RValue& kvl_GlobalScript___inkstand_generate_model(CInstance* self, CInstance*, RValue& result, int,
                                                   RValue**) {
  kvc::Frame frame("kvl_GlobalScript___inkstand_generate_model", self, result);
  frame.Line(1);
  kvc::BindFunction(self, gg::__inkstand_generate_model, kvl_Script___inkstand_generate_model);
  return result;
}

// function __inkstand_generate_model(_element): self is the model being built.
RValue& kvl_Script___inkstand_generate_model(CInstance* self, CInstance* other, RValue& result,
                                             int argc, RValue** args) {
  kvc::Frame frame("kvl_Script___inkstand_generate_model", self, result);
  result = GenerateModel(self, other, kvc::Arg(argc, args, 0));
  return result;
}

namespace inkstand {

using namespace gen;

namespace {

kvc::Value Lib(const GeneratorState& s, const kvc::Var& var) {
  return s.me.Global(var);
}

// The glyph record of the space in the current font, or undefined.
RValue SpaceGlyph(GeneratorState& s) {
  if (IsUndefined(s.font_glyphs_array)) return s.me(gf::ds_map_find_value, s.font_glyphs_map, 32);
  // The dense array begins at the font's lowest code, so the space, code 32, sits at 32 -
  // glyph_min: slot 0 when the minimum is 32.
  return *s.font_glyphs_array[int32_t(32 - RValue_ToInt64(&s.font_glyph_min.Raw()))];
}

}  // namespace

// Copies the look-up fields out of font_data, and DecodeCharacter reads only these copies. It must
// run again whenever font_data changes, or characters would still be looked up in the previous
// font.
void LoadFontFields(GeneratorState& s) {
  s.font_glyphs_map = s.font_data[gm::glyphs_map];
  s.font_glyphs_array = s.font_data[gm::glyphs_array];
  s.font_glyph_min = s.font_data[gm::glyph_min];
  s.font_glyph_max = s.font_data[gm::glyph_max];
  s.font_msdf_range = s.font_data[gm::msdf_range];
  s.font_scale_dist = s.font_data[gm::scale_dist];
}

// Returns false when there is no usable font or the font has no space glyph; nothing has been laid
// out by then and no page has been created.
bool SetUpGeneration(GeneratorState& s, CInstance* model, CInstance* other, const RValue& element) {
  s.self = model;
  s.other = other;
  s.model = RValue(kvc::Self(model));
  s.element = element;
  s.g_buffer = Lib(s, gg::__inkstand_buffer);
  s.g_character_delay = Lib(s, gg::__inkstand_character_delay);
  s.g_character_delay_map = Lib(s, gg::__inkstand_character_delay_map);
  s.g_effects = Lib(s, gg::__inkstand_effects);
  s.g_effects_slash = Lib(s, gg::__inkstand_effects_slash);
  s.g_font_data = Lib(s, gg::__inkstand_font_data);
  s.g_typewriter_events = Lib(s, gg::__inkstand_typewriter_events);
  s.g_colours = Lib(s, gg::__inkstand_colours);
  s.g_hex_min = Lib(s, gg::__inkstand_hex_min);
  s.g_hex_max = Lib(s, gg::__inkstand_hex_max);
  s.g_hex_array = Lib(s, gg::__inkstand_hex_array);

  // The element's settings; the wrap limits shrink with the model's fit scale.
  s.model_max_width = s.element[gm::wrap_max_width] / s.me[gm::fit_scale];
  // Dividing puts the limit in unscaled units: a height of 100 at a fit scale of 0.5 allows 200. A
  // setting of -1 stays negative under a positive scale, and a negative limit means none.
  s.model_max_height = s.element[gm::wrap_max_height] / s.me[gm::fit_scale];
  s.wrap_no_pages = s.element[gm::wrap_no_pages];
  s.line_height_min = s.element[gm::line_height_min];
  s.line_height_max = s.element[gm::line_height_max];
  s.starting_colour =
      s.me.Script(kvl_Script___inkstand_process_colour, s.element[gm::starting_colour]);
  s.starting_font = s.element[gm::starting_font];
  s.starting_halign = s.element[gm::starting_halign];
  s.starting_valign = s.element[gm::starting_valign];
  s.wrap_per_char = s.element[gm::wrap_per_char];
  s.freeze = s.element[gm::freeze];
  s.ignore_command_tags = s.element[gm::__ignore_command_tags];
  Bezier_SetUp(s);  // a curve the text follows replaces the wrap width by its length

  if (IsUndefined(s.starting_font)) {
    s.me.Script(kvl_Script___inkstand_error,
                "The default font has not been set\nCheck that you've added fonts to "
                "Inkstand (inkstand_font_add() / inkstand_font_add_from_sprite() etc.)");
    return false;
  }
  s.font_data = s.me.Script(kvl_Script___inkstand_get_font_data, s.starting_font);
  if (IsUndefined(s.font_data)) return false;
  LoadFontFields(s);
  s.vbuff_texture = RValue();
  s.glyph_data = SpaceGlyph(s);
  if (IsUndefined(s.glyph_data)) {
    s.me.Script(kvl_Script___inkstand_error,
                "The space character is missing from font definition for \"", s.starting_font,
                "\"");
    return false;
  }
  // The space's record doubles as the font's metrics: slot 3 gives the line height and slot 2 the
  // space's width, both before text_scale is applied.
  s.font_line_height = *s.glyph_data[3];
  s.font_space_width = *s.glyph_data[2];
  // The height limits count as the numbers they hold.
  const kvc::Value heightMin = D(s.line_height_min);
  if (heightMin < 0) s.line_height_min = 0.0;
  const kvc::Value heightMax = D(s.line_height_max);
  // Heights are fixed when a maximum is given and does not exceed the minimum: 20 and 20 give
  // fixed lines with a half height of 10. The pair -1 and -1 gives a minimum of 0, no maximum and
  // variable heights.
  if (!(heightMax < 0) && !(heightMax > D(s.line_height_min))) {
    s.line_height_fixed = 1;
    s.half_line_height = IntegerHalf(s.line_height_min);
  } else {
    s.line_height_fixed = 0.0;
  }
  s.parameter_array = s.me(gf::NewKVLArray);

  // The first page and line, and the starting format.
  s.word_start_char = 0.0;
  s.word_height = 0.0;
  s.word_start_x = RValue();
  s.page_data = CallMember(model, other, s.model, gm::__new_page);
  // These two handles mirror page_data and must be replaced together with it, as NewPage and
  // BuildPages do.
  s._page_lines_array = s.page_data[gm::lines_array];
  s._page_vbuffs_array = s.page_data[gm::vertex_buffer_array];
  s.line_has_space = 0.0;
  s.line_width = 0.0;
  s.line_height = s.line_height_min;
  s.line_data = CallMember(model, other, s.page_data, gm::__new_line);
  s.line_data[gm::width] = s.line_width;
  s.line_data[gm::height] = s.line_height;
  s.line_data[gm::halign] = s.starting_halign;
  s.line_x = 0.0;
  // With variable heights the centre stays 0 during layout, because a line's y is known only when
  // it closes; FinishVertexBuffer adds it afterwards.
  s.line_centre_y = bool(s.line_height_fixed) ? s.half_line_height : kvc::Value(0);
  s.line_y = 0.0;
  s.font_name = s.starting_font;
  s.text_colour = s.starting_colour;
  s.text_halign = s.starting_halign;
  s.effect_flags = 0.0;
  s.text_scale = 1;
  s.text_slant = 0.0;
  s.cycle_on = 0.0;
  s.cycle_colour = 0.0;
  s.pending_halign = RValue();
  s.pending_valign = RValue();
  s.model_overflowed = 0.0;
  // A value of 0 or more tells ReadCharacter that a command tag is open, so -1 stands for no tag.
  s.tag_start = -1;
  s.parameter_count = 0.0;
  s.command_name = "";
  s.line_break_pending = 0.0;
  s.page_break_pending = 0.0;
  s.char_advance = 0.0;
  s.char_write = 1;
  s.first_item_x_offset = RValue();

  // The text goes into the work buffer with its terminating zero.
  s.text_buffer = s.g_buffer;
  const RValue text = s.element[gm::text];
  s.me(gf::buffer_seek, s.text_buffer, double(buffer_seek_start), 0);
  s.me(gf::buffer_write, s.text_buffer, double(buffer_string), text);
  // Writing leaves the position behind the terminating zero, and ReadByte continues from the
  // buffer's cursor, so it has to go back to the first byte.
  s.me(gf::buffer_seek, s.text_buffer, double(buffer_seek_start), 0);
  const RValue length = s.me(gf::string_byte_length, text);
  // One pass for each byte and one for the zero: "abc" gives 4, three characters bring it to 1,
  // and the fourth pass reads the zero and ends the loop.
  s.loop_budget = int32_t(RValue_ToInt64(&length) + 1);
  s.text = BufferOf(s.text_buffer);
  return true;
}

// Converts to an integer first and then halves towards zero, so 7 gives 3 and -7 gives -3. Line
// centres and alignment offsets therefore stay whole numbers.
double IntegerHalf(const RValue& value) {
  return double(RValue_ToInt64(&value) / 2);
}

// The event is stamped with the model's character count at the time of the call. Space raises the
// count first, so a space at index 5 puts its delay at 6. A missing, zero or negative delay adds
// no event.
void ApplyCharacterDelay(GeneratorState& s) {
  if (!s.g_character_delay) return;
  s.character_delay_value = s.me(gf::ds_map_find_value, s.g_character_delay_map, s.character_code);
  if (IsUndefined(s.character_delay_value)) return;
  const kvc::Value delay = D(s.character_delay_value);
  if (!(delay > 0)) return;
  CallMember(s.self, s.other, s.model, gm::__new_event, s.me[gm::characters], "delay",
             s.me(gf::NewKVLArray, s.character_delay_value));
}

void BuildPages(GeneratorState& s) {
  RValue pages = s.me[gm::pages_array];
  const RValue pageCount = s.me(gf::array_length, pages);
  for (int32_t p = 0; p < RValue_ToInt32(&pageCount); ++p) {
    s.page_index = p;
    s.page_data = *pages[p];
    s._page_lines_array = s.page_data[gm::lines_array];
    s._page_vbuffs_array = s.page_data[gm::vertex_buffer_array];
    const RValue count = s.me(gf::array_length, s._page_vbuffs_array);
    for (int32_t v = 0; v < RValue_ToInt32(&count); ++v) {
      s.vbuff_index = v;
      s.pass_vbuff_data = *s._page_vbuffs_array[v];
      // FinishVertexBuffer takes its record and lines from the state set just above, and the
      // vertices need their final positions before the build uses them.
      FinishVertexBuffer(s);
      CallMember(s.self, s.other, s.pass_vbuff_data, gm::__build_vertex_buffer, s.freeze);
    }
    CallMember(s.self, s.other, s.page_data, gm::__clean_up, 1);
  }
}

void LayOutText(GeneratorState& s) {
  while (s.loop_budget > 0) {
    const PassStep step = ReadCharacter(s);
    if (step == PassStep::kEnd) break;
    // Skips the wrap and page tests as well as the glyph; spaces and newlines return kWrapTest
    // instead and still reach them.
    if (step == PassStep::kPassEnds) continue;
    if (step == PassStep::kGlyph && bool(s.char_write)) {
      DecodeCharacter(s);
      LayGlyph(s);
    }
    const bool lineEnds = WrapLine(s);
    if (!CloseLineAndPage(s, lineEnds)) break;
  }
}

// Returns undefined when set-up fails, 0 when the text overflowed with paging off, and 1
// otherwise. An overflow only stops the loop: the text laid so far is still closed, aligned and
// built.
RValue GenerateModel(CInstance* model, CInstance* other, const RValue& element) {
  GeneratorState s;
  if (!SetUpGeneration(s, model, other, element)) return RValue();
  LayOutText(s);
  EndOfText(s);
  AlignAndBound(s);
  BuildPages(s);
  return bool(s.model_overflowed) ? RValue(0) : RValue(1);
}

}  // namespace inkstand
