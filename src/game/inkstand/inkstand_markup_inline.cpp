// In-line sprites and surfaces: a sprite asset's name or [surface,id] as a tag places an
// image in the text as one character, centred on the line and wrapped with its word like
// a glyph. A static sprite and a surface are one quad; an animated sprite writes one quad
// per frame at the same place, each carrying the speed, the quad count and its own number
// for the drawing side to pick the frame shown.
#include <cmath>

#include "game/inkstand/inkstand_builtins.h"
#include "game/inkstand/inkstand_markup.h"
#include "game/inkstand/inkstand_markup_tables.h"

namespace inkstand::markup {

namespace {

constexpr int kMaxSpriteFrames = 64;
constexpr double kMaxSpriteSpeed = 4;

RValue Tell(GeneratorState& s, const RValue& buffer) {
  return s.me(inkstand::fn::buffer_tell, buffer);
}

// What an image does to the line before its quads: it is the first item when nothing came
// before it, it advances the line by its width and raises the heights.
void TakeRoom(GeneratorState& s, const RValue& width, const RValue& height) {
  if (s.first_item_x_offset.Kind() == KIND_UNDEFINED) s.first_item_x_offset = 0.0;
  s.char_advance = width;
  if (!s.line_height_fixed) s.line_height = Max(s.line_height, height);
  s.word_height = Max(s.word_height, height);
}

RValue QuadColour(const GeneratorState& s) {
  if (s.cycle_on) return s.cycle_colour;
  return Int64Value(ToInt64(s.text_colour) | int64_t(0xFF000000));
}

// The vertex buffer record of a texture on the current page, with a start position for
// every line of the page so far and the current character (and, per character, word)
// starting at its write position.
void EnterVertexBuffer(GeneratorState& s, const RValue& texture, bool explicitFalse) {
  s.vbuff_data =
      explicitFalse
          ? CallMember(s.self, s.other, s.page_data, gen::member::__find_vertex_buffer, texture, 0)
          : CallMember(s.self, s.other, s.page_data, gen::member::__find_vertex_buffer, texture);
  s.vbuff_buffer = s.vbuff_data[gen::member::buffer];
  s._vbuff_line_start_array = s.vbuff_data[gen::member::line_start_array];
  s.vbuff_tell = Tell(s, s.vbuff_buffer);
  const RValue lines = s.me(inkstand::fn::array_length, s._page_lines_array);
  const RValue starts = s.me(inkstand::fn::array_length, s._vbuff_line_start_array);
  const RValue missing = lines - starts;
  for (int32_t i = 0, n = RValue_ToInt32(&missing); i < n; ++i)
    s.me(inkstand::fn::array_push, s._vbuff_line_start_array, s.vbuff_tell);
  const RValue tell = Tell(s, s.vbuff_buffer);
  s.vbuff_data[gen::member::char_start_tell] = tell;
  if (s.wrap_per_char) {
    s.vbuff_data[gen::member::word_start_tell] = tell;
    s.word_start_x = RValue();
    s.line_width = Max(s.line_width, s.line_x);
    s.word_start_char = Characters(s);
  }
}

// The texture the next quad goes to; a change of texture starts the word there when no
// item of the word has been placed yet.
void UseTexture(GeneratorState& s, const RValue& texture, const RValue& left) {
  if (texture == s.vbuff_texture) return;
  UseVertexBuffer(s, texture, false);
  if (s.word_start_x.Kind() == KIND_UNDEFINED) s.word_start_x = left - s.first_item_x_offset;
}

void PlaceQuad(GeneratorState& s, const RValue& left, const RValue& top, const RValue& right,
               const RValue& bottom) {
  s.quad_left = left;
  s.quad_top = top;
  s.quad_right = right;
  s.quad_bottom = bottom;
  s.quad_slant_offset = 0.25 * s.text_scale * s.text_slant * (bottom - top);
  s.quad_centre_x = 0.5 * (left + right);
  s.quad_centre_y = 0.5 * (top + bottom);
}

}  // namespace

void InlineSprite(GeneratorState& s) {
  const RValue asset = s.me(fn::asset_get_index, s.command_name);
  const RValue itemWidth = s.text_scale * s.me(fn::sprite_get_width, asset);
  const RValue itemHeight = s.text_scale * s.me(fn::sprite_get_height, asset);
  RValue frameCount = s.me(fn::sprite_get_number, asset);
  const RValue spriteX = s.line_x;
  const RValue spriteY = s.line_centre_y - IntegerHalf(itemHeight);
  TakeRoom(s, itemWidth, itemHeight);

  if (kvc::Less(kMaxSpriteFrames, frameCount)) {
    Trace(s, "In-line sprites cannot have more than 64 frames (", s.command_name, ")");
    frameCount = kMaxSpriteFrames;
  }
  RValue firstFrame = 0, speed = 0.1;
  switch (NumberBranch(SpriteFormTable(), ToReal(s.parameter_count))) {
    case 0:
      break;
    case 1:
      firstFrame = Real(s, Parameter(s, 1));
      speed = 0.0;
      break;
    default:
      firstFrame = Real(s, Parameter(s, 1));
      speed = Real(s, Parameter(s, 2));
      break;
  }
  if (kvc::Less(kMaxSpriteSpeed, speed)) {
    Trace(s, "Image speed cannot be more than 4.0 (", speed, ")");
    speed = kMaxSpriteSpeed;
  }
  s.quad_colour = QuadColour(s);
  const bool animated = kvc::Less(0, speed);
  if (!animated) {
    speed = 0.0;
    frameCount = 1;
  } else {
    s.effect_flags = Int64Value(ToInt64(s.effect_flags) | 1);
  }
  const int32_t quads = RValue_ToInt32(&frameCount);

  // Every record the quads will go to learns where this character begins.
  RValue frame = animated ? RValue(0) : firstFrame;
  for (int32_t k = 0; k < quads; ++k) {
    const RValue texture = s.me(fn::sprite_get_texture, asset, frame);
    EnterVertexBuffer(s, texture, true);
    frame = frame + 1;
  }

  const RValue quadScale = s.text_scale * s.font_scale_dist;
  const double speedTerm = 4096 * std::floor(1024 * ToReal(speed));
  frame = firstFrame;
  for (int32_t k = 0; k < quads; ++k) {
    const RValue texture = s.me(fn::sprite_get_texture, asset, frame);
    UseTexture(s, texture, spriteX);
    RValue uvs = s.me(fn::sprite_get_uvs, asset, frame);
    const RValue left = spriteX + *uvs[4] * s.text_scale;
    const RValue top = spriteY + *uvs[5] * s.text_scale;
    PlaceQuad(s, left, top, left + *uvs[6] * itemWidth, top + *uvs[7] * itemHeight);
    const double spriteData = speedTerm + 64.0 * quads + k;
    WriteQuad(s, ToReal(*uvs[0]), ToReal(*uvs[1]), ToReal(*uvs[2]), ToReal(*uvs[3]), spriteData,
              ToReal(quadScale));
    frame = RValue(std::fmod(ToReal(frame) + 1, double(quads)));
  }
  s.effect_flags = Int64Value(ToInt64(s.effect_flags) & ~int64_t(1));
  CountCharacter(s);
}

void InlineSurface(GeneratorState& s) {
  const RValue id = Real(s, Parameter(s, 1));
  const RValue width = s.me(fn::surface_get_width, id);
  if (kvc::Equal(width, -1)) {
    // A dead surface would give a quad of negative size over no texture: it is left out.
    Trace(s, "WARNING! Surface ", id, " does not exist");
    s.char_advance = 0.0;
    return;
  }
  const RValue surfaceWidth = width * s.text_scale;
  const RValue surfaceHeight = s.me(fn::surface_get_height, id) * s.text_scale;
  const RValue surfaceX = s.line_x;
  const RValue surfaceY = s.line_centre_y - IntegerHalf(surfaceHeight);
  TakeRoom(s, surfaceWidth, surfaceHeight);
  s.quad_colour = QuadColour(s);
  const RValue texture = s.me(fn::surface_get_texture, id);
  EnterVertexBuffer(s, texture, false);
  UseTexture(s, texture, surfaceX);
  PlaceQuad(s, surfaceX, surfaceY, surfaceX + surfaceWidth, surfaceY + surfaceHeight);
  WriteQuad(s, 0, 0, 1, 1, 0, ToReal(s.text_scale * s.font_scale_dist));
  CountCharacter(s);
}

}  // namespace inkstand::markup
