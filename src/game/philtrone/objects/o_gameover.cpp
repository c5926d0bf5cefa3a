// o_Gameover: a fade to black over the design area for 180 steps, then the title room.
#include "core/value_ops.h"
#include "game/philtrone/objects/object_events.h"
#include "game/philtrone/philtrone_vars.h"

using namespace philtrone;

namespace {
kvc::Var g_timer("timer_gameover"), g_timerMax("timer_gameover_max"), g_screenW("screen_w");
kvc::Builtin g_roomGoto("room_goto"), g_setAlpha("draw_set_alpha"),
    g_setColour("draw_set_colour"), g_drawRectangle("draw_rectangle");

constexpr double kFadeSteps = 180, kBlack = 0, kTitleRoom = 3;
}  // namespace

PHILTRONE_OBJECT_PRE_CREATE(o_Gameover)

RValue& kvl_Object_o_Gameover_Create_0(CInstance* self, CInstance*, RValue& result, int,
                                       RValue**) {
  kvc::Frame frame("kvl_Object_o_Gameover_Create_0", self, result);
  kvc::Set(self, g_timerMax, kFadeSteps);
  kvc::Set(self, g_timer, kvc::Get(self, g_timerMax));
  return result;
}

RValue& kvl_Object_o_Gameover_Step_0(CInstance* self, CInstance* other, RValue& result, int,
                                     RValue**) {
  kvc::Frame frame("kvl_Object_o_Gameover_Step_0", self, result);
  kvc::Set(self, g_timer, kvc::Get(self, g_timer) - 1);
  if (!kvc::Less(RValue(0), kvc::Get(self, g_timer)))
    kvc::Call(g_roomGoto, self, other, kTitleRoom);
  return result;
}

RValue& kvl_Object_o_Gameover_Draw_0(CInstance* self, CInstance* other, RValue& result, int,
                                     RValue**) {
  kvc::Frame frame("kvl_Object_o_Gameover_Draw_0", self, result);
  kvc::Call(g_setAlpha, self, other,
            RValue(1) - kvc::Get(self, g_timer) / kvc::Get(self, g_timerMax));
  kvc::Call(g_setColour, self, other, kBlack);
  kvc::Call(g_drawRectangle, self, other, 0.0, 0.0, kvc::Get(kvc::Global(), g_screenW),
            kvc::Get(kvc::Global(), var::screen_h), 0.0);
  kvc::Call(g_setAlpha, self, other, 1.0);
  return result;
}
