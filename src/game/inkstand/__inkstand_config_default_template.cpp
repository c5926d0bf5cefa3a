// The settings every new text element starts from: the element's constructor runs this
// template on the element as its last step, and the template sets them through the
// element's own setters.
#include "game/inkstand/inkstand_builtins.h"
#include "game/inkstand/inkstand_code.h"
#include "sprite/graphics_builtins.h"

using namespace inkstand;

RValue& kvl_GlobalScript___inkstand_config_default_template(CInstance* self, CInstance*,
                                                            RValue& result, int, RValue**) {
  kvc::Frame frame("kvl_GlobalScript___inkstand_config_default_template", self, result);
  frame.Line(4);
  kvc::BindFunction(self, global::__inkstand_config_default_template,
                    kvl_Script___inkstand_config_default_template);
  return result;
}

// function __inkstand_config_default_template()
// {
//     starting_format(global.__inkstand_default_font, make_colour_rgb(122, 85, 77));
//     align(fa_left, fa_top);
//     blend(c_white, 1);
//     transform(1, 1, 0);
//     origin(0, 0);
//     wrap(160, -1, false);
//     line_height(-1, -1);
//     typewriter_off();
//     page(0);
//     fog(c_white, 0);
//     ignore_command_tags(false);
//     animation_wave(4, 50, 0.2);     animation_shake(2, 0.4);
//     animation_rainbow(0.5, 0.01);   animation_wobble(40, 0.15);
//     animation_pulse(0.4, 0.1);      animation_wheel(1, 0.5, 0.2);
//     animation_cycle(0.3, 180, 255); animation_jitter(0.8, 1.2, 0.4);
// }
RValue& kvl_Script___inkstand_config_default_template(CInstance* self, CInstance* other,
                                                      RValue& result, int, RValue**) {
  kvc::Frame frame("kvl_Script___inkstand_config_default_template", self, result);
  kvc::Self me(self, other);
  kvc::Statics(kvl_Script___inkstand_config_default_template_CodeId.id);
  // Each setter is found by name on self (the element's prototype holds them) and called
  // as a method, with self the element.
  auto call = [&](const kvc::Var& setter, auto... args) {
    kvc::Invoke(self, other, me[setter], args...);
  };
  constexpr double kWhite = 16777215;
  frame.Line(6);
  call(member::starting_format, me.Global(global::__inkstand_default_font),
       RValue(double(Graphics_MakeColourRGB(122, 85, 77))));
  frame.Line(7);
  call(member::align, 0, 0);
  frame.Line(8);
  call(member::blend, kWhite, 1);
  frame.Line(9);
  call(member::transform, 1, 1, 0);
  frame.Line(10);
  call(member::origin, 0, 0);
  frame.Line(11);
  call(member::wrap, 160, -1, 0);
  frame.Line(12);
  call(member::line_height, -1, -1);
  frame.Line(13);
  call(member::typewriter_off);
  frame.Line(14);
  call(member::page, 0);
  frame.Line(15);
  call(member::fog, kWhite, 0);
  frame.Line(16);
  call(member::ignore_command_tags, 0);
  frame.Line(18);
  call(member::animation_wave, 4, 50, 0.2);
  frame.Line(19);
  call(member::animation_shake, 2, 0.4);
  frame.Line(20);
  call(member::animation_rainbow, 0.5, 0.01);
  frame.Line(21);
  call(member::animation_wobble, 40, 0.15);
  frame.Line(22);
  call(member::animation_pulse, 0.4, 0.1);
  frame.Line(23);
  call(member::animation_wheel, 1, 0.5, 0.2);
  frame.Line(24);
  call(member::animation_cycle, 0.3, 180, 255);
  frame.Line(25);
  call(member::animation_jitter, 0.8, 1.2, 0.4);
  return result;
}
