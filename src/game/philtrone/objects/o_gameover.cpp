// o_Gameover: a fade to black over the design area for 180 steps, then the title room.
#include "core/value_ops.h"
#include "game/philtrone/objects/object_events.h"
#include "game/philtrone/philtrone_vars.h"

using namespace philtrone;

namespace philtrone::var {
namespace {
kvc::Var timer_gameover("timer_gameover"), timer_gameover_max("timer_gameover_max");
}  // namespace
}  // namespace philtrone::var

namespace philtrone::fn {
namespace {
kvc::Builtin room_goto("room_goto"), draw_set_alpha("draw_set_alpha"),
    draw_set_colour("draw_set_colour"), draw_rectangle("draw_rectangle");
}  // namespace
}  // namespace philtrone::fn

namespace {

constexpr double kFadeSteps = 180, kBlack = 0, kTitleRoom = 3;
}  // namespace

PHILTRONE_OBJECT_PRE_CREATE(o_Gameover)

RValue& kvl_Object_o_Gameover_Create_0(CInstance* self, CInstance* other, RValue& result, int,
                                       RValue**) {
  kvc::Frame frame("kvl_Object_o_Gameover_Create_0", self, result);
  kvc::Self me(self, other);
  // The maximum stays on the instance because the draw event divides by it; it must not be zero.
  me[var::timer_gameover_max] = kFadeSteps;
  // Each new instance starts a full countdown. o_Popup creates one only when none exists, so
  // another wrong antidote does not restart a fade under way.
  me[var::timer_gameover] = me[var::timer_gameover_max];
  return result;
}

RValue& kvl_Object_o_Gameover_Step_0(CInstance* self, CInstance* other, RValue& result, int,
                                     RValue**) {
  kvc::Frame frame("kvl_Object_o_Gameover_Step_0", self, result);
  kvc::Self me(self, other);
  me[var::timer_gameover] -= 1;
  // True from exactly 0 downward, so the 180th step is the one that asks for the room change. If
  // o_Popup destroys the instance earlier, the countdown ends with it and the room stays.
  if (!(0 < me[var::timer_gameover])) me(fn::room_goto, kTitleRoom);
  return result;
}

RValue& kvl_Object_o_Gameover_Draw_0(CInstance* self, CInstance* other, RValue& result, int,
                                     RValue**) {
  kvc::Frame frame("kvl_Object_o_Gameover_Draw_0", self, result);
  kvc::Self me(self, other);
  // The share of time already spent: timer 180 gives 0, 90 gives 0.5 and 0 gives full black.
  me(fn::draw_set_alpha, 1 - me[var::timer_gameover] / me[var::timer_gameover_max]);
  me(fn::draw_set_colour, kBlack);
  // The closing 0.0 asks for a filled rectangle, not an outline.
  me(fn::draw_rectangle, 0.0, 0.0, me.Global(var::screen_w), me.Global(var::screen_h), 0.0);
  // Later drawing shares this alpha, so it goes back to opaque.
  me(fn::draw_set_alpha, 1.0);
  return result;
}
