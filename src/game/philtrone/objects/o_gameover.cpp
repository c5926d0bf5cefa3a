// o_Gameover: a fade to black over the design area for 180 steps, then the title room.
#include "core/value_ops.h"
#include "game/philtrone/objects/object_events.h"
#include "game/philtrone/philtrone_vars.h"

using namespace philtrone;

namespace {
kvc::Var g_timer("timer_gameover"), g_timerMax("timer_gameover_max"), g_screenW("screen_w");
kvc::Builtin g_roomGoto("room_goto"), g_setAlpha("draw_set_alpha"), g_setColour("draw_set_colour"),
    g_drawRectangle("draw_rectangle");

constexpr double kFadeSteps = 180, kBlack = 0, kTitleRoom = 3;
}  // namespace

PHILTRONE_OBJECT_PRE_CREATE(o_Gameover)

RValue& kvl_Object_o_Gameover_Create_0(CInstance* self, CInstance*, RValue& result, int, RValue**) {
  kvc::Frame frame("kvl_Object_o_Gameover_Create_0", self, result);
  kvc::Set(self, g_timerMax, kFadeSteps);
  kvc::Set(self, g_timer, kvc::Get(self, g_timerMax));
  return result;
}

RValue& kvl_Object_o_Gameover_Step_0(CInstance* self, CInstance* other, RValue& result, int,
                                     RValue**) {
  kvc::Frame frame("kvl_Object_o_Gameover_Step_0", self, result);
  kvc::Self me(self, other);
  me[g_timer] -= 1;
  if (!(0 < me[g_timer])) me(g_roomGoto, kTitleRoom);
  return result;
}

RValue& kvl_Object_o_Gameover_Draw_0(CInstance* self, CInstance* other, RValue& result, int,
                                     RValue**) {
  kvc::Frame frame("kvl_Object_o_Gameover_Draw_0", self, result);
  kvc::Self me(self, other);
  me(g_setAlpha, RValue(1) - me[g_timer] / me[g_timerMax]);
  me(g_setColour, kBlack);
  me(g_drawRectangle, 0.0, 0.0, me.Global(g_screenW), me.Global(var::screen_h), 0.0);
  me(g_setAlpha, 1.0);
  return result;
}
