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
  kvc::Self me(self, other);
  return me(g_power, base, exponent);
}
RValue Sin(CInstance* self, CInstance* other, const RValue& x) {
  kvc::Self me(self, other);
  return me(g_sin, x);
}
RValue Sqrt(CInstance* self, CInstance* other, const RValue& x) {
  kvc::Self me(self, other);
  return me(g_sqrt, x);
}
RValue Arcsin(CInstance* self, CInstance* other, const RValue& x) {
  kvc::Self me(self, other);
  return me(g_arcsin, x);
}
RValue Cos(const RValue& x) {
  return RValue(Math_Cos(RValue_ToReal(&x)));
}

}  // namespace philtrone::easing
