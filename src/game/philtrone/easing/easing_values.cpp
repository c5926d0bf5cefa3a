// The built-ins and values the easing scripts share.
#include "game/philtrone/easing/easing_values.h"

namespace philtrone::easing {

namespace {
kvc::Builtin g_power("power");
kvc::Builtin g_sin("sin");
kvc::Builtin g_sqrt("sqrt");
kvc::Builtin g_arcsin("arcsin");
}  // namespace

RValue Power(CInstance* self, CInstance* other, const RValue& base, const RValue& exponent) {
  return kvc::Call(g_power, self, other, base, exponent);
}
RValue Sin(CInstance* self, CInstance* other, const RValue& x) {
  return kvc::Call(g_sin, self, other, x);
}
RValue Sqrt(CInstance* self, CInstance* other, const RValue& x) {
  return kvc::Call(g_sqrt, self, other, x);
}
RValue Arcsin(CInstance* self, CInstance* other, const RValue& x) {
  return kvc::Call(g_arcsin, self, other, x);
}
RValue Cos(const RValue& x) { return RValue(Math_Cos(RValue_ToReal(&x))); }

}  // namespace philtrone::easing
