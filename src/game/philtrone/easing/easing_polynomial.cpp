// The easing curves of the game's script library, linear to exponential: t (time since the
// tween began), b (start), c (change) and d (duration) give the eased value. The whole
// numbers of these formulas are plain numbers, so each step they stand in is real; the
// members that assign to t work on a copy of their arguments.
#include "game/philtrone/easing/easing_values.h"
#include "game/philtrone/global_script.h"

using namespace philtrone::easing;

namespace {

constexpr double kQuarterTurn = 1.5707963267949;
constexpr double kHalfTurn = 3.14159265358979;

// t / (d x 0.5) into t, and the tolerant test t < 1 of the in-out members.
bool FirstHalf(RValue& t, const RValue& d) {
  t = t / (d * 0.5);
  return kvc::Less(t, RValue(1));
}

}  // namespace

EASE_SCRIPT(ease_linear, EASE_ARGS; result = ((c * t) / d) + b)

EASE_SCRIPT(ease_in_quad, EASE_OWN_ARGS; t = t / d; result = ((c * t) * t) + b)

EASE_SCRIPT(ease_out_quad, EASE_OWN_ARGS; t = t / d; result = ((Value_Negate(c) * t) * (t - 2)) + b)

EASE_SCRIPT(
    ease_inout_quad, EASE_OWN_ARGS;
    if (FirstHalf(t, d)) { result = ((c * 0.5) * (t * t)) + b; } else {
      t = t - 1;
      result = ((Value_Negate(c) * 0.5) * ((t * (t - 2)) - 1)) + b;
    })

EASE_SCRIPT(ease_in_cubic, EASE_ARGS; result = (c * Power(me, t / d, 3.0)) + b)

EASE_SCRIPT(ease_out_cubic, EASE_ARGS; result = (c * (Power(me, (t / d) - 1, 3.0) + 1)) + b)

EASE_SCRIPT(
    ease_inout_cubic, EASE_OWN_ARGS; if (FirstHalf(t, d)) {
      result = ((c * 0.5) * Power(me, t, 3.0)) + b;
    } else { result = ((c * 0.5) * (Power(me, t - 2, 3.0) + 2)) + b; })

EASE_SCRIPT(ease_in_quart, EASE_ARGS; result = (c * Power(me, t / d, 4.0)) + b)

EASE_SCRIPT(ease_out_quart, EASE_ARGS;
            result = (Value_Negate(c) * (Power(me, (t / d) - 1, 4.0) - 1)) + b)

EASE_SCRIPT(
    ease_inout_quart, EASE_OWN_ARGS; if (FirstHalf(t, d)) {
      result = ((c * 0.5) * Power(me, t, 4.0)) + b;
    } else { result = ((Value_Negate(c) * 0.5) * (Power(me, t - 2, 4.0) - 2)) + b; })

EASE_SCRIPT(ease_in_quint, EASE_ARGS; result = (c * Power(me, t / d, 5.0)) + b)

EASE_SCRIPT(ease_out_quint, EASE_ARGS; result = (c * (Power(me, (t / d) - 1, 5.0) + 1)) + b)

EASE_SCRIPT(
    ease_inout_quint, EASE_OWN_ARGS; if (FirstHalf(t, d)) {
      result = ((c * 0.5) * Power(me, t, 5.0)) + b;
    } else { result = ((c * 0.5) * (Power(me, t - 2, 5.0) + 2)) + b; })

EASE_SCRIPT(ease_in_sine, EASE_ARGS; result = (c * (1 - Cos((t / d) * kQuarterTurn))) + b)

EASE_SCRIPT(ease_out_sine, EASE_ARGS; result = (c * Sin(me, (t / d) * kQuarterTurn)) + b)

EASE_SCRIPT(ease_inout_sine, EASE_ARGS; result = ((c * 0.5) * (1 - Cos((kHalfTurn * t) / d))) + b)

EASE_SCRIPT(ease_in_expo, EASE_ARGS; result = (c * Power(me, 2.0, 10 * ((t / d) - 1))) + b)

EASE_SCRIPT(ease_out_expo, EASE_ARGS;
            result = (c * (Value_Negate(Power(me, 2.0, (-10 * t) / d)) + 1)) + b)

EASE_SCRIPT(
    ease_inout_expo, EASE_OWN_ARGS;
    if (FirstHalf(t, d)) { result = ((c * 0.5) * Power(me, 2.0, 10 * (t - 1))) + b; } else {
      t = t - 1;
      result = ((c * 0.5) * (Value_Negate(Power(me, 2.0, -10 * t)) + 2)) + b;
    })

PHILTRONE_GLOBAL_SCRIPT(ease_linear)
PHILTRONE_GLOBAL_SCRIPT(ease_in_quad)
PHILTRONE_GLOBAL_SCRIPT(ease_out_quad)
PHILTRONE_GLOBAL_SCRIPT(ease_inout_quad)
PHILTRONE_GLOBAL_SCRIPT(ease_in_cubic)
PHILTRONE_GLOBAL_SCRIPT(ease_out_cubic)
PHILTRONE_GLOBAL_SCRIPT(ease_inout_cubic)
PHILTRONE_GLOBAL_SCRIPT(ease_in_quart)
PHILTRONE_GLOBAL_SCRIPT(ease_out_quart)
PHILTRONE_GLOBAL_SCRIPT(ease_inout_quart)
PHILTRONE_GLOBAL_SCRIPT(ease_in_quint)
PHILTRONE_GLOBAL_SCRIPT(ease_out_quint)
PHILTRONE_GLOBAL_SCRIPT(ease_inout_quint)
PHILTRONE_GLOBAL_SCRIPT(ease_in_sine)
PHILTRONE_GLOBAL_SCRIPT(ease_out_sine)
PHILTRONE_GLOBAL_SCRIPT(ease_inout_sine)
PHILTRONE_GLOBAL_SCRIPT(ease_in_expo)
PHILTRONE_GLOBAL_SCRIPT(ease_out_expo)
PHILTRONE_GLOBAL_SCRIPT(ease_inout_expo)
