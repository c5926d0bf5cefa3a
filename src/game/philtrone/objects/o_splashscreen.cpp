// o_Splashscreen: a fade from black, the object's sprite animated once and held on its
// last frame, a fade to black, then the menu room; a released key or a fresh gamepad
// press skips it at any moment.
#include "core/value_ops.h"
#include "game/philtrone/objects/object_events.h"
#include "game/philtrone/philtrone_vars.h"

using namespace philtrone;

namespace philtrone::var {
namespace {
kvc::Var timerIntroMax("timerIntroMax"), timerIntro("timerIntro"), timerExtroMax("timerExtroMax"),
    timerExtro("timerExtro"), animSpeed("animSpeed"), subimg("subimg"),
    image_number("image_number"), sprite_index("sprite_index");
}  // namespace
}  // namespace philtrone::var

namespace philtrone::fn {
namespace {
kvc::Builtin audio_play_sound("audio_play_sound"), audio_stop_all("audio_stop_all"),
    keyboard_check_released("keyboard_check_released"), room_goto("room_goto"),
    draw_set_colour("draw_set_colour"), draw_set_alpha("draw_set_alpha"),
    draw_rectangle("draw_rectangle"), draw_sprite("draw_sprite");
}  // namespace
}  // namespace philtrone::fn

namespace {

constexpr double kFadeSteps = 80, kAnimSpeed = 0.25;
constexpr double kSplashSound = 6, kSplashPriority = 120;
constexpr double kVkAnyKey = 1, kBlack = 0, kMenuRoom = 3;

// The whole design area in black at an alpha; alpha back to 1.
void Cover(const kvc::Self& me, const kvc::Value& alpha) {
  me(fn::draw_set_colour, kBlack);
  me(fn::draw_set_alpha, alpha);
  me(fn::draw_rectangle, 0.0, 0.0, me.Global(var::screen_w), me.Global(var::screen_h), 0.0);
  me(fn::draw_set_alpha, 1.0);
}

// Gamepad 0 gave a fresh press.
bool PadPressed(const kvc::Self& me) {
  return bool(me.Script(kvl_Script_gamepad_button_pressed_any, 0.0));
}

// The animation has passed its last frame.
bool AnimationOver(const kvc::Self& me) {
  return me[var::image_number] - 1 < me[var::subimg];
}
}  // namespace

PHILTRONE_OBJECT_PRE_CREATE(o_Splashscreen)

RValue& kvl_Object_o_Splashscreen_Create_0(CInstance* self, CInstance* other, RValue& result, int,
                                           RValue**) {
  kvc::Frame frame("kvl_Object_o_Splashscreen_Create_0", self, result);
  kvc::Self me(self, other);
  me[var::timerIntroMax] = kFadeSteps;
  me[var::timerIntro] = me[var::timerIntroMax];
  me[var::timerExtroMax] = kFadeSteps;
  me[var::timerExtro] = me[var::timerExtroMax];
  me[var::animSpeed] = kAnimSpeed;
  me[var::subimg] = 0.0;
  me(fn::audio_play_sound, kSplashSound, kSplashPriority, 0.0);
  return result;
}

RValue& kvl_Object_o_Splashscreen_Step_0(CInstance* self, CInstance* other, RValue& result, int,
                                         RValue**) {
  kvc::Frame frame("kvl_Object_o_Splashscreen_Step_0", self, result);
  kvc::Self me(self, other);
  if (0 < me[var::timerIntro])
    me[var::timerIntro] -= 1;
  else if (AnimationOver(me))
    me[var::timerExtro] -= 1;
  const bool leave = bool(me(fn::keyboard_check_released, kVkAnyKey)) || PadPressed(me) ||
                     !(0 < me[var::timerExtro]);
  if (leave) {
    me(fn::audio_stop_all);
    me(fn::room_goto, kMenuRoom);
    me.Script(kvl_Script_log, "go to menu");
  }
  return result;
}

RValue& kvl_Object_o_Splashscreen_Draw_0(CInstance* self, CInstance* other, RValue& result, int,
                                         RValue**) {
  kvc::Frame frame("kvl_Object_o_Splashscreen_Draw_0", self, result);
  kvc::Self me(self, other);
  if (0 < me[var::timerIntro]) {
    Cover(me, me[var::timerIntro] / me[var::timerIntroMax]);
  } else {
    // The frame advances before it is drawn, and stops once past the last one.
    if (!AnimationOver(me)) me[var::subimg] += me[var::animSpeed];
    me(fn::draw_sprite, me[var::sprite_index], me[var::subimg], me.Global(var::screen_w) / 2.0,
       me.Global(var::screen_h) / 2.0);
  }
  const kvc::Value extroMax = me[var::timerExtroMax];
  if (me[var::timerExtro] < extroMax) Cover(me, (extroMax - me[var::timerExtro]) / extroMax);
  return result;
}
