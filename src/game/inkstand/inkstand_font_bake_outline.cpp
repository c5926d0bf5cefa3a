// Baking an outlined copy of a font: the outline shader gets the outline's size, sample
// count and colour, and the shader bake draws every glyph through it with the cells and
// advances grown by the outline size.
#include "core/value_convert.h"
#include "game/inkstand/inkstand_code.h"
#include "game/inkstand/inkstand_font_names.h"

using namespace inkstand;

RValue& kvl_GlobalScript_inkstand_font_bake_outline(CInstance* self, CInstance*, RValue& result,
                                                    int, RValue**) {
  kvc::Frame frame("kvl_GlobalScript_inkstand_font_bake_outline", self, result);
  frame.Line(12);
  kvc::BindFunction(self, global::inkstand_font_bake_outline,
                    kvl_Script_inkstand_font_bake_outline);
  return result;
}

namespace {

constexpr double kOutlineShader = 0;
constexpr double kEmptyBorder = 2;

}  // namespace

// function inkstand_font_bake_outline(_source_font_name, _new_font_name, _outline_size,
//                                     _outline_samples, _outline_colour, _smooth)
// {
//     if (is_string(_outline_colour)) { ... }
//     shader_set(__inkstand_shd_outline);
//     shader_set_uniform_i(shader_get_uniform(shader_current(), "u_iOutlineSize"), _outline_size);
//     ...
//     shader_reset();
//     inkstand_font_bake_shader(_source_font_name, _new_font_name, __inkstand_shd_outline, 2,
//                               _outline_size, _outline_size, _outline_size, _outline_size,
//                               _outline_size, _smooth);
// }
RValue& kvl_Script_inkstand_font_bake_outline(CInstance* self, CInstance* other, RValue& result,
                                              int argc, RValue** args) {
  kvc::Frame frame("kvl_Script_inkstand_font_bake_outline", self, result);
  kvc::Self me(self, other);
  kvc::Statics(kvl_Script_inkstand_font_bake_outline_CodeId.id);
  const RValue& source = kvc::Arg(argc, args, 0);
  const RValue& target = kvc::Arg(argc, args, 1);
  const RValue& size = kvc::Arg(argc, args, 2);
  const RValue& samples = kvc::Arg(argc, args, 3);
  const RValue& smooth = kvc::Arg(argc, args, 5);
  RValue colour = kvc::Arg(argc, args, 4);

  frame.Line(14);
  if (me(fn::is_string, colour)) {
    const RValue found = me(fn::ds_map_find_value, me.Global(global::__inkstand_colours), colour);
    if (kvc::Equal(found, kvc::Undefined())) {
      frame.Line(18);
      me.Script(kvl_Script___inkstand_error, "Colour \"", colour, "\" not recognised");
      return result;
    }
    colour = found;
  }

  frame.Line(24);
  me(fn::shader_set, kOutlineShader);
  auto uniform = [&](const char* name) {
    return me(fn::shader_get_uniform, me(fn::shader_current), name);
  };
  frame.Line(25);
  me(fn::shader_set_uniform_i, uniform("u_iOutlineSize"), size);
  frame.Line(26);
  me(fn::shader_set_uniform_i, uniform("u_iOutlineSamples"), samples);
  frame.Line(27);
  // The colour built-ins' fast paths, each converting the colour on its own.
  const double red = double(RValue_ToInt64(&colour) & 255) / 255.0;
  const double green = double((RValue_ToInt64(&colour) >> 8) & 255) / 255.0;
  const double blue = double((RValue_ToInt64(&colour) >> 16) & 255) / 255.0;
  me(fn::shader_set_uniform_f, uniform("u_vOutlineColor"), red, green, blue);
  frame.Line(28);
  me(fn::shader_reset);

  frame.Line(30);
  me.Script(kvl_Script_inkstand_font_bake_shader, source, target, kOutlineShader, kEmptyBorder,
            size, size, size, size, size, smooth);
  return result;
}
