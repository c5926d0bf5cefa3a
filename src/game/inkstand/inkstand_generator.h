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
#include "vm/compiled.h"

class CInstance;
class IBuffer;

namespace inkstand {

// Every field is a script value (numbers are doubles, flags 0 and 1), named as the
// generator's scripts name them. The handles at the end are the call's own.
struct GeneratorState {
  // ---- Settings, fixed for the call
  kvc::Value model_max_width;
  kvc::Value model_max_height;
  kvc::Value wrap_no_pages;
  kvc::Value line_height_min;
  kvc::Value line_height_max;
  kvc::Value line_height_fixed = 0;
  kvc::Value half_line_height;
  kvc::Value starting_colour;
  kvc::Value starting_font;
  kvc::Value starting_halign;
  kvc::Value starting_valign;
  kvc::Value wrap_per_char;
  kvc::Value freeze;
  kvc::Value ignore_command_tags;
  kvc::Value text_buffer;

  // ---- Current font
  kvc::Value font_name;
  kvc::Value font_data;
  RValue font_glyphs_map;
  RValue font_glyphs_array;
  kvc::Value font_glyph_min;
  kvc::Value font_glyph_max;
  kvc::Value font_msdf_range;
  kvc::Value font_scale_dist;
  kvc::Value font_space_width;
  kvc::Value font_line_height;
  RValue glyph_data;

  // ---- Current format
  kvc::Value text_colour;
  kvc::Value effect_flags = 0;
  kvc::Value text_scale = 1;
  kvc::Value text_slant = 0;
  kvc::Value cycle_on = 0;
  kvc::Value cycle_colour = 0;
  kvc::Value text_halign;
  kvc::Value pending_halign;
  kvc::Value pending_valign;

  // ---- Layout position
  kvc::Value page_data;
  RValue _page_lines_array;
  RValue _page_vbuffs_array;
  kvc::Value line_data;
  kvc::Value line_x = 0;
  kvc::Value line_y = 0;
  kvc::Value line_centre_y = 0;
  kvc::Value line_width = 0;
  kvc::Value line_height = 0;
  kvc::Value line_has_space = 0;
  kvc::Value word_height = 0;
  kvc::Value word_start_char = 0;
  kvc::Value word_start_x;
  kvc::Value first_item_x_offset;
  kvc::Value char_advance = 0;
  kvc::Value line_break_pending = 0;
  kvc::Value page_break_pending = 0;
  kvc::Value model_overflowed = 0;

  // ---- Command tags
  kvc::Value tag_start = -1;
  kvc::Value parameter_count = 0;
  RValue parameter_array;
  kvc::Value command_name;
  kvc::Value char_write = 1;
  kvc::Value character_code = 0;
  kvc::Value character_delay_value;
  int32_t loop_budget = 0;

  // ---- Vertex buffer in use
  kvc::Value vbuff_texture;
  kvc::Value vbuff_data;
  kvc::Value vbuff_buffer;
  RValue _vbuff_line_start_array;
  kvc::Value vbuff_tell;
  kvc::Value quad_buffer;

  // ---- Quad working values, shared by glyphs, in-line sprites and surfaces
  kvc::Value quad_left;
  kvc::Value quad_top;
  kvc::Value quad_right;
  kvc::Value quad_bottom;
  kvc::Value quad_centre_x;
  kvc::Value quad_centre_y;
  kvc::Value quad_slant_offset;
  kvc::Value quad_colour;

  // ---- Wrapping, line closing and the final passes
  kvc::Value wrap_x_offset = 0;
  kvc::Value move_from_tell;
  kvc::Value move_to_tell;
  kvc::Value page_index = 0;
  kvc::Value vbuff_index = 0;
  kvc::Value pass_vbuff_data;

  // ---- The library globals, looked up once per call
  kvc::Value g_buffer;               // __inkstand_buffer
  kvc::Value g_character_delay;      // __inkstand_character_delay
  kvc::Value g_character_delay_map;  // __inkstand_character_delay_map
  kvc::Value g_effects;              // __inkstand_effects
  kvc::Value g_effects_slash;        // __inkstand_effects_slash
  kvc::Value g_font_data;            // __inkstand_font_data
  kvc::Value g_typewriter_events;    // __inkstand_typewriter_events
  kvc::Value g_colours;              // __inkstand_colours
  kvc::Value g_hex_min;              // __inkstand_hex_min
  kvc::Value g_hex_max;              // __inkstand_hex_max
  kvc::Value g_hex_array;            // __inkstand_hex_array

  // ---- The call
  CInstance* self = nullptr;  // the model being built
  CInstance* other = nullptr;
  kvc::Self me{self, other};  // the model's variables, built-ins called with self and other
  kvc::Value model;           // self as a value, for records' fields and methods
  kvc::Value element;         // the element whose text is laid out
  IBuffer* text = nullptr;    // the work buffer behind text_buffer
  IBuffer* quad = nullptr;    // the buffer behind quad_buffer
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
