// o_Debug_log: one line of green text that the log script makes; it counts 120 steps,
// fades over the last 60 and then destroys itself.
#include "core/value_ops.h"
#include "game/philtrone/objects/object_events.h"
#include "game/philtrone/philtrone_vars.h"

using namespace philtrone;

namespace philtrone::var {
namespace {
kvc::Var timer("timer");
}  // namespace
}  // namespace philtrone::var

namespace philtrone::fn {
namespace {
kvc::Builtin instance_destroy("instance_destroy"), draw_set_font("draw_set_font"),
    draw_set_halign("draw_set_halign"), draw_set_colour("draw_set_colour"),
    draw_set_alpha("draw_set_alpha"), draw_text("draw_text");
}  // namespace
}  // namespace philtrone::fn

namespace {

constexpr double kLime = 65280, kAlignLeft = 0;
// kFadeSteps is both the point where fading begins and the divisor of the alpha, so the text dims
// without a jump. Above kLifeSteps it would make the text start partly faded.
constexpr int kLifeSteps = 120, kFadeSteps = 60;
}  // namespace

PHILTRONE_OBJECT_PRE_CREATE(o_Debug_log)

RValue& kvl_Object_o_Debug_log_Create_0(CInstance* self, CInstance* other, RValue& result, int,
                                        RValue**) {
  kvc::Frame frame("kvl_Object_o_Debug_log_Create_0", self, result);
  kvc::Self me(self, other);
  me[var::timer] = double(kLifeSteps);
  // Gives the draw event a text to show until another is written to txt.
  me[var::txt] = "debug";
  return result;
}

RValue& kvl_Object_o_Debug_log_Step_0(CInstance* self, CInstance* other, RValue& result, int,
                                      RValue**) {
  kvc::Frame frame("kvl_Object_o_Debug_log_Step_0", self, result);
  kvc::Self me(self, other);
  me[var::timer] -= 1;
  // The test is strict: 120 steps bring the timer to 0 with the line still alive, and the next one
  // takes it to -1 and destroys it.
  if (me[var::timer] < 0) me(fn::instance_destroy);
  return result;
}

RValue& kvl_Object_o_Debug_log_Draw_64(CInstance* self, CInstance* other, RValue& result, int,
                                       RValue**) {
  kvc::Frame frame("kvl_Object_o_Debug_log_Draw_64", self, result);
  kvc::Self me(self, other);
  me(fn::draw_set_font, 0.0);
  me(fn::draw_set_colour, kLime);
  me(fn::draw_set_halign, kAlignLeft);
  const kvc::Value timer = me[var::timer];
  // Full alpha holds down to timer 60; from there 59 gives 59/60, 30 gives 0.5 and 0 gives 0.
  // Above that range no alpha is set, so the text takes whatever is current.
  if (timer < kFadeSteps) me(fn::draw_set_alpha, timer / double(kFadeSteps));
  me(fn::draw_text, me[var::x], me[var::y], me[var::txt]);
  // Alpha is shared draw state, so without this reset whatever draws next would fade along with
  // this text.
  me(fn::draw_set_alpha, 1.0);
  return result;
}
