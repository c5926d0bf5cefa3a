// The model generator's state and its phases. `kvl_Script___inkstand_generate_model`
// turns an element's marked-up text into the pages, lines, events and vertex buffers of
// the model it runs on. The phases below share one record of script values and talk to
// each other only through it and through the model's records; each phase has its own
// translation unit (__inkstand_generate_model_*.cpp, inkstand_generator_tags.cpp).
//
// One pass of the main loop reads one byte of the work buffer and runs, in order:
//   ReadCharacter       what the byte is: end, command tag, newline, space, control, glyph
//   LayGlyph            decode the character, look its glyph up, write its quad
//   WrapLine            whether the line ends here, moving the wrapped word or character
//   CloseLineAndPage    close the line, break the page when due, advance the caret
// and after the loop: EndOfText, AlignAndBound, then for every page's vertex buffer
// FinishVertexBuffer and the building of the GPU buffer.
#pragma once
#include <cstdint>

#include "core/rvalue.h"

class CInstance;
class IBuffer;

namespace inkstand {

// Every field is a script value (numbers are doubles, flags 0 and 1), named as the
// generator's scripts name them. The handles at the end are the call's own. Assign zero
// as 0.0: a plain literal 0 would pick the value's string assignment.
struct GeneratorState {
  // ---- Settings, fixed for the call
  RValue model_max_width;
  RValue model_max_height;
  RValue wrap_no_pages;
  RValue line_height_min;
  RValue line_height_max;
  RValue line_height_fixed = 0;
  RValue half_line_height;
  RValue starting_colour;
  RValue starting_font;
  RValue starting_halign;
  RValue starting_valign;
  RValue wrap_per_char;
  RValue freeze;
  RValue ignore_command_tags;
  RValue text_buffer;

  // ---- Current font
  RValue font_name;
  RValue font_data;
  RValue font_glyphs_map;
  RValue font_glyphs_array;
  RValue font_glyph_min;
  RValue font_glyph_max;
  RValue font_msdf_range;
  RValue font_scale_dist;
  RValue font_space_width;
  RValue font_line_height;
  RValue glyph_data;

  // ---- Current format
  RValue text_colour;
  RValue effect_flags = 0;
  RValue text_scale = 1;
  RValue text_slant = 0;
  RValue cycle_on = 0;
  RValue cycle_colour = 0;
  RValue text_halign;
  RValue pending_halign;
  RValue pending_valign;

  // ---- Layout position
  RValue page_data;
  RValue _page_lines_array;
  RValue _page_vbuffs_array;
  RValue line_data;
  RValue line_x = 0;
  RValue line_y = 0;
  RValue line_centre_y = 0;
  RValue line_width = 0;
  RValue line_height = 0;
  RValue line_has_space = 0;
  RValue word_height = 0;
  RValue word_start_char = 0;
  RValue word_start_x;
  RValue first_item_x_offset;
  RValue char_advance = 0;
  RValue line_break_pending = 0;
  RValue page_break_pending = 0;
  RValue model_overflowed = 0;

  // ---- Command tags
  RValue tag_start = -1;
  RValue parameter_count = 0;
  RValue parameter_array;
  RValue command_name;
  RValue char_write = 1;
  RValue character_code = 0;
  RValue character_delay_value;
  int32_t loop_budget = 0;

  // ---- Vertex buffer in use
  RValue vbuff_texture;
  RValue vbuff_data;
  RValue vbuff_buffer;
  RValue _vbuff_line_start_array;
  RValue vbuff_tell;
  RValue quad_buffer;

  // ---- Quad working values, shared by glyphs, in-line sprites and surfaces
  RValue quad_left;
  RValue quad_top;
  RValue quad_right;
  RValue quad_bottom;
  RValue quad_centre_x;
  RValue quad_centre_y;
  RValue quad_slant_offset;
  RValue quad_colour;

  // ---- Wrapping, line closing and the final passes
  RValue wrap_x_offset = 0;
  RValue move_from_tell;
  RValue move_to_tell;
  RValue page_index = 0;
  RValue vbuff_index = 0;
  RValue pass_vbuff_data;

  // ---- The library globals, looked up once per call
  RValue g_buffer;               // __inkstand_buffer
  RValue g_character_delay;      // __inkstand_character_delay
  RValue g_character_delay_map;  // __inkstand_character_delay_map
  RValue g_effects;              // __inkstand_effects
  RValue g_effects_slash;        // __inkstand_effects_slash
  RValue g_font_data;            // __inkstand_font_data
  RValue g_typewriter_events;    // __inkstand_typewriter_events
  RValue g_colours;              // __inkstand_colours
  RValue g_hex_min;              // __inkstand_hex_min
  RValue g_hex_max;              // __inkstand_hex_max
  RValue g_hex_array;            // __inkstand_hex_array

  // ---- The call
  CInstance* self = nullptr;  // the model being built
  CInstance* other = nullptr;
  RValue model;             // self as a value, for records' fields and methods
  RValue element;           // the element whose text is laid out
  IBuffer* text = nullptr;  // the work buffer behind text_buffer
  IBuffer* quad = nullptr;  // the buffer behind quad_buffer
};

// What step 3 of a pass (the byte's handling) leaves the pass to do next.
enum class PassStep {
  kEnd,       // a zero byte: the loop ends
  kPassEnds,  // the byte was consumed: the pass ends here
  kPlain,     // an ordinary byte: newline, space, control or character tests follow
  kGlyph,     // lay the byte as a glyph (char_write still 1)
  kWrapTest,  // go on at the wrapping test with no glyph (char_write 0)
};

// ---- Command tags (inkstand_generator_tags.cpp)
// Called by ReadCharacter for every byte read while a tag is open (tag_start >= 0) and
// for an opening "[" when ignore_command_tags is not set; `character_code` holds the byte
// and the work buffer's read position is just after it. Answers kPlain when it leaves
// the byte to the character loop as an ordinary character; otherwise kPassEnds, kGlyph
// (a "[" to be laid as a literal glyph) or kWrapTest (a command ran and its after-command
// step is done).
PassStep ReadCommandTag(GeneratorState& s);

// ---- Phases, in pass order
// Set-up: settings, first page and line, the text in the work buffer. False when the
// font has no space glyph and nothing was built (the generator's result is undefined).
bool SetUpGeneration(GeneratorState& s, CInstance* model, CInstance* other, const RValue& element);
// The main loop: one pass a byte until the text, its budget or the page room ends.
void LayOutText(GeneratorState& s);
// Reads one byte and handles it (end, tag, newline, space, control byte, character).
PassStep ReadCharacter(GeneratorState& s);
// Decodes the character that starts at character_code and looks its glyph up.
void DecodeCharacter(GeneratorState& s);
// Writes the quad of glyph_data, counts the character, measures line and word.
void LayGlyph(GeneratorState& s);
// The wrapping test; true when the line ends in this pass (its vertices already moved).
bool WrapLine(GeneratorState& s);
// Closes the line when it ends, breaks the page when due and advances the caret. False
// when a page break fell due with wrap_no_pages set: generation stops.
bool CloseLineAndPage(GeneratorState& s, bool lineEnds);
// After the loop: the last line and page, the model's vertical alignment.
void EndOfText(GeneratorState& s);
// Horizontal bounds of every page and of the model, pinned alignments.
void AlignAndBound(GeneratorState& s);
// The finishing of pass_vbuff_data on page_data: font kinds, alignment shift, line y.
void FinishVertexBuffer(GeneratorState& s);
// The vertex pass over every page: finishing, building and cleaning up.
void BuildPages(GeneratorState& s);
// The whole generation with the model as self; the generator's result.
RValue GenerateModel(CInstance* model, CInstance* other, const RValue& element);

// ---- Steps other phases share
// Reads the current font's glyph tables from font_data (font_glyphs_map ...
// font_scale_dist).
void LoadFontFields(GeneratorState& s);
// The character delay rule for character_code at the model's current character count.
void ApplyCharacterDelay(GeneratorState& s);
// Writes the six vertices of the quad in quad_left ... quad_colour into quad_buffer with
// the given uvs, sprite value and scale (glyphs, in-line sprites and surfaces).
void WriteQuad(GeneratorState& s, double u0, double v0, double u1, double v1, double sprite_data,
               double quad_scale);
// Makes the record of `texture` on the page the one that receives quads, padding its
// line starts to the page's lines (`forText`: a record sized for glyphs).
void UseVertexBuffer(GeneratorState& s, const RValue& texture, bool forText);
// The integer half of a number: truncated to an integer, then halved toward zero.
double IntegerHalf(const RValue& value);

}  // namespace inkstand
