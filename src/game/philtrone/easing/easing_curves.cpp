// The circular, back, elastic and bounce curves of the game's easing library. Their whole
// numbers are integer literals (they become reals against a real operand) except the 1 of
// the in-out test and the 2 of t - 2 and t x 2, which are reals; the constants are the
// scripts' decimals, not values derived from pi.
#include "game/philtrone/easing/easing_values.h"
#include "game/philtrone/global_script.h"

using namespace philtrone::easing;

namespace {

constexpr double kFullTurn = 6.28318530717959;
constexpr double kOvershoot = 1.70158;

// The elastic phase: a quarter period when the amplitude is below |c|, else the period's
// share of arcsin(c / a).
RValue ElasticPhase(const kvc::Self& me, const RValue& amplitude, const RValue& c,
                    const RValue& period) {
  if (kvc::Less(amplitude, RValue(Math_Abs(RValue_ToReal(&c))))) return period * 0.25;
  return (period / kFullTurn) * Arcsin(me, c / amplitude);
}

// sin(((t x d) - s) x full turn / p), the oscillation of the elastic curves.
RValue ElasticWave(const kvc::Self& me, const RValue& t, const RValue& d, const RValue& s,
                   const RValue& p) {
  return Sin(me, (((t * d) - s) * kFullTurn) / p);
}

// The elastic curves' early returns, before and after t is divided by d (by d x 0.5 for
// the in-out form): b for a t or change within the epsilon of 0, before d is read; b + c
// once the quotient is within it of `end`. True when the result is set.
bool ElasticEnds(RValue& t, const RValue& amp, const RValue& b, const RValue& c, const RValue& d,
                 bool halves, int64_t end, RValue& result) {
  if (kvc::Equal(t, I(0)) || kvc::Equal(amp, I(0))) {
    result = b;
    return true;
  }
  t = halves ? t / (d * 0.5) : t / d;
  if (!kvc::Equal(t, I(end))) return false;
  result = b + c;
  return true;
}

}  // namespace

EASE_SCRIPT(ease_in_circ, EASE_OWN_ARGS; t = t / d;
            result = (c * (I(1) - Sqrt(me, I(1) - (t * t)))) + b)

EASE_SCRIPT(ease_out_circ, EASE_OWN_ARGS; t = (t / d) - I(1);
            result = (c * Sqrt(me, I(1) - (t * t))) + b)

EASE_SCRIPT(
    ease_inout_circ, EASE_OWN_ARGS; t = t / (d * 0.5); if (kvc::Less(t, RValue(1))) {
      result = ((c * 0.5) * (I(1) - Sqrt(me, I(1) - (t * t)))) + b;
    } else {
      t = t - 2.0;
      result = ((c * 0.5) * (Sqrt(me, I(1) - (t * t)) + I(1))) + b;
    })

EASE_SCRIPT(ease_in_back, EASE_OWN_ARGS; const RValue s(kOvershoot); t = t / d;
            result = (((c * t) * t) * (((s + I(1)) * t) - s)) + b)

EASE_SCRIPT(ease_out_back, EASE_OWN_ARGS; const RValue s(kOvershoot); t = (t / d) - I(1);
            result = (c * (((t * t) * (((s + I(1)) * t) + s)) + I(1))) + b)

EASE_SCRIPT(
    ease_inout_back, EASE_OWN_ARGS; RValue s(kOvershoot); t = t / d; t = t * 2.0;
    if (kvc::Less(t, RValue(1))) {
      s = s * 1.525;
      result = ((c * 0.5) * ((t * t) * (((s + I(1)) * t) - s))) + b;
    } else {
      t = t - 2.0;
      s = s * 1.525;
      result = ((c * 0.5) * (((t * t) * (((s + I(1)) * t) + s)) + I(2))) + b;
    })

// The elastic curves return b at once for a t or a change within the epsilon of 0,
// before any division.
RValue& kvl_Script_ease_in_elastic(CInstance* self, CInstance* other, RValue& result, int argc,
                                   RValue** args) {
  kvc::Frame frame("kvl_Script_ease_in_elastic", self, result);
  const kvc::Self me(self, other);
  Arguments a(argc, args);
  RValue& t = a[0];
  const RValue &b = a[1], &c = a[2], &d = a[3];
  const RValue amp(c);
  if (ElasticEnds(t, amp, b, c, d, false, 1, result)) return result;
  const RValue p = d * 0.3;
  const RValue s = ElasticPhase(me, amp, c, p);
  Value_Decrement(t);
  result = Value_Negate((amp * Power(me, 2.0, I(10) * t)) * ElasticWave(me, t, d, s, p)) + b;
  return result;
}

// The out form works on locals of its own: t, b, the amplitude and d.
RValue& kvl_Script_ease_out_elastic(CInstance* self, CInstance* other, RValue& result, int argc,
                                    RValue** args) {
  kvc::Frame frame("kvl_Script_ease_out_elastic", self, result);
  const kvc::Self me(self, other);
  RValue t(kvc::Arg(argc, args, 0)), b(kvc::Arg(argc, args, 1)), amp(kvc::Arg(argc, args, 2)),
      d(kvc::Arg(argc, args, 3));
  const RValue& c = amp;
  if (ElasticEnds(t, amp, b, c, d, false, 1, result)) return result;
  const RValue p = d * 0.3;
  const RValue s = ElasticPhase(me, amp, c, p);
  result = (((amp * Power(me, 2.0, I(-10) * t)) * ElasticWave(me, t, d, s, p)) + c) + b;
  return result;
}

RValue& kvl_Script_ease_inout_elastic(CInstance* self, CInstance* other, RValue& result, int argc,
                                      RValue** args) {
  kvc::Frame frame("kvl_Script_ease_inout_elastic", self, result);
  const kvc::Self me(self, other);
  Arguments a(argc, args);
  RValue& t = a[0];
  const RValue &b = a[1], &c = a[2], &d = a[3];
  const RValue amp(c);
  if (ElasticEnds(t, amp, b, c, d, true, 2, result)) return result;
  const RValue p = d * 0.45;
  const RValue s = ElasticPhase(me, amp, c, p);
  if (kvc::Less(t, RValue(1))) {
    Value_Decrement(t);
    result = (-0.5 * ((amp * Power(me, 2.0, I(10) * t)) * ElasticWave(me, t, d, s, p))) + b;
  } else {
    Value_Decrement(t);
    result = ((((amp * Power(me, 2.0, I(-10) * t)) * ElasticWave(me, t, d, s, p)) * 0.5) + c) + b;
  }
  return result;
}

EASE_SCRIPT(
    ease_out_bounce, EASE_OWN_ARGS; t = t / d; if (kvc::Less(t, RValue(0.363636363636364))) {
      result = (c * ((7.5625 * t) * t)) + b;
    } else if (kvc::Less(t, RValue(0.727272727272727))) {
      t = t - 0.545454545454545;
      result = (c * (((7.5625 * t) * t) + 0.75)) + b;
    } else if (kvc::Less(t, RValue(0.909090909090909))) {
      t = t - 0.818181818181818;
      result = (c * (((7.5625 * t) * t) + 0.9375)) + b;
    } else {
      t = t - 0.954545454545455;
      result = (c * (((7.5625 * t) * t) + 0.984375)) + b;
    })

RValue& kvl_Script_ease_in_bounce(CInstance* self, CInstance* other, RValue& result, int argc,
                                  RValue** args) {
  kvc::Frame frame("kvl_Script_ease_in_bounce", self, result);
  kvc::Self me(self, other);
  const RValue& t = kvc::Arg(argc, args, 0);
  const RValue& b = kvc::Arg(argc, args, 1);
  const RValue& c = kvc::Arg(argc, args, 2);
  const RValue& d = kvc::Arg(argc, args, 3);
  const RValue r = me.Script(kvl_Script_ease_out_bounce, d - t, 0.0, c, d);
  result = (c - r) + b;
  return result;
}

RValue& kvl_Script_ease_inout_bounce(CInstance* self, CInstance* other, RValue& result, int argc,
                                     RValue** args) {
  kvc::Frame frame("kvl_Script_ease_inout_bounce", self, result);
  kvc::Self me(self, other);
  const RValue& t = kvc::Arg(argc, args, 0);
  const RValue& b = kvc::Arg(argc, args, 1);
  const RValue& c = kvc::Arg(argc, args, 2);
  const RValue& d = kvc::Arg(argc, args, 3);
  if (kvc::Less(t, d * 0.5)) {
    const RValue r = me.Script(kvl_Script_ease_in_bounce, t * I(2), 0.0, c, d);
    result = (r * 0.5) + b;
  } else {
    const RValue half = c * 0.5;
    const RValue r = me.Script(kvl_Script_ease_out_bounce, (t * I(2)) - d, 0.0, c, d);
    result = ((r * 0.5) + half) + b;
  }
  return result;
}

PHILTRONE_GLOBAL_SCRIPT(ease_in_circ)
PHILTRONE_GLOBAL_SCRIPT(ease_out_circ)
PHILTRONE_GLOBAL_SCRIPT(ease_inout_circ)
PHILTRONE_GLOBAL_SCRIPT(ease_in_back)
PHILTRONE_GLOBAL_SCRIPT(ease_out_back)
PHILTRONE_GLOBAL_SCRIPT(ease_inout_back)
PHILTRONE_GLOBAL_SCRIPT(ease_in_elastic)
PHILTRONE_GLOBAL_SCRIPT(ease_out_elastic)
PHILTRONE_GLOBAL_SCRIPT(ease_inout_elastic)
PHILTRONE_GLOBAL_SCRIPT(ease_out_bounce)
PHILTRONE_GLOBAL_SCRIPT(ease_in_bounce)
PHILTRONE_GLOBAL_SCRIPT(ease_inout_bounce)
