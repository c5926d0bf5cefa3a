// o_Debug_log: one line of green text that the log script makes; it counts 120 steps,
// fades over the last 60 and then destroys itself.
#include "core/value_ops.h"
#include "game/philtrone/objects/object_events.h"
#include "game/philtrone/philtrone_vars.h"

using namespace philtrone;

namespace {
kvc::Var g_timer("timer");
kvc::Builtin g_instanceDestroy("instance_destroy"), g_setFont("draw_set_font"),
    g_setHalign("draw_set_halign"), g_setColour("draw_set_colour"), g_setAlpha("draw_set_alpha"),
    g_drawText("draw_text");

constexpr double kLime = 65280, kAlignLeft = 0;
constexpr int kLifeSteps = 120, kFadeSteps = 60;
}  // namespace

PHILTRONE_OBJECT_PRE_CREATE(o_Debug_log)

RValue& kvl_Object_o_Debug_log_Create_0(CInstance* self, CInstance*, RValue& result, int,
                                        RValue**) {
  kvc::Frame frame("kvl_Object_o_Debug_log_Create_0", self, result);
  kvc::Set(self, g_timer, double(kLifeSteps));
  kvc::Set(self, var::txt, RValue("debug"));
  return result;
}

RValue& kvl_Object_o_Debug_log_Step_0(CInstance* self, CInstance* other, RValue& result, int,
                                      RValue**) {
  kvc::Frame frame("kvl_Object_o_Debug_log_Step_0", self, result);
  kvc::Self me(self, other);
  me[g_timer] -= 1;
  if (me[g_timer] < 0) me(g_instanceDestroy);
  return result;
}

RValue& kvl_Object_o_Debug_log_Draw_64(CInstance* self, CInstance* other, RValue& result, int,
                                       RValue**) {
  kvc::Frame frame("kvl_Object_o_Debug_log_Draw_64", self, result);
  kvc::Self me(self, other);
  me(g_setFont, 0.0);
  me(g_setColour, kLime);
  me(g_setHalign, kAlignLeft);
  const RValue timer = me[g_timer];
  if (kvc::Less(timer, RValue(kFadeSteps))) me(g_setAlpha, timer / double(kFadeSteps));
  me(g_drawText, me[var::x], me[var::y], me[var::txt]);
  me(g_setAlpha, 1.0);
  return result;
}
