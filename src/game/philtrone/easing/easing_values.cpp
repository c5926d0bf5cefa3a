// The built-ins and values the easing scripts share.
#include "game/philtrone/easing/easing_values.h"

namespace philtrone::easing {

namespace fn {
namespace {
kvc::Builtin power("power"), sin("sin"), sqrt("sqrt"), arcsin("arcsin");
}  // namespace
}  // namespace fn

RValue Power(CInstance* self, CInstance* other, const RValue& base, const RValue& exponent) {
  kvc::Self me(self, other);
  return me(fn::power, base, exponent);
}
RValue Sin(CInstance* self, CInstance* other, const RValue& x) {
  kvc::Self me(self, other);
  return me(fn::sin, x);
}
RValue Sqrt(CInstance* self, CInstance* other, const RValue& x) {
  kvc::Self me(self, other);
  return me(fn::sqrt, x);
}
RValue Arcsin(CInstance* self, CInstance* other, const RValue& x) {
  kvc::Self me(self, other);
  return me(fn::arcsin, x);
}
RValue Cos(const RValue& x) {
  return RValue(Math_Cos(RValue_ToReal(&x)));
}

}  // namespace philtrone::easing
