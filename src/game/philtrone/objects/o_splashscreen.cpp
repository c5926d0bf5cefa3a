// o_Splashscreen: a fade from black, the object's sprite animated once and held on its
// last frame, a fade to black, then the menu room; a released key or a fresh gamepad
// press skips it at any moment.
#include "core/value_ops.h"
#include "game/philtrone/objects/object_events.h"
#include "game/philtrone/philtrone_vars.h"

using namespace philtrone;

namespace {
kvc::Var g_introMax("timerIntroMax"), g_intro("timerIntro"), g_extroMax("timerExtroMax"),
    g_extro("timerExtro"), g_animSpeed("animSpeed"), g_subimg("subimg"),
    g_imageNumber("image_number"), g_spriteIndex("sprite_index"), g_screenW("screen_w");
kvc::Builtin g_playSound("audio_play_sound"), g_stopAll("audio_stop_all"),
    g_keyReleased("keyboard_check_released"), g_roomGoto("room_goto"),
    g_setColour("draw_set_colour"), g_setAlpha("draw_set_alpha"), g_drawRectangle("draw_rectangle"),
    g_drawSprite("draw_sprite");

constexpr double kFadeSteps = 80, kAnimSpeed = 0.25;
constexpr double kSplashSound = 6, kSplashPriority = 120;
constexpr double kVkAnyKey = 1, kBlack = 0, kMenuRoom = 3;

// The whole design area in black at an alpha; alpha back to 1.
void Cover(CInstance* self, CInstance* other, const RValue& alpha) {
  kvc::Self me(self, other);
  me(g_setColour, kBlack);
  me(g_setAlpha, alpha);
  me(g_drawRectangle, 0.0, 0.0, me.Global(g_screenW), me.Global(var::screen_h), 0.0);
  me(g_setAlpha, 1.0);
}

// Gamepad 0 gave a fresh press.
bool PadPressed(CInstance* self, CInstance* other) {
  kvc::Self me(self, other);
  return bool(me.Script(kvl_Script_gamepad_button_pressed_any, 0.0));
}

// The animation has passed its last frame.
bool AnimationOver(CInstance* self) {
  return kvc::Less(kvc::Get(self, g_imageNumber) - 1, kvc::Get(self, g_subimg));
}
}  // namespace

PHILTRONE_OBJECT_PRE_CREATE(o_Splashscreen)

RValue& kvl_Object_o_Splashscreen_Create_0(CInstance* self, CInstance* other, RValue& result, int,
                                           RValue**) {
  kvc::Frame frame("kvl_Object_o_Splashscreen_Create_0", self, result);
  kvc::Self me(self, other);
  me[g_introMax] = kFadeSteps;
  me[g_intro] = me[g_introMax];
  me[g_extroMax] = kFadeSteps;
  me[g_extro] = me[g_extroMax];
  me[g_animSpeed] = kAnimSpeed;
  me[g_subimg] = 0.0;
  me(g_playSound, kSplashSound, kSplashPriority, 0.0);
  return result;
}

RValue& kvl_Object_o_Splashscreen_Step_0(CInstance* self, CInstance* other, RValue& result, int,
                                         RValue**) {
  kvc::Frame frame("kvl_Object_o_Splashscreen_Step_0", self, result);
  kvc::Self me(self, other);
  if (0 < me[g_intro])
    me[g_intro] -= 1;
  else if (AnimationOver(self))
    me[g_extro] -= 1;
  const bool leave =
      bool(me(g_keyReleased, kVkAnyKey)) || PadPressed(self, other) || !(0 < me[g_extro]);
  if (leave) {
    me(g_stopAll);
    me(g_roomGoto, kMenuRoom);
    me.Script(kvl_Script_log, RValue("go to menu"));
  }
  return result;
}

RValue& kvl_Object_o_Splashscreen_Draw_0(CInstance* self, CInstance* other, RValue& result, int,
                                         RValue**) {
  kvc::Frame frame("kvl_Object_o_Splashscreen_Draw_0", self, result);
  kvc::Self me(self, other);
  if (0 < me[g_intro]) {
    Cover(self, other, me[g_intro] / me[g_introMax]);
  } else {
    // The frame advances before it is drawn, and stops once past the last one.
    if (!AnimationOver(self)) me[g_subimg] += me[g_animSpeed];
    me(g_drawSprite, me[g_spriteIndex], me[g_subimg], me.Global(g_screenW) / 2.0,
       me.Global(var::screen_h) / 2.0);
  }
  const RValue extroMax = me[g_extroMax];
  if (me[g_extro] < extroMax) Cover(self, other, (extroMax - me[g_extro]) / extroMax);
  return result;
}
